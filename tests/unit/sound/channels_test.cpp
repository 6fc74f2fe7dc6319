// The four channels as heard in the produced samples, and their clocks. The register
// rules (lengths, triggers, sweep, power, wave RAM) are also checked end to end by
// blargg's dmg_sound ROMs in the acceptance tests.
#include <gtest/gtest.h>

#include "sound_test_util.h"

using namespace soundtest;

// The exact rate: a tone's pitch from the first sample on, no drift while the ring fills.
TEST(GBSoundSquare, PitchIsExactFromTheStart) {
  const struct {
    int frequency;
    double hz;
  } cases[] = {{1750, 131072.0 / 298}, {1024, 128}, {2016, 4096}};
  for (const auto& c : cases) {
    PowerUp();
    OpenMixer();
    Write(NR21, 0x80);  // duty 2
    Write(NR22, 0xF0);
    Trigger(NR23, c.frequency);
    std::vector<int16_t> left = Left(Capture(22050));
    std::vector<int16_t> first_half(left.begin(), left.begin() + 11025);
    EXPECT_NEAR(Pitch(left), c.hz, c.hz * 0.0005) << c.frequency;
    EXPECT_NEAR(Pitch(first_half), c.hz, c.hz * 0.001) << c.frequency << ", first half second";
  }
}

TEST(GBSoundSquare, DutyCycles) {
  const double expected[4] = {0.125, 0.25, 0.5, 0.75};
  for (int duty = 0; duty < 4; duty++) {
    PowerUp();
    OpenMixer();
    Write(NR11, (uint8_t)(duty << 6));
    Write(NR12, 0xF0);
    Trigger(NR13, 1536);  // 256 Hz
    std::vector<int16_t> left = Left(Capture(8000));
    // High where above the middle of the swing (the high-pass filter moves the levels).
    auto [lo, hi] = std::minmax_element(left.begin() + 2000, left.end());
    int middle = (*lo + *hi) / 2, high = 0;
    for (size_t i = 2000; i < left.size(); i++) high += left[i] > middle;
    EXPECT_NEAR((double)high / (double)(left.size() - 2000), expected[duty], 0.02) << "duty " << duty;
  }
}

// The swing of one channel: 30 analog steps x (level + 1) x the unit's gain, scaled
// by volume / 128; NR51 routes, NR50 sets each side's level, the mask takes it out.
TEST(GBSoundMixer, RoutingLevelsVolumeAndChannelMask) {
  const double full = 30.0 * 8 * (double)GB_SOUND_LEVEL_GAIN;
  struct Case {
    uint8_t nr50, nr51;
    float volume;
    int channels_enabled;
    double left, right;  // expected swing as a share of `full`
  };
  const Case cases[] = {
      {0x77, 0x22, 128, 0x3F, 1, 1},     // channel 2 both sides
      {0x77, 0x20, 128, 0x3F, 1, 0},     // left only
      {0x73, 0x22, 128, 0x3F, 1, 0.5},   // right at level 3: 4 of 8
      {0x77, 0x22, 64, 0x3F, 0.5, 0.5},  // volume 64 halves
      {0x77, 0x22, 128, 0x3D, 0, 0},     // channel 2 masked out of the mix
  };
  for (const Case& c : cases) {
    PowerUp();
    Write(NR50, c.nr50);
    Write(NR51, c.nr51);
    Config.volume = c.volume;
    Config.channels_enabled = c.channels_enabled;
    Write(NR21, 0x80);
    Write(NR22, 0xF0);
    Trigger(NR23, 1984);  // 2048 Hz: the filter barely moves the plateaus
    std::vector<int16_t> pairs = Capture(4000);
    // The fundamental of a 50 % square is 4 / pi of its half swing.
    double left = Component(Side(pairs, 0), 2048) * M_PI / 2;
    double right = Component(Side(pairs, 1), 2048) * M_PI / 2;
    EXPECT_NEAR(left / full, c.left, 0.03) << "NR50 " << (int)c.nr50 << " NR51 " << (int)c.nr51;
    EXPECT_NEAR(right / full, c.right, 0.03) << "NR50 " << (int)c.nr50 << " NR51 " << (int)c.nr51;
  }
}

