// The GB bus: region decoding, the boot ROM overlay, the I/O register file with each
// register's read value and write side effect, and the power-on register values.
#include "gb/memory.h"

#include <cstdlib>
#include <cstring>

#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/mbc.h"
#include "gb/render.h"
#include "gb/sgb.h"
#include "gb/sound.h"
#include "shell/common.h"
#include "shell/config.h"

GB_MemoryState GB_Memory;
// The maps hold pointers worked out from GB_Memory's bank numbers, so code that replaces or
// restores those numbers must call GB_MemUpdateMap before the bus is used again.
GB_MemoryHost GB_MemHost;

void GB_RandomFill(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) data[i] = (uint8_t)(rand() & 0xFF);
}

// ---------------------------------------------------------------------------
// Bank selection and the fast map

void GB_MemUpdateMap() {
  GB_MemoryHost& h = GB_MemHost;
  GB_MemoryState& m = GB_Memory;
  // Slots not filled below stay null and take the slow path: 0xA, 0xB and 0xF both ways, and
  // 0x0-0x7 for writes, so a write to ROM addresses reaches the cartridge controller instead of
  // changing the image.
  for (int i = 0; i < 16; i++) h.read_map[i] = h.write_map[i] = nullptr;
  if (h.rom) {
    uint8_t* bank0 = h.rom + (size_t)m.rom_bank0 * GB_ROM_BANK_SIZE;
    // With rom_bank 5 the bank starts at file offset 0x14000; a read of 0x6123 uses slot 6, which
    // is bank + 0x2000, and so lands on 0x16123.
    uint8_t* bank = h.rom + (size_t)m.rom_bank * GB_ROM_BANK_SIZE;
    for (int i = 0; i < 4; i++) {
      h.read_map[i] = bank0 + i * 0x1000;
      h.read_map[4 + i] = bank + i * 0x1000;
    }
    // The boot ROM overlays parts of 0x0000-0x08FF: that region takes the slow path.
    if (m.boot_rom_mapped) h.read_map[0] = nullptr;
  }
  // A count of zero or more means a DMA is running. The map has to be rebuilt when one starts and
  // when it ends, or reads would keep using the wrong path.
  const bool oam_dma = GB_Devices.oam_dma_clocks >= 0;
  uint8_t* vram = m.vram + m.vram_bank * GB_VRAM_BANK_SIZE;
  h.read_map[0x8] = h.write_map[0x8] = vram;
  h.read_map[0x9] = h.write_map[0x9] = vram + 0x1000;
  h.read_map[0xC] = h.write_map[0xC] = m.wram[0];
  h.read_map[0xD] = h.write_map[0xD] = m.wram[m.wram_bank];
  // Only the echo of bank 0 can be mapped directly. The echo of the switchable bank shares block
  // 0xF with OAM, I/O and high RAM, so it is decoded byte by byte.
  h.read_map[0xE] = h.write_map[0xE] = m.wram[0];
  // While an OAM DMA runs every read takes the slow path, which knows its bus conflict.
  if (oam_dma)
    for (int i = 0; i < 16; i++) h.read_map[i] = nullptr;
}

void GB_MemSetRomBank(int bank) {
  // The mask works because the bank count is a power of two: with 64 banks, a request for bank 70
  // gives 70 & 63 = 6.
  GB_Memory.rom_bank = bank & (GB_MemHost.rom_banks - 1);
  GB_MemUpdateMap();
}

void GB_MemSetRomBank0(int bank) {
  GB_Memory.rom_bank0 = bank & (GB_MemHost.rom_banks - 1);
  GB_MemUpdateMap();
}

// No map update is needed here: 0xA000-0xBFFF is not mapped directly, and GB_MemRamBank works out
// its pointer from ram_bank on each call. That pointer goes stale once the bank changes.
void GB_MemSetRamBank(int bank) {
  // With no external RAM there is no bank table to index: keep bank 0.
  GB_Memory.ram_bank = GB_MemHost.ram_banks ? (bank & (GB_MemHost.ram_banks - 1)) : 0;
}

