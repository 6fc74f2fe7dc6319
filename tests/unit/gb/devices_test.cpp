// DIV and the timer, the sound's frame sequencer hook, OAM DMA, the serial port with
// no device, the joypad interrupt and the GBC video RAM DMA, driven by clock advances
// as the CPU would drive them.
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class DevicesTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00))); }
  uint8_t& io(int reg) { return GB_Memory.io[reg]; }
};

// TIMA and DIV are read through the bus, which brings the devices up to date.
static uint8_t tima() { return GB_MemRead8(0xFF05); }

// Timer off, system counter cleared, TIMA set: the timer then starts from a known phase.
// (An M-cycle passes first, so no reload of an earlier run is in its very cycle.)
static void timer_start(uint8_t tac, uint8_t tima_value, uint8_t tma_value = 0) {
  run_clocks(4);
  GB_MemWrite8(0xFF07, 0x00);
  GB_MemWrite8(0xFF04, 0x00);
  GB_MemWrite8(0xFF05, tima_value);
  GB_MemWrite8(0xFF06, tma_value);
  GB_Memory.io[GB_IO_IF] = 0xE0;
  GB_MemWrite8(0xFF07, tac);
}

// After an overflow TIMA reads 0 for one M-cycle; then TMA is loaded and the
// interrupt requested.
TEST_F(DevicesTest, OverflowLeavesTimaAtZeroForAnMCycleThenReloadsFromTma) {
  timer_start(0x05, 0x00);  // bit 3: a step every 16 clocks
  run_clocks(64);
  EXPECT_EQ(tima(), 4);
  timer_start(0x05, 0xFF, 0x80);
  run_clocks(12);
  EXPECT_EQ(tima(), 0xFF);
  run_clocks(4);
  EXPECT_EQ(tima(), 0x00);
  EXPECT_EQ(io(GB_IO_IF) & GB_INT_TIMER, 0);
  run_clocks(4);
  EXPECT_EQ(tima(), 0x80);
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
    timer_start(c.tac, 0);
    run_clocks(c.clocks);
    EXPECT_EQ(tima(), c.steps);
  }
  // Several overflows in one catch-up each reload from TMA.
  timer_start(0x05, 0xFE, 0xFE);
  GB_ClocksAdvance(16 * 5);
  EXPECT_EQ(tima(), 0xFF);
}

// Writes in the M-cycle after the overflow (TIMA reads 0) and in the M-cycle of the
// reload.
TEST_F(DevicesTest, TimaAndTmaWritesAroundTheReload) {
  const struct {
    const char* name;
    int at_clocks;  // after the overflow
    uint16_t address;
    uint8_t value;
    uint8_t tima_after;
    bool interrupt;
  } cases[] = {
      {"TIMA write while it reads 0 cancels the reload", 0, 0xFF05, 0x42, 0x42, false},
      {"TIMA write in the reload cycle is lost", 4, 0xFF05, 0x42, 0x80, true},
      {"TMA write in the reload cycle reaches TIMA", 4, 0xFF06, 0x33, 0x33, true},
      {"TMA write before the reload is what TIMA gets", 0, 0xFF06, 0x44, 0x44, true},
      {"TIMA write after the reload sticks", 8, 0xFF05, 0x42, 0x42, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    timer_start(0x05, 0xFF, 0x80);
    run_clocks(16 + c.at_clocks);
    GB_MemWrite8(c.address, c.value);
    run_clocks(4);
    EXPECT_EQ(tima(), c.tima_after);
    EXPECT_EQ((io(GB_IO_IF) & GB_INT_TIMER) != 0, c.interrupt);
  }
}

// DIV is the top of the system counter; writing it clears the whole counter, and a
// selected bit that falls with it steps TIMA.
TEST_F(DevicesTest, DivWriteClearsTheSystemCounterAndCanStepTima) {
  GB_MemWrite8(0xFF04, 0);
  run_clocks(256 * 3);
  EXPECT_EQ(GB_MemRead8(0xFF04), 3);
  run_clocks(200);
  GB_MemWrite8(0xFF04, 0x55);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0);
  run_clocks(252);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0);  // not 56 clocks later: the whole counter restarted
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFF04), 1);

  timer_start(0x05, 0x10);
  run_clocks(8);  // bit 3 is now 1
  GB_MemWrite8(0xFF04, 0);
  EXPECT_EQ(tima(), 0x11);
  run_clocks(4);  // bit 3 is 0: no step
  GB_MemWrite8(0xFF04, 0);
  EXPECT_EQ(tima(), 0x11);
}