// A volume past 128 makes the mix clip at the 16-bit limits instead of wrapping.
TEST(GBSoundMixer, LoudVolumesClipWithoutWrapping) {
  std::vector<int16_t> at[2];
  const float volumes[2] = {128, 255};
  for (int v = 0; v < 2; v++) {
    PowerUp();
    OpenMixer();
    Config.volume = volumes[v];
    Write(NR11, 0x80);
    Write(NR12, 0xF0);
    Trigger(NR13, 1024);
    Write(NR21, 0x80);
    Write(NR22, 0xF0);
    Trigger(NR23, 1024);
    at[v] = Left(Capture(4000));
  }
  int clipped = 0;
  for (size_t i = 0; i < at[0].size(); i++) {
    double loud = at[0][i] * 255.0 / 128;
    double expected = std::clamp(loud, -32768.0, 32767.0);
    ASSERT_NEAR(at[1][i], expected, 2) << "sample " << i;
    clipped += loud != expected;
  }
  EXPECT_GT(clipped, 100);
}

TEST(GBSoundWave, PlaysWaveRamAtItsPitchAndLevels) {
  const struct {
    uint8_t nr32;
    double share;  // of the full swing: the nibble 15 shifted right, against 0
  } levels[] = {{0x20, 1}, {0x40, 7 / 15.0}, {0x60, 3 / 15.0}, {0x00, 0}};
  for (const auto& level : levels) {
    PowerUp();
    OpenMixer();
    // A square in wave RAM: 16 samples of 15, 16 of 0.
    for (int k = 0; k < 16; k++) Write((uint16_t)(WAVE + k), k < 8 ? 0xFF : 0x00);
    Write(NR30, 0x80);
    Write(NR32, level.nr32);
    Trigger(NR33, 1984);  // 65536 / 64 = 1024 Hz
    std::vector<int16_t> left = Left(Capture(8000));
    double swing = Component(left, 1024) * M_PI / 2 / (30.0 * 8 * (double)GB_SOUND_LEVEL_GAIN);
    EXPECT_NEAR(swing, level.share, 0.04) << "NR32 " << (int)level.nr32;
    if (level.share > 0) {
      EXPECT_NEAR(Pitch(std::vector<int16_t>(left.begin() + 1000, left.end())), 1024, 1);
    }
  }
}

