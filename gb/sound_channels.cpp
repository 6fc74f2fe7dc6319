// The four sound channels and their frame sequencer (see sound_channels.h).
#include "gb/sound_channels.h"

#include <cmath>
#include <cstring>

// Defined with the waveforms below; the output code needs them first.
static int wave_index_of(const GB_Psg& p, int pos);
static bool noise_dense(const GB_Psg& p);

// Squares: which of the eight steps are high, bit n for step n.
static constexpr uint8_t duty_patterns[4] = {0x80, 0x81, 0xE1, 0x7E};
// For each pattern and step: how many steps on the output changes next (1-7).
struct DutyChanges {
  uint8_t steps[4][8];
  constexpr DutyChanges() : steps{} {
    for (int d = 0; d < 4; d++)
      for (int pos = 0; pos < 8; pos++) {
        int k = 1;
        while ((((duty_patterns[d] >> ((pos + k) & 7)) ^ (duty_patterns[d] >> ((pos + k - 1) & 7))) & 1) == 0) k++;
        steps[d][pos] = (uint8_t)k;
      }
  }
};
static constexpr DutyChanges duty_changes;
// Noise: NR43 bits 0-2 as the clock divisor, in clocks.
static const uint32_t noise_divisors[8] = {8, 16, 32, 48, 64, 80, 96, 112};

// A DMG reaches wave RAM during play only in the clocks in which the channel itself
// reads it (blargg's dmg_sound 09 and 12 show the window).
enum { WAVE_ACCESS_WINDOW_CLOCKS = 2 };
// The wave channel reads its first sample this long after a trigger.
enum { WAVE_TRIGGER_DELAY_CLOCKS = 6 };

// ---------------------------------------------------------------------------------
// Output

// The wave channel's output level: what NR32 makes of a nibble.
static int wave_level(const GB_Psg& p, int nibble) {
  uint8_t nr32 = p.regs[PSG_NR32];
  if (p.model == PSG_AGB && (nr32 & PSG_NR32_75_PERCENT)) return nibble * 3 / 4;
  static const int shifts[4] = {4, 0, 1, 2};  // mute, 100 %, 50 %, 25 %
  return nibble >> shifts[(nr32 >> 5) & 3];
}

static int wave_nibble(const GB_Psg& p, const GB_PsgChannel& c) {
  return wave_level(p, (c.wave_pos & 1) ? (c.wave_byte & 15) : (c.wave_byte >> 4));
}

// The highest output channel n can have now (its volume; the wave: the level of 15).
static int output_range(const GB_Psg& p, int n) { return n == 2 ? wave_level(p, 15) : p.ch[n].volume; }

// What the generator of channel n puts out now.
static int generator_output(const GB_Psg& p, int n) {
  const GB_PsgChannel& c = p.ch[n];
  if (!c.on) return 0;
  switch (n) {
    case 0:
    case 1:
      return ((duty_patterns[c.duty] >> c.duty_pos) & 1) ? c.volume : 0;
    case 2:
      return wave_nibble(p, c);
    default:
      return (c.lfsr & 1) ? 0 : c.volume;
  }
}

// A tone whose whole period is shorter than this lies above the output's Nyquist
// frequency: band-limited, nothing of it but its mean level is left, so that is what
// it puts out (and its steps need no synthesis).
enum { ULTRASONIC_PERIOD_CLOCKS = 380 };
// Noise clocked faster than this is averaged over windows of this many clocks (about
// an output sample) before synthesis, instead of every step making a step.
enum { NOISE_WINDOW_CLOCKS = 190 };

static bool ultrasonic(const GB_PsgChannel& c, int n) {
  return (n < 2 && (2048 - c.frequency) * 32 < ULTRASONIC_PERIOD_CLOCKS) ||
         (n == 2 && (2048 - c.frequency) * 64 < ULTRASONIC_PERIOD_CLOCKS);
}

// The mean output of an ultrasonic tone, as 2 x mean - range.
static float mean_output(const GB_Psg& p, int n) {
  const GB_PsgChannel& c = p.ch[n];
  float mean;
  if (n < 2) {
    mean = (float)(c.volume * __builtin_popcount(duty_patterns[c.duty])) / 8.0f;
  } else {
    int sum = 0, bytes = p.model == PSG_AGB && p.wave_two_banks ? 32 : 16;
    for (int pos = 0; pos < bytes * 2; pos++) {
      int byte = p.wave_ram[wave_index_of(p, pos)];
      sum += wave_level(p, (pos & 1) ? (byte & 15) : (byte >> 4));
    }
    mean = (float)sum / (float)(bytes * 2);
  }
  return 2 * mean - (float)output_range(p, n);
}

// Moves channel n's output to `analog`, heard `at` clocks into the run.
static void set_analog(GB_Psg& p, SoundSynth& s, int n, float analog, uint32_t at) {
  GB_PsgChannel& c = p.ch[n];
  if (analog == c.analog) return;
  float delta = analog - c.analog;
  c.analog = analog;
  if (c.left_gain == 0 && c.right_gain == 0) return;
  const uint32_t when = (p.time + at) << p.time_shift;
  SoundSynth_AddDelta(s, when, delta * c.left_gain, delta * c.right_gain);
}

// Brings channel n's output up to date; a change is heard `at` clocks into the run.
static void refresh(GB_Psg& p, SoundSynth& s, int n, uint32_t at) {
  GB_PsgChannel& c = p.ch[n];
  c.digital = generator_output(p, n);
  // Centred on the middle of the channel's range, so that a DAC switching, a channel
  // starting or stopping at volume 0, or an envelope at 0 makes no step: the output
  // capacitor would take such a DC step away again, but only after a click.
  float analog = !c.on              ? 0
                 : ultrasonic(c, n) ? mean_output(p, n)
                                    : (float)(2 * c.digital - output_range(p, n));
  if (n == 3 && c.on && noise_dense(p)) return;  // the windows below set it
  set_analog(p, s, n, analog, at);
}

