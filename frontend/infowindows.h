// The information windows: the splash screen shown at start-up, and the System
// Status, About, License and Readme windows of the menus (one instance each).
#pragma once

// Shows the splash picture centred on the desktop; it closes itself after 4 s or on a
// mouse click. Nothing waits for it.
void Splash_Show();
// Closes it early: a message box shown meanwhile would sit under it, unanswerable.
void Splash_Close();
void SystemStatus_Open();
void About_Open();
void License_Open();
void Readme_Open();
