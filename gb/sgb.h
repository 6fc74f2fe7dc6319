// The Super Game Boy: what the game sets up through P1 packets (palettes, attribute
// files, mask, border, multiplayer) and the receiver of those packets. The SGB
// renderer reads SGB_Video; the packet protocol fills it.
#pragma once
#include <cstdint>

enum SGB_MaskModeValue { MASK_NONE = 0, MASK_FREEZE = 1, MASK_BLACK = 2, MASK_COLOR0 = 3 };

enum {
  SGB_PALETTES = 8,
  SGB_PALETTE_COLORS = 16,
  SGB_SYSTEM_PALETTES = 512,
  SGB_ATTRIBUTE_FILES = 45,
  SGB_ATF_COLUMNS = 20,
  SGB_ATF_ROWS = 18,
  SGB_BORDER_TILES = 256,
  SGB_BORDER_TILE_BYTES = 32,
  SGB_BORDER_MAP_SIZE = 32 * 32,
  SGB_PACKET_BYTES = 16,
  SGB_MAX_PACKETS = 7,
  SGB_TRANSFER_BYTES = 4096,
  SGB_DATA_SND_BYTES = 8192,
};

// Border map entry bits.
enum {
  SGB_MAP_TILE = 0x00FF,
  SGB_MAP_PALETTE_SHIFT = 10,
  SGB_MAP_PALETTE = 0x1C00,
  SGB_MAP_FLIP_X = 0x4000,
  SGB_MAP_FLIP_Y = 0x8000,
};

// What the SGB renderer draws from. Colours are BGR555 as the game sends them.
struct SGB_VideoStateRecord {
  uint16_t palettes[SGB_PALETTES][SGB_PALETTE_COLORS];  // 0-3 game screen (4 colours), 4-7 border
  uint16_t system_palettes[SGB_SYSTEM_PALETTES][4];     // loaded by PAL_TRN, used by PAL_SET/OBJ_TRN
  uint8_t attribute_files[SGB_ATTRIBUTE_FILES][SGB_ATF_COLUMNS * SGB_ATF_ROWS];  // palette 0-3 per cell
  int current_atf;                                                // the file that colours the screen (0-44)
  int mask_mode;                                                  // SGB_MaskModeValue
  uint8_t border_tiles[SGB_BORDER_TILES][SGB_BORDER_TILE_BYTES];  // 4 bit planes, planar rows
  uint16_t border_map[SGB_BORDER_MAP_SIZE];                       // 32 x 32 entries, rows 0-27 used
};
extern SGB_VideoStateRecord SGB_VideoState;

// The packet receiver and the multiplayer state.
struct SGB_ReceiverState {
  int receiving;                                       // between a reset pulse and the stop bit
  int bit_ready;                                       // both lines went high: the next write carries a bit
  int bit_position;                                    // 0-7 within the current byte
  int byte_position;                                   // 0-16 within the current packet
  int packets_received;                                // packets of the current command so far
  int packets_expected;                                // from the header (7 until it is read)
  int last_packet_ok;                                  // the previous packet ended with a correct stop bit
  uint8_t packets[SGB_MAX_PACKETS][SGB_PACKET_BYTES];  // byte 0 of packet 0 is the header
  uint8_t transfer[SGB_TRANSFER_BYTES];                // filled by the VRAM transfer
  int disabled;                                        // ICON_EN turned packet decoding off
  int player_count;                                    // 0 (single), 2 or 4
  int current_player;                                  // 0-3
  int seen_p15_low;     // P1 written with bits 5-4 = 01 since the last player change
  int seen_p14_low;     // P1 written with bits 5-4 = 10 since the last player change
  int attraction_flag;  // last ATRC_EN value
  int test_speed;       // last TEST_EN value
};
extern SGB_ReceiverState SGB_Receiver;
extern uint8_t* SGB_DataSndImage;  // 8 KB written by DATA_SND (allocated on first use), or null

// Power-on state (when the cartridge runs in SGB mode).
void SGB_Init();
void SGB_End();
// Every write to FF00 in SGB mode, before the select bits are stored.
void SGB_P1Write(uint8_t value);
// The FF00 read in SGB mode.
uint8_t SGB_P1Read();
// Runs the command in SGB_Receiver.packets once its last packet has arrived.
void SGB_ExecuteCommand();
// Copies 4096 bytes of tiles, as the background map shows them, into SGB_Receiver.transfer.
void SGB_VRAMTransfer();