uint8_t* GB_MemRamBank() {
  if (!GB_MemHost.ram || GB_MemHost.ram_banks == 0) return nullptr;
  return GB_MemHost.ram + (size_t)GB_Memory.ram_bank * GB_RAM_BANK_SIZE;
}

// ---------------------------------------------------------------------------
// Slow paths

static int after_oam_index(uint16_t address) {
  int index = address - 0xFEA0;
  // Addresses past the 0x30 stored bytes fold onto the last sixteen: 0xFED5 gives index 0x35,
  // which is too large, so it becomes 0x05 + 0x20 = 0x25, the same byte as 0xFEC5.
  return index < GB_AFTER_OAM_SIZE ? index : (address & 0x0F) + 0x20;
}

// OAM is shared with the LCD and the OAM DMA: its accesses see both at their clock.
uint8_t GB_MemReadSlow(uint16_t address) {
  if (GB_Devices.oam_dma_clocks >= 0 || (address & 0xFF00) == 0xFE00) {
    // Catching up comes before the conflict test, so that the test sees the DMA's progress at this
    // clock and not at the last synchronisation.
    GB_DevicesCatchUp();
    if (GB_OAMDMABlocks(address)) return 0xFF;
  }
  return GB_MemReadBus(address);
}

uint8_t GB_MemReadBus(uint16_t address) {
  GB_MemoryState& m = GB_Memory;
  switch (address >> 12) {
    case 0x0: case 0x1: case 0x2: case 0x3: {
      if (m.boot_rom_mapped && GB_MemHost.boot_rom) {
        // A GBC boot ROM leaves a hole at 0x100-0x1FF, where the cartridge shows through: 0x0150
        // reads the cartridge, 0x0250 the boot ROM. The size test below also lets an image that is
        // too short fall through to the cartridge.
        bool boot = address < GB_BOOT_ROM_DMG_SIZE ||
                    (GB_HardwareType == HW_GBC && address >= 0x200 && address < GB_BOOT_ROM_GBC_SIZE);
        if (boot && address < GB_MemHost.boot_rom_size) return GB_MemHost.boot_rom[address];
      }
      if (!GB_MemHost.rom) return 0xFF;
      return GB_MemHost.rom[(size_t)m.rom_bank0 * GB_ROM_BANK_SIZE + address];
    }
    case 0x4: case 0x5: case 0x6: case 0x7:
      if (!GB_MemHost.rom) return 0xFF;
      return GB_MemHost.rom[(size_t)m.rom_bank * GB_ROM_BANK_SIZE + (address - 0x4000)];
    case 0x8: case 0x9:
      return m.vram[m.vram_bank * GB_VRAM_BANK_SIZE + (address - 0x8000)];
    case 0xA: case 0xB:
      return GB_CartRead(address);
    case 0xC:
      return m.wram[0][address & 0xFFF];
    case 0xD:
      return m.wram[m.wram_bank][address & 0xFFF];
    case 0xE:
      return m.wram[0][address & 0xFFF];
    default:
      break;
  }
  // The tests run from the highest region down, so each needs only its lower bound. Changing their
  // order would let one region swallow another.
  if (address >= 0xFF80) return m.hram[address - 0xFF80];  // 0xFFFF is IE
  if (address >= 0xFF00) return GB_IORegisterRead8(address);
  if (address >= 0xFEA0) return GB_HardwareType == HW_GBC ? m.after_oam[after_oam_index(address)] : 0xFF;
  if (address >= 0xFE00) return m.oam[address - 0xFE00];
  return m.wram[m.wram_bank][address & 0xFFF];  // echo of 0xD000-0xDDFF
}

uint16_t GB_MemRead16Slow(uint16_t address) {
  // The cast wraps the address, so a word read at 0xFFFF takes its high byte from 0x0000.
  return (uint16_t)(GB_MemRead8(address) | GB_MemRead8((uint16_t)(address + 1)) << 8);
}

