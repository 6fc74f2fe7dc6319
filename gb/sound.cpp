// The GB sound unit (see sound.h for the model). Register bytes live in the core's
// I/O array; the unit keeps its own copy of the bytes it was handed so that the
// envelope rule can see a register's previous value.
#include "gb/sound.h"

#include <cstring>

#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "shell/config.h"
#include "shell/console.h"

SampleRing GB_SampleRing;
GB_SoundState GB_Sound;
int8_t GB_WaveSamples[32];

// ---------------------------------------------------------------------------------
// Tables

// Two 16-step periods per row: the ring is read at 22050 pairs per second and the
// tone channels' step frequency is 131072 / (2048 - x), twice the square's pitch.
static constexpr std::array<int8_t, 4 * 32> build_duty_table() {
  std::array<int8_t, 4 * 32> t{};
  for (int duty = 0; duty < 4; duty++) {
    for (int i = 0; i < 32; i++) {
      int step = i & 15;
      bool high = false;
      switch (duty) {
        case 0: high = step >= 8 && step <= 9; break;
        case 1: high = step >= 8 && step <= 11; break;
        case 2: high = step >= 4 && step <= 11; break;
        default: high = step <= 7 || step >= 12; break;
      }
      t[duty * 32 + i] = high ? 127 : -128;
    }
  }
  return t;
}

// The output bits of the noise shift register, eight per byte, first bit in bit 7.
template <size_t Bytes>
static constexpr std::array<uint8_t, Bytes> build_noise_table(bool seven_bit) {
  std::array<uint8_t, Bytes> t{};
  unsigned lfsr = 0x7FFF;
  for (size_t bit = 0; bit < Bytes * 8; bit++) {
    unsigned out = ~lfsr & 1;
    unsigned x = (lfsr ^ (lfsr >> 1)) & 1;
    lfsr = (lfsr >> 1) | (x << 14);
    if (seven_bit) lfsr = (lfsr & ~0x40u) | (x << 6);
    t[bit / 8] = (uint8_t)(t[bit / 8] | (out << (7 - bit % 8)));
  }
  return t;
}

constexpr std::array<int8_t, 4 * 32> GB_SquareDutyTable = build_duty_table();
constexpr std::array<uint8_t, 4096> GB_NoiseTable15 = build_noise_table<4096>(false);
constexpr std::array<uint8_t, 16> GB_NoiseTable7 = build_noise_table<16>(true);

// ---------------------------------------------------------------------------------
// Register helpers

enum {
  NR10 = 0xFF10, NR11, NR12, NR13, NR14,
  NR21 = 0xFF16, NR22, NR23, NR24,
  NR30 = 0xFF1A, NR31, NR32, NR33, NR34,
  NR41 = 0xFF20, NR42, NR43, NR44,
  NR50 = 0xFF24, NR51, NR52,
  WAVE_RAM = 0xFF30,
};

static uint8_t& io_byte(uint16_t address) { return GB_Memory.io[address - 0xFF00]; }

// The unit's copy of the bytes written to FF10-FF26 (the core keeps its own).
static uint8_t written[0x17];
static uint8_t& last_written(uint16_t address) { return written[address - NR10]; }

static void set_status(int channel, bool on) {
  uint8_t bit = (uint8_t)(1 << channel);
  io_byte(NR52) = on ? (uint8_t)(io_byte(NR52) | bit) : (uint8_t)(io_byte(NR52) & ~bit);
}

static uint32_t tone_frequency_hz(int frequency) { return 131072u / (uint32_t)(2048 - frequency); }

static int channel_volume(int n) {
  return n == 2 ? GB_Sound.wave_level : GB_Sound.ch[n].envelope_volume;
}

static void update_volumes(int n) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  int v = channel_volume(n);
  c.left_volume = (GB_Sound.routing & (0x10 << n)) ? v * GB_Sound.left_level : 0;
  c.right_volume = (GB_Sound.routing & (0x01 << n)) ? v * GB_Sound.right_level : 0;
}

static void update_all_volumes() {
  for (int n = 0; n < 4; n++) update_volumes(n);
}

static void switch_off(int n) {
  GB_Sound.ch[n].on = 0;
  GB_Sound.ch[n].envelope_active = 0;
  set_status(n, false);
}

static void load_wave_samples() {
  for (int k = 0; k < 16; k++) {
    uint8_t b = io_byte((uint16_t)(WAVE_RAM + k));
    GB_WaveSamples[2 * k] = (int8_t)((b >> 4) * 16 - 127);
    GB_WaveSamples[2 * k + 1] = (int8_t)((b & 15) * 16 - 127);
  }
}

