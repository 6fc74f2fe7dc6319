// Band-limited synthesis of the sound units' output. A sound unit reports every change
// of its left and right output level at the exact clock it happens; each change is
// added to a buffer at the output rate as a band-limited step (a windowed-sinc impulse,
// integrated when the samples are read out), so square waves far above the output
// rate's Nyquist frequency leave no aliased partials behind. A one-pole high-pass filter
// takes the DC away, as the consoles' output capacitors do; integrating and then
// high-pass filtering is one leaky sum of the impulses, so that is what is kept.
//
// The record is plain data (no pointers), so it can sit in a machine's sound record.
#pragma once
#include <cstdint>

#include "shell/samplering.h"

enum {
  SOUND_SYNTH_RATE_HZ = 22050,
  SOUND_SYNTH_TAPS = 32,  // kernel length in output samples
  SOUND_SYNTH_PHASE_BITS = 6,
  SOUND_SYNTH_PHASES = 1 << SOUND_SYNTH_PHASE_BITS,  // kernel tables per output sample, interpolated between
  SOUND_SYNTH_MAX_SAMPLES = 512,                     // output samples one block may hold
  SOUND_SYNTH_BUFFER = SOUND_SYNTH_MAX_SAMPLES + SOUND_SYNTH_TAPS + 1,
};

struct SoundSynth {
  float pending[3][SOUND_SYNTH_BUFFER];  // left, right and both sides' impulses not yet read out
  uint64_t step;                         // output samples per input clock, 32.32 fixed point (nominal)
  uint64_t block_step;                   // the same with the rate adjustment, for the current block
  uint32_t start_fraction;               // fractional output sample where the current block starts
  float output[2];                       // the output after the high-pass filter, last sample
  float hpf_keep;                        // the filter's charge kept per output sample
  double fill_average;                   // the ring's fill level, smoothed (rate control)
  float rate_adjust;                     // the step's relative adjustment now in force
};

// Sets the record up for an input clock of `clock_hz` (a power of two: the GB's
// 4194304 or the GBA's 16777216 Hz, so the step is exact and the pitch never drifts).
void SoundSynth_Init(SoundSynth& s, uint32_t clock_hz);
// A change of the output by (left, right) at `clocks` into the current block.
void SoundSynth_AddDelta(SoundSynth& s, uint32_t clocks, float left, float right);
// The kernel tables (soundsynth.cpp): for each fraction of an output sample the
// band-limited impulse of a unit step there, and each phase's difference to the next.
extern float SoundSynth_Kernel[SOUND_SYNTH_PHASES + 1][SOUND_SYNTH_TAPS];
extern float SoundSynth_KernelSlope[SOUND_SYNTH_PHASES][SOUND_SYNTH_TAPS];

// Where the processor has AVX2 its wider vectors halve the work of a step (the same
// operations in the same order, so the same samples): the step function and the loops
// that make many steps are built twice. Only gcc on x86-64 builds the clones: clang 14
// leaves the plain symbol out of a C++ clone set, so the fuzzing build would not link.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SOUND_SYNTH_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define SOUND_SYNTH_WIDE_VECTORS
#endif

// SoundSynth_AddDelta's work at `pos`, the position in output samples (32.32 fixed
// point) from the current block's start, inline for the channels' step loops: the kernel
// at that fraction of a sample, interpolated between the two phases around it.
struct SoundSynthStep {
  // In vectors of eight (two of four where the processor has no wider ones), written
  // out so that no overlap check of the buffer and the tables is needed.
  typedef float Lanes __attribute__((vector_size(32), aligned(4)));
  static_assert(SOUND_SYNTH_TAPS % 8 == 0, "whole vectors");
  const Lanes* kernel;
  const Lanes* slope;
  float between;
  uint32_t index;
  explicit SoundSynthStep(uint64_t pos) {
    index = (uint32_t)(pos >> 32);
    if (index >= SOUND_SYNTH_MAX_SAMPLES) index = SOUND_SYNTH_MAX_SAMPLES;  // never past the buffer
    const uint32_t fraction = (uint32_t)pos, low_bits = 32 - SOUND_SYNTH_PHASE_BITS;
    between = (float)(fraction & ((1u << low_bits) - 1)) * (1.0f / (float)(1u << low_bits));
    kernel = (const Lanes*)SoundSynth_Kernel[fraction >> low_bits];
    slope = (const Lanes*)SoundSynth_KernelSlope[fraction >> low_bits];
  }
};

