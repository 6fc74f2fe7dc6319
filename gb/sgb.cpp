// The Super Game Boy state: palettes, attribute files, mask, border and the packet
// receiver, with their power-on values. The packet protocol and the commands that
// fill this state arrive through SGB_P1Write.
#include "gb/sgb.h"

#include <cstdlib>
#include <cstring>

#include "gb/devices.h"
#include "gb/memory.h"
#include "shell/common.h"

SGB_VideoStateRecord SGB_VideoState;
SGB_ReceiverState SGB_Receiver;
uint8_t* SGB_DataSndImage = nullptr;

static const uint16_t default_greys[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};

void SGB_Init() {
  SGB_Receiver = SGB_ReceiverState{};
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

// Packet reception is completed by the SGB command processor; until then P1 writes
// only select the joypad lines (stored by the I/O write path).
void SGB_P1Write(uint8_t) {}

uint8_t SGB_P1Read() {
  uint8_t& p1 = GB_Memory.io[GB_IO_P1];
  const SGB_ReceiverState& r = SGB_Receiver;
  if (r.player_count != 0 && (p1 & 0x30) == 0x30) return (uint8_t)(0xFF - r.current_player);
  int player = r.player_count ? (r.current_player & 3) : 0;
  p1 = GB_JoypadRead(p1, Input_KeyState[player]);
  return p1;
}
