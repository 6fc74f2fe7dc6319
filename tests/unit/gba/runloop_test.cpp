// The run loop: budgets and carry, HALT and STOP, the keypad interrupt, IRQ entry
// through the built-in BIOS, and interrupts raised by the timers.
#include <vector>

#include "gba/bios.h"
#include "gba/timers.h"
#include "gba_fixture.h"

namespace {

class GBARunLoop : public GBAMachine {};

TEST_F(GBARunLoop, OvershootIsCarriedIntoTheNextFrame) {
  // ldr r0, [r1] from ROM costs more than one clock, so budgets rarely end exactly.
  GBA_MemPoke32(ROM, 0xE5910000);
  GBA_MemPoke32(ROM + 4, 0xEAFFFFFD);  // b ROM
  Cpu().R[1] = EWRAM;
  GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
  EXPECT_LE(GBA_ClockCarry, 0);
  EXPECT_GT(GBA_ClockCarry, -30);
  int32_t carry = GBA_ClockCarry;
  GBA_RunClocks(-carry);  // exactly the overshoot: nothing runs
  EXPECT_EQ(GBA_ClockCarry, 0);
}

TEST_F(GBARunLoop, HaltEndsOnAnyRequestedEnabledInterrupt) {
  GBA_MemPoke32(ROM, 0xEAFFFFFE);  // b .
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_VBLANK;
  GBA_IOReg(GBA_IO_IME) = 0;
  GBA_HaltWrite(0x00);
  ASSERT_EQ(GBA_HaltState, GBA_HALT_HALTED);
  GBA_RunClocks(1000);
  EXPECT_EQ(GBA_HaltState, GBA_HALT_HALTED);
  GBA_InterruptRequest(GBA_IRQ_VBLANK);
  EXPECT_FALSE(GBA_InterruptCheck());  // IME = 0: no IRQ, but the halt is over
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
}

TEST_F(GBARunLoop, StopEndsOnlyOnTheKeypadCondition) {
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_VBLANK;
  GBA_IOReg(GBA_IO_IF) = GBA_IRQ_VBLANK;
  GBA_HaltWrite(0x80);
  ASSERT_EQ(GBA_HaltState, GBA_HALT_STOPPED);
  EXPECT_FALSE(GBA_InterruptCheck());
  GBA_IOReg(GBA_IO_IF) = 0;
  GBA_MemWrite16(0x04000132, 0x0001);  // KEYCNT: OR of button A, no IRQ
  GBA_SetKeyInput(0x3FF);
  GBA_KeypadCheck();
  EXPECT_EQ(GBA_HaltState, GBA_HALT_STOPPED);
  GBA_SetKeyInput(0x3FE);  // A held
  GBA_KeypadCheck();
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF), 0u);
}

TEST_F(GBARunLoop, StopPausesTheDevicesUntilTheKeypadEndsIt) {
  Arm(IWRAM, {0xEAFFFFFE});  // b .
  GBA_MemWrite16(0x04000100, 0x0000);
  GBA_MemWrite16(0x04000102, 0x0080);  // timer 0, every clock
  GBA_MemWrite16(0x04000200, GBA_IRQ_KEYPAD);
  GBA_MemWrite16(0x04000132, 0x4001);  // A, with its interrupt
  GBA_CPUExitRequest = false;
  GBA_RunClocks(100);
  GBA_MemWrite8(0x04000301, 0x80);  // STOP
  uint16_t counter = GBA_MemRead16(0x04000100);
  uint16_t vcount = GBA_IOReg(GBA_IO_VCOUNT);
  for (int frame = 0; frame < 3; frame++) GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
  EXPECT_EQ(GBA_HaltState, GBA_HALT_STOPPED);
  EXPECT_EQ(GBA_MemRead16(0x04000100), counter);
  EXPECT_EQ(GBA_IOReg(GBA_IO_VCOUNT), vcount);
  GBA_SetKeyInput(0x3FE);  // A held
  GBA_KeypadCheck();
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  GBA_RunClocks(100);
  EXPECT_NE(GBA_MemRead16(0x04000100), counter);
}

