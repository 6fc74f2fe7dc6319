// Power-on state, the master switch, and the constant tables.
#include <gtest/gtest.h>

#include "sound_test_util.h"

using namespace soundtest;

TEST(GBSoundPowerOn, StatusAndWaveRamPerHardwareType) {
  const uint8_t dmg[16] = {0xAC, 0xDD, 0xDA, 0x48, 0x36, 0x02, 0xCF, 0x16,
                           0x2C, 0x04, 0xE5, 0x2C, 0xAC, 0xDD, 0xDA, 0x48};
  const uint8_t sgb[16] = {0x00, 0xFF, 0x00, 0xFB, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const uint8_t cgb[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const struct {
    int hardware;
    const uint8_t* wave;
    uint8_t nr52;
  } cases[] = {
      {HW_GB, dmg, 0xF1}, {HW_GBP, dmg, 0xF1}, {HW_SGB, sgb, 0xF0},
      {HW_SGB2, sgb, 0xF0}, {HW_GBC, cgb, 0xF1}, {HW_GBA, cgb, 0xF1},
  };
  for (const auto& c : cases) {
    PowerUp(c.hardware);
    EXPECT_EQ(Read(NR52), c.nr52) << "hardware " << c.hardware;
    for (int k = 0; k < 16; k++) EXPECT_EQ(Read((uint16_t)(WAVE + k)), c.wave[k]) << "hardware " << c.hardware << " byte " << k;
    EXPECT_EQ(GB_SoundMasterEnabled(), 1);
    for (int n = 0; n < 4; n++) {
      EXPECT_EQ(GB_Sound.ch[n].on, 0);
      EXPECT_EQ(GB_Sound.ch[n].length_enable, 0);
    }
    EXPECT_EQ(Read(NR50), 0x77);
    EXPECT_EQ(Read(NR51), 0xF3);
    EXPECT_EQ(BufferedPairs(), 0);
    EXPECT_EQ(GB_SampleRing.free_pairs.load(), GB_SOUND_RING_PAIRS);
  }
}

TEST(GBSoundMaster, PowerOffKeepsStatusBitsSilencesAndIgnoresWrites) {
  PowerUp();
  OpenMixer();
  Write(NR12, 0xF0);
  Trigger(NR13, 1024);
  Write(NR22, 0xF0);
  Trigger(NR23, 1024);
  ASSERT_EQ(Read(NR52), 0xF3);

  Write(NR52, 0x00);
  EXPECT_EQ(Read(NR52), 0x73);  // 0x70 plus the status bits that were set
  EXPECT_EQ(GB_SoundMasterEnabled(), 0);
  for (int n = 0; n < 4; n++) EXPECT_EQ(GB_Sound.ch[n].on, 0);
  for (int16_t v : Capture(300)) ASSERT_EQ(v, 0);  // (0, 0) pairs keep coming
  EXPECT_EQ(BufferedPairs(), 0);

  // While off, the unit ignores register writes (the bytes are still stored).
  Write(NR50, 0x11);
  EXPECT_EQ(GB_Sound.left_level, 7);
  Write(NR24, 0x80 | 4);
  EXPECT_EQ(GB_Sound.ch[1].on, 0);

  // Power on again: nothing plays until a trigger.
  Write(NR52, 0x80);
  EXPECT_EQ(GB_SoundMasterEnabled(), 1);
  EXPECT_EQ(GB_Sound.ch[0].envelope_active, 0);
  for (int16_t v : Capture(300)) ASSERT_EQ(v, 0);
  Write(NR50, 0x77);
  Trigger(NR13, 1024);
  bool sound = false;
  for (int16_t v : Capture(300)) sound |= v != 0;
  EXPECT_TRUE(sound);
}

TEST(GBSoundMaster, MuteMakesNothingAndTheTickStillRuns) {
  PowerUp();
  OpenMixer();
  Write(NR11, 63);
  Write(NR12, 0xF0);
  Trigger(NR13, 1024, true);
  Config.sound_mute = 1;
  for (int i = 0; i < 5 * 16384 / 4; i++) GB_SoundClocks(4);
  EXPECT_EQ(BufferedPairs(), 0);
  EXPECT_EQ(Read(NR52) & 1, 0);  // the length still expired
  Config.sound_mute = 0;
}

TEST(GBSoundTables, SquareDutyRows) {
  const int highs_per_period[4] = {2, 4, 8, 12};
  for (int duty = 0; duty < 4; duty++) {
    int highs = 0;
    for (int i = 0; i < 32; i++) {
      int8_t v = GB_SquareDutyTable[duty * 32 + i];
      ASSERT_TRUE(v == 127 || v == -128);
      EXPECT_EQ(v, GB_SquareDutyTable[duty * 32 + (i + 16) % 32]) << "two equal periods";
      highs += v == 127;
    }
    EXPECT_EQ(highs, 2 * highs_per_period[duty]) << "duty " << duty;
  }
  EXPECT_EQ(GB_SquareDutyTable[2 * 32 + 3], -128);
  EXPECT_EQ(GB_SquareDutyTable[2 * 32 + 4], 127);
  EXPECT_EQ(GB_SquareDutyTable[2 * 32 + 11], 127);
  EXPECT_EQ(GB_SquareDutyTable[2 * 32 + 12], -128);
}

static int Bit(const uint8_t* table, int n) { return (table[n / 8] >> (7 - n % 8)) & 1; }

// The register starts all ones, so the inverted output begins with a run of zeros as
// long as the register; then it is a maximal-length sequence: period 2^k - 1 with
// 2^(k-1) - 1 ones (the inverse of the register's 2^(k-1) ones).
TEST(GBSoundTables, NoiseSequences) {
  const struct {
    const uint8_t* table;
    int bits;
    int width;
  } cases[] = {{GB_NoiseTable7.data(), 128, 7}, {GB_NoiseTable15.data(), 32768, 15}};
  for (const auto& c : cases) {
    int period = (1 << c.width) - 1;
    for (int i = 0; i < c.width; i++) EXPECT_EQ(Bit(c.table, i), 0) << "bit " << i;
    EXPECT_EQ(Bit(c.table, c.width), 1);
    int ones = 0;
    for (int i = 0; i < period; i++) ones += Bit(c.table, i);
    EXPECT_EQ(ones, (1 << (c.width - 1)) - 1) << "width " << c.width;
    EXPECT_EQ(Bit(c.table, period), Bit(c.table, 0)) << "width " << c.width;
    // No shorter period: the sequence must differ from itself shifted by any divisor.
    for (int d = 1; d < period; d++) {
      if (period % d) continue;
      bool same = true;
      for (int i = 0; i + d < c.bits && same; i++) same = Bit(c.table, i) == Bit(c.table, i + d);
      EXPECT_FALSE(same) << "width " << c.width << " repeats after " << d;
    }
  }
  // Known start of the 7-bit sequence: seven zeros, then the ones shifted in.
  EXPECT_EQ(GB_NoiseTable7[0], 0x01);
}

TEST(GBSoundRegisters, UnknownAddressChangesNothing) {
  PowerUp();
  GB_SoundState before = GB_Sound;
  GB_SoundRegisterWrite(0xFF15, 0xFF);
  GB_SoundRegisterWrite(0xFF30, 0x12);
  GB_SoundRegisterWrite(0xFF27, 0x34);
  EXPECT_EQ(memcmp(&before, &GB_Sound, sizeof before), 0);
}
