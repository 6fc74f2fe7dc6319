// A GB machine on a cartridge built in memory: a valid header, and every switchable
// ROM bank filled with its own number (low byte, then high byte, repeated), so a read
// of 0x4000 tells which bank is mapped.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gb/cartridge.h"
#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/console.h"

namespace gbtest {

inline void fix_checksums(std::vector<uint8_t>& rom) {
  uint8_t x = 0;
  for (int i = 0x134; i <= 0x14C; i++) x = (uint8_t)(x - rom[i] - 1);
  rom[0x14D] = x;
  uint16_t sum = 0;
  for (size_t i = 0; i < rom.size(); i++)
    if (i != 0x14E && i != 0x14F) sum = (uint16_t)(sum + rom[i]);
  rom[0x14E] = (uint8_t)(sum >> 8);
  rom[0x14F] = (uint8_t)sum;
}

inline std::vector<uint8_t> make_rom(uint8_t type, uint8_t rom_code = 0, uint8_t ram_code = 0, uint8_t gbc_flag = 0) {
  size_t banks = (size_t)2 << rom_code;
  std::vector<uint8_t> rom(banks * GB_ROM_BANK_SIZE, 0);
  for (size_t b = 1; b < banks; b++)
    for (size_t i = 0; i < GB_ROM_BANK_SIZE; i += 2) {
      rom[b * GB_ROM_BANK_SIZE + i] = (uint8_t)b;
      rom[b * GB_ROM_BANK_SIZE + i + 1] = (uint8_t)(b >> 8);
    }
  memcpy(rom.data() + 0x104, GB_NintendoLogo, sizeof GB_NintendoLogo);
  memcpy(rom.data() + 0x134, "TESTCART", 8);
  rom[0x143] = gbc_flag;
  rom[0x147] = type;
  rom[0x148] = rom_code;
  rom[0x149] = ram_code;
  fix_checksums(rom);
  return rom;
}

// Loads the image through the cartridge loader (which takes a heap copy) and powers
// the machine on. Returns Cartridge_Load's result.
inline int load(const std::vector<uint8_t>& rom, int hardware = HW_GB) {
  Config.hardware_type = hardware;
  Config.load_boot_rom = 0;
  Config.serial_device = SERIAL_DEVICE_NONE;
  uint8_t* image = (uint8_t*)malloc(rom.size());
  if (!rom.empty()) memcpy(image, rom.data(), rom.size());
  int ok = Cartridge_Load(image, rom.size());
  if (!ok) {
    free(image);
    return 0;
  }
  GB_Init();
  FrameSkip_CounterGB.setting = FrameSkip_CounterGB.counter = 0;
  Input_KeyState[0] = 0;
  return 1;
}

// The number of the bank mapped at 0x4000 (or 0x0000 for the MMM01 base window).
inline int bank_at(uint16_t address) { return GB_MemRead8(address) | GB_MemRead8((uint16_t)(address + 1)) << 8; }

// Clocks that passed, read from the system counter (which counts twice per clock in
// double speed) and the clocks not yet handed to it. Deltas are taken modulo 65536.
inline uint32_t clock_stamp() {
  return ((GB_Devices.system_counter >> GB_CPURegisters.double_speed) + (uint32_t)GB_Devices.pending_clocks) & 0xFFFF;
}

// Time passing as a string of NOPs would: 4 clocks per step, devices caught up.
inline void run_clocks(int clocks) {
  for (int i = 0; i < clocks; i += 4) {
    GB_ClocksAdvance(4);
    GB_DevicesUpdate();
  }
}

class GBTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GB_RomClose(0);
    Config.hardware_type = HW_AUTO;
    Config.debug_msg_enable = 0;
    Input_KeyState[0] = 0;
  }
};

}  // namespace gbtest
