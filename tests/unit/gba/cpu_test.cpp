// The core around the interpreters: banked registers on mode switches, exception entry,
// the power-on state and GBA_Execute's early returns.
#include <cstring>
#include <string>

#include "gba_fixture.h"
#include "shell/console.h"

namespace {

class GBACore : public GBAMachine {};

TEST_F(GBACore, PowerOnStartsTheCartridgeInSystemMode) {
  EXPECT_EQ(Cpu().CPSR, (uint32_t)GBA_MODE_SYSTEM);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[15], ROM);
  EXPECT_EQ(Cpu().R[13], 0x03007F00u);
  EXPECT_EQ(Cpu().SVCBank[0], 0x03007FE0u);
  EXPECT_EQ(Cpu().IRQBank[0], 0x03007FA0u);
  EXPECT_EQ(Cpu().GBA_PreviousPC, 0u);  // so the first fetch is non-sequential
}

TEST_F(GBACore, PowerOnThroughTheBuiltInBiosReachesTheCartridge) {
  Config.load_boot_rom = 1;
  Load();
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SUPERVISOR);
  EXPECT_EQ(Cpu().R[15], 0u);
  GBA_MemPoke32(ROM, 0xEAFFFFFE);  // b .
  GBA_RunClocks(10000);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[15], ROM);
  EXPECT_EQ(Cpu().R[13], 0x03007F00u);
  EXPECT_EQ(Cpu().IRQBank[0], 0x03007FA0u);
  EXPECT_EQ(Cpu().SVCBank[0], 0x03007FE0u);
}

TEST_F(GBACore, UserAndSystemShareTheirRegisters) {
  for (int i = 8; i <= 14; i++) Cpu().R[i] = 0x100 + i;
  Cpu().SPSR = 0xABCD;
  GBA_CPUChangeMode(GBA_MODE_USER);
  GBA_CPUChangeMode(GBA_MODE_SYSTEM);
  for (int i = 8; i <= 14; i++) EXPECT_EQ(Cpu().R[i], 0x100u + i);
  EXPECT_EQ(Cpu().SPSR, 0xABCDu);
}

TEST_F(GBACore, SupervisorThroughFiqKeepsEveryBank) {
  GBA_CPUChangeMode(GBA_MODE_SUPERVISOR);
  for (int i = 8; i <= 14; i++) Cpu().R[i] = 0x200 + i;
  Cpu().SPSR = 0x1F;
  GBA_CPUChangeMode(GBA_MODE_FIQ);
  for (int i = 8; i <= 14; i++) Cpu().R[i] = 0xF00 + i;  // FIQ's own R8-R14
  Cpu().SPSR = 0x10;
  GBA_CPUChangeMode(GBA_MODE_SUPERVISOR);
  for (int i = 8; i <= 14; i++) EXPECT_EQ(Cpu().R[i], 0x200u + i) << i;
  EXPECT_EQ(Cpu().SPSR, 0x1Fu);
  GBA_CPUChangeMode(GBA_MODE_FIQ);
  EXPECT_EQ(Cpu().R[8], 0xF08u);
  EXPECT_EQ(Cpu().SPSR, 0x10u);
  // IRQ shares R8-R12 with Supervisor but not R13, R14.
  GBA_CPUChangeMode(GBA_MODE_IRQ);
  EXPECT_EQ(Cpu().R[12], 0x20Cu);
  EXPECT_EQ(Cpu().R[13], 0x03007FA0u);
}

TEST_F(GBACore, InvalidModeLeavesTheBankAndSaysSo) {
  Config.debug_msg_enable = 1;
  Cpu().R[8] = 42;
  testing::internal::CaptureStderr();
  GBA_CPUChangeMode(0x00);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Trying to change to CPU mode 0x00 (invalid)."), std::string::npos) << out;
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[8], 42u);
  EXPECT_TRUE(GBA_CPUExitRequest);
}

TEST_F(GBACore, IrqFromThumbState) {
  Cpu().CPSR = GBA_MODE_SYSTEM | GBA_CPSR_T | 0x80000000;
  Cpu().ThumbState = 1;
  Cpu().R[15] = ROM + 0x122;  // the next Thumb instruction
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_VBLANK;
  GBA_IOReg(GBA_IO_IF) = GBA_IRQ_VBLANK;
  GBA_IOReg(GBA_IO_IME) = 1;
  ASSERT_TRUE(GBA_InterruptCheck());
  EXPECT_EQ(Cpu().R[14], ROM + 0x126);
  EXPECT_EQ(Cpu().SPSR, GBA_MODE_SYSTEM | GBA_CPSR_T | 0x80000000);
  EXPECT_EQ(Cpu().CPSR, 0x80000092u);
  EXPECT_EQ(Cpu().ThumbState, 0);
  EXPECT_EQ(Cpu().R[15], 0x18u);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_IRQ);
}

