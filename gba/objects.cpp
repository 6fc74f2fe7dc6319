// Objects, windows and colour effects: the stages of the line renderer after the
// backgrounds. Everything works on whole 240-pixel lines in fixed buffers.
#include "gba/objects.h"

#include <bit>
#include <cstring>

#include "gba/memory.h"

GBA_LineLayers GBA_Layers;
GBA_WindowBounds GBA_Windows;
GBA_MosaicSizes GBA_Mosaic = {1, 1, 1, 1};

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

// Whether an object may have drawn into the object lines since they were last cleared.
static bool object_lines_written = true;

void GBA_ClearObjectLines() {
  memset(GBA_Layers.obj_present, 0, sizeof GBA_Layers.obj_present);
  memset(GBA_Layers.obj_semi, 0, sizeof GBA_Layers.obj_semi);
  memset(GBA_Layers.obj_window, 0, sizeof GBA_Layers.obj_window);
  GBA_Layers.objects_drawn = false;
  GBA_Layers.any_semi = false;
  object_lines_written = false;
}

// Lines with no object on them (or objects off) are the rule, and their clear cost more
// than some whole layers: it is left out while the lines are still clear.
void GBA_ObjectLinesOff() {
  if (object_lines_written) {
    GBA_ClearObjectLines();
    return;
  }
  GBA_Layers.objects_drawn = false;
  GBA_Layers.any_semi = false;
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

__attribute__((always_inline)) static inline void fetch_pixel(const ObjectFetch& o, int x, int tx, int ty) {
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
      L.any_semi = true;
      break;
    case OBJ_MODE_WINDOW:
      L.obj_window[x] = 1;
      break;
  }
}

// For each line, the objects whose box covers it (bit i of the 128-bit mask: OAM entry
// i), gathered again after OAM changed and at the start of each frame (so OAM restored
// by any other path is picked up by the next frame at the latest).
bool GBA_OAMChanged = true;
static uint64_t line_objects[160][2];

// The lines an entry's box covers (first <= y < end, wrapping past line 255), or none.
static bool object_lines(uint16_t a0, uint16_t a1, int& top, int& box_h) {
  if (((a0 >> 10) & 3) == 3) return false;
  bool affine = (a0 & ATTR0_AFFINE) != 0;
  if (!affine && (a0 & ATTR0_DISABLE_OR_DOUBLE)) return false;
  int height = object_sizes[a0 >> 14][a1 >> 14][1];
  if (height == 0) return false;
  top = a0 & 0xFF;
  if (top > 159) top -= 256;
  box_h = (affine && (a0 & ATTR0_DISABLE_OR_DOUBLE)) ? 2 * height : height;
  return true;
}

static void gather_line_objects() {
  memset(line_objects, 0, sizeof line_objects);
  for (int i = 0; i < 128; i++) {
    int top, box_h;
    if (!object_lines(oam16(i * 8), oam16(i * 8 + 2), top, box_h)) continue;
    int first = top < 0 ? 0 : top, end = top + box_h < 160 ? top + box_h : 160;
    for (int y = first; y < end; y++) line_objects[y][i >> 6] |= 1ull << (i & 63);
  }
  GBA_OAMChanged = false;
}

// One opaque object pixel at x on its priority's line (or on the object window).
template <int mode>
[[gnu::always_inline]] static inline void put_object_pixel(GBA_LineLayers& L, uint16_t* colour, uint8_t* present,
                                                           uint8_t* semi, int x, uint16_t c, bool& drew_semi) {
  if (mode == OBJ_MODE_WINDOW) {
    L.obj_window[x] = 1;
    return;
  }
  colour[x] = c;
  present[x] = 1;
  if (mode == OBJ_MODE_SEMI) {
    semi[x] = 1;
    drew_semi = true;
  }
}

