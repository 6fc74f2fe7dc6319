// GBA sound: the Direct Sound FIFOs and the mixer, the tone channels behind the GBA's
// register layout, the exact output rate and the ring the audio stream drains.
#include <cmath>

#include "gba/gba.h"
#include "gbadev_fixture.h"

namespace {

class GBASound : public GBADevices {
 protected:
  void SetUp() override {
    GBADevices::SetUp();
    Config.volume = 128;
    Sound_RateControl = 0;
    GBA_SoundResetBuffer();
  }
  static void SoundOn() { IO(GBA_IO_SOUNDCNT_X, 0x0080); }
  static void Run(int32_t clocks) {
    while (clocks > 0) {
      int32_t n = std::min(clocks, 4096);
      GBA_SoundClocks(n);
      clocks -= n;
    }
  }
  // Runs the unit until it has made `pairs` pairs; returns one side.
  static std::vector<int16_t> Capture(int pairs, int side = 0) {
    GBA_SoundResetBuffer();
    std::vector<int16_t> all((size_t)pairs * 2);
    int done = 0;
    while (done < pairs) {
      GBA_SoundClocks(4096);
      int n = std::min(GBA_SampleRing.buffered_pairs.load(), pairs - done);
      if (n > 0) GBA_SoundFillBuffer(reinterpret_cast<uint8_t*>(&all[(size_t)done * 2]), n * 4);
      done += n;
    }
    std::vector<int16_t> out;
    for (size_t i = (size_t)side; i < all.size(); i += 2) out.push_back(all[i]);
    return out;
  }
  // The amplitude of the `hz` component (Hann-windowed DFT).
  static double Component(const std::vector<int16_t>& s, double hz) {
    double re = 0, im = 0, n = (double)s.size();
    for (size_t i = 0; i < s.size(); i++) {
      double w = 0.5 - 0.5 * cos(2 * M_PI * (double)i / n);
      re += s[i] * w * cos(2 * M_PI * hz * (double)i / (double)GBA_SAMPLE_RATE);
      im -= s[i] * w * sin(2 * M_PI * hz * (double)i / (double)GBA_SAMPLE_RATE);
    }
    return 4 * sqrt(re * re + im * im) / n;
  }
  // Plays a square through FIFO A: 8 bytes of `high`, 8 of `low`, one byte per 1024
  // clocks (timer 0 at 16384 Hz): 1024 Hz. Returns the left side.
  static std::vector<int16_t> FifoSquare(int pairs, int8_t high, int8_t low) {
    const uint32_t h = (uint8_t)high * 0x01010101u, l = (uint8_t)low * 0x01010101u;
    std::vector<int16_t> out;
    GBA_SoundResetBuffer();
    int k = 0;
    while ((int)out.size() < pairs) {
      if (GBA_Sound.fifo[0].count <= 16) {
        IO32(GBA_IO_FIFO_A, h);
        IO32(GBA_IO_FIFO_A, h);
        IO32(GBA_IO_FIFO_A, l);
        IO32(GBA_IO_FIFO_A, l);
      }
      GBA_SoundFifoTimerOverflow(0);
      GBA_SoundClocks(1024);
      if (++k % 16 == 0) {
        int n = GBA_SampleRing.buffered_pairs.load();
        std::vector<int16_t> got((size_t)n * 2);
        GBA_SoundFillBuffer(reinterpret_cast<uint8_t*>(got.data()), n * 4);
        for (int i = 0; i < n; i++) out.push_back(got[(size_t)i * 2]);
      }
    }
    return out;
  }
};

TEST_F(GBASound, FifoPlaysItsBytesInOrderAtEachTimerOverflow) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_H, 0x0204 | 0x0800);  // A: 100 %, left only, timer 0, emptied
  IO32(GBA_IO_FIFO_A, 0x40FF0180u);        // bytes 0x80, 0x01, 0xFF, 0x40
  EXPECT_EQ(GBA_Sound.fifo[0].count, 4);
  int8_t expected[] = {-128, 1, -1, 64};
  for (int8_t byte : expected) {
    GBA_SoundFifoTimerOverflow(0);
    GBA_SoundFifoTimerOverflow(1);  // timer 1 does not clock FIFO A
    GBA_SoundClocks(16);
    EXPECT_EQ(GBA_Sound.fifo[0].sample, byte);
    EXPECT_EQ(GBA_Sound.fifo[0].output[0], byte * 2 * 128) << (int)byte;  // 100 %: byte x 256
    EXPECT_EQ(GBA_Sound.fifo[0].output[1], 0);
  }
  // Empty: the FIFO stops playing and adds nothing.
  GBA_SoundFifoTimerOverflow(0);
  GBA_SoundClocks(16);
  EXPECT_FALSE(GBA_Sound.fifo[0].playing);
  EXPECT_EQ(GBA_Sound.fifo[0].output[0], 0);
}

