// LCD timing and the line renderers: small VRAM fixtures per mode, objects, windows
// and colour effects, checked pixel by pixel.
#include "gba/gba.h"
#include "gbadev_fixture.h"

namespace {

class GBALCD : public GBADevices {
 protected:
  void SetUp() override {
    GBADevices::SetUp();
    IO(GBA_IO_DISPCNT, 0);
    for (int i = 0; i < 128; i++) SetOAM16(8 * i, 0x0200);  // every object hidden
    SetPalette(0, BACKDROP);
  }
  static constexpr uint16_t BACKDROP = 0x7C00;

  // A 4 bpp tile whose every row is the given eight indexes.
  static void Tile4(uint32_t offset, const int (&row)[8]) {
    for (int r = 0; r < 8; r++)
      for (int k = 0; k < 4; k++) GBA_VRAM[offset + r * 4 + k] = (uint8_t)(row[2 * k] | row[2 * k + 1] << 4);
  }
  static void Tile4Solid(uint32_t offset, int index) {
    int row[8] = {index, index, index, index, index, index, index, index};
    Tile4(offset, row);
  }
  static void Object(int n, int x, int y, uint16_t attr0_extra, uint16_t attr1_extra, uint16_t attr2) {
    SetOAM16(8 * n, (uint16_t)((y & 0xFF) | attr0_extra));
    SetOAM16(8 * n + 2, (uint16_t)((x & 0x1FF) | attr1_extra));
    SetOAM16(8 * n + 4, attr2);
  }
  static void Line(int y) { GBA_LCDRenderLineNow(y); }
  static uint16_t RGB(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }
};

// ---- Text backgrounds ----

TEST_F(GBALCD, TextLayerTilesFlipsPalettesAndScroll) {
  IO(GBA_IO_DISPCNT, 0x0100);
  IO(GBA_IO_BG0CNT, 8 << 8);  // 4 bpp, char base 0, screen base 0x4000
  Tile4(0x20, {0, 1, 2, 3, 4, 5, 6, 7});
  SetVRAM16(0x4000, 1);                    // tile 1
  SetVRAM16(0x4002, 1 | 0x0400 | 0x1000);  // tile 1, mirrored, palette bank 1
  for (int i = 1; i < 16; i++) {
    SetPalette(i, (uint16_t)i);
    SetPalette(16 + i, (uint16_t)(0x100 + i));
  }
  Line(0);
  EXPECT_EQ(Pixel(0, 0), BACKDROP);  // index 0 is transparent
  EXPECT_EQ(Pixel(1, 0), 1);
  EXPECT_EQ(Pixel(7, 0), 7);
  EXPECT_EQ(Pixel(8, 0), 0x107);
  EXPECT_EQ(Pixel(14, 0), 0x101);
  EXPECT_EQ(Pixel(15, 0), BACKDROP);
  EXPECT_EQ(Pixel(16, 0), BACKDROP);  // tile 0 is empty
  IO(GBA_IO_BG0HOFS, 4);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 4);
  EXPECT_EQ(Pixel(4, 0), 0x107);
  IO(GBA_IO_BG0HOFS, 256 - 1);  // wraps at the 256-pixel map width
  Line(0);
  EXPECT_EQ(Pixel(1, 0), BACKDROP);
  EXPECT_EQ(Pixel(2, 0), 1);
}

TEST_F(GBALCD, WideTextMapShowsItsSecondScreenBlock) {
  IO(GBA_IO_DISPCNT, 0x0100);
  IO(GBA_IO_BG0CNT, 0x4000 | 8 << 8);  // 512 x 256
  Tile4Solid(0x20, 3);
  Tile4Solid(0x40, 5);
  SetVRAM16(0x4000, 1);
  SetVRAM16(0x4800, 2);  // first entry of the second screen block
  SetPalette(3, 0x333);
  SetPalette(5, 0x555);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x333);
  IO(GBA_IO_BG0HOFS, 256);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x555);
  EXPECT_EQ(Pixel(8, 0), BACKDROP);
}

