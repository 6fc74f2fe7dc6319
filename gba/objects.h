// Later stages of the line renderer: the 128 objects into per-priority lines, the two
// windows and the object window, the priority order, colour effects and the paint.
#pragma once
#include <cstdint>

// Per-line layer buffers shared by the background renderers (lcd.cpp) and this part.
// Present entries hold the colour index (0 transparent) until the windows reduce them
// to 0 or 1.
struct GBA_LineLayers {
  uint16_t bg_colour[4][240];
  uint16_t bg_present[4][240];
  bool bg_drawn[4];  // the layer exists in this mode and DISPCNT enables it
  uint16_t backdrop[240];
  uint16_t obj_colour[4][240];  // one line per object priority
  uint8_t obj_present[4][240];
  uint8_t obj_semi[4][240];  // semi-transparent object pixel
  uint16_t obj_semi_colour[4][240];
  uint8_t obj_window[240];  // opaque pixel of an object-window object
  uint8_t effects[240];     // colour effects may apply
  bool objects_drawn;
};
extern GBA_LineLayers GBA_Layers;

// Decoded window bounds (left <= x < right, top <= y < bottom) and mosaic sizes.
struct GBA_WindowBounds {
  int left[2], right[2], top[2], bottom[2];
};
extern GBA_WindowBounds GBA_Windows;

// Brightness tables up[c][k] and down[c][k] (load).
void GBA_BlendTablesInit();
void GBA_RenderObjects(int y);
void GBA_RenderObjectsBitmap(int y);
void GBA_ApplyWindows(int y, bool win0, bool win1, bool objwin);
// Builds the draw list, applies the colour effects and paints the line into `out`.
void GBA_ComposeLine(uint16_t* out);
