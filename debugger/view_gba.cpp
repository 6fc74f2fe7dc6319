// Contents of the GBA disassembly, memory, palette, sprite, map and tile windows.
#include "debugger/view_gba.h"

#include <algorithm>
#include <cstring>

#include "gba/debug.h"
#include "shell/rom.h"

namespace {

// Offsets count from the start of the I/O registers: 0x000 is the display control register and
// 0x008 + 2 * layer is the control register of a background layer.
uint16_t Io(uint32_t offset) { return GBA_MemPeek16(0x04000000u + offset); }
// Entries 0-255 are the background colours and 256-511 the sprite colours, two bytes each. The
// mask keeps a larger number inside the 1 KB of palette memory; entry 256 reads 0x05000200.
uint16_t PaletteColor(int entry) { return GBA_MemPeek16(0x05000000u + 2u * (entry & 0x1FF)); }

// The 64 x 64 tile pictures use 16-pixel checker squares.
void FillChecker(DebugPicture& p, int bit) {
  // The loops cover the size the picture has now, so callers must call Resize first.
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) p.At(x, y) = Debug_Checker(x, y, bit);
}

// Colour index of pixel (x, y) of a tile: 4 bits (32-byte tiles) or 8 bits (64).
int TilePixel(uint32_t tile_address, int x, int y, bool color256) {
  // At 8 bits a pixel, a tile row takes 8 bytes and the byte itself is the index.
  if (color256) return GBA_MemPeek8(tile_address + y * 8 + x);
  // At 4 bits a pixel, a row takes 4 bytes, with the left pixel of a pair in the low half of the
  // byte. Pixel (5, 2) is in byte 2 * 4 + 2 = 10, and as x is odd its index is the upper half.
  uint8_t b = GBA_MemPeek8(tile_address + y * 4 + x / 2);
  return (x & 1) ? b >> 4 : b & 0xF;
}

// An 8 x 8 tile enlarged eight times, colour 0 transparent over the 16-pixel board.
void DrawTileEnlarged(DebugPicture& p, uint32_t tile_address, bool color256, int palette_base) {
  p.Resize(64, 64);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      int index = TilePixel(tile_address, x / 8, y / 8, color256);
      // Transparency is tested before palette_base is added, so colour 0 of a later 16-colour
      // palette shows the board too.
      p.At(x, y) = index ? Debug_Color15(PaletteColor(palette_base + index)) : Debug_Checker(x, y, 4);
    }
  }
}

}  // namespace

bool Debug_GBARunning() { return SystemMode == SYSTEM_GBA; }

// ---------------------------------------------------------------------------------
// Disassembly

int Debug_GBADisasmMode = GBA_DISASM_AUTO;
// Address of the top line of the list. Scrolling changes it, and the next refresh replaces it if
// Debug_GBADisasmFollowPC is set.
uint32_t Debug_GBADisasmStart = 0;
// A request for one refresh, not a lasting mode: Debug_GBADisasmRefresh clears it once the list is
// placed around PC. Reset, a mode change and a step set it again; scrolling leaves it alone, so a
// scrolled list stays where it is.
bool Debug_GBADisasmFollowPC = true;
GBA_DisasmContent Debug_GBADisasmView;

// Indexed by the ModeIndex of the debug CPU state, not by the mode bits of CPSR, so the order must
// match that index.
static const char* const kModeNames[7] = {"user", "fiq", "irq", "svc", "abort", "undef.", "system"};

void Debug_GBADisasmReset() {
  Debug_GBADisasmMode = GBA_DISASM_AUTO;
  Debug_GBADisasmFollowPC = true;
  Debug_GBADisasmStart = 0;
  Debug_GBADisasmView = GBA_DisasmContent();
}

void Debug_GBADisasmRefresh() {
  if (!Debug_GBARunning()) return;
  GBA_DebugCPU cpu;
  GBA_DebugGetCPU(&cpu);
  GBA_DisasmContent& v = Debug_GBADisasmView;
  v.thumb_view =
      Debug_GBADisasmMode == GBA_DISASM_THUMB || (Debug_GBADisasmMode == GBA_DISASM_AUTO && cpu.ThumbState);
  uint32_t pc = cpu.R[15];
  if (Debug_GBADisasmFollowPC) {
    Debug_GBADisasmFollowPC = false;
    if (v.thumb_view)
      Debug_GBADisasmStart = pc < 27 ? 0 : pc - 26;
    else
      Debug_GBADisasmStart = pc < 53 ? 0 : pc - 52;
  }

  v.registers.clear();
  // One-digit register names get an extra space so that the values line up with R10-R15, CPSR and
  // SPSR.
  for (int r = 0; r < 16; r++)
    v.registers.push_back(r < 10 ? Debug_Format("R%d:   %08X", r, cpu.R[r])
                                 : Debug_Format("R%d:  %08X", r, cpu.R[r]));
  v.registers.push_back(Debug_Format("CPSR: %08X", cpu.CPSR));
  v.registers.push_back(Debug_Format("SPSR: %08X", cpu.SPSR));
  v.registers.push_back(" ");
  uint32_t f = cpu.CPSR;
  v.registers.push_back(
      Debug_Format("N:%d Z:%d C:%d V:%d", (f >> 31) & 1, (f >> 30) & 1, (f >> 29) & 1, (f >> 28) & 1));
  v.registers.push_back(Debug_Format("I:%d F:%d     T:%d", (f >> 7) & 1, (f >> 6) & 1, (f >> 5) & 1));
  // An index outside the table is shown as "user" instead of reading past the array. The number
  // printed beside the name comes from CPSR, so the two have separate sources.
  int mode_index = cpu.ModeIndex >= 0 && cpu.ModeIndex < 7 ? cpu.ModeIndex : 0;
  v.registers.push_back(Debug_Format("MODE:%02X (%s)", f & 0x1F, kModeNames[mode_index]));

  v.code.clear();
  v.addresses.clear();
  // Stays -1 if no line starts exactly at PC, either because the list was scrolled away or because
  // PC falls between two ARM lines.
  v.selected = -1;
  char text[GBA_DISASM_TEXT_SIZE];
  for (int i = 0; i < GBA_DISASM_LINES; i++) {
    uint32_t a = Debug_GBADisasmStart + (v.thumb_view ? 2u : 4u) * i;
    if (v.thumb_view) {
      uint16_t op = GBA_MemPeek16(a);
      GBA_ThumbDisassemble(op, a, text, sizeof text);
      v.code.push_back(Debug_Format("%08X:%04X %s", a, op, text));
    } else {
      uint32_t op = GBA_MemPeek32(a);
      GBA_ARMDisassemble(op, a, text, sizeof text);
      v.code.push_back(Debug_Format("%08X:%08X %s", a, op, text));
    }
    // Kept parallel to v.code: the same index gives the text and the address of a line.
    v.addresses.push_back(a);
    if (a == pc && v.selected < 0) v.selected = i;
  }
}