static void disable(GB_Psg& p, SoundSynth& s, int n) {
  p.ch[n].on = false;
  refresh(p, s, n, 0);
}

void GB_PsgUpdateGains(GB_Psg& p, SoundSynth& s) {
  const unsigned nr50 = p.regs[PSG_NR50], nr51 = p.regs[PSG_NR51];
  const float left_level = (float)(((nr50 >> 4) & 7) + 1) * p.level_gain;
  const float right_level = (float)((nr50 & 7) + 1) * p.level_gain;
  for (int n = 0; n < 4; n++) {
    GB_PsgChannel& c = p.ch[n];
    bool heard = (p.channel_mask >> n) & 1;
    float left = heard && (nr51 & (0x10u << n)) ? left_level : 0;
    float right = heard && (nr51 & (0x01u << n)) ? right_level : 0;
    if (left == c.left_gain && right == c.right_gain) continue;
    if (c.analog != 0)
      SoundSynth_AddDelta(s, p.time << p.time_shift, c.analog * (left - c.left_gain),
                          c.analog * (right - c.right_gain));
    c.left_gain = left;
    c.right_gain = right;
  }
}

void GB_PsgOutputLevel(const GB_Psg& p, float& left, float& right) {
  left = right = 0;
  for (const GB_PsgChannel& c : p.ch) {
    left += c.analog * c.left_gain;
    right += c.analog * c.right_gain;
  }
}

uint8_t GB_PsgDigitalOutputs(const GB_Psg& p, int first_channel) {
  return (uint8_t)(p.ch[first_channel].digital | (p.ch[first_channel + 1].digital << 4));
}

// ---------------------------------------------------------------------------------
// The waveforms

static uint32_t noise_period(const GB_Psg& p) {
  uint8_t nr43 = p.regs[PSG_NR43];
  return noise_divisors[nr43 & 7] << (nr43 >> 4);
}

// The byte of wave RAM that sample position `pos` is in.
static int wave_index_of(const GB_Psg& p, int pos) {
  if (p.model != PSG_AGB) return pos >> 1;
  // Two banks: the other bank's 32 samples, then the selected bank's.
  int bank = p.wave_two_banks && pos < 32 ? p.wave_bank ^ 1 : p.wave_bank;
  return bank * 16 + ((pos & 31) >> 1);
}


static void noise_step(GB_Psg& p, GB_PsgChannel& c) {
  unsigned x = (c.lfsr ^ (c.lfsr >> 1)) & 1;
  c.lfsr = (uint16_t)((c.lfsr >> 1) | (x << 14));
  if (p.regs[PSG_NR43] & 0x08) c.lfsr = (uint16_t)((c.lfsr & ~0x40u) | (x << 6));
}

// Up to this many of the shift register's steps are known ahead from the bits it holds:
// its next outputs are its low bits, and each new bit is the XOR of two it already has
// (in 7-bit mode the new bit also lands in bit 6, so only 6 ahead).
enum { LFSR_AHEAD_15 = 14, LFSR_AHEAD_7 = 6 };

// `steps` clocks of the shift register at once (no more than the limits above).
static uint32_t lfsr_advance(uint32_t lfsr, uint32_t steps, bool seven) {
  const uint32_t mask = (1u << steps) - 1, feedback = (lfsr ^ (lfsr >> 1)) & mask;
  lfsr = (lfsr >> steps) | (feedback << (15 - steps));
  if (seven) lfsr = (lfsr & ~(mask << (7 - steps))) | (feedback << (7 - steps));
  return lfsr;
}

static bool noise_dense(const GB_Psg& p) { return noise_period(p) < NOISE_WINDOW_CLOCKS; }

// The register's outputs are one fixed sequence, 32767 long with 15 bits and 127 long
// with 7 (the state with every bit clear is locked and not in it): the register is a
// position in it, and the outputs over any run of steps are a difference of two counts
// from its start. Built on the first use of fast noise of that width, so that a program
// that never plays it never touches the pages.
template <bool seven>
struct NoiseSequence {
  static constexpr uint32_t width = seven ? 7 : 15, length = (1u << width) - 1;
  uint16_t counts[length];  // twice how many outputs at positions 0..k are 1, plus the one at k
  // The output at position k is bit k; the register at k is bits k..k+width-1, so they
  // run on for the width past the end, and a 32-bit read past those stays inside.
  uint8_t outputs[(length + width + 7) / 8 + 4];
  // Register (its width's bits) -> position, [0] unused: made only when a register
  // other than a trigger's is first looked up (a run mostly starts where the last one
  // ended, which is kept), so that most programs never touch its pages.
  mutable uint16_t* positions = nullptr;

  NoiseSequence() : counts{}, outputs{} {
    uint32_t lfsr = length, ones = 0;  // all ones, as a trigger loads it: position 0
    for (uint32_t k = 0; k < length; k++) {
      ones += lfsr & 1;
      counts[k] = (uint16_t)(2 * ones + (lfsr & 1));
      for (uint32_t j = k; j < length + width; j += length) outputs[j >> 3] |= (uint8_t)((lfsr & 1) << (j & 7));
      lfsr = next(lfsr);
    }
  }
  static uint32_t next(uint32_t lfsr) { return (lfsr >> 1) | (((lfsr ^ (lfsr >> 1)) & 1) << (width - 1)); }
  // The position of a register whose width's bits are not all clear.
  uint32_t position(uint32_t lfsr) const {
    if (lfsr == length) return 0;
    if (!positions) {
      positions = new uint16_t[length + 1]();
      for (uint32_t k = 0, r = length; k < length; k++, r = next(r)) positions[r] = (uint16_t)k;
    }
    return positions[lfsr];
  }
  // The register's width's bits at position k (below the length).
  uint32_t state(uint32_t k) const {
    uint32_t word;
    memcpy(&word, &outputs[k >> 3], sizeof word);
    return (word >> (k & 7)) & length;
  }
  uint32_t output(uint32_t k) const { return counts[k] & 1; }
  uint32_t ones_through(uint32_t k) const { return counts[k] >> 1; }
};

