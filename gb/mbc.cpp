// The GB cartridge controllers. Each kind installs a write handler for 0x0000-0x7FFF
// and 0xA000-0xBFFF and a read handler for 0xA000-0xBFFF. Every bank number is
// reduced to the banks that exist, so no write can point the bus outside the image.
#include "gb/mbc.h"

#include <cstdlib>
#include <cstring>

#include "gb/cartridge.h"
#include "gb/gb.h"
#include "gb/memory.h"

// Emulates the cartridge side of the bus: writes into ROM space are taken as controller commands,
// and 0xA000-0xBFFF leads to RAM, a clock, an EEPROM or sensor registers. GB_MBCInstall picks one
// write and one read handler, and from then on the cartridge is reached through those two
// pointers. The handlers keep their registers in GB_MBC, GB_RTC and GB_MBC7Eeprom, and pass bank
// choices on through the GB_MemSet functions. Since the handlers share GB_MBC.mode, bank1 and
// bank2 with different meanings, GB_MBCReset has to bring them to a known start for a cartridge.
// The clock, tilt and camera functions change the same state that the handlers read.
GB_RTCState GB_RTC;
GB_MBCState GB_MBC;
GB_MBC7EepromState GB_MBC7Eeprom;
// Index 0 is moved by up and down and read at 0xA040/0xA050; index 1 is moved by left and right
// and read at 0xA020/0xA030. 0x7FF (2047) is the resting value that GB_MBC7UpdateTilt drifts back
// to.
uint32_t GB_MBC7Accel[2] = {0x7FF, 0x7FF};
int GB_Rumble = 0;

// Both pointers are null until GB_MBCInstall runs, so it must come before the first cartridge
// access.
void (*GB_CartWrite)(uint16_t address, uint8_t value);
uint8_t (*GB_CartRead)(uint16_t address);

static inline int rom_banks() { return GB_MemHost.rom_banks; }
static inline int ram_banks() { return GB_MemHost.ram_banks; }

// ---------------------------------------------------------------------------
// Common rules

static void ram_enable_write(uint8_t value) {
  // Only the low four bits count, so 0x1A enables just as 0x0A does, and any other low half
  // disables. A cartridge without RAM banks can never be enabled here.
  GB_Memory.ram_enable = (ram_banks() != 0 && (value & 0x0F) == 0x0A) ? 1 : 0;
}

// The address must already lie in 0xA000-0xBFFF, as the offset is not checked here. Disabled or
// absent RAM reads as 0xFF.
static uint8_t ram_read(uint16_t address) {
  uint8_t* bank = GB_MemRamBank();
  if (!bank || !GB_Memory.ram_enable) return 0xFF;
  return bank[address - 0xA000];
}

static void ram_write(uint16_t address, uint8_t value) {
  uint8_t* bank = GB_MemRamBank();
  if (!bank || !GB_Memory.ram_enable) return;
  bank[address - 0xA000] = value;
}

static uint8_t no_ram_read(uint16_t) { return 0xFF; }
static void no_write(uint16_t, uint8_t) {}

// ---------------------------------------------------------------------------
// ROM + RAM without a controller (types 0x08, 0x09): a plain address decoder puts
// the 8 KB at 0xA000-0xBFFF with no enable register.

static uint8_t plain_ram_read(uint16_t address) {
  uint8_t* bank = GB_MemRamBank();
  return bank ? bank[address - 0xA000] : 0xFF;
}

static void plain_ram_write(uint16_t address, uint8_t value) {
  // The range is tested here because this handler is installed directly as GB_CartWrite and so
  // also receives the writes to 0x0000-0x7FFF, which would give a negative offset.
  uint8_t* bank = GB_MemRamBank();
  if (bank && address >= 0xA000 && address < 0xC000) bank[address - 0xA000] = value;
}

static bool plain_ram_cartridge() {
  return GB_CartridgeInfo.cartridge_type == 0x08 || GB_CartridgeInfo.cartridge_type == 0x09;
}

