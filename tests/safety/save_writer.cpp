// The save writer of the save-safety test: writes a GB battery RAM file or a GBA flash
// save over and over through the machines' own save code, one generation after the
// other, until it is killed.
//   save_writer gb DIR     DIR/game.sav through GB_SaveRamWrite (MBC1, 32 KB of RAM)
//   save_writer gba DIR    DIR/game.sav through GBA_BackupSave (128 KB flash, filled
//                          through the chip's own program commands)
// An existing save is read first through the loaders, and the writer goes on with the
// next generation. "ready G" is printed once generation G is on disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/saves.h"
#include "gba/backup.h"
#include "gba/gba.h"
#include "shell/config.h"
#include "tests/safety/save_pattern.h"

static uint32_t gb_start(const std::string& dir) {
  // ROM ONLY header fields are enough: MBC1+RAM+BATTERY, 32 KB ROM, 32 KB RAM.
  uint8_t* rom = (uint8_t*)calloc(1, 0x8000);
  rom[0x147] = 0x03;
  rom[0x148] = 0x00;
  rom[0x149] = 0x03;
  if (!Cartridge_Load(rom, 0x8000)) {
    fprintf(stderr, "save_writer: the cartridge did not load\n");
    exit(2);
  }
  GB_SaveBasePath = dir + "/game";
  GB_SaveRamRead();
  std::vector<uint8_t> ram(GB_MemHost.ram, GB_MemHost.ram + SAVE_SAFETY_GB_BYTES);
  int64_t g = SaveSafety_Generation(ram, SAVE_SAFETY_GB_BYTES);
  return g < 0 ? 0 : (uint32_t)g + 1;
}

static void gb_write(uint32_t generation) {
  for (size_t i = 0; i < SAVE_SAFETY_GB_BYTES; i++) GB_MemHost.ram[i] = SaveSafety_Byte(i, generation);
  GB_SaveRamWrite();
}

static void flash_command(uint8_t command) {
  GBA_BackupWrite8(0x0E005555, 0xAA);
  GBA_BackupWrite8(0x0E002AAA, 0x55);
  GBA_BackupWrite8(0x0E005555, command);
}

static uint32_t gba_start(const std::string& dir) {
  GBA_SetSaveFilePath(dir + "/game.sav");
  GBA_SaveType = SAVE_FLASH1M;
  GBA_BackupInit();
  GBA_BackupLoad();
  int size = 0;
  const uint8_t* data = GBA_BackupData(&size);
  std::vector<uint8_t> contents(data, data + size);
  int64_t g = SaveSafety_Generation(contents, SAVE_SAFETY_GBA_BYTES);
  return g < 0 ? 0 : (uint32_t)g + 1;
}

static void gba_write(uint32_t generation) {
  flash_command(0x80);
  flash_command(0x10);  // chip erase
  for (uint32_t bank = 0; bank < 2; bank++) {
    flash_command(0xB0);
    GBA_BackupWrite8(0x0E000000, (uint8_t)bank);
    for (uint32_t offset = 0; offset < 0x10000; offset++) {
      flash_command(0xA0);
      GBA_BackupWrite8(0x0E000000 + offset, SaveSafety_Byte(bank * 0x10000 + offset, generation));
    }
  }
  if (!GBA_BackupSave()) {
    fprintf(stderr, "save_writer: the flash save could not be written\n");
    exit(2);
  }
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "gb") && strcmp(argv[1], "gba"))) {
    fprintf(stderr, "usage: save_writer gb|gba DIR\n");
    return 2;
  }
  Config_SetDefaults();
  Config_SetProgramDirectory(argv[2]);
  const bool gb = strcmp(argv[1], "gb") == 0;
  uint32_t generation = gb ? gb_start(argv[2]) : gba_start(argv[2]);
  for (bool first = true;; first = false, generation++) {
    if (gb)
      gb_write(generation);
    else
      gba_write(generation);
    if (first) {
      printf("ready %u\n", generation);
      fflush(stdout);
    }
  }
}
