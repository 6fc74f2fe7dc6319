// The GB cartridge controllers: ROM/RAM bank switching per controller kind, the MBC3
// clock, MBC5 rumble, MBC7 accelerometer and EEPROM, the MMM01 start-up mapping and
// the camera (a noise picture in place of the sensor).
#pragma once
#include <cstdint>
#include <type_traits>

enum GB_MBCKind {
  MBC_NONE = 0,
  MBC_MBC1 = 1,
  MBC_MBC2 = 2,
  MBC_MBC3 = 3,
  MBC_MBC5 = 5,
  MBC_MBC6 = 6,
  MBC_MBC7 = 7,
  MBC_MMM01 = 8,
  MBC_MBC5_RUMBLE = 9,
  MBC_HUC1 = 10,
  MBC_CAMERA = 12,
};

// Installed per controller kind by the cartridge loader.
extern void (*GB_CartWrite)(uint16_t address, uint8_t value);  // 0x0000-0x7FFF, 0xA000-0xBFFF
extern uint8_t (*GB_CartRead)(uint16_t address);               // 0xA000-0xBFFF
void GB_MBCInstall(int kind);
// Controller state back to its load-time values (bank 1, RAM bank 0, RAM off, modes clear).
void GB_MBCReset();
// A machine reset keeps the controller's state, but MBC1 goes back to mode 0: in mode 1
// another bank could sit at 0x0000, where the CPU starts again.
void GB_MBCResetLine();

enum { GB_RTC_SECONDS = 0, GB_RTC_MINUTES, GB_RTC_HOURS, GB_RTC_DAYS, GB_RTC_CARRY, GB_RTC_HALT, GB_RTC_FIELDS };

struct GB_RTCState {
  int32_t live[GB_RTC_FIELDS];     // seconds, minutes, hours, day counter (9 bits), day carry, halt
  int32_t latched[GB_RTC_FIELDS];  // the copy the game reads, taken by a 1 written to 0x6000
  int selected;                    // clock register 8-12 chosen by 0x4000-0x5FFF
};
static_assert(std::is_trivially_copyable_v<GB_RTCState>);
extern GB_RTCState GB_RTC;

struct GB_MBCState {
  int mode;                 // MBC1 banking mode / MBC3 RAM selected / camera register mode
  int bank1;                // MBC1 BANK1 (5 bits, never 0) / MBC5 ROM bank bits 0-7
  int bank2;                // MBC1 BANK2 (2 bits) / MBC5 ROM bank bit 8
  int mbc1_multicart;       // MBC1 with 4-bit BANK1 wiring (a multi-game cartridge)
  int mbc6_rom_bank;        // MBC6: bank stored by 0x27FF, switched in by 0x2800
  int mbc6_ram_bank;        // MBC6: RAM bank stored by 0x37FF, switched in by 0x3800
  int mmm01_base;           // MMM01 base bank
  int mmm01_mask;           // MMM01 bank mask
  uint8_t camera_regs[0x36];  // camera registers 0xA000-0xA035 in register mode
};
static_assert(std::is_trivially_copyable_v<GB_MBCState>);
extern GB_MBCState GB_MBC;

// The MBC7 EEPROM's serial protocol: what the next clock edge carries, and the commands.
enum GB_EepromPhase {
  EEPROM_IDLE = 0,
  EEPROM_OPCODE = 1,         // two opcode bits after the start bit
  EEPROM_ADDRESS = 2,        // eight address bits
  EEPROM_DATA = 3,           // sixteen data bits (one dummy bit for a read)
  EEPROM_READ_OUT = 4,       // the word goes out on DO, high bit first
  EEPROM_WRITE_PENDING = 5,  // done when chip select rises again
};
enum GB_EepromOpcode {
  EEPROM_OP_EXTENDED = 0,  // the address's top bits choose EWDS, WRAL, ERAL or EWEN
  EEPROM_OP_WRITE = 1,
  EEPROM_OP_READ = 2,
  EEPROM_OP_ERASE = 3,
};

struct GB_MBC7EepromState {
  int prev_cs;         // chip select level at the last write
  int prev_clk;        // clock level at the last write
  int state;           // GB_EepromPhase
  uint32_t shift;      // bits shifted in (or out, in read-out)
  int count;           // bits in the current field
  int wait_start;      // waiting for the start bit
  int opcode;          // 2-bit command
  int address;         // 8-bit word address
  int write_enable;    // EWEN given
  int data_out;        // DO line: 1 ready, 0 busy, or the bit being read
};
static_assert(std::is_trivially_copyable_v<GB_MBC7EepromState>);
extern GB_MBC7EepromState GB_MBC7Eeprom;
extern uint32_t GB_MBC7Accel[2];  // first value (0xA040/50), second value (0xA020/30)

// Fills RAM bank 0 from offset 0x100 with a noise picture shaped by the exposure.
void GB_CameraCapture(uint32_t exposure);