// ---------------------------------------------------------------------------
// MBC1: two bank registers and a mode decide all three windows at once. BANK1 (5 bits,
// 0 counts as 1) gives the low ROM bank bits; BANK2 (2 bits) the bits above them, on
// 0x4000-0x7FFF always and, in mode 1, on 0x0000-0x3FFF and as the RAM bank too. A
// multicart wires only 4 bits of BANK1, so BANK2 lands on bits 4-5.

static void mbc1_map() {
  const int shift = GB_MBC.mbc1_multicart ? 4 : 5;
  // BANK1 was tested for 0 on all five bits before this mask. On a multicart a write of 0x10
  // therefore passes as non-zero yet leaves low = 0, which makes a game's own first bank
  // reachable. With BANK2 = 1 and BANK1 = 0x12, a multicart gets bank 0x10 | 2 = 0x12 and a plain
  // MBC1 gets 0x20 | 0x12 = 0x32.
  const int low = GB_MBC.bank1 & ((1 << shift) - 1);
  const int high = GB_MBC.bank2 << shift;
  GB_MemSetRomBank0(GB_MBC.mode ? high : 0);
  GB_MemSetRomBank(high | low);
  GB_MemSetRamBank(GB_MBC.mode ? GB_MBC.bank2 : 0);
}

static void mbc1_write(uint16_t address, uint8_t value) {
  // The top three address bits give the 8 KB region: 0x2000 >> 13 is 1 and 0xA000 >> 13 is 5.
  // Regions without a case are ignored.
  switch (address >> 13) {
    case 0:  // 0x0000-0x1FFF
      ram_enable_write(value);
      break;
    case 1:  // 0x2000-0x3FFF
      // The zero test looks at BANK1 alone, before BANK2 is added, so on a plain MBC1 with BANK2 =
      // 1 a write of 0 selects bank 0x21, not 0x20.
      GB_MBC.bank1 = (value & 0x1F) ? (value & 0x1F) : 1;
      mbc1_map();
      break;
    case 2:  // 0x4000-0x5FFF
      GB_MBC.bank2 = value & 3;
      mbc1_map();
      break;
    case 3:  // 0x6000-0x7FFF
      GB_MBC.mode = value & 1;
      mbc1_map();
      break;
    case 5:  // 0xA000-0xBFFF
      ram_write(address, value);
      break;
  }
}

// A 1 MB MBC1 cartridge with a second header (its logo) at bank 0x10 is a multicart:
// each game's bank 0 sits at a multiple of 16.
static bool mbc1_multicart() {
  const size_t second_header = (size_t)0x10 * GB_ROM_BANK_SIZE + 0x104;
  // The bank count is tested first: it keeps the comparison at bank 0x10 inside the image.
  return rom_banks() == 64 && GB_MemHost.rom &&
         memcmp(GB_MemHost.rom + second_header, GB_NintendoLogo, sizeof GB_NintendoLogo) == 0;
}

// HuC1 keeps the simpler decoding it always had: the mode only chooses what
// 0x4000-0x5FFF selects.
static void huc1_write(uint16_t address, uint8_t value) {
  switch (address >> 13) {
    case 0:
      ram_enable_write(value);
      break;
    case 1: {
      int low = value & 0x1F;
      if (low == 0) low = 1;
      // Replaces the low five bits and keeps the upper ones chosen through 0x4000-0x5FFF. The
      // current bank number itself serves as the register here; bank1 and bank2 are not used.
      GB_MemSetRomBank((GB_Memory.rom_bank & ~0x1F) | low);
      break;
    }
    case 2:
      if (GB_MBC.mode)
        GB_MemSetRamBank(value & 3);
      else
        GB_MemSetRomBank((GB_Memory.rom_bank & 0x1F) | ((value & 3) << 5));
      break;
    case 3:
      // Changing the mode remaps nothing by itself; it only decides how the next write to
      // 0x4000-0x5FFF is taken.
      GB_MBC.mode = value & 1;
      break;
    case 5:
      ram_write(address, value);
      break;
  }
}

// ---------------------------------------------------------------------------
// MBC2: 512 half-byte cells, mirrored through 0xA000-0xBFFF

