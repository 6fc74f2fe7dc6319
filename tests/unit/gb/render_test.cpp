// The line renderers on hand-made VRAM and OAM: background scrolling, the window and
// its line counter, sprite selection, priority and ordering, LCDC bit 0 on each
// renderer, and the RGBA conversion with blur and colour correction.
#include "gb/sgb.h"
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class RenderTest : public GBTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load(make_rom(0x00)));
    GB_SetDMGShades(255, 255, 255);
    memset(GB_Memory.vram, 0, sizeof GB_Memory.vram);
    memset(GB_Memory.oam, 0, sizeof GB_Memory.oam);
    io(GB_IO_BGP) = 0xE4;  // identity
    io(GB_IO_OBP0) = 0xE4;
    io(GB_IO_OBP1) = 0xE4;
    io(GB_IO_LCDC) = 0x93;  // on, tiles at 0x8000, sprites, background
    io(GB_IO_SCX) = io(GB_IO_SCY) = 0;
    io(GB_IO_WY) = 0;
    io(GB_IO_WX) = 0xFF;
  }
  uint8_t& io(int reg) { return GB_Memory.io[reg]; }
  // Tile n in one solid colour index.
  void solid_tile(int n, int colour, int bank = 0) {
    for (int r = 0; r < 8; r++) {
      GB_Memory.vram[bank * 0x2000 + n * 16 + r * 2] = (colour & 1) ? 0xFF : 0;
      GB_Memory.vram[bank * 0x2000 + n * 16 + r * 2 + 1] = (colour & 2) ? 0xFF : 0;
    }
  }
  void sprite(int i, int y, int x, int tile, int attr = 0) {
    uint8_t* e = GB_Memory.oam + i * 4;
    e[0] = (uint8_t)y;
    e[1] = (uint8_t)x;
    e[2] = (uint8_t)tile;
    e[3] = (uint8_t)attr;
  }
  // Renders `line` and returns its pixels (the line lies in the buffer being drawn).
  const uint16_t* render(int line) {
    const uint16_t* row = GB_FrameBuffers[GB_DrawBufferIndex] + line * GB_FRAMEBUFFER_WIDTH;
    GB_LineRenderer(line);
    return row;
  }
  uint16_t shade(int s) { return GB_DMGShades[s]; }
};

TEST_F(RenderTest, BackgroundScrollsAndWraps) {
  solid_tile(1, 3);
  GB_Memory.vram[0x1800 + 31] = 1;  // map column 31 of row 0
  io(GB_IO_SCX) = 252;              // the last half of column 31, then column 0
  const uint16_t* row = render(0);
  EXPECT_EQ(row[0], shade(3));
  EXPECT_EQ(row[3], shade(3));
  EXPECT_EQ(row[4], shade(0));
  EXPECT_EQ(row[159], shade(0));
  // Vertically: with SCY 253, line 2 shows map row 31 and line 3 wraps to row 0.
  GB_Memory.vram[0x1800] = 1;
  io(GB_IO_SCX) = 0;
  io(GB_IO_SCY) = 253;
  EXPECT_EQ(render(2)[0], shade(0));
  EXPECT_EQ(render(3)[0], shade(3));
  GB_Memory.vram[0x1800] = 0;
  // BGP maps the colour index.
  io(GB_IO_SCX) = 252;
  io(GB_IO_SCY) = 0;
  io(GB_IO_BGP) = 0x1B;  // index 3 -> shade 0, index 0 -> shade 3
  row = render(0);
  EXPECT_EQ(row[0], shade(0));
  EXPECT_EQ(row[4], shade(3));
}

TEST_F(RenderTest, SignedTileDataAddressing) {
  io(GB_IO_LCDC) = 0x83;       // tiles at 0x8800, numbers signed
  solid_tile(256 + 0x10, 2);   // tile 0x10 lives at 0x9100
  solid_tile(128, 1);          // tile 0x80 lives at 0x8800
  GB_Memory.vram[0x1800] = 0x10;
  GB_Memory.vram[0x1801] = 0x80;
  const uint16_t* row = render(0);
  EXPECT_EQ(row[0], shade(2));
  EXPECT_EQ(row[8], shade(1));
}