// The list is placed around PC again, because the old start was worked out for the other
// instruction size.
void Debug_GBADisasmSetMode(int mode) {
  Debug_GBADisasmMode = mode;
  Debug_GBADisasmFollowPC = true;
  Debug_GBADisasmRefresh();
}

// Bytes per list line. It makes the same choice as thumb_view in Debug_GBADisasmRefresh but asks
// the CPU afresh, so that a scroll matches the instruction size the following refresh will use.
static uint32_t DisasmUnit() {
  if (Debug_GBADisasmMode == GBA_DISASM_ARM) return 4;
  if (Debug_GBADisasmMode == GBA_DISASM_THUMB) return 2;
  GBA_DebugCPU cpu;
  GBA_DebugGetCPU(&cpu);
  return cpu.ThumbState ? 2 : 4;
}

void Debug_GBADisasmScroll(int lines) {
  if (!Debug_GBARunning()) return;
  // A negative count works through unsigned wraparound: -1 line in ARM adds 0xFFFFFFFC, which is
  // the same as subtracting 4. Scrolling above address 0 therefore continues at the top of the
  // 32-bit range.
  Debug_GBADisasmStart += static_cast<uint32_t>(lines) * DisasmUnit();
  Debug_GBADisasmRefresh();
}

void Debug_GBADisasmWheel(int delta) {
  if (!Debug_GBARunning()) return;
  int notches = delta / 120;  // rounded toward zero
  // A positive delta moves to lower addresses: 240 is two notches, which is 8 bytes back in ARM
  // and 4 in THUMB. A delta smaller than 120 gives no notch and just redraws.
  Debug_GBADisasmStart += static_cast<uint32_t>(-notches) * DisasmUnit();
  Debug_GBADisasmRefresh();
}

void Debug_GBADisasmStep() {
  if (!Debug_GBARunning()) return;
  GBA_DebugStep();
  // Must be set before the refresh, so that the list is placed around the PC reached by the step.
  Debug_GBADisasmFollowPC = true;
  Debug_GBADisasmRefresh();
}

// ---------------------------------------------------------------------------------
// Memory viewer

uint32_t Debug_GBAMemViewAddress = 0;
// Bits per value: 8, 16 or 32. Debug_GBAMemViewSetWidth ignores other numbers.
int Debug_GBAMemViewWidth = 32;
std::vector<std::string> Debug_GBAMemViewLines;

void Debug_GBAMemViewReset() {
  Debug_GBAMemViewAddress = 0;
  Debug_GBAMemViewWidth = 32;
  Debug_GBAMemViewLines.clear();
}

void Debug_GBAMemViewRefresh() {
  if (!Debug_GBARunning()) return;
  Debug_GBAMemViewLines.clear();
  // Alignment applies to the display alone; the stored address keeps its low bits. With 0x02000013
  // the first line is 0x02000000, and moving one line down returns "02000033".
  uint32_t a = Debug_GBAMemViewAddress & ~0x1Fu;
  for (int line = 0; line < GBA_MEMVIEW_LINES; line++, a += 32) {
    std::string s = Debug_Format("%08X : ", a);
    if (Debug_GBAMemViewWidth == 32) {
      for (int i = 0; i < 8; i++) {
        // A wider gap splits the line into two halves of 16 bytes, in the other widths as well.
        if (i == 4) s += " ";
        s += Debug_Format(i == 7 ? "%08X" : "%08X ", GBA_MemPeek32(a + 4 * i));
      }
    } else if (Debug_GBAMemViewWidth == 16) {
      for (int i = 0; i < 16; i++) {
        if (i == 8) s += " ";
        s += Debug_Format(i == 15 ? "%04X" : "%04X ", GBA_MemPeek16(a + 2 * i));
      }
    } else {
      for (int i = 0; i < 32; i++) {
        if (i == 16) s += "  ";
        s += Debug_Format(i == 31 ? "%02X" : "%02X ", GBA_MemPeek8(a + i));
      }
    }
    Debug_GBAMemViewLines.push_back(s);
  }
}

