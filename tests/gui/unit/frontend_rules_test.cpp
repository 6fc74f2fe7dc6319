// The desktop program's rules that need no window: the SDL key translation, the
// window sizing rule, the accelerators and the Load dialog's file types.
#include <gtest/gtest.h>

#include "frontend/commands.h"
#include "frontend/filedialog.h"
#include "frontend/keymap.h"
#include "frontend/layout.h"
#include "shell/frameloop.h"

// Checks input-to-output rules with tables: a test lists cases with worked results, then runs one
// function over them in a loop. No state passes between the tests, so their order does not matter.
// Key codes link two groups: the translation tests fix which VKEY_ code an SDL key yields, and the
// shortcut tests start from such codes. The table loops use EXPECT, so one wrong row does not hide
// the rows after it.
TEST(Keymap, TranslatesTheKeysTheTablesUse) {
  // Several SDL keys may share one code: both Shift keys, both Ctrl keys, and Return with the
  // keypad's Enter. Function keys and digits are consecutive, so F11 is VKEY_F1 + 10 and 9 is
  // VKEY_0 + 9.
  struct Case {
    SDL_Keycode sdl;
    int vkey;
  } cases[] = {
      {SDLK_x, VKey_Letter('X')}, {SDLK_z, VKey_Letter('Z')},    {SDLK_a, VKey_Letter('A')},
      {SDLK_s, VKey_Letter('S')}, {SDLK_LSHIFT, VKEY_SHIFT},      {SDLK_RSHIFT, VKEY_SHIFT},
      {SDLK_RETURN, VKEY_RETURN}, {SDLK_KP_ENTER, VKEY_RETURN},   {SDLK_SPACE, VKEY_SPACE},
      {SDLK_LEFT, VKEY_LEFT},     {SDLK_RIGHT, VKEY_RIGHT},       {SDLK_UP, VKEY_UP},
      {SDLK_DOWN, VKEY_DOWN},     {SDLK_KP_8, VKEY_NUMPAD0 + 8},  {SDLK_KP_2, VKEY_NUMPAD0 + 2},
      {SDLK_KP_4, VKEY_NUMPAD0 + 4}, {SDLK_KP_6, VKEY_NUMPAD0 + 6}, {SDLK_F1, VKEY_F1},
      {SDLK_F11, VKEY_F1 + 10},   {SDLK_F12, VKEY_F1 + 11},       {SDLK_0, VKEY_0},
      {SDLK_9, VKEY_0 + 9},       {SDLK_LCTRL, VKEY_CONTROL},     {SDLK_RCTRL, VKEY_CONTROL},
      {SDLK_ESCAPE, VKEY_ESCAPE},
  };
  for (const Case& c : cases) EXPECT_EQ(Keymap_ToVKey(c.sdl), c.vkey) << "key " << c.sdl;
  // Keys with no use give 0, never a code that aliases a used one.
  EXPECT_EQ(Keymap_ToVKey(SDLK_F13), 0);
  EXPECT_EQ(Keymap_ToVKey(SDLK_AUDIOPLAY), 0);
  EXPECT_EQ(Keymap_ToVKey(SDLK_UNKNOWN), 0);
  EXPECT_EQ(Keymap_ToVKey(SDLK_CAPSLOCK), VKEY_CAPSLOCK);
}

TEST(Keymap, EveryResultFitsTheKeyTables) {
  // Codes 0 to 0x1FF take in the keys whose SDL code is their character, such as SDLK_a, along
  // with many values that belong to no key.
  for (SDL_Keycode k = 0; k < 0x200; k++) {
    int v = Keymap_ToVKey(k);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, VKEY_COUNT);
  }
  // SDL gives keys without a character their scancode with bit 30 set, far above the first loop's
  // range. This loop starts at Caps Lock and tries 288 codes in a row.
  for (SDL_Keycode k = SDLK_CAPSLOCK; k < SDLK_CAPSLOCK + 0x120; k++) EXPECT_LT(Keymap_ToVKey(k), VKEY_COUNT);
}