void GB_MemWrite16Slow(uint16_t address, uint16_t value) {
  // Each byte looks up the map for itself, so a low byte that switches a bank has already taken
  // effect when the high byte is written.
  GB_MemWrite8(address, (uint8_t)value);
  GB_MemWrite8((uint16_t)(address + 1), (uint8_t)(value >> 8));
}

// The debugger's read: what GB_MemRead8 returns, without its one side effect (a P1
// read stores the joypad lines it computes). In SGB mode the stored P1 is shown.
uint8_t GB_MemPeek8(uint16_t address) {
  if (address == 0xFF00) {
    uint8_t p1 = GB_Memory.io[GB_IO_P1];
    return GB_SGBMode ? p1 : GB_JoypadRead(p1, Input_KeyState[0]);
  }
  return GB_MemReadBus(address);  // memory as it is, whatever an OAM DMA is doing
}

void GB_MemWriteSlow(uint16_t address, uint8_t value) {
  GB_MemoryState& m = GB_Memory;
  switch (address >> 12) {
    case 0x0: case 0x1: case 0x2: case 0x3: case 0x4: case 0x5: case 0x6: case 0x7:
    case 0xA: case 0xB:
      // One handler takes both kinds of write: controller commands in the ROM range and data for
      // 0xA000-0xBFFF. It has to tell them apart by address.
      GB_CartWrite(address, value);
      return;
    case 0x8: case 0x9:
      m.vram[m.vram_bank * GB_VRAM_BANK_SIZE + (address - 0x8000)] = value;
      return;
    case 0xC: case 0xE:
      m.wram[0][address & 0xFFF] = value;
      return;
    case 0xD:
      m.wram[m.wram_bank][address & 0xFFF] = value;
      return;
    default:
      break;
  }
  if (address >= 0xFF80) {
    if (address == 0xFFFF) {
      // IE is the one high RAM byte with side effects. The devices run up to this clock under the
      // old mask, then the new mask is stored, and only then is the STAT interrupt checked against
      // it.
      GB_DevicesCatchUp();
      m.hram[GB_HRAM_IE] = value;
      GB_StatInterruptCheck();
      return;
    }
    m.hram[address - 0xFF80] = value;
  } else if (address >= 0xFF00) {
    GB_IORegisterWrite8(address, value);
  } else if (address >= 0xFEA0) {
    if (GB_HardwareType == HW_GBC) m.after_oam[after_oam_index(address)] = value;
  } else if (address >= 0xFE00) {
    GB_DevicesCatchUp();
    // A write that conflicts with a running OAM DMA is dropped.
    if (!GB_OAMDMABlocks(address)) m.oam[address - 0xFE00] = value;
  } else {
    m.wram[m.wram_bank][address & 0xFFF] = value;  // echo of 0xD000-0xDDFF
  }
}

// ---------------------------------------------------------------------------
// I/O registers

