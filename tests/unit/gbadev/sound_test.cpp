// GBA sound: the Direct Sound FIFOs and the mixer, the tone channels' GBA-specific
// registers, the sample pacing and the ring the audio stream drains.
#include <cmath>

#include "gba/gba.h"
#include "gbadev_fixture.h"

namespace {

class GBASound : public GBADevices {
 protected:
  void SetUp() override {
    GBADevices::SetUp();
    Config.volume = 128;
    GBA_SoundResetBuffer();
  }
  // Makes one pair and takes it back out of the ring.
  static void Pair(int16_t* left, int16_t* right) {
    GBA_SoundGeneratePair();
    int16_t out[2] = {0x5555, 0x5555};
    GBA_SoundFillBuffer(reinterpret_cast<uint8_t*>(out), 4);
    *left = out[0];
    *right = out[1];
  }
  static int16_t Left() {
    int16_t l, r;
    Pair(&l, &r);
    return l;
  }
  static void SoundOn() { IO(GBA_IO_SOUNDCNT_X, 0x0080); }
};

TEST_F(GBASound, FifoPlaysItsBytesInOrderAtFullScale) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_H, 0x0204 | 0x0800);  // A: 100 %, left only, timer 0, emptied
  IO32(GBA_IO_FIFO_A, 0x40FF0180u);          // bytes 0x80, 0x01, 0xFF, 0x40
  EXPECT_EQ(GBA_Sound.fifo[0].count, 4);
  int16_t l, r;
  Pair(&l, &r);
  EXPECT_EQ(l, 0);  // nothing plays before the first timer overflow
  int8_t expected[] = {-128, 1, -1, 64};
  for (int8_t byte : expected) {
    GBA_SoundFifoTimerOverflow(0);
    GBA_SoundFifoTimerOverflow(1);  // timer 1 does not clock FIFO A
    Pair(&l, &r);
    // byte x 2 x 256, clamped to -0x10000..0xFFFF, halved.
    int sum = byte * 2 * 256;
    if (sum > 0xFFFF) sum = 0xFFFF;
    EXPECT_EQ(l, sum >> 1) << (int)byte;
    EXPECT_EQ(r, 0);
  }
  // Empty: the FIFO stops playing.
  GBA_SoundFifoTimerOverflow(0);
  EXPECT_FALSE(GBA_Sound.fifo[0].playing);
  EXPECT_EQ(Left(), 0);
}

TEST_F(GBASound, HalfVolumeFifoAndTheVolumeSetting) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_H, 0x0200);  // A at 50 %, left
  IO32(GBA_IO_FIFO_A, 0x00000040u);
  GBA_SoundFifoTimerOverflow(0);
  EXPECT_EQ(Left(), 64 * 256 >> 1);
  Config.volume = 64;
  EXPECT_EQ(Left(), 64 * 256 >> 2);
}

TEST_F(GBASound, ChannelMaskSelectsWhatIsHeard) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0xFF77);  // every tone channel both sides at level 7
  IO(GBA_IO_SOUNDCNT_H, 0x3302 | 0x4000 | 0x0800 | 0x8000);  // PSG 100 %, A and B both sides, B on timer 1
  IO(GBA_IO_SOUND2CNT_L, 0xF080);                    // envelope 15, duty 2
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  IO32(GBA_IO_FIFO_A, 0x10);
  IO32(GBA_IO_FIFO_B, 0x20);
  GBA_SoundFifoTimerOverflow(0);
  GBA_SoundFifoTimerOverflow(1);
  Config.channels_enabled = 0x10;
  EXPECT_EQ(Left(), 0x10 * 256 >> 1);
  Config.channels_enabled = 0x20;
  EXPECT_EQ(Left(), 0x20 * 256 >> 1);
  Config.channels_enabled = 0x02;
  int16_t tone = Left();
  EXPECT_EQ(std::abs(tone), 105 * 128 >> 1);  // square at +-128 (127), 15 x 7, 100 %
}