// The timer input is (selected bit AND enable): a TAC write that takes it from 1 to 0
// steps TIMA; on colour hardware turning the timer off does not.
TEST_F(DevicesTest, TacWritesThatLowerTheTimerInputStepTima) {
  const struct {
    const char* name;
    uint8_t tac;
    int steps;
  } cases[] = {
      {"bit 3 (1) to bit 5 (0)", 0x06, 1},
      {"bit 3 to bit 3", 0x05, 0},
      {"timer off with bit 3 at 1", 0x01, 1},
      {"bit 3 to bit 9 (0) and off", 0x00, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    timer_start(0x05, 0x20);
    run_clocks(8);  // counter 8: bit 3 is 1, bits 5 and 9 are 0
    GB_MemWrite8(0xFF07, c.tac);
    EXPECT_EQ(tima(), 0x20 + c.steps);
  }
}

// The sound's frame sequencer hook runs at each fall of bit 12 (8192 clocks) and on a
// DIV write that clears that bit.
TEST_F(DevicesTest, FrameSequencerHookAtBit12FallsAndOnADivWrite) {
  static int calls;
  calls = 0;
  GB_DivApuHook = [] { calls++; };
  GB_MemWrite8(0xFF04, 0);
  run_clocks(8192 - 4);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0x1F);
  EXPECT_EQ(calls, 0);
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFF04), 0x20);
  EXPECT_EQ(calls, 1);
  GB_ClocksAdvance(8192 * 3);
  GB_MemRead8(0xFF04);
  EXPECT_EQ(calls, 4);
  run_clocks(4096);  // bit 12 is 1
  GB_MemWrite8(0xFF04, 0);
  EXPECT_EQ(calls, 5);
  GB_MemWrite8(0xFF04, 0);  // bit 12 is 0 now: no fall
  EXPECT_EQ(calls, 5);
  GB_DivApuHook = nullptr;
}

// OAM DMA: one M-cycle of set-up after the write, then 160 M-cycles with one byte
// each, during which the CPU reads 0xFF from OAM and from the bus the transfer uses.
TEST_F(DevicesTest, OamDmaTimingAndBusConflict) {
  for (int i = 0; i < GB_OAM_SIZE; i++) GB_MemWrite8((uint16_t)(0xC100 + i), (uint8_t)(i + 1));
  GB_MemWrite8(0xFE00, 0x00);
  GB_MemWrite8(0xFE01, 0x00);
  GB_MemWrite8(0x8000, 0x77);
  GB_MemWrite8(0xFF80, 0x66);
  GB_MemWrite8(0xFF46, 0xC1);
  auto sync = [] { GB_MemRead8(0xFF0F); };  // OAM is up to date after any I/O access
  run_clocks(4);  // the set-up M-cycle: nothing is blocked yet
  EXPECT_EQ(GB_MemRead8(0xFE00), 0x00);
  EXPECT_EQ(GB_MemRead8(0xC100), 0x01);
  run_clocks(4);  // the first byte's M-cycle
  sync();
  EXPECT_EQ(GB_Memory.oam[0], 0x01);
  EXPECT_EQ(GB_Memory.oam[1], 0x00);
  EXPECT_EQ(GB_MemRead8(0xFE00), 0xFF);
  EXPECT_EQ(GB_MemRead8(0xC100), 0xFF);  // work RAM: the transfer's bus
  EXPECT_EQ(GB_MemRead8(0x0150), 0xFF);  // the cartridge shares it
  EXPECT_EQ(GB_MemRead8(0x8000), 0x77);  // video RAM is a bus of its own
  EXPECT_EQ(GB_MemRead8(0xFF80), 0x66);  // high RAM is always there
  EXPECT_EQ(GB_MemPeek8(0xC100), 0x01);  // the debugger sees through it
  run_clocks(159 * 4);                   // the last byte's M-cycle
  sync();
  EXPECT_EQ(GB_Memory.oam[159], 160);
  EXPECT_EQ(GB_MemRead8(0xFE00), 0xFF);
  run_clocks(4);
  EXPECT_EQ(GB_MemRead8(0xFE00), 0x01);
  EXPECT_EQ(GB_MemRead8(0xC100), 0x01);
  EXPECT_EQ(GB_MemHost.read_map[0xC], GB_Memory.wram[0]);  // the fast path is back
}