void Debug_GBAMemViewGoTo(const std::string& text) {
  uint32_t value = 0;
  // Empty text counts as address 0. Text that does not parse, and the value 0xFFFFFFFF, leave the
  // address as it was, but the lines are still read again.
  bool ok = text.empty() || Debug_ParseHex(text, &value);
  if (ok && value != 0xFFFFFFFFu) Debug_GBAMemViewAddress = value;
  Debug_GBAMemViewRefresh();
}

// Changes the address and returns its text without rebuilding the lines; they stay as they were
// until a refresh. The unsigned sum wraps at both ends of the 32-bit range.
std::string Debug_GBAMemViewMove(int lines) {
  Debug_GBAMemViewAddress += static_cast<uint32_t>(lines) * 32u;
  return Debug_Format("%08X", Debug_GBAMemViewAddress);
}

// The sign is turned round so that a positive delta moves to lower addresses, as in the
// disassembly list.
std::string Debug_GBAMemViewWheel(int delta) { return Debug_GBAMemViewMove(-(delta / 120)); }

void Debug_GBAMemViewSetWidth(int bits) {
  if (bits == 8 || bits == 16 || bits == 32) Debug_GBAMemViewWidth = bits;
  Debug_GBAMemViewRefresh();
}

int Debug_GBAMemViewWindowWidth() {
  // Smaller units need more separators: a line has 83 characters with 32-bit values, 91 with
  // 16-bit and 108 with 8-bit, counting the 11 characters of the address part.
  return Debug_GBAMemViewWidth == 32 ? 610 : Debug_GBAMemViewWidth == 16 ? 660 : 780;
}

// ---------------------------------------------------------------------------------
// Palette viewer

GBA_PalViewState Debug_GBAPalView;

void Debug_GBAPalViewReset() {
  Debug_GBAPalView = GBA_PalViewState();
  // Text for entry 0 and pictures of the final size, so the window has something to show before
  // the first refresh, which does nothing unless the GBA machine runs.
  Debug_GBAPalView.lines = {"Address: 0x05000000", "Value: 0x0000", "RGB: (0,0,0)", "Index: 0|0[0]"};
  for (DebugPicture& g : Debug_GBAPalView.grids) g.Resize(GBA_PALVIEW_GRID, GBA_PALVIEW_GRID);
}

static void DrawPaletteGrid(int side) {
  DebugPicture& g = Debug_GBAPalView.grids[side];
  g.Resize(GBA_PALVIEW_GRID, GBA_PALVIEW_GRID);
  const uint32_t border = Debug_RGB(192, 192, 192);
  for (int i = 0; i < 256; i++) {
    // The low four bits of the index give the column and the rest the row, so a row is one
    // 16-colour palette.
    int x0 = (i & 15) * GBA_PALVIEW_PITCH, y0 = (i / 16) * GBA_PALVIEW_PITCH;
    uint32_t c = Debug_Color15(PaletteColor(side * 256 + i));
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 11; x++)
        g.At(x0 + x, y0 + y) = (x == 0 || y == 0 || x == 10 || y == 10) ? border : c;
  }
  // The selection is drawn after the 256 squares so that a neighbouring square can't paint over
  // it. Both grids share one side and entry pair, so the frame appears in just one of them. Two
  // nested frames make it two pixels thick.
  if (Debug_GBAPalView.side == side) {
    int e = Debug_GBAPalView.entry;
    int x0 = (e & 15) * GBA_PALVIEW_PITCH, y0 = (e / 16) * GBA_PALVIEW_PITCH;
    Debug_FrameRect(g, x0, y0, 11, 11);
    Debug_FrameRect(g, x0 + 1, y0 + 1, 9, 9);
  }
}

void Debug_GBAPalViewRefresh() {
  if (!Debug_GBARunning()) return;
  GBA_PalViewState& v = Debug_GBAPalView;
  DrawPaletteGrid(0);
  DrawPaletteGrid(1);
  uint16_t c = PaletteColor(v.side * 256 + v.entry);
  // Each side takes 512 bytes. Entry 18 of side 1 is at 0x05000000 + 512 + 36 = 0x05000224 and is
  // listed as "18|1[2]": palette 1, colour 2. Red is in the lowest five bits of the value.
  v.lines = {
      Debug_Format("Address: 0x%08X", 0x05000000u + 512u * v.side + 2u * v.entry),
      Debug_Format("Value: 0x%04X", c),
      Debug_Format("RGB: (%d,%d,%d)", c & 0x1F, (c >> 5) & 0x1F, (c >> 10) & 0x1F),
      Debug_Format("Index: %d|%d[%d]", v.entry, v.entry / 16, v.entry & 15),
  };
}

void Debug_GBAPalViewClick(int side, int x, int y) {
  // A click outside the grid or with another side keeps the selection, yet the colours are still
  // read again.
  if (x >= 0 && x < 160 && y >= 0 && y < 160 && (side == 0 || side == 1)) {
    Debug_GBAPalView.side = side;
    Debug_GBAPalView.entry = x / GBA_PALVIEW_PITCH + (y / GBA_PALVIEW_PITCH) * 16;
  }
  Debug_GBAPalViewRefresh();
}

// ---------------------------------------------------------------------------------
// Sprite viewer

GBA_SprViewState Debug_GBASprView;