TEST_F(GBALCD, EightBitTextTilesAndVerticalFlip) {
  IO(GBA_IO_DISPCNT, 0x0100);
  IO(GBA_IO_BG0CNT, 0x0080 | 8 << 8);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) GBA_VRAM[0x40 + r * 8 + c] = (uint8_t)(0x80 + r * 8 + c);
  SetVRAM16(0x4000, 1);
  SetVRAM16(0x4002, 1 | 0x0800);  // vertical flip
  for (int i = 1; i < 256; i++) SetPalette(i, (uint16_t)i);
  Line(1);
  EXPECT_EQ(Pixel(0, 1), 0x88);
  EXPECT_EQ(Pixel(7, 1), 0x8F);
  EXPECT_EQ(Pixel(8, 1), 0x80 + 6 * 8);
}

TEST_F(GBALCD, TextMosaicRepeatsBlocks) {
  IO(GBA_IO_DISPCNT, 0x0100);
  IO(GBA_IO_BG0CNT, 0x0040 | 8 << 8);
  Tile4(0x20, {1, 2, 3, 4, 5, 6, 7, 8});
  SetVRAM16(0x4000, 1);
  for (int i = 1; i < 16; i++) SetPalette(i, (uint16_t)i);
  IO(GBA_IO_MOSAIC, 0x0003);  // 4 pixels wide
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 1);
  EXPECT_EQ(Pixel(3, 0), 1);
  EXPECT_EQ(Pixel(4, 0), 5);
  EXPECT_EQ(Pixel(7, 0), 5);
}

// ---- Affine backgrounds ----

class GBALCDAffine : public GBALCD {
 protected:
  void SetUp() override {
    GBALCD::SetUp();
    IO(GBA_IO_DISPCNT, 0x0001 | 0x0400);  // mode 1, BG2
    IO(GBA_IO_BG2CNT, 8 << 8);           // 128 x 128, map at 0x4000
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) GBA_VRAM[0x40 + r * 8 + c] = (uint8_t)(0x40 + r * 8 + c);
    GBA_VRAM[0x4000] = 1;       // map (0, 0)
    GBA_VRAM[0x4000 + 15] = 1;  // map (15, 0)
    for (int i = 1; i < 256; i++) SetPalette(i, (uint16_t)i);
  }
};

TEST_F(GBALCDAffine, IdentityScaleAndReferencePointStep) {
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x40);
  EXPECT_EQ(Pixel(7, 0), 0x47);
  EXPECT_EQ(Pixel(8, 0), BACKDROP);
  Line(1);  // the point moved by PB, PD = (0, 1)
  EXPECT_EQ(Pixel(0, 1), 0x48);
  IO(GBA_IO_BG2PA, 0x0200);
  Line(0);
  EXPECT_EQ(Pixel(1, 0), 0x42);
  EXPECT_EQ(Pixel(3, 0), 0x46);
  EXPECT_EQ(Pixel(4, 0), BACKDROP);
}

// A reference point written outside V-blank becomes the origin of the next line
// drawn, and the top of every later frame.
TEST_F(GBALCDAffine, ReferencePointWrittenMidFrameIsTheNextLinesOrigin) {
  RunDevices(3 * 1232 + 961);  // in the H-blank of line 3
  EXPECT_EQ(Pixel(0, 3), 0x58);
  IO(GBA_IO_BG2Y_L, 0x0100);  // y = 1.0
  RunDevices(3 * 1232);
  EXPECT_EQ(Pixel(0, 4), 0x48);  // row 1, not row 4
  EXPECT_EQ(Pixel(0, 5), 0x50);
  RunDevices(280896 - 6 * 1232 - 961 + 1000);  // line 0 of the next frame drawn
  EXPECT_EQ(Pixel(0, 0), 0x48);
}

