// The Super Game Boy: the packet receiver on P1 writes, the commands it carries
// (palettes, attribute files, mask, border, multiplayer) and the multiplayer P1 read.
// There is no SNES side: sound, SNES program transfers and jumps are only reported.
#include "gb/sgb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gb/devices.h"
#include "gb/lcd.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "shell/common.h"
#include "shell/console.h"

// P1 writes are assembled bit by bit into SGB_Receiver.packets, and the write that completes a
// command's last packet runs SGB_ExecuteCommand before it returns. The command handlers read their
// arguments from those packets, or bulk data that SGB_VRAMTransfer first copies into
// SGB_Receiver.transfer. They leave the result in SGB_VideoState, which the SGB line renderer
// reads on each line. The border is drawn only on request, so a handler that changes its tiles,
// map or colours must call SGB_DrawBorder itself.
SGB_VideoStateRecord SGB_VideoState;
SGB_ReceiverState SGB_Receiver;
// Owned here: null until a DATA_SND to bank 0 needs it, and freed by both SGB_Init and SGB_End.
uint8_t* SGB_DataSndImage = nullptr;

static const uint16_t default_greys[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};

void SGB_Init() {
  SGB_Receiver = SGB_ReceiverState{};
  // The real count is known only once the first packet's header has arrived; until then the
  // maximum stands in.
  SGB_Receiver.packets_expected = SGB_MAX_PACKETS;
  SGB_Receiver.attraction_flag = 1;
  free(SGB_DataSndImage);
  SGB_DataSndImage = nullptr;

  SGB_VideoStateRecord& v = SGB_VideoState;
  memset(&v, 0, sizeof v);
  v.mask_mode = MASK_NONE;
  v.current_atf = 0;
  for (int p = 0; p < 4; p++)
    for (int c = 0; c < 4; c++) v.palettes[p][c] = default_greys[c];
  // The 16 colours of a border palette take the four greys in runs of four: colours 0-3 are the
  // lightest, 12-15 black.
  for (int p = 4; p < SGB_PALETTES; p++)
    for (int c = 0; c < SGB_PALETTE_COLORS; c++) v.palettes[p][c] = default_greys[c / 4];
  for (int s = 0; s < SGB_SYSTEM_PALETTES; s++)
    for (int c = 0; c < 4; c++) v.system_palettes[s][c] = default_greys[c];
  // Attribute files, border tiles and map are all palette 0 / empty (cleared above).
  // The border is not drawn here: outside the game screen the frame buffers keep their
  // power-on black until a command draws it.
}

void SGB_End() {
  free(SGB_DataSndImage);
  SGB_DataSndImage = nullptr;
}

// ---------------------------------------------------------------------------
// Packet reception. A packet is a reset pulse (both lines low), 128 bits each sent as
// both lines high then one line low (P14 low = 0, P15 low = 1), and a 0 stop bit.

enum { P14 = GB_P1_SELECT_DPAD, P15 = GB_P1_SELECT_BUTTONS, P1_LINES = P14 | P15 };

// Begins a packet on a reset pulse. It continues the current command only if the previous packet
// ended well and more are due: with a count of 3, the pulses after packets 1 and 2 continue, and
// the one after packet 3 starts a new command.
static void start_packet() {
  SGB_ReceiverState& r = SGB_Receiver;
  r.receiving = 1;
  r.bit_ready = 0;
  r.bit_position = 0;
  r.byte_position = 0;
  const bool continues =
      r.last_packet_ok && r.packets_received >= 1 && r.packets_received < r.packets_expected;
  if (!continues) {
    // Received bits are ORed in, so bits of the previous command would show through without this.
    // It also makes packets that were not sent read as zeros.
    memset(r.packets, 0, sizeof r.packets);
    r.packets_received = 0;
    r.packets_expected = SGB_MAX_PACKETS;
  }
  // Stays clear until the stop bit is accepted, so one bad packet drops the whole command.
  r.last_packet_ok = 0;
}

static void reject_packet(const char* message) {
  Debug_DebugMsg("%s", message);
  SGB_Receiver.receiving = 0;
  SGB_Receiver.last_packet_ok = 0;  // the next reset pulse starts a new command
}

