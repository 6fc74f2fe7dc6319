// Contents of the SGB viewer: border map and tiles, attribute files, palettes, the
// last command packet and the other flags of the SGB state.
#include <algorithm>

#include "debugger/view_gb.h"
#include "gb/debug.h"
#include "gb/gb.h"

namespace {

// Turns the machine's SGB state into the pictures and texts kept in Debug_SGBView. A refresh takes
// one snapshot with GB_DebugGetSGB and hands it to the five draw functions; a click or setter
// stores its selection, takes its own snapshot and redraws just the panel concerned. The
// selections are plain indices into the snapshot's arrays, so the entry points check or clamp
// their input before storing it. Without a running GB in SGB mode the entry points leave the view
// as Debug_SGBViewReset or the last drawing left it.
struct Command {
  const char* name;
  // Display text for the packet count, such as "1~7"; DrawTexts takes the real count from the
  // packet header.
  const char* packets;
};
// The position in the table is the five-bit command code, so entries can't be reordered or
// dropped: code 4 has to stay ATTR_BLK. With 32 entries, a code masked with 31 finds an entry.
const Command kCommands[32] = {
    {"PAL01", "1"},       {"PAL23", "1"},       {"PAL03", "1"},      {"PAL12", "1"},   {"ATTR_BLK", "1~7"},
    {"ATTR_LIN", "1~7"},  {"ATTR_DIV", "1"},    {"ATTR_CHR", "1~6"}, {"SOUND", "1"},   {"SOU_TRN", "1"},
    {"PAL_SET", "1"},     {"PAL_TRN", "1"},     {"ATRC_EN", "1"},    {"TEST_EN", "1"}, {"ICON_EN", "1"},
    {"DATA_SND", "1"},    {"DATA_TRN", "1"},    {"MLT_REG", "1"},    {"JUMP", "1"},    {"CHR_TRN", "1"},
    {"PCT_TRN", "1"},     {"ATTR_TRN", "1"},    {"ATTR_SET", "1"},   {"MASK_EN", "1"}, {"OBJ_TRN", "1"},
    {"???", "1?"},        {"UNKNOWN", "?"},     {"UNKNOWN", "?"},    {"UNKNOWN", "?"}, {"UNKNOWN", "?"},
    {"BIOS_1 (?)", "1?"}, {"BIOS_2 (?)", "1?"},
};

// Colour index 0-15 of pixel (x, y) of a border tile (four bit planes, planar rows).
int BorderTilePixel(const GB_DebugSGB& s, int tile, int x, int y) {
  // A tile takes 32 bytes: bytes 0-15 hold planes 0 and 1 as pairs per row, bytes 16-31 planes 2
  // and 3. Pixel (3, 2) reads bit 4 of bytes 4, 5, 20 and 21, which become bits 0 to 3 of the
  // index.
  const uint8_t* t = s.border_tiles[tile & 0xFF];
  int shift = 7 - x;
  return ((t[2 * y] >> shift) & 1) | ((t[2 * y + 1] >> shift) & 1) << 1 |
         ((t[16 + 2 * y] >> shift) & 1) << 2 | ((t[17 + 2 * y] >> shift) & 1) << 3;
}

// Bits 10-12 of a map entry choose the palette, and 0-3 are moved up by four: entry 0x0400 gives 1
// and so palette 5, while 0x1800 gives 6 and stays 6.
int CellPalette(uint16_t entry) {
  int palette = (entry >> 10) & 7;
  return palette < 4 ? palette + 4 : palette;  // the border uses palettes 4-7
}

// Pixel (x, y) of border cell `cell` with its flips applied; index 0 reported.
int BorderCellPixel(const GB_DebugSGB& s, int cell, int x, int y) {
  uint16_t entry = s.border_map[cell & 1023];
  // Flipping mirrors the coordinate inside the cell, not the tile data: with bit 14 set, x = 0
  // reads the tile's column 7.
  if (entry & 0x4000) x = 7 - x;
  if (entry & 0x8000) y = 7 - y;
  return BorderTilePixel(s, entry & 0xFF, x, y);
}

}  // namespace

SGB_ViewState Debug_SGBView;

const char* Debug_SGBCommandName(int code) { return kCommands[code & 31].name; }
const char* Debug_SGBCommandPackets(int code) { return kCommands[code & 31].packets; }

// The refresh, click and setter functions test this first, so no snapshot is taken without a
// running game in SGB mode.
bool Debug_SGBViewActive() { return Debug_GBRunning() && GB_SGBMode; }

void Debug_SGBViewReset() {
  // Assigning a new state also drops the old selections. The pictures then get their sizes here
  // because Debug_SGBViewRefresh may return before drawing, and Debug_Picture shows nothing for a
  // picture without a size.
  Debug_SGBView = SGB_ViewState();
  SGB_ViewState& v = Debug_SGBView;
  v.border.Resize(256, 256);
  v.border_cell_tile.Resize(64, 64);
  v.tiles.Resize(128, 128);
  v.tile.Resize(64, 64);
  v.atf_picture.Resize(160, 144);
  v.palettes.Resize(160, 80);
}