TEST_F(GBALCDAffine, OutsideIsTransparentUnlessWrapped) {
  IO32(GBA_IO_BG2X_L, 0x0FFFF800);  // -8.0
  Line(0);
  EXPECT_EQ(Pixel(0, 0), BACKDROP);
  EXPECT_EQ(Pixel(8, 0), 0x40);
  IO(GBA_IO_BG2CNT, 0x2000 | 8 << 8);
  IO32(GBA_IO_BG2X_L, 0x0FFFF800);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x40);  // map column 15
  EXPECT_EQ(Pixel(8, 0), 0x40);
}

TEST_F(GBALCDAffine, Mode2DrawsBg3AndNotText) {
  IO(GBA_IO_DISPCNT, 0x0002 | 0x0800 | 0x0100);  // BG0 enabled but absent in mode 2
  IO(GBA_IO_BG3CNT, 8 << 8);
  IO(GBA_IO_BG0CNT, 8 << 8);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x40);
  EXPECT_EQ(Pixel(8, 0), BACKDROP);
}

// ---- Bitmaps ----

TEST_F(GBALCD, BitmapModes) {
  SetVRAM16((2 * 240 + 5) * 2, 0x1234);
  IO(GBA_IO_DISPCNT, 0x0003 | 0x0400);
  Line(2);
  EXPECT_EQ(Pixel(5, 2), 0x1234);
  EXPECT_EQ(Pixel(4, 2), 0);  // every bitmap pixel is opaque
  IO(GBA_IO_DISPCNT, 0x0006 | 0x0400);  // mode 6 renders as mode 3
  Line(2);
  EXPECT_EQ(Pixel(5, 2), 0x1234);

  GBA_VRAM[0xA000 + 2 * 240 + 7] = 9;
  SetPalette(9, 0x0999);
  IO(GBA_IO_DISPCNT, 0x0004 | 0x0400 | 0x0010);  // mode 4, second frame
  Line(2);
  EXPECT_EQ(Pixel(7, 2), 0x0999);
  EXPECT_EQ(Pixel(6, 2), BACKDROP);  // index 0 is palette entry 0, drawn

  SetVRAM16(0xA000 + (1 * 160 + 159) * 2, 0x0555);
  IO(GBA_IO_DISPCNT, 0x0005 | 0x0400 | 0x0010);
  Line(1);
  EXPECT_EQ(Pixel(159, 1), 0x0555);
  SetPalette(0, 0x0001);
  Line(1);
  EXPECT_EQ(Pixel(160, 1), 0x0001);  // outside the 160-pixel bitmap: backdrop
  EXPECT_EQ(Pixel(158, 1), 0);
}

TEST_F(GBALCD, Mode4IndexZeroHidesObjectsBehindIt) {
  IO(GBA_IO_DISPCNT, 0x0004 | 0x0400 | 0x1000 | 0x0040);
  Tile4Solid(0x14000, 1);                 // object tile 512, above the bitmap
  SetPalette(256 + 1, 0x001F);
  Object(0, 0, 0, 0, 0, 512 | 1 << 10);  // priority 1
  IO(GBA_IO_BG2CNT, 0);                   // priority 0
  Line(0);
  EXPECT_EQ(Pixel(0, 0), BACKDROP);
  IO(GBA_IO_BG2CNT, 2);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x001F);
  // Tiles below 0x14000 hold the bitmap and never show as objects.
  Tile4Solid(0x10000, 1);
  Object(0, 0, 0, 0, 0, 0);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), BACKDROP);
}

// ---- Objects ----

class GBALCDObjects : public GBALCD {
 protected:
  void SetUp() override {
    GBALCD::SetUp();
    IO(GBA_IO_DISPCNT, 0x1000 | 0x0040);  // objects, 1D mapping
    Tile4Solid(0x10000, 1);               // tile 0: red
    Tile4Solid(0x10020, 2);               // tile 1: green
    SetPalette(256 + 1, RED);
    SetPalette(256 + 2, GREEN);
  }
  static constexpr uint16_t RED = 0x001F, GREEN = 0x03E0;
};

