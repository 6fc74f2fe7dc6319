// Timers: prescalers, overflow and reload, restart on enable only, cascade, and the
// next-event estimate the run loop schedules by.
#include "gba/timers.h"

#include "gba/sound.h"

#include "gba_fixture.h"

namespace {

class GBATimers : public GBAMachine {
 protected:
  static void Control(int n, uint16_t v) { GBA_MemWrite16(0x04000102 + 4 * n, v); }
  static void Reload(int n, uint16_t v) { GBA_MemWrite16(0x04000100 + 4 * n, v); }
  static uint16_t Counter(int n) { return GBA_MemRead16(0x04000100 + 4 * n); }
};

TEST_F(GBATimers, PowerOnReloadOfTimer0) { EXPECT_EQ(GBA_TimerReload(0), 0xFF6Fu); }

TEST_F(GBATimers, Prescaler1024OverflowsAfter1024Clocks) {
  Reload(0, 0xFFFF);
  Control(0, 0x00C3);  // enabled, IRQ, 1024 clocks per count
  EXPECT_EQ(Counter(0), 0xFFFFu);
  EXPECT_EQ(GBA_TimersClocks(1023), 1);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER0, 0u);
  EXPECT_EQ(GBA_TimersClocks(1), 1024);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER0, GBA_IRQ_TIMER0);
  EXPECT_EQ(Counter(0), 0xFFFFu);
}

TEST_F(GBATimers, NextEventIsExactAndCountsFollowThePrescaler) {
  struct {
    uint16_t control;
    int32_t clocks_per_count;
  } cases[] = {{0x80, 1}, {0x81, 64}, {0x82, 256}, {0x83, 1024}};
  for (const auto& c : cases) {
    Control(1, 0);
    Reload(1, 0xFF00);
    Control(1, c.control);
    EXPECT_EQ(GBA_TimersClocks(0), 0x100 * c.clocks_per_count) << c.control;
    GBA_TimersClocks(10 * c.clocks_per_count + c.clocks_per_count / 2);
    EXPECT_EQ(Counter(1), 0xFF0Au) << c.control;
  }
}

TEST_F(GBATimers, ControlWriteRestartsOnlyAStoppedTimer) {
  Reload(2, 0x1000);
  Control(2, 0x0080);
  GBA_TimersClocks(0x20);
  EXPECT_EQ(Counter(2), 0x1020u);
  Control(2, 0x0080);  // already running: keeps counting
  EXPECT_EQ(Counter(2), 0x1020u);
  Control(2, 0x0000);  // stopped: the counter stays
  GBA_TimersClocks(0x20);
  EXPECT_EQ(Counter(2), 0x1020u);
  Control(2, 0x0080);  // started again: reloaded
  EXPECT_EQ(Counter(2), 0x1000u);
}

TEST_F(GBATimers, CascadeCountsEveryOverflowOfThePreviousTimer) {
  Reload(0, 0xFFFF);  // overflows every clock
  Control(0, 0x0080);
  Reload(1, 0xFFF0);
  Control(1, 0x0084);  // count-up
  EXPECT_EQ(GBA_TimersClocks(3), 1);
  EXPECT_EQ(Counter(1), 0xFFF3u);
  EXPECT_EQ(GBA_TimersClocks(13), 1);  // 16 overflows in all: timer 1 wraps once
  EXPECT_EQ(Counter(1), 0xFFF0u);
}

TEST_F(GBATimers, Timer0IgnoresItsCascadeBitAndStillFeedsTheSoundFifo) {
  GBA_MemWrite16(0x04000084, 0x0080);  // sound on
  GBA_MemWrite16(0x04000082, 0x0300);  // FIFO A to both sides, clocked by timer 0
  GBA_MemWrite32(0x040000A0, 0x44332211);
  ASSERT_EQ(GBA_Sound.fifo[0].count, 4);
  Reload(0, 0xFF00);
  Control(0, 0x0084);  // enabled, count-up bit set, 1 clock per count
  EXPECT_EQ(GBA_TimersClocks(0), 0x100);  // counts on its prescaler and schedules the wrap
  GBA_TimersClocks(0x100);
  EXPECT_EQ(Counter(0), 0xFF00u);
  GBA_TimersClocks(0x100);
  EXPECT_EQ(GBA_Sound.fifo[0].count, 2);  // one byte played per overflow
  EXPECT_EQ(GBA_Sound.fifo[0].sample, 0x22);
}

