// Affine objects and layers are drawn over a span clipped once per line, with the
// texel stepped per pixel. The general per-pixel path of objects (taken with the mosaic
// bit, here with 1x1 blocks, which change nothing) and pixel models of the affine and
// bitmap layers must give the same lines: spans cut at the screen's and the object's
// or layer's edges, wrap at negative texels, every size, depth, mapping and mode.
#include <cstring>
#include <vector>

#include "gba/lcd.h"
#include "gba/objects.h"
#include "gba_fixture.h"

namespace {

// Fixture for comparing whole rendered lines. The generator restarts from seed 1 for each test, so
// every test draws the same cases on each run, and adding a Random() call shifts all the values
// drawn after it in that test.
class GBAAffine : public GBAMachine {
 protected:
  uint32_t seed = 1;
  // A linear congruential generator modulo 2^32. The low bits of such a generator repeat after
  // short periods, so the shift drops eight of them before callers take small remainders; results
  // are below 2^24.
  uint32_t Random() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
  // A matrix element: mostly rotations and scales, sometimes 0 or an extreme.
  int16_t Element() {
    // Elements are 8.8 fixed point, 256 being 1.0. Half of the draws fall in -512 to 511, about
    // -2.0 to 2.0; case 3 gives steps of at most an eighth of a texel, a strong magnification.
    switch (Random() % 8) {
      case 0: return 0;
      case 1: return (int16_t)0x7FFF;
      case 2: return (int16_t)0x8000;
      case 3: return (int16_t)(Random() % 64 - 32);
      default: return (int16_t)(Random() % 1024 - 512);
    }
  }
  void FillVideoMemory() {
    for (uint32_t i = 0; i < 0x18000; i++) GBA_VRAM[i] = (uint8_t)((i * 37 + (i >> 7)) ^ (i >> 3));
    // Some entries have bit 15 set, such as entry 254 (254 * 129 + 7 = 0x8005), which is why the
    // models mask colours with 0x7FFF.
    for (uint32_t i = 0; i < 512; i++) GBA_MemPoke16(0x05000000u + 2 * i, (uint16_t)(i * 129 + 7));
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_MOSAIC, 0);  // 1x1 blocks
  }
  static void Write(uint32_t offset, uint16_t value) { GBA_IORegisterWrite16(0x04000000u | offset, value); }
  static void Write32(uint32_t offset, uint32_t value) {
    Write(offset, (uint16_t)value);
    Write(offset + 2, (uint16_t)(value >> 16));
  }

  // One line of object output copied out of GBA_Layers, since the next render reuses that shared
  // buffer and two results have to be held at once.
  struct ObjectLines {
    std::vector<uint8_t> present, semi, window;
    std::vector<uint16_t> colour;
    bool operator==(const ObjectLines& o) const {
      return present == o.present && semi == o.semi && window == o.window && colour == o.colour;
    }
  };
  static ObjectLines RenderObjects(int y, bool bitmap) {
    if (bitmap)
      GBA_RenderObjectsBitmap(y);
    else
      GBA_RenderObjects(y);
    const GBA_LineLayers& L = GBA_Layers;
    ObjectLines l;
    l.present.assign(&L.obj_present[0][0], &L.obj_present[0][0] + 4 * 240);
    l.semi.assign(&L.obj_semi[0][0], &L.obj_semi[0][0] + 4 * 240);
    l.window.assign(L.obj_window, L.obj_window + 240);
    // Colours count only where a pixel is present; elsewhere 0 stands in, so values left over in
    // the buffer can't make two equal lines differ.
    for (int p = 0; p < 4; p++)
      for (int x = 0; x < 240; x++) l.colour.push_back(L.obj_present[p][x] ? L.obj_colour[p][x] : 0);
    return l;
  }
  // Switches bit 12 of attribute 0 in all 128 objects and keeps the other bits, so both renders of
  // a line see the same objects and differ only in the path taken.
  static void SetMosaicBits(bool on) {
    for (int n = 0; n < 128; n++) {
      uint16_t a0 = GBA_MemPeek16(0x07000000u + n * 8);
      GBA_MemPoke16(0x07000000u + n * 8, (uint16_t)(on ? a0 | 0x1000 : a0 & ~0x1000));
    }
  }

  struct Layer {
    std::vector<uint8_t> present;
    std::vector<uint16_t> colour;
  };
  // Draws line y and copies one background's output, with the colour forced to 0 where nothing is
  // present so that it compares directly with the models.
  static Layer RenderLayer(int bg, int y) {
    GBA_LCDRenderLineNow(y);
    Layer l;
    const GBA_LineLayers& L = GBA_Layers;
    l.present.assign(L.bg_present[bg], L.bg_present[bg] + 240);
    for (int x = 0; x < 240; x++) l.colour.push_back(L.bg_present[bg][x] ? L.bg_colour[bg][x] : 0);
    return l;
  }
};