static void mbc2_write(uint16_t address, uint8_t value) {
  if (address < 0x4000) {
    // One register range: address bit 8 clear is the RAM enable, set the ROM bank.
    if (!(address & 0x0100)) {
      // For example, 0x2000 has bit 8 clear and reaches the RAM enable, while 0x2100 has it set
      // and selects a ROM bank.
      ram_enable_write(value);
    } else {
      int bank = value & 0x0F;
      GB_MemSetRomBank(bank ? bank : 1);
    }
  } else if (address >= 0xA000 && address < 0xC000) {
    uint8_t* bank = GB_MemRamBank();
    // The nine-bit mask does the mirroring: 0xA200 lands on the same cell as 0xA000. Only the low
    // half of the value is stored; mbc2_read supplies the upper bits.
    if (bank && GB_Memory.ram_enable) bank[address & 0x1FF] = value & 0x0F;
  }
}

// The cells are 4 bits wide; the upper half of the data bus floats high.
static uint8_t mbc2_read(uint16_t address) {
  uint8_t* bank = GB_MemRamBank();
  if (!bank || !GB_Memory.ram_enable) return 0xFF;
  return (uint8_t)(0xF0 | bank[address & 0x1FF]);
}

// ---------------------------------------------------------------------------
// MBC3 with its clock

static bool has_clock() { return GB_CartridgeInfo.rtc; }

static void mbc3_write(uint16_t address, uint8_t value) {
  switch (address >> 13) {
    case 0:
      // The enable also gates the clock: a cartridge with a clock but no RAM (type
      // 0x0F) must still reach its clock registers.
      GB_Memory.ram_enable = ((ram_banks() != 0 || has_clock()) && (value & 0x0F) == 0x0A) ? 1 : 0;
      break;
    case 1: {
      // The mask acts as a remainder only while the bank count is a power of two. Zero is tested
      // after it, so with 64 banks a write of 0x40 also ends up at bank 1.
      int bank = value & (rom_banks() - 1);
      GB_MemSetRomBank(bank ? bank : 1);
      break;
    }
    case 2: {
      // One register chooses between RAM and clock: 0-3 picks a RAM bank and sets mode 1, 8-12
      // picks a clock register and sets mode 0. Other numbers leave the earlier choice in place.
      int n = value & 0x0F;
      if (n <= 3) {
        GB_MemSetRamBank(n);
        GB_MBC.mode = 1;
      } else if (n >= 8 && n <= 12) {
        GB_RTC.selected = n;
        GB_MBC.mode = 0;
      }
      break;
    }
    case 3:
      // Reads come from this copy, so a game can fetch seconds, minutes, hours and days one by one
      // without the time moving on between them.
      if (value == 1) memcpy(GB_RTC.latched, GB_RTC.live, sizeof GB_RTC.latched);
      break;
    case 5:
      if (!GB_Memory.ram_enable) break;
      if (GB_MBC.mode) {
        ram_write(address, value);
        break;
      }
      if (!has_clock()) break;
      switch (GB_RTC.selected) {
        case 8: GB_RTC.live[GB_RTC_SECONDS] = value; break;
        case 9: GB_RTC.live[GB_RTC_MINUTES] = value; break;
        case 10: GB_RTC.live[GB_RTC_HOURS] = value; break;
        // The day count has nine bits spread over two registers. This one replaces the low eight
        // and keeps bit 8: with day 0x1F0, writing 0x05 gives 0x105.
        case 11: GB_RTC.live[GB_RTC_DAYS] = (GB_RTC.live[GB_RTC_DAYS] & 0x100) | value; break;
        case 12:
          GB_RTC.live[GB_RTC_DAYS] = (GB_RTC.live[GB_RTC_DAYS] & 0xFF) | ((value & 1) << 8);
          GB_RTC.live[GB_RTC_CARRY] = (value >> 7) & 1;
          GB_RTC.live[GB_RTC_HALT] = (value >> 6) & 1;
          // Writes go to the live clock and reads to the latched copy, so the halt flag is put
          // into both; a game sees it change without latching again.
          GB_RTC.latched[GB_RTC_HALT] = GB_RTC.live[GB_RTC_HALT];
          break;
      }
      break;
  }
}