// A plain object's line without mosaic, a tile at a time: each tile's row is read once
// as 8 indices (byte k = pixel k, byte-swapped for a horizontal flip), and its pixels on
// the screen go straight to the line of the object's mode.
template <bool bpp8, int mode>
static void draw_plain_line(const ObjectFetch& o, int ox, int x_start, int x_end, int iy, bool hflip) {
  GBA_LineLayers& L = GBA_Layers;
  uint8_t* present = L.obj_present[o.priority];
  uint16_t* colour = L.obj_colour[o.priority];
  uint8_t* semi = L.obj_semi[o.priority];
  const uint32_t row =
      o.one_dimensional ? (uint32_t)(iy / 8) * (uint32_t)(o.width / 8) : (uint32_t)(iy / 8) * (bpp8 ? 16u : 32u);
  const uint32_t first_unit = (bpp8 ? o.tile / 2 : o.tile) + row;
  const uint32_t bank = bpp8 ? 0 : (uint32_t)o.palette_bank * 16;
  const int tiles = o.width / 8;
  bool drew_semi = false;
  // Screen tile c covers ox + 8c to ox + 8c + 7; flipped, it shows the object's tile
  // tiles - 1 - c mirrored.
  for (int c = (x_start - ox) / 8; c < tiles; c++) {
    const int sx = ox + 8 * c;
    if (sx >= x_end) break;
    const uint32_t unit = first_unit + (uint32_t)(hflip ? tiles - 1 - c : c);
    if (o.bitmap_mode && unit < (bpp8 ? 256u : 512u)) continue;  // the bitmap's memory: no object pixels
    uint64_t px;
    if (bpp8) {
      memcpy(&px, GBA_VRAM + OBJ_TILES + (unit & 511) * 64 + (uint32_t)((iy & 7) * 8), 8);
    } else {
      uint32_t w;
      memcpy(&w, GBA_VRAM + OBJ_TILES + (unit & 1023) * 32 + (uint32_t)((iy & 7) * 4), 4);
      px = w;  // nibble k to byte k
      px = (px | px << 16) & 0x0000FFFF0000FFFFull;
      px = (px | px << 8) & 0x00FF00FF00FF00FFull;
      px = (px | px << 4) & 0x0F0F0F0F0F0F0F0Full;
    }
    if (px == 0) continue;
    if (hflip) px = __builtin_bswap64(px);
    const int first = sx < x_start ? x_start - sx : 0, end = sx + 8 > x_end ? x_end - sx : 8;
    for (int k = first; k < end; k++) {
      const unsigned index = (unsigned)(px >> (8 * k)) & 0xFF;
      if (index == 0) continue;
      const int x = sx + k;
      if (mode != OBJ_MODE_WINDOW && present[x]) continue;  // lower OAM index wins
      put_object_pixel<mode>(L, colour, present, semi, x, obj_palette(bank + index), drew_semi);
    }
  }
  if (drew_semi) L.any_semi = true;
}

template <bool bpp8>
static void draw_plain_line_mode(const ObjectFetch& o, int ox, int x_start, int x_end, int iy, bool hflip) {
  switch (o.mode) {
    case OBJ_MODE_NORMAL:
      draw_plain_line<bpp8, OBJ_MODE_NORMAL>(o, ox, x_start, x_end, iy, hflip);
      break;
    case OBJ_MODE_SEMI:
      draw_plain_line<bpp8, OBJ_MODE_SEMI>(o, ox, x_start, x_end, iy, hflip);
      break;
    default:
      draw_plain_line<bpp8, OBJ_MODE_WINDOW>(o, ox, x_start, x_end, iy, hflip);
      break;
  }
}

// An affine object's line without mosaic. The texel (tx, ty), in 1/256 pixel from the
// object's centre, steps by (pa, pc) per screen pixel; the span where it stays inside
// the object is found once, so the loop reads the tile data with no bounds tests.
// An affine object's line without mosaic. The texel (tx, ty), in 1/256 pixel from the
// object's centre, steps by (pa, pc) per screen pixel; the span where it stays inside
// the object is found once, so the loop reads the tile data with no bounds tests. With
// `table` (tile numbers that do not wrap, not a bitmap mode) a texel's byte is found
// from two offset tables.
//
// Byte offsets of an object's texel columns and rows inside its tiles, for objects whose
// tile numbers do not wrap: [depth][tx] and [depth][row stride][ty], the stride 1-8
// tiles (one-dimensional mapping, the object's width) or the 2D map's row.
struct AffineOffsets {
  uint16_t x[2][64];
  uint16_t y[2][5][64];
};
static constexpr AffineOffsets make_affine_offsets() {
  AffineOffsets t{};
  for (int bpp8 = 0; bpp8 < 2; bpp8++)
    for (int i = 0; i < 64; i++) {
      const int tile_bytes = bpp8 ? 64 : 32, row_bytes = bpp8 ? 8 : 4;
      t.x[bpp8][i] = (uint16_t)((i >> 3) * tile_bytes + (bpp8 ? (i & 7) : (i & 7) / 2));
      for (int k = 0; k < 5; k++) {
        const int stride = k < 4 ? 1 << k : (bpp8 ? 16 : 32);
        t.y[bpp8][k][i] = (uint16_t)((i >> 3) * stride * tile_bytes + (i & 7) * row_bytes);
      }
    }
  return t;
}
static constexpr AffineOffsets affine_offsets = make_affine_offsets();

