// The contents of the GBA debugger windows, computed from the machine without side
// effects (registers, peeked memory, stored I/O slots). Every Refresh/Build function
// does nothing unless the GBA machine runs; the windows call them on their own
// events only (creation, focus, clicks, their controls).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/view_common.h"

// True while the GBA machine runs.
bool Debug_GBARunning();

// ---------------------------------------------------------------------------------
// Disassembly: code around the program counter, registers and flags.
enum { GBA_DISASM_AUTO = 0, GBA_DISASM_ARM = 1, GBA_DISASM_THUMB = 2 };
enum { GBA_DISASM_LINES = 30 };
extern int Debug_GBADisasmMode;        // GBA_DISASM_*
extern uint32_t Debug_GBADisasmStart;  // address of the first code line
extern bool Debug_GBADisasmFollowPC;   // re-centre on R15 at the next refresh

struct GBA_DisasmContent {
  bool thumb_view = false;
  std::vector<std::string> registers;
  std::vector<std::string> code;    // GBA_DISASM_LINES lines
  std::vector<uint32_t> addresses;  // the address of each code line
  int selected = -1;                // the line at R15, or -1
};
extern GBA_DisasmContent Debug_GBADisasmView;

void Debug_GBADisasmReset();  // state of a newly opened window
void Debug_GBADisasmRefresh();
void Debug_GBADisasmSetMode(int mode);
void Debug_GBADisasmScroll(int lines);  // +1 = Down arrow, -1 = Up arrow
void Debug_GBADisasmWheel(int delta);   // multiples of 120, positive away from the user
void Debug_GBADisasmStep();             // the "Step F7" command

// ---------------------------------------------------------------------------------
// Memory viewer: 16 lines of 32 bytes in 8-, 16- or 32-bit units.
enum { GBA_MEMVIEW_LINES = 16 };
extern uint32_t Debug_GBAMemViewAddress;
extern int Debug_GBAMemViewWidth;  // 8, 16 or 32

extern std::vector<std::string> Debug_GBAMemViewLines;
void Debug_GBAMemViewReset();
void Debug_GBAMemViewRefresh();
// A change of the "Go to:" text: a hexadecimal address moves the view (the empty text
// is 0); any other character, or 0xFFFFFFFF, leaves it. Refreshes in every case.
void Debug_GBAMemViewGoTo(const std::string& text);
// Arrow keys (+-1 line) and the mouse wheel; returns the new "Go to:" text.
std::string Debug_GBAMemViewMove(int lines);
std::string Debug_GBAMemViewWheel(int delta);
void Debug_GBAMemViewSetWidth(int bits);
int Debug_GBAMemViewWindowWidth();  // 610, 660 or 780 pixels

// ---------------------------------------------------------------------------------
// I/O viewer: six tabs of register groups.
enum { GBA_IOVIEW_TABS = 6 };
extern const char* const Debug_GBAIOViewTabNames[GBA_IOVIEW_TABS];
extern int Debug_GBAIOViewTab;
extern std::vector<DebugGroup> Debug_GBAIOViewGroups;  // the current tab's contents
void Debug_GBAIOViewReset();
void Debug_GBAIOViewRefresh();
// The groups of one tab, from the machine as it is now.
void Debug_GBAIOViewBuild(int tab, std::vector<DebugGroup>* groups);

// ---------------------------------------------------------------------------------
// Palette viewer: two 16 x 16 grids of palette RAM.
enum { GBA_PALVIEW_GRID = 161, GBA_PALVIEW_PITCH = 10 };
struct GBA_PalViewState {
  int side = 0;   // 0 background, 1 sprite
  int entry = 0;  // 0-255
  DebugPicture grids[2];
  std::vector<std::string> lines;  // address, value, RGB, index
};
extern GBA_PalViewState Debug_GBAPalView;
void Debug_GBAPalViewReset();
void Debug_GBAPalViewRefresh();
// A click at (x, y) within a grid picture; 0 <= x, y < 160 select an entry.
void Debug_GBAPalViewClick(int side, int x, int y);

// ---------------------------------------------------------------------------------
// Sprite viewer: one OAM entry and its tiles.
struct GBA_SprViewState {
  int entry = 0;  // 0-127
  std::string number_text = "0";
  std::string text;
  DebugPicture picture;  // 128 x 128
};
extern GBA_SprViewState Debug_GBASprView;
void Debug_GBASprViewReset();
void Debug_GBASprViewRefresh();
// The scroll bar moved (clamped to 0-127); the number field follows.
void Debug_GBASprViewSetEntry(int entry);
// The mouse wheel: ignored when the result leaves 0-127.
void Debug_GBASprViewWheel(int notches);
// The number field's text changed: a decimal number 0-127 moves the scroll bar.
void Debug_GBASprViewNumberChanged(const std::string& text);

// ---------------------------------------------------------------------------------
// Map viewer: one background layer of the current video mode.
enum GBA_MapKind {
  GBA_MAP_NONE,
  GBA_MAP_TEXT,
  GBA_MAP_AFFINE,
  GBA_MAP_BITMAP3,
  GBA_MAP_BITMAP4,
  GBA_MAP_BITMAP5,
};
enum { GBA_MAPVIEW_SIZE = 256, GBA_MAPVIEW_LAYER_MAX = 1024 };
struct GBA_MapViewState {
  int layer = 0;  // 0-3, -1 for none
  bool layer_enabled[4] = {true, true, true, true};
  GBA_MapKind kind = GBA_MAP_NONE;
  int width = 0, height = 0;  // layer size in pixels
  int cell_x = 0, cell_y = 0;
  int scroll_x = 0, scroll_y = 0;
  int scroll_max_x = 0, scroll_max_y = 0;
  std::string description;
  std::string tile_text;
  std::vector<uint32_t> layer_pixels;  // GBA_MAPVIEW_LAYER_MAX squared; 0 = transparent
  DebugPicture view;                   // 256 x 256
  DebugPicture tile;                   // 64 x 64
};
extern GBA_MapViewState Debug_GBAMapView;
// Which layers a video mode has, and their kind.
GBA_MapKind Debug_GBAMapLayerKind(int mode, int layer);
void Debug_GBAMapViewReset();
void Debug_GBAMapViewRefresh();  // the whole view (creation, focus, layer buttons)
void Debug_GBAMapViewSelectLayer(int layer);
// Scrolling: set a position (a drag is rounded down to a multiple of 8), clamped.
void Debug_GBAMapViewScrollTo(int axis, int position);
void Debug_GBAMapViewScrollBy(int axis, int pixels);
// A click at (x, y) in the 256 x 256 view.
void Debug_GBAMapViewClick(int x, int y);

// ---------------------------------------------------------------------------------
// Tile viewer: 256 x 256 overview of a character base block.
extern const uint32_t Debug_GBATileViewBases[6];
struct GBA_TileViewState {
  uint32_t base = 0x06000000;
  int colors = 16;  // 16 or 256
  int palette = 0;  // 0-15
  int tile_x = 0, tile_y = 0;
  std::string text;
  DebugPicture overview;  // 256 x 256
  DebugPicture tile;      // 64 x 64
};
extern GBA_TileViewState Debug_GBATileView;
void Debug_GBATileViewReset();
void Debug_GBATileViewRefresh();  // both pictures, tile (0, 0)
void Debug_GBATileViewSetBase(uint32_t base);
void Debug_GBATileViewSetColors(int colors);
void Debug_GBATileViewSetPalette(int palette);  // clamped to 0-15
int Debug_GBATileViewDataRows();                // pixel rows that hold tiles
void Debug_GBATileViewClick(int x, int y);