// Width and height by [shape][size]. Shape 3 is no valid shape, and its zeros make
// Debug_GBASprViewRefresh draw no tiles.
static const int kObjSize[4][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

void Debug_GBASprViewReset() {
  Debug_GBASprView = GBA_SprViewState();
  Debug_GBASprView.picture.Resize(128, 128);
}

void Debug_GBASprViewRefresh() {
  if (!Debug_GBARunning()) return;
  GBA_SprViewState& v = Debug_GBASprView;
  // An OAM entry takes 8 bytes. The first three halfwords are the sprite's attributes; the fourth
  // holds affine matrix data and is not read here.
  uint32_t oam = 0x07000000u + 8u * v.entry;
  uint16_t a0 = GBA_MemPeek16(oam), a1 = GBA_MemPeek16(oam + 2), a2 = GBA_MemPeek16(oam + 4);
  int shape = a0 >> 14, size = a1 >> 14;
  int w = kObjSize[shape][size][0], h = kObjSize[shape][size][1];
  // X is a signed 9-bit number: 0x1F0 is 496 and becomes -16.
  int x = a1 & 0x1FF;
  if (x & 0x100) x -= 512;
  // Y has 8 bits and wraps at 256. Values below the last screen line, 159, are shown as positions
  // above the screen: 250 becomes -6.
  int y = a0 & 0xFF;
  if (y > 159) y -= 256;
  bool color256 = a0 & 0x2000;
  int mode = (a0 >> 10) & 3;
  static const char* const kModes[4] = {"Normal", "Transp.", "Window", "Prohibited"};
  int tile = a2 & 0x3FF;
  v.text = Debug_Format(
      "Tipe: %s\r\nSize: %dx%d\r\nPosition: %d,%d\r\nMode: %d - %s\r\nTile base: %d\r\nColors: %d\r\n"
      "Priority: %d\r\nPal. Number: %d\r\nAttr: %04X|%04X|%04X\r\nMatrix entry: %d\r\nOther: %s%s%s%s",
      (a0 & 0x100) ? "Affine" : "Regular", w, h, x, y, mode, kModes[mode], color256 ? tile / 2 : tile,
      color256 ? 256 : 16, (a2 >> 10) & 3, color256 ? 0 : a2 >> 12, a0, a1, a2, (a1 >> 9) & 0x1F,
      (a0 & 0x1000) ? "M" : " ", (a1 & 0x1000) ? "H" : " ", (a1 & 0x2000) ? "V" : " ",
      (a0 & 0x200) ? "D" : " ");

  // The tiles as stored: unrotated, unflipped, at the nominal size.
  DebugPicture& p = v.picture;
  p.Resize(128, 128);
  // The largest whole enlargement that fits both ways: 16x32 gives min(8, 4) = 4 and fills 64x128.
  // The zero size of shape 3 gives k = 0, which also avoids a division by zero here.
  int k = (w && h) ? std::min(128 / w, 128 / h) : 0;
  bool one_d = Io(0x000) & 0x0040;
  // Sprite colours start at entry 256. The palette number in attribute 2 counts in 16-colour mode
  // only.
  int palette_base = 256 + (color256 ? 0 : (a2 >> 12) * 16);
  uint32_t tile_bytes = color256 ? 64 : 32;
  // Tile numbers count 32-byte units, so in 256-colour mode the low bit is dropped: number 5
  // starts at 2 * 64 = 128 bytes. The text shows the halved number as well.
  uint32_t first = 0x06010000u + (color256 ? (tile / 2) * 64u : tile * 32u);
  for (int py = 0; py < 128; py++) {
    for (int px = 0; px < 128; px++) {
      // This test must come before the divisions by k below, as k can be 0.
      if (k == 0 || px >= k * w || py >= k * h) {
        p.At(px, py) = Debug_Beyond(px, py);
        continue;
      }
      int sx = px / k, sy = py / k;
      int tx = sx / 8, ty = sy / 8;
      // In one-dimensional mapping the tile rows of the sprite follow each other directly; in
      // two-dimensional mapping they are 1024 bytes apart, in both colour modes. For a 16x16
      // sprite with 16 colours the second row starts at byte 64 or at byte 1024.
      uint32_t row_offset = one_d ? ty * (w / 8) * tile_bytes : ty * 1024u;
      uint32_t address = first + row_offset + tx * tile_bytes;
      // Keep to the 32 KB OBJ area, as the hardware's tile numbers wrap there.
      address = 0x06010000u + ((address - 0x06010000u) & 0x7FFF);
      int index = TilePixel(address, sx & 7, sy & 7, color256);
      p.At(px, py) = index ? Debug_Color15(PaletteColor(palette_base + index)) : Debug_Checker(px, py);
    }
  }
}

void Debug_GBASprViewSetEntry(int entry) {
  Debug_GBASprView.entry = std::clamp(entry, 0, 127);
  // Writes the clamped number back, so the text box agrees with the entry shown.
  Debug_GBASprView.number_text = Debug_Format("%d", Debug_GBASprView.entry);
  Debug_GBASprViewRefresh();
}

void Debug_GBASprViewWheel(int notches) {
  int e = Debug_GBASprView.entry + notches;
  // A wheel move past either end is dropped whole rather than clamped: from entry 126, three
  // notches forward change nothing.
  if (e < 0 || e > 127) return;
  Debug_GBASprViewSetEntry(e);
}

void Debug_GBASprViewNumberChanged(const std::string& text) {
  // The text is kept as typed even if it names no entry, so the box isn't rewritten while a number
  // is being entered. The picture then stays with the last valid entry.
  Debug_GBASprView.number_text = text;
  int n;
  // The parse result must be tested first, as n has no value until it succeeds.
  if (Debug_ParseDecimal(text, &n) && n <= 127) Debug_GBASprView.entry = n;
  Debug_GBASprViewRefresh();
}

// ---------------------------------------------------------------------------------
// Map viewer

GBA_MapViewState Debug_GBAMapView;

// Tells how a layer is stored in a given video mode. GBA_MAP_NONE marks a layer the mode does not
// have, and Debug_GBAMapViewRefresh derives the selectable layers from it.
GBA_MapKind Debug_GBAMapLayerKind(int mode, int layer) {
  switch (mode) {
    case 0:
      return GBA_MAP_TEXT;
    case 1:
      return layer < 2 ? GBA_MAP_TEXT : layer == 2 ? GBA_MAP_AFFINE : GBA_MAP_NONE;
    case 2:
      return layer >= 2 ? GBA_MAP_AFFINE : GBA_MAP_NONE;
    case 3:
      return layer == 2 ? GBA_MAP_BITMAP3 : GBA_MAP_NONE;
    case 4:
      return layer == 2 ? GBA_MAP_BITMAP4 : GBA_MAP_NONE;
    case 5:
      return layer == 2 ? GBA_MAP_BITMAP5 : GBA_MAP_NONE;
    default:
      return GBA_MAP_NONE;
  }
}

void Debug_GBAMapViewReset() {
  Debug_GBAMapView = GBA_MapViewState();
  // The buffer has a fixed size and a fixed row length of GBA_MAPVIEW_LAYER_MAX, whatever the size
  // of the layer, so pixel offsets do not depend on v.width.
  Debug_GBAMapView.layer_pixels.assign(GBA_MAPVIEW_LAYER_MAX * GBA_MAPVIEW_LAYER_MAX, 0);
  Debug_GBAMapView.view.Resize(GBA_MAPVIEW_SIZE, GBA_MAPVIEW_SIZE);
  Debug_GBAMapView.tile.Resize(64, 64);
  FillChecker(Debug_GBAMapView.tile, 4);
}

// Bits 2-3 choose a 16 KB block for the tiles and, in ScreenBase, bits 8-12 a 2 KB block for the
// map. A control value of 0x1F08 gives tiles at 0x06008000 and the map at 0x0600F800.
static uint32_t CharBase(uint16_t cnt) { return 0x06000000u + ((cnt >> 2) & 3) * 0x4000u; }
static uint32_t ScreenBase(uint16_t cnt) { return 0x06000000u + ((cnt >> 8) & 0x1F) * 0x800u; }
// Bit 4 of the display control register selects the second frame, which the bitmap modes 4 and 5
// have and mode 3 does not.
static uint32_t BitmapBase() { return (Io(0x000) & 0x0010) ? 0x0600A000u : 0x06000000u; }

// Address of the map entry (text: 2 bytes) or map byte (affine) of a cell.
static uint32_t MapEntryAddress(const GBA_MapViewState& v, uint16_t cnt, int cx, int cy) {
  // Affine maps are one plain array with a byte per cell, without the 32 x 32 blocks of text maps.
  // v.kind and v.width must already describe the current layer.
  if (v.kind == GBA_MAP_AFFINE) return ScreenBase(cnt) + cy * (v.width / 8) + cx;
  int x = cx * 8, y = cy * 8;
  // Text maps consist of blocks of 32 x 32 entries. Cell (33, 2) of a 512x256 map has x = 264 and
  // so lies in block 1, at entry 1024 + 64 + 1 = 1089, 2178 bytes after the screen base. In a
  // 256x512 map the lower block is number 1, in a 512x512 map the lower left one is number 2.
  int block = x / 256 + (y / 256) * (v.width / 256);
  return ScreenBase(cnt) + 2u * (block * 1024 + ((y / 8) % 32) * 32 + (x / 8) % 32);
}

static void MapDrawLayer(GBA_MapViewState& v, uint16_t cnt) {
  // 0 marks a pixel nothing was drawn on, which MapBuildView shows as checkerboard. An opaque
  // colour must therefore never be stored as 0.
  std::fill(v.layer_pixels.begin(), v.layer_pixels.end(), 0u);
  auto put = [&](int x, int y, uint32_t c) {
    v.layer_pixels[static_cast<size_t>(y) * GBA_MAPVIEW_LAYER_MAX + x] = c;
  };
  switch (v.kind) {
    case GBA_MAP_TEXT: {
      bool color256 = cnt & 0x80;
      for (int cy = 0; cy < v.height / 8; cy++) {
        for (int cx = 0; cx < v.width / 8; cx++) {
          uint16_t entry = GBA_MemPeek16(MapEntryAddress(v, cnt, cx, cy));
          // Bits 0-9 of the entry are the tile number, bits 10 and 11 the horizontal and vertical
          // flips, and bits 12-15 the palette, which counts with 16 colours only.
          int tile = entry & 0x3FF;
          uint32_t address = CharBase(cnt) + (color256 ? 64u : 32u) * tile;
          int bank = color256 ? 0 : (entry >> 12) * 16;
          for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
              // A flip is done by reading the tile mirrored: with bit 10 set, screen column 0
              // takes tile column 7.
              int tx = (entry & 0x400) ? 7 - x : x, ty = (entry & 0x800) ? 7 - y : y;
              int index = TilePixel(address, tx, ty, color256);
              if (index) put(cx * 8 + x, cy * 8 + y, Debug_Color15(PaletteColor(bank + index)));
            }
          }
        }
      }
      break;
    }
    case GBA_MAP_AFFINE:
      for (int cy = 0; cy < v.height / 8; cy++) {
        for (int cx = 0; cx < v.width / 8; cx++) {
          // An affine entry is just a tile number, so there are no flips and no palette number,
          // and tiles have 256 colours.
          int tile = GBA_MemPeek8(MapEntryAddress(v, cnt, cx, cy));
          uint32_t address = CharBase(cnt) + 64u * tile;
          for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
              int index = TilePixel(address, x, y, true);
              if (index) put(cx * 8 + x, cy * 8 + y, Debug_Color15(PaletteColor(index)));
            }
          }
        }
      }
      break;
    case GBA_MAP_BITMAP3:
      // Pixels are 15-bit colours without a palette. A frame takes 240 * 160 * 2 = 76800 bytes, so
      // the base is fixed.
      for (int y = 0; y < 160; y++)
        for (int x = 0; x < 240; x++)
          put(x, y, Debug_Color15(GBA_MemPeek16(0x06000000u + 2u * (240 * y + x))));
      break;
    case GBA_MAP_BITMAP4: {
      uint32_t base = BitmapBase();
      // Index 0 is drawn in its palette colour here, unlike in the tile layers, where it stays
      // transparent.
      for (int y = 0; y < 160; y++)
        for (int x = 0; x < 240; x++)
          put(x, y, Debug_Color15(PaletteColor(GBA_MemPeek8(base + 240 * y + x))));
      break;
    }
    case GBA_MAP_BITMAP5: {
      uint32_t base = BitmapBase();
      for (int y = 0; y < 128; y++)
        for (int x = 0; x < 160; x++) put(x, y, Debug_Color15(GBA_MemPeek16(base + 2u * (160 * y + x))));
      break;
    }
    case GBA_MAP_NONE:
      break;
  }
}