// A FIFO square at 50 %: +-127 swings 255 x 128; volume 64 halves it; the channel
// mask takes it out.
TEST_F(GBASound, FifoLevelVolumeSettingAndMask) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_H, 0x0200);  // A at 50 %, left
  const struct {
    float volume;
    int channels_enabled;
    double swing;
  } cases[] = {{128, 0x3F, 255 * 128}, {64, 0x3F, 255 * 64}, {128, 0x2F, 0}};
  for (const auto& c : cases) {
    Config.volume = c.volume;
    Config.channels_enabled = c.channels_enabled;
    std::vector<int16_t> left = FifoSquare(8000, 127, -128);
    double swing = Component(left, 1024) * M_PI / 2;
    EXPECT_NEAR(swing, c.swing, 255 * 128 * 0.03) << c.volume << " " << c.channels_enabled;
  }
}

TEST_F(GBASound, PsgRatioAndMaskScaleTheToneChannels) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);          // channel 2 both sides, level 7
  IO(GBA_IO_SOUND2CNT_L, 0xF080);         // envelope 15, duty 2
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1984);  // 2048 Hz
  double levels[4];
  for (int ratio = 0; ratio < 4; ratio++) {
    IO(GBA_IO_SOUNDCNT_H, (uint16_t)ratio);
    levels[ratio] = Component(Capture(4000), 2048) * M_PI / 2;
  }
  // A full channel at 100 %: 30 steps x 8 x 27.8, about 6670.
  EXPECT_NEAR(levels[2], 30 * 8 * 27.8, 200);
  EXPECT_NEAR(levels[1], levels[2] / 2, 100);
  EXPECT_NEAR(levels[0], levels[2] / 4, 100);
  EXPECT_LT(levels[3], 10);
  IO(GBA_IO_SOUNDCNT_H, 2);
  Config.channels_enabled = 0x3D;
  EXPECT_LT(Component(Capture(4000), 2048), 10);
}

TEST_F(GBASound, SquareWavePitchIsExact) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  IO(GBA_IO_SOUNDCNT_H, 0x0002);
  IO(GBA_IO_SOUND2CNT_L, 0xF080);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);  // 131072 / 298 = 439.8 Hz
  std::vector<int16_t> left = Capture(GBA_SAMPLE_RATE);
  EXPECT_NEAR(Component(left, 131072.0 / 298) * M_PI / 2, 30 * 8 * 27.8, 300);
  EXPECT_LT(Component(left, 131072.0 / 298 + 3), 300);  // nothing beside it
}

// The frame sequencer steps once per 32768 clocks (512 Hz), lengths on every other
// step: SOUND3CNT_H length 0xF0 leaves 16 length steps.
TEST_F(GBASound, WaveLengthCountsDownWithLengthEnabled) {
  SoundOn();
  IO(GBA_IO_SOUND3CNT_L, 0x0080);
  IO(GBA_IO_SOUND3CNT_H, 0x2000 | 0xF0);
  IO(GBA_IO_SOUND3CNT_X, 0xC000 | 0x400);
  EXPECT_TRUE(GBA_Sound.psg.ch[2].on);
  EXPECT_EQ(Reg(GBA_IO_SOUNDCNT_X) & 4, 4);
  EXPECT_EQ(GBA_SoundChannelVolume(3), 15);
  int steps = 0;
  while ((Reg(GBA_IO_SOUNDCNT_X) & 4) && steps < 100) {
    Run(GBA_SOUND_BLOCK_CLOCKS);
    steps++;
  }
  EXPECT_EQ(steps, 31);  // length steps at frame-sequencer steps 0, 2, ..., 30
}