static void start_envelope(GB_SoundChannel& c, uint8_t nrx2) {
  c.envelope_volume = nrx2 >> 4;
  c.envelope_period = nrx2 & 7;
  c.envelope_increase = (nrx2 >> 3) & 1;
  c.envelope_active = 1;
  c.envelope_countdown = c.envelope_period * 4;
}

// A sweep step whose result leaves 11 bits switches channel 1 off (hardware does the
// same overflow check), so the step frequency is never divided by zero.
static int sweep_next(int shadow) {
  int delta = shadow >> GB_Sound.sweep_shift;
  return GB_Sound.sweep_add ? shadow + delta : shadow - delta;
}

static void trigger(int n) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  switch (n) {
    case 0: {
      uint8_t nr10 = last_written(NR10);
      GB_Sound.sweep_shadow = c.frequency;
      GB_Sound.sweep_time = (nr10 >> 4) & 7;
      GB_Sound.sweep_countdown = GB_Sound.sweep_time * 2;
      GB_Sound.sweep_add = !(nr10 & 0x08);
      GB_Sound.sweep_shift = nr10 & 7;
      start_envelope(c, last_written(NR12));
      c.on = 1;
      set_status(0, true);
      // The trigger runs one overflow check when a shift is set.
      if (GB_Sound.sweep_shift != 0 && sweep_next(GB_Sound.sweep_shadow) > 2047) switch_off(0);
      break;
    }
    case 1:
      start_envelope(c, last_written(NR22));
      c.on = 1;
      set_status(1, true);
      break;
    case 2:
      set_status(2, true);
      c.sample_count = 0;
      load_wave_samples();
      c.on = 1;
      break;
    default:
      start_envelope(c, last_written(NR42));
      c.on = 1;
      set_status(3, true);
      break;
  }
  update_volumes(n);
}

// Writing NR12/NR22 while the channel plays nudges its volume the way hardware does.
static void envelope_register_change(int n, uint8_t previous, uint8_t value) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  if (c.envelope_active && c.envelope_period == 0) {
    c.envelope_volume = (c.envelope_volume + 1) & 15;
  } else if (!(previous & 0x08)) {
    c.envelope_volume = (c.envelope_volume + 2) & 15;
  }
  if ((previous ^ value) & 0x08) c.envelope_volume = 16 - c.envelope_volume;
  update_volumes(n);
}

static void write_frequency_low(int n, uint8_t value) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  c.frequency = (c.frequency & 0x700) | value;
  c.frequency_hz = tone_frequency_hz(c.frequency);
}

static void write_frequency_high(int n, uint8_t value) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  c.frequency = (c.frequency & 0xFF) | ((value & 7) << 8);
  c.frequency_hz = tone_frequency_hz(c.frequency);
  c.length_enable = (value >> 6) & 1;
}

static void power_on() {
  GB_Sound.sweep_time = 0;
  for (int n = 0; n < 4; n++) {
    GB_Sound.ch[n].envelope_active = 0;
    GB_Sound.ch[n].length_enable = 0;
  }
  GB_Sound.wave_enable = 0;
  GB_Sound.master_enable = 1;
}

static const uint32_t noise_divisor_hz[8] = {1048576, 524288, 262144, 174763,
                                             131072,  104858, 87381,  74898};

