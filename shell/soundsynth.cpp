// Band-limited step synthesis (see soundsynth.h).
#include "shell/soundsynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::atomic<int> Sound_RateControl{0};

// Kernel tables: for each fraction of an output sample, the band-limited impulse of a
// unit step there, delayed by half the kernel so it never reaches back in time. One
// extra phase (a whole sample later) lets every fraction interpolate between two.
float SoundSynth_Kernel[SOUND_SYNTH_PHASES + 1][SOUND_SYNTH_TAPS];
static auto& kernel = SoundSynth_Kernel;
// Each phase's difference to the next, for the interpolation.
float SoundSynth_KernelSlope[SOUND_SYNTH_PHASES][SOUND_SYNTH_TAPS];
static auto& kernel_slope = SoundSynth_KernelSlope;
// The short kernels (soundsynth.h), one per phase and without interpolation: each is
// built for the middle of its phase.
enum { SHORT_TAPS = SOUND_SYNTH_SHORT_TAPS, SHORT_OFFSET = SOUND_SYNTH_SHORT_OFFSET };
float SoundSynth_ShortKernel[SOUND_SYNTH_PHASES][SOUND_SYNTH_SHORT_TAPS];
static bool kernel_ready;

// The zeroth-order modified Bessel function, for the Kaiser window.
static double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; k++) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The sine of a double to within about an ulp, without the C library: a run then
// never faults in its sine code and tables (a few hundred KB of resident pages) for
// this one table. The kernel's arguments stay below 64 in size.
struct SineSeries {
  double term[20];  // (-1)^(n/2) / n! for the n of each series
  constexpr SineSeries() : term() {
    double factorial = 1;
    for (int n = 1; n < 20; n++) {
      factorial *= n;
      term[n] = ((n / 2) % 2 ? -1.0 : 1.0) / factorial;
    }
  }
  constexpr double operator[](int n) const { return term[n]; }
};
static constexpr SineSeries kSeries;

static double kernel_sin(double a) {
  // Reduce by the nearest multiple of pi/2, held in three parts: the first two have
  // 33 bits, so k times either is exact, and a - k * p1 is exact as well.
  const double p1 = 0x1.921fb544p+0, p2 = 0x1.0b4611a6p-34, p3 = 0x1.3198a2e037073p-69;
  const double kd = a * 0x1.45f306dc9c883p-1;  // a * 2 / pi
  const long long k = (long long)(kd < 0 ? kd - 0.5 : kd + 0.5);
  const double t = a - (double)k * p1, w = -(double)k * p2;
  // t + w as a sum of two doubles (whichever is larger), then the last part.
  double hi = t + w;
  const double w_part = hi - t;
  double lo = (t - (hi - w_part)) + (w - w_part) - (double)k * p3;
  const double r = hi + lo;
  lo -= r - hi;
  hi = r;
  // Taylor series on |r| <= pi/4 (the terms after r^19 / 19! are below 1e-20). Each
  // result is its leading term plus one sum of the small ones, rounded once: the small
  // part of r enters through the derivative, and hi * hi is split exactly (Dekker) so
  // that 1 - r^2 / 2 loses nothing.
  const double r2 = hi * hi;
  const double split = hi * 134217729.0, hi_top = split - (split - hi), hi_bottom = hi - hi_top;
  const double r2_error = ((hi_top * hi_top - r2) + 2 * hi_top * hi_bottom) + hi_bottom * hi_bottom;
  double ps = 0, pc = 0;
  for (int n = 19; n >= 3; n -= 2) ps = ps * r2 + kSeries[n];
  for (int n = 18; n >= 4; n -= 2) pc = pc * r2 + kSeries[n];
  const double half_r2 = 0.5 * r2, cos_lead = 1 - half_r2, cos_lead_error = (1 - cos_lead) - half_r2;
  const double sin_r = hi + (hi * r2 * ps + lo * (1 - half_r2));
  const double cos_r = cos_lead + ((cos_lead_error - 0.5 * r2_error) + r2 * r2 * pc - lo * hi);
  switch (k & 3) {
    case 0: return sin_r;
    case 1: return cos_r;
    case 2: return -sin_r;
    default: return -cos_r;
  }
}