// An affine object's line without mosaic. The texel (tx, ty), in 1/256 pixel from the
// object's centre, steps by (pa, pc) per screen pixel; the span where it stays inside
// the object is found once, so the loop reads the tile data with no bounds tests. With
// `table` (tile numbers that do not wrap, not a bitmap mode) a texel's byte is found
// from two offset tables.
template <bool bpp8, int mode, bool table>
static void draw_affine_line(const ObjectFetch& o, int x_start, int x_end, int32_t vx, int32_t vy, int32_t pa,
                             int32_t pc) {
  GBA_LineLayers& L = GBA_Layers;
  uint8_t* present = L.obj_present[o.priority];
  uint16_t* colour = L.obj_colour[o.priority];
  uint8_t* semi = L.obj_semi[o.priority];
  const int n = x_end - x_start;
  int fx, ex, fy, ey;
  GBA_AffineSpan(vx, pa, -128 * o.width, 128 * o.width, n, &fx, &ex);
  GBA_AffineSpan(vy, pc, -128 * o.height, 128 * o.height, n, &fy, &ey);
  const int first = fx > fy ? fx : fy, end = ex < ey ? ex : ey;
  if (first >= end) return;
  vx += pa * first + 128 * o.width;  // from the object's top left corner
  vy += pc * first + 128 * o.height;
  const uint32_t row_stride = o.one_dimensional ? (uint32_t)(o.width / 8) : (bpp8 ? 16u : 32u);
  const uint32_t first_unit = bpp8 ? o.tile / 2 : o.tile;
  // Tile units in the bitmap's memory, where a bitmap mode shows no object pixels.
  const uint32_t bitmap_units = o.bitmap_mode ? (bpp8 ? 256u : 512u) : 0u;
  const uint32_t bank = bpp8 ? 0 : (uint32_t)o.palette_bank * 16;
  bool drew_semi = false;
  const uint8_t* tiles = GBA_VRAM + OBJ_TILES;
  const uint8_t* data = tiles + first_unit * (bpp8 ? 64 : 32);
  const uint16_t* x_offset = affine_offsets.x[bpp8];
  const uint16_t* y_offset =
      affine_offsets.y[bpp8][o.one_dimensional ? std::countr_zero((unsigned)o.width / 8) : 4];
  for (int x = x_start + first; x < x_start + end; x++, vx += pa, vy += pc) {
    if (mode != OBJ_MODE_WINDOW && present[x]) continue;  // lower OAM index wins
    const uint32_t tx = (uint32_t)vx >> 8, ty = (uint32_t)vy >> 8;
    unsigned index;
    if (table) {
      const uint8_t byte = data[x_offset[tx] + y_offset[ty]];
      index = bpp8 ? byte : (byte >> (4 * (tx & 1))) & 0xF;
    } else {
      const uint32_t unit = first_unit + (ty >> 3) * row_stride + (tx >> 3);
      if (unit < bitmap_units) continue;
      if (bpp8) {
        index = tiles[(unit & 511) * 64 + (ty & 7) * 8 + (tx & 7)];
      } else {
        const uint8_t byte = tiles[(unit & 1023) * 32 + (ty & 7) * 4 + (tx & 7) / 2];
        index = (byte >> (4 * (tx & 1))) & 0xF;
      }
    }
    if (index == 0) continue;
    put_object_pixel<mode>(L, colour, present, semi, x, obj_palette(bank + index), drew_semi);
  }
  if (drew_semi) L.any_semi = true;
}

template <bool bpp8, bool table>
static void draw_affine_line_mode(const ObjectFetch& o, int x_start, int x_end, int32_t vx, int32_t vy, int32_t pa,
                                  int32_t pc) {
  switch (o.mode) {
    case OBJ_MODE_NORMAL:
      draw_affine_line<bpp8, OBJ_MODE_NORMAL, table>(o, x_start, x_end, vx, vy, pa, pc);
      break;
    case OBJ_MODE_SEMI:
      draw_affine_line<bpp8, OBJ_MODE_SEMI, table>(o, x_start, x_end, vx, vy, pa, pc);
      break;
    default:
      draw_affine_line<bpp8, OBJ_MODE_WINDOW, table>(o, x_start, x_end, vx, vy, pa, pc);
      break;
  }
}