// Moves to the next player once each line has been low, in either order, and both are high again.
// With four players the sequence is 1, 2, 3, 0; with two it alternates between 1 and 0. A low P15
// shows as P14 alone being set, hence the crossed names below.
static void multiplayer_write(uint8_t lines) {
  SGB_ReceiverState& r = SGB_Receiver;
  if (lines == P1_LINES) {
    if (r.seen_p15_low && r.seen_p14_low) {
      r.current_player++;
      if (r.current_player > (r.player_count == 4 ? 3 : 1)) r.current_player = 0;
      r.seen_p15_low = 0;
      r.seen_p14_low = 0;
    }
  } else if (lines == P14) {
    r.seen_p15_low = 1;
  } else if (lines == P15) {
    r.seen_p14_low = 1;
  }
}

// One step of the receiver per write. Outside a packet a write can switch the player or start a
// packet; inside one, writes alternate between arming (both lines high) and delivering a bit.
void SGB_P1Write(uint8_t value) {
  SGB_ReceiverState& r = SGB_Receiver;
  if (r.disabled) return;
  const uint8_t lines = value & P1_LINES;

  if (!r.receiving) {
    // Reached only between packets, so the pulses of a packet never switch players. A write with
    // both lines low still goes on to start a packet.
    if (r.player_count != 0) {
      multiplayer_write(lines);
      if (lines == P1_LINES) return;
    }
    if (lines == 0) start_packet();
    return;
  }

  // Writes are ignored until both lines have gone high, so a low level written twice in a row
  // counts as one bit.
  if (!r.bit_ready) {
    if (lines == P1_LINES) r.bit_ready = 1;
    return;
  }
  r.bit_ready = 0;

  if (r.byte_position >= SGB_PACKET_BYTES) {
    // The stop bit: only P14 counts.
    if (lines & P14) {
      reject_packet("Corrupted SGB packet.");
      return;
    }
    r.receiving = 0;
    r.last_packet_ok = 1;
    // The header byte holds the command code in its upper five bits and the packet count in the
    // lower three: 0x51 is code 0x0A with one packet. A count of 0 never equals packets_received,
    // so that command is not run and the next reset pulse starts afresh.
    if (r.packets_received == 0) r.packets_expected = r.packets[0][0] & 7;
    r.packets_received++;
    if (r.packets_received == r.packets_expected) SGB_ExecuteCommand();
    return;
  }

  if (lines == 0 || lines == P1_LINES) {
    reject_packet("SGB warning - Unexpected operation. Corrupted SGB packet?");
    return;
  }
  // packets_received < packets_expected <= 7 here, so the slot exists.
  if (lines == P14) r.packets[r.packets_received][r.byte_position] |= (uint8_t)(1 << r.bit_position);
  // Bits arrive lowest first: 1, 0, 0, 0, 1, 0, 1, 0 gives 0x51.
  if (++r.bit_position == 8) {
    r.bit_position = 0;
    r.byte_position++;
  }
}

// ---------------------------------------------------------------------------
// Commands

enum {
  SGB_PAL01 = 0x00,
  SGB_PAL23 = 0x01,
  SGB_PAL03 = 0x02,
  SGB_PAL12 = 0x03,
  SGB_ATTR_BLK = 0x04,
  SGB_ATTR_LIN = 0x05,
  SGB_ATTR_DIV = 0x06,
  SGB_ATTR_CHR = 0x07,
  SGB_SOUND = 0x08,
  SGB_SOU_TRN = 0x09,
  SGB_PAL_SET = 0x0A,
  SGB_PAL_TRN = 0x0B,
  SGB_ATRC_EN = 0x0C,
  SGB_TEST_EN = 0x0D,
  SGB_ICON_EN = 0x0E,
  SGB_DATA_SND = 0x0F,
  SGB_DATA_TRN = 0x10,
  SGB_MLT_REG = 0x11,
  SGB_JUMP = 0x12,
  SGB_CHR_TRN = 0x13,
  SGB_PCT_TRN = 0x14,
  SGB_ATTR_TRN = 0x15,
  SGB_ATTR_SET = 0x16,
  SGB_MASK_EN = 0x17,
  SGB_OBJ_TRN = 0x18,
};

constexpr int DATA_BYTES = SGB_MAX_PACKETS * SGB_PACKET_BYTES;
constexpr int LAST_ATF = SGB_ATTRIBUTE_FILES - 1;

