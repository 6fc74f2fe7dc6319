// The four channels as heard in the produced samples, and the 256 Hz tick.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_test_util.h"

using namespace soundtest;

namespace {

struct WaveShape {
  double frequency_hz;  // rising edges per second of samples
  double high_fraction; // share of samples above zero
};

WaveShape Measure(const std::vector<int16_t>& left) {
  int rising = 0, high = 0, first = -1, last = -1;
  for (size_t i = 1; i < left.size(); i++) {
    if (left[i] > 0) high++;
    if (left[i - 1] <= 0 && left[i] > 0) {
      rising++;
      if (first < 0) first = (int)i;
      last = (int)i;
    }
  }
  WaveShape s{0, (double)high / (double)left.size()};
  if (rising > 1) s.frequency_hz = (rising - 1) * 22050.0 / (last - first);
  return s;
}

}  // namespace

TEST(GBSoundSquare, Duty2At1750IsA439HzSquareWave) {
  PowerUp();
  OpenMixer();
  Write(NR21, 0x80);  // duty 2
  Write(NR22, 0xF0);  // volume 15, no envelope steps
  Trigger(NR23, 1750);
  WaveShape s = Measure(Left(Capture(22050)));
  EXPECT_NEAR(s.frequency_hz, 131072.0 / 298.0, 1.0);
  EXPECT_NEAR(s.high_fraction, 0.5, 0.02);
}

TEST(GBSoundSquare, DutyCyclesAndLevels) {
  const double expected[4] = {0.125, 0.25, 0.5, 0.75};
  for (int duty = 0; duty < 4; duty++) {
    PowerUp();
    OpenMixer();
    Write(NR11, (uint8_t)(duty << 6));
    Write(NR12, 0xF0);
    Trigger(NR13, 1024);  // 128 Hz: long periods, easy to read
    std::vector<int16_t> pairs = Capture(22050);
    WaveShape s = Measure(Left(pairs));
    EXPECT_NEAR(s.high_fraction, expected[duty], 0.01) << "duty " << duty;
    EXPECT_NEAR(s.frequency_hz, 128.0, 0.5) << "duty " << duty;
    // High and low are 127 and -128 times volume 15 times level 7, on both sides.
    int16_t hi = 0, lo = 0;
    for (size_t i = 0; i < pairs.size(); i += 2) {
      EXPECT_EQ(pairs[i], pairs[i + 1]);
      if (pairs[i] > hi) hi = pairs[i];
      if (pairs[i] < lo) lo = pairs[i];
    }
    EXPECT_EQ(hi, 127 * 15 * 7);
    EXPECT_EQ(lo, -128 * 15 * 7);
  }
}

TEST(GBSoundMixer, RoutingLevelsVolumeAndChannelMask) {
  struct Case {
    uint8_t nr50, nr51;
    float volume;
    int channels_enabled;
    int left_high, right_high;  // the level of a high step on each side
  };
  const Case cases[] = {
      {0x77, 0x22, 128, 0x3F, 13335, 13335},  // channel 2 both sides
      {0x77, 0x20, 128, 0x3F, 13335, 0},      // left only
      {0x73, 0x22, 128, 0x3F, 13335, 127 * 15 * 3},
      {0x77, 0x22, 64, 0x3F, 6667, 6667},     // volume 64 halves, truncated
      {0x77, 0x22, 128, 0x3D, 0, 0},          // channel 2 masked out of the mix
  };
  for (const Case& c : cases) {
    PowerUp();
    Write(NR50, c.nr50);
    Write(NR51, c.nr51);
    Config.volume = c.volume;
    Config.channels_enabled = c.channels_enabled;
    Write(NR21, 0x80);
    Write(NR22, 0xF0);
    Trigger(NR23, 1024);
    std::vector<int16_t> pairs = Capture(400);
    int left = 0, right = 0;
    for (size_t i = 0; i < pairs.size(); i += 2) {
      left = std::max(left, (int)pairs[i]);
      right = std::max(right, (int)pairs[i + 1]);
    }
    EXPECT_EQ(left, c.left_high) << "NR50 " << (int)c.nr50 << " NR51 " << (int)c.nr51;
    EXPECT_EQ(right, c.right_high) << "NR50 " << (int)c.nr50 << " NR51 " << (int)c.nr51;
  }
}