TEST_F(GBASound, PsgRatioScalesTheToneChannels) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  IO(GBA_IO_SOUND2CNT_L, 0xF080);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  int levels[4];
  for (int ratio = 0; ratio < 4; ratio++) {
    IO(GBA_IO_SOUNDCNT_H, (uint16_t)ratio);
    GBA_Sound.ch[1].pair_count = 0;  // the same point of the wave each time
    levels[ratio] = Left();
  }
  EXPECT_NE(levels[2], 0);
  EXPECT_EQ(levels[1], levels[2] / 2);
  EXPECT_EQ(levels[0], levels[2] / 4);
  EXPECT_EQ(levels[3], 0);
}

TEST_F(GBASound, SquareWavePitch) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  IO(GBA_IO_SOUNDCNT_H, 0x0002);
  IO(GBA_IO_SOUND2CNT_L, 0xF080);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);  // 131072 / 298 = 439.8 Hz
  int rises = 0, high = 0;
  int16_t prev = Left();
  for (int i = 0; i < GBA_SAMPLE_RATE; i++) {
    int16_t s = Left();
    if (s > 0) high++;
    if (prev < 0 && s > 0) rises++;
    prev = s;
  }
  EXPECT_NEAR(rises, 439, 3);
  EXPECT_NEAR(high, GBA_SAMPLE_RATE / 2, 200);  // duty 2: half the time high
}

TEST_F(GBASound, WaveLengthCountsDownWithLengthEnabled) {
  SoundOn();
  IO(GBA_IO_SOUND3CNT_L, 0x0080);
  IO(GBA_IO_SOUND3CNT_H, 0x2000 | 0xF0);  // 100 %, length (256 - 240) x 4 = 64
  IO(GBA_IO_SOUND3CNT_X, 0xC000 | 0x400);
  EXPECT_TRUE(GBA_Sound.ch[2].on);
  EXPECT_EQ(Reg(GBA_IO_SOUNDCNT_X) & 4, 4);
  EXPECT_EQ(GBA_SoundChannelVolume(3), 15);
  int ticks = 0;
  while (GBA_Sound.ch[2].on && ticks < 100) {
    GBA_SoundClocks(GBA_SOUND_TICK_CLOCKS);
    ticks++;
  }
  EXPECT_EQ(ticks, 65);
  EXPECT_EQ(Reg(GBA_IO_SOUNDCNT_X) & 4, 0);
}

TEST_F(GBASound, WaveRamWritesGoToTheBankNotPlaying) {
  SoundOn();
  IO(GBA_IO_SOUND3CNT_L, 0x0080);  // bank 0 plays
  IO(GBA_IO_WAVE_RAM, 0x5AF0);
  EXPECT_EQ(GBA_Sound.wave_ram[1][0], 0xF0);
  EXPECT_EQ(GBA_Sound.wave_ram[1][1], 0x5A);
  EXPECT_EQ(GBA_Sound.wave_ram[0][0], 0x00);  // power-on pattern 00 FF
  EXPECT_EQ(GBA_Sound.wave_table[0], -127);
  IO(GBA_IO_SOUND3CNT_L, 0x00C0);  // bank 1 plays now
  EXPECT_EQ(GBA_Sound.wave_table[0], (int8_t)(15 * 16 - 127));
  EXPECT_EQ(GBA_Sound.wave_table[1], -127);
  EXPECT_EQ(GBA_Sound.wave_table[2], 5 * 16 - 127);
  EXPECT_EQ(GBA_Sound.wave_table[32], (int8_t)(15 * 16 - 127));  // one bank: played twice
  IO(GBA_IO_SOUND3CNT_L, 0x00E0);  // two banks: the other one first
  EXPECT_EQ(GBA_Sound.wave_table[0], -127);
  EXPECT_EQ(GBA_Sound.wave_table[32], (int8_t)(15 * 16 - 127));
}