// Data byte n of the command: packet n / 16, byte n % 16 (byte 0 is the header).
static uint8_t data(int n) {
  if (n < 0 || n >= DATA_BYTES) return 0;
  return SGB_Receiver.packets[n / SGB_PACKET_BYTES][n % SGB_PACKET_BYTES];
}
static uint16_t data16(int n) { return (uint16_t)(data(n) | data(n + 1) << 8); }

// Little-endian, with n a byte offset. Unlike data() it has no range check, so callers must keep n
// + 1 inside the transfer buffer.
static uint16_t transfer16(int n) {
  return (uint16_t)(SGB_Receiver.transfer[n] | SGB_Receiver.transfer[n + 1] << 8);
}

// The attribute file in use, as a 20 x 18 grid.
static uint8_t* current_file() {
  return SGB_VideoState.attribute_files[std::clamp(SGB_VideoState.current_atf, 0, LAST_ATF)];
}
// Writes into the stored attribute file itself, so a change made by an ATTR command is still there
// when that file is selected again later.
static void set_cell(int x, int y, int palette) {
  if (x < 0 || x >= SGB_ATF_COLUMNS || y < 0 || y >= SGB_ATF_ROWS) return;
  current_file()[y * SGB_ATF_COLUMNS + x] = (uint8_t)(palette & 3);
}

// Bytes 1-2 are colour 0, shared by all the palettes; bytes 3-8 are colours 1-3 of palette a and
// bytes 9-14 those of b. The border can be redrawn before colours 1-3 are set because it uses
// palettes 4-7 only, where just colour 0 changes.
static void set_palette_pair(int a, int b) {
  uint16_t* pa = SGB_VideoState.palettes[a];
  uint16_t* pb = SGB_VideoState.palettes[b];
  uint16_t colour0 = data16(1);
  for (int p = 0; p < SGB_PALETTES; p++) SGB_VideoState.palettes[p][0] = colour0;
  SGB_DrawBorder();
  for (int c = 1; c <= 3; c++) {
    pa[c] = data16(1 + 2 * c);
    pb[c] = data16(7 + 2 * c);
  }
}

// Every cell is tested against the block, so no coordinate can take a write outside
// the file, and a block reaching past the screen is cut at its edge.
static void attr_blk() {
  // Each set takes six bytes from byte 2 on, so the eighteenth ends at byte 109.
  int sets = std::min<int>(data(1), 18);
  for (int s = 0; s < sets; s++) {
    int at = 2 + 6 * s;
    int control = data(at), palettes = data(at + 1);
    int x1 = data(at + 2), y1 = data(at + 3), x2 = data(at + 4), y2 = data(at + 5);
    int inside = palettes & 3, line = (palettes >> 2) & 3, outside = (palettes >> 4) & 3;
    bool in_bit = control & 1, line_bit = control & 2, out_bit = control & 4;
    // The frame is also painted without its own bit when just one of inside and outside is chosen,
    // and then takes that side's palette: control 1 gives it the inside palette, control 4 the
    // outside one. Control 5 leaves the frame cells as they were.
    bool frame = line_bit || (in_bit != out_bit);
    int frame_palette = (in_bit && out_bit) ? line : in_bit ? inside : outside;
    for (int y = 0; y < SGB_ATF_ROWS; y++)
      for (int x = 0; x < SGB_ATF_COLUMNS; x++) {
        bool column_in = x >= x1 && x <= x2, row_in = y >= y1 && y <= y2;
        bool on_frame = ((y == y1 || y == y2) && column_in) || ((x == x1 || x == x2) && row_in);
        if (frame && on_frame)
          set_cell(x, y, frame_palette);
        else if (in_bit && x > x1 && x < x2 && y > y1 && y < y2)
          set_cell(x, y, inside);
        else if (out_bit && !column_in && !row_in)
          set_cell(x, y, outside);
      }
  }
}