// A change heard alike on both sides (the usual mix): one buffer for both, half the work.
inline void SoundSynth_AddDeltaAlikeAt(SoundSynth& s, uint64_t pos, float amount) {
  const SoundSynthStep k(pos);
  SoundSynthStep::Lanes* out = (SoundSynthStep::Lanes*)&s.pending[2][k.index];
  for (int v = 0; v < SOUND_SYNTH_TAPS / 8; v++) out[v] += amount * (k.kernel[v] + k.slope[v] * k.between);
}

inline void SoundSynth_AddDeltaAt(SoundSynth& s, uint64_t pos, float left, float right) {
  if (left == right) {
    SoundSynth_AddDeltaAlikeAt(s, pos, left);
    return;
  }
  const SoundSynthStep k(pos);
  SoundSynthStep::Lanes* out_left = (SoundSynthStep::Lanes*)&s.pending[0][k.index];
  SoundSynthStep::Lanes* out_right = (SoundSynthStep::Lanes*)&s.pending[1][k.index];
  for (int v = 0; v < SOUND_SYNTH_TAPS / 8; v++) {
    const SoundSynthStep::Lanes kv = k.kernel[v] + k.slope[v] * k.between;
    out_left[v] += left * kv;
    out_right[v] += right * kv;
  }
}

// The same at `clocks` into the current block.
inline void SoundSynth_AddDeltaInline(SoundSynth& s, uint32_t clocks, float left, float right) {
  SoundSynth_AddDeltaAt(s, s.start_fraction + (uint64_t)clocks * s.block_step, left, right);
}

// Short kernels with the same delay as the long one, for changes that come about once
// per output sample anyway (the mean level of fast noise): a quarter of the work, a
// gentler stop band. Inline, since such a loop makes one for every output sample.
enum {
  SOUND_SYNTH_SHORT_TAPS = 8,
  SOUND_SYNTH_SHORT_OFFSET = SOUND_SYNTH_TAPS / 2 - SOUND_SYNTH_SHORT_TAPS / 2,
};
extern float SoundSynth_ShortKernel[SOUND_SYNTH_PHASES][SOUND_SYNTH_SHORT_TAPS];
// One vector of eight floats (two of four where the processor has no wider ones),
// unaligned, as a buffer index is any.
typedef float SoundSynthLanes __attribute__((vector_size(32), aligned(4)));
static_assert(SOUND_SYNTH_SHORT_TAPS == 8, "one vector of eight");