void GB_SoundRegisterWrite(uint16_t address, uint8_t value) {
  if (address < NR10 || address > NR52 || address == 0xFF15 || address == 0xFF1F) {
    Debug_DebugMsg("GB Sound: [%04x]=%02x (?)\n", address, value);
    return;
  }
  uint8_t previous = last_written(address);
  last_written(address) = value;

  if (address == NR52) {
    if (!(value & 0x80)) {
      for (int n = 0; n < 4; n++) GB_Sound.ch[n].on = 0;  // status bits keep their values
      GB_Sound.master_enable = 0;
    } else if (!GB_Sound.master_enable) {
      power_on();
    }
    return;
  }
  if (!GB_Sound.master_enable) return;

  GB_SoundChannel* ch = GB_Sound.ch;
  switch (address) {
    case NR10: break;
    case NR11:
    case NR21: {
      int n = address == NR11 ? 0 : 1;
      ch[n].duty = value >> 6;
      ch[n].length_counter = (64 - (value & 0x3F)) * 4;
      break;
    }
    case NR12:
    case NR22: {
      int n = address == NR12 ? 0 : 1;
      if (ch[n].on) envelope_register_change(n, previous, value);
      break;
    }
    case NR13: write_frequency_low(0, value); break;
    case NR23: write_frequency_low(1, value); break;
    case NR14:
    case NR24: {
      int n = address == NR14 ? 0 : 1;
      write_frequency_high(n, value);
      if (value & 0x80) trigger(n);
      break;
    }
    case NR30:
      if (!(value & 0x80)) {
        GB_Sound.wave_enable = 0;
        ch[2].on = 0;
        set_status(2, false);
      } else {
        set_status(2, true);
        load_wave_samples();
        ch[2].sample_count = 0;
        GB_Sound.wave_enable = 1;
        ch[2].frequency_hz = tone_frequency_hz(ch[2].frequency);
      }
      break;
    case NR31: ch[2].length_counter = (256 - value) * 4; break;
    case NR32: {
      static const int level[4] = {0, 15, 7, 3};
      GB_Sound.wave_level = level[(value >> 5) & 3];
      update_volumes(2);
      break;
    }
    case NR33:
      ch[2].frequency = (ch[2].frequency & 0x700) | value;
      if (GB_Sound.wave_enable) ch[2].frequency_hz = tone_frequency_hz(ch[2].frequency);
      break;
    case NR34:
      write_frequency_high(2, value);
      if ((value & 0x80) && GB_Sound.wave_enable) trigger(2);
      break;
    case NR41: ch[3].length_counter = (64 - (value & 0x3F)) * 4; break;
    case NR42: break;
    case NR43: {
      int shift = value >> 4;
      GB_Sound.noise_7bit = (value >> 3) & 1;
      uint32_t hz = shift >= 14 ? 0 : noise_divisor_hz[value & 7] >> (shift + 1);
      ch[3].frequency_hz = hz > 262144 ? 262144 : hz;
      break;
    }
    case NR44:
      ch[3].length_enable = (value >> 6) & 1;
      if (value & 0x80) trigger(3);
      break;
    case NR50:
      GB_Sound.left_level = (value >> 4) & 7;
      GB_Sound.right_level = value & 7;
      update_all_volumes();
      break;
    case NR51:
      GB_Sound.routing = value;
      update_all_volumes();
      break;
    default: break;
  }
}

int GB_SoundMasterEnabled() { return GB_Sound.master_enable; }

// ---------------------------------------------------------------------------------
// The 256 Hz tick: length, envelope, sweep

static void tick_length(int n) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  if (n == 2) {
    // The wave channel's counter runs down whether or not length is enabled.
    if (c.length_counter != 0) {
      c.length_counter--;
    } else if (c.length_enable) {
      c.on = 0;
      set_status(2, false);
    }
    return;
  }
  if (!c.length_enable) return;
  if (c.length_counter != 0) {
    c.length_counter--;
  } else {
    switch_off(n);
  }
}

static void tick_envelope(int n) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  if (!c.envelope_active || c.envelope_period == 0) return;
  if (c.envelope_countdown != 0) {
    c.envelope_countdown--;
    return;
  }
  c.envelope_countdown = c.envelope_period * 4;
  if (c.envelope_increase) {
    if (c.envelope_volume > 14) c.envelope_active = 0;
    else c.envelope_volume++;
  } else {
    if (c.envelope_volume == 0) c.envelope_active = 0;
    else c.envelope_volume--;
  }
  update_volumes(n);
}

static void tick_sweep() {
  if (GB_Sound.sweep_time == 0) return;
  if (GB_Sound.sweep_countdown != 0) {
    GB_Sound.sweep_countdown--;
    return;
  }
  GB_Sound.sweep_countdown = GB_Sound.sweep_time * 2;
  int next = sweep_next(GB_Sound.sweep_shadow);
  if (next > 2047) {
    switch_off(0);
    return;
  }
  GB_Sound.sweep_shadow = next;
  GB_Sound.ch[0].frequency_hz = tone_frequency_hz(next);
}

static void tick() {
  for (int n = 0; n < 4; n++) {
    if (!GB_Sound.ch[n].on) continue;
    tick_length(n);
    if (!GB_Sound.ch[n].on) continue;
    if (n != 2) tick_envelope(n);
    if (n == 0) tick_sweep();
  }
}

// ---------------------------------------------------------------------------------
// Samples

static int square_sample(const GB_SoundChannel& c) {
  uint32_t p = (c.sample_count * c.frequency_hz * 16u) / 22050u % 32u;
  return GB_SquareDutyTable[c.duty * 32 + p];
}

static int wave_sample(const GB_SoundChannel& c) {
  uint32_t p = (c.sample_count * c.frequency_hz * 16u) / 22050u % 32u;
  return GB_WaveSamples[p];
}

static int noise_sample(const GB_SoundChannel& c) {
  uint32_t bit = (c.sample_count * c.frequency_hz) / 44100u;
  uint8_t byte = GB_Sound.noise_7bit ? GB_NoiseTable7[(bit / 8) % 16] : GB_NoiseTable15[(bit / 8) % 4096];
  return (byte >> (7 - bit % 8)) & 1 ? 127 : -127;
}