TEST_F(GBARunLoop, KeypadInterruptConditions) {
  struct {
    uint16_t keycnt, keyinput;
    bool irq;
  } cases[] = {
      {0x4003, 0x3FE, true},   // OR: A of A|B
      {0xC003, 0x3FE, false},  // AND: A and B, only A held
      {0xC003, 0x3FC, true},   // AND: both held
      {0xC000, 0x3FF, true},   // AND with nothing selected always holds
      {0x4000, 0x3FC, false},  // OR with nothing selected never holds
  };
  for (const auto& c : cases) {
    GBA_IOReg(GBA_IO_IF) = 0;
    GBA_IOReg(GBA_IO_KEYCNT) = c.keycnt;
    GBA_SetKeyInput(c.keyinput);
    GBA_KeypadCheck();
    EXPECT_EQ((GBA_IOReg(GBA_IO_IF) & GBA_IRQ_KEYPAD) != 0, c.irq)
        << std::hex << c.keycnt << " " << c.keyinput;
  }
}

TEST_F(GBARunLoop, TimerInterruptRunsTheGamesHandlerThroughTheBuiltInBios) {
  // The game's handler at IWRAM counts in R10 and acknowledges IF; the main loop spins.
  const uint32_t handler = IWRAM + 0x100;
  GBA_MemPoke32(0x03007FFC, handler);
  Arm(handler, {
                   0xE28AA001,  // add r10, r10, #1
                   0xE3A02301,  // mov r2, #0x04000000
                   0xE2822C02,  // add r2, r2, #0x200
                   0xE3A03008,  // mov r3, #8 (timer 0)
                   0xE1C230B2,  // strh r3, [r2, #2] (IF)
                   0xE12FFF1E,  // bx lr
               });
  GBA_MemPoke32(ROM, 0xEAFFFFFE);  // b .
  Cpu().R[15] = ROM;
  Cpu().R[10] = 0;
  GBA_MemWrite16(0x04000100, 0xFF00);  // 256 counts of 64 clocks: 16384 clocks
  GBA_MemWrite16(0x04000102, 0x00C1);
  GBA_MemWrite16(0x04000200, GBA_IRQ_TIMER0);
  GBA_MemWrite16(0x04000208, 1);
  GBA_RunClocks(16384 * 10 + 1000);
  EXPECT_EQ(Cpu().R[10], 10u);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[15], ROM);
}

// The game's handler through the built-in BIOS: counts in R10, notes in R9 how far the
// main program had come (R5), and acknowledges timer 0.
static void InstallCountingHandler() {
  const uint32_t handler = IWRAM + 0x100;
  GBA_MemPoke32(0x03007FFC, handler);
  const uint32_t words[] = {
      0xE1A09005,  // mov r9, r5
      0xE28AA001,  // add r10, r10, #1
      0xE3A02301,  // mov r2, #0x04000000
      0xE2822C02,  // add r2, r2, #0x200
      0xE3A03008,  // mov r3, #8 (timer 0)
      0xE1C230B2,  // strh r3, [r2, #2] (IF)
      0xE12FFF1E,  // bx lr
  };
  for (uint32_t i = 0; i < 7; i++) GBA_MemPoke32(handler + 4 * i, words[i]);
}