static uint8_t mbc3_read(uint16_t address) {
  if (!GB_Memory.ram_enable) return 0xFF;
  if (GB_MBC.mode) return ram_read(address);
  if (!has_clock()) return 0xFF;
  const int32_t* l = GB_RTC.latched;
  switch (GB_RTC.selected) {
    case 8: return (uint8_t)l[GB_RTC_SECONDS];
    case 9: return (uint8_t)l[GB_RTC_MINUTES];
    case 10: return (uint8_t)l[GB_RTC_HOURS];
    case 11: return (uint8_t)l[GB_RTC_DAYS];
    case 12:
      // Packs day bit 8, halt and carry into bits 0, 6 and 7. Day 300 (0x12C) on a halted clock
      // without carry reads 0x41 here and 0x2C from register 11.
      return (uint8_t)(((l[GB_RTC_DAYS] >> 8) & 1) | (l[GB_RTC_HALT] << 6) | (l[GB_RTC_CARRY] << 7));
    default: return 0xFF;
  }
}

// Advances the live clock by one second per call, and does nothing while it is halted. Each unit
// returns early unless it overflows into the next; the latched copy is left alone.
void GB_RTCTick() {
  if (!GB_MemHost.rom || !has_clock() || GB_RTC.live[GB_RTC_HALT]) return;
  int32_t* v = GB_RTC.live;
  if (++v[GB_RTC_SECONDS] < 60) return;
  v[GB_RTC_SECONDS] -= 60;
  if (++v[GB_RTC_MINUTES] < 60) return;
  v[GB_RTC_MINUTES] -= 60;
  if (++v[GB_RTC_HOURS] < 24) return;
  v[GB_RTC_HOURS] -= 24;
  if (++v[GB_RTC_DAYS] < 512) return;
  v[GB_RTC_DAYS] -= 512;
  // Day 511 wraps to 0 and sets the carry. Nothing here clears it again, so it stays visible until
  // the game writes register 12.
  v[GB_RTC_CARRY] = 1;
}

// ---------------------------------------------------------------------------
// MBC5 (with rumble)

// A 9-bit ROM bank (0 allowed) from two registers, and up to 16 RAM banks (8 with
// rumble, whose motor takes bit 3).
static void mbc5_write(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    ram_enable_write(value);
  } else if (address < 0x3000) {
    // Both halves of the bank number are kept so that a write to either can rebuild the whole:
    // 0x05 here with bank2 = 1 gives bank 0x105.
    GB_MBC.bank1 = value;
    GB_MemSetRomBank(GB_MBC.bank2 << 8 | GB_MBC.bank1);
  } else if (address < 0x4000) {
    GB_MBC.bank2 = value & 1;
    GB_MemSetRomBank(GB_MBC.bank2 << 8 | GB_MBC.bank1);
  } else if (address < 0x6000) {
    if (GB_CartridgeInfo.mbc == MBC_MBC5_RUMBLE) {
      GB_Rumble = (value >> 3) & 1;
      // Drops the motor bit so that it can't choose a RAM bank: 0x0A switches the motor on and
      // selects bank 2.
      value &= 7;
    }
    GB_MemSetRamBank(value & 0x0F);
  } else if (address >= 0xA000 && address < 0xC000) {
    ram_write(address, value);
  }
}

// ---------------------------------------------------------------------------
// MBC6 (one switchable ROM window and one RAM window)

static void mbc6_write(uint16_t address, uint8_t value) {
  if (address == 0x0000) {
    GB_Memory.ram_enable = (ram_banks() != 0 && (value & 0x0A) == 0x0A) ? 1 : 0;
  } else if (address == 0x27FF) {
    // Only remembers the number; the window moves when 0 is written to 0x2800. The RAM bank works
    // in the same two steps through 0x37FF and 0x3800.
    GB_MBC.mbc6_rom_bank = (value ? value : 1) & (rom_banks() - 1);
  } else if (address == 0x2800) {
    if (value == 0) GB_MemSetRomBank(GB_MBC.mbc6_rom_bank);
  } else if (address == 0x37FF) {
    // Without RAM the mask would be -1 and let every value through, hence the separate 0.
    GB_MBC.mbc6_ram_bank = ram_banks() ? (value & (ram_banks() - 1)) : 0;
  } else if (address == 0x3800) {
    if (value == 8) GB_MemSetRamBank(GB_MBC.mbc6_ram_bank);
  } else if (address >= 0xA000 && address < 0xC000) {
    ram_write(address, value);
  }
}