uint8_t GB_IORegisterRead8(uint16_t address) {
  uint8_t* io = GB_Memory.io;
  int reg = address & 0x7F;
  const bool gbc = GB_GBCMode != 0;
  const bool colour_hw = GB_HardwareType == HW_GBC || GB_HardwareType == HW_GBA;
  // Timer, LCD and interrupt bytes in io are only as fresh as the last catch-up, so it must come
  // before any of them is read.
  GB_DevicesCatchUp();
  if (reg >= GB_IO_NR10 && reg < GB_IO_LCDC) {
    GB_SoundSync();
    return GB_SoundRegisterRead(address);
  }
  switch (reg) {
    case GB_IO_P1:
      if (GB_SGBMode) return SGB_P1Read();
      io[GB_IO_P1] = GB_JoypadRead(io[GB_IO_P1], Input_KeyState[0]);
      return io[GB_IO_P1];
    case GB_IO_SB: case GB_IO_DIV: case GB_IO_TIMA: case GB_IO_TMA: case GB_IO_IF:
      return io[reg];
    case GB_IO_SC:
      // Bits without storage read as 1. A stored 0x81 reads as 0xFF in monochrome mode and as 0xFD
      // in colour mode, where bit 1 is real too.
      return io[reg] | (gbc ? 0x7C : 0x7E);
    case GB_IO_TAC:
      return io[reg] | 0xF8;
    case GB_IO_LCDC: case GB_IO_SCY: case GB_IO_SCX: case GB_IO_LYC: case GB_IO_DMA:
    case GB_IO_BGP: case GB_IO_OBP0: case GB_IO_OBP1: case GB_IO_WY: case GB_IO_WX:
      return io[reg];
    case GB_IO_STAT:
      // Bit 7 reads as 1 in both cases. With the LCD off the two mode bits read as 0: a stored
      // 0x43 gives 0xC0.
      return GB_LCD.enabled ? (io[reg] | 0x80) : ((io[reg] | 0x80) & 0xFC);
    case GB_IO_LY:
      return GB_LCD.enabled ? io[reg] : 0;
    case GB_IO_KEY1:
      return gbc ? (io[reg] | 0x7E) : 0xFF;
    case GB_IO_VBK: case GB_IO_HDMA5: case GB_IO_BCPS: case GB_IO_OCPS: case GB_IO_SVBK: case GB_IO_FF74:
      // This tests the running mode, not the hardware, so a GBC that has dropped to monochrome
      // mode reads 0xFF here.
      return gbc ? io[reg] : 0xFF;
    case GB_IO_RP:
      return gbc ? (io[reg] | 0x3E) : 0xFF;
    case GB_IO_BCPD:
      // The index register picks the byte, and reading leaves the index where it is.
      return gbc ? GB_BGPaletteRAM[io[GB_IO_BCPS] & GB_PALETTE_INDEX] : 0xFF;
    case GB_IO_OCPD:
      return gbc ? GB_OBJPaletteRAM[io[GB_IO_OCPS] & GB_PALETTE_INDEX] : 0xFF;
    case GB_IO_OPRI:
      return gbc ? (io[reg] | 0xFE) : 0xFF;
    // Registers of the colour models in either mode; monochrome models have none.
    case GB_IO_FF72: case GB_IO_FF73:
      return colour_hw ? io[reg] : 0xFF;
    case GB_IO_FF75:
      return colour_hw ? (io[reg] | 0x8F) : 0xFF;
    case GB_IO_PCM12:
      GB_SoundSync();
      return colour_hw ? GB_SoundPCM12() : 0xFF;
    case GB_IO_PCM34:
      GB_SoundSync();
      return colour_hw ? GB_SoundPCM34() : 0xFF;
    default:
      break;
  }
  // Registers with no case above read as 0xFF, among them HDMA1-HDMA4 and the boot ROM switch.
  return 0xFF;
}

// FF50: the boot ROM steps aside; a GBC boot ROM may have chosen monochrome mode.
static void boot_rom_unmap() {
  // Unmapping is one-way and happens once: later writes to FF50 stop here and cannot change the
  // mode again.
  if (!GB_Memory.boot_rom_mapped) return;
  GB_Memory.boot_rom_mapped = 0;
  // GB_IOInit leaves the OPRI bit clear, so it is set here only if something wrote it since. The
  // test must come before the mode changes, because OPRI writes are ignored outside colour mode.
  if (GB_GBCMode && (GB_Memory.io[GB_IO_OPRI] & GB_OPRI_MONOCHROME)) {
    GB_GBCMode = 0;
    GB_Memory.dmg_on_gbc = 1;
    GB_SelectRenderer();
  }
  GB_MemUpdateMap();
}

static void io_write(uint16_t address, uint8_t value);

// Every write starts from up-to-date counters, and the next device event is worked
// out again afterwards (the write may have restarted a counter).
void GB_IORegisterWrite8(uint16_t address, uint8_t value) {
  GB_DevicesCatchUp();
  io_write(address, value);
  GB_DevicesScheduleEvent();
}

