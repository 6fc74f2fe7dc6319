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