// What the wave channel plays follows wave RAM, NR32 and (on the GBA) the bank setting
// from run to run, however they changed in between.
TEST(GBSoundWave, LevelsFollowWaveRamLevelAndBanksBetweenRuns) {
  for (int model : {PSG_DMG, PSG_AGB}) {
    GB_Psg p{};
    SoundSynth s;
    SoundSynth_Init(s, GB_SOUND_CLOCK_HZ);
    p.level_gain = 1;
    p.channel_mask = 15;
    GB_PsgReset(p, model, true);
    GB_PsgWrite(p, s, PSG_NR50, 0x77);
    GB_PsgWrite(p, s, PSG_NR51, 0xFF);
    uint8_t nr30 = 0x80, nr32 = 0x20;
    GB_PsgWrite(p, s, PSG_NR30, nr30);
    GB_PsgWrite(p, s, PSG_NR32, nr32);
    GB_PsgWrite(p, s, PSG_NR33, 1900 & 0xFF);  // 296 clocks a sample
    GB_PsgWrite(p, s, PSG_NR34, 0x80 | (1900 >> 8));
    uint32_t seed = 12345;
    for (int run = 0; run < 200; run++) {
      if (run % 7 == 3)
        for (uint8_t& byte : p.wave_ram) byte = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
      if (run % 11 == 5) GB_PsgWrite(p, s, PSG_NR32, nr32 = nr32 == 0x20 ? 0x40 : 0x20);
      if (model == PSG_AGB && run % 3 == 1) GB_PsgWrite(p, s, PSG_NR30, nr30 ^= PSG_NR30_BANK);
      if (model == PSG_AGB && run % 5 == 2) GB_PsgWrite(p, s, PSG_NR30, nr30 ^= PSG_NR30_TWO_BANKS);
      GB_PsgRun(p, s, 400);  // at least one sample read
      p.time = 0;            // no block to end: nothing here reads the samples
      const GB_PsgChannel& c = p.ch[2];
      const bool two = model == PSG_AGB && (nr30 & PSG_NR30_TWO_BANKS);
      const int bank = model == PSG_AGB && (nr30 & PSG_NR30_BANK) ? 1 : 0;
      const int pos = c.wave_pos;
      const int byte = model == PSG_AGB ? p.wave_ram[(two && pos < 32 ? bank ^ 1 : bank) * 16 + ((pos & 31) >> 1)]
                                        : p.wave_ram[pos >> 1];
      const int nibble = (pos & 1) ? (byte & 15) : (byte >> 4);
      const int shift = nr32 == 0x20 ? 0 : 1;
      ASSERT_EQ(c.analog, (float)(2 * (nibble >> shift) - (15 >> shift))) << "model " << model << " run " << run;
    }
  }
}

// The noise register steps every divisor << shift clocks (divisor 8 for code 0, else
// 16 x code) with the 15- or 7-bit feedback; shifts 14 and 15 stop it.
TEST(GBSoundNoise, ShiftRegisterStepsAtEveryDivisorAndShift) {
  auto reference = [](int steps, bool seven) {
    unsigned lfsr = 0x7FFF;
    for (int i = 0; i < steps; i++) {
      unsigned x = (lfsr ^ (lfsr >> 1)) & 1;
      lfsr = (lfsr >> 1) | (x << 14);
      if (seven) lfsr = (lfsr & ~0x40u) | (x << 6);
    }
    return lfsr;
  };
  for (int code = 0; code < 8; code++) {
    for (int shift : {0, 1, 5, 13}) {
      for (bool seven : {false, true}) {
        PowerUp();
        OpenMixer();
        Write(NR42, 0xF0);
        Write(NR43, (uint8_t)(shift << 4 | (seven ? 8 : 0) | code));
        Write(NR44, 0x80);
        long period = (code ? 16L * code : 8L) << shift;
        int steps = shift == 13 ? 3 : 40;
        RunClocks(period * steps - 1);
        EXPECT_EQ(GB_Sound.psg.ch[3].lfsr, reference(steps - 1, seven))
            << "code " << code << " shift " << shift << " 7-bit " << seven;
        RunClocks(1);
        EXPECT_EQ(GB_Sound.psg.ch[3].lfsr, reference(steps, seven))
            << "code " << code << " shift " << shift << " 7-bit " << seven;
      }
    }
  }
  for (int shift : {14, 15}) {
    PowerUp();
    OpenMixer();
    Write(NR42, 0xF0);
    Write(NR43, (uint8_t)(shift << 4));
    Write(NR44, 0x80);
    RunClocks(100000);
    EXPECT_EQ(GB_Sound.psg.ch[3].lfsr, 0x7FFF) << "shift " << shift;
  }
}

