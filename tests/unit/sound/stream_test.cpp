// The audio output stream over the headless device: buffer sizes, the three-buffer
// queue, the silence rules of Sound_Fill and the repeat of a buffer when the ring
// runs short.
#include <gtest/gtest.h>

#include "shell/audio.h"
#include "shell/rom.h"
#include "sound_test_util.h"
#include "tools/headless/audio_headless.h"
#include "tools/headless/wav.h"

using namespace soundtest;

namespace {

struct StreamTest : ::testing::Test {
  void SetUp() override {
    Headless_AudioFailOpen(0);
    SystemMode = SYSTEM_NONE;
    Emulation_Paused = 0;
    Sound_EnableFlag = 1;
    Sound_FastForwardHeld = 0;
  }
  void TearDown() override {
    Sound_Close();
    Headless_AudioFailOpen(0);
    SystemMode = SYSTEM_NONE;
  }
};

// Pulls one device buffer's worth as pairs of (left, right).
std::vector<int16_t> Pull(int bytes) {
  std::vector<int16_t> out((size_t)bytes / 2);
  Headless_AudioPull((uint8_t*)out.data(), bytes);
  return out;
}

int fill_calls;
// Fills every pair with the number of the call.
void CountingFill(uint8_t* buffer, int bytes) {
  for (int i = 0; i + 4 <= bytes; i += 4) {
    int16_t pair[2] = {(int16_t)fill_calls, (int16_t)(1000 + fill_calls)};
    memcpy(buffer + i, pair, 4);
  }
  fill_calls++;
}

}  // namespace

TEST(SoundBuffers, SizesAreAThirdOfTheLengthInWholeStereoFrames) {
  const struct { int length_ms, bytes; } cases[] = {{50, 1468}, {100, 2940}, {250, 7348}, {150, 4408}};
  for (const auto& c : cases) {
    EXPECT_EQ(Sound_BufferBytes(c.length_ms), c.bytes) << c.length_ms << " ms";
    EXPECT_EQ(c.bytes % 4, 0);
  }
}

TEST_F(StreamTest, OpenFailsCleanlyWithoutADevice) {
  Headless_AudioFailOpen(1);
  EXPECT_EQ(Sound_Open(CountingFill, 100), 0);
  EXPECT_EQ(Sound_IsOpen(), 0);
  EXPECT_EQ(Headless_AudioIsOpen(), 0);
  // Pulling from a closed stream is silence, not a crash.
  std::vector<int16_t> out = Pull(64);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  Headless_AudioFailOpen(0);
  EXPECT_EQ(Sound_Open(CountingFill, 100), 1);
  EXPECT_EQ(Sound_IsOpen(), 1);
  EXPECT_EQ(Headless_AudioBufferBytes(), 2940);
}

TEST_F(StreamTest, ThreeBuffersQueuedThenEachRefilledAfterItPlayed) {
  fill_calls = 0;
  ASSERT_EQ(Sound_Open(CountingFill, 50), 1);
  const int bytes = Headless_AudioBufferBytes();
  ASSERT_EQ(bytes, 1468);
  EXPECT_EQ(fill_calls, 3);  // all three filled before the device starts
  // The device pulls in chunks that do not line up with the buffers; the stream it
  // gets is buffer 0, 1, 2, then the refills in order.
  std::vector<int16_t> stream;
  for (int i = 0; i < 9; i++) {
    std::vector<int16_t> chunk = Pull(1000);
    stream.insert(stream.end(), chunk.begin(), chunk.end());
  }
  const size_t pairs_per_buffer = (size_t)bytes / 4;
  for (size_t p = 0; p < stream.size() / 2; p++) {
    int call = (int)(p / pairs_per_buffer);
    ASSERT_EQ(stream[2 * p], call) << "pair " << p;
    ASSERT_EQ(stream[2 * p + 1], 1000 + call) << "pair " << p;
  }
  // 9000 bytes played: six buffers finished, each refilled once.
  EXPECT_EQ(fill_calls, 3 + 9000 / bytes);
}

