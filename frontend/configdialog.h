// The Configuration window: every setting of Brindlecast.ini as a control. The
// controls are loaded from the settings when the window opens and applied, in one go,
// when it closes (then the ini file is written).
#pragma once

// Opens the window, or brings the open one to the front.
void ConfigDialog_Open();