// Checks GBA_AffineSpan against a brute-force walk. The result is a half-open range of steps i
// with lo <= a + step * i < hi: for a = -1, step 256 and limits 0 to 2048, step 1 gives 255 and
// step 8 gives 2047, so first is 1 and end is 9.
TEST_F(GBAAffine, SpanIsWhereThePointStaysInside) {
  struct Case {
    int32_t a, step, lo, hi;
    int n;
  };
  // Hand-picked limits: starts exactly on or one below an edge, a zero step, both directions, zero
  // and negative lengths, and starts so far away that 240 steps never reach the range.
  std::vector<Case> cases = {
      {0, 256, 0, 256 * 8, 240},        {-1, 256, 0, 256 * 8, 240},     {-256, 256, 0, 256, 240},
      {255, -256, 0, 256, 240},         {256, -256, 0, 256, 240},       {0, 0, 0, 1, 240},
      {1, 0, 0, 1, 240},                {-4096, 1, -4096, 4096, 100},   {4095, -1, -4096, 4096, 100},
      {-8192, 32767, -4096, 4096, 240}, {8191, -32768, -4096, 4096, 240}, {0, 256, 0, 256 * 8, 0},
      {0, 256, 0, 256 * 8, -5},         {-134217728, 32767, 0, 262144, 240}, {134217727, -32768, 0, 262144, 240},
  };
  for (int i = 0; i < 4000; i++) {
    Random();
    int32_t step = (int32_t)(Random() % 65536) - 32768;
    // Every fifth case creeps by -4 to 4, including 0, where the line is wholly inside or wholly
    // outside.
    if (i % 5 == 0) step = (int32_t)(Random() % 9) - 4;
    // Half extents of 1024 to 8192, which in 1/256 texels are 4 to 32 texels, the halves of 8 to
    // 64 texel objects.
    int32_t half = 128 * 8 << (Random() % 4);
    cases.push_back({(int32_t)(Random() % 60000) - 30000, step, -half, half, (int)(Random() % 241)});
  }
  for (const Case& c : cases) {
    int first, end;
    GBA_AffineSpan(c.a, c.step, c.lo, c.hi, c.n, &first, &end);
    int expected_first = c.n > 0 ? c.n : 0, expected_end = expected_first;
    bool seen = false;
    for (int i = 0; i < c.n; i++) {
      // The largest product is 32768 * 239 = 7831552, so even with the extreme starts the sum fits
      // in 32 bits.
      int64_t v = c.a + c.step * i;
      if (v >= c.lo && v < c.hi) {
        if (!seen) expected_first = i;
        seen = true;
        // The value moves in one direction, so the inside steps are contiguous and the last one
        // seen fixes the end.
        expected_end = i + 1;
      }
    }
    if (!seen) {  // empty, and inside [0, n] so the caller's point stays in range
      EXPECT_EQ(first, end) << c.a << " " << c.step << " " << c.n;
      EXPECT_TRUE(first >= 0 && first <= (c.n > 0 ? c.n : 0)) << c.a << " " << c.step << " " << c.n;
      continue;
    }
    EXPECT_EQ(first, expected_first) << c.a << " " << c.step << " " << c.lo << " " << c.hi << " " << c.n;
    EXPECT_EQ(end, expected_end) << c.a << " " << c.step << " " << c.lo << " " << c.hi << " " << c.n;
  }
}