static void MapBuildView(GBA_MapViewState& v) {
  v.view.Resize(GBA_MAPVIEW_SIZE, GBA_MAPVIEW_SIZE);
  for (int y = 0; y < GBA_MAPVIEW_SIZE; y++) {
    for (int x = 0; x < GBA_MAPVIEW_SIZE; x++) {
      int lx = x + v.scroll_x, ly = y + v.scroll_y;
      // Layers smaller than the window, such as a 128x128 affine map, leave an area that is marked
      // as lying beyond the layer.
      if (lx >= v.width || ly >= v.height) {
        v.view.At(x, y) = Debug_Beyond(x, y);
        continue;
      }
      uint32_t c = v.layer_pixels[static_cast<size_t>(ly) * GBA_MAPVIEW_LAYER_MAX + lx];
      v.view.At(x, y) = c ? c : Debug_Checker(x, y);
    }
  }
}

static void MapTilePanel(GBA_MapViewState& v) {
  // The layer can be negative until a refresh has chosen one; the test avoids reading a register
  // below the control registers.
  uint16_t cnt = v.layer >= 0 ? Io(0x008 + 2 * v.layer) : 0;
  if (v.kind == GBA_MAP_TEXT) {
    uint32_t address = MapEntryAddress(v, cnt, v.cell_x, v.cell_y);
    uint16_t entry = GBA_MemPeek16(address);
    int tile = entry & 0x3FF;
    bool color256 = cnt & 0x80;
    DrawTileEnlarged(v.tile, CharBase(cnt) + (color256 ? 64u : 32u) * tile, color256,
                     color256 ? 0 : (entry >> 12) * 16);
    if (color256)
      v.tile_text =
          Debug_Format("Tile: %d (%s%s)\r\nPos: %d,%d\r\nPal: --\r\nAddr: 0x%08X\r\n", tile,
                       (entry & 0x400) ? "H" : "-", (entry & 0x800) ? "V" : "-", v.cell_x, v.cell_y, address);
    else
      v.tile_text = Debug_Format("Tile: %d (%s%s)\r\nPos: %d,%d\r\nPal: %d\r\nAddr: 0x%08X\r\n", tile,
                                 (entry & 0x400) ? "H" : "-", (entry & 0x800) ? "V" : "-", v.cell_x, v.cell_y,
                                 entry >> 12, address);
  } else if (v.kind == GBA_MAP_AFFINE) {
    uint32_t address = MapEntryAddress(v, cnt, v.cell_x, v.cell_y);
    int tile = GBA_MemPeek8(address);
    DrawTileEnlarged(v.tile, CharBase(cnt) + 64u * tile, true, 0);
    v.tile_text = Debug_Format("Tile: %d (--)\r\nPos: %d,%d\r\nPal: --\r\nAddr: 0x%08X\r\n", tile, v.cell_x,
                               v.cell_y, address);
  } else {
    // Bitmap layers have no tiles, so the panel shows an empty board and dashes.
    v.tile.Resize(64, 64);
    FillChecker(v.tile, 4);
    v.tile_text = "Tile: --- (--)\r\nPos: ---------\r\nPal: --\r\nAddr: ----------\r\n";
  }
}

