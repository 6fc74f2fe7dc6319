// The GB address space: the bus the CPU, the DMA engines and the debugger use, the
// memory behind each region, the boot ROM overlay and the I/O register file.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "register pairs assume a little-endian host");

// I/O register offsets into GB_Memory.io (address - 0xFF00).
enum GB_IORegister {
  GB_IO_P1 = 0x00,
  GB_IO_SB = 0x01,
  GB_IO_SC = 0x02,
  GB_IO_DIV = 0x04,
  GB_IO_TIMA = 0x05,
  GB_IO_TMA = 0x06,
  GB_IO_TAC = 0x07,
  GB_IO_IF = 0x0F,
  GB_IO_NR10 = 0x10,
  GB_IO_NR11 = 0x11,
  GB_IO_NR12 = 0x12,
  GB_IO_NR13 = 0x13,
  GB_IO_NR14 = 0x14,
  GB_IO_NR21 = 0x16,
  GB_IO_NR22 = 0x17,
  GB_IO_NR23 = 0x18,
  GB_IO_NR24 = 0x19,
  GB_IO_NR30 = 0x1A,
  GB_IO_NR31 = 0x1B,
  GB_IO_NR32 = 0x1C,
  GB_IO_NR33 = 0x1D,
  GB_IO_NR34 = 0x1E,
  GB_IO_NR41 = 0x20,
  GB_IO_NR42 = 0x21,
  GB_IO_NR43 = 0x22,
  GB_IO_NR44 = 0x23,
  GB_IO_NR50 = 0x24,
  GB_IO_NR51 = 0x25,
  GB_IO_NR52 = 0x26,
  GB_IO_WAVE = 0x30,  // 0x30-0x3F
  GB_IO_LCDC = 0x40,
  GB_IO_STAT = 0x41,
  GB_IO_SCY = 0x42,
  GB_IO_SCX = 0x43,
  GB_IO_LY = 0x44,
  GB_IO_LYC = 0x45,
  GB_IO_DMA = 0x46,
  GB_IO_BGP = 0x47,
  GB_IO_OBP0 = 0x48,
  GB_IO_OBP1 = 0x49,
  GB_IO_WY = 0x4A,
  GB_IO_WX = 0x4B,
  GB_IO_KEY1 = 0x4D,
  GB_IO_VBK = 0x4F,
  GB_IO_BOOT = 0x50,
  GB_IO_HDMA1 = 0x51,  // source high
  GB_IO_HDMA2 = 0x52,  // source low
  GB_IO_HDMA3 = 0x53,  // destination high
  GB_IO_HDMA4 = 0x54,  // destination low
  GB_IO_HDMA5 = 0x55,  // length / mode / start
  GB_IO_RP = 0x56,
  GB_IO_BCPS = 0x68,
  GB_IO_BCPD = 0x69,
  GB_IO_OCPS = 0x6A,
  GB_IO_OCPD = 0x6B,
  GB_IO_OPRI = 0x6C,  // GB_OPRI_MONOCHROME: the boot ROM chose monochrome compatibility
  GB_IO_SVBK = 0x70,
  GB_IO_FF72 = 0x72,
  GB_IO_FF73 = 0x73,
  GB_IO_FF74 = 0x74,
  GB_IO_FF75 = 0x75,
  GB_IO_PCM12 = 0x76,
  GB_IO_PCM34 = 0x77,
};

enum { GB_OPRI_MONOCHROME = 0x01 };

// Interrupt bits of IF and IE.
enum {
  GB_INT_VBLANK = 0x01,
  GB_INT_STAT = 0x02,
  GB_INT_TIMER = 0x04,
  GB_INT_SERIAL = 0x08,
  GB_INT_JOYPAD = 0x10,
  GB_INT_MASK = 0x1F,
};

enum {
  GB_ROM_BANK_SIZE = 0x4000,
  GB_ROM_BANK_TABLE = 512,
  GB_RAM_BANK_SIZE = 0x2000,
  GB_RAM_BANK_TABLE = 16,
  GB_WRAM_BANK_SIZE = 0x1000,
  GB_WRAM_BANKS = 8,  // bank 0 and the switchable banks 1-7
  GB_VRAM_BANK_SIZE = 0x2000,
  GB_OAM_SIZE = 160,
  GB_AFTER_OAM_SIZE = 0x30,
  GB_HRAM_IE = 0x7F,  // IE (0xFFFF) is the last byte of high RAM
  GB_BOOT_ROM_DMG_SIZE = 0x100,
  GB_BOOT_ROM_GBC_SIZE = 0x900,
};