// IE, IF and IME changed while a flag is pending: the interrupt is taken right after the
// instruction that makes it both requested and enabled, never inside an instruction,
// and a flag acknowledged first is not taken at all.
TEST_F(GBARunLoop, InterruptEnableEdgesAreTakenBetweenInstructions) {
  InstallCountingHandler();
  enum : uint32_t {
    R0_IO = 0xE3A00301,    // mov r0, #0x04000000
    R0_IE = 0xE2800C02,    // add r0, r0, #0x200
    R1_8 = 0xE3A01008,     // mov r1, #8
    R2_1 = 0xE3A02001,     // mov r2, #1
    R3_0 = 0xE3A03000,     // mov r3, #0
    IE_R1 = 0xE1C010B0,    // strh r1, [r0] (IE)
    IF_R1 = 0xE1C010B2,    // strh r1, [r0, #2] (IF)
    IME_R2 = 0xE1C020B8,   // strh r2, [r0, #8] (IME = 1)
    IME_R3 = 0xE1C030B8,   // strh r3, [r0, #8] (IME = 0)
    R1_IEIF = 0xE1811801,  // orr r1, r1, r1, lsl #16 (IE and IF halves of one word)
    IEIF_R1 = 0xE5801000,  // str r1, [r0] (IE and IF in one word write)
    R5_1 = 0xE3A05001,     // mov r5, #1
    SPIN = 0xEAFFFFFE,     // b .
  };
  struct Case {
    const char* what;
    uint16_t ie, ime;
    std::vector<uint32_t> program;
    uint32_t handled, r9;
  } cases[] = {
      {"IE written while IF holds the flag", 0, 1, {R0_IO, R0_IE, R1_8, IE_R1, R5_1, SPIN}, 1, 0},
      {"IME set and cleared at once", 8, 0, {R0_IO, R0_IE, R2_1, R3_0, IME_R2, IME_R3, R5_1, SPIN}, 1, 0},
      {"flag acknowledged first", 8, 0, {R0_IO, R0_IE, R1_8, R2_1, IF_R1, IME_R2, R5_1, SPIN}, 0, 0xFF},
      {"IE and IF in one word", 0, 1, {R0_IO, R0_IE, R1_8, R1_IEIF, IEIF_R1, R5_1, SPIN}, 0, 0xFF},
  };
  for (const Case& c : cases) {
    uint32_t at = IWRAM + 0x200;
    for (uint32_t w : c.program) GBA_MemPoke32(at, w), at += 4;
    Arm(IWRAM + 0x200, {});
    Cpu().R[5] = 0;
    Cpu().R[9] = 0xFF;
    Cpu().R[10] = 0;
    GBA_IOReg(GBA_IO_IE) = c.ie;
    GBA_IOReg(GBA_IO_IF) = GBA_IRQ_TIMER0;
    GBA_IOReg(GBA_IO_IME) = c.ime;
    GBA_RunClocks(400);
    EXPECT_EQ(Cpu().R[10], c.handled) << c.what;
    EXPECT_EQ(Cpu().R[9], c.r9) << c.what;  // 0: taken before "mov r5, #1"
    EXPECT_EQ(Cpu().R[5], 1u) << c.what;
    EXPECT_EQ(GBA_IOReg(GBA_IO_IF) & GBA_IRQ_TIMER0, 0) << c.what;
    EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM) << c.what;
  }
}