TEST(Layout, ClientAreaIsTheScreenTimesZoomPlusTheMenuBar) {
  // The client area is as wide as the larger of zoomed picture and bar, and as high as both
  // together: GBA x2 gives max(480, 230) = 480 by 320 + 19 = 339. The view is the zoomed picture
  // alone.
  struct Case {
    int w, h, zoom, bar_w, bar_h;
    int client_w, client_h, view_w, view_h;
  } cases[] = {
      {240, 160, 2, 230, 19, 480, 339, 480, 320},  // GBA x2
      {160, 144, 2, 230, 19, 320, 307, 320, 288},  // GB x2
      {256, 224, 3, 230, 19, 768, 691, 768, 672},  // SGB x3: border included
      {240, 160, 1, 230, 19, 240, 179, 240, 160},  // GBA x1: wider than the bar
      // GB x1: the bar is wider than the picture; the picture keeps its size at the left.
      {160, 144, 1, 230, 19, 230, 163, 160, 144},
      {256, 224, 1, 230, 21, 256, 245, 256, 224},
  };
  for (const Case& c : cases) {
    MainWindowLayout l = Layout_MainWindow(c.w, c.h, c.zoom, c.bar_w, c.bar_h);
    EXPECT_EQ(l.client_width, c.client_w) << c.w << "x" << c.h << " zoom " << c.zoom;
    EXPECT_EQ(l.client_height, c.client_h) << c.w << "x" << c.h << " zoom " << c.zoom;
    EXPECT_EQ(l.view_width, c.view_w);
    EXPECT_EQ(l.view_height, c.view_h);
  }
}

TEST(Layout, PictureIsTheLargestWholeMultipleOrFillsKeepingTheAspect) {
  struct Case {
    int area_w, area_h, game_w, game_h;
    // With fill, the tighter side sets a fractional scale: an area 541 high gives 541 * 160 / 144
    // = 601 wide, rounded down, and leaves 99 / 2 = 49 at the left.
    bool fill;
    PictureRect want;
  };
  // Without fill, the scale is the smaller whole quotient: 700 / 160 = 4 and 541 / 144 = 3 give
  // 3x, or 480x432, placed at 220 / 2 = 110 and 109 / 2 = 54. An area too small for 1x gets offset
  // 0, not a negative one.
  const Case cases[] = {
      {320, 288, 160, 144, false, {0, 0, 320, 288}},       // the zoom's own size
      {700, 541, 160, 144, false, {110, 54, 480, 432}},    // 3x, centred
      {1280, 1005, 240, 160, false, {40, 102, 1200, 800}}, // GBA fullscreen: 5x
      {100, 100, 160, 144, false, {0, 0, 160, 144}},       // smaller than 1x: 1x from the corner
      {700, 541, 160, 144, true, {49, 0, 601, 541}},       // height-limited
      {1000, 400, 240, 160, true, {200, 0, 600, 400}},     // exact aspect
      {480, 1000, 240, 160, true, {0, 340, 480, 320}},     // width-limited
  };
  for (const Case& c : cases) {
    PictureRect r = Layout_Picture(c.area_w, c.area_h, c.game_w, c.game_h, c.fill);
    EXPECT_EQ(r.x, c.want.x) << c.area_w << "x" << c.area_h << " fill " << c.fill;
    EXPECT_EQ(r.y, c.want.y) << c.area_w << "x" << c.area_h << " fill " << c.fill;
    EXPECT_EQ(r.width, c.want.width) << c.area_w << "x" << c.area_h << " fill " << c.fill;
    EXPECT_EQ(r.height, c.want.height) << c.area_w << "x" << c.area_h << " fill " << c.fill;
  }
}

// A bad zoom falls back to 2 rather than to the nearest limit: 4 gives 2, not 3, and 0 gives 2,
// not 1.
TEST(Layout, ZoomOutsideOneToThreeBecomesTwo) {
  int zooms[] = {-1, 0, 1, 2, 3, 4, 100};
  int expected[] = {2, 2, 1, 2, 3, 2, 2};
  for (int i = 0; i < 7; i++) EXPECT_EQ(Layout_ClampZoom(zooms[i]), expected[i]) << zooms[i];
}

// A coordinate below 100 has 100 added instead of being raised to 100, so 99 becomes 199 while 100
// stays as it is.
TEST(Layout, NewWindowKeepsAHundredPixelsFromTheEdges) {
  EXPECT_EQ(Layout_InitialCoordinate(0), 100);
  EXPECT_EQ(Layout_InitialCoordinate(99), 199);
  EXPECT_EQ(Layout_InitialCoordinate(100), 100);
  EXPECT_EQ(Layout_InitialCoordinate(400), 400);
}