TEST_F(RenderTest, WindowPositionAndItsOwnLineCounter) {
  solid_tile(1, 1);
  solid_tile(2, 2);
  memset(GB_Memory.vram + 0x1C00, 1, 32);        // window row 0: tile 1
  memset(GB_Memory.vram + 0x1C00 + 32, 2, 32);   // window row 1: tile 2
  io(GB_IO_LCDC) = 0x93 | GB_LCDC_WINDOW_ENABLE | GB_LCDC_WINDOW_MAP;
  io(GB_IO_WY) = 0;
  io(GB_IO_WX) = 87;  // column 80
  const uint16_t* row = render(0);
  EXPECT_EQ(row[79], shade(0));
  EXPECT_EQ(row[80], shade(1));
  // Lines where the window is off screen do not advance its counter: enabled again
  // later it goes on with the next window row.
  for (int line = 1; line < 8; line++) render(line);
  io(GB_IO_WX) = 200;
  for (int line = 8; line < 20; line++) render(line);
  io(GB_IO_WX) = 7;
  row = render(20);
  EXPECT_EQ(row[0], shade(2));  // window line 8: map row 1
}

TEST_F(RenderTest, WindowEnabledInMidFrameStartsAtItsRowZero) {
  solid_tile(1, 1);
  memset(GB_Memory.vram + 0x1C00, 1, 32);  // window row 0: tile 1, the rest tile 0
  io(GB_IO_LCDC) = 0x93 | GB_LCDC_WINDOW_MAP;
  io(GB_IO_WX) = 7;
  for (int line = 0; line < 50; line++) render(line);
  io(GB_IO_LCDC) |= GB_LCDC_WINDOW_ENABLE;
  EXPECT_EQ(render(50)[0], shade(1));
}

TEST_F(RenderTest, WindowAtWx0ShowsItsColumn7First) {
  // Window tile 0 column 7 is colour 3, the rest of the tile colour 1.
  for (int r = 0; r < 8; r++) {
    GB_Memory.vram[16 + r * 2] = 0xFF;
    GB_Memory.vram[16 + r * 2 + 1] = 0x01;
  }
  memset(GB_Memory.vram + 0x1800, 1, 32);
  io(GB_IO_LCDC) = 0x93 | GB_LCDC_WINDOW_ENABLE;
  io(GB_IO_WX) = 0;
  const uint16_t* row = render(0);
  EXPECT_EQ(row[0], shade(3));
  EXPECT_EQ(row[1], shade(1));
}

TEST_F(RenderTest, TenSpritesPerLineChosenByOamOrderNotX) {
  solid_tile(1, 3);
  // Sprite 0 is off screen to the left but still takes a place.
  sprite(0, 16, 0, 1);
  for (int i = 1; i < 11; i++) sprite(i, 16, 8 + i * 10, 1);
  const uint16_t* row = render(0);
  for (int i = 1; i < 10; i++) EXPECT_EQ(row[i * 10], shade(3)) << i;
  EXPECT_EQ(row[100], shade(0));  // the eleventh
}

TEST_F(RenderTest, MonochromeSpritesOrderedByX) {
  solid_tile(1, 1);
  solid_tile(2, 2);
  sprite(0, 16, 20, 1);  // larger X, lower index
  sprite(1, 16, 16, 2);  // smaller X: in front on monochrome hardware
  const uint16_t* row = render(0);
  EXPECT_EQ(row[12], shade(2));
  EXPECT_EQ(row[15], shade(2));  // overlap: the smaller X wins
  EXPECT_EQ(row[16], shade(1));
  // Equal X: the lower OAM index is in front.
  sprite(1, 16, 20, 2);
  row = render(0);
  EXPECT_EQ(row[12], shade(1));
}