template <bool seven>
static const NoiseSequence<seven>& noise_sequence() {
  static const NoiseSequence<seven>* const built = new NoiseSequence<seven>();
  return *built;
}

// Steps of a timer at `period` clocks in `clocks`, the timer left afterwards, and the
// clocks into the run of the last step.
static uint32_t count_steps(GB_PsgChannel& c, uint32_t period, uint32_t clocks, uint32_t* last) {
  if ((uint32_t)c.timer > clocks) {
    c.timer -= (int32_t)clocks;
    return 0;
  }
  uint32_t after_first = clocks - (uint32_t)c.timer, steps = 1 + after_first / period;
  *last = (uint32_t)c.timer + (steps - 1) * period;
  c.timer = (int32_t)(period - after_first % period);
  return steps;
}

// A square: the output only changes where the duty pattern does.
// Runs a channel's `steps` with the way its changes are heard picked once for the run:
// not at all (both sides off), alike on both sides, or each side with its own gain.
// In line, so each form is compiled into the caller's vector build.
template <typename Steps>
[[gnu::always_inline]] static inline void hear_steps(SoundSynth& s, uint64_t origin, uint64_t per_clock,
                                                     float left_gain, float right_gain, Steps& steps) {
  if (left_gain == 0 && right_gain == 0) {
    steps([](uint32_t, float) {});
  } else if (left_gain == right_gain) {
    steps([&](uint32_t at, float delta) { SoundSynth_AddDeltaAlikeAt(s, origin + at * per_clock, delta * left_gain); });
  } else {
    steps([&](uint32_t at, float delta) {
      SoundSynth_AddDeltaAt(s, origin + at * per_clock, delta * left_gain, delta * right_gain);
    });
  }
}

SOUND_SYNTH_WIDE_VECTORS static void run_square(GB_Psg& p, SoundSynth& s, int n, uint32_t clocks) {
  GB_PsgChannel& c = p.ch[n];
  const uint32_t period = (uint32_t)(2048 - c.frequency) * 4;
  if (c.volume == 0 || ultrasonic(c, n)) {
    // Nothing to hear step by step: the position moves on, the output stays.
    uint32_t last;
    c.duty_pos = (int)((c.duty_pos + count_steps(c, period, clocks, &last)) & 7);
    c.digital = generator_output(p, n);
    return;
  }
  // From change to change of the output, then the steps that change nothing. The
  // state in locals: the synthesizer's buffer is floats too, which the compiler would
  // otherwise read the channel's fields back from after every step.
  uint32_t left = clocks, at = 0, timer = (uint32_t)c.timer, pos = (uint32_t)c.duty_pos;
  const float left_gain = c.left_gain, right_gain = c.right_gain, high = (float)c.volume;
  // Synthesizer positions of the run's start and of one clock.
  const uint64_t origin = s.start_fraction + (uint64_t)(p.time << p.time_shift) * s.block_step,
                 per_clock = s.block_step << p.time_shift;
  const uint8_t* changes = duty_changes.steps[c.duty];
  const unsigned pattern = duty_patterns[c.duty];
  float level = c.analog;
  // `add` hears a change.
  auto steps = [&](auto add) {
    for (;;) {
      const uint32_t steps = changes[pos];
      const uint32_t until = timer + (steps - 1) * period;
      if (until > left) break;
      at += until;
      left -= until;
      timer = period;
      pos = (pos + steps) & 7;
      const float next = ((pattern >> pos) & 1) ? high : -high;
      add(at, next - level);
      level = next;
    }
  };
  hear_steps(s, origin, per_clock, left_gain, right_gain, steps);
  c.timer = (int32_t)timer;
  c.duty_pos = (int)pos;
  c.analog = level;
  c.digital = generator_output(p, n);
  uint32_t last;
  c.duty_pos = (int)((c.duty_pos + count_steps(c, period, left, &last)) & 7);
}

// The wave channel's level at each position of a pass (32 samples, 64 with the GBA's two
// banks), kept from run to run while the wave RAM, NR32 and the bank setting stay the
// same: most runs are shorter than a pass. The machines all run on one thread.
static struct WavePass {
  bool made;
  int model;
  bool two_banks;
  int bank;
  uint8_t nr32;
  uint8_t ram[sizeof GB_Psg::wave_ram];
  float level[64];
} wave_pass;

static const float* wave_pass_levels(const GB_Psg& p) {
  WavePass& w = wave_pass;
  const uint8_t nr32 = p.regs[PSG_NR32];
  if (w.made && w.nr32 == nr32 && w.model == p.model && w.two_banks == p.wave_two_banks && w.bank == p.wave_bank &&
      memcmp(w.ram, p.wave_ram, sizeof w.ram) == 0)
    return w.level;
  w.made = true;
  w.nr32 = nr32;
  w.model = p.model;
  w.two_banks = p.wave_two_banks;
  w.bank = p.wave_bank;
  memcpy(w.ram, p.wave_ram, sizeof w.ram);
  const int range = output_range(p, 2);
  for (int pos = 0; pos < 64; pos++) {
    const int byte = p.wave_ram[wave_index_of(p, pos & 31)];
    w.level[pos] = (float)(2 * wave_level(p, (pos & 1) ? (byte & 15) : (byte >> 4)) - range);
  }
  if (p.model == PSG_AGB && p.wave_two_banks)
    for (int pos = 32; pos < 64; pos++) {
      const int byte = p.wave_ram[wave_index_of(p, pos)];
      w.level[pos] = (float)(2 * wave_level(p, (pos & 1) ? (byte & 15) : (byte >> 4)) - range);
    }
  return w.level;
}