// An IRQ taken where the run loop gives the CPU a long slice (the entry and the handler
// then run in one, the devices advanced over both at once) leaves the machine as when
// every instruction and the entry run in slices of their own: the same registers,
// timer reads inside the handler, memory and device state.
TEST_F(GBARunLoop, InterruptInALongSliceIsChargedAsInSingleSteps) {
  const uint32_t handler = IWRAM + 0x100;
  static const uint32_t words[] = {
      0xE59F0018,  // ldr r0, [pc, #24] (0x04000104)
      0xE1D090B0,  // ldrh r9, [r0] (timer 1's count, at the clock of the read)
      0xE28AA001,  // add r10, r10, #1
      0xE3A02301,  // mov r2, #0x04000000
      0xE2822C02,  // add r2, r2, #0x200
      0xE3A03008,  // mov r3, #8 (timer 0)
      0xE1C230B2,  // strh r3, [r2, #2] (IF)
      0xE12FFF1E,  // bx lr
      0x04000104,
  };
  auto run = [&](int slice) {
    Load();
    GBA_MemPoke32(0x03007FFC, handler);
    for (uint32_t i = 0; i < 9; i++) GBA_MemPoke32(handler + 4 * i, words[i]);
    GBA_MemPoke16(ROM, 0x3401);      // adds r4, #1
    GBA_MemPoke16(ROM + 2, 0xE7FD);  // b ROM
    Thumb(ROM, {});
    Cpu().R[4] = Cpu().R[9] = Cpu().R[10] = 0;
    GBA_MemWrite16(0x04000106, 0x0080);  // timer 1 counts every clock
    GBA_MemWrite16(0x04000100, 0xFD00);  // timer 0: 768 clocks to each overflow
    GBA_MemWrite16(0x04000102, 0x00C0);
    GBA_MemWrite16(0x04000200, GBA_IRQ_TIMER0);
    GBA_MemWrite16(0x04000208, 1);
    GBA_CPUExitRequest = false;
    std::vector<uint32_t> reads;
    for (int clocks = 0; clocks < 4000; clocks += slice) {
      const uint32_t handled = Cpu().R[10];
      GBA_RunClocks(slice);
      if (Cpu().R[10] != handled) reads.push_back(Cpu().R[9]);
    }
    // What the CPU, the bus and the devices keep; not the sound's sample ring, cut
    // where each budget ends, nor the count of side effects the idle-loop check reads,
    // which depends on the loops that ran.
    std::vector<uint8_t> state;
    auto keep = [&](const void* p, size_t n) {
      state.insert(state.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    keep(&GBA_CPUState, sizeof GBA_CPUState);
    keep(GBA_IO, sizeof GBA_IO);
    keep(GBA_IWRAM, GBA_IWRAM_SIZE);
    const int32_t words[] = {GBA_ClockCarry, GBA_NextEventClocks,
                             (int32_t)GBA_BiosLastOpcode, GBA_CPUExitRequest, GBA_TimerCounter(1)};
    keep(words, sizeof words);
    return std::make_pair(reads, state);
  };
  const auto steps = run(1);  // every instruction and the entry in slices of their own
  ASSERT_EQ(steps.first.size(), 5u);  // five overflows handled
  EXPECT_EQ(Cpu().R[10], 5u);
  for (int slice : {100, 4000}) {
    const auto run_in = run(slice);
    // Budgets of 100 clocks see each handler's read; one of 4000 the last one.
    if (slice == 4000)
      EXPECT_EQ(run_in.first, std::vector<uint32_t>{steps.first.back()});
    else
      EXPECT_EQ(run_in.first, steps.first);
    ASSERT_EQ(run_in.second.size(), steps.second.size());
    size_t same = 0;
    while (same < steps.second.size() && run_in.second[same] == steps.second[same]) same++;
    EXPECT_EQ(same, steps.second.size()) << "budgets of " << slice << ": the states differ from this byte on";
  }
}

// The built-in BIOS's code around each handler and its interrupt wait's flag check,
// carried out at once, leave the machine as their instructions run one by one do:
// registers, the stack, the charges (the timer count the handler reads, where the
// budget ends), the read and side-effect counts and the BIOS read latch, which the
// handler sees as the opcode after its dispatch's last. Stacks in IWRAM and EWRAM, and
// one across the start of IWRAM (then run one by one); handlers in IWRAM and the
// cartridge; main code spinning in Thumb ROM and ARM IWRAM, or waiting in IntrWait
// with a second interrupt that comes while a handler runs (the wait's write of IME
// then hands it to the run loop).
TEST_F(GBARunLoop, BiosDispatchAtOnceIsChargedAsItsInstructions) {
  static const uint32_t acknowledge_timer0[] = {
      0xE3A00000,  // mov r0, #0
      0xE5908000,  // ldr r8, [r0] (the BIOS read latch)
      0xE59F0018,  // ldr r0, [pc, #24] (0x04000104)
      0xE1D090B0,  // ldrh r9, [r0] (timer 1's count)
      0xE28AA001,  // add r10, r10, #1
      0xE3A02301,  // mov r2, #0x04000000
      0xE2822C02,  // add r2, r2, #0x200
      0xE3A03008,  // mov r3, #8 (timer 0)
      0xE1C230B2,  // strh r3, [r2, #2] (IF)
      0xE12FFF1E,  // bx lr
      0x04000104,
  };
  static const uint32_t acknowledge_all[] = {
      0xE3A00000,  // mov r0, #0
      0xE5908000,  // ldr r8, [r0] (the BIOS read latch)
      0xE59F0034,  // ldr r0, [pc, #52] (0x04000104)
      0xE1D090B0,  // ldrh r9, [r0] (timer 1's count)
      0xE28AA001,  // add r10, r10, #1
      0xE3A00028,  // mov r0, #40
      0xE2500001,  // 1: subs r0, r0, #1 (a handler long enough for the other timer to come)
      0x1AFFFFFD,  // bne 1b
      0xE3A02301,  // mov r2, #0x04000000
      0xE2822C02,  // add r2, r2, #0x200
      0xE1D230B2,  // ldrh r3, [r2, #2] (IF)
      0xE1C230B2,  // strh r3, [r2, #2] (all acknowledged)
      0xE59F1010,  // ldr r1, [pc, #16] (0x03007FF8)
      0xE1D100B0,  // ldrh r0, [r1] (the BIOS's flags)
      0xE1800003,  // orr r0, r0, r3
      0xE1C100B0,  // strh r0, [r1]
      0xE12FFF1E,  // bx lr
      0x04000104,
      0x03007FF8,
  };
  enum Main { SPIN_THUMB_ROM, SPIN_ARM_IWRAM, INTRWAIT_THUMB_ROM };
  struct Case {
    const char* what;
    uint32_t stack, handler;
    Main main;
    bool at_once;  // the dispatch can run at once
  } cases[] = {
      {"IWRAM stack, IWRAM handler, Thumb ROM spin", 0x03007FA0, IWRAM + 0x100, SPIN_THUMB_ROM, true},
      {"EWRAM stack, ROM handler, ARM IWRAM spin", 0x02000100, ROM + 0x200, SPIN_ARM_IWRAM, true},
      {"stack across IWRAM's start", 0x03000010, IWRAM + 0x100, SPIN_THUMB_ROM, false},
      {"IWRAM stack, IWRAM handler, IntrWait", 0x03007FA0, IWRAM + 0x100, INTRWAIT_THUMB_ROM, true},
      {"EWRAM stack, ROM handler, IntrWait", 0x02000100, ROM + 0x200, INTRWAIT_THUMB_ROM, true},
  };
  struct Outcome {
    std::vector<uint32_t> seen;  // r8, r9 as each handler left them
    std::vector<uint8_t> state;
    uint64_t at_once;
  };
  auto run = [&](const Case& c, bool at_once) {
    Load();
    GBA_CPUSkipBiosDispatch = at_once;
    GBA_MemPoke32(0x03007FFC, c.handler);
    const bool wait = c.main == INTRWAIT_THUMB_ROM;
    const uint32_t* words = wait ? acknowledge_all : acknowledge_timer0;
    const uint32_t count = wait ? 19 : 11;
    for (uint32_t i = 0; i < count; i++) GBA_MemPoke32(c.handler + 4 * i, words[i]);
    if (c.main == SPIN_ARM_IWRAM) {
      Arm(IWRAM + 0x400, {0xE2844001, 0xEAFFFFFD});  // add r4, r4, #1; b back
    } else if (c.main == SPIN_THUMB_ROM) {
      GBA_MemPoke16(ROM, 0x3401);      // adds r4, #1
      GBA_MemPoke16(ROM + 2, 0xE7FD);  // b ROM
      Thumb(ROM, {});
    } else {
      const uint16_t code[] = {
          0x2001,  // movs r0, #1 (old flags discarded)
          0x2108,  // movs r1, #8 (timer 0)
          0xDF04,  // swi 4 (IntrWait)
          0x3501,  // adds r5, #1 (the wait's own code uses r4)
          0xE7FA,  // b ROM
      };
      for (uint32_t i = 0; i < 5; i++) GBA_MemPoke16(ROM + 2 * i, code[i]);
      Thumb(ROM, {});
    }
    Cpu().IRQBank[0] = c.stack;
    Cpu().R[4] = Cpu().R[5] = Cpu().R[8] = Cpu().R[9] = Cpu().R[10] = 0;
    GBA_MemWrite16(0x04000106, 0x0080);  // timer 1 counts every clock
    GBA_MemWrite16(0x04000100, 0xFD00);  // timer 0: 768 clocks to each overflow
    GBA_MemWrite16(0x04000102, 0x00C0);
    GBA_MemWrite16(0x04000108, 0xFC18);  // timer 2: 1000 clocks, while waiting only
    GBA_MemWrite16(0x0400010A, wait ? 0x00C0 : 0);
    GBA_MemWrite16(0x04000200, GBA_IRQ_TIMER0 | GBA_IRQ_TIMER2);
    GBA_MemWrite16(0x04000208, 1);
    GBA_CPUExitRequest = false;
    Outcome o;
    const uint64_t before = GBA_CPUBiosDispatchRuns;
    const uint32_t reads_before = GBA_MemReads, effects_before = GBA_MemEffects;
    for (int n = 0; n < 100; n++) {
      const uint32_t handled = Cpu().R[10];
      GBA_RunClocks(100);
      if (Cpu().R[10] != handled) o.seen.insert(o.seen.end(), {Cpu().R[8], Cpu().R[9]});
    }
    o.at_once = GBA_CPUBiosDispatchRuns - before;
    auto keep = [&](const void* p, size_t n) {
      o.state.insert(o.state.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    keep(&GBA_CPUState, sizeof GBA_CPUState);
    keep(GBA_IO, sizeof GBA_IO);
    keep(GBA_IWRAM, GBA_IWRAM_SIZE);
    keep(GBA_EWRAM, 0x1000);
    const uint32_t values[] = {(uint32_t)GBA_ClockCarry,          (uint32_t)GBA_NextEventClocks,
                               GBA_MemEffects - effects_before,   GBA_MemReads - reads_before,
                               GBA_BiosLastOpcode,                GBA_CPUExitRequest,
                               GBA_TimerCounter(1),               (uint32_t)GBA_HaltState};
    keep(values, sizeof values);
    GBA_CPUSkipBiosDispatch = true;
    return o;
  };
  for (const Case& c : cases) {
    const Outcome steps = run(c, false), once = run(c, true);
    EXPECT_EQ(steps.at_once, 0u) << c.what;
    if (c.at_once)
      EXPECT_GE(once.at_once, 5u) << c.what;  // of five entries and five returns or more
    else
      EXPECT_EQ(once.at_once, 0u) << c.what;
    ASSERT_GE(steps.seen.size(), 10u) << c.what;  // five handlers ran or more
    EXPECT_EQ(steps.seen[0], GBA_BuiltinBios[0x74 / 4]) << c.what;
    EXPECT_EQ(once.seen, steps.seen) << c.what;
    ASSERT_EQ(once.state.size(), steps.state.size());
    size_t same = 0;
    while (same < steps.state.size() && once.state[same] == steps.state[same]) same++;
    EXPECT_EQ(same, steps.state.size()) << c.what << ": the states differ from this byte on";
    if (c.main == INTRWAIT_THUMB_ROM) EXPECT_GE(Cpu().R[5], 4u) << c.what;  // waits returned
  }
}

// A write of IE or IME ends the CPU's slice (so the run loop takes the interrupt after
// it) only when an interrupt is then requested, enabled and allowed; otherwise the slice
// runs on to its end.
TEST_F(GBARunLoop, InterruptEnableWritesEndTheSliceOnlyWhenOneCanBeTaken) {
  struct Case {
    const char* what;
    uint32_t address;
    uint16_t value, ie, flags, ime;
    bool masked, ends;
  } cases[] = {
      {"IE with the flag pending", 0x04000200, 8, 0, 8, 1, false, true},
      {"IE with another flag pending", 0x04000200, 8, 0, 1, 1, false, false},
      {"IE with IME off", 0x04000200, 8, 0, 8, 0, false, false},
      {"IE with the CPSR's I bit set", 0x04000200, 8, 0, 8, 1, true, false},
      {"IE cleared", 0x04000200, 0, 8, 8, 0, false, false},
      {"IME on with the flag pending", 0x04000208, 1, 8, 8, 0, false, true},
      {"IME on with nothing pending", 0x04000208, 1, 8, 0, 0, false, false},
      {"IME off", 0x04000208, 0, 8, 8, 1, true, false},
  };
  for (const Case& c : cases) {
    Arm(IWRAM + 0x200, {0xE1C010B0, 0xEAFFFFFE});  // strh r1, [r0]; b .
    Cpu().R[0] = c.address;
    Cpu().R[1] = c.value;
    GBA_IOReg(GBA_IO_IE) = c.ie;
    GBA_IOReg(GBA_IO_IF) = c.flags;
    GBA_IOReg(GBA_IO_IME) = c.ime;
    if (c.masked)
      Cpu().CPSR |= GBA_CPSR_I;
    else
      Cpu().CPSR &= ~GBA_CPSR_I;
    GBA_CPUExitRequest = false;
    const int left = GBA_Execute(1000);
    EXPECT_EQ(Cpu().R[15], IWRAM + 0x204) << c.what;  // after the store, or in the spin
    if (c.ends)
      EXPECT_EQ(left, 1000 - 2) << c.what;  // 1N code + 1N I/O
    else
      EXPECT_LE(left, 0) << c.what;
    EXPECT_FALSE(GBA_CPUExitRequest) << c.what;
  }
}

// Halt (SWI 2) ends when IE AND IF becomes non-zero, with IME off or the CPSR's IRQ bit
// set; the program then goes on after the call and no handler runs.
TEST_F(GBARunLoop, HaltEndsOnTheFlagWhateverImeAndCpsrSay) {
  InstallCountingHandler();
  for (int cpsr_masks : {0, 1}) {
    Arm(IWRAM + 0x200, {0xEF020000, 0xE3A05001, 0xEAFFFFFE});  // swi 2; mov r5, #1; b .
    Cpu().R[5] = 0;
    Cpu().R[10] = 0;
    GBA_IOReg(GBA_IO_IF) = 0;
    GBA_IOReg(GBA_IO_IME) = cpsr_masks ? 1 : 0;
    if (cpsr_masks) Cpu().CPSR |= GBA_CPSR_I;
    GBA_MemWrite16(0x04000200, GBA_IRQ_TIMER0);
    GBA_MemWrite16(0x04000100, 0xFC00);  // 1024 clocks to the overflow
    GBA_MemWrite16(0x04000102, 0x00C0);
    GBA_CPUExitRequest = false;
    GBA_RunClocks(500);
    EXPECT_EQ(GBA_HaltState, GBA_HALT_HALTED) << cpsr_masks;
    EXPECT_EQ(Cpu().R[5], 0u) << cpsr_masks;
    GBA_RunClocks(1000);
    EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING) << cpsr_masks;
    EXPECT_EQ(Cpu().R[5], 1u) << cpsr_masks;
    EXPECT_EQ(Cpu().R[10], 0u) << cpsr_masks;
    GBA_MemWrite16(0x04000102, 0);
    Cpu().CPSR &= ~GBA_CPSR_I;
  }
}

TEST_F(GBARunLoop, DebugStepGivesUpOnAHaltedCpu) {
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_KEYPAD;
  GBA_HaltWrite(0);
  GBA_DebugStep();  // returns although nothing wakes the CPU
  EXPECT_EQ(GBA_HaltState, GBA_HALT_HALTED);
  GBA_HaltState = GBA_HALT_RUNNING;
  GBA_MemPoke32(ROM, 0xE3A00005);  // mov r0, #5
  Cpu().R[15] = ROM;
  GBA_DebugStep();
  EXPECT_EQ(Cpu().R[0], 5u);
  EXPECT_EQ(Cpu().R[15], ROM + 4);
}

}  // namespace