static void build_kernel() {
  // Cut-off at 0.40 of the output rate with a Kaiser window of about 90 dB stop-band
  // attenuation: everything from the Nyquist frequency up is gone.
  const double cutoff = 0.40, beta = 9.0, half = (double)SOUND_SYNTH_TAPS / 2;
  for (int p = 0; p <= SOUND_SYNTH_PHASES; p++) {
    double fraction = (double)p / (double)SOUND_SYNTH_PHASES, sum = 0;
    double taps[SOUND_SYNTH_TAPS];
    for (int i = 0; i < SOUND_SYNTH_TAPS; i++) {
      double x = i - (half - 1) - fraction;  // distance from the step, in samples
      double sinc = x == 0 ? 1 : kernel_sin(2 * M_PI * cutoff * x) / (2 * M_PI * cutoff * x);
      double r = x / half;
      double window = r * r < 1 ? bessel_i0(beta * sqrt(1 - r * r)) / bessel_i0(beta) : 0;
      taps[i] = sinc * window;
      sum += taps[i];
    }
    // Each impulse sums to exactly one, so a step integrates to its full height.
    for (int i = 0; i < SOUND_SYNTH_TAPS; i++) kernel[p][i] = (float)(taps[i] / sum);
  }
  for (int p = 0; p < SOUND_SYNTH_PHASES; p++)
    for (int i = 0; i < SOUND_SYNTH_TAPS; i++) kernel_slope[p][i] = kernel[p + 1][i] - kernel[p][i];
  const double short_half = (double)SHORT_TAPS / 2, short_beta = 5.0;
  for (int p = 0; p < SOUND_SYNTH_PHASES; p++) {
    double fraction = (p + 0.5) / (double)SOUND_SYNTH_PHASES, sum = 0;
    double taps[SHORT_TAPS];
    for (int i = 0; i < SHORT_TAPS; i++) {
      double x = SHORT_OFFSET + i - (half - 1) - fraction;
      double sinc = x == 0 ? 1 : kernel_sin(2 * M_PI * cutoff * x) / (2 * M_PI * cutoff * x);
      double r = x / short_half;
      double window = r * r < 1 ? bessel_i0(short_beta * sqrt(1 - r * r)) / bessel_i0(short_beta) : 0;
      taps[i] = sinc * window;
      sum += taps[i];
    }
    for (int i = 0; i < SHORT_TAPS; i++) SoundSynth_ShortKernel[p][i] = (float)(taps[i] / sum);
  }
  kernel_ready = true;
}

float SoundSynth_ShortRows[SOUND_SYNTH_PHASES][4 * SOUND_SYNTH_SHORT_TAPS];

bool SoundSynth_ShortRowsReady;

// On first use only, so that a program that never needs them leaves the pages alone.
void SoundSynth_BuildShortRows() {
  if (!kernel_ready) build_kernel();
  for (int p = 0; p < SOUND_SYNTH_PHASES; p++)
    for (int i = 0; i < SHORT_TAPS; i++) SoundSynth_ShortRows[p][SHORT_TAPS + i] = SoundSynth_ShortKernel[p][i];
  SoundSynth_ShortRowsReady = true;
}

void SoundSynth_Init(SoundSynth& s, uint32_t clock_hz) {
  if (!kernel_ready) build_kernel();
  memset(&s, 0, sizeof s);
  s.step = ((uint64_t)SOUND_SYNTH_RATE_HZ << 32) / clock_hz;
  s.block_step = s.step;
  // The DMG's output capacitor: 0.999958 per clock of its 4194304 Hz clock.
  s.hpf_keep = (float)pow(0.999958, 4194304.0 / (double)SOUND_SYNTH_RATE_HZ);
  s.fill_average = SAMPLE_RING_PAIRS / 2;
}

bool SoundSynth_Valid(const SoundSynth& s, uint32_t clock_hz) {
  if (s.step != ((uint64_t)SOUND_SYNTH_RATE_HZ << 32) / clock_hz) return false;
  if (s.block_step < s.step - s.step / 50 || s.block_step > s.step + s.step / 50) return false;
  if (!(std::fabs(s.rate_adjust) <= 0.01f) || !std::isfinite(s.fill_average)) return false;
  // The filter must keep leaking: a factor of 1 or more would let an output grow.
  if (!(s.hpf_keep > 0.9f && s.hpf_keep < 1.0f)) return false;
  for (float v : s.output)
    if (!std::isfinite(v)) return false;
  for (const auto& side : s.pending)
    for (float v : side)
      if (!std::isfinite(v)) return false;
  return true;
}

SOUND_SYNTH_WIDE_VECTORS void SoundSynth_AddDelta(SoundSynth& s, uint32_t clocks, float left, float right) {
  SoundSynth_AddDeltaInline(s, clocks, left, right);
}

// Clamped, then truncated toward zero like a plain conversion.
static inline int16_t clamp16(float v) {
  v = v < -32768.0f ? -32768.0f : v;
  v = v > 32767.0f ? 32767.0f : v;
  return (int16_t)(int32_t)v;
}

// `count` values scaled by `gain` and clamped into pairs. `mono`: each value is both
// sides of a pair; otherwise they are left and right in turn. Four at a time with SSE2
// (truncated, then packed with saturation: the same as clamp16).
static void scale_into_pairs(const float* values, uint32_t count, float gain, bool mono, int16_t* out) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(gain), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
  for (; j + 8 <= count; j += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(values + j), scale), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(values + j + 4), scale), low), high);
    const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
    if (mono) {
      _mm_storeu_si128((__m128i*)(out + 2 * j), _mm_unpacklo_epi16(packed, packed));
      _mm_storeu_si128((__m128i*)(out + 2 * j + 8), _mm_unpackhi_epi16(packed, packed));
    } else {
      _mm_storeu_si128((__m128i*)(out + j), packed);
    }
  }
#endif
  for (; j < count; j++) {
    const int16_t v = clamp16(values[j] * gain);
    if (mono)
      out[2 * j] = out[2 * j + 1] = v;
    else
      out[j] = v;
  }
}