SOUND_SYNTH_WIDE_VECTORS static void run_wave(GB_Psg& p, SoundSynth& s, uint32_t clocks) {
  GB_PsgChannel& c = p.ch[2];
  const uint32_t period = (uint32_t)(2048 - c.frequency) * 2;
  const uint32_t mask = p.model == PSG_AGB && p.wave_two_banks ? 63 : 31;
  if (ultrasonic(c, 2)) {
    uint32_t last;
    uint32_t steps = count_steps(c, period, clocks, &last);
    if (steps) {
      c.wave_pos = (int)((c.wave_pos + steps) & mask);
      c.wave_byte = p.wave_ram[wave_index_of(p, c.wave_pos)];
      c.wave_read_clock = p.clock + (int64_t)last;
      c.digital = generator_output(p, 2);
    }
    return;
  }
  uint32_t left = clocks, at = 0, pos = (uint32_t)c.wave_pos, timer = (uint32_t)c.timer;
  if (timer > left) {
    c.timer = (int32_t)(timer - left);
    return;
  }
  const float left_gain = c.left_gain, right_gain = c.right_gain;
  // Synthesizer positions of the run's start and of one clock.
  const uint64_t origin = s.start_fraction + (uint64_t)(p.time << p.time_shift) * s.block_step,
                 per_clock = s.block_step << p.time_shift;
  const float* levels = wave_pass_levels(p);
  float level = c.analog;
  // From step to step, the state in locals; `add` hears a change.
  auto steps = [&](auto add) {
    while (timer <= left) {
      at += timer;
      left -= timer;
      timer = period;
      pos = (pos + 1) & mask;
      const float next = levels[pos];
      if (next != level) add(at, next - level);
      level = next;
    }
  };
  hear_steps(s, origin, per_clock, left_gain, right_gain, steps);
  c.timer = (int32_t)(timer - left);
  c.wave_pos = (int)pos;
  c.wave_byte = p.wave_ram[wave_index_of(p, (int)pos)];
  c.wave_read_clock = p.clock + (int64_t)at;  // the last read (wave RAM access timing)
  c.analog = level;
  c.digital = wave_nibble(p, c);
}

// A window's mean level at volume 1, by its clocks of low output: 2 x high clocks /
// window - 1.
static constexpr struct NoiseWindowLevels {
  float of_low[NOISE_WINDOW_CLOCKS + 1];
  constexpr NoiseWindowLevels() : of_low{} {
    for (int low = 0; low <= NOISE_WINDOW_CLOCKS; low++)
      of_low[low] = (float)(NOISE_WINDOW_CLOCKS - low) * (2.0f / (float)NOISE_WINDOW_CLOCKS) - 1;
  }
} noise_window_levels;