static void io_write(uint16_t address, uint8_t value) {
  uint8_t* io = GB_Memory.io;
  int reg = address & 0x7F;
  const bool gbc = GB_GBCMode != 0;
  if (reg >= GB_IO_NR10 && reg < GB_IO_LCDC) {
    GB_SoundSync();
    GB_SoundRegisterWrite(address, value);
    return;
  }
  switch (reg) {
    case GB_IO_P1:
      if (GB_SGBMode) SGB_P1Write(value);
      // Only the upper four bits are kept; the joypad lines in the lower four are worked out when
      // the register is read. SGB code gets the whole value first.
      io[reg] = value & 0xF0;
      return;
    case GB_IO_TIMA:
      GB_TimaWrite(value);
      return;
    case GB_IO_TMA:
      GB_TmaWrite(value);
      return;
    case GB_IO_SB: case GB_IO_SCY: case GB_IO_SCX:
    case GB_IO_BGP: case GB_IO_OBP0: case GB_IO_OBP1: case GB_IO_WY: case GB_IO_WX:
    case GB_IO_FF72: case GB_IO_FF73:
      io[reg] = value;
      return;
    case GB_IO_SC:
      GB_SerialControlWrite(value);
      return;
    case GB_IO_DIV:
      GB_DivWrite();
      return;
    case GB_IO_TAC:
      GB_TacWrite(value);
      return;
    case GB_IO_IF:
      // The three unused top bits are stored as ones, so the read path can return the byte as it
      // is: writing 0x01 stores 0xE1.
      io[reg] = value | 0xE0;
      return;
    case GB_IO_LCDC:
      GB_LCDCWrite(value);
      return;
    case GB_IO_STAT:
      GB_STATWrite(value);
      return;
    case GB_IO_LY:
      return;
    case GB_IO_LYC:
      GB_LYCWrite(value);
      return;
    case GB_IO_DMA:
      io[reg] = value;
      GB_OAMDMAStart(value);
      return;
    case GB_IO_KEY1:
      // A write changes only the armed bit; the other stored bits survive it.
      if (gbc) io[reg] = (io[reg] & ~GB_KEY1_ARMED) | (value & GB_KEY1_ARMED);
      return;
    case GB_IO_VBK:
      if (!gbc) return;
      // Only bit 0 counts: writing 1 stores 0xFF and writing 0 stores 0xFE. The map must follow,
      // or 0x8000-0x9FFF would still point at the old bank.
      io[reg] = value | 0xFE;
      GB_Memory.vram_bank = value & 1;
      GB_MemUpdateMap();
      return;
    case GB_IO_BOOT:
      // The value is not looked at: any write to FF50 unmaps the boot ROM.
      boot_rom_unmap();
      return;
    case GB_IO_HDMA1: case GB_IO_HDMA2: case GB_IO_HDMA3: case GB_IO_HDMA4: case GB_IO_HDMA5:
      if (gbc) GB_HdmaRegisterWrite(address, value);
      return;
    case GB_IO_RP:
      if (gbc) io[reg] |= 0x3C;
      return;
    case GB_IO_BCPS: case GB_IO_OCPS:
      if (gbc) GB_PaletteIndexWrite(reg, value);
      return;
    case GB_IO_BCPD: case GB_IO_OCPD:
      if (gbc) GB_PaletteDataWrite(reg, value);
      return;
    case GB_IO_OPRI:
      if (gbc) io[reg] = value | 0xFE;
      return;
    case GB_IO_SVBK: {
      if (!gbc) return;
      // Bank 0 selects bank 1, but the register reads back what was written.
      int bank = value & 7;
      // Writing 0 maps bank 1 and reads back 0xF8; writing 3 maps bank 3 and reads back 0xFB.
      GB_Memory.wram_bank = bank ? bank : 1;
      io[reg] = (uint8_t)(value | 0xF8);
      GB_MemUpdateMap();
      return;
    }
    case GB_IO_FF74:
      if (gbc) io[reg] = value;
      return;
    case GB_IO_FF75:
      io[reg] = value | 0x8F;
      return;
    default:
      break;
  }
  // Everything else in FF00-FF7F is unmapped: the write is dropped.
}

