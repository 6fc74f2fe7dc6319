// LCD timing: mode lengths, LY and line 153, the VBlank interrupt, the STAT
// rising-edge rule, the monochrome STAT-write quirk, switching the LCD on and off and
// the GBC palette ports.
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class LcdTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00))); }
  uint8_t& io(int reg) { return GB_Memory.io[reg]; }
  int mode() { return GB_MemRead8(0xFF41) & 3; }
  int ly() { return GB_MemRead8(0xFF44); }
  // Runs until a frame ends (the start of V-blank).
  void to_frame_start() {
    GB_FrameDone = 0;
    for (int i = 0; i < 40000 && !GB_FrameDone; i++) run_clocks(4);
    GB_FrameDone = 0;
  }
  // STAT interrupts requested over one whole frame.
  int stat_interrupts_in_a_frame() {
    to_frame_start();
    int count = 0;
    for (int i = 0; i < GB_FRAME_CLOCKS / 4; i++) {
      io(GB_IO_IF) = 0xE0;
      run_clocks(4);
      count += (io(GB_IO_IF) & GB_INT_STAT) != 0;
    }
    return count;
  }
};

TEST_F(LcdTest, ModeSequenceOfAVisibleLine) {
  // Power-on as the boot ROM leaves it: the end of line 153, where LY reads 0, in
  // V-blank with the coincidence flag; 448 clocks later line 0 begins with mode 2.
  EXPECT_EQ(ly(), 0);
  EXPECT_EQ(GB_MemRead8(0xFF41), 0x85);
  run_clocks(444);
  EXPECT_EQ(mode(), 1);
  run_clocks(4);
  EXPECT_EQ(ly(), 0);
  EXPECT_EQ(mode(), 2);
  run_clocks(76);
  EXPECT_EQ(mode(), 2);
  run_clocks(4);
  EXPECT_EQ(mode(), 3);
  run_clocks(172);
  EXPECT_EQ(mode(), 0);
  run_clocks(200);
  EXPECT_EQ(ly(), 0);
  run_clocks(4);
  EXPECT_EQ(ly(), 1);
  EXPECT_EQ(mode(), 2);
}

TEST_F(LcdTest, VBlankTimingLine153AndTheInterrupt) {
  while (ly() != 143) run_clocks(4);
  GB_FrameDone = 0;
  io(GB_IO_IF) = 0xE0;
  while (mode() != 1) {
    EXPECT_EQ(GB_FrameDone, 0);
    EXPECT_EQ(io(GB_IO_IF) & GB_INT_VBLANK, 0);
    run_clocks(4);
  }
  EXPECT_EQ(ly(), 144);
  EXPECT_EQ(GB_FrameDone, 1);  // a frame ends where V-blank begins
  EXPECT_NE(io(GB_IO_IF) & GB_INT_VBLANK, 0);  // with mode 1, as the STAT interrupt
  GB_FrameDone = 0;
  while (ly() != 153) run_clocks(4);
  int clocks = 0;
  while (ly() == 153) {
    run_clocks(4);
    clocks += 4;
  }
  EXPECT_EQ(clocks, 8);
  EXPECT_EQ(GB_FrameDone, 0);  // nor at the wrap of LY
  // LY reads 0 while VBlank goes on; LYC 0 matches there.
  EXPECT_EQ(mode(), 1);
  EXPECT_NE(GB_MemRead8(0xFF41) & GB_STAT_COINCIDENCE, 0);
  run_clocks(444);
  EXPECT_EQ(mode(), 1);
  run_clocks(4);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(ly(), 0);
}

TEST_F(LcdTest, FrameIs70224Clocks) {
  to_frame_start();
  int clocks = 0;
  while (!GB_FrameDone) {
    run_clocks(4);
    clocks += 4;
  }
  EXPECT_EQ(clocks, GB_FRAME_CLOCKS);
}

