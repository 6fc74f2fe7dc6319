// The band-limited step kernels are built with a sine of their own rather than the C
// library's; every value must still come out bit for bit as the C library's sine
// gives it, or recorded sound would change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shell/soundsynth.h"

namespace {

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; k++) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// One windowed-sinc impulse, normalised to a sum of one, with std::sin.
void Impulse(double first_x, int taps, double half, double beta, float* out) {
  const double cutoff = 0.40;
  double values[SOUND_SYNTH_TAPS], sum = 0;
  for (int i = 0; i < taps; i++) {
    const double x = first_x + i;
    const double sinc = x == 0 ? 1 : std::sin(2 * M_PI * cutoff * x) / (2 * M_PI * cutoff * x);
    const double r = x / half;
    values[i] = sinc * (r * r < 1 ? BesselI0(beta * std::sqrt(1 - r * r)) / BesselI0(beta) : 0);
    sum += values[i];
  }
  for (int i = 0; i < taps; i++) out[i] = (float)(values[i] / sum);
}

}  // namespace

TEST(SoundKernel, EveryTableMatchesTheCLibrarySineBitForBit) {
  SoundSynth synth;
  SoundSynth_Init(synth, 4194304);
  const double half = (double)SOUND_SYNTH_TAPS / 2, phases = (double)SOUND_SYNTH_PHASES;
  int differing = 0;
  float expect[SOUND_SYNTH_TAPS];
  for (int p = 0; p <= SOUND_SYNTH_PHASES; p++) {
    Impulse(-(half - 1) - p / phases, SOUND_SYNTH_TAPS, half, 9.0, expect);
    differing += memcmp(expect, SoundSynth_Kernel[p], sizeof expect) != 0;
    if (p == 0) continue;
    for (int i = 0; i < SOUND_SYNTH_TAPS; i++)
      ASSERT_EQ(SoundSynth_KernelSlope[p - 1][i], SoundSynth_Kernel[p][i] - SoundSynth_Kernel[p - 1][i]);
  }
  for (int p = 0; p < SOUND_SYNTH_PHASES; p++) {
    Impulse((double)SOUND_SYNTH_SHORT_OFFSET - (half - 1) - (p + 0.5) / phases, SOUND_SYNTH_SHORT_TAPS,
            (double)SOUND_SYNTH_SHORT_TAPS / 2, 5.0, expect);
    differing += memcmp(expect, SoundSynth_ShortKernel[p], SOUND_SYNTH_SHORT_TAPS * sizeof(float)) != 0;
  }
  EXPECT_EQ(differing, 0) << "phases whose kernel differs from the C library's";
}