// Everything the machine owns inline: plain data, copied or cleared in one go.
struct GB_MemoryState {
  uint8_t vram[2 * GB_VRAM_BANK_SIZE];          // bank 0 then bank 1
  uint8_t wram[GB_WRAM_BANKS][GB_WRAM_BANK_SIZE];  // bank 0, then 1-7 (1-7 only on GBC)
  uint8_t oam[GB_OAM_SIZE];                     // 40 sprites x (Y, X, tile, attributes)
  uint8_t after_oam[GB_AFTER_OAM_SIZE];         // 0xFEA0-0xFECF, GBC hardware only
  uint8_t io[0x80];                             // stored bytes of 0xFF00-0xFF7F
  uint8_t hram[0x80];                           // 0xFF80-0xFFFF; the last byte is IE
  int rom_bank;                                 // selected ROM bank in 0x4000-0x7FFF
  int rom_bank0;                                // bank mapped at 0x0000-0x3FFF (MMM01 moves it)
  int ram_bank;                                 // selected external RAM bank
  int ram_enable;                               // external RAM (and clock) reachable
  int vram_bank;                                // 0/1
  int wram_bank;                                // 1-7, the bank at 0xD000-0xDFFF
  int boot_rom_loaded;                          // a boot ROM image was read at load
  int boot_rom_mapped;                          // it overlays the cartridge until FF50
  int dmg_on_gbc;                               // the boot ROM switched a GBC to monochrome
};
static_assert(std::is_trivially_copyable_v<GB_MemoryState>);
extern GB_MemoryState GB_Memory;

// Host-side memory: the ROM image and external RAM blocks, and the pointers that the
// fast bus path reads through. Rebuilt from GB_Memory's bank numbers.
struct GB_MemoryHost {
  uint8_t* rom;                        // the whole ROM file (owned)
  int rom_banks;                       // B: banks the header declares (a power of two)
  uint8_t* ram;                        // ram_banks x 8 KB of external RAM (owned), or null
  int ram_banks;                       // R: 0, 1, 4 or 16
  uint8_t* boot_rom;                   // boot ROM image (owned), or null
  size_t boot_rom_size;                // its length in bytes
  uint8_t* read_map[16];               // per 4 KB: direct read pointer, or null for the slow path
  uint8_t* write_map[16];              // per 4 KB: direct write pointer, or null
};
extern GB_MemoryHost GB_MemHost;

// The slow paths of the bus (cartridge RAM, OAM, I/O, high RAM, boot ROM); the 16-bit
// ones also take accesses that straddle two 4 KB blocks.
uint8_t GB_MemReadSlow(uint16_t address);
// The memory behind an address as the OAM DMA reads it: no bus conflict, no device
// catch-up (I/O registers are read as the CPU reads them).
uint8_t GB_MemReadBus(uint16_t address);
void GB_MemWriteSlow(uint16_t address, uint8_t value);
uint16_t GB_MemRead16Slow(uint16_t address);
void GB_MemWrite16Slow(uint16_t address, uint16_t value);

inline uint8_t GB_MemRead8(uint16_t address) {
  const uint8_t* p = GB_MemHost.read_map[address >> 12];
  return p ? p[address & 0xFFF] : GB_MemReadSlow(address);
}
inline void GB_MemWrite8(uint16_t address, uint8_t value) {
  uint8_t* p = GB_MemHost.write_map[address >> 12];
  if (p)
    p[address & 0xFFF] = value;
  else
    GB_MemWriteSlow(address, value);
}
// Both bytes from one directly mapped 4 KB block when they lie in it; otherwise byte by
// byte, low byte first.
inline uint16_t GB_MemRead16(uint16_t address) {
  const uint8_t* p = GB_MemHost.read_map[address >> 12];
  const unsigned offset = address & 0xFFF;
  if (p && offset != 0xFFF) return (uint16_t)(p[offset] | p[offset + 1] << 8);
  return GB_MemRead16Slow(address);
}
inline void GB_MemWrite16(uint16_t address, uint16_t value) {
  uint8_t* p = GB_MemHost.write_map[address >> 12];
  const unsigned offset = address & 0xFFF;
  if (p && offset != 0xFFF) {
    p[offset] = (uint8_t)value;
    p[offset + 1] = (uint8_t)(value >> 8);
    return;
  }
  GB_MemWrite16Slow(address, value);
}

// GB_MemRead8 without side effects, for the debugger and the disassembler.
uint8_t GB_MemPeek8(uint16_t address);
uint8_t GB_IORegisterRead8(uint16_t address);
void GB_IORegisterWrite8(uint16_t address, uint8_t value);
void GB_IOInit();

// Re-points the fast read/write map after a bank, boot ROM or mode change.
void GB_MemUpdateMap();
// Selects a ROM bank for 0x4000-0x7FFF (and, for MMM01, 0x0000-0x3FFF); the number
// is reduced to the banks that exist.
void GB_MemSetRomBank(int bank);
void GB_MemSetRomBank0(int bank);
// Selects the external RAM bank; with no external RAM bank 0 stays selected.
void GB_MemSetRamBank(int bank);
// Pointer to the selected external RAM bank, or null when there is no RAM.
uint8_t* GB_MemRamBank();

// The pseudo-random power-on contents (standard generator, never seeded).
void GB_RandomFill(uint8_t* data, size_t size);