TEST_F(GBALCDObjects, LowerIndexWinsWithinAPriorityAndPriorityAcross) {
  Object(0, 10, 10, 0, 0, 0);
  Object(1, 12, 10, 0, 0, 1);
  Line(10);
  EXPECT_EQ(Pixel(9, 10), BACKDROP);
  EXPECT_EQ(Pixel(12, 10), RED);
  EXPECT_EQ(Pixel(17, 10), RED);
  EXPECT_EQ(Pixel(18, 10), GREEN);
  EXPECT_EQ(Pixel(20, 10), BACKDROP);
  Object(0, 10, 10, 0, 0, 1 << 10);  // object 0 at priority 1
  Line(10);
  EXPECT_EQ(Pixel(12, 10), GREEN);
  Line(18);
  EXPECT_EQ(Pixel(12, 18), BACKDROP);  // 8 lines high
}

TEST_F(GBALCDObjects, ObjectsAndBackgroundsByPriority) {
  IO(GBA_IO_DISPCNT, 0x1000 | 0x0040 | 0x0100);
  IO(GBA_IO_BG0CNT, 8 << 8 | 1);  // priority 1
  Tile4Solid(0x20, 3);
  SetPalette(3, 0x0333);
  for (int i = 0; i < 32; i++) SetVRAM16(0x4000 + 2 * i, 1);
  Object(0, 0, 0, 0, 0, 2 << 10);
  Object(1, 8, 0, 0, 0, 1 << 10);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x0333);  // the BG is in front of a priority 2 object
  EXPECT_EQ(Pixel(8, 0), RED);     // and behind an object of its own priority
}

TEST_F(GBALCDObjects, NegativeXShowsTheRightColumns) {
  int cols[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Tile4(0x10000 + 5 * 32, cols);  // 16x16, tiles 4-7: top right is tile 5
  for (int i = 1; i <= 8; i++) SetPalette(256 + i, (uint16_t)(0x40 + i));
  Object(0, 500, 0, 0, 1 << 14, 4);  // X = -12, 16 x 16
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x45);  // column 12 = tile 5, column 4
  EXPECT_EQ(Pixel(3, 0), 0x48);
  EXPECT_EQ(Pixel(4, 0), BACKDROP);
}

TEST_F(GBALCDObjects, FlipsAnd2DMapping) {
  IO(GBA_IO_DISPCNT, 0x1000);  // 2D: the second tile row is 32 tiles on
  Tile4Solid(0x10000 + 32 * 32, 2);
  Object(0, 0, 0, 0x4000, 0, 0);    // 16 x 8
  Object(1, 0, 20, 0, 1 << 14, 0);  // 16 x 16
  Line(20 + 8);
  EXPECT_EQ(Pixel(0, 28), GREEN);  // row 1 of tiles, from tile 32
  Object(1, 0, 20, 0, 1 << 14 | 0x2000, 0);  // vertical flip
  Line(20);
  EXPECT_EQ(Pixel(0, 20), GREEN);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), RED);
  EXPECT_EQ(Pixel(8, 0), GREEN);  // 16 x 8: tile 1 next to tile 0
  Object(0, 0, 0, 0x4000, 0x1000, 0);  // horizontal flip
  Line(0);
  EXPECT_EQ(Pixel(0, 0), GREEN);
  EXPECT_EQ(Pixel(15, 0), RED);
}

