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