static void DrawBorder(SGB_ViewState& v, const GB_DebugSGB& s) {
  v.border.Resize(256, 256);
  for (int y = 0; y < 256; y++) {
    for (int x = 0; x < 256; x++) {
      // The map is 32 cells wide, so pixel (20, 9) lies in cell 1 * 32 + 2 = 34, at (4, 1) inside
      // it.
      int cx = x / 8, cy = y / 8, cell = cy * 32 + cx;
      int palette = CellPalette(s.border_map[cell]);
      int index = BorderCellPixel(s, cell, x & 7, y & 7);
      if (index == 0 && cy >= 4 && cy <= 22 && cx >= 6 && cx <= 25)
        v.border.At(x, y) = Debug_Checker(x, y);  // the game screen shows through here
      else
        v.border.At(x, y) = Debug_Color15(s.palettes[palette][index]);
    }
  }
  // The frame goes on after the pixel loop, which would otherwise paint over it.
  int cx = v.border_cell % 32, cy = v.border_cell / 32;
  Debug_FrameRect(v.border, cx * 8, cy * 8, 8, 8);

  uint16_t entry = s.border_map[v.border_cell];
  int palette = CellPalette(entry);
  v.border_cell_tile.Resize(64, 64);
  // Eight by eight picture pixels show one cell pixel. BorderCellPixel applies the flips, so the
  // enlarged cell looks as it does in the border.
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      v.border_cell_tile.At(x, y) =
          Debug_Color15(s.palettes[palette][BorderCellPixel(s, v.border_cell, x / 8, y / 8)]);
  v.border_text = Debug_Format("Pos: %2d,%2d\r\nTile: %d\r\nFlip: %s%s\r\nPal: %d", cx, cy, entry & 0xFF,
                               (entry & 0x4000) ? "H" : "-", (entry & 0x8000) ? "V" : "-", palette);
}

