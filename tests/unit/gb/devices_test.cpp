// DIV and the timer, the serial port with no device, the joypad interrupt and the
// GBC video RAM DMA, driven by clock advances as the CPU would drive them.
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class DevicesTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00))); }
  uint8_t& io(int reg) { return GB_Memory.io[reg]; }
};

TEST_F(DevicesTest, TimerCountsAndReloadsFromTma) {
  GB_MemWrite8(0xFF05, 0x00);
  GB_MemWrite8(0xFF07, 0x05);  // 16 clocks per step
  run_clocks(64);
  EXPECT_EQ(io(GB_IO_TIMA), 4);
  GB_MemWrite8(0xFF05, 0xFF);
  GB_MemWrite8(0xFF06, 0x80);
  GB_MemWrite8(0xFF07, 0x05);  // restarts the count towards the next step
  io(GB_IO_IF) = 0xE0;
  run_clocks(12);
  EXPECT_EQ(io(GB_IO_TIMA), 0xFF);
  run_clocks(4);
  EXPECT_EQ(io(GB_IO_TIMA), 0x80);
  EXPECT_NE(io(GB_IO_IF) & GB_INT_TIMER, 0);
}

TEST_F(DevicesTest, TimerPeriodsAndOverflowsInOneUpdate) {
  const struct {
    uint8_t tac;
    int clocks;
    int steps;
  } cases[] = {{0x04, 4096, 4}, {0x05, 160, 10}, {0x06, 640, 10}, {0x07, 2560, 10}, {0x01, 4096, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tac);
    GB_MemWrite8(0xFF05, 0);
    GB_MemWrite8(0xFF07, c.tac);
    run_clocks(c.clocks);
    EXPECT_EQ(io(GB_IO_TIMA), c.steps);
  }
  // Several overflows in one catch-up each reload from TMA.
  GB_MemWrite8(0xFF06, 0xFE);
  GB_MemWrite8(0xFF05, 0xFE);
  GB_MemWrite8(0xFF07, 0x05);
  GB_ClocksAdvance(16 * 5);
  GB_DevicesUpdate();
  EXPECT_EQ(io(GB_IO_TIMA), 0xFF);
}

TEST_F(DevicesTest, DivCountsAt16384HzAndAWriteRestartsTheWholeDivider) {
  GB_MemWrite8(0xFF04, 0);
  run_clocks(256 * 3);
  EXPECT_EQ(GB_MemRead8(0xFF04), 3);
  run_clocks(200);
  GB_MemWrite8(0xFF04, 0x55);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0);
  run_clocks(252);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0);  // not 56 clocks later: the whole divider restarted
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFF04), 1);
}

TEST_F(DevicesTest, SerialTransferWithNoDevice) {
  std::string seen;
  static std::string* sink;
  sink = &seen;
  GB_SerialMonitor = [](uint8_t b) { sink->push_back((char)b); };
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF01, 'P');
  GB_MemWrite8(0xFF02, 0x81);
  run_clocks(4096);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0xFF);  // still running at exactly 4096
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFF01), 0xFF);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0x7F);
  EXPECT_NE(io(GB_IO_IF) & GB_INT_SERIAL, 0);
  EXPECT_EQ(seen, "P");
  // The external clock never completes.
  GB_MemWrite8(0xFF02, 0x80);
  run_clocks(20000);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0xFE);
  EXPECT_EQ(seen, "P");
  GB_SerialMonitor = nullptr;
}

TEST_F(DevicesTest, JoypadInterruptIsALevelOnSelectedKeys) {
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF00, 0x20);  // directions selected
  Input_KeyState[0] = GB_KEY_A;
  run_clocks(4);
  EXPECT_EQ(io(GB_IO_IF) & GB_INT_JOYPAD, 0);
  Input_KeyState[0] = GB_KEY_LEFT;
  run_clocks(4);
  EXPECT_NE(io(GB_IO_IF) & GB_INT_JOYPAD, 0);
  EXPECT_EQ(GB_MemRead8(0xFF00), 0xED);  // Left reads 0 in bit 1
}

class DevicesGbcTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0xC0), HW_GBC)); }
  uint8_t& io(int reg) { return GB_Memory.io[reg]; }
  void source(uint16_t from, uint16_t to_vram) {
    GB_MemWrite8(0xFF51, (uint8_t)(from >> 8));
    GB_MemWrite8(0xFF52, (uint8_t)from);
    GB_MemWrite8(0xFF53, (uint8_t)(to_vram >> 8));
    GB_MemWrite8(0xFF54, (uint8_t)to_vram);
  }
  // The CPU runs JR -2 forever at 0xC200 while the DMA works beside it.
  void spin() {
    GB_MemWrite8(0xC200, 0x18);
    GB_MemWrite8(0xC201, 0xFE);
    GB_CPURegisters.pc = 0xC200;
  }
};

TEST_F(DevicesGbcTest, JoypadNeverInterrupts) {
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF00, 0x00);
  Input_KeyState[0] = 0xFF;
  run_clocks(64);
  EXPECT_EQ(io(GB_IO_IF) & GB_INT_JOYPAD, 0);
}

TEST_F(DevicesGbcTest, FastSerialInDoubleSpeed) {
  GB_CPURegisters.double_speed = 1;
  GB_MemWrite8(0xFF02, 0x83);
  run_clocks(64);
  EXPECT_EQ(GB_MemRead8(0xFF02) & 0x80, 0x80);
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFF02) & 0x80, 0);
}

TEST_F(DevicesGbcTest, GeneralDmaCopiesAfterItsStartDelay) {
  for (int i = 0; i < 32; i++) GB_MemWrite8((uint16_t)(0xC100 + i), (uint8_t)(0xA0 + i));
  source(0xC100, 0x0200);
  GB_MemWrite8(0xC000, 0x00);
  GB_CPURegisters.pc = 0xC000;
  GB_MemWrite8(0xFF55, 0x01);  // two blocks
  for (int i = 0; i < 28; i++) GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x200], 0x00);
  EXPECT_EQ(GB_CPURegisters.pc, 0xC000);  // the CPU waits
  GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x200], 0xA0);
  EXPECT_EQ(GB_Memory.vram[0x20F], 0xAF);
  GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x21F], 0xBF);
  EXPECT_EQ(GB_MemRead8(0xFF55), 0xFF);
  GB_CPUStep();
  EXPECT_EQ(GB_CPURegisters.pc, 0xC001);
}

TEST_F(DevicesGbcTest, HBlankDmaCopiesOneBlockPerLineAndCanBeStopped) {
  for (int i = 0; i < 48; i++) GB_MemWrite8((uint16_t)(0xC100 + i), (uint8_t)i);
  source(0xC100, 0x0000);
  spin();
  // Wait for the start of a visible line.
  while (!(GB_LCD.line == 10 && GB_LCD.mode == LCD_MODE_OAM)) GB_CPUStep();
  GB_MemWrite8(0xFF55, 0x82);  // three blocks, one per HBlank
  while (GB_LCD.line < 11 || GB_LCD.mode != LCD_MODE_OAM) GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x0F], 15);
  EXPECT_EQ(GB_Memory.vram[0x10], 0);
  EXPECT_EQ(GB_MemRead8(0xFF55), 0x01);
  while (GB_LCD.line < 12 || GB_LCD.mode != LCD_MODE_OAM) GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x1F], 31);
  GB_MemWrite8(0xFF55, 0x00);  // stop
  EXPECT_EQ(GB_MemRead8(0xFF55) & 0x80, 0x80);
  while (GB_LCD.line < 14) GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x20], 0);
}

TEST_F(DevicesGbcTest, HBlankDmaFinishesAndReadsFF) {
  for (int i = 0; i < 32; i++) GB_MemWrite8((uint16_t)(0xC100 + i), (uint8_t)(i + 1));
  source(0xC100, 0x0100);
  spin();
  while (!(GB_LCD.line == 20 && GB_LCD.mode == LCD_MODE_OAM)) GB_CPUStep();
  GB_MemWrite8(0xFF55, 0x81);
  while (GB_LCD.line < 23) GB_CPUStep();
  EXPECT_EQ(GB_Memory.vram[0x11F], 32);
  EXPECT_EQ(GB_MemRead8(0xFF55), 0xFF);
}

}  // namespace
