// Backup memory: type detection, the flash command sequences and ID codes, SRAM, the
// EEPROM's serial protocol with its size detection, and the save file's edge cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gba/backup.h"
#include "gba/dma.h"
#include "shell/console.h"
#include "shell/files.h"

namespace {

// The folder is made on the first call and kept in the function's static, so later calls in the
// same process share it. mkdtemp replaces the X characters in place, which is why the pattern is a
// writable array and not a string literal.
std::string TempDir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/brindlecast_backup_XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

// Copies the loaded buffer into a vector and then frees it, since the buffer belongs to the
// caller.
std::vector<uint8_t> ReadFile(const std::string& path) {
  FileData f = File_LoadQuiet(path.c_str());
  std::vector<uint8_t> v(f.data, f.data + f.size);
  free(f.data);
  return v;
}

// Returns void because a failed ASSERT_NE leaves the function with a plain return. That ends only
// this helper, and the calling test goes on. Empty data still creates, or truncates to, an empty
// file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Starts a cartridge of the given type with its save file at a fresh path.
void Start(int type, const std::string& name) {
  GBA_SaveFilePath = TempDir() + "/" + name + ".sav";
  // Several tests call Start in a loop with one name, so the save of the previous case must go
  // before GBA_BackupLoad looks for a file.
  remove(GBA_SaveFilePath.c_str());
  GBA_SaveType = type;
  GBA_DMAInit();
  GBA_BackupInit();
  GBA_BackupLoad();
  // Cleared last, so that a later check of Console_Text sees only what the test's own accesses
  // printed.
  Console_Clear();
}

// Two unlock writes, 0xAA at 0x5555 and 0x55 at 0x2AAA, must come in this order before the command
// byte at 0x5555. Commands 0xA0 (program), 0xB0 (bank) and 0x80 (erase set-up) are only half done
// after this call: the caller has to send what follows.
void FlashCommand(uint8_t command) {
  GBA_BackupWrite8(0x0E005555, 0xAA);
  GBA_BackupWrite8(0x0E002AAA, 0x55);
  GBA_BackupWrite8(0x0E005555, command);
}

// 0xA0 covers a single byte, so the whole sequence is sent again for each one.
void FlashProgram(uint32_t address, uint8_t value) {
  FlashCommand(0xA0);
  GBA_BackupWrite8(address, value);
}

TEST(GBABackupDetect, IdStringsInSearchOrder) {
  struct Case {
    std::vector<std::string> ids;
    int expected;
  } cases[] = {
      {{}, SAVE_UNKNOWN},
      {{"SRAM_V113"}, SAVE_SRAM},
      {{"SRAM_V113", "EEPROM_V124"}, SAVE_EEPROM},  // EEPROM is searched first
      {{"FLASH_V126"}, SAVE_FLASH},
      {{"FLASH512_V131"}, SAVE_FLASH512},
      {{"FLASH1M_V103"}, SAVE_FLASH1M},
      {{"SRAM_"}, SAVE_UNKNOWN},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rom(0x1000, 0);
    size_t at = 0x200;
    // The strings go in at 0x200, 0x300 and so on. In the two-string case SRAM therefore lies
    // before EEPROM in the ROM, yet EEPROM is expected: the order of the search decides, not the
    // position.
    for (const std::string& id : c.ids) {
      memcpy(rom.data() + at, id.data(), id.size());
      at += 0x100;
    }
    GBA_DetectSaveType(rom.data(), rom.size());
    EXPECT_EQ(GBA_SaveType, c.expected) << (c.ids.empty() ? "none" : c.ids[0]);
  }
}

TEST(GBABackupDetect, IdStringAtTheVeryEnd) {
  std::vector<uint8_t> rom(64, 0);
  // The six characters fill bytes 58 to 63. The scan has to try the last offset where the string
  // still fits, without reading past byte 63. No version digits follow, so the match cannot depend
  // on them.
  memcpy(rom.data() + 64 - 6, "SRAM_V", 6);
  GBA_DetectSaveType(rom.data(), rom.size());
  EXPECT_EQ(GBA_SaveType, SAVE_SRAM);
}

TEST(GBABackupDetect, FirstByteReadMakesSramAndLoadsItsSave) {
  Start(SAVE_UNKNOWN, "first_read");
  std::vector<uint8_t> save(0x8000, 0x11);
  save[0] = 0x5A;
  // Written after Start, whose own load found no file. The 0x5A below can only come from a load
  // set off by the first read.
  WriteFile(GBA_SaveFilePath, save);
  EXPECT_EQ(GBA_BackupRead8(0x0E000000), 0x5A);
  EXPECT_EQ(GBA_SaveType, SAVE_SRAM);
  EXPECT_STREQ(Console_Text(), "SRAM (32KB)");
  EXPECT_EQ(GBA_BackupRead8(0x0E000001), 0x11);
}

TEST(GBABackupDetect, FirstAccessDecidesTheType) {
  Start(SAVE_UNKNOWN, "first_flash");
  // 0xAA at 0x5555 is the opening step of a flash command, so this one write is enough to choose
  // flash over SRAM.
  GBA_BackupWrite8(0x0E005555, 0xAA);
  EXPECT_EQ(GBA_SaveType, SAVE_FLASH1M);
  EXPECT_STREQ(Console_Text(), "FLASH (Default to 128KB)");
  // The byte that decided the type is also the first step of the command.
  GBA_BackupWrite8(0x0E002AAA, 0x55);
  GBA_BackupWrite8(0x0E005555, 0x90);
  // 0x62 is the maker code of the 128 KB chip. It appears only if all three command steps were
  // counted, the deciding write included.
  EXPECT_EQ(GBA_BackupRead8(0x0E000000), 0x62);

  Start(SAVE_UNKNOWN, "first_other_write");
  // Any write that is not the flash opening step selects SRAM here, and the byte that decided is
  // stored as well.
  GBA_BackupWrite8(0x0E000010, 0x42);
  EXPECT_EQ(GBA_SaveType, SAVE_SRAM);
  EXPECT_EQ(GBA_BackupRead8(0x0E000010), 0x42);

  Start(SAVE_UNKNOWN, "first_halfword");
  // Only the side effect matters: a halfword read at 0x0D000000 selects EEPROM. The byte read at
  // the same address further down returns 0 and leaves the type undecided.
  GBA_EEPROMRead16(0x0D000000);
  EXPECT_EQ(GBA_SaveType, SAVE_EEPROM);
  EXPECT_STREQ(Console_Text(), "EEPROM");

  Start(SAVE_UNKNOWN, "rom_space_byte");
  EXPECT_EQ(GBA_BackupRead8(0x0D000000), 0);
  EXPECT_EQ(GBA_SaveType, SAVE_UNKNOWN);
}

TEST(GBABackupSram, ErasedMirroredAndWideAccesses) {
  Start(SAVE_SRAM, "sram");
  EXPECT_EQ(GBA_BackupRead8(0x0E001234), 0xFF);  // a fresh chip reads erased
  GBA_BackupWrite8(0x0E000020, 0x01);
  EXPECT_EQ(GBA_BackupRead8(0x0E008020), 0x01);  // mirrored every 32 KB
  EXPECT_EQ(GBA_BackupRead8(0x0F000020), 0x01);
  // A wide read gives the one addressed byte repeated in every lane, not the neighbouring bytes:
  // 0x21 is still erased, yet the result is 0x0101.
  EXPECT_EQ(GBA_BackupRead16(0x0E000020), 0x0101);
  EXPECT_EQ(GBA_BackupRead32(0x0E000020), 0x01010101u);
  // A wide write stores the byte lane the address selects.
  GBA_BackupWrite16(0x0E000040, 0xAABB);
  // The even address takes the low byte of 0xAABB and leaves the next cell erased. The odd address
  // below takes the high byte, 0xAA.
  EXPECT_EQ(GBA_BackupRead8(0x0E000040), 0xBB);
  EXPECT_EQ(GBA_BackupRead8(0x0E000041), 0xFF);
  GBA_BackupWrite16(0x0E000041, 0xAABB);
  EXPECT_EQ(GBA_BackupRead8(0x0E000041), 0xAA);
  // For k = 1 the address ends in 0x61 and the value is shifted right by 8, so 0xCC is the byte
  // stored there.
  for (uint32_t k = 0; k < 4; k++) {
    GBA_BackupWrite32(0x0E000060 + k, 0xAABBCCDDu);
    EXPECT_EQ(GBA_BackupRead8(0x0E000060 + k), (0xAABBCCDDu >> (8 * k)) & 0xFF) << k;
  }
}

TEST(GBABackupFlash, IdentificationCodes) {
  struct Case {
    int type;
    uint8_t maker, device;
  } cases[] = {{SAVE_FLASH, 0x32, 0x1B}, {SAVE_FLASH512, 0x32, 0x1B}, {SAVE_FLASH1M, 0x62, 0x13}};
  for (const Case& c : cases) {
    Start(c.type, "flash_id");
    // A known byte at address 0 tells the two modes apart: the same read gives the maker code in
    // identification mode and 0x77 once 0xF0 has ended it.
    FlashProgram(0x0E000000, 0x77);
    FlashCommand(0x90);
    EXPECT_EQ(GBA_BackupRead8(0x0E000000), c.maker) << c.type;
    EXPECT_EQ(GBA_BackupRead8(0x0E000001), c.device) << c.type;
    FlashCommand(0xF0);  // leave identification mode
    EXPECT_EQ(GBA_BackupRead8(0x0E000000), 0x77) << c.type;
  }
}

TEST(GBABackupFlash, ProgramReplacesBytesAndNeedsTheFullSequence) {
  Start(SAVE_FLASH, "flash_program");
  EXPECT_EQ(GBA_BackupRead8(0x0E000100), 0xFF);
  FlashProgram(0x0E000100, 0x00);
  EXPECT_EQ(GBA_BackupRead8(0x0E000100), 0x00);
  FlashProgram(0x0E000100, 0xFF);  // no bit-clearing rule
  EXPECT_EQ(GBA_BackupRead8(0x0E000100), 0xFF);
  // A plain write, or a broken sequence, programs nothing.
  GBA_BackupWrite8(0x0E000200, 0x12);
  EXPECT_EQ(GBA_BackupRead8(0x0E000200), 0xFF);
  GBA_BackupWrite8(0x0E005555, 0xAA);
  // 0x54 in place of 0x55 breaks the second step. The 0xA0 that follows is then no command, and
  // the 0x12 after it is not stored.
  GBA_BackupWrite8(0x0E002AAA, 0x54);
  GBA_BackupWrite8(0x0E005555, 0xA0);
  GBA_BackupWrite8(0x0E000200, 0x12);
  EXPECT_EQ(GBA_BackupRead8(0x0E000200), 0xFF);
  // The chip mirrors every 64 KB.
  EXPECT_EQ(GBA_BackupRead8(0x0E010100), 0xFF);
  FlashProgram(0x0E000300, 0x34);
  // Offset 0x10300 folds to 0x0300 in a 64 KB chip, and the 0x0F region shows the same memory as
  // 0x0E.
  EXPECT_EQ(GBA_BackupRead8(0x0F010300), 0x34);
}

TEST(GBABackupFlash, SectorAndChipErase) {
  Start(SAVE_FLASH, "flash_erase");
  // Sectors are 4 KB, so these two bytes lie in sectors 1 and 2, and erasing one must not touch
  // the other.
  FlashProgram(0x0E001010, 0x10);
  FlashProgram(0x0E002020, 0x20);
  FlashCommand(0x80);
  // The second half is written out by hand because a sector erase sends its last byte, 0x30, to an
  // address inside the sector. FlashCommand can send it only to 0x5555.
  GBA_BackupWrite8(0x0E005555, 0xAA);
  GBA_BackupWrite8(0x0E002AAA, 0x55);
  GBA_BackupWrite8(0x0E001000, 0x30);  // erase sector 1
  EXPECT_EQ(GBA_BackupRead8(0x0E001010), 0xFF);
  // Status reads give 0xFF until the next command completes.
  EXPECT_EQ(GBA_BackupRead8(0x0E002020), 0xFF);
  FlashCommand(0xF0);
  EXPECT_EQ(GBA_BackupRead8(0x0E002020), 0x20);  // the other sector kept its byte
  // 0x30 without the 0x80 set-up erases nothing.
  FlashCommand(0x30);
  GBA_BackupWrite8(0x0E002000, 0x30);
  FlashCommand(0xF0);
  EXPECT_EQ(GBA_BackupRead8(0x0E002020), 0x20);
  // Chip erase.
  FlashCommand(0x80);
  // Chip erase ends with 0x10 at 0x5555, so here FlashCommand can send the second half too.
  FlashCommand(0x10);
  // Back to normal reads first, so that the 0xFF below comes from the memory and not from a status
  // read.
  FlashCommand(0xF0);
  EXPECT_EQ(GBA_BackupRead8(0x0E002020), 0xFF);
}

TEST(GBABackupFlash, BankSwitchOnlyOn128K) {
  Start(SAVE_FLASH1M, "flash_bank");
  FlashProgram(0x0E000005, 0xB0);
  FlashCommand(0xB0);
  // The write after 0xB0 carries the bank number. From here the same 64 KB window shows bank 1,
  // where offset 5 is still erased although bank 0 holds 0xB0 there.
  GBA_BackupWrite8(0x0E000000, 1);
  EXPECT_EQ(GBA_BackupRead8(0x0E000005), 0xFF);
  FlashProgram(0x0E000005, 0xB1);
  FlashCommand(0xB0);
  GBA_BackupWrite8(0x0E000000, 0);
  EXPECT_EQ(GBA_BackupRead8(0x0E000005), 0xB0);
  int size = 0;
  const uint8_t* data = GBA_BackupData(&size);
  ASSERT_EQ(size, 0x20000);
  // The data holds the banks one after the other, so offset 5 of bank 1 is at 0x10000 + 5.
  EXPECT_EQ(data[0x10005], 0xB1);

  Start(SAVE_FLASH, "flash_nobank");
  FlashProgram(0x0E000005, 0x55);
  FlashCommand(0xB0);
  GBA_BackupWrite8(0x0E000000, 1);  // not a bank command here: programs nothing
  EXPECT_EQ(GBA_BackupRead8(0x0E000005), 0x55);
  // Still erased: the 1 written above was taken neither as a bank number nor as data.
  EXPECT_EQ(GBA_BackupRead8(0x0E000000), 0xFF);
}

// ---- EEPROM ----

// Sends a request the way DMA 3 does: one bit per halfword, count units.
void EepromSend(const std::vector<int>& bits) {
  GBA_DMAChannel& dma3 = GBA_DMAChannels[3];
  dma3.on = true;
  // The count must hold the full request length before the first halfword goes out, because the
  // device tells its size from it: 9 or 73 units for 512 bytes, 17 or 81 for 8 KB. With the
  // channel off, the writes would be ignored.
  dma3.count = (uint32_t)bits.size();
  for (size_t i = 0; i < bits.size(); i++) GBA_EEPROMWrite16(0x0D000000 + 2 * (uint32_t)i, (uint16_t)bits[i]);
  dma3.on = false;
}

// Builds a request with the high bit first throughout: two command bits (3 reads, 2 writes), the
// block number, 64 data bits for a write, and a closing 0. A read with 6 address bits is 2 + 6 + 1
// = 9 units, and a write with 14 is 2 + 14 + 64 + 1 = 81. Pass null data for a read.
std::vector<int> Request(int command, uint32_t block, int address_bits, const uint64_t* data) {
  std::vector<int> bits = {command >> 1, command & 1};
  for (int i = address_bits - 1; i >= 0; i--) bits.push_back((block >> i) & 1);
  if (data)
    for (int i = 63; i >= 0; i--) bits.push_back((int)((*data >> i) & 1));
  bits.push_back(0);
  return bits;
}

// Sends a read request and then fetches the answer as a second DMA transfer of 68 halfwords: four
// dummy zeros, then 64 data bits, the first of which ends up in bit 63. The address width must
// suit the device, since an undecided one takes its size from this very request.
uint64_t EepromReadBlock(uint32_t block, int address_bits) {
  EepromSend(Request(3, block, address_bits, nullptr));
  GBA_DMAChannel& dma3 = GBA_DMAChannels[3];
  dma3.on = true;
  dma3.count = 68;
  uint64_t v = 0;
  for (int i = 0; i < 68; i++) {
    uint16_t bit = GBA_EEPROMRead16(0x0D000000 + 2 * (uint32_t)i);
    EXPECT_LE(bit, 1);
    if (i < 4) EXPECT_EQ(bit, 0) << "dummy bit " << i;
    else v = (v << 1) | bit;
  }
  dma3.on = false;
  return v;
}

TEST(GBABackupEeprom, WriteThenReadBlock8K) {
  Start(SAVE_EEPROM, "eeprom8k");
  uint64_t value = 0x8123456789ABCDEFull;
  EepromSend(Request(2, 0x155, 14, &value));
  EXPECT_STREQ(Console_Text(), " 8KB");
  EXPECT_EQ(GBA_EEPROMRead16(0x0D000000), 1);  // ready when DMA 3 is idle
  EXPECT_EQ(EepromReadBlock(0x155, 14), value);
  EXPECT_EQ(EepromReadBlock(0x154, 14), ~0ull);  // erased
  // The file layout: block n at 8 n, little-endian, first bit in bit 63.
  int size = 0;
  const uint8_t* data = GBA_BackupData(&size);
  ASSERT_EQ(size, 8192);
  uint64_t stored;
  // Copied straight into an integer, so the comparison relies on a little-endian host. Block 0x155
  // starts at byte 0xAA8.
  memcpy(&stored, data + 8 * 0x155, 8);
  EXPECT_EQ(stored, value);
}

TEST(GBABackupEeprom, SizeFromTheFirstRequest) {
  struct Case {
    bool write;
    int address_bits;
    int size;
    const char* console;
  } cases[] = {
      {false, 6, 512, " 512B"},   // 9 units
      {true, 6, 512, " 512B"},    // 73 units
      {false, 14, 8192, " 8KB"},  // 17 units
      {true, 14, 8192, " 8KB"},   // 81 units
  };
  for (const Case& c : cases) {
    Start(SAVE_EEPROM, "eeprom_size");
    uint64_t value = 0x0102030405060708ull;
    // Block 3 exists in both sizes: 512 bytes hold 64 blocks of 8 bytes, and 8 KB holds 1024.
    EepromSend(Request(c.write ? 2 : 3, 3, c.address_bits, c.write ? &value : nullptr));
    EXPECT_STREQ(Console_Text(), c.console);
    int size = 0;
    GBA_BackupData(&size);
    EXPECT_EQ(size, c.size);
    if (c.write) {
      EXPECT_EQ(EepromReadBlock(3, c.address_bits), value);
    }
  }
}

TEST(GBABackupEeprom, CpuWritesAreIgnored) {
  Start(SAVE_EEPROM, "eeprom_cpu");
  // Zero data would show up against the all-ones pattern of an erased block if these writes were
  // taken.
  uint64_t value = 0;
  std::vector<int> bits = Request(2, 1, 14, &value);
  // The same 81 halfwords as a valid write request, but with DMA 3 off.
  for (size_t i = 0; i < bits.size(); i++) GBA_EEPROMWrite16(0x0D000000 + 2 * (uint32_t)i, (uint16_t)bits[i]);
  EXPECT_EQ(EepromReadBlock(1, 14), ~0ull);
}

TEST(GBABackupEeprom, FailedDetectionKeepsAWorkingSizeAndNeverReplacesASave) {
  Start(SAVE_EEPROM, "eeprom_failed");
  std::vector<uint8_t> old(512, 0x3C);
  WriteFile(GBA_SaveFilePath + ".other", old);  // unrelated file stays
  testing::internal::CaptureStderr();
  // 33 units match none of the four valid request lengths, so the size cannot be told from them.
  EepromSend(std::vector<int>(33, 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("EEPROM: Failed size autodetection. 33"), std::string::npos) << err;
  EXPECT_STREQ(Console_Text(), "\nFailed size autodetection.");
  int size = 0;
  GBA_BackupData(&size);
  EXPECT_EQ(size, 8192);  // never 0: the device keeps working
  uint64_t value = 42;
  EepromSend(Request(2, 7, 14, &value));
  EXPECT_EQ(EepromReadBlock(7, 14), value);
  // With no save yet, the 8 KB contents are written.
  EXPECT_EQ(GBA_BackupSave(), 1);
  EXPECT_EQ(ReadFile(GBA_SaveFilePath).size(), 8192u);

  // With a save already there (of a size we could not trust), it is left alone.
  std::vector<uint8_t> odd(100, 0x77);
  Start(SAVE_EEPROM, "eeprom_failed_existing");
  // Start removes any file at the path, so the odd one is written afterwards and loaded by a
  // separate call.
  WriteFile(GBA_SaveFilePath, odd);
  testing::internal::CaptureStderr();
  GBA_BackupLoad();
  EepromSend(std::vector<int>(33, 0));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Corrupted saved data (wrong size)."), std::string::npos) << err;
  // Returns 1 although the file is left untouched: declining to replace it does not count as a
  // failure.
  EXPECT_EQ(GBA_BackupSave(), 1);
  EXPECT_EQ(ReadFile(GBA_SaveFilePath), odd);
}

TEST(GBABackupEeprom, UnusedEepromWritesNothing) {
  Start(SAVE_EEPROM, "eeprom_unused");
  // No request has reached the chip, so there is nothing to keep. The call reports success without
  // creating a file.
  EXPECT_EQ(GBA_BackupSave(), 1);
  EXPECT_FALSE(Exists(GBA_SaveFilePath));
}

TEST(GBABackupEeprom, SizeFromTheSaveFileAndRequestAgree) {
  Start(SAVE_EEPROM, "eeprom_file512");
  std::vector<uint8_t> save(512, 0);
  uint64_t block2 = 0xFEDCBA9876543210ull;
  // Block 2 starts at byte 2 * 8 = 16.
  memcpy(save.data() + 16, &block2, 8);
  WriteFile(GBA_SaveFilePath, save);
  GBA_BackupInit();
  GBA_BackupLoad();
  int size = 0;
  GBA_BackupData(&size);
  // The file's length alone has settled the size, before any request. The read below uses 6
  // address bits to agree with it.
  EXPECT_EQ(size, 512);
  EXPECT_EQ(EepromReadBlock(2, 6), block2);
  EXPECT_EQ(GBA_BackupSave(), 1);
  EXPECT_EQ(ReadFile(GBA_SaveFilePath), save);
}

// ---- Save files ----

TEST(GBABackupSaveFile, RoundTripsForEveryType) {
  struct Case {
    int type;
    size_t size;
  } cases[] = {{SAVE_SRAM, 0x8000}, {SAVE_FLASH, 0x10000}, {SAVE_FLASH512, 0x10000}, {SAVE_FLASH1M, 0x20000}};
  for (const Case& c : cases) {
    Start(c.type, "roundtrip");
    if (c.type == SAVE_SRAM) {
      // The last byte of the 32 KB chip, so a save that is one byte short would be noticed.
      GBA_BackupWrite8(0x0E007FFF, 0x99);
    } else {
      FlashProgram(0x0E00FFFF, 0x99);
    }
    ASSERT_EQ(GBA_BackupSave(), 1);
    std::vector<uint8_t> file = ReadFile(GBA_SaveFilePath);
    ASSERT_EQ(file.size(), c.size) << c.type;
    // SRAM has its marker at 0x7FFF, the flash types at 0xFFFF. On the 128 KB chip that is the end
    // of bank 0, not of the file.
    EXPECT_EQ(file[0x7FFF + (c.type == SAVE_SRAM ? 0 : 0x8000)], 0x99);
    // The temporary file must be gone after a successful save.
    EXPECT_FALSE(Exists(GBA_SaveFilePath + ".tmp"));
    GBA_BackupInit();
    GBA_BackupLoad();
    int size = 0;
    const uint8_t* data = GBA_BackupData(&size);
    ASSERT_EQ((size_t)size, c.size);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), file) << c.type;
  }
}

