/*
 * Computes the main window's sizes and the place of the game picture in it, as plain integer
 * arithmetic on its arguments with no state kept.
 */
#include "frontend/layout.h"

int Layout_ClampZoom(int zoom) { return zoom >= 1 && zoom <= 3 ? zoom : 2; }

MainWindowLayout Layout_MainWindow(int width, int height, int zoom, int menubar_width,
                                   int menubar_height) {
  MainWindowLayout l;
  l.view_width = width * zoom;
  l.view_height = height * zoom;
  l.client_width = l.view_width > menubar_width ? l.view_width : menubar_width;
  l.client_height = l.view_height + menubar_height;
  return l;
}

int Layout_InitialCoordinate(int coordinate) { return coordinate < 100 ? coordinate + 100 : coordinate; }

PictureRect Layout_Picture(int area_w, int area_h, int game_w, int game_h, bool fill) {
  PictureRect r = {0, 0, game_w, game_h};
  if (game_w <= 0 || game_h <= 0 || area_w <= 0 || area_h <= 0) return r;
  // For a 240 x 160 game in 800 x 600, 128000 <= 144000 makes width the limit: 800 x 533.
  if (fill) {
    // Width-limited or height-limited, whichever is tighter (in whole pixels).
    if ((long)area_w * game_h <= (long)area_h * game_w) {
      r.width = area_w;
      r.height = (int)((long)area_w * game_h / game_w);
    } else {
      r.height = area_h;
      r.width = (int)((long)area_h * game_w / game_h);
    }
  } else {
    int scale = area_w / game_w < area_h / game_h ? area_w / game_w : area_h / game_h;
    // An area smaller than the game gives scale 0; raised to 1, the picture overflows, and the
    // clamps below keep its top left corner in view.
    if (scale < 1) scale = 1;
    r.width = game_w * scale;
    r.height = game_h * scale;
  }
  r.x = (area_w - r.width) / 2;
  r.y = (area_h - r.height) / 2;
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  return r;
}