// Object mosaic blocks lie on the screen's grid, not the object's: each block takes
// the pixel at its top left screen position, none where that is outside the object.
TEST_F(GBALCDObjects, MosaicBlocksFollowTheScreenGrid) {
  int cols[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Tile4(0x10000 + 2 * 32, cols);  // tile 2: a colour per column
  Tile4(0x10000 + 3 * 32, cols);
  for (int i = 1; i <= 8; i++) SetPalette(256 + i, (uint16_t)(0x40 + i));
  IO(GBA_IO_MOSAIC, 0x3300);  // objects: 4 x 4 blocks
  Object(0, 3, 2, 0x4000 | 0x1000, 0, 2);  // 16 x 8 at (3, 2), mosaic
  Line(5);
  EXPECT_EQ(Pixel(3, 5), BACKDROP);  // the block from x = 0 starts left of the object
  for (int x = 4; x < 8; x++) EXPECT_EQ(Pixel(x, 5), 0x42) << x;  // object column 1
  for (int x = 8; x < 12; x++) EXPECT_EQ(Pixel(x, 5), 0x46) << x;  // column 5
  EXPECT_EQ(Pixel(12, 5), 0x42);  // column 9 = the second tile's column 1
  EXPECT_EQ(Pixel(18, 5), 0x46);  // the last block, cut at the object's right edge
  EXPECT_EQ(Pixel(19, 5), BACKDROP);
  Line(3);  // the rows from line 0 start above the object: nothing
  EXPECT_EQ(Pixel(8, 3), BACKDROP);
  Line(9);  // lines 8-11 show line 8, the object's row 6
  EXPECT_EQ(Pixel(8, 9), 0x46);
}

TEST_F(GBALCDObjects, AffineDoubleSizeIsCentred) {
  for (int t = 32; t < 48; t++) Tile4Solid(0x10000 + 32 * t, 1);
  SetOAM16(0x06, 0x100);  // group 0: identity
  SetOAM16(0x0E, 0);
  SetOAM16(0x16, 0);
  SetOAM16(0x1E, 0x100);
  Object(0, 0, 0, 0x0100 | 0x0200, 2 << 14, 32);  // 32 x 32, affine, double size
  Line(15);
  EXPECT_EQ(Pixel(16, 15), BACKDROP);
  Line(16);
  EXPECT_EQ(Pixel(15, 16), BACKDROP);
  EXPECT_EQ(Pixel(16, 16), RED);
  EXPECT_EQ(Pixel(47, 16), RED);
  EXPECT_EQ(Pixel(48, 16), BACKDROP);
  Line(47);
  EXPECT_EQ(Pixel(30, 47), RED);
  Line(48);
  EXPECT_EQ(Pixel(30, 48), BACKDROP);
  SetOAM16(0x06, 0x200);  // half size horizontally
  Line(30);
  EXPECT_EQ(Pixel(23, 30), BACKDROP);
  EXPECT_EQ(Pixel(24, 30), RED);
  EXPECT_EQ(Pixel(39, 30), RED);
  EXPECT_EQ(Pixel(40, 30), BACKDROP);
}

// ---- Windows ----

class GBALCDWindows : public GBALCD {
 protected:
  void SetUp() override {
    GBALCD::SetUp();
    IO(GBA_IO_BG0CNT, 8 << 8);
    Tile4Solid(0x20, 3);
    SetPalette(3, LAYER);
    for (int i = 0; i < 32 * 32; i++) SetVRAM16(0x4000 + 2 * i, 1);
  }
  static constexpr uint16_t LAYER = 0x0333;
};

TEST_F(GBALCDWindows, Window0Bounds) {
  IO(GBA_IO_DISPCNT, 0x0100 | 0x2000);
  IO(GBA_IO_WIN0H, 10 << 8 | 20);
  IO(GBA_IO_WIN0V, 5 << 8 | 7);
  IO(GBA_IO_WININ, 0x0000);   // inside: nothing
  IO(GBA_IO_WINOUT, 0x0001);  // outside: BG0
  for (int y : {4, 5, 6, 7}) {
    Line(y);
    bool inside_lines = y == 5 || y == 6;
    EXPECT_EQ(Pixel(9, y), LAYER) << y;
    EXPECT_EQ(Pixel(10, y), inside_lines ? BACKDROP : LAYER) << y;
    EXPECT_EQ(Pixel(19, y), inside_lines ? BACKDROP : LAYER) << y;
    EXPECT_EQ(Pixel(20, y), LAYER) << y;
  }
}

TEST_F(GBALCDWindows, Window0OverWindow1AndObjectWindow) {
  IO(GBA_IO_DISPCNT, 0x0100 | 0x1000 | 0x0040 | 0x2000 | 0x4000 | 0x8000);
  IO(GBA_IO_WIN0H, 0 << 8 | 20);
  IO(GBA_IO_WIN0V, 0 << 8 | 160);
  IO(GBA_IO_WIN1H, 10 << 8 | 40);
  IO(GBA_IO_WIN1V, 0 << 8 | 160);
  IO(GBA_IO_WININ, 0x0001);   // WIN0 shows BG0, WIN1 nothing
  IO(GBA_IO_WINOUT, 0x0100);  // outside nothing, object window shows BG0
  Tile4Solid(0x10000, 1);
  Object(0, 60, 0, 2 << 10, 0, 0);  // object-window object at x 60-67
  Line(0);
  EXPECT_EQ(Pixel(15, 0), LAYER);     // WIN0 has priority over WIN1
  EXPECT_EQ(Pixel(25, 0), BACKDROP);  // WIN1
  EXPECT_EQ(Pixel(50, 0), BACKDROP);  // outside
  EXPECT_EQ(Pixel(60, 0), LAYER);     // object window; the object itself is not drawn
  EXPECT_EQ(Pixel(68, 0), BACKDROP);
}

// ---- Colour effects ----

class GBALCDEffects : public GBALCD {
 protected:
  void SetUp() override {
    GBALCD::SetUp();
    // BG0 (priority 0) over BG1 (priority 1) over BG2 (priority 2), each solid.
    for (int bg = 0; bg < 3; bg++) {
      IO(GBA_IO_BG0CNT + 2 * bg, (uint16_t)((8 + bg) << 8 | bg));
      Tile4Solid(0x20 * (bg + 1), bg + 1);
      for (int i = 0; i < 32 * 32; i++) SetVRAM16(0x4000 + 0x800 * bg + 2 * i, (uint16_t)(bg + 1));
    }
    SetPalette(1, A);
    SetPalette(2, B);
    SetPalette(3, C);
    IO(GBA_IO_DISPCNT, 0x0100 | 0x0200);
  }
  static constexpr uint16_t A = 17 | 8 << 5 | 4 << 10, B = 9 | 4 << 5 | 31 << 10, C = 2 | 2 << 5 | 2 << 10;
};

TEST_F(GBALCDEffects, AlphaBlendHalvesEachSideSeparately) {
  IO(GBA_IO_BLDCNT, 0x0241);
  IO(GBA_IO_BLDALPHA, 0x0808);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), RGB(8 + 4, 4 + 2, 2 + 15));
  IO(GBA_IO_BLDALPHA, 0x1F1F);  // coefficients stop at 16, sums at 31
  Line(0);
  EXPECT_EQ(Pixel(0, 0), RGB(26, 12, 31));
}