// ---------------------------------------------------------------------------
// MMM01 (a multi-game cartridge that maps the chosen game at start-up)

static void mmm01_write(uint16_t address, uint8_t value) {
  const int mask_b = rom_banks() - 1;
  // While the start-up flag is set, writes describe the game to map: its base bank and the mask
  // for its bank numbers. A write below 0x2000 with bit 6 set then maps the base and the bank
  // after it, and ends the start-up phase.
  if (GB_CartridgeInfo.mmm01_startup) {
    if (address >= 0x2000 && address < 0x3000) {
      GB_MBC.mmm01_base = (value & 0x1F) + 2;
    } else if (address >= 0x6000 && address < 0x7000) {
      GB_MBC.mmm01_mask = value == 0x38 ? 3 : value == 0x30 ? 7 : 0xFF;
    } else if (address >= 0x7000 && address < 0x8000) {
      GB_MBC.mmm01_base = value;
    } else if (address < 0x2000 && (value & 0x40)) {
      GB_MemSetRomBank0(GB_MBC.mmm01_base & mask_b);
      GB_MemSetRomBank((GB_MBC.mmm01_base + 1) & mask_b);
      GB_CartridgeInfo.mmm01_startup = 0;
    }
  } else if (address >= 0x2000 && address < 0x3000) {
    // The game's bank is relative to its base; reduced to the banks that exist.
    GB_MemSetRomBank((GB_MBC.mmm01_base + (value & GB_MBC.mmm01_mask)) & mask_b);
  }
  if (address >= 0x3000 && address < 0x4000) {
    GB_Memory.ram_enable = (ram_banks() != 0 && (value & 1)) ? 1 : 0;
  } else if (address >= 0x5000 && address < 0x6000) {
    GB_MBC.mmm01_mask = value == 0x40 ? 0x1F : value == 1 ? 0x0F : 0xFF;
  } else if (address >= 0xA000 && address < 0xC000) {
    ram_write(address, value);
  }
}

// ---------------------------------------------------------------------------
// MBC7: accelerometer and a 256-word serial EEPROM kept in RAM bank 0

static uint16_t eeprom_word(int address) {
  // Words are stored high byte first, so word 5 occupies bytes 10 and 11 of the RAM. Without RAM a
  // word reads as 0xFFFF, the same as an erased one.
  uint8_t* ram = GB_MemHost.ram;
  if (!ram) return 0xFFFF;
  return (uint16_t)(ram[address * 2] << 8 | ram[address * 2 + 1]);
}

static void eeprom_set(int address, uint16_t word) {
  uint8_t* ram = GB_MemHost.ram;
  if (!ram) return;
  ram[address * 2] = (uint8_t)(word >> 8);
  ram[address * 2 + 1] = (uint8_t)word;
}