TEST_F(GBAAffine, ObjectsMatchThePerPixelPath) {
  FillVideoMemory();
  for (int round = 0; round < 8; round++) {
    // Bit 0 picks the tile mapping and bit 1 the bitmap renderer, so eight rounds run each of the
    // four pairs twice with fresh objects.
    const bool one_d = round & 1, bitmap = round & 2;
    Write(GBA_IO_DISPCNT, (uint16_t)((bitmap ? 3 : 0) | 0x1000 | (one_d ? 0x40 : 0)));
    for (int n = 0; n < 128; n++) {
      // Shape and mode stop at 2 because 3 is not a valid setting for either; mode 2 makes window
      // objects, which is why the window line is compared and counted too.
      int shape = (int)(Random() % 3), size = (int)(Random() % 4), mode = (int)(Random() % 3);
      // Boxes placed anywhere, many across the screen's edges and the line-256 wrap.
      uint16_t a0 = (uint16_t)((Random() & 0xFF) | 0x0100 | ((Random() & 1) ? 0x0200 : 0) | mode << 10 |
                               ((Random() & 1) ? 0x2000 : 0) | shape << 14);
      uint16_t a1 = (uint16_t)((Random() & 0x1FF) | (n & 31) << 9 | size << 14);
      uint16_t a2 = (uint16_t)((Random() & 0x3FF) | (Random() & 3) << 10 | (Random() & 15) << 12);
      GBA_MemPoke16(0x07000000u + n * 8, a0);
      GBA_MemPoke16(0x07000000u + n * 8 + 2, a1);
      GBA_MemPoke16(0x07000000u + n * 8 + 4, a2);
      // The fourth halfword of each entry holds one matrix element, and four consecutive entries
      // make a matrix. 128 objects thus fill all 32 matrices: matrix 1 lies in entries 4 to 7 and
      // is used by objects 1, 33, 65 and 97.
      GBA_MemPoke16(0x07000000u + n * 8 + 6, (uint16_t)Element());
    }
    // Counts drawn pixels, because two empty lines would also compare equal.
    int drawn = 0;
    for (int y = 0; y < 160; y++) {
      SetMosaicBits(false);
      ObjectLines fast = RenderObjects(y, bitmap);
      SetMosaicBits(true);
      ObjectLines general = RenderObjects(y, bitmap);
      EXPECT_TRUE(fast == general) << "line " << y << " 1D " << one_d << " bitmap " << bitmap;
      for (uint8_t p : fast.present) drawn += p;
      for (uint8_t w : fast.window) drawn += w;
    }
    EXPECT_GT(drawn, 1000) << "round " << round;  // the objects show at all
  }
}

