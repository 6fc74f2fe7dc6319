// Idle-loop skipping must never change what a program computes or when: each program
// runs once interpreting every instruction and once with skipping, and the two
// machines must end identical (registers, the clock carry, memory and I/O).
#include <cstring>
#include <vector>

#include "gba_fixture.h"

namespace {

struct Outcome {
  uint32_t regs[18];
  int32_t carry;
  std::vector<uint8_t> iwram;
  std::vector<uint16_t> io;
  uint64_t skipped;
};

class GBAIdleLoop : public GBAMachine {
 protected:
  void TearDown() override {
    GBA_CPUSkipIdleLoops = true;
    GBAMachine::TearDown();
  }
  // Loads afresh, places the code, runs `thirds` thirds of a frame with skipping on or off.
  Outcome Run(bool skip, bool thumb, std::initializer_list<uint32_t> code, int thirds, void (*setup)() = nullptr) {
    Load();
    if (thumb) {
      std::vector<uint16_t> ops(code.begin(), code.end());
      uint32_t a = IWRAM;
      for (uint16_t op : ops) GBA_MemPoke16(a, op), a += 2;
      Thumb(IWRAM, {});
      Cpu().R[0] = 0x04000000;
    } else {
      Arm(IWRAM, code);
    }
    if (setup) setup();
    GBA_CPUExitRequest = false;
    GBA_CPUSkipIdleLoops = skip;
    uint64_t before = GBA_CPUIdleClocksSkipped;
    for (int t = 0; t < thirds; t++) GBA_RunClocks(GBA_CLOCKS_PER_FRAME / 3);
    Outcome o;
    memcpy(o.regs, Cpu().R, sizeof o.regs);
    o.carry = GBA_ClockCarry;
    o.iwram.assign(GBA_IWRAM, GBA_IWRAM + 0x400);
    o.io.assign(GBA_IO, GBA_IO + GBA_IO_SIZE / 2);
    o.skipped = GBA_CPUIdleClocksSkipped - before;
    return o;
  }
  void ExpectSame(const Outcome& a, const Outcome& b) {
    for (int i = 0; i < 18; i++) EXPECT_EQ(a.regs[i], b.regs[i]) << "register " << i;
    EXPECT_EQ(a.carry, b.carry);
    EXPECT_EQ(a.iwram, b.iwram);
    EXPECT_EQ(a.io, b.io);
  }
};

// Polls VCOUNT until line 100, then counts as fast as it can: the count at the end
// shows the clock the poll ended at.
const std::initializer_list<uint32_t> kArmVcountPoll = {
    0xE3A00301,  // mov r0, #0x04000000
    0xE1D010B6,  // 1: ldrh r1, [r0, #6]
    0xE3510064,  // cmp r1, #100
    0x1AFFFFFC,  // bne 1b
    0xE2855001,  // 2: add r5, r5, #1
    0xEAFFFFFD,  // b 2b
};

TEST_F(GBAIdleLoop, PollingVcountIsSkippedAndEndsAtTheSameClock) {
  for (int thirds : {2, 3, 5}) {  // line 100 begins 1.3 thirds of a frame in
    Outcome off = Run(false, false, kArmVcountPoll, thirds);
    Outcome on = Run(true, false, kArmVcountPoll, thirds);
    EXPECT_EQ(off.skipped, 0u);
    EXPECT_GT(on.skipped, 100000u);
    EXPECT_NE(on.regs[5], 0u);  // the poll ended and the count ran
    ExpectSame(off, on);
  }
}

TEST_F(GBAIdleLoop, ThumbPollOfVcountToo) {
  const std::initializer_list<uint32_t> code = {
      0x88C1,  // 1: ldrh r1, [r0, #6]
      0x2964,  // cmp r1, #100
      0xD1FC,  // bne 1b
      0x3501,  // 2: add r5, #1
      0xE7FD,  // b 2b
  };
  Outcome off = Run(false, true, code, 2);
  Outcome on = Run(true, true, code, 2);
  EXPECT_GT(on.skipped, 100000u);
  EXPECT_NE(on.regs[5], 0u);
  ExpectSame(off, on);
}

// A loop that stores is never skipped, even when it stores the same value.
TEST_F(GBAIdleLoop, LoopWithAStoreRunsEveryIteration) {
  const std::initializer_list<uint32_t> code = {
      0xE3A00301,  // mov r0, #0x04000000
      0xE3A02403,  // mov r2, #0x03000000
      0xE1D010B6,  // 1: ldrh r1, [r0, #6]
      0xE1C218B0,  // strh r1, [r2, #0x80]
      0xE3510064,  // cmp r1, #100
      0x1AFFFFFB,  // bne 1b
      0xE2855001,  // 2: add r5, r5, #1
      0xEAFFFFFD,  // b 2b
  };
  Outcome off = Run(false, false, code, 2);
  Outcome on = Run(true, false, code, 2);
  EXPECT_EQ(on.skipped, 0u);
  ExpectSame(off, on);
}

// A timer counter changes between device events once reads catch it up, so a loop
// polling one is never skipped; either way the program sees the same values.
TEST_F(GBAIdleLoop, PollingATimerCounterIsNotSkipped) {
  const std::initializer_list<uint32_t> code = {
      0xE3A00301,  // mov r0, #0x04000000
      0xE2800C01,  // add r0, r0, #0x100
      0xE1D010B0,  // 1: ldrh r1, [r0]      (TM0CNT_L)
      0xE3510020,  // cmp r1, #0x20
      0x3AFFFFFC,  // blo 1b
      0xE2855001,  // 2: add r5, r5, #1
      0xEAFFFFFD,  // b 2b
  };
  auto timer = [] {
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_TM0CNT_L, 0);
    GBA_IORegisterWrite16(0x04000000u | GBA_IO_TM0CNT_H, 0x0081);  // on, 1/64 clock
  };
  Outcome off = Run(false, false, code, 1, timer);
  Outcome on = Run(true, false, code, 1, timer);
  EXPECT_EQ(on.skipped, 0u);
  EXPECT_NE(on.regs[5], 0u);
  ExpectSame(off, on);
}