TEST(GBABackupSaveFile, WrongSizedFilesNeverOverflow) {
  // Larger and smaller than the device, for every type (the sanitizer build checks
  // the copies); the device keeps its size.
  for (int type : {SAVE_EEPROM, SAVE_SRAM, SAVE_FLASH, SAVE_FLASH1M}) {
    // 3 bytes is shorter than any of these devices, and 0x30001 is longer than the largest,
    // 0x20000.
    for (size_t n : {(size_t)3, (size_t)0x30001}) {
      Start(type, "wrong_size");
      WriteFile(GBA_SaveFilePath, std::vector<uint8_t>(n, 0xA5));
      GBA_BackupInit();
      testing::internal::CaptureStderr();
      GBA_BackupLoad();
      testing::internal::GetCapturedStderr();
      int size = 0;
      const uint8_t* data = GBA_BackupData(&size);
      ASSERT_GT(size, 0);
      EXPECT_LE(size, 0x20000);
      EXPECT_EQ(data[0], 0xA5);
      // A long file fills the device to its last byte. A 3-byte file covers only the start, and
      // the rest stays erased at 0xFF.
      EXPECT_EQ(data[size - 1], n >= (size_t)size ? 0xA5 : 0xFF) << type << " " << n;
    }
  }
}

TEST(GBABackupSaveFile, ShortSramFileIsReported) {
  Start(SAVE_SRAM, "short_sram");
  WriteFile(GBA_SaveFilePath, std::vector<uint8_t>(100, 1));
  GBA_BackupInit();
  testing::internal::CaptureStderr();
  GBA_BackupLoad();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Couldn't read data from file."), std::string::npos) << err;
}

