// Text backgrounds against a pixel-by-pixel model: 4 and 8 bits per pixel, both flips,
// palette banks, scroll offsets that split tiles at the screen edge and wrap the map, a
// clear tile row, palette entries with bit 15 set, runs of one map entry next to entries
// that differ from it in one field, the palette changed between two draws of a line; the
// byte-shuffle tile rows and the plain loop alike.
#include "gba/lcd.h"
#include "gba_fixture.h"

namespace {

class GBATextBackground : public GBAMachine {
 protected:
  int salt = 0;  // changes every palette entry
  uint16_t Colour(uint32_t index) const { return (uint16_t)((index * 37 + 5 + salt * 11) & 0x7FFF); }
  void Palette() {
    for (uint32_t i = 0; i < 512; i++) GBA_MemPoke16(0x05000000u + 2 * i, (uint16_t)(Colour(i) | (i % 3 ? 0 : 0x8000)));
  }
  bool runs = false;  // the map in runs of one entry
  // The index of pixel (x, y) of tile 1 or 2: some are 0 (transparent), and tile 2's
  // row 5 is clear.
  static unsigned Pixel(int tile, int x, int y, bool bpp8) {
    if (tile == 2 && y == 5) return 0;
    x += tile;
    return bpp8 ? (unsigned)((x * 29 + y * 7) & 0xFF) : (unsigned)((x * 3 + y) & 15);
  }
  uint16_t Entry(int col, int row) const {
    if (runs) {  // runs of 1-4 equal entries; each run changes one field of the last
      static const uint16_t fields[] = {0x0003, 0x0400, 0x0800, 0x1000, 0x2000};  // tile 1 or 2
      static const int lengths[] = {3, 1, 4, 2};
      uint16_t e = 1;
      for (int c = 0, k = 0; c + lengths[k % 4] <= col; c += lengths[k % 4], k++) e ^= fields[(k + row) % 5];
      return e;
    }
    return (uint16_t)((1 + ((col + row) & 1)) | ((col & 1) ? 0x0400 : 0) | ((col & 2) ? 0x0800 : 0) | ((col + row) & 7) << 12);
  }

  void Setup(bool bpp8, int hofs, int vofs) {
    Palette();
    for (int tile = 1; tile <= 2; tile++)
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          unsigned p = Pixel(tile, x, y, bpp8);
          if (bpp8) {
            GBA_VRAM[tile * 64 + y * 8 + x] = (uint8_t)p;
          } else {
            uint8_t& b = GBA_VRAM[tile * 32 + y * 4 + x / 2];
            b = (uint8_t)((x & 1) ? (b & 0x0F) | p << 4 : (b & 0xF0) | p);
          }
        }
    for (int row = 0; row < 32; row++)
      for (int col = 0; col < 32; col++) GBA_MemPoke16(0x06004000u + 2 * (row * 32 + col), Entry(col, row));
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_BG0CNT, (uint16_t)(0x0800 | (bpp8 ? 0x80 : 0)));
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_BG0HOFS, (uint16_t)hofs);
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_BG0VOFS, (uint16_t)vofs);
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_DISPCNT, 0x0100);  // mode 0, BG0
  }

  uint16_t Expected(int x, int y, bool bpp8, int hofs, int vofs) {
    int u = (x + hofs) & 255, v = (y + vofs) & 255;
    uint16_t e = Entry(u / 8, v / 8);
    int tx = u & 7, ty = v & 7;
    if (e & 0x0400) tx = 7 - tx;
    if (e & 0x0800) ty = 7 - ty;
    unsigned index = Pixel(e & 0x3FF, tx, ty, bpp8);
    if (index == 0) return Colour(0);  // the backdrop
    return Colour(bpp8 ? index : (e >> 12) * 16 + index);
  }
};

TEST_F(GBATextBackground, TileRowsMatchThePixelModel) {
  const bool simd = GBA_TextRowsSimd;
  for (bool shuffles : {simd, false})
  for (bool map_runs : {false, true})
  for (bool bpp8 : {false, true})
    for (int hofs : {0, 5, 251, 509})
      for (int vofs : {0, 3, 250}) {
        runs = map_runs;
        salt = 0;
        Setup(bpp8, hofs, vofs);
        GBA_TextRowsSimd = shuffles;
        for (int y : {0, 1, 7, 100, 159})
        for (int s : {0, 1}) {  // the line again with another palette
          salt = (y + s) & 3;
          Palette();
          GBA_LCDRenderLineNow(y);
          const uint16_t* line = GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing] + y * 240;
          int wrong = 0;
          for (int x = 0; x < 240; x++)
            if (line[x] != Expected(x, y, bpp8, hofs, vofs) && wrong++ < 3)
              ADD_FAILURE() << "shuffles " << shuffles << " runs " << runs << " salt " << salt << " bpp8 " << bpp8 << " hofs " << hofs << " vofs " << vofs << " at " << x << "," << y;
        }
      }
  GBA_TextRowsSimd = simd;
}

}  // namespace
