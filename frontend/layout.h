// The main window's sizing rule, apart from SDL so it can be checked on its own.
#pragma once

struct MainWindowLayout {
  int client_width;   // whole client area, menu bar included
  int client_height;
  int view_width;     // the game picture: bottom-left of the client area
  int view_height;
};

// Zoom 1-3; anything else becomes 2.
int Layout_ClampZoom(int zoom);
// Client area for a game screen of width x height pixels at `zoom`, with the menu bar
// (menubar_width x menubar_height) on top. The client is at least as wide as the menu
// bar; the picture keeps the game size times the zoom.
MainWindowLayout Layout_MainWindow(int width, int height, int zoom, int menubar_width,
                                   int menubar_height);
// A new window is kept at least 100 pixels from the screen's top and left edges.
int Layout_InitialCoordinate(int coordinate);

// Where the game picture goes in an area of area_w x area_h pixels: the largest whole
// multiple of the game screen that fits (at least 1), or with fill set the largest
// size of the game's aspect ratio; centred either way.
struct PictureRect {
  int x, y;  // from the area's top left
  int width, height;
};
PictureRect Layout_Picture(int area_w, int area_h, int game_w, int game_h, bool fill);