// Noise clocked faster than the output is heard as the mean of each window: the clocks
// its output was high in (bit 0 clear) must be counted exactly, whatever the run lengths
// the devices hand over, in both register widths, across many steps per window.
TEST(GBSoundNoise, DenseNoiseWindowsCountTheHighClocksExactly) {
  const uint8_t settings[] = {0x00, 0x08, 0x01, 0x09, 0x11, 0x19, 0x10, 0x0B, 0x20};
  for (uint8_t nr43 : settings) {
    PowerUp();
    OpenMixer();
    Write(NR42, 0xF0);
    Write(NR43, nr43);
    Write(NR44, 0x80);
    const GB_PsgChannel& c = GB_Sound.psg.ch[3];
    const bool seven = (nr43 & 8) != 0;
    const uint32_t period = ((nr43 & 7) ? 16u * (nr43 & 7) : 8u) << (nr43 >> 4);
    ASSERT_LT(period, 190u);
    // The reference: one clock at a time from the trigger on.
    unsigned lfsr = c.lfsr, timer = (unsigned)c.timer, window = (unsigned)c.noise_window;
    float sum = c.noise_sum;
    // The output after a window is that window's mean level, unrounded: rounding it
    // while the synthesizer is handed the exact changes lets the two drift apart, a
    // low rumble under fast noise.
    float mean = 0;
    bool window_ended = false;
    auto reference_clocks = [&](long clocks) {
      for (long i = 0; i < clocks; i++) {
        sum += (lfsr & 1) ? 0 : 1;
        if (--timer == 0) {
          unsigned x = (lfsr ^ (lfsr >> 1)) & 1;
          lfsr = (lfsr >> 1) | (x << 14);
          if (seven) lfsr = (lfsr & ~0x40u) | (x << 6);
          timer = period;
        }
        if (++window == 190) {
          mean = (sum * (2.0f / 190.0f) - 1) * (float)c.volume;
          window_ended = true;
          window = 0, sum = 0;
        }
      }
    };
    auto expect_same = [&](const char* how, long clocks) {
      ASSERT_EQ(c.lfsr, lfsr) << "NR43 " << (int)nr43 << " after " << how << " " << clocks;
      ASSERT_EQ((unsigned)c.timer, timer) << "NR43 " << (int)nr43 << " after " << how << " " << clocks;
      ASSERT_EQ((unsigned)c.noise_window, window) << "NR43 " << (int)nr43;
      ASSERT_EQ(c.noise_sum, sum) << "NR43 " << (int)nr43;
      if (window_ended) {
        ASSERT_FLOAT_EQ(c.analog, mean) << "NR43 " << (int)nr43 << " after " << clocks;
      }
    };
    // Odd run lengths, so windows and steps fall at every offset of a run.
    for (long clocks : {1L, 7L, 189L, 190L, 191L, 333L, 4097L, 12345L, 3L, 65536L}) {
      RunClocks(clocks);
      reference_clocks(clocks);
      expect_same("a run of", clocks);
    }
    // Runs of whole windows and nothing else, so that nothing steps the register after
    // them: all of its 15 bits must be right, in 7-bit mode the ones above the 7 too (a
    // switch to 15 bits plays on from them).
    const long to_window = (190 - (long)c.noise_window) % 190;
    RunClocks(to_window);
    reference_clocks(to_window);
    for (long windows : {1L, 7L, 8L, 40L}) {
      GB_PsgRun(GB_Sound.psg, GB_Sound.synth, (uint32_t)(190 * windows));
      reference_clocks(190 * windows);
      expect_same("whole windows:", windows);
    }
  }
}