TEST_F(RenderTest, SpriteBehindBackgroundAndFlips) {
  solid_tile(1, 1);
  // Tile 2: only the leftmost column and the top row are colour 3.
  for (int r = 0; r < 8; r++) {
    GB_Memory.vram[32 + r * 2] = r == 0 ? 0xFF : 0x80;
    GB_Memory.vram[32 + r * 2 + 1] = r == 0 ? 0xFF : 0x80;
  }
  GB_Memory.vram[0x1801] = 1;  // background columns 8-15 colour 1
  sprite(0, 16, 8, 2, 0x80);   // behind the background, over columns 0-7 (colour 0)
  sprite(1, 16, 16, 2, 0x80);  // behind, over columns 8-15 (colour 1)
  sprite(2, 16, 40, 2, 0x20);  // X flip: the set column goes to the right
  sprite(3, 16, 56, 2, 0x40);  // Y flip: line 0 shows the tile's row 7
  const uint16_t* row = render(1);
  EXPECT_EQ(row[0], shade(3));
  EXPECT_EQ(row[8], shade(1));
  EXPECT_EQ(row[32], shade(0));
  EXPECT_EQ(row[39], shade(3));
  row = render(0);
  EXPECT_EQ(row[49], shade(0));  // flipped row 7: only the left pixel
  EXPECT_EQ(row[48], shade(3));
  // OBP1 through attribute bit 4.
  io(GB_IO_OBP1) = 0x00;
  sprite(0, 16, 8, 2, 0x10);
  row = render(1);
  EXPECT_EQ(row[0], shade(0));
}

TEST_F(RenderTest, TallSpritesTakeRowsFromTheNextTile) {
  solid_tile(4, 1);
  solid_tile(5, 2);
  io(GB_IO_LCDC) |= GB_LCDC_OBJ_TALL;
  sprite(0, 16, 8, 5);  // bit 0 ignored: tiles 4 and 5
  EXPECT_EQ(render(0)[0], shade(1));
  EXPECT_EQ(render(8)[0], shade(2));
  EXPECT_EQ(render(16)[0], shade(0));
}

TEST_F(RenderTest, Lcdc0ClearBlanksBackgroundAndWindowButNotSprites) {
  solid_tile(1, 3);
  memset(GB_Memory.vram + 0x1800, 1, 32 * 32);
  // Every index maps to shade 1: a mapped blank or a drawn window would show it.
  io(GB_IO_BGP) = 0x55;
  io(GB_IO_LCDC) = 0x80 | GB_LCDC_TILE_DATA | GB_LCDC_OBJ_ENABLE | GB_LCDC_WINDOW_ENABLE;
  io(GB_IO_WX) = 7;
  sprite(0, 16, 8, 1, 0x80);  // behind the background, yet drawn in front of the blank
  const uint16_t* row = render(0);
  EXPECT_EQ(row[0], shade(3));
  EXPECT_EQ(row[20], shade(0));
  EXPECT_EQ(row[159], shade(0));
}

TEST_F(RenderTest, LcdOffDrawsWhiteAndTheBufferFlipsAfterLine143) {
  GB_LCD.enabled = 0;
  EXPECT_EQ(render(5)[0], 0x7FFF);
  int before = GB_DrawBufferIndex;
  render(143);
  EXPECT_EQ(GB_DrawBufferIndex, before ^ 1);
  render(144);  // VBlank lines draw nothing
  EXPECT_EQ(GB_DrawBufferIndex, before ^ 1);
}

TEST_F(RenderTest, SkippedFramesDrawNothing) {
  FrameSkip_CounterGB.setting = 2;
  FrameSkip_CounterGB.counter = 1;
  uint16_t* row = GB_FrameBuffers[GB_DrawBufferIndex];
  row[0] = 0x1234;
  GB_LineRenderer(0);
  EXPECT_EQ(row[0], 0x1234);
  FrameSkip_CounterGB.setting = FrameSkip_CounterGB.counter = 0;
}