TEST_F(GBASound, WaveRamWritesGoToTheBankNotPlaying) {
  SoundOn();
  IO(GBA_IO_SOUND3CNT_L, 0x0080);  // bank 0 plays
  IO(GBA_IO_WAVE_RAM, 0x5AF0);
  EXPECT_EQ(GBA_Sound.psg.wave_ram[16 + 0], 0xF0);
  EXPECT_EQ(GBA_Sound.psg.wave_ram[16 + 1], 0x5A);
  EXPECT_EQ(GBA_Sound.psg.wave_ram[0], 0x00);  // power-on pattern 00 FF
  // Bank 1 plays now: its bytes are heard, the CPU reaches bank 0.
  IO(GBA_IO_SOUND3CNT_L, 0x00C0);
  IO(GBA_IO_SOUND3CNT_H, 0x2000);
  IO(GBA_IO_SOUND3CNT_X, 0x8000 | 0x7F0);  // 32 clocks a sample
  const GB_PsgChannel& c = GBA_Sound.psg.ch[2];
  Run(4 * (c.timer + 32));  // the second sample: byte 0 of bank 1
  EXPECT_EQ(c.wave_pos, 2);
  EXPECT_EQ(c.wave_byte, 0x5A);
  IO(GBA_IO_WAVE_RAM, 0x1234);
  EXPECT_EQ(GBA_Sound.psg.wave_ram[0], 0x34);
  EXPECT_EQ(GBA_Sound.psg.wave_ram[16], 0xF0);
  // Two banks: 64 samples, the other bank's first.
  IO(GBA_IO_SOUND3CNT_L, 0x00E0);
  IO(GBA_IO_SOUND3CNT_X, 0x8000 | 0x7F0);
  Run(4 * (c.timer + 32));
  EXPECT_EQ(c.wave_byte, 0x12);  // bank 0, byte 1
  Run(4 * 32 * 32);
  EXPECT_EQ(c.wave_pos, 34);
  EXPECT_EQ(c.wave_byte, 0x5A);  // bank 1, byte 1
}

TEST_F(GBASound, EnvelopeSteps) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x1177);
  IO(GBA_IO_SOUND1CNT_H, 0xF100);  // volume 15, period 1, decreasing
  IO(GBA_IO_SOUND1CNT_X, 0x8000 | 1000);
  EXPECT_EQ(GBA_SoundChannelVolume(1), 15);
  Run(7 * GBA_SOUND_BLOCK_CLOCKS);
  EXPECT_EQ(GBA_SoundChannelVolume(1), 15);
  Run(GBA_SOUND_BLOCK_CLOCKS);  // frame-sequencer step 7: 64 Hz
  EXPECT_EQ(GBA_SoundChannelVolume(1), 14);
  EXPECT_EQ(GBA_SoundChannelVolume(5), 0);
}

TEST_F(GBASound, MasterOffSilencesAndIgnoresWrites) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  IO(GBA_IO_SOUNDCNT_H, 0x0002);
  IO(GBA_IO_SOUND2CNT_L, 0xF080);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  EXPECT_GT(Component(Capture(4000), 131072.0 / 298), 1000);
  IO(GBA_IO_SOUNDCNT_X, 0);
  EXPECT_FALSE(GBA_Sound.master_enable);
  EXPECT_EQ(Reg(GBA_IO_SOUNDCNT_X) & 0xF, 0);
  EXPECT_LT(Component(Capture(4000), 131072.0 / 298), 5);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  EXPECT_FALSE(GBA_Sound.psg.ch[1].on);
  EXPECT_EQ(GBA_Sound.psg.regs[PSG_NR50], 0);
  SoundOn();
  EXPECT_TRUE(GBA_Sound.master_enable);
  EXPECT_FALSE(GBA_Sound.psg.ch[1].on);
}

// 22050 pairs per 16777216 clocks exactly: a frame of 280896 clocks makes 369.2.
TEST_F(GBASound, PairsComeAtTheExactRate) {
  SoundOn();
  Run(280896 * 10);
  int made = GBA_SampleRing.buffered_pairs.load();
  EXPECT_NEAR(made, 280896.0 * 10 * 22050 / 16777216, 44);  // but the block not yet handed over
}

TEST_F(GBASound, FillBufferContract) {
  SoundOn();
  uint8_t buffer[64];
  memset(buffer, 0xAB, sizeof buffer);
  GBA_SoundFillBuffer(buffer, sizeof buffer);  // 16 pairs wanted, none made
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xAB);
  Run(GBA_SOUND_BLOCK_CLOCKS);  // 43 silent pairs
  GBA_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  GBA_SoundResetBuffer();

  Config.sound_mute = 1;
  Run(GBA_SOUND_BLOCK_CLOCKS * 4);
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), 0);  // nothing made while muted
  memset(buffer, 0xAB, sizeof buffer);
  GBA_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  Config.sound_mute = 0;

  Run(GBA_SOUND_CLOCK_HZ / 2);                                             // 11025 pairs into a ring of 4096
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), GBA_SAMPLE_RING_PAIRS);  // full: dropped
  GBA_SoundResetBuffer();
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), 0);
  EXPECT_EQ(GBA_SampleRing.free_pairs.load(), GBA_SAMPLE_RING_PAIRS);
}

}  // namespace