// Fast noise follows the register as its place in its output sequence: over more than a
// whole sequence of either width (so the place wraps round in every kind of run), through
// switches of width and period while it plays, and from a locked register (its width's
// bits all clear), every run must leave the register, timer, window and mean exactly as
// stepping clock by clock does.
TEST(GBSoundNoise, DenseNoiseFollowsTheRegisterThroughWholeSequences) {
  struct Case {
    uint8_t nr43;
    uint8_t switches[3];  // NR43 values written in turn while it plays
  };
  const Case cases[] = {
      {0x11, {0x19, 0x11, 0x05}},  // 15 bits at 32 clocks; 7 bits; back; a longer period
      {0x00, {0x08, 0x20, 0x00}},  // 15 bits at 8 clocks
      {0x19, {0x11, 0x19, 0x1A}},  // 7 bits at 32 clocks
      {0x0B, {0x03, 0x0B, 0x09}},  // 7 bits at 48 clocks
  };
  // Runs of whole windows and of odd lengths, as the devices hand them over.
  const uint32_t runs[] = {190, 380, 957, 1710, 3, 4370, 190 * 23 + 100, 187, 760, 16000};
  auto period_of = [](uint8_t nr43) { return ((nr43 & 7) ? 16u * (nr43 & 7) : 8u) << (nr43 >> 4); };
  for (const Case& k : cases) {
    PowerUp();
    OpenMixer();
    Write(NR42, 0xF0);
    Write(NR43, k.nr43);
    Write(NR44, 0x80);
    GB_PsgChannel& c = GB_Sound.psg.ch[3];
    uint8_t nr43 = k.nr43;
    unsigned lfsr = c.lfsr, timer = (unsigned)c.timer, window = 0, sum = 0;
    float mean = 0;
    bool window_ended = false;
    auto reference_clocks = [&](uint32_t clocks) {
      const bool seven = (nr43 & 8) != 0;
      for (uint32_t i = 0; i < clocks; i++) {
        sum += (lfsr & 1) ? 0 : 1;
        if (--timer == 0) {
          unsigned x = (lfsr ^ (lfsr >> 1)) & 1;
          lfsr = (lfsr >> 1) | (x << 14);
          if (seven) lfsr = (lfsr & ~0x40u) | (x << 6);
          timer = period_of(nr43);
        }
        if (++window == 190) {
          mean = ((float)sum * (2.0f / 190.0f) - 1) * (float)c.volume;
          window_ended = true;
          window = 0, sum = 0;
        }
      }
    };
    auto run = [&](uint32_t clocks, const char* when) {
      GB_SoundClocks((int)clocks);
      reference_clocks(clocks);
      ASSERT_EQ(c.lfsr, lfsr) << "NR43 " << (int)nr43 << " " << when;
      ASSERT_EQ((unsigned)c.timer, timer) << "NR43 " << (int)nr43 << " " << when;
      ASSERT_EQ((unsigned)c.noise_window, window) << "NR43 " << (int)nr43 << " " << when;
      ASSERT_EQ(c.noise_sum, (float)sum) << "NR43 " << (int)nr43 << " " << when;
      if (window_ended) {
        ASSERT_EQ(c.analog, mean) << "NR43 " << (int)nr43 << " " << when;
      }
    };
    // A little more than a whole 15-bit sequence at the case's first period.
    const uint64_t total = 33000ull * period_of(k.nr43);
    uint64_t done = 0;
    for (size_t n = 0; done < total; n++) {
      const uint32_t clocks = runs[n % (sizeof runs / sizeof runs[0])];
      run(clocks, "in the sequence");
      done += clocks;
      if (n % 97 == 96) {
        nr43 = k.switches[(n / 97) % 3];
        Write(NR43, nr43);
      }
    }
    // Locked: its width's bits all clear (bit 7 set: in 7-bit mode it still shifts out).
    for (unsigned locked : {0x0000u, 0x4080u}) {
      c.lfsr = (uint16_t)locked;
      lfsr = locked;
      for (uint32_t clocks : {190u, 5u, 1900u, 1000u}) run(clocks, "locked");
    }
  }
}

