// The contents of the GB debugger windows and the SGB viewer, computed from the
// machine without side effects. Every Refresh function does nothing unless the GB
// machine runs; the windows call them on their own events only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/view_common.h"

bool Debug_GBRunning();

// Greys of the monochrome pictures, colour index 0-3 (never the configured palette).
extern const uint8_t GB_ViewerGreys[4][3];

// ---------------------------------------------------------------------------------
// Disassembly with registers, stack and single step.
enum { GB_DISASM_LINES = 30, GB_STACK_LINES = 18 };
struct GB_DisasmViewState {
  std::vector<std::string> registers;
  std::vector<std::string> code;   // "%04X:%s"
  int code_selected = -1;          // the line at PC
  std::vector<std::string> stack;  // "%04X:%04X"
  int stack_selected = -1;         // the line at SP
};
extern GB_DisasmViewState Debug_GBDisasmView;
// The address the instruction list starts decoding from for a program counter.
uint32_t Debug_GBDisasmStart(uint32_t pc);
void Debug_GBDisasmRefresh();
void Debug_GBDisasmStep();  // "Step F7"

// ---------------------------------------------------------------------------------
// Memory viewer: 16 lines of 32 bytes.
enum { GB_MEMVIEW_LINES = 16 };
struct GB_MemViewState {
  uint16_t address = 0;
  bool mode16 = true;  // 16-bit words (else bytes)
  std::vector<std::string> lines;
};
extern GB_MemViewState Debug_GBMemView;
void Debug_GBMemViewReset();
void Debug_GBMemViewRefresh();
// A change of the "Go to:" text: a hexadecimal number moves the view there.
void Debug_GBMemViewGoTo(const std::string& text);
// Arrow keys (+-1 line of 32 bytes) and the wheel (32 per notch, positive away from the
// user moves up); both wrap within 0x0000-0xFFFF. Returns the new "Go to:" text.
std::string Debug_GBMemViewMove(int lines);
void Debug_GBMemViewSetMode16(bool mode16);
int Debug_GBMemViewWindowWidth();  // 650, or 770 in 8-bit mode

// ---------------------------------------------------------------------------------
// I/O viewer.
extern std::vector<DebugGroup> Debug_GBIOViewGroups;
void Debug_GBIOViewRefresh();
void Debug_GBIOViewBuild(std::vector<DebugGroup>* groups);

// ---------------------------------------------------------------------------------
// Palette viewer: 8 palettes x 4 colours for backgrounds and sprites.
enum {
  GB_PALVIEW_SQUARE = 22,
  GB_PALVIEW_PITCH = 20,
  GB_PALVIEW_W = 3 * 20 + 22,
  GB_PALVIEW_H = 7 * 20 + 22
};
struct GB_PalViewState {
  int side = 0;   // 0 background, 1 sprite
  int entry = 0;  // palette * 4 + colour, 0-31
  DebugPicture grids[2];
  std::vector<std::string> lines;  // value, RGB, index
};
extern GB_PalViewState Debug_GBPalView;
void Debug_GBPalViewReset();
void Debug_GBPalViewRefresh();
void Debug_GBPalViewClick(int side, int x, int y);
// The colour a square shows, as a 15-bit value (red in bits 0-4).
uint16_t Debug_GBPaletteColor(int side, int palette, int color);

// ---------------------------------------------------------------------------------
// Sprite viewer: one of the 40 OAM entries.
struct GB_SprViewState {
  int entry = 0;
  std::string number_text = "0";
  std::string text;
  DebugPicture picture;  // 128 x 128
};
extern GB_SprViewState Debug_GBSprView;
void Debug_GBSprViewReset();
void Debug_GBSprViewRefresh();
void Debug_GBSprViewSetEntry(int entry);                     // scroll bar, clamped to 0-39
void Debug_GBSprViewNumberChanged(const std::string& text);  // ignored unless 0-39

// ---------------------------------------------------------------------------------
// Map viewer: the whole 32 x 32 background map.
struct GB_MapViewState {
  bool tiles_8800 = false;  // tile base 0x8800 (signed numbers) instead of 0x8000
  bool map_9c00 = false;    // map base 0x9C00 instead of 0x9800
  int cell_x = 0, cell_y = 0;
  std::string text;
  DebugPicture map;   // 256 x 256
  DebugPicture tile;  // 64 x 64
};
extern GB_MapViewState Debug_GBMapView;
void Debug_GBMapViewReset();
// Redraws with the cell selected by a click (Debug_GBMapViewClick) or cell (0, 0).
void Debug_GBMapViewRefresh();
void Debug_GBMapViewClick(int x, int y);

// ---------------------------------------------------------------------------------
// Tile viewer: both video RAM banks, 384 tiles each.
struct GB_TileViewState {
  int bank = 0;
  int tile = 0;  // 0-383
  std::string text;
  DebugPicture banks[2];      // 128 x 192 each
  DebugPicture tile_picture;  // 64 x 64
};
extern GB_TileViewState Debug_GBTileView;
void Debug_GBTileViewReset();
void Debug_GBTileViewRefresh();
void Debug_GBTileViewClick(int bank, int x, int y);

// ---------------------------------------------------------------------------------
// SGB viewer.
struct SGB_ViewState {
  int border_cell = 0;            // 0-1023
  int border_tile = 0;            // 0-255
  int tile_palette = 4;           // 4-7, the "Pal:" list
  int atf = 0;                    // 0-44, reset to the current file at every refresh
  int atf_cell = 0;               // 0-359
  int palette_entry = 0;          // palette * 16 + colour, 0-127
  DebugPicture border;            // 256 x 256
  DebugPicture border_cell_tile;  // 64 x 64
  DebugPicture tiles;             // 128 x 128
  DebugPicture tile;              // 64 x 64
  DebugPicture atf_picture;       // 160 x 144
  DebugPicture palettes;          // 16 x 8 squares of 10 pixels
  std::string border_text, tile_text, atf_text, palette_text, packets_text, command_text, other_text;
};
extern SGB_ViewState Debug_SGBView;
bool Debug_SGBViewActive();  // the GB machine runs in SGB mode
void Debug_SGBViewReset();
void Debug_SGBViewRefresh();
void Debug_SGBViewClickBorder(int x, int y);
void Debug_SGBViewClickTiles(int x, int y);
void Debug_SGBViewSetTilePalette(int palette);  // 4-7
void Debug_SGBViewSetATF(int atf);              // the scroll bar, 0-44
void Debug_SGBViewClickATF(int x, int y);
void Debug_SGBViewClickPalettes(int x, int y);
// The name and packet label of a command code.
const char* Debug_SGBCommandName(int code);
const char* Debug_SGBCommandPackets(int code);