void Debug_GBAMapViewRefresh() {
  if (!Debug_GBARunning()) return;
  GBA_MapViewState& v = Debug_GBAMapView;
  // Makes sure the buffer exists even if Debug_GBAMapViewReset has not run, as MapDrawLayer writes
  // to it without a check.
  if (v.layer_pixels.size() != GBA_MAPVIEW_LAYER_MAX * GBA_MAPVIEW_LAYER_MAX)
    v.layer_pixels.assign(GBA_MAPVIEW_LAYER_MAX * GBA_MAPVIEW_LAYER_MAX, 0);
  uint16_t dispcnt = Io(0x000);
  int mode = dispcnt & 7;
  int first = -1;
  for (int l = 0; l < 4; l++) {
    v.layer_enabled[l] = Debug_GBAMapLayerKind(mode, l) != GBA_MAP_NONE;
    if (v.layer_enabled[l] && first < 0) first = l;
  }
  if (first < 0) return;  // modes 6 and 7: nothing else changes
  // The chosen layer is kept as long as the mode has it. If layer 3 was chosen and the mode goes
  // from 0 to 1, the view falls back to layer 0.
  if (v.layer < 0 || !v.layer_enabled[v.layer]) v.layer = first;
  v.kind = Debug_GBAMapLayerKind(mode, v.layer);
  // The old cell could lie outside a layer that is now smaller.
  v.cell_x = v.cell_y = 0;

  uint16_t cnt = Io(0x008 + 2 * v.layer);
  int priority = cnt & 3, mosaic = (cnt >> 6) & 1;
  // Width and height must be set here before MapDrawLayer and MapTilePanel run, because both use
  // them to find map entries.
  switch (v.kind) {
    case GBA_MAP_TEXT: {
      static const int kSizes[4][2] = {{256, 256}, {512, 256}, {256, 512}, {512, 512}};
      v.width = kSizes[cnt >> 14][0];
      v.height = kSizes[cnt >> 14][1];
      v.description = Debug_Format(
          "Size: %dx%d (Text)\r\nColors: %d\r\nPriority: %d\r\nWrap: 1\r\nChar Base: 0x%08X\r\nScrn Base: "
          "0x%08X\r\nMosaic: %d",
          v.width, v.height, (cnt & 0x80) ? 256 : 16, priority, CharBase(cnt), ScreenBase(cnt), mosaic);
      break;
    }
    case GBA_MAP_AFFINE:
      // The two size bits give squares of 128, 256, 512 or 1024 pixels.
      v.width = v.height = 128 << (cnt >> 14);
      v.description = Debug_Format(
          "Size: %dx%d (Affine)\r\nColors: 256\r\nPriority: %d\r\nWrap: %d\r\nChar Base: 0x%08X\r\nScrn "
          "Base: 0x%08X\r\nMosaic: %d",
          v.width, v.height, priority, (cnt >> 13) & 1, CharBase(cnt), ScreenBase(cnt), mosaic);
      break;
    case GBA_MAP_BITMAP3:
      v.width = 240;
      v.height = 160;
      v.description = Debug_Format(
          "Size: 240x160 (Bitmap)\r\nColors: 16bit\r\nPriority: %d\r\nWrap: 0\r\nChar Base: "
          "----------\r\nScrn Base: 0x06000000\r\nMosaic: %d",
          priority, mosaic);
      break;
    case GBA_MAP_BITMAP4:
      v.width = 240;
      v.height = 160;
      v.description = Debug_Format(
          "Size: 240x160 (Bitmap)\r\nColors: 256\r\nPriority: %d\r\nWrap: 0\r\nChar Base: ----------\r\nScrn "
          "Base: 0x%08X\r\nMosaic: %d",
          priority, BitmapBase(), mosaic);
      break;
    case GBA_MAP_BITMAP5:
      v.width = 160;
      v.height = 128;
      v.description = Debug_Format(
          "Size: 160x128 (Bitmap)\r\nColors: 16bit\r\nPriority: %d\r\nWrap: 0\r\nChar Base: "
          "----------\r\nScrn Base: 0x%08X\r\nMosaic: %d",
          priority, BitmapBase(), mosaic);
      break;
    case GBA_MAP_NONE:
      v.width = v.height = 0;
      break;
  }
  MapDrawLayer(v, cnt);
  // A layer no larger than the window gets a limit of 0 and cannot be scrolled. The view is built
  // after the scroll position is reset, since it reads that position.
  v.scroll_max_x = std::max(0, v.width - GBA_MAPVIEW_SIZE);
  v.scroll_max_y = std::max(0, v.height - GBA_MAPVIEW_SIZE);
  v.scroll_x = v.scroll_y = 0;
  MapBuildView(v);
  MapTilePanel(v);
}