// Fast noise heard in whole windows at a time must add the same samples as window by
// window: the long runs hold the buffer under the windows in registers, the short ones
// (half a window each) add every window's step to memory as it ends.
TEST(GBSoundNoise, WholeWindowRunsAddTheSameSamplesAsShortRuns) {
  struct Case {
    uint8_t nr43;
    int model;
  };
  // The GBA's unit takes four of its synthesizer's clocks a channel clock.
  for (const Case k : {Case{0x11, PSG_DMG}, Case{0x00, PSG_DMG}, Case{0x19, PSG_DMG}, Case{0x11, PSG_AGB}}) {
    const uint8_t nr43 = k.nr43;
    GB_Psg p{};
    SoundSynth s;
    SoundSynth_Init(s, k.model == PSG_AGB ? 16777216 : GB_SOUND_CLOCK_HZ);
    p.level_gain = 1;
    p.channel_mask = 15;
    p.time_shift = k.model == PSG_AGB ? 2 : 0;
    GB_PsgReset(p, k.model, true);
    GB_PsgWrite(p, s, PSG_NR50, 0x77);
    GB_PsgWrite(p, s, PSG_NR51, 0x88);
    GB_PsgWrite(p, s, PSG_NR42, 0xF0);
    GB_PsgWrite(p, s, PSG_NR43, nr43);
    GB_PsgWrite(p, s, PSG_NR44, 0x80);
    GB_Psg p2 = p;
    SoundSynth s2 = s;
    GB_PsgRun(p, s, 95);  // into a window, so that the long run starts at a window's start
    GB_PsgRun(p, s, 95 + 190 * 80);
    for (int n = 0; n < 2 * 81; n++) GB_PsgRun(p2, s2, 95);
    ASSERT_EQ(p.ch[3].lfsr, p2.ch[3].lfsr);
    for (int side = 0; side < 3; side++)
      for (int i = 0; i < SOUND_SYNTH_BUFFER; i++)
        ASSERT_EQ(s.pending[side][i], s2.pending[side][i])
            << "NR43 " << (int)nr43 << " model " << k.model << " side " << side << " at " << i;
  }
}

// A state file's noise window: its high clocks can be neither negative nor more than the
// clocks it has had (the fast noise counts the low ones from them).
TEST(GBSoundNoise, StateWithAnImpossibleWindowIsRefused) {
  PowerUp();
  GB_Psg p = GB_Sound.psg;
  p.ch[3].noise_window = 100;
  p.ch[3].noise_sum = 100;
  EXPECT_TRUE(GB_PsgValid(p));
  for (float sum : {-1.0f, 101.0f, NAN}) {
    p.ch[3].noise_sum = sum;
    EXPECT_FALSE(GB_PsgValid(p)) << sum;
  }
}

// Lengths count at 256 Hz on the frame sequencer's even steps: NRx1 length L leaves
// 64 - L steps (wave: 256 - L).
TEST(GBSoundLength, ExpiryOnTheFrameSequencer) {
  struct Case {
    const char* name;
    uint16_t length_register;
    uint8_t length;
    int status_bit;
    int length_steps;
  };
  const Case cases[] = {
      {"channel 1, length 63", NR11, 63, 0, 1},
      {"channel 2, length 60", NR21, 60, 1, 4},
      {"channel 3, length 250", NR31, 250, 2, 6},
      {"channel 4, length 62", NR41, 62, 3, 2},
  };
  for (const Case& c : cases) {
    PowerUp();
    OpenMixer();
    Write(c.length_register, c.length);
    switch (c.status_bit) {
      case 0:
        Write(NR12, 0xF0);
        Trigger(NR13, 1000, true);
        break;
      case 1:
        Write(NR22, 0xF0);
        Trigger(NR23, 1000, true);
        break;
      case 2:
        Write(NR30, 0x80);
        Write(NR34, 0xC0);
        break;
      default:
        Write(NR42, 0xF0);
        Write(NR44, 0xC0);
        break;
    }
    const uint8_t bit = (uint8_t)(1 << c.status_bit);
    ASSERT_EQ(Read(NR52) & bit, bit) << c.name;
    // Length steps are frame-sequencer steps 0, 2, 4, ...: the k-th at step 2(k-1).
    Steps(2 * (c.length_steps - 1));
    EXPECT_EQ(Read(NR52) & bit, bit) << c.name << ": still on one step before";
    Steps(1);
    EXPECT_EQ(Read(NR52) & bit, 0) << c.name << ": off at the expected step";
  }
}