TEST(Accelerators, TheNineShortcuts) {
  struct Case {
    int vkey;
    bool ctrl;
    int command;
  } cases[] = {
      {VKey_Letter('L'), true, CMD_LOAD},      {VKey_Letter('C'), true, CMD_CLOSE},
      {VKey_Letter('R'), true, CMD_RESET},     {VKey_Letter('P'), true, CMD_PAUSE},
      {VKEY_F1 + 11, false, CMD_SCREENSHOT},   {VKey_Letter('E'), true, CMD_EXIT},
      {VKey_Letter('M'), true, CMD_MUTE},      {VKEY_F1 + 10, false, CMD_DISASSEMBLER},
      {VKEY_F1, false, CMD_README},
  };
  for (const Case& c : cases) {
    // The result is a command number, with 0 for no shortcut. The checks below flip one modifier
    // at a time, so a shortcut that ignored one of them would fail.
    EXPECT_EQ(Accelerator_Find(c.vkey, c.ctrl, false, false), c.command) << c.vkey;
    // Only with exactly their modifiers.
    EXPECT_EQ(Accelerator_Find(c.vkey, !c.ctrl, false, false), 0) << c.vkey;
    EXPECT_EQ(Accelerator_Find(c.vkey, c.ctrl, true, false), 0) << c.vkey;
    EXPECT_EQ(Accelerator_Find(c.vkey, c.ctrl, false, true), 0) << c.vkey;
  }
  // Game keys are not shortcuts.
  EXPECT_EQ(Accelerator_Find(VKey_Letter('X'), false, false, false), 0);
  EXPECT_EQ(Accelerator_Find(VKEY_RETURN, false, false, false), 0);
  // Holding Ctrl is not enough: a letter without a command still gives 0.
  EXPECT_EQ(Accelerator_Find(VKey_Letter('S'), true, false, false), 0);
}

TEST(FileDialog, TheFiltersAndTheirPatterns) {
  ASSERT_STREQ(FileDialog_Filters[0].description, "All Supported Roms");
  ASSERT_STREQ(FileDialog_Filters[1].description, "GBA Roms (*.GBA;*.AGB;*.BIN)");
  ASSERT_STREQ(FileDialog_Filters[2].description, "GBC/GB Roms (*.GBC;*.GB;*.CGB;*.SGB)");
  ASSERT_STREQ(FileDialog_Filters[3].description, "Archives (*.ZIP;*.7Z;*.GZ)");
  ASSERT_STREQ(FileDialog_Filters[4].description, "All Files");
  // The five flags follow the order of FileDialog_Filters, 0 to 4.
  struct Case {
    const char* name;
    bool all_supported, gba, gb, archive, all;
  } cases[] = {
      {"game.gba", true, true, false, false, true},    {"GAME.AGB", true, true, false, false, true},
      {"bios.Bin", true, true, false, false, true},    {"tetris.gb", true, false, true, false, true},
      {"zelda.GBC", true, false, true, false, true},   {"x.cgb", true, false, true, false, true},
      {"mario.sgb", true, false, true, false, true},   {"readme.txt", false, false, false, false, true},
      {"a.gb2", false, false, false, false, true},     {"gb", false, false, false, false, true},
      {"notes.gbak", false, false, false, false, true}, {"roms.ZIP", true, false, false, true, true},
      {"game.7z", true, false, false, true, true},     {"game.gb.gz", true, false, false, true, true},
  };
  // Case does not matter, and the whole last extension must match: "a.gb2" and "notes.gbak" fail,
  // as does "gb", which has no dot. "game.gb.gz" counts as an archive, not as a GB rom.
  for (const Case& c : cases) {
    EXPECT_EQ(FileDialog_Matches(c.name, FileDialog_Filters[0].patterns), c.all_supported) << c.name;
    EXPECT_EQ(FileDialog_Matches(c.name, FileDialog_Filters[1].patterns), c.gba) << c.name;
    EXPECT_EQ(FileDialog_Matches(c.name, FileDialog_Filters[2].patterns), c.gb) << c.name;
    EXPECT_EQ(FileDialog_Matches(c.name, FileDialog_Filters[3].patterns), c.archive) << c.name;
    EXPECT_EQ(FileDialog_Matches(c.name, FileDialog_Filters[4].patterns), c.all) << c.name;
  }
}