// A change heard alike on both sides through the short kernel at `pos`, the position
// in output samples (32.32 fixed point) from the current block's start, which must lie
// from one output sample before the start to SOUND_SYNTH_MAX_SAMPLES (a window's centre
// may lie before the start when it began in the block before; the kernel's delay
// still reaches it).
inline void SoundSynth_AddShortAlike(SoundSynth& s, int64_t pos, float amount) {
  const SoundSynthLanes k =
      *(const SoundSynthLanes*)SoundSynth_ShortKernel[(uint32_t)pos >> (32 - SOUND_SYNTH_PHASE_BITS)];
  *(SoundSynthLanes*)&s.pending[2][(int32_t)(pos >> 32) + SOUND_SYNTH_SHORT_OFFSET] += amount * k;
}
// Many such changes in a row at a fixed distance of at most a sample and a bit (fast
// noise's windows): the buffer under them is held in two vectors that slide along, so
// that no change waits for the one before it to reach memory (a load that partly
// overlaps a store just made cannot take its value from it, and waits). Each sample
// gets the same additions in the same order as from SoundSynth_AddShortAlike (lanes
// outside the kernel add zeros), so the same samples. The positions must lie in
// SoundSynth_AddShortAlike's range; finish() puts the vectors back.
extern float SoundSynth_ShortRows[SOUND_SYNTH_PHASES][4 * SOUND_SYNTH_SHORT_TAPS];
extern bool SoundSynth_ShortRowsReady;
void SoundSynth_BuildShortRows();
// The kernels with zeros either side, made once.
inline void SoundSynth_PrepareShortRows() {
  if (!SoundSynth_ShortRowsReady) SoundSynth_BuildShortRows();
}
struct SoundSynthShortRun {
  float* buffer;
  int32_t base;      // the buffer index of the low vector's first lane
  int64_t position;  // the next change's, from the low vector's first lane (32.32)
  int64_t step;      // from change to change
  SoundSynthLanes low, high;
  SoundSynthShortRun(SoundSynth& s, int64_t first, int64_t distance)
      : buffer(s.pending[2]),
        base((int32_t)(first >> 32) + SOUND_SYNTH_SHORT_OFFSET),
        position(first & 0xFFFFFFFF),
        step(distance) {
    low = *(const SoundSynthLanes*)&buffer[base];
    high = *(const SoundSynthLanes*)&buffer[base + 8];
  }
  // The next change, by `amount`.
  void next(float amount) {
    uint32_t lane = (uint32_t)(position >> 32);
    while (__builtin_expect(lane >= 8, 0)) {
      *(SoundSynthLanes*)&buffer[base] = low;
      low = high;
      base += 8;
      high = *(const SoundSynthLanes*)&buffer[base + 8];
      position -= (int64_t)8 << 32;
      lane -= 8;
    }
    // The kernel's row padded with zeros, read from `lane` lanes before the kernel.
    const uint32_t phase = (uint32_t)position >> (32 - SOUND_SYNTH_PHASE_BITS);
    const float* row = &SoundSynth_ShortRows[0][8] + ((int32_t)(phase * (4 * SOUND_SYNTH_SHORT_TAPS)) - (int32_t)lane);
    low += amount * *(const SoundSynthLanes*)row;
    high += amount * *(const SoundSynthLanes*)(row + 8);
    position += step;
  }
  void finish() {
    *(SoundSynthLanes*)&buffer[base] = low;
    *(SoundSynthLanes*)&buffer[base + 8] = high;
  }
};
// The same by (left, right) at any position (clamped into that range).
inline void SoundSynth_AddShortAt(SoundSynth& s, int64_t pos, float left, float right) {
  int32_t index = (int32_t)(pos >> 32);
  if (index < -1) index = -1;
  if (index > SOUND_SYNTH_MAX_SAMPLES) index = SOUND_SYNTH_MAX_SAMPLES;  // never past the buffer
  pos = (int64_t)((uint64_t)(int64_t)index << 32 | (uint32_t)pos);
  if (left == right) {  // both sides alike (the usual mix): one buffer for both
    SoundSynth_AddShortAlike(s, pos, left);
    return;
  }
  const SoundSynthLanes k =
      *(const SoundSynthLanes*)SoundSynth_ShortKernel[(uint32_t)pos >> (32 - SOUND_SYNTH_PHASE_BITS)];
  *(SoundSynthLanes*)&s.pending[0][index + SOUND_SYNTH_SHORT_OFFSET] += left * k;
  *(SoundSynthLanes*)&s.pending[1][index + SOUND_SYNTH_SHORT_OFFSET] += right * k;
}
// The position of `clocks` into the current block (which may be before its start).
inline int64_t SoundSynth_Position(const SoundSynth& s, int32_t clocks) {
  return (int64_t)s.start_fraction + (int64_t)clocks * (int64_t)s.block_step;
}

// Ends the block after `clocks`: the finished samples, scaled by `gain`, go into the
// ring (none when `push` is 0, e.g. while muted; the ring keeps what it has). Blocks
// are at most SOUND_SYNTH_MAX_SAMPLES output samples long.
void SoundSynth_EndBlock(SoundSynth& s, uint32_t clocks, SampleRing& ring, float gain, int push);
// A record from outside (a save state) that can be run: every level a number, the
// rate within the adjustment's range.
bool SoundSynth_Valid(const SoundSynth& s, uint32_t clock_hz);

// Set by the frame loop while it paces the emulation in real time: the output rate then
// follows the ring's fill level (within half a percent) instead of staying exact.
extern std::atomic<int> Sound_RateControl;