void Debug_GBAMapViewSelectLayer(int layer) {
  // Other numbers are ignored. A layer the current mode lacks is accepted here, but the refresh
  // replaces it with the first one available.
  if (layer >= 0 && layer < 4) Debug_GBAMapView.layer = layer;
  Debug_GBAMapViewRefresh();
}

void Debug_GBAMapViewScrollTo(int axis, int position) {
  if (!Debug_GBARunning()) return;
  GBA_MapViewState& v = Debug_GBAMapView;
  int max = axis == 0 ? v.scroll_max_x : v.scroll_max_y;
  // Positions are rounded down to whole tiles: 13 becomes 8.
  int p = std::clamp(position, 0, max) & ~7;
  (axis == 0 ? v.scroll_x : v.scroll_y) = p;
  // The window is cut again from layer_pixels without reading video memory, so scrolling shows the
  // layer as it was at the last refresh.
  MapBuildView(v);
}

void Debug_GBAMapViewScrollBy(int axis, int pixels) {
  GBA_MapViewState& v = Debug_GBAMapView;
  Debug_GBAMapViewScrollTo(axis, (axis == 0 ? v.scroll_x : v.scroll_y) + pixels);
}

void Debug_GBAMapViewClick(int x, int y) {
  if (!Debug_GBARunning()) return;
  GBA_MapViewState& v = Debug_GBAMapView;
  // Bitmap layers have no cells to select.
  if (v.kind != GBA_MAP_TEXT && v.kind != GBA_MAP_AFFINE) return;
  if (x < 0 || y < 0 || x >= GBA_MAPVIEW_SIZE || y >= GBA_MAPVIEW_SIZE) return;
  // The scroll position turns window pixels into layer pixels: a click at x = 20 with scroll_x =
  // 64 is pixel 84, in cell 10.
  int lx = x + v.scroll_x, ly = y + v.scroll_y;
  if (lx >= v.width || ly >= v.height) return;
  v.cell_x = lx / 8;
  v.cell_y = ly / 8;
  // The panel reads the map entry and tile from memory now, while the map picture keeps the state
  // of the last refresh.
  MapTilePanel(v);
}