TEST_F(GBALCDEffects, BlendNeedsTheSecondTargetDirectlyBehind) {
  IO(GBA_IO_DISPCNT, 0x0100 | 0x0200 | 0x0400);
  IO(GBA_IO_BLDCNT, 0x0441);  // BG0 first, BG2 second; BG1 lies between
  IO(GBA_IO_BLDALPHA, 0x0808);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), A);
}

TEST_F(GBALCDEffects, BrightenAndDarken) {
  IO(GBA_IO_BLDCNT, 0x0081);
  IO(GBA_IO_BLDY, 16);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x7FFF);
  IO(GBA_IO_BLDY, 8);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), RGB(17 + (14 * 8 >> 4), 8 + (23 * 8 >> 4), 4 + (27 * 8 >> 4)));
  IO(GBA_IO_BLDCNT, 0x00C1);
  IO(GBA_IO_BLDY, 16);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0);
  IO(GBA_IO_BLDCNT, 0x00C2);  // BG1 is the first target but hidden: BG0 unchanged
  Line(0);
  EXPECT_EQ(Pixel(0, 0), A);
}

TEST_F(GBALCDEffects, WindowEffectBitGatesTheEffect) {
  IO(GBA_IO_DISPCNT, 0x0100 | 0x0200 | 0x2000);
  IO(GBA_IO_WIN0H, 0 << 8 | 10);
  IO(GBA_IO_WIN0V, 0 << 8 | 160);
  IO(GBA_IO_WININ, 0x0003);   // inside: layers, no effects
  IO(GBA_IO_WINOUT, 0x0023);  // outside: layers and effects
  IO(GBA_IO_BLDCNT, 0x0081);
  IO(GBA_IO_BLDY, 16);
  Line(0);
  EXPECT_EQ(Pixel(5, 0), A);
  EXPECT_EQ(Pixel(15, 0), 0x7FFF);
}