// Noise faster than the output: the output is the mean over each window (noise_sum
// counts the clocks its output was high in the window so far), heard as one short
// step at the window's centre. The register is followed as its position in its output
// sequence, so the low clocks of any stretch are a difference of two counts from the
// tables. Its width is a template parameter and the state stays in locals through the
// run, so the loop is a few dozen instructions a window.
template <bool seven>
__attribute__((always_inline)) inline void run_dense_noise(GB_Psg& p, SoundSynth& s, uint32_t clocks, uint32_t period) {
  using Sequence = NoiseSequence<seven>;
  constexpr uint32_t ahead = seven ? LFSR_AHEAD_7 : LFSR_AHEAD_15, length = Sequence::length;
  GB_PsgChannel& c = p.ch[3];
  const Sequence& q = noise_sequence<seven>();
  const uint32_t lfsr_before = c.lfsr & 0x7FFFu;
  // With its width's bits all clear the register is locked: the output stays high (bit 0
  // clear); only the upper bits of 7-bit mode still move.
  const bool locked = (lfsr_before & length) == 0;
  uint32_t timer = (uint32_t)c.timer, window = (uint32_t)c.noise_window, at = 0, steps = 0;
  // The last run's register and place: the next run mostly starts from them, and then
  // needs no look-up in the big table (a cache miss, after the rest of the emulation).
  static uint32_t last_register = ~0u, last_position;
  uint32_t position = locked                                     ? 0
                      : (lfsr_before & length) == last_register ? last_position
                                                                 : q.position(lfsr_before & length);
  float level = c.analog;
  const float volume = (float)c.volume, left_gain = c.left_gain, right_gain = c.right_gain;
  const bool heard = left_gain != 0 || right_gain != 0;
  // The window's centre, in synthesizer clocks before its end.
  const int32_t half_window = (NOISE_WINDOW_CLOCKS / 2) << p.time_shift;
  // Division by the period as a multiplication: exact for every period and every count
  // of clocks below a window.
  const uint32_t reciprocal = 65536 / period + 1;
  // The clocks of low output (bit 0 set) from the sequence's start up to now, with the
  // current output counted as begun a whole period before its step (every output then
  // adds a whole period when it is passed); `window_start`: the same at the window's
  // start, so that the difference is the window's low clocks. A whole sequence adds
  // `round_trip`.
  const int32_t round_trip = (int32_t)(period * q.ones_through(length - 1));
  auto reached_unlocked = [&]() {
    const uint32_t count = q.counts[position];
    return (int32_t)(period * (count >> 1)) - (int32_t)(timer & (0u - (count & 1)));
  };
  auto reached = [&]() { return locked ? 0 : reached_unlocked(); };
  int32_t window_start = reached() - (int32_t)(window - (uint32_t)c.noise_sum);
  auto pass = [&](uint32_t n) {  // n steps of the register, fewer than a sequence
    position += n;
    steps += n;
    if (position >= length) {
      position -= length;
      window_start -= round_trip;
    }
  };
  auto mean_of = [&](uint32_t low) { return noise_window_levels.of_low[low] * volume; };
  while (at < clocks) {
    if (window == 0 && timer <= period && !locked && clocks - at >= NOISE_WINDOW_CLOCKS) {
      // Whole windows, the usual case: each holds a step (the period is shorter) and the
      // timer is within a period, so each window passes `whole` steps or one more and
      // moves the timer back by `rest` (a period less when it passes the extra one).
      const uint32_t windows = (clocks - at) / NOISE_WINDOW_CLOCKS;
      const uint32_t whole = NOISE_WINDOW_CLOCKS / period, rest = NOISE_WINDOW_CLOCKS % period;
      // One window: its clocks of low output.
      auto window_low = [&]() {
        if (timer <= rest) {
          timer += period - rest;
          position += whole + 1;
          if (seven) steps += whole + 1;
        } else {
          timer -= rest;
          position += whole;
          if (seven) steps += whole;
        }
        if (position >= length) {
          position -= length;
          window_start -= round_trip;
        }
        const int32_t end = reached_unlocked();
        const uint32_t low = (uint32_t)(end - window_start);
        window_start = end;
        return low;
      };
      // The first window's centre, in output samples, and the distance to the next.
      int64_t centre = SoundSynth_Position(s, (int32_t)((p.time + at + NOISE_WINDOW_CLOCKS) << p.time_shift) - half_window);
      const int64_t centre_step = SoundSynth_Position(s, NOISE_WINDOW_CLOCKS << p.time_shift) - s.start_fraction;
      const int64_t last_centre = centre + (int64_t)(windows - 1) * centre_step;
      if (heard && left_gain == right_gain && centre >> 32 >= -1 && last_centre >> 32 <= SOUND_SYNTH_MAX_SAMPLES) {
        // The usual mix, every step within the block's buffer: no check per window. The
        // windows' low clocks first, then their steps, a batch at a time: each loop's
        // state then fits the processor's registers.
        SoundSynth_PrepareShortRows();
        SoundSynthShortRun changes(s, centre, centre_step);
        uint8_t lows[128];
        static_assert(NOISE_WINDOW_CLOCKS < 256, "a window's low clocks in a byte");
        for (uint32_t left = windows; left > 0;) {
          const uint32_t batch = left < sizeof lows ? left : (uint32_t)sizeof lows;
          for (uint32_t n = 0; n < batch; n++) lows[n] = (uint8_t)window_low();
          for (uint32_t n = 0; n < batch; n++) {
            const float mean = mean_of(lows[n]);
            changes.next((mean - level) * left_gain);
            level = mean;
          }
          left -= batch;
        }
        changes.finish();
      } else {
        for (; centre <= last_centre; centre += centre_step) {
          const float mean = mean_of(window_low());
          if (heard) SoundSynth_AddShortAt(s, centre, (mean - level) * left_gain, (mean - level) * right_gain);
          level = mean;
        }
      }
      at += windows * NOISE_WINDOW_CLOCKS;
      if (at == clocks) break;
    }
    // The start or the end of a window (or a window of a locked register).
    uint32_t chunk = clocks - at;
    if (chunk > NOISE_WINDOW_CLOCKS - window) chunk = NOISE_WINDOW_CLOCKS - window;
    if (timer > chunk) {
      timer -= chunk;
    } else {
      const uint32_t after = chunk - timer, whole = (after * reciprocal) >> 16;
      pass(whole + 1);
      timer = period - (after - whole * period);
    }
    at += chunk;
    window += chunk;
    if (window < NOISE_WINDOW_CLOCKS) continue;
    const int32_t end = reached();
    const float mean = mean_of((uint32_t)(end - window_start));
    window_start = end;
    // set_analog's work, with what stays the same through the run taken out.
    if (heard) {
      const float delta = mean - level;
      const int32_t centre = (int32_t)((p.time + at) << p.time_shift) - half_window;
      SoundSynth_AddShortAt(s, SoundSynth_Position(s, centre), delta * left_gain, delta * right_gain);
    }
    level = mean;
    window = 0;
  }
  // The register from its position. In 7-bit mode bits 8-14 repeat bits 0-6 after eight
  // steps, and bit 7 holds the output before; with fewer the steps are replayed.
  uint32_t lfsr;
  if (seven && steps < 8) {
    lfsr = lfsr_before;
    for (uint32_t left = steps; left > 0;) {
      const uint32_t part = left < ahead ? left : ahead;
      lfsr = lfsr_advance(lfsr, part, seven);
      left -= part;
    }
  } else if (locked) {
    lfsr = 0;
  } else if (!seven) {
    lfsr = q.state(position);
  } else {
    const uint32_t outputs = q.state(position);
    lfsr = outputs | q.output(position ? position - 1 : length - 1) << 7 | outputs << 8;
  }
  c.timer = (int32_t)timer;
  if (!locked) {
    last_register = lfsr & length;
    last_position = position;
  }
  c.lfsr = (uint16_t)lfsr;
  c.noise_window = (int32_t)window;
  c.noise_sum = (float)(window - (uint32_t)(reached() - window_start));
  c.analog = level;
  c.digital = generator_output(p, 3);
}

