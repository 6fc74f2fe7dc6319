// A loaded GBA machine with no BIOS image, and helpers that place a few instructions
// in memory and run them one at a time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gba/cartridge.h"
#include "gba/cpu.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "gba/runloop.h"
#include "shell/config.h"

class GBAMachine : public ::testing::Test {
 protected:
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0);

  void SetUp() override {
    Config_SetDefaults();
    GBA_SetBiosPresent(0);
    Load();
  }
  void TearDown() override { GBA_RomClose(0); }
  void Load() {
    GBA_RomLoad(nullptr, 0, rom.data(), rom.size());
    GBA_CPUExitRequest = false;  // left over from the power-on register writes
  }

  static GBA_CPURegisters& Cpu() { return GBA_CPUState; }

  // ARM words at `at`; the CPU continues there in ARM state.
  static void Arm(uint32_t at, std::initializer_list<uint32_t> words) {
    uint32_t a = at;
    for (uint32_t w : words) GBA_MemPoke32(a, w), a += 4;
    Cpu().R[15] = at;
    GBA_CPUFlushPipeline();
    Cpu().ThumbState = 0;
    Cpu().CPSR &= ~GBA_CPSR_T;
  }
  // Thumb halfwords at `at`; the CPU continues there in Thumb state.
  static void Thumb(uint32_t at, std::initializer_list<uint16_t> ops) {
    uint32_t a = at;
    for (uint16_t op : ops) GBA_MemPoke16(a, op), a += 2;
    Cpu().R[15] = at;
    GBA_CPUFlushPipeline();
    Cpu().ThumbState = 1;
    Cpu().CPSR |= GBA_CPSR_T;
  }
  // Makes the next fetch sequential (or not) with the one before it, for R15 set afresh
  // (Arm, Thumb): a slice that stopped at R15 leaves the next one its own sequence.
  static void Sequential(bool s) {
    uint32_t size = Cpu().ThumbState ? 2 : 4;
    Cpu().GBA_PreviousPC = s ? Cpu().R[15] - size : 0xFFFFFF00u;
  }
  // Runs exactly one instruction; returns the clocks it was charged.
  static int Step() {
    GBA_CPUExitRequest = false;
    return 1 - GBA_Execute(1);
  }
  static void Flags(uint32_t nzcv) { Cpu().CPSR = (Cpu().CPSR & 0x0FFFFFFFu) | (nzcv << 28); }
  static uint32_t FlagsNow() { return Cpu().CPSR >> 28; }
};

enum : uint32_t { IWRAM = 0x03000000u, EWRAM = 0x02000000u, ROM = 0x08000000u };