// Three channels at full volume add up past 16 bits: the sum is clipped, and a
// volume beyond the usual range must clip too rather than wrap around.
TEST(GBSoundMixer, FullScaleClipsWithoutWrapping) {
  const struct {
    float volume;
    int expected_peak;
  } cases[] = {{128, 32767}, {64, 16383}, {255, 32767}};
  for (const auto& c : cases) {
    PowerUp();
    OpenMixer();
    Config.volume = c.volume;
    for (int k = 0; k < 16; k++) Write((uint16_t)(WAVE + k), 0xFF);
    Write(NR11, 0xC0);
    Write(NR12, 0xF0);
    Trigger(NR13, 1024);
    Write(NR21, 0xC0);
    Write(NR22, 0xF0);
    Trigger(NR23, 1024);
    Write(NR30, 0x80);
    Write(NR32, 0x20);
    Write(NR34, 0x80);
    int peak = -40000, minimum = 40000;
    for (int16_t v : Left(Capture(2000))) {
      peak = std::max(peak, (int)v);
      minimum = std::min(minimum, (int)v);
    }
    EXPECT_EQ(peak, c.expected_peak) << "volume " << c.volume;
    EXPECT_GT(minimum, -32769) << "volume " << c.volume;
  }
}

TEST(GBSoundWave, PlaysWaveRamFromTheCopyTakenAtTheTrigger) {
  PowerUp();
  OpenMixer();
  // A ramp 0..15 twice over the 32 samples.
  for (int k = 0; k < 16; k++) Write((uint16_t)(WAVE + k), (uint8_t)(((2 * k) & 15) << 4 | ((2 * k + 1) & 15)));
  Write(NR30, 0x80);
  EXPECT_EQ(Read(NR52) & 0x04, 0x04);  // enabled: status set, still silent
  std::vector<int16_t> silent = Left(Capture(200));
  for (int16_t v : silent) ASSERT_EQ(v, 0);
  Write(NR32, 0x20);  // full level
  Write(NR33, (uint8_t)(1024 & 0xFF));
  Write(NR34, 0x80 | (1024 >> 8));
  std::vector<int16_t> left = Left(Capture(22050));
  // 32 steps at 131072 / 1024 / 2 = 64 Hz; sample 0 is (0 x 16 - 127) x 15 x 7.
  EXPECT_EQ(left[0], -127 * 105);
  int lowest = 0, highest = 0;
  for (int16_t v : left) {
    lowest = std::min(lowest, (int)v);
    highest = std::max(highest, (int)v);
  }
  EXPECT_EQ(lowest, -127 * 105);
  EXPECT_EQ(highest, (15 * 16 - 127) * 105);
  // Wave RAM is locked while the channel is on: writes are lost, reads give 0xFF.
  Write(WAVE, 0x00);
  EXPECT_EQ(Read(WAVE), 0xFF);
  Write(NR30, 0x00);
  EXPECT_EQ(Read(NR52) & 0x04, 0);
  EXPECT_EQ(Read(WAVE), 0x01);
}

TEST(GBSoundNoise, ShiftAbove13HoldsOneLevelAndLowerShiftsToggle) {
  for (int shift : {0, 5, 14, 15}) {
    PowerUp();
    OpenMixer();
    Write(NR42, 0xF0);
    Write(NR43, (uint8_t)(shift << 4));
    Write(NR44, 0x80);
    std::vector<int16_t> left = Left(Capture(4000));
    int changes = 0;
    for (size_t i = 1; i < left.size(); i++) changes += left[i] != left[i - 1];
    if (shift >= 14)
      EXPECT_EQ(changes, 0) << "shift " << shift;
    else
      EXPECT_GT(changes, 100) << "shift " << shift;
    for (int16_t v : left) ASSERT_TRUE(v == 127 * 105 || v == -127 * 105);
  }
}