// Runs the serial protocol one port write at a time: bit 7 is chip select, bit 6 the clock and bit
// 1 the data input. Edges are found against the levels of the previous call. Rising clocks shift
// in a start bit of 1, two opcode bits, eight address bits and then data; falling clocks shift out
// the word being read.
static void eeprom_control(uint8_t v) {
  GB_MBC7EepromState& e = GB_MBC7Eeprom;
  int cs = (v >> 7) & 1, clk = (v >> 6) & 1, di = (v >> 1) & 1;
  // Selecting the chip either completes a pending write or starts waiting for a new command's
  // start bit. It is handled before the clock, so a start bit that arrives in the same port write
  // is still recognised.
  if (!e.prev_cs && cs) {
    if (e.state == EEPROM_WRITE_PENDING) {
      if (e.write_enable) eeprom_set(e.address, (uint16_t)e.shift);
      e.state = EEPROM_IDLE;
      e.data_out = 1;
    } else {
      e.wait_start = 1;
      e.state = EEPROM_IDLE;
    }
  }
  if (e.prev_clk) {
    if (!clk && e.state == EEPROM_READ_OUT) {
      // Bits leave from the top: for 0x8001 the game sees a 1, fourteen 0s and a last 1. After 16
      // falling edges the state returns to idle.
      e.data_out = (e.shift >> 15) & 1;
      e.shift = (e.shift << 1) & 0xFFFF;
      if (++e.count == 16) {
        e.count = 0;
        e.state = EEPROM_IDLE;
      }
    }
  } else if (clk) {
    if (e.wait_start) {
      if (di) {
        e.wait_start = 0;
        e.count = 0;
        e.state = EEPROM_OPCODE;
      }
    } else if (e.state == EEPROM_OPCODE) {
      e.shift = (e.shift << 1) | (uint32_t)di;
      if (++e.count == 2) {
        // The shift register is not cleared between fields, so the mask is needed to pick out just
        // the bits that arrived last; the address below does the same with 0xFF.
        e.opcode = e.shift & 3;
        e.count = 0;
        e.state = EEPROM_ADDRESS;
      }
    } else if (e.state == EEPROM_ADDRESS) {
      e.shift = (e.shift << 1) | (uint32_t)di;
      if (++e.count == 8) {
        e.address = e.shift & 0xFF;
        e.count = 0;
        if (e.opcode != EEPROM_OP_EXTENDED) {
          e.state = EEPROM_DATA;
        } else {
          // Extended commands are told apart by the top two address bits. Address 0xC0 gives 3 and
          // allows writing; 0 and 3 carry no data and finish here.
          int top = e.address >> 6;
          if (top == 0) {  // EWDS
            e.write_enable = 0;
            e.state = EEPROM_IDLE;
          } else if (top == 3) {  // EWEN
            e.write_enable = 1;
            e.state = EEPROM_IDLE;
          } else {
            e.state = EEPROM_DATA;
          }
        }
      }
    } else if (e.state == EEPROM_DATA) {
      e.shift = (e.shift << 1) | (uint32_t)di;
      e.count++;
      if (e.opcode == EEPROM_OP_READ) {
        // One more rising clock after the address loads the word, and the falling edge of that
        // same clock puts out its first bit.
        if (e.count == 1) {
          e.shift = eeprom_word(e.address);
          e.count = 0;
          e.state = EEPROM_READ_OUT;
        }
      } else if (e.count == 16) {
        e.count = 0;
        e.shift &= 0xFFFF;
        int top = e.address >> 6;
        if (e.opcode == EEPROM_OP_WRITE) {
          e.state = EEPROM_WRITE_PENDING;
          // The output stays 0 until the next rise of chip select, where the word is stored, if
          // writing is enabled, and the output returns to 1.
          e.data_out = 0;
        } else if (e.opcode == EEPROM_OP_ERASE) {
          e.shift = 0xFFFF;
          e.state = EEPROM_WRITE_PENDING;
          e.data_out = 0;
        } else if (top == 1) {  // write all
          if (e.write_enable)
            for (int a = 0; a < 256; a++) eeprom_set(a, (uint16_t)e.shift);
          e.state = EEPROM_WRITE_PENDING;
        } else {  // erase all
          if (e.write_enable)
            for (int a = 0; a < 256; a++) eeprom_set(a, 0xFFFF);
          e.state = EEPROM_WRITE_PENDING;
        }
      }
    }
  }
  // Must stay last: both edge tests above compare the new levels with these old ones.
  e.prev_cs = cs;
  e.prev_clk = clk;
}

static void mbc7_write(uint16_t address, uint8_t value) {
  if (address >= 0x2000 && address < 0x4000) {
    int bank = value & (rom_banks() - 1);
    GB_MemSetRomBank(bank ? bank : 1);
  } else if (address >= 0x4000 && address < 0x6000) {
    GB_Memory.ram_enable = 0;
    if (value <= 7) GB_MemSetRamBank(value);
  } else if (address == 0xA080) {
    eeprom_control(value);
  }
}