TEST_F(LcdTest, StatInterruptOnlyOnRisingEdges) {
  // Mode 2 source alone: lines 1-143 and the start of VBlank (which also counts as
  // a mode 2 source), but not line 0, whose mode 2 follows VBlank without a gap.
  GB_MemWrite8(0xFF41, GB_STAT_OAM_INT);
  EXPECT_EQ(stat_interrupts_in_a_frame(), 144);
  GB_MemWrite8(0xFF41, GB_STAT_HBLANK_INT);
  EXPECT_EQ(stat_interrupts_in_a_frame(), 144);
  GB_MemWrite8(0xFF41, GB_STAT_VBLANK_INT);
  EXPECT_EQ(stat_interrupts_in_a_frame(), 1);
  // LYC: one edge per frame. Together with HBlank, line 50's coincidence follows line
  // 49's HBlank without a gap and the line stays high through line 50's HBlank: the
  // three make a single edge.
  GB_MemWrite8(0xFF45, 50);
  GB_MemWrite8(0xFF41, GB_STAT_LYC_INT);
  EXPECT_EQ(stat_interrupts_in_a_frame(), 1);
  GB_MemWrite8(0xFF41, GB_STAT_LYC_INT | GB_STAT_HBLANK_INT);
  EXPECT_EQ(stat_interrupts_in_a_frame(), 143);
}

TEST_F(LcdTest, StatWriteQuirkOnMonochromeHardware) {
  while (mode() != 0) run_clocks(4);
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF41, 0x00);
  EXPECT_NE(io(GB_IO_IF) & GB_INT_STAT, 0);
  while (mode() != 3) run_clocks(4);
  io(GB_IO_IF) = 0xE0;
  GB_MemWrite8(0xFF41, 0x00);
  EXPECT_EQ(io(GB_IO_IF) & GB_INT_STAT, 0);
}

TEST_F(LcdTest, SwitchingOnStartsLineZeroWithAnOrdinaryLength) {
  GB_MemWrite8(0xFF40, 0x11);
  EXPECT_EQ(ly(), 0);
  EXPECT_EQ(mode(), 0);  // mode bits read 0 while off
  run_clocks(10000);
  EXPECT_EQ(ly(), 0);
  GB_MemWrite8(0xFF44, 0x33);  // LY is read-only
  GB_MemWrite8(0xFF40, 0x91);
  int clocks = 0;
  while (ly() == 0) {
    run_clocks(4);
    clocks += 4;
  }
  EXPECT_EQ(clocks, GB_LCD_LINE_CLOCKS);
  EXPECT_EQ(ly(), 1);
  EXPECT_EQ(mode(), 2);
}

TEST_F(LcdTest, FramesGoOnWhileTheLcdIsOff) {
  GB_MemWrite8(0xFF40, 0x11);
  to_frame_start();
  int clocks = 0;
  while (!GB_FrameDone) {
    run_clocks(4);
    clocks += 4;
  }
  EXPECT_NEAR(clocks, GB_FRAME_CLOCKS, 4);
}

class LcdGbcTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0x80), HW_GBC)); }
};

TEST_F(LcdGbcTest, PowerOnInVBlankAndNoStatWriteQuirk) {
  EXPECT_EQ(GB_MemRead8(0xFF44), 144);
  EXPECT_EQ(GB_MemRead8(0xFF41) & 3, 1);
  GB_Memory.io[GB_IO_IF] = 0xE0;
  GB_MemWrite8(0xFF41, 0x00);
  EXPECT_EQ(GB_Memory.io[GB_IO_IF] & GB_INT_STAT, 0);
}

TEST_F(LcdGbcTest, PalettePortsAutoIncrementAndWrap) {
  GB_MemWrite8(0xFF68, 0x80);
  GB_MemWrite8(0xFF69, 0x11);
  GB_MemWrite8(0xFF69, 0x22);
  GB_MemWrite8(0xFF69, 0x33);
  EXPECT_EQ(GB_MemRead8(0xFF68), 0xC3);
  EXPECT_EQ(GB_BGPaletteRAM[0], 0x11);
  EXPECT_EQ(GB_BGPaletteRAM[2], 0x33);
  GB_MemWrite8(0xFF68, 0xBF);
  GB_MemWrite8(0xFF69, 0x44);
  EXPECT_EQ(GB_BGPaletteRAM[63], 0x44);
  EXPECT_EQ(GB_MemRead8(0xFF68), 0xC0);
  GB_MemWrite8(0xFF6A, 0x05);  // no increment
  GB_MemWrite8(0xFF6B, 0x66);
  GB_MemWrite8(0xFF6B, 0x77);
  EXPECT_EQ(GB_OBJPaletteRAM[5], 0x77);
  EXPECT_EQ(GB_MemRead8(0xFF6B), 0x77);
  EXPECT_EQ(GB_MemRead8(0xFF6A), 0x45);
}

}  // namespace
