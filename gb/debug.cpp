// The debugger's view of the GB machine (gb/debug.h).
#include "gb/debug.h"

#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/sgb.h"

void GB_DebugGetCPU(GB_DebugCPU* cpu) {
  const GB_CPURegistersState& r = GB_CPURegisters;
  cpu->af = r.af.w;
  cpu->bc = r.bc.w;
  cpu->de = r.de.w;
  cpu->hl = r.hl.w;
  cpu->sp = r.sp;
  cpu->pc = r.pc;
  cpu->ime = r.ime;
  // The halt bug changes only the next opcode fetch and the CPU keeps executing, so the debugger's
  // three states show it as running.
  cpu->state = r.state == CPU_HALT_BUG ? CPU_RUNNING : r.state;
}

// These accessors return pointers into the live memories, so a viewer sees later changes without
// asking again.
const uint8_t* GB_DebugVRAM() { return GB_Memory.vram; }
const uint8_t* GB_DebugOAM() { return GB_Memory.oam; }
const uint8_t* GB_DebugPaletteRAM(int objects) { return objects ? GB_OBJPaletteRAM : GB_BGPaletteRAM; }
int GB_DebugDMGOnGBC() { return GB_Memory.dmg_on_gbc; }

// Nothing is caught up first: clocks still in pending_clocks are missing from the counters shown
// here.
void GB_DebugGetDevices(GB_DebugDevices* d) {
  const uint8_t* io = GB_Memory.io;
  d->hdma_mode = GB_Devices.hdma_mode;
  // hdma_copy_block writes the advanced addresses back, so during a transfer this is the next
  // block's source.
  d->hdma_source = static_cast<uint16_t>(io[GB_IO_HDMA1] << 8 | io[GB_IO_HDMA2]);
  d->hdma_destination = static_cast<uint16_t>((io[GB_IO_HDMA3] << 8 | io[GB_IO_HDMA4]) & 0x1FF0);
  d->mbc = GB_CartridgeInfo.mbc;
  d->rom_bank = GB_Memory.rom_bank;
  d->ram_bank = GB_Memory.ram_bank;
  d->ram_enable = GB_Memory.ram_enable;
  d->mbc_mode = GB_MBC.mode;
  d->double_speed = GB_CPURegisters.double_speed;
  d->lcd_clocks = GB_LCD.clock_counter;
  // The timer and DIV are views of the system counter: their counts within a period.
  static const int32_t timer_periods[4] = {1024, 16, 64, 256};
  const uint8_t tac = GB_Memory.io[GB_IO_TAC];
  // Each period is 2 << timer_bit() for the same TAC value (bit 9 gives 1024), so the two tables
  // must agree.
  d->timer_period = timer_periods[tac & 3];
  // The mask works because the periods are powers of two: counter 0x1234 with period 64 gives 52.
  d->timer_clocks = (int32_t)(GB_Devices.system_counter & (uint32_t)(d->timer_period - 1));
  d->timer_enabled = (tac & GB_TAC_ENABLE) ? 1 : 0;
  d->div_clocks = (int32_t)(GB_Devices.system_counter & 0xFF);
  d->serial_clocks = GB_Devices.serial_clocks;
  d->serial_period = GB_Devices.serial_period;
  d->serial_active = GB_Devices.serial_active;
}

// The tables are handed out as pointers to live state, while the plain numbers are copies that age
// until the next call.
void GB_DebugGetSGB(GB_DebugSGB* s) {
  const SGB_VideoStateRecord& v = SGB_VideoState;
  s->palettes = v.palettes;
  s->attribute_files = v.attribute_files;
  s->current_atf = v.current_atf;
  s->mask_mode = v.mask_mode;
  s->border_tiles = v.border_tiles;
  s->border_map = v.border_map;
  s->packets = SGB_Receiver.packets;
  s->player_count = SGB_Receiver.player_count;
  s->attraction_flag = SGB_Receiver.attraction_flag;
  s->test_speed = SGB_Receiver.test_speed;
  s->disabled = SGB_Receiver.disabled;
}

void GB_DebugStep() { GB_CPUStep(); }
