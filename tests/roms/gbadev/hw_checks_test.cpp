// Runs our GBA hardware check programs without a BIOS image and compares what they
// measured with the hardware's behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gba/gba.h"
#include "gba/memory.h"
#include "hw_results.h"
#include "intrwait.h"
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

}  // namespace
