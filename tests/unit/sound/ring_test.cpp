// The sample ring between the emulation thread and the audio thread: the fill
// contract, the fill-level pacing, and a real two-thread run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound_test_util.h"

using namespace soundtest;

static void PushSequence(int first, int count) {
  for (int k = first; k < first + count; k++) ASSERT_TRUE(GB_SoundRingPush((int16_t)k, (int16_t)-k));
}

TEST(GBSoundFill, ZerosBeforeTheUnitWasEverInitialised) {
  int ready = GB_SampleRing.producer_ready.exchange(0);  // as at program start
  uint8_t buffer[64];
  memset(buffer, 0xAA, sizeof buffer);
  GB_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0);
  GB_SampleRing.producer_ready.store(ready);
}

TEST(GBSoundFill, MutedGivesZerosAndLeavesTheRing) {
  PowerUp();
  PushSequence(1, 100);
  Config.sound_mute = 1;
  uint8_t buffer[40];
  memset(buffer, 0xAA, sizeof buffer);
  GB_SoundFillBuffer(buffer, sizeof buffer);
  Config.sound_mute = 0;
  for (uint8_t b : buffer) ASSERT_EQ(b, 0);
  EXPECT_EQ(BufferedPairs(), 100);
}

TEST(GBSoundFill, ShortRingLeavesTheBufferAndTheRingAsTheyWere) {
  PowerUp();
  PushSequence(1, 9);
  uint8_t buffer[40];  // 10 pairs
  memset(buffer, 0xAA, sizeof buffer);
  GB_SoundFillBuffer(buffer, sizeof buffer);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAA);
  EXPECT_EQ(BufferedPairs(), 9);
  EXPECT_EQ(GB_SampleRing.free_pairs.load(), GB_SOUND_RING_PAIRS - 9);
  EXPECT_EQ(GB_SampleRing.read_index, 0u);
}

TEST(GBSoundFill, CopiesInOrderAcrossTheWrapAndMovesTheCounts) {
  PowerUp();
  // Move both indexes near the end of the ring, then straddle the wrap.
  PushSequence(0, 4000);
  std::vector<int16_t> sink(4000 * 2);
  GB_SoundFillBuffer((uint8_t*)sink.data(), 4000 * 4);
  PushSequence(5000, 200);
  std::vector<int16_t> out(200 * 2);
  GB_SoundFillBuffer((uint8_t*)out.data(), 200 * 4);
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(out[2 * i], (int16_t)(5000 + i));
    ASSERT_EQ(out[2 * i + 1], (int16_t) - (5000 + i));
  }
  EXPECT_EQ(BufferedPairs(), 0);
  EXPECT_EQ(GB_SampleRing.free_pairs.load(), GB_SOUND_RING_PAIRS);
  EXPECT_EQ(GB_SampleRing.read_index, (uint32_t)((4200 * 2) % GB_SOUND_RING_VALUES));
}

TEST(GBSoundFill, FullRingDropsNewPairs) {
  PowerUp();
  PushSequence(0, GB_SOUND_RING_PAIRS);
  EXPECT_FALSE(GB_SoundRingPush(1, 1));
  RunClocks(CLOCKS_PER_SECOND / 10);  // the unit runs on; its pairs are dropped
  EXPECT_EQ(BufferedPairs(), GB_SOUND_RING_PAIRS);
  GB_SoundResetBuffer();
  EXPECT_EQ(BufferedPairs(), 0);
  EXPECT_EQ(GB_SampleRing.free_pairs.load(), GB_SOUND_RING_PAIRS);
  EXPECT_EQ(GB_SampleRing.write_index, 0u);
  EXPECT_EQ(GB_SampleRing.read_index, 0u);
}