TEST_F(GBASound, EnvelopeSteps) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x1177);
  IO(GBA_IO_SOUND1CNT_H, 0xF100);  // volume 15, period 1, decreasing
  IO(GBA_IO_SOUND1CNT_X, 0x8000 | 1000);
  EXPECT_EQ(GBA_SoundChannelVolume(1), 15);
  for (int i = 0; i < 4; i++) GBA_SoundClocks(GBA_SOUND_TICK_CLOCKS);
  EXPECT_EQ(GBA_SoundChannelVolume(1), 15);
  GBA_SoundClocks(GBA_SOUND_TICK_CLOCKS);  // period x 4 + 1 ticks
  EXPECT_EQ(GBA_SoundChannelVolume(1), 14);
  EXPECT_EQ(GBA_Sound.ch[0].left_volume, 14 * 7);
  EXPECT_EQ(GBA_SoundChannelVolume(5), 0);
}

TEST_F(GBASound, MasterOffSilencesAndIgnoresWrites) {
  SoundOn();
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  IO(GBA_IO_SOUNDCNT_H, 0x0002);
  IO(GBA_IO_SOUND2CNT_L, 0xF080);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  EXPECT_NE(Left(), 0);
  IO(GBA_IO_SOUNDCNT_X, 0);
  EXPECT_FALSE(GBA_Sound.master_enable);
  EXPECT_EQ(Reg(GBA_IO_SOUNDCNT_X) & 0xF, 0);
  EXPECT_EQ(Left(), 0);
  IO(GBA_IO_SOUND2CNT_H, 0x8000 | 1750);
  IO(GBA_IO_SOUNDCNT_L, 0x2277);
  EXPECT_FALSE(GBA_Sound.ch[1].on);
  EXPECT_EQ(GBA_Sound.left_level, 0);
  SoundOn();
  EXPECT_TRUE(GBA_Sound.master_enable);
  EXPECT_FALSE(GBA_Sound.ch[1].on);
}

TEST_F(GBASound, PairsArePacedByTheRingsFill) {
  SoundOn();
  GBA_SoundClocks(280896);
  int made = GBA_SampleRing.buffered_pairs.load();
  EXPECT_NEAR(made, 280896 / 751, 1);
  // Beyond half full the unit slows down.
  for (int i = 0; i < 6; i++) GBA_SoundClocks(280896);
  int before = GBA_SampleRing.buffered_pairs.load();
  ASSERT_GT(before, GBA_SAMPLE_RING_PAIRS / 2);
  GBA_SoundClocks(280896);
  EXPECT_NEAR(GBA_SampleRing.buffered_pairs.load() - before, 280896 / 771, 1);
}

TEST_F(GBASound, FillBufferContract) {
  SoundOn();
  uint8_t buffer[64];
  memset(buffer, 0xAB, sizeof buffer);
  GBA_SoundFillBuffer(buffer, sizeof buffer);  // 16 pairs wanted, none made
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xAB);
  for (int i = 0; i < 16; i++) GBA_SoundGeneratePair();
  GBA_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), 0);
  EXPECT_EQ(GBA_SampleRing.free_pairs.load(), GBA_SAMPLE_RING_PAIRS);

  Config.sound_mute = 1;
  GBA_SoundGeneratePair();
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), 0);  // nothing made while muted
  memset(buffer, 0xAB, sizeof buffer);
  GBA_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  Config.sound_mute = 0;

  for (int i = 0; i < GBA_SAMPLE_RING_PAIRS + 10; i++) GBA_SoundGeneratePair();
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), GBA_SAMPLE_RING_PAIRS);  // full: dropped
  GBA_SoundResetBuffer();
  EXPECT_EQ(GBA_SampleRing.buffered_pairs.load(), 0);
  EXPECT_EQ(GBA_SampleRing.free_pairs.load(), GBA_SAMPLE_RING_PAIRS);
}

}  // namespace
