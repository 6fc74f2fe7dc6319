// A powered-on GBA bus with the devices of this folder, without running the CPU:
// tests write registers through the I/O path and step the devices themselves.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "gba/dma.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/objects.h"
#include "gba/sound.h"
#include "shell/common.h"
#include "shell/config.h"

class GBADevices : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_SetDefaults();
    FrameSkip_CounterGBA = {0, 0};
    next_event_ = 1;
    std::vector<uint8_t> rom(0x10000);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)i;
    GBA_MemoryInit(nullptr, 0, rom.data(), rom.size());
    GBA_DMAInit();
    GBA_LCDInit();
    GBA_SoundInit();
    GBA_SelectRenderer();
  }
  void TearDown() override { GBA_MemoryFree(); }

  static void IO(uint32_t offset, uint16_t value) { GBA_IORegisterWrite16(0x04000000u | offset, value); }
  static void IO32(uint32_t offset, uint32_t value) { GBA_IORegisterWrite32(0x04000000u | offset, value); }
  static uint16_t Reg(uint32_t offset) { return GBA_IOReg(offset); }

  // Advances the LCD and the DMA controller as the run loop does, one device event at
  // a time, for `clocks` clocks.
  static void RunDevices(int32_t clocks) {
    while (clocks > 0) {
      int32_t step = std::min(clocks, next_event_);
      if (step <= 0) step = 1;
      int32_t e = GBA_LCDClocks(step);
      e = std::min(e, GBA_DMAClocks(step));
      next_event_ = e;
      clocks -= step;
    }
  }
  static inline int32_t next_event_ = 1;

  static uint16_t Pixel(int x, int y) { return GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing][y * 240 + x]; }
  static void SetPalette(int index, uint16_t colour) { memcpy(GBA_Palette + 2 * index, &colour, 2); }
  static void SetVRAM16(uint32_t offset, uint16_t v) { memcpy(GBA_VRAM + offset, &v, 2); }
  static void SetOAM16(uint32_t offset, uint16_t v) { memcpy(GBA_OAM + offset, &v, 2); }
};