void GB_IOInit() {
  // The start values go through the bus so that each register's side effect runs too. GB_GBCMode
  // and GB_LCD.line must already be set, since both are used below.
  GB_MemWrite8(0xFF00 + GB_IO_IF, 0xE0);
  GB_MemWrite8(0xFF00 + GB_IO_TIMA, 0);
  GB_MemWrite8(0xFF00 + GB_IO_TMA, 0);
  GB_MemWrite8(0xFF00 + GB_IO_TAC, 0);
  GB_MemWrite8(0xFF00 + GB_IO_LCDC, 0x91);
  GB_MemWrite8(0xFF00 + GB_IO_SCY, 0);
  GB_MemWrite8(0xFF00 + GB_IO_SCX, 0);
  GB_MemWrite8(0xFF00 + GB_IO_LYC, 0);
  GB_MemWrite8(0xFF00 + GB_IO_BGP, 0xFC);
  GB_MemWrite8(0xFF00 + GB_IO_OBP0, 0xFF);
  GB_MemWrite8(0xFF00 + GB_IO_OBP1, 0xFF);
  GB_MemWrite8(0xFF00 + GB_IO_WY, 0);
  GB_MemWrite8(0xFF00 + GB_IO_WX, 0);
  GB_Memory.ram_enable = 0;
  GB_CPURegisters.ime = 0;
  GB_MemWrite8(0xFF00 + GB_IO_FF72, 0);
  GB_MemWrite8(0xFF00 + GB_IO_FF73, 0);
  GB_MemWrite8(0xFF00 + GB_IO_OPRI, 0xFE);
  GB_MemWrite8(0xFF00 + GB_IO_FF75, 0x8F);
  GB_MemWrite8(0xFF00 + GB_IO_PCM12, 0);
  GB_MemWrite8(0xFF00 + GB_IO_PCM34, 0);
  uint8_t* io = GB_Memory.io;
  // DIV and LY are stored directly because the bus cannot set them: a DIV write calls GB_DivWrite
  // without its value, and an LY write is ignored.
  io[GB_IO_DIV] = 0xAF;
  io[GB_IO_LY] = (uint8_t)GB_LCD.line;
  // DIV is the upper byte of the system counter, so the two are set together: 0xAF gives 0xAF00.
  GB_Devices.system_counter = (uint32_t)io[GB_IO_DIV] << 8;
  if (!GB_GBCMode) return;
  GB_MemWrite8(0xFF00 + GB_IO_FF74, 0);
  // This selects work RAM bank 1, and the next line video RAM bank 0, rebuilding the map each
  // time.
  GB_MemWrite8(0xFF00 + GB_IO_SVBK, 0xF8);
  GB_MemWrite8(0xFF00 + GB_IO_VBK, 0xFE);
  GB_Devices.hdma_mode = HDMA_NONE;
  // Colour mode replaces the value set above, so the counter is derived again: 0x2200.
  io[GB_IO_DIV] = 0x22;
  GB_Devices.system_counter = (uint32_t)io[GB_IO_DIV] << 8;
  // Stored directly, because a bus write would go to GB_HdmaRegisterWrite as a transfer command.
  io[GB_IO_HDMA5] = 0xFF;
  GB_Devices.hdma_start_countdown = -1;
  // All ones makes every background colour white, while the sprite palettes start with
  // pseudo-random bytes.
  memset(GB_BGPaletteRAM, 0xFF, sizeof GB_BGPaletteRAM);
  GB_RandomFill(GB_OBJPaletteRAM, sizeof GB_OBJPaletteRAM);
}