TEST_F(GBALCDEffects, SemiTransparentObjectBlendsInEveryMode) {
  IO(GBA_IO_DISPCNT, 0x0100 | 0x1000 | 0x0040);
  Tile4Solid(0x10000, 1);
  SetPalette(256 + 1, 0x001F);
  Object(0, 0, 0, 1 << 10, 0, 0);  // semi-transparent, priority 0
  IO(GBA_IO_BLDCNT, 0x0100);       // BG0 second target, no effect mode
  IO(GBA_IO_BLDALPHA, 0x0808);
  Line(0);
  EXPECT_EQ(Pixel(0, 0), RGB(15 + 8, 4, 2));
  EXPECT_EQ(Pixel(8, 0), A);
  IO(GBA_IO_BLDCNT, 0x0000);  // no second target: drawn as is
  Line(0);
  EXPECT_EQ(Pixel(0, 0), 0x001F);
}

// ---- Timing ----

TEST_F(GBALCD, HBlankFlagRisesLateAndInterruptsEveryLine) {
  IO(GBA_IO_DISPSTAT, 0x0010);  // H-blank IRQ
  EXPECT_EQ(GBA_LCDClocks(960), 46);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 0);
  EXPECT_TRUE(GBA_LCDLineEvent);
  EXPECT_EQ(Reg(GBA_IO_IF) & 2, 2);
  EXPECT_EQ(GBA_LCDClocks(45), 1);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 0);
  EXPECT_FALSE(GBA_LCDLineEvent);
  GBA_LCDClocks(1);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 2);
  GBA_LCDClocks(226);  // line 1 begins: the flag drops
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 1);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 0);
  int hblank_irqs = 1;
  IO(GBA_IO_IF, 0xFFFF);
  for (int line = 1; line < 228; line++) {
    RunDevices(1232);
    if (Reg(GBA_IO_IF) & 2) hblank_irqs++;
    IO(GBA_IO_IF, 0xFFFF);
  }
  EXPECT_EQ(hblank_irqs, 228);
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 0);
  EXPECT_EQ(GBA_LCDPhase, GBA_LCD_PHASE_DRAW);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 2);  // still set in line 0's drawing part
}

TEST_F(GBALCD, VBlankAndVCounterInterrupts) {
  IO(GBA_IO_DISPSTAT, 0x2028);  // LYC 0x20, V-counter and V-blank IRQs
  RunDevices(32 * 1232 - 1);
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 31);
  EXPECT_EQ(Reg(GBA_IO_IF) & 4, 0);
  RunDevices(1);
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 32);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 4, 4);
  EXPECT_EQ(Reg(GBA_IO_IF) & 4, 4);
  RunDevices(1232);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 4, 0);
  EXPECT_EQ(Reg(GBA_IO_IF) & 1, 0);
  RunDevices(127 * 1232);
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 160);
  EXPECT_EQ(Reg(GBA_IO_IF) & 1, 1);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 1, 1);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 2, 2);  // H-blank flag still up in line 160
  RunDevices(67 * 1232);
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 227);
  EXPECT_EQ(Reg(GBA_IO_DISPSTAT) & 1, 0);  // V-blank flag drops for line 227
}