void SoundSynth_EndBlock(SoundSynth& s, uint32_t clocks, SampleRing& ring, float gain, int push) {
  uint64_t end = s.start_fraction + (uint64_t)clocks * s.block_step;
  uint32_t samples = (uint32_t)(end >> 32);
  if (samples > SOUND_SYNTH_MAX_SAMPLES) samples = SOUND_SYNTH_MAX_SAMPLES;
  // Integrating the impulses and taking the capacitor's charge away is, per sample,
  // output = output * keep + impulse. Two samples at a time, the second from the
  // output before the first (keep squared), so the chain from sample to sample that
  // bounds the speed is half as long; both sides are independent chains besides.
  float filtered[2 * SOUND_SYNTH_MAX_SAMPLES];
  const float keep = s.hpf_keep, keep2 = keep * keep;
  float left = s.output[0], right = s.output[1];
  const float *pending_left = s.pending[0], *pending_right = s.pending[1], *both = s.pending[2];
  // The usual mix has every change alike on both sides: then one chain serves both.
  uint32_t sided = 0;
  for (uint32_t i = 0; i < samples; i++) {
    uint32_t l, r;
    memcpy(&l, &pending_left[i], sizeof l);
    memcpy(&r, &pending_right[i], sizeof r);
    sided |= l | r;
  }
  int16_t out[2 * SOUND_SYNTH_MAX_SAMPLES];
  if (sided == 0 && left == right) {
    uint32_t i = 0;
    for (; i + 2 <= samples; i += 2) {
      filtered[i] = left * keep + both[i];
      left = left * keep2 + (both[i] * keep + both[i + 1]);
      filtered[i + 1] = left;
    }
    if (i < samples) filtered[i] = left = left * keep + both[i];
    right = left;
    scale_into_pairs(filtered, samples, gain, true, out);
  } else {
    uint32_t i = 0;
    for (; i + 2 <= samples; i += 2) {
      const float left0 = pending_left[i] + both[i], left1 = pending_left[i + 1] + both[i + 1];
      const float right0 = pending_right[i] + both[i], right1 = pending_right[i + 1] + both[i + 1];
      filtered[2 * i] = left * keep + left0;
      filtered[2 * i + 1] = right * keep + right0;
      left = left * keep2 + (left0 * keep + left1);
      right = right * keep2 + (right0 * keep + right1);
      filtered[2 * i + 2] = left;
      filtered[2 * i + 3] = right;
    }
    if (i < samples) {
      left = left * keep + (pending_left[i] + both[i]);
      right = right * keep + (pending_right[i] + both[i]);
      filtered[2 * i] = left;
      filtered[2 * i + 1] = right;
    }
    scale_into_pairs(filtered, 2 * samples, gain, false, out);
  }
  s.output[0] = left;
  s.output[1] = right;
  if (push) SampleRing_PushBlock(ring, out, (int)samples);
  // The impulses that reach past the block move to the front; in vectors written out,
  // as the library's calls for so few bytes cost more than the copying (a string store
  // starts slowly).
  typedef float Lanes __attribute__((vector_size(32), aligned(4)));
  static_assert(SOUND_SYNTH_TAPS == 32, "four vectors and one more");
  for (int side = 0; side < 3; side++) {
    float* p = s.pending[side];
    const Lanes* from = (const Lanes*)(p + samples);
    const Lanes v0 = from[0], v1 = from[1], v2 = from[2], v3 = from[3];  // all read first: they may overlap
    const float last = p[samples + SOUND_SYNTH_TAPS];
    Lanes* to = (Lanes*)p;
    to[0] = v0, to[1] = v1, to[2] = v2, to[3] = v3;
    p[SOUND_SYNTH_TAPS] = last;
    uint32_t i = SOUND_SYNTH_TAPS + 1;
    const Lanes zero = {};
    for (; i + 8 <= SOUND_SYNTH_TAPS + 1 + samples; i += 8) *(Lanes*)&p[i] = zero;
    for (; i < SOUND_SYNTH_TAPS + 1 + samples; i++) p[i] = 0;
  }
  s.start_fraction = (uint32_t)end;

  // A paced front end plays at its own clock, which the emulation's 60 frames per
  // second does not quite match: the rate follows the ring's fill level slowly, within
  // half a percent, so it neither runs dry nor overflows. Unpaced runs (the headless
  // runner) keep the exact rate.
  if (Sound_RateControl.load(std::memory_order_relaxed)) {
    int buffered = ring.buffered_pairs.load(std::memory_order_relaxed);
    s.fill_average += (buffered - s.fill_average) * (1.0 / 256);
    double adjust = (SAMPLE_RING_PAIRS / 2 - s.fill_average) * (0.005 / 512);
    if (adjust > 0.006) adjust = 0.006;
    if (adjust < -0.006) adjust = -0.006;
    s.rate_adjust = (float)adjust;
  } else {
    s.rate_adjust = 0;
  }
  s.block_step = (uint64_t)((double)s.step * (1.0 + s.rate_adjust));
}