// DIV's falling bit 4 clocks the frame sequencer: a DIV write in the second half of
// its period clocks it at once, and restarts the period.
TEST(GBSoundFrameSequencer, FollowsDivAndItsWrites) {
  for (bool second_half : {false, true}) {
    PowerUp();
    OpenMixer();
    Write(NR11, 63);  // one length step left
    Write(NR12, 0xF0);
    Trigger(NR13, 1000, true);
    RunClocks(second_half ? 5000 : 3000);
    Write(DIV, 0);
    EXPECT_EQ(Read(NR52) & 1, second_half ? 0 : 1) << "second half " << second_half;
    // The period restarted at the write: the next falling edge is 8192 clocks on.
    if (!second_half) {
      RunClocks(8191);
      EXPECT_EQ(Read(NR52) & 1, 1);
      RunClocks(1);
      EXPECT_EQ(Read(NR52) & 1, 0);
    }
  }
}

TEST(GBSoundEnvelope, StepsEveryPeriodAt64Hz) {
  struct Case {
    uint8_t nrx2;
    int envelope_steps;  // periods of envelope steps (frame-sequencer step 7) run
    int before, volume;  // one frame-sequencer step before the last of them, and after
  };
  const Case cases[] = {
      {0xF1, 1, 15, 14}, {0xF1, 3, 13, 12}, {0xF1, 15, 1, 0},   {0xF1, 40, 0, 0},
      {0x0B, 2, 1, 2},   {0x0A, 1, 0, 1},   {0x09, 20, 15, 15}, {0x80, 30, 8, 8},  // period 0: no steps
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
      // Step 7 of each round of eight; the trigger was before step 0.
      int period = c.nrx2 & 7;
      Steps(8 * c.envelope_steps * (period ? period : 1) - 1);
      EXPECT_EQ(GB_Sound.psg.ch[channel].volume, c.before) << "channel " << channel + 1 << " one step early";
      Steps(1);
      EXPECT_EQ(GB_Sound.psg.ch[channel].volume, c.volume)
          << "channel " << channel + 1 << " NRx2 " << std::hex << (int)c.nrx2 << std::dec << " after "
          << c.envelope_steps;
    }
  }
}

TEST(GBSoundSweep, ShiftsTheFrequencyAndSwitchesOffPast2047) {
  // Period 1, add, shift 1: 1000 -> 1500 at the first sweep step (frame-sequencer
  // step 2), then 2250 is past 11 bits and the channel stops at the next.
  PowerUp();
  OpenMixer();
  Write(NR10, 0x11);
  Write(NR12, 0xF0);
  Trigger(NR13, 1000);
  ASSERT_EQ(Read(NR52) & 1, 1);
  Steps(3);
  EXPECT_EQ(GB_Sound.psg.ch[0].frequency, 1500);
  EXPECT_EQ(Read(NR52) & 1, 0);  // the check after the step already saw 2250

  // Subtracting with shift 2: 1024 -> 768 -> 576; shift 0 keeps the frequency.
  PowerUp();
  OpenMixer();
  Write(NR10, 0x1A);
  Write(NR12, 0xF0);
  Trigger(NR13, 1024);
  Steps(7);
  EXPECT_EQ(GB_Sound.psg.ch[0].frequency, 576);
  EXPECT_EQ(Read(NR52) & 1, 1);
  PowerUp();
  OpenMixer();
  Write(NR10, 0x10);
  Write(NR12, 0xF0);
  Trigger(NR13, 1000);
  Steps(16);
  EXPECT_EQ(GB_Sound.psg.ch[0].frequency, 1000);
  EXPECT_EQ(Read(NR52) & 1, 1);
}