SOUND_SYNTH_WIDE_VECTORS static void run_noise(GB_Psg& p, SoundSynth& s, uint32_t clocks) {
  GB_PsgChannel& c = p.ch[3];
  if ((p.regs[PSG_NR43] >> 4) >= 14) return;  // shifts 14 and 15 stop the clock
  const uint32_t period = noise_period(p);
  if (period < NOISE_WINDOW_CLOCKS) {
    if (p.regs[PSG_NR43] & 0x08)
      run_dense_noise<true>(p, s, clocks, period);
    else
      run_dense_noise<false>(p, s, clocks, period);
    return;
  }
  // Each change a step of its own.
  uint32_t left = clocks, at = 0;
  while ((uint32_t)c.timer <= left) {
    at += (uint32_t)c.timer;
    left -= (uint32_t)c.timer;
    c.timer = (int32_t)period;
    unsigned before = c.lfsr & 1;
    noise_step(p, c);
    if ((c.lfsr & 1) != before) refresh(p, s, 3, at);
  }
  c.timer -= (int32_t)left;
}

void GB_PsgRun(GB_Psg& p, SoundSynth& s, uint32_t clocks) {
  if (p.ch[0].on) run_square(p, s, 0, clocks);
  if (p.ch[1].on) run_square(p, s, 1, clocks);
  if (p.ch[2].on) run_wave(p, s, clocks);
  if (p.ch[3].on) run_noise(p, s, clocks);
  p.time += clocks;
  p.clock += clocks;
}

// ---------------------------------------------------------------------------------
// Frame sequencer: length, sweep, envelope

static int length_max(int n) { return n == 2 ? 256 : 64; }

// The next step does not clock the lengths: the extra-clock and trigger rules apply.
static bool length_quiet_next(const GB_Psg& p) { return (p.fs_step & 1) != 0; }

// The sweep's next frequency; a result past 11 bits switches channel 1 off.
static int sweep_calculate(GB_Psg& p, SoundSynth& s) {
  GB_PsgSweep& w = p.sweep;
  uint8_t nr10 = p.regs[PSG_NR10];
  int delta = w.shadow >> (nr10 & 7);
  int next;
  if (nr10 & 0x08) {
    next = w.shadow - delta;
    w.negated = true;
  } else {
    next = w.shadow + delta;
  }
  if (next > 2047) disable(p, s, 0);
  return next;
}

static void sweep_clock(GB_Psg& p, SoundSynth& s) {
  GB_PsgSweep& w = p.sweep;
  if (--w.timer > 0) return;
  uint8_t nr10 = p.regs[PSG_NR10];
  int period = (nr10 >> 4) & 7;
  w.timer = period ? period : 8;  // a period of 0 counts as 8
  if (!w.enabled || period == 0) return;
  int next = sweep_calculate(p, s);
  if (next <= 2047 && (nr10 & 7) != 0) {
    w.shadow = next;
    p.ch[0].frequency = next;
    p.regs[PSG_NR13] = (uint8_t)next;
    p.regs[PSG_NR14] = (uint8_t)((p.regs[PSG_NR14] & ~7) | (next >> 8));
    sweep_calculate(p, s);  // the overflow check runs again on the new value
  }
}

static void envelope_clock(GB_Psg& p, SoundSynth& s, int n) {
  GB_PsgChannel& c = p.ch[n];
  if (c.envelope_period == 0 || c.envelope_done) return;
  if (--c.envelope_timer > 0) return;
  c.envelope_timer = c.envelope_period;
  int next = c.volume + (c.envelope_up ? 1 : -1);
  if (next < 0 || next > 15) {
    c.envelope_done = true;
    return;
  }
  c.volume = next;
  refresh(p, s, n, 0);
}

void GB_PsgFrameSequencerStep(GB_Psg& p, SoundSynth& s) {
  int step = p.fs_step;
  p.fs_step = (step + 1) & 7;
  if (!p.power) return;
  if (!(step & 1)) {
    for (int n = 0; n < 4; n++) {
      GB_PsgChannel& c = p.ch[n];
      if (c.length_enable && c.length > 0 && --c.length == 0) disable(p, s, n);
    }
  }
  if (step == 2 || step == 6) sweep_clock(p, s);
  if (step == 7) {
    for (int n : {0, 1, 3}) envelope_clock(p, s, n);
  }
}

// ---------------------------------------------------------------------------------
// Registers

static void start_envelope(GB_Psg& p, GB_PsgChannel& c, uint8_t nrx2) {
  c.volume = nrx2 >> 4;
  c.envelope_up = (nrx2 & 0x08) != 0;
  c.envelope_period = nrx2 & 7;
  c.envelope_timer = c.envelope_period ? c.envelope_period : 8;
  if (p.fs_step == 7) c.envelope_timer++;  // the envelope step right ahead does not count
  c.envelope_done = false;
}

// A DMG retriggering its wave channel just as it reads a byte corrupts the first bytes
// of wave RAM with the ones being read (blargg's dmg_sound 10).
static void wave_trigger_corruption(GB_Psg& p, const GB_PsgChannel& c) {
  if (p.model != PSG_DMG || !c.on || c.timer != 2) return;
  int index = ((c.wave_pos + 1) & 31) >> 1;
  if (index < 4)
    p.wave_ram[0] = p.wave_ram[index];
  else
    memcpy(p.wave_ram, p.wave_ram + (index & ~3), 4);
}

