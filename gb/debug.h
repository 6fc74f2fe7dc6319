// What the debugger windows read from the GB machine: registers, memory through the
// side-effect-free peek, the raw video memories, device counters and the SGB state.
// The single step is their only action on the machine.
#pragma once
#include <cstdint>

#include "gb/disassembler.h"

// GB_MemRead8 without side effects (the I/O registers show their read masks).
uint8_t GB_MemPeek8(uint16_t address);

struct GB_DebugCPU {
  uint16_t af, bc, de, hl, sp, pc;
  int ime;
  int state;  // 0 running, 1 halted, 2 stopped
};
void GB_DebugGetCPU(GB_DebugCPU* cpu);

// Raw memories, independent of the banks the CPU sees.
const uint8_t* GB_DebugVRAM();                   // 16 KB: bank 0, then bank 1
const uint8_t* GB_DebugOAM();                    // 40 sprites x 4 bytes
const uint8_t* GB_DebugPaletteRAM(int objects);  // GBC palette memory, 64 bytes
int GB_DebugDMGOnGBC();                          // a GBC running a monochrome game

struct GB_DebugDevices {
  int hdma_mode;              // 0 none, 1 general, 2 HBlank
  uint16_t hdma_source;       // FF51/FF52
  uint16_t hdma_destination;  // FF53/FF54 (offset in video RAM)
  int mbc;                    // controller kind number
  int rom_bank, ram_bank, ram_enable, mbc_mode;
  int double_speed;
  int32_t lcd_clocks;  // LCD clock counter
  int32_t timer_clocks, timer_period;
  int timer_enabled;
  int32_t div_clocks;
  int32_t serial_clocks, serial_period;
  int serial_active;
};
void GB_DebugGetDevices(GB_DebugDevices* devices);

// The Super Game Boy state the SGB viewer shows (valid while GB_SGBMode is on).
struct GB_DebugSGB {
  const uint16_t (*palettes)[16];             // 8 palettes; 0-3 screen, 4-7 border
  const uint8_t (*attribute_files)[20 * 18];  // 45 files, palette per cell
  int current_atf;
  int mask_mode;                      // 0 normal, 1 freeze, 2 black, 3 backdrop
  const uint8_t (*border_tiles)[32];  // 256 tiles, 4 bit planes
  const uint16_t* border_map;         // 32 x 32 entries
  const uint8_t (*packets)[16];       // 7 packets; byte 0 of packet 0 is the header
  int player_count, attraction_flag, test_speed, disabled;
};
void GB_DebugGetSGB(GB_DebugSGB* sgb);

// One CPU step (one instruction, interrupt dispatch or halted tick).
void GB_DebugStep();
