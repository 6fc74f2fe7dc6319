// Runs our GBA hardware check programs without a BIOS image and compares what they
// measured with the hardware's behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gba/gba.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "hw_results.h"
#include "cycles.h"
#include "dmastall.h"
#include "intrwait.h"
#include "midframe.h"
#include "pipeline.h"
#include "shell/config.h"
#include "shell/files.h"

namespace {

uint32_t Value(int n) { return GBA_MemPeek32(HW_RESULTS_ADDRESS + 8 + 4 * n); }
uint32_t Stage() { return GBA_MemPeek32(HW_RESULTS_ADDRESS + 4); }
uint32_t Magic() { return GBA_MemPeek32(HW_RESULTS_ADDRESS); }

// Loads a program and runs it until it has written its magic word or `max_frames`
// have passed; returns the frames run.
int RunProgram(const char* name, int max_frames) {
  Config_SetDefaults();
  FileData f = File_Load((std::string(GBADEV_ROMS_DIR) + "/" + name + ".gba").c_str());
  EXPECT_NE(f.data, nullptr) << name;
  if (!f.data) return 0;
  GBA_SetBiosPresent(0);
  GBA_RomLoad(nullptr, 0, f.data, f.size);
  free(f.data);
  int frames = 0;
  while (frames < max_frames && Magic() != HW_RESULTS_MAGIC) {
    GBA_SetKeyInput(0x3FF);
    GBA_KeypadCheck();
    GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
    frames++;
  }
  return frames;
}

class GBAHwChecks : public ::testing::Test {
 protected:
  void TearDown() override { GBA_RomClose(0); }
};

TEST_F(GBAHwChecks, IntrWaitReturnsFromEveryMemoryAndState) {
  RunProgram("intrwait", 120);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage() << ", pc "
                                       << std::hex << GBA_GetRegister(15);
  // Each wait ends with a timer 0 interrupt, from ARM and Thumb code anywhere.
  for (int c : {IW_ARM_IWRAM, IW_ARM_EWRAM, IW_ARM_ROM, IW_THUMB_ROM, IW_THUMB_IWRAM})
    EXPECT_EQ(Value(c), (uint32_t)IW_WAITS) << "case " << c;
  EXPECT_EQ(Value(IW_ARM_IWRAM_IRQS), (uint32_t)IW_WAITS);
  // R0 = 0 with the flag already set returns at once and clears the flag...
  EXPECT_EQ(Value(IW_OLD_FLAG_KEPT), 1u);
  EXPECT_EQ(Value(IW_OLD_FLAG_CLEARED) & 0x0008, 0u);
  // ... R0 = 1 discards it and waits for exactly one new interrupt.
  EXPECT_EQ(Value(IW_DISCARD_WAITS), 1u);
  // VBlankIntrWait switches IME on and returns at the start of V-blank.
  EXPECT_EQ(Value(IW_VBLANK_IME), 1u);
  EXPECT_EQ(Value(IW_VBLANK_VCOUNT), 160u);
  EXPECT_EQ(Value(IW_REGS_KEPT), 1u);
}

// A store into either of the two instructions after it does not change what executes
// (they are already fetched); one three ahead does, and so does one behind a jump.
TEST_F(GBAHwChecks, StoresAheadOfThePipelineDoNotChangeWhatExecutes) {
  RunProgram("pipeline", 10);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage();
  const struct {
    int index;
    uint32_t executed;
  } cases[] = {{PL_ARM_NEXT, 1},   {PL_ARM_SECOND, 1},   {PL_ARM_THIRD, 2},   {PL_ARM_REFILL, 2},
               {PL_THUMB_NEXT, 1}, {PL_THUMB_SECOND, 1}, {PL_THUMB_THIRD, 2}, {PL_THUMB_REFILL, 2}};
  for (const auto& c : cases) EXPECT_EQ(Value(c.index), c.executed) << "case " << c.index;
}

// Clocks of each sequence from the documented cycle counts: S and N accesses of the
// code and data regions (1 clock in IWRAM, OAM and I/O; EWRAM 3 per halfword; palette
// and VRAM 1 per halfword; ROM with WAITCNT 0: 5 first, 3 sequential per halfword), I
// cycles, multiplies by the multiplier's significant bytes.
TEST_F(GBAHwChecks, InstructionCyclesMatchTheDocumentedCounts) {
  RunProgram("cycles", 30);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage();
  const struct {
    int id;
    uint32_t clocks;
    const char* rule;
  } cases[] = {
      {CY_ARM_NOP10, 10, "ALU 1S"},
      {CY_ARM_SHIFT_REG, 2, "ALU with a register shift 1S+1I"},
      {CY_ARM_BRANCH, 3, "B 2S+1N"},
      {CY_ARM_MUL_M1, 2, "MUL 1S+1I, multiplier below 0x100"},
      {CY_ARM_MUL_M2, 3, "MUL 1S+2I, below 0x10000"},
      {CY_ARM_MUL_M3, 4, "MUL 1S+3I, below 0x1000000"},
      {CY_ARM_MUL_M4, 5, "MUL 1S+4I"},
      {CY_ARM_MUL_NEG, 2, "MUL 1S+1I, multiplier -2 (high bytes all ones)"},
      {CY_ARM_MLA_M1, 3, "MLA 1S+(m+1)I"},
      {CY_ARM_UMULL_M1, 3, "UMULL 1S+(m+1)I"},
      {CY_ARM_UMULL_NEG, 6, "UMULL of 0xFFFFFFFF: m = 4"},
      {CY_ARM_SMULL_NEG, 3, "SMULL of -1: m = 1"},
      {CY_ARM_SMLAL_M2, 5, "SMLAL 1S+(m+2)I"},
      {CY_ARM_LDR_IWRAM, 3, "LDR 1S+1N+1I"},
      {CY_ARM_LDR_EWRAM, 8, "LDR, EWRAM word 6"},
      {CY_ARM_LDRH_EWRAM, 5, "LDRH, EWRAM halfword 3"},
      {CY_ARM_LDR_ROM, 10, "LDR, ROM word 5 + 3"},
      {CY_ARM_LDRH_ROM, 7, "LDRH, ROM halfword 5"},
      {CY_ARM_LDR_PALETTE, 4, "LDR, palette word 2"},
      {CY_ARM_LDR_OAM, 3, "LDR, OAM word 1"},
      {CY_ARM_STR_IWRAM, 2, "STR 2N"},
      {CY_ARM_STR_EWRAM, 7, "STR, EWRAM word 6"},
      {CY_ARM_STRH_EWRAM, 4, "STRH, EWRAM halfword 3"},
      {CY_ARM_LDM4_IWRAM, 6, "LDM nS+1N+1I"},
      {CY_ARM_STM4_IWRAM, 5, "STM (n-1)S+2N"},
      {CY_ARM_LDM4_EWRAM, 26, "LDM of EWRAM words, 6 each"},
      {CY_ARM_SWP_IWRAM, 4, "SWP 1S+2N+1I"},
      {CY_THUMB_ROM_NOP10, 30, "Thumb in ROM, WAITCNT 0: 3 a sequential fetch"},
      {CY_THUMB_ROM_NOP10_WS31, 20, "Thumb in ROM, second access 1 wait state"},
      {CY_THUMB_ROM_NOP10_WS2, 90, "Thumb in the wait state 2 mirror: second access 8 wait states"},
      {CY_THUMB_ROM_BRANCH, 11, "Thumb B in ROM 2S+1N"},
      {CY_THUMB_ROM_MOV_PC, 11, "Thumb MOV PC in ROM 1S+1N+1S, halfword refill"},
      {CY_THUMB_ROM_BX, 11, "Thumb BX to Thumb code in ROM 2S+1N, halfword refill"},
      {CY_THUMB_ROM_BRANCH_FAR, 11, "Thumb B over an instruction 2S+1N: the target's fetch is sequential"},
      {CY_THUMB_ROM_MUL10_WS31, 80, "prefetch off: a ROM opcode with I cycles is fetched as 1N (4 + 4 I)"},
      // The buffer reads a halfword per 2 clocks of idle cartridge bus (I cycles, other
      // memory, fetches it serves) and serves held opcodes in 1 clock. Each kernel starts
      // with it empty; the timer load leaves one halfword in it.
      {CY_THUMB_ROM_MUL10_PREFETCH, 50, "prefetch on: 4 I cycles keep the buffer ahead (1 + 4 each)"},
      {CY_THUMB_ROM_NOP10_PREFETCH, 19, "prefetch on, no idle bus: 1 + 1 (the rest of a read) + 8 x 2"},
      {CY_THUMB_ROM_LDR_ROM_PREFETCH, 11, "prefetch on: ldr of ROM data 1 + 6 + 1, the next fetch 1N (4 for 1)"},
      {CY_ARM_ROM_NOP10, 60, "ARM in ROM: a word fetch is two sequential halfwords"},
      {CY_THUMB_EWRAM_NOP10, 30, "Thumb in EWRAM: 3 a fetch"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.id), c.clocks) << c.rule;
}

// LYC written during the line it names matches at once: the flag rises and the
// V-counter interrupt is requested; moved to another line, the flag drops.
TEST_F(GBAHwChecks, VCounterMatchesWhenLycIsWrittenDuringItsLine) {
  RunProgram("midframe", 30);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage();
  EXPECT_EQ(Value(MF_LYC_LINE), 50u);
  EXPECT_EQ(Value(MF_LYC_FLAG), 1u);
  EXPECT_EQ(Value(MF_LYC_IRQ), 1u);
  EXPECT_EQ(Value(MF_LYC_FLAG_CLEARED), 0u);
  EXPECT_EQ(Value(MF_VCOUNT_IRQ_LINE), (uint32_t)MF_VOFS_LINE - 1);
}

// Brightness increase: each component moves EVY/16 of the way to 31.
static uint16_t Brighten(uint16_t c, int evy) {
  uint16_t out = 0;
  for (int shift = 0; shift < 15; shift += 5) {
    int i = (c >> shift) & 31;
    out |= (uint16_t)((i + (31 - i) * evy / 16) << shift);
  }
  return out;
}

// Scroll, window and blend registers rewritten in the H-blank before a line (or by
// the V-counter interrupt of that line once its H-blank has begun) show from the next
// line on, whole, and the writes at line 227 restore the top of the next frame.
TEST_F(GBAHwChecks, RegistersWrittenMidFrameShowFromTheNextLine) {
  RunProgram("midframe", 30);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage();
  for (int i = 0; i < 3; i++) GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
  const uint16_t* picture = GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing ^ 1];
  int wrong_lines = 0;
  for (int y = 0; y < 160; y++) {
    int hofs = y >= MF_HOFS_LINE ? MF_HOFS : 0;
    int vofs = y >= MF_VOFS_LINE ? MF_VOFS : 0;
    int left = y >= MF_WIN0H_LINE ? MF_WIN0_LEFT : 0;
    int right = y >= MF_WIN0H_LINE ? MF_WIN0_RIGHT : 240;
    int bottom = y >= MF_WIN0V_LINE ? MF_WIN0_BOTTOM : 160;
    int evy = y >= MF_BLDY_LINE ? MF_BLDY : 0;
    int first_wrong = -1;
    for (int x = 0; x < 240 && first_wrong < 0; x++) {
      uint16_t want = MF_BACKDROP;
      if (x >= left && x < right && y < bottom) want = Brighten(MF_COLOUR(((x + hofs + y + vofs) & 7) + 1), evy);
      if (picture[y * 240 + x] != want) first_wrong = x;
    }
    if (first_wrong >= 0 && wrong_lines++ < 8)
      ADD_FAILURE() << "line " << y << " differs from x " << first_wrong << ": " << std::hex
                    << picture[y * 240 + first_wrong];
  }
  EXPECT_EQ(wrong_lines, 0);
}

// A blanking transfer stops the CPU for GBATEK's 2N + 2(n-1)S + 2I, the accesses
// charged by region (IWRAM 1; EWRAM 3 a halfword, 6 a word; ROM at WAITCNT 0 5 first and
// 3 sequential a halfword); two channels in one H-blank stop it for both.
TEST_F(GBAHwChecks, BlankingTransfersStopTheCpuForTheirCost) {
  RunProgram("dmastall", 60);
  ASSERT_EQ(Magic(), HW_RESULTS_MAGIC) << "hung in case " << Stage();
  struct {
    int id;
    uint32_t clocks;
  } cases[] = {
      {DS_IWRAM_HALFWORDS, (1 + 1) + 15 * (1 + 1) + 2},  // 34
      {DS_EWRAM_WORDS, (6 + 1) + 7 * (6 + 1) + 2},      // 58
      {DS_ROM_WORDS, (5 + 3 + 1) + 3 * (3 + 3 + 1) + 2},  // 32
      {DS_TWO_CHANNELS, 58 + 34},
      {DS_VBLANK_WORDS, (1 + 6) + 7 * (1 + 6) + 2},  // 58
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.id), c.clocks) << "case " << c.id;
}

}  // namespace