TEST_F(StreamTest, FillFollowsTheRunningMachineAndPlaysSilenceOtherwise) {
  PowerUp();
  struct Case {
    int mode, paused, enabled, fast_forward;
    bool from_ring;
  };
  const Case cases[] = {
      {SYSTEM_GB, 0, 1, 0, true},  {SYSTEM_NONE, 0, 1, 0, false}, {SYSTEM_GB, 1, 1, 0, false},
      {SYSTEM_GB, 0, 0, 0, false}, {SYSTEM_GB, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    Sound_Close();  // no fade-out of the case before
    GB_SoundResetBuffer();
    for (int k = 1; k <= 50; k++) GB_SoundRingPush((int16_t)k, (int16_t)k);
    SystemMode = c.mode;
    Emulation_Paused = c.paused;
    Sound_EnableFlag = c.enabled;
    Sound_FastForwardHeld = c.fast_forward;
    int16_t out[2 * 40];
    memset(out, 0x77, sizeof out);
    Sound_Fill((uint8_t*)out, sizeof out);
    if (c.from_ring) {
      for (int i = 0; i < 40; i++) EXPECT_EQ(out[2 * i], i + 1);
      EXPECT_EQ(BufferedPairs(), 10);
    } else {
      for (int16_t v : out) EXPECT_EQ(v, 0);
      EXPECT_EQ(BufferedPairs(), 50) << "silence leaves the ring alone";
    }
  }
  Emulation_Paused = 0;
  Sound_EnableFlag = 1;
  Sound_FastForwardHeld = 0;
}

// Going silent fades out from the last pair played; the sound coming back afterwards
// fades in. No step either way, so no click.
TEST_F(StreamTest, SilenceFadesOutAndTheSoundFadesBackIn) {
  PowerUp();
  SystemMode = SYSTEM_GB;
  for (int k = 0; k < 2000; k++) GB_SoundRingPush(10000, -10000);
  std::vector<int16_t> out(2 * 400);
  auto fill = [&] { Sound_Fill((uint8_t*)out.data(), 400 * 4); };
  fill();
  for (int16_t v : Left(out)) ASSERT_EQ(v, 10000);  // nothing was cut before
  for (int stop = 0; stop < 3; stop++) {
    Emulation_Paused = stop == 0;
    Sound_FastForwardHeld = stop == 1;
    Sound_EnableFlag = stop != 2;
    fill();
    std::vector<int16_t> left = Left(out);
    EXPECT_GT(left[0], 9900) << stop;
    for (int i = 1; i < 256; i++) ASSERT_LE(left[i], left[i - 1]) << stop << " pair " << i;
    for (int i = 255; i < 400; i++) ASSERT_EQ(left[i], 0) << stop << " pair " << i;
    EXPECT_EQ(out[1], -left[0]);
    fill();
    for (int16_t v : out) ASSERT_EQ(v, 0) << stop;  // silent from then on
    Emulation_Paused = 0;
    Sound_FastForwardHeld = 0;
    Sound_EnableFlag = 1;
    fill();
    left = Left(out);
    EXPECT_LT(left[0], 100) << stop;
    for (int i = 1; i < 256; i++) ASSERT_GE(left[i], left[i - 1]) << stop << " pair " << i;
    for (int i = 255; i < 400; i++) ASSERT_EQ(left[i], 10000) << stop << " pair " << i;
  }
}

// The machine falls behind: the buffer whose refill found the ring short keeps its
// old contents and plays them again instead of a gap.
TEST_F(StreamTest, ShortRingRepeatsTheBuffersLastSound) {
  PowerUp();
  SystemMode = SYSTEM_GB;
  const int pairs = Sound_BufferBytes(100) / 4;
  for (int k = 0; k < pairs; k++) GB_SoundRingPush(1234, -1234);
  ASSERT_EQ(Sound_Open(Sound_Fill, 100), 1);
  const int bytes = Headless_AudioBufferBytes();
  std::vector<int16_t> first = Pull(bytes);
  EXPECT_EQ(first[0], 1234);
  EXPECT_EQ(first[first.size() - 1], -1234);
  Pull(bytes);
  Pull(bytes);
  // Nothing new was made: buffer 0 comes round again with what it held.
  std::vector<int16_t> again = Pull(bytes);
  EXPECT_EQ(again, first);
  // Once the machine catches up, the next refill (buffer 1, just played) takes the
  // new sound, which comes out when buffer 1 comes round again.
  for (int k = 0; k < pairs; k++) GB_SoundRingPush(77, 77);
  Pull(bytes);
  Pull(bytes);
  EXPECT_EQ(Pull(bytes), first);
  std::vector<int16_t> fresh = Pull(bytes);
  EXPECT_EQ(fresh[0], 77);
  EXPECT_EQ(fresh[fresh.size() - 1], 77);
}

TEST(WavFile, HeaderAndLittleEndianData) {
  const int16_t samples[6] = {1, -1, 0x1234, -32768, 32767, 0};
  std::vector<uint8_t> wav = Wav_Encode(samples, 3, 22050);
  ASSERT_EQ(wav.size(), 44u + 12u);
  auto u32 = [&](size_t at) {
    return (uint32_t)(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | (uint32_t)wav[at + 3] << 24);
  };
  auto u16 = [&](size_t at) { return (uint32_t)(wav[at] | wav[at + 1] << 8); };
  EXPECT_EQ(memcmp(&wav[0], "RIFF", 4), 0);
  EXPECT_EQ(u32(4), 36u + 12u);
  EXPECT_EQ(memcmp(&wav[8], "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);  // PCM
  EXPECT_EQ(u16(22), 2u);  // stereo
  EXPECT_EQ(u32(24), 22050u);
  EXPECT_EQ(u32(28), 88200u);  // bytes per second
  EXPECT_EQ(u16(32), 4u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(memcmp(&wav[36], "data", 4), 0);
  EXPECT_EQ(u32(40), 12u);
  const uint8_t data[12] = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00};
  EXPECT_EQ(memcmp(&wav[44], data, 12), 0);
}

// The recorder plays 22050 pairs per emulated second through the stream, whole
// device buffers at a time, and the rest at the end: nothing lost to rounding.
TEST_F(StreamTest, WavRecorderDrainsAtTheEmulatedRate) {
  fill_calls = 0;
  ASSERT_EQ(Sound_Open(CountingFill, 100), 1);
  WavRecorder r;
  Wav_RecordBegin(r);
  const int frames = 601;
  for (int f = 0; f < frames; f++) Wav_RecordAdvance(r, 70224, 4194304);
  // Only whole buffers so far.
  EXPECT_EQ(r.samples.size() % (2 * 735), 0u);
  Wav_RecordFinish(r);
  const size_t expected = (size_t)((uint64_t)frames * 70224 * 22050 / 4194304);
  EXPECT_EQ(r.samples.size() / 2, expected);
  // The same stream a card would have played: the buffers in refill order.
  for (size_t p = 0; p < r.samples.size() / 2; p += 97) ASSERT_EQ(r.samples[2 * p], (int16_t)(p / 735)) << p;
  // The GBA clock gives the same rate.
  WavRecorder g;
  Wav_RecordBegin(g);
  for (int f = 0; f < frames; f++) Wav_RecordAdvance(g, 280896, 16777216);
  Wav_RecordFinish(g);
  EXPECT_EQ(g.samples.size() / 2, expected);
}
