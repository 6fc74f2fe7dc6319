// The synthesizer's run of short-kernel changes, which holds the buffer under them in
// registers, must leave every sample exactly as the same changes added one at a time
// do: at any fraction of a sample, across slides of its vectors, on a buffer that
// already holds other changes.
#include <gtest/gtest.h>

#include <cstdint>

#include "shell/soundsynth.h"

namespace {

struct Random {
  uint32_t state = 2463534242u;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  float Amount() { return (float)((int32_t)(Next() % 2001) - 1000) * 0.37f; }
};

// A buffer with some other channel's changes in it already.
void Prefill(SoundSynth& s, Random& random) {
  SoundSynth_Init(s, 4194304);
  for (int n = 0; n < 40; n++)
    SoundSynth_AddDeltaAlikeAt(s, (uint64_t)(random.Next() % (400u << 8)) << 24, random.Amount());
}

void ExpectSameBuffers(const SoundSynth& a, const SoundSynth& b, const char* what, int round) {
  for (int side = 0; side < 3; side++)
    for (int i = 0; i < SOUND_SYNTH_BUFFER; i++)
      ASSERT_EQ(a.pending[side][i], b.pending[side][i]) << what << " round " << round << " side " << side << " at " << i;
}

TEST(SoundSynthRuns, ShortKernelRunAddsWhatSingleChangesAdd) {
  SoundSynth_PrepareShortRows();
  Random random;
  static SoundSynth a, b;
  for (int round = 0; round < 50; round++) {
    Prefill(a, random);
    b = a;
    // A fixed distance of a little under to a little over a sample, from one sample
    // before the block on, as fast noise's windows come.
    const int64_t step = (int64_t)(0xF0000000u + random.Next() % 0x20000000u);
    int64_t pos = -((int64_t)1 << 32) + random.Next();
    SoundSynthShortRun run(a, pos, step);
    for (; pos >> 32 <= SOUND_SYNTH_MAX_SAMPLES; pos += step) {
      const float amount = random.Amount();
      run.next(amount);
      SoundSynth_AddShortAlike(b, pos, amount);
    }
    run.finish();
    ExpectSameBuffers(a, b, "short kernel", round);
  }
}

}  // namespace