TEST_F(RenderTest, ConvertWithBlurAndColourCorrection) {
  static uint32_t present[PRESENT_PIXELS];
  uint16_t* finished = GB_FrameBuffers[GB_DrawBufferIndex ^ 1];
  uint16_t* other = GB_FrameBuffers[GB_DrawBufferIndex];
  finished[0] = 0x001F;            // red 31
  other[0] = 0x0000;
  finished[256] = 0x7FFF;  // row 1, column 0 (stride 256)
  other[256] = 0x7FFF;
  memset(present, 0xAB, sizeof present);
  auto px = [&](int i) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&present[i]);
    return std::vector<int>{b[0], b[1], b[2], b[3]};
  };
  Config.enable_blur = 0;
  Config.real_colors = 0;
  GB_ConvertScreen(present);
  EXPECT_EQ(px(0), (std::vector<int>{248, 0, 0, 0xAB}));  // the fourth byte is never written
  EXPECT_EQ(px(160), (std::vector<int>{248, 248, 248, 0xAB}));  // packed rows of 160
  Config.enable_blur = 1;
  GB_ConvertScreen(present);
  EXPECT_EQ(px(0), (std::vector<int>{124, 0, 0, 0xAB}));
  EXPECT_EQ(px(160), (std::vector<int>{248, 248, 248, 0xAB}));  // a still picture is unchanged
  Config.enable_blur = 0;
  Config.real_colors = 1;
  GB_ConvertScreen(present);
  EXPECT_EQ(px(0), (std::vector<int>{(13 * 31) >> 1, 0, (3 * 31) >> 1, 0xAB}));
  EXPECT_EQ(px(160), (std::vector<int>{248, 248, 248, 0xAB}));
  Config.real_colors = 0;
}

class RenderGbcTest : public RenderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0x80), HW_GBC));
    memset(GB_Memory.vram, 0, sizeof GB_Memory.vram);
    memset(GB_Memory.oam, 0, sizeof GB_Memory.oam);
    io(GB_IO_LCDC) = 0x93;
    io(GB_IO_WX) = 0xFF;
    io(GB_IO_SCX) = io(GB_IO_SCY) = 0;
    // BG palette p colour c = p * 4 + c; OBJ palette p colour c = 0x100 + p * 4 + c.
    for (int p = 0; p < 8; p++)
      for (int c = 0; c < 4; c++) {
        GB_BGPaletteRAM[(p * 4 + c) * 2] = (uint8_t)(p * 4 + c);
        GB_BGPaletteRAM[(p * 4 + c) * 2 + 1] = 0;
        GB_OBJPaletteRAM[(p * 4 + c) * 2] = (uint8_t)(p * 4 + c);
        GB_OBJPaletteRAM[(p * 4 + c) * 2 + 1] = 1;
      }
  }
};

TEST_F(RenderGbcTest, AttributesSelectPaletteBankAndFlips) {
  solid_tile(1, 2, 1);        // tile 1 in bank 1
  GB_Memory.vram[0x1800] = 1;
  GB_Memory.vram[0x3800] = 0x08 | 0x05;  // bank 1, palette 5
  const uint16_t* row = render(0);
  EXPECT_EQ(row[0], 5 * 4 + 2);
  EXPECT_EQ(row[8], 0);
}

// Every pixel of a row distinct (colours 3 2 1 0 0 1 2 3 would hide a flip, so 3 3 2 1 0 0 0 0),
// drawn plain, flipped, and again after its palette changed through the data port.
TEST_F(RenderGbcTest, FlippedTilesAndPaletteWritesBetweenLines) {
  for (int r = 0; r < 8; r++) {
    GB_Memory.vram[16 + r * 2] = 0xA0;      // low plane: pixels 0 and 2
    GB_Memory.vram[16 + r * 2 + 1] = 0xF0;  // high plane: pixels 0-3
  }
  GB_Memory.vram[0x1800] = 1;
  GB_Memory.vram[0x3800] = 0x02;          // palette 2
  GB_Memory.vram[0x1801] = 1;
  GB_Memory.vram[0x3801] = 0x20 | 0x02;   // palette 2, flipped horizontally
  const int expected[8] = {3, 2, 3, 2, 0, 0, 0, 0};
  const uint16_t* row = render(0);
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(row[x], 2 * 4 + expected[x]) << x;
    EXPECT_EQ(row[8 + x], 2 * 4 + expected[7 - x]) << x;
    EXPECT_EQ(GB_Render.line_bg_index[x], expected[x]) << x;
  }
  GB_MemWrite8(0xFF68, 0x80 | (2 * 4 + 3) * 2);  // palette 2 colour 3, auto-increment
  GB_MemWrite8(0xFF69, 0x34);
  GB_MemWrite8(0xFF69, 0x12);
  row = render(1);
  EXPECT_EQ(row[0], 0x1234);
  EXPECT_EQ(row[1], 2 * 4 + 2);
  EXPECT_EQ(row[15], 0x1234);
}