static uint8_t mbc7_read(uint16_t address) {
  // The mask ignores address bits 0-3 and 8-12, so each register repeats through the area: 0xA125
  // is read as 0xA020.
  switch (address & 0xA0F0) {
    case 0xA000: case 0xA010: case 0xA060: case 0xA070: return 0;
    case 0xA020: return (uint8_t)GB_MBC7Accel[1];
    case 0xA030: return (uint8_t)(GB_MBC7Accel[1] >> 8);
    case 0xA040: return (uint8_t)GB_MBC7Accel[0];
    case 0xA050: return (uint8_t)(GB_MBC7Accel[0] >> 8);
    case 0xA080: return (uint8_t)GB_MBC7Eeprom.data_out;
    default: return 0xFF;
  }
}

// Moves both axes by one step per call, with up winning over down and left over right. An axis
// without input goes back by 1 per call and then alternates between 2047 and 2048.
void GB_MBC7UpdateTilt(int up, int down, int left, int right) {
  if (GB_CartridgeInfo.mbc != MBC_MBC7) return;
  uint32_t& a = GB_MBC7Accel[0];
  if (up) {
    // The large step quickly undoes an opposite tilt, and the small one takes over near the
    // middle. From 1947, up goes to 2047 at once and then climbs by 2 until it is above 2146; down
    // mirrors this.
    if (a <= 1996) a += 100;
    else if (a <= 2146) a += 2;
  } else if (down) {
    if (a > 2097) a -= 100;
    else if (a > 1947) a -= 2;
  } else {
    a = a <= 2047 ? a + 1 : a - 1;
  }
  uint32_t& b = GB_MBC7Accel[1];
  if (left) {
    if (b <= 2146) b += 2;
  } else if (right) {
    if (b > 1947) b -= 2;
  } else {
    b = b <= 2047 ? b + 1 : b - 1;
  }
}

// ---------------------------------------------------------------------------
// Camera (no sensor: a noise picture)

void GB_CameraCapture(uint32_t exposure) {
  uint8_t* bank0 = GB_MemHost.ram;
  if (!bank0) return;  // no RAM bank to capture into
  static uint8_t picture[128][112];
  for (int x = 0; x < 128; x++)
    for (int y = 0; y < 112; y++) picture[x][y] = (uint8_t)(rand() & 0xFF);
  for (int x = 0; x < 128; x++)
    for (int y = 0; y < 112; y++) {
      uint32_t p = picture[x][y];
      // Exposure 0x8000 is about neutral. Below it the brightness is scaled down: 200 at 0x4000
      // becomes 100. From there up, the distance to white shrinks instead: 55 at 0xBFFF has 200
      // left, which halves to 100 and gives 155. Neither branch can leave 0-255.
      if (exposure > 0x7FFF)
        p = (uint8_t)~(((255 - p) * (0xFFFF - exposure)) >> 15);
      else
        p = (p * exposure) >> 15;
      picture[x][y] = (uint8_t)p;
    }
  uint8_t tiles[16 * 14 * 16] = {};
  for (int y = 0; y < 112; y++)
    for (int x = 0; x < 128; x++) {
      // The two top bits of the brightness choose the colour, reversed so that bright pixels get 0
      // and dark ones 3.
      int colour = 3 - (picture[x][y] >> 6);
      // The picture is 16 tiles wide, each tile holding 8 rows of two bytes. Pixel x = 20, y = 9
      // falls in tile 18, at byte 18 * 16 + 2 = 290, bit 3.
      int tile = (y / 8) * 16 + x / 8;
      uint8_t* row = tiles + tile * 16 + (y & 7) * 2;
      uint8_t bit = (uint8_t)(1 << (7 - (x & 7)));
      if (colour & 1) row[0] |= bit;
      if (colour & 2) row[1] |= bit;
    }
  // The 3584 bytes fill 0x100-0xEFF, so RAM bank 0 must hold at least 0xF00 bytes.
  memcpy(bank0 + 0x100, tiles, sizeof tiles);
}