// The unit makes exactly 22050 pairs per emulated second (4194304 clocks), in either
// speed: drained at that rate a frame behind (it hands over its pairs every 8192
// clocks) the ring never runs short and never grows.
TEST(GBSoundPacing, ExactRateWithoutRateControl) {
  for (int double_speed : {0, 1}) {
    PowerUp();
    GB_CPURegisters.double_speed = double_speed;
    const int frame_clocks = 70224;
    long long owed = 0, made = 0;  // pairs owed to the drain, times 4194304
    int short_fills = 0, max_level = 0, pairs = 0;
    std::vector<uint8_t> buffer(4 * 400);
    for (int frame = 0; frame < 60 * 10; frame++) {
      int before = BufferedPairs();
      RunClocks(frame_clocks);
      made += BufferedPairs() - before;
      // Last frame's pairs.
      int due = pairs;
      owed += (long long)frame_clocks * 22050;
      pairs = (int)(owed / 4194304);
      owed -= (long long)pairs * 4194304;
      if (BufferedPairs() < due) {
        short_fills++;
        continue;
      }
      GB_SoundFillBuffer(buffer.data(), due * 4);
      max_level = std::max(max_level, BufferedPairs());
    }
    GB_CPURegisters.double_speed = 0;
    EXPECT_EQ(short_fills, 0) << "double speed " << double_speed;
    EXPECT_LE(max_level, 370 + 44) << "double speed " << double_speed;  // a frame and a block
    // Every pair of the emulated time, but the last block's.
    EXPECT_NEAR((double)made, 600.0 * frame_clocks * 22050 / 4194304, 44) << "double speed " << double_speed;
  }
}

// Paced by a front end whose clock runs a little apart from the emulation's (60
// frames of 70224 clocks per second against 59.73 on hardware, or slower), the rate
// follows the ring: it settles near half full and neither runs dry nor overflows.
TEST(GBSoundPacing, RateControlKeepsThePacedRingAroundHalfFull) {
  for (double frames_per_second : {60.0, 59.5}) {
    PowerUp();
    Sound_RateControl = 1;
    const int frame_clocks = 70224;
    double owed = 0;
    int short_fills = 0, min_level = GB_SOUND_RING_PAIRS, max_level = 0;
    std::vector<uint8_t> buffer(4 * 800);
    for (int frame = 0; frame < 60 * 90; frame++) {
      RunClocks(frame_clocks);
      owed += 22050.0 / frames_per_second;
      int pairs = (int)owed;
      owed -= pairs;
      if (BufferedPairs() < pairs) {
        if (frame > 60 * 30) short_fills++;
        continue;
      }
      GB_SoundFillBuffer(buffer.data(), pairs * 4);
      if (frame > 60 * 30) {
        min_level = std::min(min_level, BufferedPairs());
        max_level = std::max(max_level, BufferedPairs());
      }
    }
    Sound_RateControl = 0;
    EXPECT_EQ(short_fills, 0) << frames_per_second;
    EXPECT_GT(min_level, 1024) << frames_per_second;
    EXPECT_LT(max_level, 3584) << frames_per_second;
    EXPECT_LT(std::abs(GB_Sound.synth.rate_adjust), 0.0061) << frames_per_second;
  }
}

// A producer thread and a consumer thread on the ring at once: every pair arrives
// exactly once and in order.
TEST(GBSoundRing, ConcurrentProducerAndConsumerLoseAndRepeatNothing) {
  PowerUp();
  const uint32_t total = 400000;
  std::atomic<bool> producer_done{false};
  std::thread producer([&] {
    uint32_t k = 0;
    while (k < total) {
      if (GB_SoundRingPush((int16_t)(k & 0x7FFF), (int16_t)(k >> 15)))
        k++;
      else
        std::this_thread::yield();
    }
    producer_done = true;
  });
  uint32_t received = 0, errors = 0;
  std::vector<int16_t> buffer(2 * 367);
  std::thread consumer([&] {
    while (received < total) {
      int pairs = (int)std::min<uint32_t>(367, total - received);
      buffer[0] = buffer[1] = 0x5555;  // no pair of the sequence looks like this
      GB_SoundFillBuffer((uint8_t*)buffer.data(), pairs * 4);
      if (buffer[0] == 0x5555 && buffer[1] == 0x5555) {
        // The ring was short and the buffer left alone; once the producer is done a
        // short ring means pairs went missing.
        if (producer_done.load() && BufferedPairs() < pairs) break;
        std::this_thread::yield();
        continue;
      }
      for (int i = 0; i < pairs; i++, received++) {
        if (buffer[2 * i] != (int16_t)(received & 0x7FFF) || buffer[2 * i + 1] != (int16_t)(received >> 15))
          errors++;
      }
    }
  });
  producer.join();
  consumer.join();
  EXPECT_TRUE(producer_done.load());
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(received, total);
  EXPECT_EQ(BufferedPairs(), 0);
  EXPECT_EQ(GB_SampleRing.free_pairs.load(), GB_SOUND_RING_PAIRS);
}
