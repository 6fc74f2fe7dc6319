// Cartridge backup memory: type detection, EEPROM, SRAM, 64/128 KB flash, and the save
// file beside the ROM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>

enum GBA_SaveTypeValue {
  SAVE_EEPROM = 0,
  SAVE_SRAM = 1,
  SAVE_FLASH = 2,
  SAVE_FLASH512 = 3,
  SAVE_FLASH1M = 4,
  SAVE_NONE = 6,  // before any load
  SAVE_UNKNOWN = 7,
};
extern int GBA_SaveType;
extern const char* const GBA_SaveTypeNames[8];

// The ROM path with its last three characters replaced by "sav"; set through
// GBA_SetSaveFilePath (gba.h).
extern std::string GBA_SaveFilePath;

// Searches the ROM for the library ID strings (load).
void GBA_DetectSaveType(const uint8_t* rom, size_t size);
// Clears the device of the current type.
void GBA_BackupInit();
// Read and write the save file for the current type; 1 on success or nothing to do.
int GBA_BackupLoad();
int GBA_BackupSave();

// Halfword accesses in the EEPROM window.
uint16_t GBA_EEPROMRead16(uint32_t address);
void GBA_EEPROMWrite16(uint32_t address, uint16_t value);
// Byte accesses at 0x0E000000 and above (SRAM and flash; the type decides).
uint8_t GBA_BackupRead8(uint32_t address);
void GBA_BackupWrite8(uint32_t address, uint8_t value);
// Wider accesses at 0x0E000000 and above, for every save type (the bus forwards them
// with the unaligned address). SRAM and flash sit on an 8-bit bus: a read returns the
// byte repeated (x 0x0101, x 0x01010101) and a write stores the byte of the value that
// the address selects (value >> 8 * (address & 1 or 3)). With type EEPROM or unknown
// the halfword forms go to the EEPROM.
uint16_t GBA_BackupRead16(uint32_t address);
uint32_t GBA_BackupRead32(uint32_t address);
void GBA_BackupWrite16(uint32_t address, uint16_t value);
void GBA_BackupWrite32(uint32_t address, uint32_t value);
// The device contents as the save file holds them (tests, debugger); nullptr and 0
// for no backup.
const uint8_t* GBA_BackupData(int* size);

// Save states (gba/state.cpp).
void GBA_BackupStateSave(std::vector<uint8_t>& out);
int GBA_BackupStateLoad(const uint8_t* data, size_t size, int apply);