TEST_F(GBATimers, NoRunningTimerMeansNoEvent) {
  Control(0, 0);
  EXPECT_EQ(GBA_TimersClocks(100), INT32_MAX);
}

}  // namespace

namespace {

class GBATimersRunning : public GBAMachine {
 protected:
  // ARM code in IWRAM that runs nops forever (b back every 64 instructions).
  void NopsForever() {
    std::vector<uint32_t> words(64, 0xE1A00000);  // mov r0, r0
    words.push_back(0xEAFFFFBE);                  // b to the first nop
    for (size_t i = 0; i < words.size(); i++) GBA_MemPoke32(0x03000000 + 4 * i, words[i]);
    Cpu().R[15] = 0x03000000;
    Cpu().ThumbState = 0;
    Cpu().CPSR = GBA_MODE_SYSTEM;
  }
};

TEST_F(GBATimersRunning, OverflowInterruptIsRequestedAtTheOverflowClock) {
  NopsForever();
  GBA_MemWrite16(0x04000100, 0xFF00);
  GBA_MemWrite16(0x04000102, 0x00C0);  // 1 clock per count, IRQ
  GBA_MemWrite16(0x04000200, GBA_IRQ_TIMER0);
  GBA_CPUExitRequest = false;
  GBA_RunClocks(255);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER0, 0u);
  EXPECT_EQ(GBA_MemRead16(0x04000100), 0xFFFFu);
  GBA_RunClocks(1);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER0, GBA_IRQ_TIMER0);
  EXPECT_EQ(GBA_MemRead16(0x04000100), 0xFF00u);
}

TEST_F(GBATimersRunning, PrescalerChangeWhileRunningKeepsTheCount) {
  NopsForever();
  GBA_MemWrite16(0x04000100, 0x1000);
  GBA_MemWrite16(0x04000102, 0x0080);
  GBA_CPUExitRequest = false;
  GBA_RunClocks(100);
  ASSERT_EQ(GBA_MemRead16(0x04000100), 0x1064u);
  GBA_MemWrite16(0x04000102, 0x0081);  // 64 clocks per count from now on
  GBA_RunClocks(63);
  EXPECT_EQ(GBA_MemRead16(0x04000100), 0x1064u);
  GBA_RunClocks(1 + 64);
  EXPECT_EQ(GBA_MemRead16(0x04000100), 0x1066u);
  GBA_MemWrite16(0x04000102, 0x0001);  // stopped: frozen
  GBA_RunClocks(1000);
  EXPECT_EQ(GBA_MemRead16(0x04000100), 0x1066u);
}

TEST_F(GBATimersRunning, CountUpTimerRequestsItsInterruptWithoutFeedingAFifo) {
  GBA_MemWrite16(0x04000084, 0x0080);
  GBA_MemWrite16(0x04000082, 0x0700);  // FIFO A to both sides, clocked by timer 1
  GBA_MemWrite32(0x040000A0, 0x44332211);
  NopsForever();
  GBA_MemWrite16(0x04000100, 0xFF00);
  GBA_MemWrite16(0x04000102, 0x0080);
  GBA_MemWrite16(0x04000104, 0xFFFE);
  GBA_MemWrite16(0x04000106, 0x00C4);  // count-up, IRQ
  GBA_CPUExitRequest = false;
  GBA_RunClocks(2 * 256 - 1);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER1, 0u);
  EXPECT_EQ(GBA_MemRead16(0x04000104), 0xFFFFu);
  GBA_RunClocks(1);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER1, GBA_IRQ_TIMER1);
  EXPECT_EQ(GBA_MemRead16(0x04000104), 0xFFFEu);
  EXPECT_EQ(GBA_Sound.fifo[0].count, 4);
}

}  // namespace

namespace {

TEST_F(GBATimersRunning, WordWriteOfReloadAndStartLoadsTheNewReload) {
  GBA_MemWrite32(0x04000104, 0x00801234);  // TM1CNT_L and TM1CNT_H at once
  EXPECT_EQ(GBA_MemRead16(0x04000104), 0x1234u);
  EXPECT_EQ(GBA_MemRead16(0x04000106), 0x0080u);
}

}  // namespace