// Objects whose last tile is just before, at or just past the end of object tile
// memory, where tile numbers wrap to the start: shown whole (identity matrix).
TEST_F(GBAAffine, ObjectsAtTheEndOfTileMemory) {
  FillVideoMemory();
  // The elements sit in the fourth halfword of entries 0 to 3. The loops below write only the
  // first three halfwords, so the matrix lasts through all rounds.
  GBA_MemPoke16(0x07000006u, 0x100);  // matrix 0: identity
  GBA_MemPoke16(0x0700000Eu, 0);
  GBA_MemPoke16(0x07000016u, 0);
  GBA_MemPoke16(0x0700001Eu, 0x100);
  for (int round = 0; round < 4; round++) {
    const bool one_d = round & 1, bpp8 = round & 2;
    Write(GBA_IO_DISPCNT, (uint16_t)(0x1000 | (one_d ? 0x40 : 0)));
    for (int n = 0; n < 128; n++) GBA_MemPoke16(0x07000000u + n * 8, 0x0200);  // hidden
    for (int n = 0; n < 48; n++) {
      // Twelve consecutive objects cover every shape and size, and the four groups of twelve take
      // past from -2 to 1.
      const int shape = n % 3, size = (n / 3) % 4, past = n / 12 - 2;  // last tile at the end -2 to +1
      static const int dims[3][4][2] = {{{8, 8}, {16, 16}, {32, 32}, {64, 64}},
                                        {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
                                        {{8, 16}, {8, 32}, {16, 32}, {32, 64}}};
      const int w = dims[shape][size][0] / 8, h = dims[shape][size][1] / 8;
      // Distance between tile rows, counted in whole tiles: the object's own width in 1D mapping,
      // otherwise a fixed sheet 32 tiles wide, or 16 at 8 bits per pixel. The limit is the number
      // of such tiles in 32 KB.
      const int stride = one_d ? w : (bpp8 ? 16 : 32), limit = bpp8 ? 512 : 1024;
      // Solved backwards from the last tile, which lands on limit + past. A 16x16 object in 2D at
      // 4 bits with past 0 starts at 1024 - 32 - 1 = 991, and its last tile is 991 + 33 = 1024,
      // the first one beyond the end.
      const int first_unit = limit + past - (h - 1) * stride - (w - 1);
      // Tile numbers count 32-byte units at either depth, so an 8-bit tile takes two; the mask
      // keeps the field to 10 bits.
      const int tile = (bpp8 ? first_unit * 2 : first_unit) & 0x3FF;
      GBA_MemPoke16(0x07000000u + n * 8, (uint16_t)(((n % 4) * 40) | 0x0100 | (bpp8 ? 0x2000 : 0) | shape << 14));
      // Columns start at x = -8 and go up to 212, so the first is cut by the left edge; the mask
      // stores the negative position in 9 bits.
      GBA_MemPoke16(0x07000000u + n * 8 + 2, (uint16_t)(((n / 4) * 20 - 8) & 0x1FF) | (uint16_t)(size << 14));
      GBA_MemPoke16(0x07000000u + n * 8 + 4, (uint16_t)tile);
    }
    for (int y = 0; y < 160; y++) {
      SetMosaicBits(false);
      ObjectLines fast = RenderObjects(y, false);
      SetMosaicBits(true);
      ObjectLines general = RenderObjects(y, false);
      EXPECT_TRUE(fast == general) << "line " << y << " 1D " << one_d << " 8bpp " << bpp8;
    }
  }
}

// Affine layers against a pixel model, with wrap and without, every size, and mosaic:
// a block shows the sample at its top left pixel, the lines of a block row the start
// point of its first line (the lines are drawn in order, as the LCD does).
TEST_F(GBAAffine, LayersMatchThePixelModel) {
  FillVideoMemory();
  static const uint16_t mosaics[] = {0x0000, 0x0000, 0x0012, 0x0030, 0x0004, 0x00FF, 0x0001};
  for (int round = 0; round < 64; round++) {
    const bool wrap = round & 1, mosaic = round % 7 != 0;
    // Mode 1 has a single affine layer, BG2, while mode 2 has BG2 and BG3, so BG3 is picked only
    // in mode 2.
    const int size = (round >> 1) & 3, mode = round % 3 == 0 ? 1 : 2, bg = mode == 1 ? 2 : 2 + (round / 3) % 2;
    const uint16_t mosaic_reg = mosaics[round % 7];
    // The register holds block sizes minus one: 0x0012 means blocks 3 wide and 2 high.
    const int mw = (mosaic_reg & 15) + 1, mh = (mosaic_reg >> 4) + 1;
    const uint32_t char_base = (uint32_t)(round % 4) * 0x4000, screen_base = (uint32_t)((round * 5) % 32) * 0x800;
    Write(GBA_IO_DISPCNT, (uint16_t)(mode | 0x0100 << bg));
    Write(GBA_IO_MOSAIC, mosaic_reg);
    Write(GBA_IO_BG0CNT + 2 * bg, (uint16_t)((round % 4) << 2 | ((round * 5) % 32) << 8 | (wrap ? 0x2000 : 0) |
                                             size << 14 | (mosaic ? 0x40 : 0)));
    const uint32_t base = bg == 2 ? GBA_IO_BG2PA : GBA_IO_BG3PA;
    int16_t p[4];
    for (int k = 0; k < 4; k++) p[k] = Element();
    // Reference points on either side of the layer, far into negative texels too.
    const int32_t edge = (128 << size) * 256, range = edge * 3;
    int32_t x0 = (int32_t)(Random() % (uint32_t)range) - range / 2;
    // The far start still fits the signed 28-bit reference register, whose lowest value is
    // -134217728.
    int32_t y0 = (round % 5 == 0) ? -100000000 - (int32_t)(Random() % 1000) : (int32_t)(Random() % (uint32_t)range) - range / 2;
    // Replaces the random start and matrix. With a step of 1 from x0 = -120, pixels 0 to 119
    // sample texel -1 and pixel 120 is the first on texel 0, so the edge falls mid-line.
    if (round % 4 >= 2) {  // 1/256 steps across an edge, on lines at an edge's last and first subpixel
      const int32_t ys[4] = {0, -1, edge - 1, edge};
      p[0] = (int16_t)((round & 8) ? 1 : -1);
      p[1] = p[2] = p[3] = 0;
      x0 = ((round & 16) ? edge : 0) + ((round & 8) ? -120 : 120);
      y0 = ys[(round >> 3) & 3];
    }
    for (int k = 0; k < 4; k++) Write(base + 2 * k, (uint16_t)p[k]);
    Write32(base + 8, (uint32_t)x0);
    Write32(base + 12, (uint32_t)y0);
    const int layer = 128 << size;
    int shown = 0;
    for (int y = 0; y < 160; y++) {
      Layer got = RenderLayer(bg, y);
      const int line = mosaic ? y - y % mh : y;
      for (int x = 0; x < 240; x++) {
        const int sx = mosaic ? x - x % mw : x;
        // The shift rounds down, so -1 becomes texel -1 and not 0; a division would pull negative
        // points onto the layer's first texel.
        int tx = (x0 + p[1] * line + p[0] * sx) >> 8, ty = (y0 + p[3] * line + p[2] * sx) >> 8;
        if (wrap) {
          // The layer size is a power of two, so the mask also wraps negatives: -1 & 127 is 127.
          tx &= layer - 1;
          ty &= layer - 1;
        }
        unsigned index = 0;
        if (tx >= 0 && ty >= 0 && tx < layer && ty < layer) {
          unsigned tile = GBA_VRAM[screen_base + (uint32_t)((ty / 8) * (layer / 8) + tx / 8)];
          index = GBA_VRAM[char_base + tile * 64 + (uint32_t)((ty & 7) * 8 + (tx & 7))];
        }
        const uint16_t colour = index ? (uint16_t)(GBA_MemPeek16(0x05000000u + 2 * index) & 0x7FFF) : 0;
        shown += index != 0;
        // For these layers present holds the palette index itself, 0 being transparent, so the
        // index is checked as well as the colour.
        if (got.present[x] != index || got.colour[x] != colour) {
          ADD_FAILURE() << "round " << round << " at " << x << "," << y << ": index " << (int)got.present[x]
                        << " instead of " << index;
          return;
        }
      }
    }
    // Without wrap a round may legitimately miss the layer altogether, for example from the far
    // negative start, so only wrapping rounds must show something.
    if (wrap) {
      EXPECT_GT(shown, 0) << "round " << round;
    }
  }
}

TEST_F(GBAAffine, BitmapLayersMatchThePixelModel) {
  FillVideoMemory();
  int shown = 0;
  for (int round = 0; round < 60; round++) {
    const int mode = 3 + round % 3;
    const bool frame = (round / 3) & 1;
    Write(GBA_IO_DISPCNT, (uint16_t)(mode | 0x0400 | (frame ? 0x10 : 0)));
    const int width = mode == 5 ? 160 : 240, height = mode == 5 ? 128 : 160;
    int16_t p[4];
    for (int k = 0; k < 4; k++) Write(GBA_IO_BG2PA + 2 * k, (uint16_t)(p[k] = Element()));
    int32_t x0 = (int32_t)(Random() % 120000) - 40000, y0 = (int32_t)(Random() % 90000) - 30000;
    // Overrides the matrix already written above; the start is set so that the crossing comes
    // about 120 pixels into the line.
    if (round % 5 == 4) {  // 1/256 steps across the left or right edge, lines at the top or bottom edge
      const int32_t ys[4] = {0, -1, height * 256 - 1, height * 256};
      Write(GBA_IO_BG2PA, (uint16_t)(p[0] = (round & 2) ? 1 : -1));
      for (int k = 1; k < 4; k++) Write(GBA_IO_BG2PA + 2 * k, (uint16_t)(p[k] = 0));
      x0 = (round & 8 ? width * 256 : 0) + ((round & 2) ? -120 : 120);
      y0 = ys[(round / 5) & 3];
    }
    Write32(GBA_IO_BG2X_L, (uint32_t)x0);
    Write32(GBA_IO_BG2Y_L, (uint32_t)y0);
    // Mode 3 fills 240 * 160 * 2 = 76800 bytes with one picture, so the frame bit must have no
    // effect there; modes 4 and 5 have a second page at 0xA000.
    const uint32_t page = (mode != 3 && frame) ? 0xA000u : 0u;
    for (int y = 0; y < 160; y += 3) {
      Layer got = RenderLayer(2, y);
      for (int x = 0; x < 240; x++) {
        // The start is worked out from y alone, so rendering every third line must give the same
        // lines as rendering them all.
        int32_t px = x0 + p[1] * y + p[0] * x, py = y0 + p[3] * y + p[2] * x;
        int tx = px >> 8, ty = py >> 8;
        bool inside = tx >= 0 && ty >= 0 && tx < width && ty < height;
        uint16_t colour = 0;
        if (inside) {
          uint32_t pixel = (uint32_t)(ty * width + tx);
          // Mode 4 stores one palette index per byte; modes 3 and 5 store the colour itself, low
          // byte first.
          colour = mode == 4 ? (uint16_t)(GBA_MemPeek16(0x05000000u + 2 * GBA_VRAM[page + pixel]) & 0x7FFF)
                             : (uint16_t)((GBA_VRAM[page + pixel * 2] | GBA_VRAM[page + pixel * 2 + 1] << 8) & 0x7FFF);
        }
        shown += inside;
        // Here present is just 1 inside the bitmap and 0 outside, unlike the tiled layers.
        if (got.present[x] != (inside ? 1 : 0) || got.colour[x] != colour) {
          ADD_FAILURE() << "mode " << mode << " round " << round << " at " << x << "," << y;
          return;
        }
      }
    }
  }
  // Summed over all rounds, since a single random matrix may leave the bitmap off the screen.
  EXPECT_GT(shown, 30 * 240);  // the bitmaps show at all
}

}  // namespace