TEST(GBABackupSaveFile, InterruptedSaveLeavesTheOldSave) {
  // A crash between writing the temporary file and the rename leaves both: the save
  // read next time is the old, whole one, and the next save replaces both cleanly.
  Start(SAVE_SRAM, "interrupted");
  std::vector<uint8_t> old(0x8000, 0x42);
  WriteFile(GBA_SaveFilePath, old);
  // The leftover differs from the real save in both length and content, so loading it by mistake
  // would give 0x00 instead of 0x42.
  WriteFile(GBA_SaveFilePath + ".tmp", std::vector<uint8_t>(1234, 0x00));
  GBA_BackupInit();
  GBA_BackupLoad();
  EXPECT_EQ(GBA_BackupRead8(0x0E000000), 0x42);
  GBA_BackupWrite8(0x0E000000, 0x43);
  ASSERT_EQ(GBA_BackupSave(), 1);
  std::vector<uint8_t> now = ReadFile(GBA_SaveFilePath);
  ASSERT_EQ(now.size(), 0x8000u);
  EXPECT_EQ(now[0], 0x43);
  EXPECT_FALSE(Exists(GBA_SaveFilePath + ".tmp"));
}

TEST(GBABackupSaveFile, UnwritablePathIsReportedAndKeepsNothingHalfWritten) {
  Start(SAVE_SRAM, "unwritable");
  // Changed only after Start, so the chip is ready and only the save fails, because the parent
  // folder does not exist.
  GBA_SaveFilePath = TempDir() + "/no/such/folder/game.sav";
  testing::internal::CaptureStderr();
  EXPECT_EQ(GBA_BackupSave(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Couldn't open file for saving."), std::string::npos) << err;
  EXPECT_FALSE(Exists(GBA_SaveFilePath));
}

TEST(GBABackupSaveFile, UnknownTypeWritesNothing) {
  Start(SAVE_UNKNOWN, "unknown");
  // With no type decided there is no chip to save, which counts as success (1), unlike the 0 for a
  // path that cannot be opened.
  EXPECT_EQ(GBA_BackupSave(), 1);
  EXPECT_FALSE(Exists(GBA_SaveFilePath));
}

}  // namespace

namespace {

// A save file larger than the chip: nothing in it may be lost at close. A file of the
// 128 KB flash chip's exact size on a 64 KB flash game is that chip's save; any other
// larger file keeps its bytes beyond the chip, with the chip's contents over the start.
TEST(GBABackupSaveFile, LargerFilesLoseNothing) {
  struct Case {
    int type;
    size_t file_size;
    int type_after;
    uint32_t written_at;  // a byte the game changes, as an offset into the file
  } cases[] = {
      {SAVE_FLASH, 0x20000, SAVE_FLASH1M, 0x1FFFF},  // second bank reachable and kept
      {SAVE_FLASH512, 0x20000, SAVE_FLASH1M, 0x10010},
      {SAVE_FLASH, 0x30001, SAVE_FLASH, 0xFFFF},
      {SAVE_SRAM, 100000, SAVE_SRAM, 0x7FFF},
      {SAVE_SRAM, 0x10000, SAVE_SRAM, 0x10},
      {SAVE_FLASH1M, 0x20005, SAVE_FLASH1M, 0x1FFFF},
      {SAVE_EEPROM, 0x8000, SAVE_EEPROM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.file_size);
    Start(c.type, "larger");
    std::vector<uint8_t> old(c.file_size);
    // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts the pattern along the file, so
    // bytes taken from the wrong sector or bank do not match.
    for (size_t i = 0; i < old.size(); i++) old[i] = (uint8_t)(i * 7 + i / 251);
    WriteFile(GBA_SaveFilePath, old);
    GBA_BackupInit();
    testing::internal::CaptureStderr();
    GBA_BackupLoad();
    testing::internal::GetCapturedStderr();
    // Only a file of exactly 0x20000 bytes turns a 64 KB flash type into the 128 KB one. The
    // 0x30001 file leaves it as it was.
    EXPECT_EQ(GBA_SaveType, c.type_after);
    std::vector<uint8_t> expect = old;
    if (c.type == SAVE_EEPROM) {
      // 8 KB by the request's length; block 0 rewritten.
      uint64_t value = 0x0123456789ABCDEFull;
      EepromSend(Request(2, 0, 14, &value));
      memcpy(expect.data(), &value, 8);
    } else if (c.type_after == SAVE_SRAM) {
      GBA_BackupWrite8(0x0E000000 + c.written_at, 0x5A);
      expect[c.written_at] = 0x5A;
    } else {
      if (c.type_after == SAVE_FLASH1M) {
        // The bank is the file offset divided by 64 KB: 0x1FFFF and 0x10010 both lie in bank 1. It
        // has to be selected before the read and the erase below, which carry only the low 16 bits
        // of the offset.
        FlashCommand(0xB0);
        GBA_BackupWrite8(0x0E000000, (uint8_t)(c.written_at >> 16));
      }
      // Checked before anything is changed, to show that the file's bytes were loaded into the
      // right bank.
      EXPECT_EQ(GBA_BackupRead8(0x0E000000 + (c.written_at & 0xFFFF)), old[c.written_at]);
      FlashCommand(0x80);
      GBA_BackupWrite8(0x0E005555, 0xAA);
      GBA_BackupWrite8(0x0E002AAA, 0x55);
      GBA_BackupWrite8(0x0E000000 + (c.written_at & 0xF000), 0x30);  // sector erase
      // The erase covers the whole 4 KB sector around the byte. For 0x1FFFF that is 0x1F000 to
      // 0x1FFFF in the file, though the chip was given only 0xF000 within bank 1.
      for (uint32_t i = 0; i < 0x1000; i++) expect[(c.written_at & ~0xFFFu) + i] = 0xFF;
      FlashProgram(0x0E000000 + (c.written_at & 0xFFFF), 0x5A);
      expect[c.written_at] = 0x5A;
    }
    ASSERT_EQ(GBA_BackupSave(), 1);
    std::vector<uint8_t> now = ReadFile(GBA_SaveFilePath);
    // The file must keep its old length, bytes beyond the chip included. This also keeps the index
    // into expect within range in the loop below.
    ASSERT_EQ(now.size(), old.size());
    // Looking for the first difference lets a failure report one offset instead of printing two
    // large buffers.
    size_t first = 0;
    while (first < now.size() && now[first] == expect[first]) first++;
    EXPECT_EQ(first, now.size()) << "first difference at " << first;
  }
}

}  // namespace