static void trigger(GB_Psg& p, SoundSynth& s, int n) {
  GB_PsgChannel& c = p.ch[n];
  if (c.length == 0) {
    c.length = length_max(n);
    if (c.length_enable && length_quiet_next(p)) c.length--;
  }
  switch (n) {
    case 0:
    case 1:
      c.timer = (2048 - c.frequency) * 4;
      start_envelope(p, c, p.regs[n == 0 ? PSG_NR12 : PSG_NR22]);
      break;
    case 2:
      wave_trigger_corruption(p, c);
      c.wave_pos = 0;
      c.wave_read_clock = p.clock - WAVE_ACCESS_WINDOW_CLOCKS;  // no read of its own yet
      c.timer = (2048 - c.frequency) * 2 + WAVE_TRIGGER_DELAY_CLOCKS;
      break;
    default:
      c.timer = (int32_t)noise_period(p);
      c.lfsr = 0x7FFF;
      start_envelope(p, c, p.regs[PSG_NR42]);
      break;
  }
  c.on = c.dac || (p.model == PSG_AGB && n != 2);  // the GBA's DACs are always on, but for NR30's
  if (n == 0) {
    GB_PsgSweep& w = p.sweep;
    uint8_t nr10 = p.regs[PSG_NR10];
    w.shadow = c.frequency;
    int period = (nr10 >> 4) & 7;
    w.timer = period ? period : 8;
    w.enabled = period != 0 || (nr10 & 7) != 0;
    w.negated = false;
    if (nr10 & 7) sweep_calculate(p, s);  // the overflow check, when there is a shift
  }
  refresh(p, s, n, 0);
}

static void write_nrx4(GB_Psg& p, SoundSynth& s, int n, uint8_t value) {
  GB_PsgChannel& c = p.ch[n];
  if (n < 3) c.frequency = (c.frequency & 0xFF) | ((value & 7) << 8);
  bool was_enabled = c.length_enable;
  c.length_enable = (value & PSG_NRX4_LENGTH_ENABLE) != 0;
  // Enabling length while the next step does not clock it clocks it once now.
  if (length_quiet_next(p) && !was_enabled && c.length_enable && c.length > 0) {
    if (--c.length == 0 && !(value & PSG_NRX4_TRIGGER)) disable(p, s, n);
  }
  if (value & PSG_NRX4_TRIGGER)
    trigger(p, s, n);
  else
    refresh(p, s, n, 0);
}

// NRx2: the DAC, and the volume change of a write while the channel plays.
static void write_nrx2(GB_Psg& p, SoundSynth& s, int n, uint8_t previous, uint8_t value) {
  GB_PsgChannel& c = p.ch[n];
  c.dac = (value & 0xF8) != 0;
  if (c.on && p.model != PSG_AGB) {
    if ((previous & 7) == 0 && !c.envelope_done)
      c.volume++;
    else if (!(previous & 0x08))
      c.volume += 2;
    if ((previous ^ value) & 0x08) c.volume = 16 - c.volume;
    c.volume &= 15;
  }
  if (!c.dac && p.model != PSG_AGB) c.on = false;
  refresh(p, s, n, 0);
}

static void power_off(GB_Psg& p, SoundSynth& s) {
  for (int r = PSG_NR10; r < PSG_NR52; r++) p.regs[r] = 0;
  for (int n = 0; n < 4; n++) {
    GB_PsgChannel& c = p.ch[n];
    int length = c.length;
    c.on = false;
    c.dac = false;
    refresh(p, s, n, 0);
    float analog = c.analog;
    float left = c.left_gain, right = c.right_gain;
    uint8_t wave_byte = c.wave_byte;
    int64_t read_clock = c.wave_read_clock;
    int duty_pos = c.duty_pos;
    c = GB_PsgChannel{};
    c.analog = analog;
    c.left_gain = left;
    c.right_gain = right;
    c.wave_byte = wave_byte;
    c.wave_read_clock = read_clock;
    c.duty_pos = duty_pos;
    // The DMG keeps its length counters through power-off; later models clear them.
    if (p.model == PSG_DMG) c.length = length;
  }
  p.sweep = GB_PsgSweep{};
  p.power = false;
  GB_PsgUpdateGains(p, s);
}

static void power_on(GB_Psg& p) {
  p.power = true;
  p.fs_step = 0;
  for (GB_PsgChannel& c : p.ch) {
    c.duty_pos = 0;
    c.wave_byte = 0;
  }
}

// The byte of wave RAM the CPU reaches at `reg`, or -1 when it reaches none now.
static int wave_cpu_index(const GB_Psg& p, int reg) {
  int offset = reg - PSG_WAVE;
  if (p.model == PSG_AGB) return (p.wave_bank ^ 1) * 16 + offset;
  const GB_PsgChannel& c = p.ch[2];
  if (!c.on) return offset;
  // While the channel plays, the access goes to the byte it reads; a DMG only gets
  // through in the clocks it reads it.
  if (p.model == PSG_DMG && p.clock - c.wave_read_clock >= WAVE_ACCESS_WINDOW_CLOCKS) return -1;
  return c.wave_pos >> 1;
}