static void attr_lin() {
  // One byte per line from byte 2, the last possible one being byte 111. Bit 7 picks a row, bits
  // 5-6 hold the palette and bits 0-4 the number: 0xC3 paints row 3 with palette 2. Where lines
  // cross, the later one wins.
  int lines = std::min<int>(data(1), 110);
  for (int i = 0; i < lines; i++) {
    int b = data(2 + i);
    int palette = (b >> 5) & 3, number = b & 0x1F;
    if (b & 0x80) {
      int y = std::min(number, SGB_ATF_ROWS - 1);
      for (int x = 0; x < SGB_ATF_COLUMNS; x++) set_cell(x, y, palette);
    } else {
      int x = std::min(number, SGB_ATF_COLUMNS - 1);
      for (int y = 0; y < SGB_ATF_ROWS; y++) set_cell(x, y, palette);
    }
  }
}

// Splits the grid at one row or column. With byte 1 = 0x64 and position 5, rows 0-4 get palette 1,
// row 5 palette 2 and the rows below palette 0. A position past the edge gives every cell the
// "before" palette.
static void attr_div() {
  int b = data(1), position = data(2);
  int after = b & 3, before = (b >> 2) & 3, on = (b >> 4) & 3;
  bool by_rows = b & 0x40;
  for (int y = 0; y < SGB_ATF_ROWS; y++)
    for (int x = 0; x < SGB_ATF_COLUMNS; x++) {
      int k = by_rows ? y : x;
      set_cell(x, y, k < position ? before : k == position ? on : after);
    }
}

static void attr_chr() {
  int x = std::min<int>(data(1), SGB_ATF_COLUMNS - 1);
  int y = std::min<int>(data(2), SGB_ATF_ROWS - 1);
  // 360 cells fill the grid once; further values would wrap round and overwrite the first ones.
  int count = std::min(data16(3), (uint16_t)(SGB_ATF_COLUMNS * SGB_ATF_ROWS));
  bool along_rows = data(5) == 0;
  for (int i = 0; i < count; i++) {
    // The position advances before each write, so the first value lands after (x, y).
    if (along_rows) {
      if (++x >= SGB_ATF_COLUMNS) {
        x = 0;
        if (++y >= SGB_ATF_ROWS) y = 0;
      }
    } else {
      if (++y >= SGB_ATF_ROWS) {
        y = 0;
        if (++x >= SGB_ATF_COLUMNS) x = 0;
      }
    }
    // Four palettes to a byte, highest bits first: value 5 is in bits 4-5 of byte 7.
    int palette = (data(6 + i / 4) >> (6 - 2 * (i % 4))) & 3;
    set_cell(x, y, palette);
  }
}

// System palette numbers are 9 bits: higher bits are ignored.
static const uint16_t* system_palette(int number) { return SGB_VideoState.system_palettes[number & 0x1FF]; }

static void set_current_atf(int number) { SGB_VideoState.current_atf = std::min(number & 0x3F, LAST_ATF); }

static void pal_set() {
  for (int p = 0; p < 4; p++) {
    const uint16_t* sys = system_palette(data16(1 + 2 * p));
    for (int c = 0; c < 4; c++) SGB_VideoState.palettes[p][c] = sys[c];
  }
  // Must follow the copy above, which gave palettes 1-3 their own colour 0; palette 0's now
  // replaces it everywhere, the border palettes included.
  for (int p = 1; p < SGB_PALETTES; p++) SGB_VideoState.palettes[p][0] = SGB_VideoState.palettes[0][0];
  SGB_DrawBorder();
  // Bit 6 lifts the mask and bit 7 selects the attribute file in the low six bits: 0xC5 does both,
  // with file 5. Without bit 7 the file number is ignored.
  int b = data(9);
  if (b & 0x40) SGB_VideoState.mask_mode = MASK_NONE;
  if (b & 0x80) set_current_atf(b);
}

static void data_snd() {
  int address = data16(1), bank = data(3), count = data(4);
  if (bank != 0) {
    Debug_DebugMsg("SGB DATA_SND warning - Wrote to bank %02xh", bank);
  } else if (address > 0x1FFF) {
    Debug_DebugMsg("SGB DATA_SND warning - %04xh bank 0, %d Bytes", address, count);
  } else {
    // Allocated zeroed on the first write that needs it; if that fails, the write is dropped. At
    // most 11 bytes are stored, as bytes 5-15 of the packet hold the data.
    if (!SGB_DataSndImage) SGB_DataSndImage = (uint8_t*)calloc(SGB_DATA_SND_BYTES, 1);
    if (!SGB_DataSndImage) return;
    for (int i = 0; i < std::min(count, 11) && address + i < SGB_DATA_SND_BYTES; i++)
      SGB_DataSndImage[address + i] = data(5 + i);
  }
}

