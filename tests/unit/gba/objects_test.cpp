// Plain objects are drawn a tile row at a time; the general per-pixel path (taken with
// the mosaic bit, here with 1x1 blocks, which change nothing) must give the same lines
// for every depth, flip, mapping, mode and position.
#include <cstring>
#include <vector>

#include "gba/lcd.h"
#include "gba/objects.h"
#include "gba_fixture.h"

namespace {

class GBAObjects : public GBAMachine {
 protected:
  struct Lines {
    std::vector<uint8_t> present, semi, window;
    std::vector<uint16_t> colour;
  };
  static Lines Render(int y) {
    GBA_RenderObjects(y);
    const GBA_LineLayers& L = GBA_Layers;
    Lines l;
    l.present.assign(&L.obj_present[0][0], &L.obj_present[0][0] + 4 * 240);
    l.semi.assign(&L.obj_semi[0][0], &L.obj_semi[0][0] + 4 * 240);
    l.window.assign(L.obj_window, L.obj_window + 240);
    for (int p = 0; p < 4; p++)
      for (int x = 0; x < 240; x++) l.colour.push_back(L.obj_present[p][x] ? L.obj_colour[p][x] : 0);
    return l;
  }
};

TEST_F(GBAObjects, PlainObjectsMatchThePerPixelPath) {
  for (uint32_t i = 0; i < 0x8000; i++) GBA_VRAM[0x10000 + i] = (uint8_t)((i * 37 + (i >> 7)) ^ (i >> 3));
  for (uint32_t i = 0; i < 256; i++) GBA_MemPoke16(0x05000200u + 2 * i, (uint16_t)(i * 129 + 7));
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_MOSAIC, 0);  // 1x1 blocks
  for (bool one_d : {false, true}) {
    GBA_IOReg(GBA_IO_DISPCNT) = (uint16_t)(0x1000 | (one_d ? 0x40 : 0));
    for (int n = 0; n < 128; n++) {
      int shape = n % 3, size = (n / 3) % 4, mode = (n / 12) % 3;
      uint16_t a0 = (uint16_t)(((n * 13) % 200 + 180) & 0xFF) | (uint16_t)(mode << 10) | ((n & 1) ? 0x2000 : 0) |
                    (uint16_t)(shape << 14);
      uint16_t a1 = (uint16_t)(((n * 29) % 300 + 450) & 0x1FF) | ((n & 2) ? 0x1000 : 0) | ((n & 4) ? 0x2000 : 0) |
                    (uint16_t)(size << 14);
      uint16_t a2 = (uint16_t)((n * 23) & 0x3FF) | (uint16_t)((n & 3) << 10) | (uint16_t)((n % 16) << 12);
      GBA_MemPoke16(0x07000000u + n * 8, a0);
      GBA_MemPoke16(0x07000000u + n * 8 + 2, a1);
      GBA_MemPoke16(0x07000000u + n * 8 + 4, a2);
    }
    for (int y = 0; y < 160; y += 3) {
      Lines plain = Render(y);
      for (int n = 0; n < 128; n++) GBA_MemPoke16(0x07000000u + n * 8, (uint16_t)(GBA_MemPeek16(0x07000000u + n * 8) | 0x1000));
      Lines general = Render(y);
      for (int n = 0; n < 128; n++) GBA_MemPoke16(0x07000000u + n * 8, (uint16_t)(GBA_MemPeek16(0x07000000u + n * 8) & ~0x1000));
      EXPECT_EQ(plain.present, general.present) << "line " << y << " 1D " << one_d;
      EXPECT_EQ(plain.colour, general.colour) << "line " << y << " 1D " << one_d;
      EXPECT_EQ(plain.semi, general.semi) << "line " << y;
      EXPECT_EQ(plain.window, general.window) << "line " << y;
      int drawn = 0;
      for (uint8_t p : plain.present) drawn += p;
      EXPECT_GT(drawn, 0) << "line " << y;  // the line shows objects at all
    }
  }
}

// The object lines are cleared only when an object drew into them since the last clear:
// a line without objects after one with them, or with objects turned off, shows none.
TEST_F(GBAObjects, LinesWithoutObjectsAreClear) {
  for (uint32_t i = 0; i < 0x8000; i++) GBA_VRAM[0x10000 + i] = 0x11;
  GBA_MemPoke16(0x05000202u, 0x1234);
  for (int n = 0; n < 128; n++) GBA_MemPoke16(0x07000000u + n * 8, 0x0200);  // hidden
  GBA_MemPoke16(0x07000000u, 10 | 1 << 10);  // semi-transparent, 8x8 at line 10
  GBA_MemPoke16(0x07000002u, 20);
  GBA_MemPoke16(0x07000004u, 2 << 10);
  GBA_MemPoke16(0x07000008u, 10 | 2 << 10);  // object window, at x 100
  GBA_MemPoke16(0x0700000Au, 100);
  GBA_IOReg(GBA_IO_DISPCNT) = 0x1000;
  Render(0);  // the first line of a frame gathers the lists
  auto count = [](const Lines& l) {
    int n = 0;
    for (uint8_t p : l.present) n += p;
    for (uint8_t p : l.semi) n += p;
    for (uint8_t p : l.window) n += p;
    return n;
  };
  const Lines with = Render(10);
  EXPECT_EQ(count(with), 8 + 8 + 8);
  EXPECT_EQ(count(Render(30)), 0) << "a line without objects after one with them";
  EXPECT_EQ(count(Render(31)), 0);
  EXPECT_EQ(count(Render(10)), 8 + 8 + 8);
  // Objects off: the LCD's line leaves the object lines empty.
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_DISPCNT, 0x0100);
  GBA_LCDRenderLineNow(10);
  int left = 0;
  for (int p = 0; p < 4; p++)
    for (int x = 0; x < 240; x++) left += GBA_Layers.obj_present[p][x] + GBA_Layers.obj_semi[p][x];
  for (int x = 0; x < 240; x++) left += GBA_Layers.obj_window[x];
  EXPECT_EQ(left, 0) << "objects turned off";
  EXPECT_FALSE(GBA_Layers.objects_drawn);
  EXPECT_FALSE(GBA_Layers.any_semi);
  EXPECT_EQ(count(Render(10)), 8 + 8 + 8);
}

}  // namespace