void GB_PsgWrite(GB_Psg& p, SoundSynth& s, int reg, uint8_t value) {
  if (reg >= PSG_WAVE && reg < PSG_WAVE + 16) {
    int index = wave_cpu_index(p, reg);
    if (index >= 0) p.wave_ram[index] = value;
    return;
  }
  if (reg < PSG_NR10 || reg > PSG_NR52) return;
  if (reg == PSG_NR52) {
    bool on = (value & PSG_NR52_POWER) != 0;
    if (!on && p.power) power_off(p, s);
    if (on && !p.power) power_on(p);
    p.regs[PSG_NR52] = value & PSG_NR52_POWER;
    return;
  }
  if (!p.power) {
    // A DMG still loads its length counters while the unit is off.
    if (p.model == PSG_DMG) {
      if (reg == PSG_NR11 || reg == PSG_NR21 || reg == PSG_NR41)
        p.ch[(reg - PSG_NR11) / 5].length = 64 - (value & 63);
      if (reg == PSG_NR31) p.ch[2].length = 256 - value;
    }
    return;
  }
  const uint8_t previous = p.regs[reg];
  p.regs[reg] = value;
  GB_PsgChannel* ch = p.ch;
  switch (reg) {
    case PSG_NR10:
      // Leaving subtraction after a subtraction was calculated ends the channel.
      if (p.sweep.negated && !(value & 0x08)) disable(p, s, 0);
      break;
    case PSG_NR11:
    case PSG_NR21:
    case PSG_NR41: {
      int n = (reg - PSG_NR11) / 5;
      if (n < 2) ch[n].duty = value >> 6;
      ch[n].length = 64 - (value & 63);
      break;
    }
    case PSG_NR12:
    case PSG_NR22:
    case PSG_NR42:
      write_nrx2(p, s, (reg - PSG_NR12) / 5, previous, value);
      break;
    case PSG_NR13:
    case PSG_NR23:
    case PSG_NR33: {
      int n = (reg - PSG_NR13) / 5;
      ch[n].frequency = (ch[n].frequency & 0x700) | value;
      refresh(p, s, n, 0);  // it may have crossed into or out of the ultrasonic
      break;
    }
    case PSG_NR14:
    case PSG_NR24:
    case PSG_NR34:
    case PSG_NR44:
      write_nrx4(p, s, (reg - PSG_NR14) / 5, value);
      break;
    case PSG_NR30:
      ch[2].dac = (value & PSG_NR30_DAC) != 0;
      p.wave_two_banks = (value & PSG_NR30_TWO_BANKS) != 0;
      p.wave_bank = (value & PSG_NR30_BANK) ? 1 : 0;
      if (!ch[2].dac) ch[2].on = false;
      refresh(p, s, 2, 0);
      break;
    case PSG_NR31:
      ch[2].length = 256 - value;
      break;
    case PSG_NR32:
      refresh(p, s, 2, 0);
      break;
    case PSG_NR50:
    case PSG_NR51:
      GB_PsgUpdateGains(p, s);
      break;
    default:  // NR43 is read when the noise clocks; FF15, FF1F, FF27-FF2F hold nothing
      break;
  }
}

uint8_t GB_PsgRead(const GB_Psg& p, int reg) {
  // Bits that read back as 1: write-only bits and unused ones.
  static const uint8_t masks[PSG_NR52 - PSG_NR10] = {
      0x80, 0x3F, 0x00, 0xFF, 0xBF,  // NR10-NR14
      0xFF, 0x3F, 0x00, 0xFF, 0xBF,  // FF15, NR21-NR24
      0x7F, 0xFF, 0x9F, 0xFF, 0xBF,  // NR30-NR34
      0xFF, 0xFF, 0x00, 0x00, 0xBF,  // FF1F, NR41-NR44
      0x00, 0x00,                    // NR50, NR51
  };
  if (reg >= PSG_WAVE && reg < PSG_WAVE + 16) {
    int index = wave_cpu_index(p, reg);
    return index >= 0 ? p.wave_ram[index] : 0xFF;
  }
  if (reg == PSG_NR52) {
    uint8_t status = 0;
    for (int n = 0; n < 4; n++)
      if (p.ch[n].on) status |= (uint8_t)(1 << n);
    return (uint8_t)(0x70 | (p.power ? PSG_NR52_POWER : 0) | status);
  }
  if (reg < PSG_NR10 || reg > PSG_NR52) return 0xFF;
  return p.regs[reg] | masks[reg - PSG_NR10];
}

void GB_PsgReset(GB_Psg& p, int model, bool power) {
  uint8_t wave[32];
  memcpy(wave, p.wave_ram, sizeof wave);
  int shift = p.time_shift;
  float gain = p.level_gain;
  int mask = p.channel_mask;
  p = GB_Psg{};
  memcpy(p.wave_ram, wave, sizeof wave);
  p.model = model;
  p.time_shift = shift;
  p.level_gain = gain;
  p.channel_mask = mask;
  if (power) power_on(p);
  p.regs[PSG_NR52] = power ? PSG_NR52_POWER : 0;
}

bool GB_PsgValid(const GB_Psg& p) {
  if (p.model < PSG_DMG || p.model > PSG_AGB || (p.time_shift != 0 && p.time_shift != 2)) return false;
  if (p.fs_step < 0 || p.fs_step > 7 || p.wave_bank < 0 || p.wave_bank > 1) return false;
  if (p.time > PSG_FRAME_SEQUENCER_CLOCKS || !std::isfinite(p.level_gain)) return false;
  for (const GB_PsgChannel& c : p.ch) {
    if (c.duty < 0 || c.duty > 3 || c.duty_pos < 0 || c.duty_pos > 7 || c.wave_pos < 0 || c.wave_pos > 63)
      return false;
    if (c.volume < 0 || c.volume > 15 || c.envelope_period < 0 || c.envelope_period > 7) return false;
    if (c.frequency < 0 || c.frequency > 2047 || c.length < 0 || c.length > 256) return false;
    if (!std::isfinite(c.left_gain) || !std::isfinite(c.right_gain) || !std::isfinite(c.analog)) return false;
    // The clocks of a window so far, and the high ones among them.
    if (c.noise_window < 0 || c.noise_window >= NOISE_WINDOW_CLOCKS || !(c.noise_sum >= 0) ||
        c.noise_sum > (float)c.noise_window)
      return false;
  }
  return true;
}
