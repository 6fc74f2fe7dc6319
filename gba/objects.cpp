// Objects, windows and colour effects: the stages of the line renderer after the
// backgrounds. Everything works on whole 240-pixel lines in fixed buffers.
#include "gba/objects.h"

#include <array>
#include <cstring>

#include "gba/memory.h"

GBA_LineLayers GBA_Layers;
GBA_WindowBounds GBA_Windows;
GBA_MosaicSizes GBA_Mosaic = {1, 1, 1, 1};
uint16_t GBA_BrightenTable[32][17];
uint16_t GBA_DarkenTable[32][17];

enum {
  ATTR0_AFFINE = 0x0100,
  ATTR0_DISABLE_OR_DOUBLE = 0x0200,
  ATTR0_MOSAIC = 0x1000,
  ATTR0_8BPP = 0x2000,
  ATTR1_HFLIP = 0x1000,
  ATTR1_VFLIP = 0x2000,
  OBJ_MODE_NORMAL = 0,
  OBJ_MODE_SEMI = 1,
  OBJ_MODE_WINDOW = 2,
  OBJ_TILES = 0x10000,  // object tiles start here in VRAM
  LAYER_OBJ = 4,
  LAYER_BACKDROP = 5,
};

static const uint8_t object_sizes[4][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

static uint16_t oam16(uint32_t offset) {
  uint16_t v;
  memcpy(&v, GBA_OAM + (offset & (GBA_OAM_SIZE - 2)), 2);
  return v;
}
static uint16_t obj_palette(uint32_t index) {
  uint16_t v;
  memcpy(&v, GBA_Palette + 0x200 + ((index * 2) & 0x1FE), 2);
  return v & 0x7FFF;
}

void GBA_BlendTablesInit() {
  for (int c = 0; c < 32; c++)
    for (int k = 0; k <= 16; k++) {
      GBA_BrightenTable[c][k] = (uint16_t)(c + (((31 - c) * k) >> 4));
      GBA_DarkenTable[c][k] = (uint16_t)(c - ((c * k) >> 4));
    }
}

void GBA_ClearObjectLines() {
  memset(GBA_Layers.obj_present, 0, sizeof GBA_Layers.obj_present);
  memset(GBA_Layers.obj_semi, 0, sizeof GBA_Layers.obj_semi);
  memset(GBA_Layers.obj_window, 0, sizeof GBA_Layers.obj_window);
  GBA_Layers.objects_drawn = false;
}

// What one object needs while its pixels are fetched.
struct ObjectFetch {
  int width, height;
  uint32_t tile;
  int palette_bank;
  bool bpp8;
  bool one_dimensional;
  bool bitmap_mode;  // tiles below VRAM 0x14000 hold the bitmap, not object data
  int priority;
  int mode;
};

static void fetch_pixel(const ObjectFetch& o, int x, int tx, int ty) {
  GBA_LineLayers& L = GBA_Layers;
  if (o.mode != OBJ_MODE_WINDOW && L.obj_present[o.priority][x]) return;  // lower OAM index wins
  unsigned index;
  uint16_t colour;
  if (o.bpp8) {
    uint32_t row =
        o.one_dimensional ? (uint32_t)(ty / 8) * (uint32_t)(o.width / 8) : (uint32_t)(ty / 8) * 16u;
    uint32_t unit = o.tile / 2 + row + (uint32_t)(tx / 8);  // 64-byte tiles
    if (o.bitmap_mode && unit < 256) return;
    index = GBA_VRAM[OBJ_TILES + (unit & 511) * 64 + (uint32_t)((ty & 7) * 8 + (tx & 7))];
    colour = obj_palette(index);
  } else {
    uint32_t row =
        o.one_dimensional ? (uint32_t)(ty / 8) * (uint32_t)(o.width / 8) : (uint32_t)(ty / 8) * 32u;
    uint32_t unit = o.tile + row + (uint32_t)(tx / 8);  // 32-byte tiles
    if (o.bitmap_mode && unit < 512) return;
    uint8_t byte = GBA_VRAM[OBJ_TILES + (unit & 1023) * 32 + (uint32_t)((ty & 7) * 4 + (tx & 7) / 2)];
    index = (tx & 1) ? byte >> 4 : byte & 0xF;
    colour = obj_palette((uint32_t)o.palette_bank * 16 + index);
  }
  if (index == 0) return;
  switch (o.mode) {
    case OBJ_MODE_NORMAL:
      L.obj_colour[o.priority][x] = colour;
      L.obj_present[o.priority][x] = 1;
      break;
    case OBJ_MODE_SEMI:
      L.obj_colour[o.priority][x] = colour;
      L.obj_present[o.priority][x] = 1;
      L.obj_semi[o.priority][x] = 1;
      break;
    case OBJ_MODE_WINDOW:
      L.obj_window[x] = 1;
      break;
  }
}

static void render_objects(int y, bool bitmap_mode) {
  GBA_ClearObjectLines();
  GBA_Layers.objects_drawn = true;
  uint16_t dispcnt = GBA_IOReg(GBA_IO_DISPCNT);
  int mw = GBA_Mosaic.obj_width, mh = GBA_Mosaic.obj_height;
  for (int i = 0; i < 128; i++) {
    uint16_t a0 = oam16(i * 8), a1 = oam16(i * 8 + 2), a2 = oam16(i * 8 + 4);
    int mode = (a0 >> 10) & 3;
    if (mode == 3) continue;
    bool affine = (a0 & ATTR0_AFFINE) != 0;
    if (!affine && (a0 & ATTR0_DISABLE_OR_DOUBLE)) continue;
    int shape = a0 >> 14, size = a1 >> 14;
    int width = object_sizes[shape][size][0], height = object_sizes[shape][size][1];
    if (width == 0) continue;
    int oy = a0 & 0xFF;
    if (oy > 159) oy -= 256;
    int ox = a1 & 0x1FF;
    if (ox >= 256) ox -= 512;
    int box_w = width, box_h = height;
    if (affine && (a0 & ATTR0_DISABLE_OR_DOUBLE)) {
      box_w *= 2;
      box_h *= 2;
    }
    if (y < oy || y >= oy + box_h) continue;
    ObjectFetch o;
    o.width = width;
    o.height = height;
    o.tile = a2 & 0x3FF;
    o.palette_bank = a2 >> 12;
    o.bpp8 = (a0 & ATTR0_8BPP) != 0;
    o.one_dimensional = (dispcnt & GBA_DISPCNT_OBJ_1D) != 0;
    o.bitmap_mode = bitmap_mode;
    o.priority = (a2 >> 10) & 3;
    o.mode = mode;
    bool mosaic = (a0 & ATTR0_MOSAIC) != 0;
    int x_start = ox < 0 ? 0 : ox;
    int x_end = ox + box_w < 240 ? ox + box_w : 240;
    // Mosaic blocks lie on the screen's grid: each takes the object's pixel at the
    // block's top left screen position, nothing where that lies outside the object.
    int line = mosaic ? y - y % mh : y;
    if (line < oy) continue;
    if (!affine) {
      int iy = line - oy;
      if (a1 & ATTR1_VFLIP) iy = height - 1 - iy;
      for (int x = x_start; x < x_end; x++) {
        int sx = mosaic ? x - x % mw : x;
        if (sx < ox) continue;
        int ix = sx - ox;
        if (a1 & ATTR1_HFLIP) ix = width - 1 - ix;
        fetch_pixel(o, x, ix, iy);
      }
    } else {
      uint32_t group = ((a1 >> 9) & 31) * 32;
      int32_t pa = (int16_t)oam16(group + 6), pb = (int16_t)oam16(group + 14);
      int32_t pc = (int16_t)oam16(group + 22), pd = (int16_t)oam16(group + 30);
      int iy = line - (oy + box_h / 2);
      for (int x = x_start; x < x_end; x++) {
        int sx = mosaic ? x - x % mw : x;
        if (sx < ox) continue;
        int ix = sx - (ox + box_w / 2);
        int tx = ((pa * ix + pb * iy) >> 8) + width / 2;
        int ty = ((pc * ix + pd * iy) >> 8) + height / 2;
        if (tx >= 0 && tx < width && ty >= 0 && ty < height) fetch_pixel(o, x, tx, ty);
      }
    }
  }
}

void GBA_RenderObjects(int y) { render_objects(y, false); }
void GBA_RenderObjectsBitmap(int y) { render_objects(y, true); }

void GBA_ApplyWindows(int y, bool win0, bool win1, bool objwin) {
  GBA_LineLayers& L = GBA_Layers;
  bool effects_on = ((GBA_IOReg(GBA_IO_BLDCNT) >> 6) & 3) != 0;
  if (!win0 && !win1 && !objwin) {
    memset(L.effects, effects_on ? 1 : 0, sizeof L.effects);
    return;
  }
  uint16_t winin = GBA_IOReg(GBA_IO_WININ), winout = GBA_IOReg(GBA_IO_WINOUT);
  // The enable bits (BG0-3, OBJ, effects) of each area, innermost window winning.
  uint8_t enables[240];
  memset(enables, winout & 0x3F, sizeof enables);
  if (objwin)
    for (int x = 0; x < 240; x++)
      if (L.obj_window[x]) enables[x] = (winout >> 8) & 0x3F;
  for (int w = 1; w >= 0; w--) {
    bool on = w ? win1 : win0;
    if (!on || y < GBA_Windows.top[w] || y >= GBA_Windows.bottom[w]) continue;
    uint8_t bits = (winin >> (8 * w)) & 0x3F;
    for (int x = GBA_Windows.left[w]; x < GBA_Windows.right[w]; x++) enables[x] = bits;
  }
  for (int bg = 0; bg < 4; bg++) {
    if (!L.bg_drawn[bg]) continue;
    for (int x = 0; x < 240; x++)
      L.bg_present[bg][x] = (enables[x] >> bg) & 1 ? (L.bg_present[bg][x] != 0) : 0;
  }
  if (L.objects_drawn)
    for (int x = 0; x < 240; x++)
      if (!((enables[x] >> 4) & 1))
        for (int p = 0; p < 4; p++) L.obj_present[p][x] = 0;
  for (int x = 0; x < 240; x++) L.effects[x] = effects_on && ((enables[x] >> 5) & 1);
}

static uint16_t blend(uint16_t a, uint16_t b, int eva, int evb) {
  int r = ((a & 0x1F) * eva >> 4) + ((b & 0x1F) * evb >> 4);
  int g = (((a >> 5) & 0x1F) * eva >> 4) + (((b >> 5) & 0x1F) * evb >> 4);
  int bl = (((a >> 10) & 0x1F) * eva >> 4) + (((b >> 10) & 0x1F) * evb >> 4);
  if (r > 31) r = 31;
  if (g > 31) g = 31;
  if (bl > 31) bl = 31;
  return (uint16_t)(r | g << 5 | bl << 10);
}

static uint16_t brightness(uint16_t c, const uint16_t (*table)[17], int evy) {
  return (uint16_t)(table[c & 0x1F][evy] | table[(c >> 5) & 0x1F][evy] << 5 |
                    table[(c >> 10) & 0x1F][evy] << 10);
}

// One layer of the line in front-to-back order.
struct OrderedLayer {
  const uint8_t* present;
  const uint16_t* colour;
  const uint8_t* semi;  // object lines only
  int code;             // 0-3 BG0-BG3, LAYER_OBJ, LAYER_BACKDROP: the BLDCNT bit
};

// Each pixel shows its frontmost layer; the effects combine it with the layer right
// behind it, which is what decides whether an alpha blend has a second target.
void GBA_ComposeLine(uint16_t* out) {
  GBA_LineLayers& L = GBA_Layers;
  OrderedLayer order[10];
  int n = 0;
  for (int p = 0; p < 4; p++) {
    if (L.objects_drawn) order[n++] = {L.obj_present[p], L.obj_colour[p], L.obj_semi[p], LAYER_OBJ};
    for (int bg = 0; bg < 4; bg++)
      if (L.bg_drawn[bg] && (GBA_IOReg(GBA_IO_BG0CNT + 2 * bg) & 3) == p)
        order[n++] = {L.bg_present[bg], L.bg_colour[bg], nullptr, bg};
  }
  static constexpr std::array<uint8_t, 240> always = [] {
    std::array<uint8_t, 240> a{};
    a.fill(1);
    return a;
  }();
  order[n++] = {always.data(), L.backdrop, nullptr, LAYER_BACKDROP};

  uint16_t bldcnt = GBA_IOReg(GBA_IO_BLDCNT), bldalpha = GBA_IOReg(GBA_IO_BLDALPHA);
  int mode = (bldcnt >> 6) & 3;
  int eva = bldalpha & 0x1F, evb = (bldalpha >> 8) & 0x1F, evy = GBA_IOReg(GBA_IO_BLDY) & 0x1F;
  if (eva > 16) eva = 16;
  if (evb > 16) evb = 16;
  if (evy > 16) evy = 16;
  bool any_semi = false;
  if (L.objects_drawn)
    for (int p = 0; p < 4 && !any_semi; p++)
      for (int x = 0; x < 240; x++)
        if (L.obj_semi[p][x] && L.obj_present[p][x]) {
          any_semi = true;
          break;
        }

  if (mode == 0 && !any_semi) {
    for (int x = 0; x < 240; x++) {
      int k = 0;
      while (!order[k].present[x]) k++;
      out[x] = order[k].colour[x];
    }
    return;
  }
  for (int x = 0; x < 240; x++) {
    int k = 0;
    while (!order[k].present[x]) k++;
    const OrderedLayer& top = order[k];
    uint16_t c = top.colour[x];
    const OrderedLayer* below = nullptr;
    if (top.code != LAYER_BACKDROP) {
      int j = k + 1;
      while (!order[j].present[x]) j++;
      below = &order[j];
    }
    bool second_target = below && ((bldcnt >> (8 + below->code)) & 1);
    if (top.semi && top.semi[x] && second_target) {
      // Semi-transparent objects blend with a second target behind them in every
      // effect mode and regardless of the window's effect bit.
      c = blend(c, below->colour[x], eva, evb);
    } else if (L.effects[x] && ((bldcnt >> top.code) & 1)) {
      if (mode == 1) {
        if (second_target) c = blend(c, below->colour[x], eva, evb);
      } else if (mode == 2) {
        c = brightness(c, GBA_BrightenTable, evy);
      } else if (mode == 3) {
        c = brightness(c, GBA_DarkenTable, evy);
      }
    }
    out[x] = c;
  }
}