static void mlt_reg() {
  SGB_ReceiverState& r = SGB_Receiver;
  int b = data(1);
  if (b == 0) {
    r.player_count = 0;
    r.current_player = 0;
    return;
  }
  // Other values keep the player count but still restart the switching below. The seen flags are
  // cleared so that a line that was low before the command cannot count towards the next switch.
  if (b == 1) r.player_count = 2;
  if (b == 3) r.player_count = 4;
  r.seen_p15_low = 0;
  r.seen_p14_low = 0;
  r.current_player = 1;
}

static void icon_en() {
  int b = data(1);
  if (!(b & 1)) {
    Debug_DebugMsg("SGB ICON_EN command - Default palettes\nNot emulated");
    for (int p = 0; p < 4; p++)
      for (int c = 0; c < 4; c++) SGB_VideoState.palettes[p][c] = GB_DMGShades[c];
  }
  if (b & 4) {
    // From here on SGB_P1Write returns at once, so neither packets nor player switches are handled
    // until SGB_Init resets the receiver.
    SGB_Receiver.disabled = 1;
    Debug_DebugMsg("SGB ICON_EN command - SGB disabled!");
  }
}

static void obj_trn() {
  int b = data(1);
  if (b & 1) Debug_DebugMsg("SGB OBJ_TRN warning - OBJ mode not emulated.");
  if (b & 2) {
    for (int p = 0; p < 4; p++) {
      // Each 16-colour palette is joined from four consecutive system palettes: start 10 takes
      // colours 0-3 from palette 10 and 12-15 from palette 13. Numbers past 511 wrap to 0.
      int start = data16(2 + 2 * p);
      for (int c = 0; c < SGB_PALETTE_COLORS; c++)
        SGB_VideoState.palettes[4 + p][c] = system_palette(start + c / 4)[c % 4];
    }
    SGB_DrawBorder();  // palettes 4-7 also colour the border
  }
}

// Collects the tile data behind the top left 20 x 18 cells of the background map, row by row,
// until the buffer is full. Scrolling plays no part, and BGP only causes a message, since raw tile
// bytes are copied rather than shades. The handlers must call it before they read the buffer.
void SGB_VRAMTransfer() {
  const uint8_t* io = GB_Memory.io;
  if (io[GB_IO_BGP] != 0xE4) Debug_DebugMsg("SGB data transfer, BGP != 0xE4");
  const uint8_t lcdc = io[GB_IO_LCDC];
  const int map = (lcdc & GB_LCDC_BG_MAP) ? 0x1C00 : 0x1800;
  const uint8_t* vram = GB_Memory.vram;  // bank 0
  int out = 0;
  for (int row = 0; row < 18 && out < SGB_TRANSFER_BYTES; row++)
    for (int column = 0; column < 20 && out < SGB_TRANSFER_BYTES; column++) {
      int n = vram[map + row * 32 + column];
      // With signed numbering, tile 0 is at VRAM offset 0x1000 and tile 128 at 0x800.
      int tile = (lcdc & GB_LCDC_TILE_DATA) ? n * 16 : 0x800 + ((n + 128) & 0xFF) * 16;
      memcpy(SGB_Receiver.transfer + out, vram + tile, 16);
      out += 16;
    }
}

