// Later stages of the line renderer: the 128 objects into per-priority lines, the two
// windows and the object window, the priority order, colour effects and the paint.
#pragma once
#include <cstdint>

// Per-line layer buffers shared by the background renderers (lcd.cpp) and this part,
// reused for every line. Background present entries hold the colour index (0 is
// transparent) until the windows reduce them to 0 or 1.
struct GBA_LineLayers {
  uint16_t bg_colour[4][240];
  uint8_t bg_present[4][240];
  bool bg_drawn[4];             // the layer exists in this mode and DISPCNT enables it
  uint16_t backdrop[240];       // palette entry 0
  uint16_t obj_colour[4][240];  // one line per object priority
  uint8_t obj_present[4][240];
  uint8_t obj_semi[4][240];  // the pixel belongs to a semi-transparent object
  uint8_t obj_window[240];   // opaque pixel of an object-window object
  bool any_semi;             // a semi-transparent object drew a pixel on this line
  uint8_t effects[240];      // colour effects may apply
  bool objects_drawn;        // DISPCNT enables objects
};
extern GBA_LineLayers GBA_Layers;

// Window bounds decoded at register write time: left <= x < right, top <= y < bottom.
struct GBA_WindowBounds {
  int left[2], right[2], top[2], bottom[2];
};
extern GBA_WindowBounds GBA_Windows;

// Mosaic block sizes in pixels (register fields + 1).
struct GBA_MosaicSizes {
  int bg_width, bg_height, obj_width, obj_height;
};
extern GBA_MosaicSizes GBA_Mosaic;

// Set by every write of OAM: the per-line object lists are gathered again before the
// next line is drawn.
extern bool GBA_OAMChanged;

// Objects of OAM into the priority lines and the object window line; the bitmap-mode
// form draws only tiles at VRAM 0x14000 and above.
void GBA_RenderObjects(int y);
void GBA_RenderObjectsBitmap(int y);
void GBA_ClearObjectLines();
// The object lines empty for a line without objects: cleared only if an object drew into
// them since the last clear (only this part's renderers write them).
void GBA_ObjectLinesOff();
// The affine renderers' span: [*first, *end), the i in [0, n) for which
// lo <= a + step * i < hi (empty when *first == *end). a, lo and hi stay below 2^30
// in magnitude and step below 2^16 (reference points are 28 bits, matrix entries 16).
inline void GBA_AffineSpan(int32_t a, int32_t step, int32_t lo, int32_t hi, int n, int* first, int* end) {
  // Floor and ceiling of p / q for q > 0.
  auto floor_div = [](int32_t p, int32_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); };
  auto ceil_div = [&](int32_t p, int32_t q) { return -floor_div(-p, q); };
  int32_t f, e;
  if (step == 0) {
    f = 0;
    e = (a >= lo && a < hi) ? n : 0;
  } else if (step > 0) {
    f = ceil_div(lo - a, step);
    e = ceil_div(hi - a, step);
  } else {
    f = floor_div(a - hi, -step) + 1;
    e = floor_div(a - lo, -step) + 1;
  }
  if (n < 0) n = 0;
  if (f < 0) f = 0;
  if (f > n) f = n;  // so a caller may step its point to *first
  if (e > n) e = n;
  if (e < f) e = f;
  *first = f;
  *end = e;
}
// Masks every layer with WIN0, WIN1 and the object window (DISPCNT bits 13-15) and
// sets the effects mask.
void GBA_ApplyWindows(int y, bool win0, bool win1, bool objwin);
// Priority order, semi-transparent objects, alpha blending and brightness, and the
// paint of the line into `out` (240 BGR555 pixels).
void GBA_ComposeLine(uint16_t* out);
// Whether the composition takes its AVX2 forms (on where the CPU has them); tests turn
// it off to check them against the plain loops.
extern bool GBA_ComposeSimd;