// A transfer that was running when a cartridge is loaded must not leave the fast
// path switched off.
TEST_F(DevicesTest, LoadingDuringAnOamDmaKeepsTheFastPath) {
  GB_MemWrite8(0xFF46, 0xC1);
  GB_RomClose(0);
  ASSERT_TRUE(load(make_rom(0x00)));
  EXPECT_NE(GB_MemHost.read_map[0x0], nullptr);
  EXPECT_EQ(GB_MemHost.read_map[0xC], GB_Memory.wram[0]);
}

TEST_F(DevicesTest, OamDmaRestartKeepsTheBusAndSourcesAboveDFFFReadWorkRam) {
  for (int i = 0; i < GB_OAM_SIZE; i++) {
    GB_MemWrite8((uint16_t)(0xC100 + i), (uint8_t)(i + 1));
    GB_MemWrite8((uint16_t)(0xDE00 + i), (uint8_t)(0x80 + i));
  }
  GB_MemWrite8(0xFF46, 0xC1);
  run_clocks(40 * 4);
  GB_MemWrite8(0xFF46, 0xFE);  // 0xFE00 reads 0xDE00
  run_clocks(4);               // the new set-up M-cycle: still blocked by the old transfer
  EXPECT_EQ(GB_MemRead8(0xFE00), 0xFF);
  run_clocks(161 * 4);
  EXPECT_EQ(GB_MemRead8(0xFE00), 0x80);
  EXPECT_EQ(GB_MemRead8(0xFE9F), (uint8_t)(0x80 + 159));
}

TEST_F(DevicesTest, SerialTransferWithNoDevice) {
  std::string seen;
  static std::string* sink;
  sink = &seen;
  GB_SerialMonitor = [](uint8_t b) { sink->push_back((char)b); };
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF01, 'P');
  // The bits go out at the falls of system counter bit 8: a transfer started 300
  // clocks after a DIV write ends at the eighth, 4096 clocks after the write.
  GB_MemWrite8(0xFF04, 0);
  run_clocks(300);
  GB_MemWrite8(0xFF02, 0x81);
  run_clocks(4096 - 300 - 4);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0xFF);  // still running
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

// Colour hardware has work RAM on a bus of its own: an OAM DMA from work RAM leaves
// the cartridge readable, one from the cartridge leaves work RAM readable.
TEST_F(DevicesGbcTest, OamDmaConflictsOnlyWithItsOwnBus) {
  GB_MemWrite8(0xC105, 0x42);
  const uint8_t rom_byte = GB_MemRead8(0x0104);
  GB_MemWrite8(0xFF46, 0xC1);
  run_clocks(8);
  EXPECT_EQ(GB_MemRead8(0xC105), 0xFF);
  EXPECT_EQ(GB_MemRead8(0x0104), rom_byte);
  run_clocks(161 * 4);
  GB_MemWrite8(0xFF46, 0x01);
  run_clocks(8);
  EXPECT_EQ(GB_MemRead8(0x0104), 0xFF);
  EXPECT_EQ(GB_MemRead8(0xC105), 0x42);
}

TEST_F(DevicesGbcTest, JoypadNeverInterrupts) {
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF00, 0x00);
  Input_KeyState[0] = 0xFF;
  run_clocks(64);
  EXPECT_EQ(io(GB_IO_IF) & GB_INT_JOYPAD, 0);
}

TEST_F(DevicesGbcTest, FastSerialInDoubleSpeed) {
  GB_CPURegisters.double_speed = 1;
  GB_MemWrite8(0xFF04, 0);
  GB_MemWrite8(0xFF02, 0x83);  // counter bit 3, which falls every 8 clocks here
  run_clocks(60);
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