static int16_t scale(int sum) {
  if (sum > 32767) sum = 32767;
  if (sum < -32768) sum = -32768;
  // Clamped again after scaling so an out-of-range volume can never wrap.
  int scaled = (int)((float)sum * Config.volume / 128.0f);
  if (scaled > 32767) scaled = 32767;
  if (scaled < -32768) scaled = -32768;
  return (int16_t)scaled;
}

int GB_SoundRingPush(int16_t left, int16_t right) { return SampleRing_Push(GB_SampleRing, left, right); }

void GB_SoundGenerateSample() {
  if (Config.sound_mute) return;
  // A full ring drops the sample: the channels do not advance either.
  if (GB_SampleRing.free_pairs.load(std::memory_order_relaxed) <= 0) return;
  if (!GB_Sound.master_enable) {
    GB_SoundRingPush(0, 0);
    return;
  }
  int left = 0, right = 0;
  for (int n = 0; n < 4; n++) {
    GB_SoundChannel& c = GB_Sound.ch[n];
    if (!c.on || !(Config.channels_enabled & (1 << n))) continue;
    int s = n < 2 ? square_sample(c) : n == 2 ? wave_sample(c) : noise_sample(c);
    left += s * c.left_volume;
    right += s * c.right_volume;
    c.sample_count++;
  }
  GB_SoundRingPush(scale(left), scale(right));
}

void GB_SoundClocks(int clocks) {
  GB_Sound.tick_clocks += clocks;
  if (GB_Sound.initialised) {
    GB_Sound.sample_clocks += clocks;
    // Keep the ring about half full: sample a little slower when it holds more.
    int adjust = 4 << (GB_CPURegisters.double_speed ? 1 : 0);
    int buffered = GB_SampleRing.buffered_pairs.load(std::memory_order_relaxed);
    int period = buffered > GB_SOUND_RING_PAIRS / 2 ? 190 + adjust : 190 - adjust;
    if (GB_Sound.sample_clocks > period) {
      GB_Sound.sample_clocks -= period;
      GB_SoundGenerateSample();
    }
  }
  if (GB_Sound.tick_clocks >= GB_SOUND_TICK_CLOCKS) {
    GB_Sound.tick_clocks -= GB_SOUND_TICK_CLOCKS;
    if (GB_Sound.master_enable) tick();
  }
}

// ---------------------------------------------------------------------------------
// Life cycle and the consumer side

void GB_SoundResetBuffer() { SampleRing_Reset(GB_SampleRing); }

void GB_SoundInit() {
  GB_Sound = GB_SoundState{};
  memset(written, 0, sizeof(written));
  memset(GB_WaveSamples, 0, sizeof(GB_WaveSamples));
  SampleRing_Start(GB_SampleRing);
  GB_Sound.initialised = 1;

  static const uint8_t power_on_writes[][2] = {
      {0x26, 0xF0}, {0x10, 0x80}, {0x11, 0xBF}, {0x12, 0xF3}, {0x14, 0xBF}, {0x16, 0x3F},
      {0x17, 0x00}, {0x19, 0xBF}, {0x1A, 0x7F}, {0x1B, 0xFF}, {0x1C, 0x9F}, {0x1E, 0xBF},
      {0x20, 0xFF}, {0x21, 0x00}, {0x22, 0x00}, {0x23, 0xBF}, {0x24, 0x77}, {0x25, 0xF3},
  };
  for (const auto& w : power_on_writes) GB_MemWrite8((uint16_t)(0xFF00 | w[0]), w[1]);

  for (int n = 0; n < 4; n++) {
    switch_off(n);
    GB_Sound.ch[n].length_enable = 0;
  }
  GB_Sound.sweep_time = 0;
  GB_Sound.wave_enable = 0;

  static const uint8_t wave_dmg[16] = {0xAC, 0xDD, 0xDA, 0x48, 0x36, 0x02, 0xCF, 0x16,
                                       0x2C, 0x04, 0xE5, 0x2C, 0xAC, 0xDD, 0xDA, 0x48};
  static const uint8_t wave_sgb[16] = {0x00, 0xFF, 0x00, 0xFB, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  static const uint8_t wave_cgb[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const uint8_t* wave = wave_cgb;
  if (GB_HardwareType == HW_GB || GB_HardwareType == HW_GBP) wave = wave_dmg;
  else if (GB_HardwareType == HW_SGB || GB_HardwareType == HW_SGB2) wave = wave_sgb;
  for (int k = 0; k < 16; k++) io_byte((uint16_t)(WAVE_RAM + k)) = wave[k];
  // The colour models leave channel 1's status bit set after their boot sound.
  if (GB_HardwareType == HW_GBC || GB_HardwareType == HW_GBA) set_status(0, true);
}

void GB_SoundEnd() {}

void GB_SoundFillBuffer(uint8_t* buffer, int bytes) {
  if (Config.sound_mute && bytes > 0) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
  SampleRing_Fill(GB_SampleRing, buffer, bytes);
}