// Length counters at the 256 Hz tick: NRx1 length L loads (64 - L) x 4 (wave:
// (256 - L) x 4), decremented each tick; the tick that finds 0 stops the channel.
TEST(GBSoundLength, ExpiryTicks) {
  struct Case {
    const char* name;
    uint16_t length_register;
    uint8_t length;
    int status_bit;
    int ticks_to_stop;
  };
  const Case cases[] = {
      {"channel 1, length 63", NR11, 63, 0, 5},
      {"channel 2, length 60", NR21, 60, 1, 17},
      {"channel 3, length 255", NR31, 255, 2, 5},
      {"channel 4, length 62", NR41, 62, 3, 9},
  };
  for (const Case& c : cases) {
    PowerUp();
    OpenMixer();
    Write(c.length_register, c.length);
    switch (c.status_bit) {
      case 0: Write(NR12, 0xF0); Trigger(NR13, 1000, true); break;
      case 1: Write(NR22, 0xF0); Trigger(NR23, 1000, true); break;
      case 2: Write(NR30, 0x80); Write(NR34, 0xC0); break;
      default: Write(NR42, 0xF0); Write(NR44, 0xC0); break;
    }
    const uint8_t bit = (uint8_t)(1 << c.status_bit);
    ASSERT_EQ(Read(NR52) & bit, bit) << c.name;
    Ticks(c.ticks_to_stop - 1);
    EXPECT_EQ(Read(NR52) & bit, bit) << c.name << ": still on one tick before";
    Ticks(1);
    EXPECT_EQ(Read(NR52) & bit, 0) << c.name << ": off at the expected tick";
    EXPECT_EQ(GB_Sound.ch[c.status_bit].on, 0) << c.name;
  }
}

TEST(GBSoundLength, WithoutLengthEnableChannelsPlayOnAndTheWaveCounterStillRuns) {
  PowerUp();
  OpenMixer();
  Write(NR11, 63);
  Write(NR12, 0xF0);
  Trigger(NR13, 1000, false);
  Write(NR31, 255);
  Write(NR30, 0x80);
  Write(NR34, 0x80);  // length disabled
  Ticks(100);
  EXPECT_EQ(Read(NR52) & 0x05, 0x05);
  // The wave counter ran down meanwhile: enabling length stops it at the next tick.
  Write(NR34, 0x40);
  Ticks(1);
  EXPECT_EQ(Read(NR52) & 0x04, 0);
  EXPECT_EQ(Read(NR52) & 0x01, 0x01);
}

TEST(GBSoundEnvelope, StepsEveryPeriodTimesFourPlusOneTicks) {
  struct Case {
    uint8_t nrx2;
    int ticks;
    int volume;
  };
  const Case cases[] = {
      {0xF1, 4, 15}, {0xF1, 5, 14}, {0xF1, 10, 13}, {0xF1, 75, 0}, {0xF1, 200, 0},
      {0x0A, 8, 0},  {0x0A, 9, 1},  {0x0A, 9 * 15, 15}, {0x0A, 400, 15},
      {0x80, 300, 8},  // period 0: no steps
  };
  for (const Case& c : cases) {
    for (int channel : {0, 1, 3}) {
      PowerUp();
      OpenMixer();
      if (channel == 0) {
        Write(NR12, c.nrx2);
        Trigger(NR13, 1000);
      } else if (channel == 1) {
        Write(NR22, c.nrx2);
        Trigger(NR23, 1000);
      } else {
        Write(NR42, c.nrx2);
        Write(NR44, 0x80);
      }
      Ticks(c.ticks);
      EXPECT_EQ(GB_Sound.ch[channel].envelope_volume, c.volume)
          << "channel " << channel + 1 << " NRx2 " << std::hex << (int)c.nrx2 << std::dec << " after " << c.ticks;
    }
  }
  // The level heard follows the envelope: one step down from 15 after 5 ticks.
  PowerUp();
  OpenMixer();
  Write(NR21, 0xC0);
  Write(NR22, 0xF1);
  Trigger(NR23, 1024);
  Ticks(5);
  int peak = 0;
  for (int16_t v : Left(Capture(500))) peak = std::max(peak, (int)v);
  EXPECT_EQ(peak, 127 * 14 * 7);
}