static void DrawTiles(SGB_ViewState& v, const GB_DebugSGB& s) {
  // The map doesn't say which palette a tile is meant for, as cells may use one tile with
  // different palettes, so the user's choice colours them all.
  const uint16_t* colors = s.palettes[v.tile_palette & 7];
  v.tiles.Resize(128, 128);
  // The 256 tiles stand in 16 rows of 16; picture pixel (20, 9) belongs to tile 1 * 16 + 2 = 18.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      v.tiles.At(x, y) = Debug_Color15(colors[BorderTilePixel(s, (y / 8) * 16 + x / 8, x & 7, y & 7)]);
  Debug_FrameRect(v.tiles, (v.border_tile % 16) * 8, (v.border_tile / 16) * 8, 8, 8);
  v.tile.Resize(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      v.tile.At(x, y) = Debug_Color15(colors[BorderTilePixel(s, v.border_tile, x / 8, y / 8)]);
  v.tile_text = Debug_Format("Tile: %d", v.border_tile);
}

static void DrawATF(SGB_ViewState& v, const GB_DebugSGB& s) {
  // The clamp keeps the index within files 0-44 whatever the view holds.
  const uint8_t* file = s.attribute_files[std::clamp(v.atf, 0, 44)];
  v.atf_picture.Resize(160, 144);
  for (int y = 0; y < 144; y++) {
    for (int x = 0; x < 160; x++) {
      // A file is read as one byte per 8x8 cell, 20 cells to a row and 18 rows; the low two bits
      // pick one of the screen palettes 0-3.
      int palette = file[(y / 8) * 20 + x / 8] & 3;
      int px = x & 7, py = y & 7;
      // Each cell shows its palette's four colours as quarters: (5, 2) falls in quarter 1 and (5,
      // 6) in quarter 3. The black first row and column of a cell form the grid lines.
      int quadrant = (px >= 4 ? 1 : 0) + (py >= 4 ? 2 : 0);
      v.atf_picture.At(x, y) =
          (px == 0 || py == 0) ? Debug_RGB(0, 0, 0) : Debug_Color15(s.palettes[palette][quadrant]);
    }
  }
  int cx = v.atf_cell % 20, cy = v.atf_cell / 20;
  v.atf_text = Debug_Format("ATF: %2d\r\nX: %2d\r\nY: %2d\r\nPal: %d\r\n\r\nNow: %2d", v.atf, cx, cy,
                            file[v.atf_cell] & 3, s.current_atf);
}

static void DrawPalettes(SGB_ViewState& v, const GB_DebugSGB& s) {
  v.palettes.Resize(160, 80);
  for (int y = 0; y < 80; y++) {
    for (int x = 0; x < 160; x++) {
      int palette = y / 10, color = x / 10;
      // Palettes 0-3 have four colours, so the rest of their rows stays black.
      bool used = palette >= 4 || color < 4;
      v.palettes.At(x, y) = used ? Debug_Color15(s.palettes[palette][color]) : Debug_RGB(0, 0, 0);
    }
  }
  // The entry packs both numbers as palette * 16 + color: 66 is palette 4, color 2.
  int palette = v.palette_entry / 16, color = v.palette_entry % 16;
  Debug_FrameRect(v.palettes, color * 10, palette * 10, 10, 10);
  Debug_FrameRect(v.palettes, color * 10 + 1, palette * 10 + 1, 8, 8);
  // Five bits per component, red lowest: 0x03E0 prints as 0,31,0. The values are shown in that
  // 0-31 range, not scaled to 8 bits.
  uint16_t c = s.palettes[palette][color];
  v.palette_text = Debug_Format("Pal: %d|Color: %2d\r\nRGB: %2d,%2d,%2d", palette, color, c & 0x1F,
                                (c >> 5) & 0x1F, (c >> 10) & 0x1F);
}

static void DrawTexts(SGB_ViewState& v, const GB_DebugSGB& s) {
  // The first byte holds the command in its upper five bits and the packet count in the lower
  // three. 0x21 gives code 4 and one packet, so the text reads "CMD:0x04 ATTR_BLK(1~7)".
  int header = s.packets[0][0];
  // A header with a count of zero still shows the first packet.
  int count = std::max(header & 7, 1);
  v.packets_text.clear();
  for (int p = 0; p < count; p++) {
    const uint8_t* b = s.packets[p];
    if (p) v.packets_text += "\r\n";
    v.packets_text += Debug_Format(
        "%d : %02X%02X %02X%02X %02X%02X %02X%02X %02X%02X %02X%02X %02X%02X %02X%02X", p + 1, b[0], b[1],
        b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  }
  int code = header >> 3;
  v.command_text =
      Debug_Format("CMD:0x%02X %s(%s)", code, Debug_SGBCommandName(code), Debug_SGBCommandPackets(code));
  static const char* const kMasks[4] = {"Normal", "Freeze", "Black", "Backdrop"};
  // A player count of zero is shown as 1, and a mask mode outside 0-3 as "Normal", which also
  // keeps the kMasks index in range.
  v.other_text = Debug_Format(
      "Players: %d\r\n\r\nScreen: %s\r\n\r\nAttraction: %d\r\nTest Speed: %d\r\n\r\nSGB Disabled: %d",
      s.player_count ? s.player_count : 1, kMasks[s.mask_mode >= 0 && s.mask_mode <= 3 ? s.mask_mode : 0],
      s.attraction_flag, s.test_speed, s.disabled);
}

void Debug_SGBViewRefresh() {
  if (!Debug_SGBViewActive()) return;
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  SGB_ViewState& v = Debug_SGBView;
  // A refresh goes back to the file the machine is using now, so a file picked with
  // Debug_SGBViewSetATF stays on show only until the next refresh.
  v.atf = std::clamp(s.current_atf, 0, 44);
  DrawBorder(v, s);
  DrawTiles(v, s);
  DrawATF(v, s);
  DrawPalettes(v, s);
  DrawTexts(v, s);
}

void Debug_SGBViewClickBorder(int x, int y) {
  // The bounds test keeps border_cell within 0-1023, which DrawBorder relies on when it indexes
  // the map.
  if (!Debug_SGBViewActive() || x < 0 || y < 0 || x >= 256 || y >= 256) return;
  Debug_SGBView.border_cell = (y / 8) * 32 + x / 8;
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawBorder(Debug_SGBView, s);
}

void Debug_SGBViewClickTiles(int x, int y) {
  if (!Debug_SGBViewActive() || x < 0 || y < 0 || x >= 128 || y >= 128) return;
  Debug_SGBView.border_tile = (y / 8) * 16 + x / 8;
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawTiles(Debug_SGBView, s);
}

void Debug_SGBViewSetTilePalette(int palette) {
  if (!Debug_SGBViewActive()) return;
  // Only 4-7 can be chosen, the palettes that CellPalette gives border cells.
  Debug_SGBView.tile_palette = std::clamp(palette, 4, 7);
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawTiles(Debug_SGBView, s);
}

void Debug_SGBViewSetATF(int atf) {
  if (!Debug_SGBViewActive()) return;
  Debug_SGBView.atf = std::clamp(atf, 0, 44);
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawATF(Debug_SGBView, s);
}

void Debug_SGBViewClickATF(int x, int y) {
  // Clicks outside the 160x144 picture are dropped, so atf_cell stays within 0-359, the cells of
  // one file.
  if (!Debug_SGBViewActive() || x < 0 || y < 0 || x >= 160 || y >= 144) return;
  Debug_SGBView.atf_cell = (y / 8) * 20 + x / 8;
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawATF(Debug_SGBView, s);
}

void Debug_SGBViewClickPalettes(int x, int y) {
  if (!Debug_SGBViewActive() || x < 0 || y < 0 || x >= 160 || y >= 80) return;
  int palette = y / 10, color = x / 10;
  if (palette < 4 && color >= 4) return;  // the screen palettes have four colours
  Debug_SGBView.palette_entry = palette * 16 + color;
  GB_DebugSGB s;
  GB_DebugGetSGB(&s);
  DrawPalettes(Debug_SGBView, s);
}