// ---------------------------------------------------------------------------------
// Tile viewer

const uint32_t Debug_GBATileViewBases[6] = {0x06000000, 0x06004000, 0x06008000,
                                            0x0600C000, 0x06010000, 0x06014000};
GBA_TileViewState Debug_GBATileView;

void Debug_GBATileViewReset() {
  Debug_GBATileView = GBA_TileViewState();
  Debug_GBATileView.overview.Resize(256, 256);
  Debug_GBATileView.tile.Resize(64, 64);
  FillChecker(Debug_GBATileView.tile, 4);
}

// Height in pixels of the part of the overview that holds tiles. 32 KB from the base are 1024
// tiles of 16 colours, 32 in a row, which fill 256 pixels. From 0x06014000 just 16 KB of video
// memory are left, hence 128. Tiles with 256 colours are twice as large, which halves the height.
int Debug_GBATileViewDataRows() {
  const GBA_TileViewState& v = Debug_GBATileView;
  int rows = v.base < 0x06014000u ? 256 : 128;
  return v.colors == 256 ? rows / 2 : rows;
}

static int TilePaletteBase(const GBA_TileViewState& v) {
  // Blocks from 0x06010000 on hold sprite tiles, so they are shown in the sprite colours.
  int base = v.base >= 0x06010000u ? 256 : 0;
  return v.colors == 256 ? base : base + 16 * v.palette;
}

static void TileViewTile(GBA_TileViewState& v) {
  // The overview has 32 tiles in a row: column 3 of row 2 is tile 67, at byte 2144 with 16 colours
  // and 4288 with 256.
  int tile = (v.tile_x + 32 * v.tile_y) & 0x3FF;
  bool color256 = v.colors == 256;
  uint32_t address = v.base + (color256 ? 64u : 32u) * tile;
  DrawTileEnlarged(v.tile, address, color256, TilePaletteBase(v));
  if (color256)
    v.text = Debug_Format("Tile: %d\r\nAddr: 0x%08X\r\nPal: --", tile, address);
  else
    v.text = Debug_Format("Tile: %d\r\nAddr: 0x%08X\r\nPal: %d", tile, address, v.palette);
}

void Debug_GBATileViewRefresh() {
  if (!Debug_GBARunning()) return;
  GBA_TileViewState& v = Debug_GBATileView;
  // The selection returns to the first tile, since a new base or colour depth can leave the old
  // one below the rows that hold data.
  v.tile_x = v.tile_y = 0;
  bool color256 = v.colors == 256;
  int rows = Debug_GBATileViewDataRows();
  int palette_base = TilePaletteBase(v);
  v.overview.Resize(256, 256);
  for (int y = 0; y < 256; y++) {
    for (int x = 0; x < 256; x++) {
      if (y >= rows) {
        v.overview.At(x, y) = Debug_Beyond(x, y);
        continue;
      }
      int tile = x / 8 + 32 * (y / 8);
      uint32_t address = v.base + (color256 ? 64u : 32u) * tile;
      int index = TilePixel(address, x & 7, y & 7, color256);
      // Colour 0 is drawn in its palette colour here, whereas the enlarged tile shows it as
      // checkerboard.
      v.overview.At(x, y) = Debug_Color15(PaletteColor(palette_base + index));
    }
  }
  TileViewTile(v);
}

void Debug_GBATileViewSetBase(uint32_t base) {
  Debug_GBATileView.base = base;
  Debug_GBATileViewRefresh();
}

void Debug_GBATileViewSetColors(int colors) {
  // Anything other than 256 means 16 colours.
  Debug_GBATileView.colors = colors == 256 ? 256 : 16;
  Debug_GBATileViewRefresh();
}

void Debug_GBATileViewSetPalette(int palette) {
  // The number is remembered in 256-colour mode too, where it has no effect until 16 colours are
  // chosen again.
  Debug_GBATileView.palette = std::clamp(palette, 0, 15);
  Debug_GBATileViewRefresh();
}

void Debug_GBATileViewClick(int x, int y) {
  if (!Debug_GBARunning()) return;
  // Clicks on the part below the data rows are ignored, so the selected tile stays within the area
  // shown.
  if (x < 0 || x >= 256 || y < 0 || y >= Debug_GBATileViewDataRows()) return;
  Debug_GBATileView.tile_x = x / 8;
  Debug_GBATileView.tile_y = y / 8;
  // Just the enlarged tile and its text are renewed. A full refresh would set the selection back
  // to tile 0.
  TileViewTile(Debug_GBATileView);
}
