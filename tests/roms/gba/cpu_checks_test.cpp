// Runs our CPU test program and compares what it computed on the emulated CPU (Thumb
// and ARM code, BIOS functions, a timer interrupt while halted) with the same
// computations on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "checks.h"
#include "gba/cpu.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "shell/config.h"
#include "shell/files.h"

namespace {

// Recomputes on the host what the test program left in emulated memory and compares word by word.
// The fixture boots the ROM anew for each test and runs it frame by frame until its idle loop; the
// tests then read the results through Word and FIELD. The host must draw from the generator in the
// same order as the program, since one extra or missing draw shifts all later values.
uint32_t Crc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint32_t Word(uint32_t offset) { return GBA_MemPeek32(GBA_CHECKS_ADDRESS + offset); }

class GBACpuChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_SetDefaults();
    FileData f = File_Load(GBA_CPU_CHECKS_ROM);
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_NE(f.data, nullptr);
    GBA_SetBiosPresent(0);
    GBA_RomLoad(nullptr, 0, f.data, f.size);
    free(f.data);
    // The member counts the frames used, for the timer test; 120 stops a program that never
    // finishes.
    for (frames = 0; frames < 120 && !GBA_IdleLoopReached(); frames++) {
      // A set bit means a released key, so no button is held.
      GBA_SetKeyInput(0x3FF);
      GBA_KeypadCheck();
      GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
    }
  }
  void TearDown() override { GBA_RomClose(0); }
  int frames = 0;
};

#define FIELD(name) ((uint32_t)offsetof(gba_checks, name))

TEST_F(GBACpuChecks, ResultsMatchTheHost) {
  ASSERT_TRUE(GBA_IdleLoopReached());
  // The program writes the magic last, so without it the other fields may be incomplete.
  ASSERT_EQ(Word(FIELD(magic)), GBA_CHECKS_MAGIC);

  uint32_t state = GBA_CHECKS_SEED;
  std::vector<uint8_t> buffer(GBA_CHECKS_BUFFER_BYTES);
  for (uint8_t& b : buffer) b = (uint8_t)(gba_checks_lcg(&state) >> 24);
  EXPECT_EQ(Word(FIELD(crc_thumb)), Crc32(buffer));
  EXPECT_EQ(Word(FIELD(crc_arm)), Crc32(buffer));

  std::vector<uint32_t> values(GBA_CHECKS_SORT_COUNT);
  for (uint32_t& v : values) v = gba_checks_lcg(&state);
  std::sort(values.begin(), values.end());
  for (int i = 0; i < GBA_CHECKS_SORT_COUNT; i++) EXPECT_EQ(Word(FIELD(sorted) + 4 * i), values[i]) << i;

  for (int i = 0; i < GBA_CHECKS_DIV_COUNT; i++) {
    int32_t n = (int32_t)gba_checks_lcg(&state);
    // The shift runs from 8 to 27, giving divisors from below 2^24 down to at most 31. A zero
    // becomes 3 below, which avoids dividing by zero.
    int32_t d = (int32_t)(gba_checks_lcg(&state) >> (8 + i % 20));
    if (i & 1) d = -d;
    if (d == 0) d = 3;
    EXPECT_EQ((int32_t)Word(FIELD(quotient) + 4 * i), n / d) << n << "/" << d;
    EXPECT_EQ((int32_t)Word(FIELD(remainder) + 4 * i), n % d) << n << "/" << d;
    EXPECT_EQ(Word(FIELD(abs_quotient) + 4 * i), (uint32_t)std::abs(n / d)) << n << "/" << d;
    // Counts up to the largest root whose square fits in n read as unsigned: 10 would give 3.
    uint32_t root = 0;
    while ((uint64_t)(root + 1) * (root + 1) <= (uint32_t)n) root++;
    EXPECT_EQ(Word(FIELD(sqrt_of) + 4 * i), root) << (uint32_t)n;
    int64_t p = (int64_t)n * d;
    // Each product takes 8 bytes, low word first.
    EXPECT_EQ(Word(FIELD(mul_long) + 8 * i), (uint32_t)p);
    EXPECT_EQ(Word(FIELD(mul_long) + 8 * i + 4), (uint32_t)((uint64_t)p >> 32));
  }
}

TEST_F(GBACpuChecks, TimerInterruptsWakeTheHaltedCpu) {
  ASSERT_EQ(Word(FIELD(magic)), GBA_CHECKS_MAGIC);
  EXPECT_EQ(Word(FIELD(irq_count)), (uint32_t)GBA_CHECKS_TIMER_IRQS);
  // Every halt ends with one timer interrupt: nothing else may wake the CPU.
  EXPECT_EQ(Word(FIELD(halts)), (uint32_t)GBA_CHECKS_TIMER_IRQS);
  // 60 overflows of 16384 clocks: about 3.5 frames after the computations.
  EXPECT_GE(frames, 4);
  // This also fails a run that hit the limit of 120 frames.
  EXPECT_LE(frames, 60);
}

}  // namespace