template <bool bpp8>
static void draw_affine_object_line(const ObjectFetch& o, int x_start, int x_end, int32_t vx, int32_t vy, int32_t pa,
                                    int32_t pc) {
  const uint32_t stride = o.one_dimensional ? (uint32_t)(o.width / 8) : (bpp8 ? 16u : 32u);
  const uint32_t last_unit =
      (bpp8 ? o.tile / 2 : o.tile) + (uint32_t)(o.height / 8 - 1) * stride + (uint32_t)(o.width / 8 - 1);
  if (!o.bitmap_mode && last_unit < (bpp8 ? 512u : 1024u))
    draw_affine_line_mode<bpp8, true>(o, x_start, x_end, vx, vy, pa, pc);
  else
    draw_affine_line_mode<bpp8, false>(o, x_start, x_end, vx, vy, pa, pc);
}

static void render_objects(int y, bool bitmap_mode) {
  GBA_ObjectLinesOff();
  GBA_Layers.objects_drawn = true;
  if (GBA_OAMChanged || y == 0) gather_line_objects();
  uint16_t dispcnt = GBA_IOReg(GBA_IO_DISPCNT);
  int mw = GBA_Mosaic.obj_width, mh = GBA_Mosaic.obj_height;
  const uint64_t* mask = line_objects[y < 0 || y > 159 ? 0 : y];
  if (y >= 0 && y <= 159 && (mask[0] | mask[1])) object_lines_written = true;
  for (int word = 0; word < 2; word++)
  for (uint64_t bits = (y < 0 || y > 159) ? 0 : mask[word]; bits; bits &= bits - 1) {
    const int i = word * 64 + std::countr_zero(bits);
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
    if (!affine && !mosaic) {
      int iy = line - oy;
      if (a1 & ATTR1_VFLIP) iy = height - 1 - iy;
      if (o.bpp8)
        draw_plain_line_mode<true>(o, ox, x_start, x_end, iy, (a1 & ATTR1_HFLIP) != 0);
      else
        draw_plain_line_mode<false>(o, ox, x_start, x_end, iy, (a1 & ATTR1_HFLIP) != 0);
    } else if (!affine) {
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
      if (!mosaic) {
        const int ix = x_start - (ox + box_w / 2);
        const int32_t vx = pa * ix + pb * iy, vy = pc * ix + pd * iy;
        if (o.bpp8)
          draw_affine_object_line<true>(o, x_start, x_end, vx, vy, pa, pc);
        else
          draw_affine_object_line<false>(o, x_start, x_end, vx, vy, pa, pc);
        continue;
      }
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
  if (objwin) {  // a select without branches (obj_window holds 0 or 1), so it vectorises
    const uint8_t inside = (winout >> 8) & 0x3F;
    for (int x = 0; x < 240; x++) {
      const uint8_t in = (uint8_t)(0 - L.obj_window[x]);
      enables[x] = (uint8_t)((inside & in) | (enables[x] & ~in));
    }
  }
  for (int w = 1; w >= 0; w--) {
    bool on = w ? win1 : win0;
    if (!on || y < GBA_Windows.top[w] || y >= GBA_Windows.bottom[w]) continue;
    uint8_t bits = (winin >> (8 * w)) & 0x3F;
    for (int x = GBA_Windows.left[w]; x < GBA_Windows.right[w]; x++) enables[x] = bits;
  }
  // Branch-free so the loops vectorise; (p | -p) >> 7 is 1 for any non-zero byte p.
  for (int bg = 0; bg < 4; bg++) {
    if (!L.bg_drawn[bg]) continue;
    uint8_t* present = L.bg_present[bg];
    for (int x = 0; x < 240; x++) {
      const uint8_t p = present[x];
      present[x] = (uint8_t)((uint8_t)(p | (uint8_t)(0 - p)) >> 7 & (enables[x] >> bg) & 1);
    }
  }
  if (L.objects_drawn)
    for (int p = 0; p < 4; p++)
      for (int x = 0; x < 240; x++) L.obj_present[p][x] &= (uint8_t)((enables[x] >> 4) & 1);  // 0 or 1
  const uint8_t effects_bit = effects_on ? 1 : 0;
  for (int x = 0; x < 240; x++) L.effects[x] = (uint8_t)(effects_bit & (enables[x] >> 5));
}

// The whole-line passes of the composition, also compiled for AVX2 and picked when the
// program loads where the CPU has it (16 pixels a step, three-operand forms).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define PASS_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PASS_CLONES
#endif

// One layer of the line in front-to-back order.
struct OrderedLayer {
  const uint8_t* present;
  const uint16_t* colour;
  const uint8_t* semi;  // object lines only
  int code;             // 0-3 BG0-BG3, LAYER_OBJ, LAYER_BACKDROP: the BLDCNT bit
};

// Marks painted with each pixel for the effects.
enum { FIRST_TARGET = 1, SECOND_TARGET = 2, TOP_SEMI = 0x80 };

// The same with effects: where the layer is present the covered pixel moves to
// below/below_code and the layer's marks (target bits, semi-transparent) go on top.
template <bool with_semi>  // an object line: its pixels may carry the semi-transparent mark
PASS_CLONES __attribute__((noinline)) static void paint_over_keeping(uint16_t* __restrict top, uint8_t* __restrict top_code,
                                                         uint16_t* __restrict below, uint8_t* __restrict below_code,
                                                         const uint8_t* __restrict present,
                                                         const uint16_t* __restrict colour,
                                                         const uint8_t* __restrict semi, uint8_t marks) {
  for (int x = 0; x < 240; x++) {
    uint8_t on = (uint8_t)(0 - (present[x] != 0));  // 0xFF where present
    uint16_t on16 = (uint16_t)(int16_t)(int8_t)on;
    uint8_t new_code = with_semi ? (uint8_t)(marks | (semi[x] ? TOP_SEMI : 0)) : marks;
    below[x] = (uint16_t)((top[x] & on16) | (below[x] & ~on16));
    below_code[x] = (uint8_t)((top_code[x] & on) | (below_code[x] & ~on));
    top[x] = (uint16_t)((colour[x] & on16) | (top[x] & ~on16));
    top_code[x] = (uint8_t)((new_code & on) | (top_code[x] & ~on));
  }
}

// The same for brightening and darkening with no semi-transparent pixel on the line:
// only the top pixel and its marks count, nothing needs the one below.
PASS_CLONES __attribute__((noinline)) static void paint_over_marking(uint16_t* __restrict top, uint8_t* __restrict top_code,
                                                         const uint8_t* __restrict present,
                                                         const uint16_t* __restrict colour, uint8_t marks) {
  for (int x = 0; x < 240; x++) {
    uint8_t on = (uint8_t)(0 - (present[x] != 0));  // 0xFF where present
    uint16_t on16 = (uint16_t)(int16_t)(int8_t)on;
    top[x] = (uint16_t)((colour[x] & on16) | (top[x] & ~on16));
    top_code[x] = (uint8_t)((marks & on) | (top_code[x] & ~on));
  }
}

// line[x] = colour[x] where the layer is present; branch-free so it vectorises.
PASS_CLONES __attribute__((noinline)) static void paint_over(uint16_t* __restrict line, const uint8_t* __restrict present,
                       const uint16_t* __restrict colour) {
  for (int x = 0; x < 240; x++) {
    uint16_t keep = (uint16_t)((present[x] != 0) - 1);  // 0xFFFF where absent
    line[x] = (uint16_t)((colour[x] & ~keep) | (line[x] & keep));
  }
}

// The colour effects on a painted line, written without branches so they vectorise:
// semi-transparent objects blend with a second target behind them in every effect
// mode and regardless of the window's effect bit; otherwise a first target inside the
// effect area blends (mode 1, with a second target behind it), brightens (2) or
// darkens (3). Compiled per mode, and with_semi says whether the line has
// semi-transparent pixels at all, so each form computes only the results it can use.
// One pixel's effect from all-ones masks: `effect` the top pixel is a first target inside
// the effect area, `second` the one behind it is a second target, `semi` the top is a
// semi-transparent object pixel with a second target behind it.
template <int mode, bool with_semi>
__attribute__((always_inline)) static inline uint16_t effect_core(uint16_t t, uint16_t u, uint16_t effect,
                                                                  uint16_t second, uint16_t semi, uint16_t a,
                                                                  uint16_t b, uint16_t y) {
  constexpr bool blends = mode == 1 || with_semi, lights = mode >= 2;
  const uint16_t tr = t & 31, tg = (t >> 5) & 31, tb = (t >> 10) & 31;
  uint16_t result = t;
  if (blends) {
    const uint16_t alpha = (uint16_t)((with_semi ? semi : 0) | (mode == 1 ? effect & second : 0));
    const uint16_t ur = u & 31, ug = (u >> 5) & 31, ub = (u >> 10) & 31;
    // Signed: the sums stay below 63, and a signed 16-bit minimum is one instruction.
    int16_t mr = (int16_t)(((uint16_t)(tr * a) >> 4) + ((uint16_t)(ur * b) >> 4));
    int16_t mg = (int16_t)(((uint16_t)(tg * a) >> 4) + ((uint16_t)(ug * b) >> 4));
    int16_t mb = (int16_t)(((uint16_t)(tb * a) >> 4) + ((uint16_t)(ub * b) >> 4));
    mr = mr < 31 ? mr : (int16_t)31;
    mg = mg < 31 ? mg : (int16_t)31;
    mb = mb < 31 ? mb : (int16_t)31;
    const uint16_t blended = (uint16_t)(mr | mg << 5 | mb << 10);
    result = (uint16_t)((blended & alpha) | (result & ~alpha));
  }
  if (lights) {
    const uint16_t bright = (uint16_t)((with_semi ? ~semi : 0xFFFF) & effect);
    uint16_t lit;
    if (mode == 2)
      lit = (uint16_t)((tr + ((uint16_t)((31 - tr) * y) >> 4)) | (tg + ((uint16_t)((31 - tg) * y) >> 4)) << 5 |
                       (tb + ((uint16_t)((31 - tb) * y) >> 4)) << 10);
    else
      lit = (uint16_t)((tr - ((uint16_t)(tr * y) >> 4)) | (tg - ((uint16_t)(tg * y) >> 4)) << 5 |
                       (tb - ((uint16_t)(tb * y) >> 4)) << 10);
    result = (uint16_t)((lit & bright) | (result & ~bright));
  }
  return result;
}

// The same from the painted marks (effects holds 0 or 1).
template <int mode, bool with_semi>
__attribute__((always_inline)) static inline uint16_t effect_pixel(uint16_t t, uint8_t t_marks, uint16_t u,
                                                                   uint8_t u_marks, uint8_t effects, uint16_t a,
                                                                   uint16_t b, uint16_t y) {
  const uint16_t effect = (uint16_t)(0 - (effects & t_marks & FIRST_TARGET));
  const uint16_t second = (uint16_t)(0 - ((u_marks >> 1) & 1));  // SECOND_TARGET
  const uint16_t semi = with_semi ? (uint16_t)((uint16_t)(0 - (t_marks >> 7)) & second) : 0;  // TOP_SEMI
  return effect_core<mode, with_semi>(t, u, effect, second, semi, a, b, y);
}

template <int mode, bool with_semi>
PASS_CLONES __attribute__((noinline)) static void apply_effects(uint16_t* __restrict out, const uint16_t* __restrict top,
                                                    const uint8_t* __restrict top_marks,
                                                    const uint16_t* __restrict below,
                                                    const uint8_t* __restrict below_marks,
                                                    const uint8_t* __restrict effects, int eva, int evb, int evy) {
  const uint16_t a = (uint16_t)eva, b = (uint16_t)evb, y = (uint16_t)evy;
  for (int x = 0; x < 240; x++)
    out[x] = effect_pixel<mode, with_semi>(top[x], top_marks[x], mode == 1 || with_semi ? below[x] : 0,
                                           mode == 1 || with_semi ? below_marks[x] : 0, effects[x], a, b, y);
}

// At most two layers over the backdrop and no semi-transparent pixel (a line of two
// backgrounds with a blend, say): the top pixel and the one behind it are selected and
// the effect applied in one pass, with no line of marks in between. Layer 0 is in front;
// an absent layer has no present pixel.
template <int mode>  // 1 only, for now: see GBA_ComposeLine
__attribute__((always_inline)) static inline void compose_two_pass(uint16_t* __restrict out, const uint8_t* __restrict present0,
                                                  const uint16_t* __restrict colour0, uint8_t marks0,
                                                  const uint8_t* __restrict present1,
                                                  const uint16_t* __restrict colour1, uint8_t marks1,
                                                  const uint16_t* __restrict backdrop, uint8_t backdrop_marks,
                                                  const uint8_t* __restrict effects, int eva, int evb, int evy) {
  const uint16_t a = (uint16_t)eva, b = (uint16_t)evb, y = (uint16_t)evy;
  for (int x = 0; x < 240; x++) {
    const uint8_t on0 = (uint8_t)(0 - (present0[x] != 0)), on1 = (uint8_t)(0 - (present1[x] != 0));
    const uint16_t on0_16 = (uint16_t)(int16_t)(int8_t)on0, on1_16 = (uint16_t)(int16_t)(int8_t)on1;
    const uint16_t d = backdrop[x];
    // What shows where layer 0 is absent, and what lies right behind layer 0.
    const uint16_t back = (uint16_t)((colour1[x] & on1_16) | (d & ~on1_16));
    const uint8_t back_marks = (uint8_t)((marks1 & on1) | (backdrop_marks & ~on1));
    const uint16_t t = (uint16_t)((colour0[x] & on0_16) | (back & ~on0_16));
    const uint8_t t_marks = (uint8_t)((marks0 & on0) | (back_marks & ~on0));
    // Behind the top: layer 0 covers `back`; else layer 1 covers the backdrop; else nothing.
    const uint16_t u = (uint16_t)((back & on0_16) | (d & on1_16 & ~on0_16));
    const uint8_t u_marks = (uint8_t)((back_marks & on0) | (backdrop_marks & on1 & ~on0));
    out[x] = effect_pixel<mode, false>(t, t_marks, u, u_marks, effects[x], a, b, y);
  }
}

template <int mode>
__attribute__((noinline)) static void compose_two(uint16_t* __restrict out, const uint8_t* __restrict present0,
                                                  const uint16_t* __restrict colour0, uint8_t marks0,
                                                  const uint8_t* __restrict present1,
                                                  const uint16_t* __restrict colour1, uint8_t marks1,
                                                  const uint16_t* __restrict backdrop, uint8_t backdrop_marks,
                                                  const uint8_t* __restrict effects, int eva, int evb, int evy) {
  compose_two_pass<mode>(out, present0, colour0, marks0, present1, colour1, marks1, backdrop, backdrop_marks, effects,
                         eva, evb, evy);
}

#if defined(__x86_64__) || defined(__i386__)
// The same pass compiled for AVX2 where the CPU has it: 16 pixels a step, with
// three-operand forms, for about a third of the instructions.
__attribute__((target("avx2"), noinline)) static void compose_two_blend_avx2(
    uint16_t* __restrict out, const uint8_t* __restrict present0, const uint16_t* __restrict colour0,
    uint8_t marks0, const uint8_t* __restrict present1, const uint16_t* __restrict colour1, uint8_t marks1,
    const uint16_t* __restrict backdrop, uint8_t backdrop_marks, const uint8_t* __restrict effects, int eva, int evb,
    int evy) {
  compose_two_pass<1>(out, present0, colour0, marks0, present1, colour1, marks1, backdrop, backdrop_marks, effects,
                      eva, evb, evy);
}
bool GBA_ComposeSimd = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
bool GBA_ComposeSimd = false;
#endif

typedef void (*ApplyEffectsFn)(uint16_t*, const uint16_t*, const uint8_t*, const uint16_t*, const uint8_t*,
                               const uint8_t*, int, int, int);
// [mode][with_semi]; mode 0 without semi-transparent pixels takes the plain paint.
static const ApplyEffectsFn apply_effects_forms[4][2] = {
    {apply_effects<0, true>, apply_effects<0, true>},
    {apply_effects<1, false>, apply_effects<1, true>},
    {apply_effects<2, false>, apply_effects<2, true>},
    {apply_effects<3, false>, apply_effects<3, true>},
};

// Each pixel shows its frontmost layer; the effects combine it with the layer right
// behind it, which is what decides whether an alpha blend has a second target. The
// layers are painted back to front, each pass a plain select over the line; with
// effects the pass also keeps the layer it covers.
// Whether any pixel of a layer's line is present. A layer without one would paint
// nothing, and this test costs far less than its pass.
static bool line_has_pixels(const uint8_t* present) {
  uint8_t any = 0;
  for (int x = 0; x < 240; x++) any |= present[x];
  return any != 0;
}

void GBA_ComposeLine(uint16_t* out) {
  GBA_LineLayers& L = GBA_Layers;
  OrderedLayer order[9];
  int n = 0;
  for (int p = 0; p < 4; p++) {
    if (L.objects_drawn && line_has_pixels(L.obj_present[p]))
      order[n++] = {L.obj_present[p], L.obj_colour[p], L.obj_semi[p], LAYER_OBJ};
    for (int bg = 0; bg < 4; bg++)
      if (L.bg_drawn[bg] && (GBA_IOReg(GBA_IO_BG0CNT + 2 * bg) & 3) == p && line_has_pixels(L.bg_present[bg]))
        order[n++] = {L.bg_present[bg], L.bg_colour[bg], nullptr, bg};
  }

  uint16_t bldcnt = GBA_IOReg(GBA_IO_BLDCNT), bldalpha = GBA_IOReg(GBA_IO_BLDALPHA);
  int mode = (bldcnt >> 6) & 3;
  int eva = bldalpha & 0x1F, evb = (bldalpha >> 8) & 0x1F, evy = GBA_IOReg(GBA_IO_BLDY) & 0x1F;
  if (eva > 16) eva = 16;
  if (evb > 16) evb = 16;
  if (evy > 16) evy = 16;
  bool any_semi = false;
  if (L.objects_drawn && L.any_semi)
    for (int p = 0; p < 4 && !any_semi; p++)
      for (int x = 0; x < 240; x++)
        if (L.obj_semi[p][x] && L.obj_present[p][x]) {
          any_semi = true;
          break;
        }

  if (mode == 0 && !any_semi) {
    uint16_t line[240];
    memcpy(line, L.backdrop, sizeof line);
    for (int k = n - 1; k >= 0; k--) paint_over(line, order[k].present, order[k].colour);
    memcpy(out, line, sizeof line);
    return;
  }

  // Each layer paints its BLDCNT target bits (and an object pixel its semi-transparent
  // mark) along with its colour; the pixel it covers keeps them as the one below.
  auto targets = [bldcnt](int code) {
    return (uint8_t)(((bldcnt >> code) & 1 ? FIRST_TARGET : 0) | ((bldcnt >> (8 + code)) & 1 ? SECOND_TARGET : 0));
  };
  // Brightening and darkening pay little for their paint (paint_over_marking); a
  // blend's two lines of marks and colours cost more than the fused pass.
  if (mode == 1 && !any_semi && n <= 2) {
    static const uint8_t none[240] = {};
    const OrderedLayer absent = {none, L.backdrop, nullptr, LAYER_BACKDROP};
    const OrderedLayer& front = n > 0 ? order[0] : absent;
    const OrderedLayer& back = n > 1 ? order[1] : absent;
#if defined(__x86_64__) || defined(__i386__)
    if (GBA_ComposeSimd) {
      compose_two_blend_avx2(out, front.present, front.colour, targets(front.code), back.present, back.colour,
                             targets(back.code), L.backdrop, targets(LAYER_BACKDROP), L.effects, eva, evb, evy);
      return;
    }
#endif
    compose_two<1>(out, front.present, front.colour, targets(front.code), back.present, back.colour, targets(back.code),
                L.backdrop, targets(LAYER_BACKDROP), L.effects, eva, evb, evy);
    return;
  }
  uint16_t top[240], below[240];
  uint8_t top_marks[240], below_marks[240];
  memcpy(top, L.backdrop, sizeof top);
  memset(top_marks, targets(LAYER_BACKDROP), sizeof top_marks);
  memset(below_marks, 0, sizeof below_marks);  // nothing behind the backdrop
  memset(below, 0, sizeof below);
  const bool needs_below = mode == 1 || any_semi;  // only a blend reads the pixel behind
  for (int k = n - 1; k >= 0; k--) {
    const OrderedLayer& l = order[k];
    if (!needs_below)
      paint_over_marking(top, top_marks, l.present, l.colour, targets(l.code));
    else if (l.semi)
      paint_over_keeping<true>(top, top_marks, below, below_marks, l.present, l.colour, l.semi, targets(l.code));
    else
      paint_over_keeping<false>(top, top_marks, below, below_marks, l.present, l.colour, nullptr, targets(l.code));
  }
  apply_effects_forms[mode][any_semi](out, top, top_marks, below, below_marks, L.effects, eva, evb, evy);
}