static void camera_write(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    ram_enable_write(value);
  } else if (address < 0x3000) {
    int bank = ((GB_Memory.rom_bank & 0xFF00) | value) & (rom_banks() - 1);
    GB_MemSetRomBank(bank ? bank : 1);
  } else if (address >= 0x4000 && address < 0x5000) {
    // 0x10 puts the camera registers at 0xA000; any other value selects a RAM bank and returns to
    // RAM access.
    if (value == 0x10) {
      GB_MBC.mode = 1;
    } else {
      GB_MBC.mode = 0;
      GB_MemSetRamBank(value);
    }
  } else if (address >= 0xA000 && address < 0xC000) {
    if (GB_MBC.mode) {
      int offset = address - 0xA000;
      if (offset < (int)sizeof GB_MBC.camera_regs) {
        GB_MBC.camera_regs[offset] = value;
        // Registers 1 and 2 form the exposure, low byte first, and are read at this moment, so a
        // game must set them before it writes 3 to register 0.
        if (offset == 0 && value == 3) GB_CameraCapture(GB_MBC.camera_regs[1] + 256u * GB_MBC.camera_regs[2]);
      }
    }
    ram_write(address, value);
  }
}

static uint8_t camera_read(uint16_t address) {
  // The capture finishes within the write that starts it, so 0xA000 reads 0 straight afterwards.
  // RAM reads below do not depend on the RAM enable.
  if (GB_MBC.mode) return address == 0xA000 ? 0 : 0xFF;
  uint8_t* bank = GB_MemRamBank();
  return bank ? bank[address - 0xA000] : 0xFF;
}

// ---------------------------------------------------------------------------

void GB_MBCInstall(int kind) {
  // Sets only the two pointers; register values come from GB_MBCReset. The default case reads
  // cartridge_type, which must be known by then.
  switch (kind) {
    case MBC_MBC1: GB_CartWrite = mbc1_write; GB_CartRead = ram_read; break;
    case MBC_HUC1: GB_CartWrite = huc1_write; GB_CartRead = ram_read; break;
    case MBC_MBC2: GB_CartWrite = mbc2_write; GB_CartRead = mbc2_read; break;
    case MBC_MBC3: GB_CartWrite = mbc3_write; GB_CartRead = mbc3_read; break;
    case MBC_MBC5: case MBC_MBC5_RUMBLE: GB_CartWrite = mbc5_write; GB_CartRead = ram_read; break;
    case MBC_MBC6: GB_CartWrite = mbc6_write; GB_CartRead = ram_read; break;
    case MBC_MBC7: GB_CartWrite = mbc7_write; GB_CartRead = mbc7_read; break;
    case MBC_MMM01: GB_CartWrite = mmm01_write; GB_CartRead = ram_read; break;
    case MBC_CAMERA: GB_CartWrite = camera_write; GB_CartRead = camera_read; break;
    default:
      GB_CartWrite = plain_ram_cartridge() ? plain_ram_write : no_write;
      GB_CartRead = plain_ram_cartridge() ? plain_ram_read : no_ram_read;
      break;
  }
}

// Takes an MBC1 out of mode 1 so that 0x0000-0x3FFF shows bank 0 again; with BANK2 = 1 it could
// have shown bank 0x20, and the restarted CPU would run from there. The bank registers keep their
// values.
void GB_MBCResetLine() {
  if (GB_CartridgeInfo.mbc != MBC_MBC1 || GB_MBC.mode == 0) return;
  GB_MBC.mode = 0;
  mbc1_map();
}

void GB_MBCReset() {
  GB_Memory.rom_bank = 1;
  GB_Memory.rom_bank0 = 0;
  GB_Memory.ram_bank = 0;
  GB_Memory.ram_enable = 0;
  GB_MBC.mode = 0;
  GB_MBC.bank1 = 1;
  GB_MBC.bank2 = 0;
  // Looks into the ROM image, so the cartridge data and its controller kind must be in place
  // before this call.
  GB_MBC.mbc1_multicart = GB_CartridgeInfo.mbc == MBC_MBC1 && mbc1_multicart();
  GB_MBC.mbc6_rom_bank = 1;
  GB_MBC.mbc6_ram_bank = 0;
  GB_MBC7Accel[0] = GB_MBC7Accel[1] = 0x7FF;
  GB_Rumble = 0;
  // The bank fields above were set directly, without the GB_MemSet functions, so the memory map
  // has to be rebuilt from them here.
  GB_MemUpdateMap();
}