static void unknown_command(int code) {
  const SGB_ReceiverState& r = SGB_Receiver;
  Debug_DebugMsg("Unknown command: %02x, Packets: %02x", code, r.packets[0][0] & 7);
  for (int p = 0; p < r.packets_received && p < SGB_MAX_PACKETS; p++) {
    const uint8_t* b = r.packets[p];
    Debug_DebugMsg("%02x%02x %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x", b[0], b[1],
                   b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  }
}

void SGB_ExecuteCommand() {
  SGB_VideoStateRecord& v = SGB_VideoState;
  SGB_ReceiverState& r = SGB_Receiver;
  const int code = r.packets[0][0] >> 3;
  switch (code) {
    case SGB_PAL01:
      set_palette_pair(0, 1);
      break;
    case SGB_PAL23:
      set_palette_pair(2, 3);
      break;
    case SGB_PAL03:
      set_palette_pair(0, 3);
      break;
    case SGB_PAL12:
      set_palette_pair(1, 2);
      break;
    case SGB_ATTR_BLK:
      attr_blk();
      break;
    case SGB_ATTR_LIN:
      attr_lin();
      break;
    case SGB_ATTR_DIV:
      attr_div();
      break;
    case SGB_ATTR_CHR:
      attr_chr();
      break;
    case SGB_SOUND:
    case SGB_SOU_TRN:
      break;  // no SNES sound
    case SGB_PAL_SET:
      pal_set();
      break;
    case SGB_PAL_TRN:
      SGB_VRAMTransfer();
      // Eight bytes per palette: colour 2 of palette 3 is at byte 28.
      for (int k = 0; k < SGB_SYSTEM_PALETTES; k++)
        for (int c = 0; c < 4; c++) v.system_palettes[k][c] = transfer16(8 * k + 2 * c);
      break;
    case SGB_ATRC_EN:
      r.attraction_flag = data(1);
      break;
    case SGB_TEST_EN:
      r.test_speed = data(1);
      break;
    case SGB_ICON_EN:
      icon_en();
      break;
    case SGB_DATA_SND:
      data_snd();
      break;
    case SGB_DATA_TRN:
      Debug_DebugMsg("SGB DATA_TRN warning - Wrote to %04x, bank %02xh", data16(1), data(3));
      break;
    case SGB_MLT_REG:
      mlt_reg();
      break;
    case SGB_JUMP:
      Debug_DebugMsg("SGB JUMP command - Not emulated");
      break;
    case SGB_CHR_TRN:
      SGB_VRAMTransfer();
      // Bit 0 of the argument selects where the tiles go, from tile 0 or from tile 128, so each
      // half of the set needs its own command.
      memcpy(v.border_tiles[(data(1) & 1) ? 128 : 0], r.transfer, SGB_TRANSFER_BYTES);
      SGB_DrawBorder();
      break;
    case SGB_PCT_TRN:
      SGB_VRAMTransfer();
      for (int k = 0; k < SGB_BORDER_MAP_SIZE; k++) v.border_map[k] = transfer16(2 * k);
      // The border colours start at 0x800, 16 to a palette: entry 20, at 0x828, is colour 4 of
      // palette 5.
      for (int m = 0; m < 64; m++) v.palettes[4 + m / 16][m % 16] = transfer16(0x800 + 2 * m);
      SGB_DrawBorder();
      break;
    case SGB_ATTR_TRN:
      SGB_VRAMTransfer();
      // A packed file is 90 bytes, four cells to a byte with the leftmost on top: 0x1B unpacks to
      // 0, 1, 2, 3. The stored form has one byte per cell, as set_cell and the renderer index it.
      for (int k = 0; k < SGB_ATTRIBUTE_FILES; k++)
        for (int i = 0; i < 90; i++)
          for (int j = 0; j < 4; j++)
            v.attribute_files[k][4 * i + j] = (uint8_t)((r.transfer[90 * k + i] >> (6 - 2 * j)) & 3);
      break;
    case SGB_ATTR_SET:
      if (data(1) & 0x40) v.mask_mode = MASK_NONE;
      set_current_atf(data(1));
      break;
    case SGB_MASK_EN: {
      int mode = data(1);
      // A mode outside the known range lifts the mask.
      v.mask_mode = (mode >= MASK_FREEZE && mode <= MASK_COLOR0) ? mode : MASK_NONE;
      break;
    }
    case SGB_OBJ_TRN:
      obj_trn();
      break;
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
      unknown_command(code);
      break;
    default:
      break;  // 0x19, 0x1E, 0x1F: ignored
  }
}

// With both lines high in multiplayer mode the game reads the current player's number instead of
// keys: 0xFF for player 0 down to 0xFC for player 3. P1 itself is left unchanged then, whereas a
// key read is stored back into it.
uint8_t SGB_P1Read() {
  uint8_t& p1 = GB_Memory.io[GB_IO_P1];
  const SGB_ReceiverState& r = SGB_Receiver;
  if (r.player_count != 0 && (p1 & P1_LINES) == P1_LINES) return (uint8_t)(0xFF - r.current_player);
  int player = r.player_count ? (r.current_player & 3) : 0;
  p1 = GB_JoypadRead(p1, Input_KeyState[player]);
  return p1;
}
