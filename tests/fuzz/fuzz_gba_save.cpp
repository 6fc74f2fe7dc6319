// The GBA save file: a fuzzed file read by the real loader for each backup type (or
// for an undecided type, at the game's first access), then the game's accesses to the
// chip (SRAM bytes, flash command sequences, the EEPROM's serial requests through
// DMA 3), then the save written back, which must be the chip's contents exactly.
// Input: type (0-4 the types, 5 undecided), flags (bit 0 the file exists), file length
// (3 bytes, little-endian), the file, then accesses of 4 bytes each: op, offset
// (2 bytes, little-endian), value. Op bits 0-2 the access, bits 3-5 DMA 3's unit count.
#include <cstring>

#include "gba/backup.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

enum { MAX_ACCESSES = 8192 };
static const uint32_t kDMACounts[8] = {9, 17, 73, 81, 1, 0x4000, 64, 2};

static bool expected_file_size(int type, size_t size) {
  switch (type) {
    case SAVE_EEPROM:
      return size == 512 || size == 8192;
    case SAVE_SRAM:
      return size == 0x8000;
    case SAVE_FLASH:
    case SAVE_FLASH512:
      return size == 0x10000;
    case SAVE_FLASH1M:
      return size == 0x20000;
    default:
      return false;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  FuzzReader in(data, size);
  uint8_t type = in.u8() % 6;
  uint8_t flags = in.u8();
  uint32_t length = in.u8() | in.u8() << 8 | in.u8() << 16;
  std::vector<uint8_t> file = in.bytes(length);

  const std::string path = Fuzz_ScratchDir() + "/game.sav";
  if (flags & 1)
    Fuzz_WriteFile(path, file);
  else
    Fuzz_RemoveFile(path);
  GBA_SetSaveFilePath(path);
  GBA_SaveType = type == 5 ? (int)SAVE_UNKNOWN : (int)type;
  GBA_BackupInit();
  GBA_BackupLoad();

  int chip_size = 0;
  const uint8_t* chip = GBA_BackupData(&chip_size);
  if ((flags & 1) && expected_file_size(GBA_SaveType, file.size()) &&
      ((size_t)chip_size != file.size() || memcmp(chip, file.data(), file.size()) != 0))
    Fuzz_Fail("a save file of the right size did not become the chip's contents");

  GBA_DMAChannel saved_dma3 = GBA_DMAChannels[3];
  for (int n = 0; n < MAX_ACCESSES && in.left() >= 4; n++) {
    uint8_t op = in.u8();
    uint16_t offset = in.u16();
    uint8_t value = in.u8();
    GBA_DMAChannels[3].on = true;
    GBA_DMAChannels[3].count = kDMACounts[(op >> 3) & 7];
    switch (op & 7) {
      case 0:
        GBA_BackupWrite8(0x0E000000u | offset, value);
        break;
      case 1:
        (void)GBA_BackupRead8(0x0E000000u | offset);
        break;
      case 2:
        GBA_EEPROMWrite16(0x0DFFFF00u | (offset & 0xFF), value);
        break;
      case 3:
        (void)GBA_EEPROMRead16(0x0DFFFF00u | (offset & 0xFF));
        break;
      case 4:
        GBA_DMAChannels[3].on = false;  // the CPU's own accesses
        if (value & 1)
          GBA_EEPROMWrite16(0x0D000000u | offset, value);
        else
          (void)GBA_BackupRead16(0x0D000000u | offset);
        break;
      case 5:
        GBA_BackupWrite16(0x0E000000u | offset, (uint16_t)(value * 0x0101u));
        break;
      case 6:
        (void)GBA_BackupRead32(0x0E000000u | offset);
        break;
      case 7:  // a whole flash command: AA to 5555, 55 to 2AAA, the command
        GBA_BackupWrite8(0x0E005555, 0xAA);
        GBA_BackupWrite8(0x0E002AAA, 0x55);
        GBA_BackupWrite8(0x0E000000u | (value & 1 ? offset : 0x5555), value);
        break;
    }
  }
  GBA_DMAChannels[3] = saved_dma3;

  const std::string out = Fuzz_ScratchDir() + "/saved.sav";
  Fuzz_RemoveFile(out);
  GBA_SetSaveFilePath(out);
  if (!GBA_BackupSave()) Fuzz_Fail("the save could not be written");
  std::vector<uint8_t> saved = Fuzz_ReadFile(out);
  chip = GBA_BackupData(&chip_size);
  if (!saved.empty() || GBA_SaveType == SAVE_SRAM || GBA_SaveType == SAVE_FLASH ||
      GBA_SaveType == SAVE_FLASH512 || GBA_SaveType == SAVE_FLASH1M) {
    // A loaded file larger than the chip keeps its bytes beyond the chip's.
    size_t expected = (flags & 1) && file.size() > (size_t)chip_size ? file.size() : (size_t)chip_size;
    if (saved.size() != expected || (chip_size && memcmp(saved.data(), chip, (size_t)chip_size) != 0))
      Fuzz_Fail("the save file is not the chip's contents");
    if (expected > (size_t)chip_size &&
        memcmp(saved.data() + chip_size, file.data() + chip_size, expected - (size_t)chip_size) != 0)
      Fuzz_Fail("the save file lost the bytes beyond the chip");
  }
  return 0;
}
