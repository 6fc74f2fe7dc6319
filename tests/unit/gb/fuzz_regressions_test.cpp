// Faults the fuzz targets found in the GB machine, each replayed as a plain test.
#include "tests/unit/gb/gb_fixture.h"

namespace gbtest {
namespace {

class GBFuzzRegressions : public GBTest {};

// A game that switches the LCD off and on again all the time restarts line 0 before
// the LCD ever reaches VBlank. The frame loop runs GB_CPUStep until GB_FrameDone, so
// the frame must still end (after three frames' time at the latest), or the program
// stops responding.
TEST_F(GBFuzzRegressions, FramesEndWhileTheLCDIsSwitchedOffAndOnAllTheTime) {
  std::vector<uint8_t> rom = make_rom(0x00);
  // 0x150: XOR A; LDH (40),A; LD A,0x91; LDH (40),A; JR 0x150. 48 clocks a round.
  const uint8_t program[] = {0xAF, 0xE0, 0x40, 0x3E, 0x91, 0xE0, 0x40, 0x18, 0xF7};
  memcpy(rom.data() + 0x150, program, sizeof program);
  const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};
  memcpy(rom.data() + 0x100, entry, sizeof entry);
  fix_checksums(rom);
  ASSERT_TRUE(load(rom));
  for (int frame = 0; frame < 3; frame++) {
    GB_FrameDone = 0;
    long steps = 0;
    while (!GB_FrameDone && steps < 1000000) {
      GB_CPUStep();
      steps++;
    }
    ASSERT_TRUE(GB_FrameDone) << "frame " << frame << " never ended";
    long clocks = steps / 5 * 48;
    EXPECT_LE(clocks, 3 * GB_FRAME_CLOCKS + 48) << "frame " << frame;
    EXPECT_GE(clocks, GB_FRAME_CLOCKS) << "frame " << frame << " ended early";
  }
}

}  // namespace
}  // namespace gbtest