// Timer 0 interrupts every 1000 clocks; the handler counts them in r10.
void TimerInterrupts() {
  static const uint32_t handler[] = {
      0xE28AA001,  // add r10, r10, #1
      0xE3A02301,  // mov r2, #0x04000000
      0xE2822C02,  // add r2, r2, #0x200
      0xE3A03008,  // mov r3, #8 (timer 0)
      0xE1C230B2,  // strh r3, [r2, #2] (IF)
      0xE12FFF1E,  // bx lr
  };
  for (uint32_t i = 0; i < 6; i++) GBA_MemPoke32(IWRAM + 0x200 + 4 * i, handler[i]);
  GBA_MemPoke32(0x03007FFC, IWRAM + 0x200);
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_TM0CNT_L, 0xFC18);
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_TM0CNT_H, 0x00C0);  // on, every clock, IRQ
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_IE, GBA_IRQ_TIMER0);
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_IME, 1);
}
void TimerInterruptsAndIo() {
  TimerInterrupts();
  GBA_CPUState.R[0] = 0x04000000;
  GBA_CPUState.R[4] = 0;
}

// A jump to itself that reads nothing is skipped from its second iteration on, with no
// registers compared; the interrupts that end each wait come at the same clocks
// either way.
TEST_F(GBAIdleLoop, JumpsToThemselvesAreSkippedAndEndAtTheSameClock) {
  struct Case {
    const char* what;
    bool thumb;
    std::initializer_list<uint32_t> code;
  } cases[] = {
      {"ARM b .", false, {0xEAFFFFFE}},
      {"Thumb b .", true, {0xE7FE}},
      // The jump at 0x18 first goes back to 0x08 (after one read), four times round a
      // loop of 7 clocks that reads nothing, then to itself: only its second jump to
      // itself follows one iteration of 3 clocks.
      {"a register jump that turns into one to itself",
       false,
       {
           0xE1D010B6,  // ldrh r1, [r0, #6] (VCOUNT)
           0xE24F3004,  // sub r3, pc, #4 (0x08)
           0xE2844001,  // 0x08: add r4, r4, #1
           0xE1A08008,  // mov r8, r8
           0xE3540005,  // cmp r4, #5
           0x024F3004,  // subeq r3, pc, #4 (0x18)
           0xE12FFF13,  // 0x18: bx r3
       }},
  };
  for (const Case& c : cases) {
    Outcome off = Run(false, c.thumb, c.code, 2, c.thumb ? TimerInterrupts : TimerInterruptsAndIo);
    Outcome on = Run(true, c.thumb, c.code, 2, c.thumb ? TimerInterrupts : TimerInterruptsAndIo);
    EXPECT_GT(on.skipped, 100000u) << c.what;
    EXPECT_GT(on.regs[10], 100u) << c.what;  // interrupts handled
    ExpectSame(off, on);
  }
}

}  // namespace