TEST(GBSoundEnvelope, RegisterChangeWhilePlaying) {
  struct Case {
    uint8_t first, second;
    int volume;
  };
  const Case cases[] = {
      {0xF0, 0xF0, 0},   // period 0, active: +1 wraps 15 to 0
      {0x81, 0x81, 10},  // decreasing, period 1: +2
      {0x89, 0x89, 8},   // increasing: no change
      {0x81, 0x89, 6},   // direction flips: 16 - (8 + 2)
  };
  for (const Case& c : cases) {
    PowerUp();
    OpenMixer();
    Write(NR12, c.first);
    Trigger(NR13, 1000);
    Write(NR12, c.second);
    EXPECT_EQ(GB_Sound.ch[0].envelope_volume, c.volume)
        << std::hex << (int)c.first << " then " << (int)c.second;
  }
}

TEST(GBSoundSweep, ShiftsTheFrequencyAndSwitchesOffPast2047) {
  // Time 1, add, shift 1: 1000 -> 1500 at the third tick -> 2250 switches off.
  PowerUp();
  OpenMixer();
  Write(NR10, 0x11);
  Write(NR12, 0xF0);
  Trigger(NR13, 1000);
  ASSERT_EQ(GB_Sound.ch[0].on, 1);
  Ticks(3);
  EXPECT_EQ(GB_Sound.sweep.shadow, 1500);
  EXPECT_EQ(GB_Sound.ch[0].frequency_hz, 131072u / (2048 - 1500));
  Ticks(3);
  EXPECT_EQ(GB_Sound.ch[0].on, 0);
  EXPECT_EQ(Read(NR52) & 0x01, 0);

  // Subtracting: 1024 -> 768 -> 576 ...
  PowerUp();
  OpenMixer();
  Write(NR10, 0x1A);
  Write(NR12, 0xF0);
  Trigger(NR13, 1024);
  Ticks(6);
  EXPECT_EQ(GB_Sound.sweep.shadow, 576);
  EXPECT_EQ(GB_Sound.ch[0].on, 1);
}

TEST(GBSoundSweep, OverflowAtTheTriggerAndTheExact2048Case) {
  // The trigger's own check: 1400 + 700 leaves 11 bits, the channel never starts.
  PowerUp();
  OpenMixer();
  Write(NR10, 0x11);
  Write(NR12, 0xF0);
  Trigger(NR13, 1400);
  EXPECT_EQ(GB_Sound.ch[0].on, 0);
  EXPECT_EQ(Read(NR52) & 0x01, 0);

  // Shift 0 doubles: 1024 + 1024 is exactly 2048, where 131072 / (2048 - shadow)
  // would divide by zero. The channel switches off and samples keep coming.
  PowerUp();
  OpenMixer();
  Write(NR10, 0x10);
  Write(NR12, 0xF0);
  Trigger(NR13, 1024);
  ASSERT_EQ(GB_Sound.ch[0].on, 1);
  Ticks(3);
  EXPECT_EQ(GB_Sound.ch[0].on, 0);
  std::vector<int16_t> left = Left(Capture(100));
  for (int16_t v : left) EXPECT_EQ(v, 0);
}