TEST_F(GBACore, IrqIsHeldByTheCpsrAndByIme) {
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_TIMER0;
  GBA_IOReg(GBA_IO_IF) = GBA_IRQ_TIMER0;
  GBA_IOReg(GBA_IO_IME) = 0;
  EXPECT_FALSE(GBA_InterruptCheck());
  GBA_IOReg(GBA_IO_IME) = 1;
  Cpu().CPSR |= GBA_CPSR_I;
  EXPECT_FALSE(GBA_InterruptCheck());
  Cpu().CPSR &= ~GBA_CPSR_I;
  EXPECT_TRUE(GBA_InterruptCheck());
}

TEST_F(GBACore, ExecuteReturnsEarly) {
  uint32_t r[16];
  memcpy(r, Cpu().R, sizeof r);
  GBA_HaltState = GBA_HALT_HALTED;
  EXPECT_EQ(GBA_Execute(1000), 0);
  EXPECT_EQ(memcmp(r, Cpu().R, sizeof r), 0);
  GBA_HaltState = GBA_HALT_RUNNING;
  GBA_CPUExitRequest = true;
  EXPECT_EQ(GBA_Execute(1000), 1000);
  EXPECT_FALSE(GBA_CPUExitRequest);
  EXPECT_EQ(Cpu().R[15], ROM);
}

}  // namespace

namespace {

// Random opcodes with random registers in every mode: each instruction returns, the
// mode stays one of the seven, and the program counter stays aligned to the state's
// instruction size (the sanitizer build also checks the arithmetic).
TEST_F(GBACore, RandomInstructionsKeepTheCoreConsistent) {
  uint32_t seed = 99;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  static const uint32_t modes[] = {GBA_MODE_USER,  GBA_MODE_FIQ,       GBA_MODE_IRQ,   GBA_MODE_SUPERVISOR,
                                   GBA_MODE_ABORT, GBA_MODE_UNDEFINED, GBA_MODE_SYSTEM};
  static const uint32_t bases[] = {EWRAM, IWRAM + 0x4000, 0x04000000, 0x06000000, ROM, 0x0E000000, 0};
  testing::internal::CaptureStderr();  // the unknown SWIs they hit say so
  for (int i = 0; i < 40000; i++) {
    bool thumb = i & 1;
    uint32_t mode = modes[next() % 7];
    GBA_CPUChangeMode(mode);
    Cpu().CPSR = (next() & 0xF0000000u) | mode | (thumb ? GBA_CPSR_T : 0) | GBA_CPSR_I;
    for (int r = 0; r < 15; r++) Cpu().R[r] = (next() & 1) ? bases[next() % 7] + (next() & 0x3FF) : next();
    if (thumb)
      Thumb(IWRAM + 0x100, {(uint16_t)(next() >> 16), (uint16_t)(next() >> 16)});
    else
      Arm(IWRAM + 0x100, {next()});
    GBA_HaltState = GBA_HALT_RUNNING;
    Step();
    EXPECT_TRUE(Cpu().ModeIndex >= 0 && Cpu().ModeIndex <= 6);
    if (Cpu().R[15] & (Cpu().ThumbState ? 1u : 3u)) {
      testing::internal::GetCapturedStderr();
      FAIL() << "misaligned R15 after " << std::hex << GBA_MemPeek32(IWRAM + 0x100);
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

// Code in VRAM is fetched an instruction at a time (its mirrors are uneven): a loop
// there computes what the same loop computes in IWRAM, in both states.
TEST_F(GBACore, LoopInVramRunsAsInIwram) {
  for (bool thumb : {false, true}) {
    uint32_t result[2][3];
    const uint32_t bases[2] = {IWRAM + 0x200, 0x06000200u};
    for (int k = 0; k < 2; k++) {
      // r0 = 0; r1 = 5; do r0 += r1 while (--r1); then a jump to itself.
      if (thumb)
        Thumb(bases[k], {0x2000, 0x2105, 0x1840, 0x3901, 0xD1FC, 0xE7FE});
      else
        Arm(bases[k], {0xE3A00000, 0xE3A01005, 0xE0800001, 0xE2511001, 0x1AFFFFFC, 0xEAFFFFFE});
      Cpu().R[0] = Cpu().R[1] = 0xDEAD;
      GBA_HaltState = GBA_HALT_RUNNING;
      GBA_CPUExitRequest = false;
      GBA_Execute(2000);
      result[k][0] = Cpu().R[0];
      result[k][1] = Cpu().R[1];
      result[k][2] = Cpu().R[15] - bases[k];
    }
    EXPECT_EQ(result[0][0], 15u) << thumb;
    EXPECT_EQ(result[1][0], 15u) << thumb;
    EXPECT_EQ(result[1][1], result[0][1]) << thumb;
    EXPECT_EQ(result[1][2], result[0][2]) << thumb;
  }
}

}  // namespace