TEST_F(RenderGbcTest, SpritesKeepOamOrderAndBackgroundPriority) {
  solid_tile(1, 1);
  solid_tile(2, 2);
  sprite(0, 16, 20, 1, 0x03);  // palette 3
  sprite(1, 16, 16, 2, 0x04);  // palette 4, smaller X
  const uint16_t* row = render(0);
  EXPECT_EQ(row[8], 0x100 + 4 * 4 + 2);
  EXPECT_EQ(row[15], 0x100 + 3 * 4 + 1);  // the lower OAM index stays in front
  // Tile attribute priority hides sprites over non-zero background pixels...
  solid_tile(3, 1);
  GB_Memory.vram[0x1801] = 3;
  GB_Memory.vram[0x3801] = 0x80;
  row = render(0);
  EXPECT_EQ(row[15], 0 * 4 + 1);
  // ...unless LCDC bit 0 is clear, which puts every sprite on top.
  io(GB_IO_LCDC) &= (uint8_t)~GB_LCDC_BG_ENABLE;
  row = render(0);
  EXPECT_EQ(row[15], 0x100 + 3 * 4 + 1);
}

class RenderSgbTest : public RenderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load(make_rom(0x00), HW_SGB));
    memset(GB_Memory.vram, 0, sizeof GB_Memory.vram);
    memset(GB_Memory.oam, 0, sizeof GB_Memory.oam);
    io(GB_IO_BGP) = 0xE4;
    io(GB_IO_LCDC) = 0x93;
    io(GB_IO_WX) = 0xFF;
    io(GB_IO_SCX) = io(GB_IO_SCY) = 0;
    for (int p = 0; p < 4; p++)
      for (int c = 0; c < 4; c++) SGB_VideoState.palettes[p][c] = (uint16_t)(0x100 * (p + 1) + c);
  }
  // Line y of the game screen inside the 256 x 224 picture.
  const uint16_t* game_row(int y) {
    return GB_FrameBuffers[GB_DrawBufferIndex] + (y + 40) * GB_FRAMEBUFFER_WIDTH + 48;
  }
};

TEST_F(RenderSgbTest, AttributeFilePicksThePaletteOfEachCell) {
  solid_tile(1, 2);
  memset(GB_Memory.vram + 0x1800, 1, 32);
  SGB_VideoState.attribute_files[0][3] = 2;  // cell (3, 0)
  GB_LineRenderer(0);
  EXPECT_EQ(game_row(0)[0], 0x100 + 2);
  EXPECT_EQ(game_row(0)[24], 0x300 + 2);
  EXPECT_EQ(game_row(0)[32], 0x100 + 2);
}

TEST_F(RenderSgbTest, MasksAndTheBorderOverlay) {
  // Border tile 1: every pixel colour 1 (plane 0 set); palette 4 colour 1.
  for (int r = 0; r < 8; r++) SGB_VideoState.border_tiles[1][2 * r] = 0xFF;
  SGB_VideoState.palettes[4][1] = 0x7C00;
  SGB_VideoState.border_map[5 * 32 + 6] = 1;   // over the game screen's first cell
  SGB_VideoState.border_map[0 * 32 + 0] = 1;   // outside the game screen
  SGB_DrawBorder();
  EXPECT_EQ(GB_FrameBuffers[0][0], 0x7C00);
  EXPECT_EQ(GB_FrameBuffers[1][7 * 256 + 7], 0x7C00);
  SGB_VideoState.mask_mode = MASK_BLACK;
  for (int line = 0; line < 143; line++) GB_LineRenderer(line);
  const uint16_t* row = game_row(0);
  EXPECT_EQ(row[0], 0x0000);  // black until the overlay at line 143 puts the border back
  GB_LineRenderer(143);
  const uint16_t* finished = GB_FrameBuffers[GB_DrawBufferIndex ^ 1] + 40 * 256 + 48;
  EXPECT_EQ(finished[0], 0x7C00);  // the border's opaque pixel lies over the black
  EXPECT_EQ(finished[8], 0x0000);
  SGB_VideoState.mask_mode = MASK_COLOR0;
  GB_LineRenderer(1);
  EXPECT_EQ(game_row(1)[8], SGB_VideoState.palettes[0][0]);
}

}  // namespace