TEST_F(GBALCD, FramesSwitchBuffersAndSkippedFramesDrawNothing) {
  IO(GBA_IO_DISPCNT, 0x0003 | 0x0400);
  SetVRAM16(0, 0x1234);
  int first = GBA_FrameBuffers.drawing;
  RunDevices(160 * 1232 - 1);
  EXPECT_EQ(GBA_FrameBuffers.drawing, first);  // line 159 drawn, V-blank not yet begun
  EXPECT_EQ(GBA_FrameBuffers.pixels[first][0], 0x1234);
  RunDevices(1);
  EXPECT_EQ(GBA_FrameBuffers.drawing, first ^ 1);  // the start of V-blank finishes it
  RunDevices(68 * 1232);
  std::vector<uint32_t> rgba(240 * 160);
  // The picture handed out is the buffer not being drawn.
  GBA_FrameBuffers.pixels[first][0] = 0x7FFF;
  GBA_ConvertScreen(rgba.data());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba.data());
  EXPECT_EQ(bytes[0], 0xF8);
  EXPECT_EQ(bytes[1], 0xF8);
  EXPECT_EQ(bytes[2], 0xF8);
  EXPECT_EQ(bytes[3], 0xFF);
  GBA_FrameBuffers.pixels[first][1] = 0x001F;
  GBA_ConvertScreen(rgba.data());
  EXPECT_EQ(bytes[4], 0xF8);
  EXPECT_EQ(bytes[5], 0x00);
  EXPECT_EQ(bytes[6], 0x00);

  FrameSkip_CounterGBA = {2, 1};
  SetVRAM16(0, 0x0777);
  int drawing = GBA_FrameBuffers.drawing;
  GBA_FrameBuffers.pixels[drawing][0] = 0x5555;
  GBA_FrameBuffers.pixels[drawing ^ 1][0] = 0x4321;
  RunDevices(280896);
  EXPECT_EQ(GBA_FrameBuffers.drawing, drawing);  // no switch, no line drawn
  EXPECT_EQ(GBA_FrameBuffers.pixels[drawing][0], 0x5555);
  EXPECT_EQ(GBA_FrameBuffers.pixels[drawing ^ 1][0], 0x4321);
  FrameSkip_CounterGBA = {0, 0};
}

// A frame runs to the next start of V-blank from anywhere in the frame, including the
// very start of one (a whole frame then) and inside the H-blank of line 159.
TEST_F(GBALCD, ClocksToVBlankReachTheNextLine160) {
  EXPECT_EQ(GBA_LCDClocksToVBlank(), 160 * 1232);  // power-on: line 0, first frame shorter
  const int32_t steps[] = {1, 959, 1, 271, 1, 158 * 1232 - 1, 1000, 231, 1, 100 * 1232 + 500, 128 * 1232 - 500};
  for (int32_t step : steps) {
    const int32_t before = GBA_LCDClocksToVBlank();
    const bool crosses = step >= before;
    RunDevices(step);
    if (crosses) {
      EXPECT_EQ(Reg(GBA_IO_VCOUNT) >= 160, true) << "step " << step;
      EXPECT_EQ(GBA_LCDClocksToVBlank(), 280896 - (step - before)) << "step " << step;
    } else {
      EXPECT_EQ(GBA_LCDClocksToVBlank(), before - step) << "step " << step;
    }
  }
  EXPECT_EQ(Reg(GBA_IO_VCOUNT), 160);
  EXPECT_EQ(GBA_LCDClocksToVBlank(), 280896);
}

TEST_F(GBALCD, ForcedBlankIsWhiteAndFreezesTheAffinePoint) {
  IO(GBA_IO_DISPCNT, 0x0003 | 0x0400);
  SetVRAM16(0, 0x1111);
  SetVRAM16(240 * 2, 0x2222);
  RunDevices(1232);  // line 0 drawn, the point moves to line 1
  IO(GBA_IO_DISPCNT, 0x0083 | 0x0400);
  RunDevices(1232);  // line 1 blank
  EXPECT_EQ(GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing][240], 0x7FFF);
  IO(GBA_IO_DISPCNT, 0x0003 | 0x0400);
  RunDevices(1232);  // line 2 samples bitmap row 1: the blank line did not advance it
  EXPECT_EQ(GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing][2 * 240], 0x2222);
}

}  // namespace
