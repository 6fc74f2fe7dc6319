// The GB sound unit (see sound.h). Register bytes live in the core's I/O array; the
// unit keeps its own copy of the bytes it was handed so that the envelope rule can
// see a register's previous value.
#include "gb/sound.h"

#include <cstring>

#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "shell/config.h"
#include "shell/console.h"

SampleRing GB_SampleRing;
GB_SoundState GB_Sound;

// ---------------------------------------------------------------------------------
// Register helpers

static uint8_t& io_byte(int reg) { return GB_Memory.io[reg]; }

// The unit's copy of the bytes written to FF10-FF26 (the core keeps its own).
static uint8_t& last_written(int reg) { return GB_Sound.written[reg - GB_IO_NR10]; }

static void set_status(int channel, bool on) {
  uint8_t bit = (uint8_t)(1 << channel);
  uint8_t& nr52 = io_byte(GB_IO_NR52);
  nr52 = on ? (uint8_t)(nr52 | bit) : (uint8_t)(nr52 & ~bit);
}

static void update_volumes(int n) {
  int volume = n == 2 ? GB_Sound.wave_level : GB_Sound.ch[n].envelope_volume;
  GB_SoundRoute(GB_Sound.ch[n], n, volume, (unsigned)GB_Sound.routing, GB_Sound.left_level,
                GB_Sound.right_level);
}

static void update_all_volumes() {
  for (int n = 0; n < 4; n++) update_volumes(n);
}

static void switch_off(int n) {
  GB_Sound.ch[n].on = false;
  GB_Sound.ch[n].envelope_active = false;
  set_status(n, false);
}

static void load_wave_samples() { GB_WaveUnpack(&io_byte(GB_IO_WAVE), GB_Sound.wave_samples); }

static void trigger(int n) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  switch (n) {
    case 0: {
      GB_SoundStartSweep(GB_Sound.sweep, last_written(GB_IO_NR10), c.frequency);
      GB_SoundStartEnvelope(c, last_written(GB_IO_NR12));
      c.on = true;
      set_status(0, true);
      // The trigger runs one overflow check when a shift is set.
      if (GB_Sound.sweep.shift != 0 && GB_SoundSweepNext(GB_Sound.sweep) > 2047) switch_off(0);
      break;
    }
    case 1:
      GB_SoundStartEnvelope(c, last_written(GB_IO_NR22));
      c.on = true;
      set_status(1, true);
      break;
    case 2:
      set_status(2, true);
      c.pair_count = 0;
      load_wave_samples();
      c.on = true;
      break;
    default:
      GB_SoundStartEnvelope(c, last_written(GB_IO_NR42));
      c.on = true;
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
  c.frequency_hz = GB_ToneFrequencyHz(c.frequency);
}

static void write_frequency_high(int n, uint8_t value) {
  GB_SoundChannel& c = GB_Sound.ch[n];
  c.frequency = (c.frequency & 0xFF) | ((value & 7) << 8);
  c.frequency_hz = GB_ToneFrequencyHz(c.frequency);
  c.length_enable = (value >> 6) & 1;
}

static void power_on() {
  GB_Sound.sweep.time = 0;
  for (int n = 0; n < 4; n++) {
    GB_Sound.ch[n].envelope_active = false;
    GB_Sound.ch[n].length_enable = false;
  }
  GB_Sound.wave_enable = 0;
  GB_Sound.master_enable = 1;
}

void GB_SoundRegisterWrite(uint16_t address, uint8_t value) {
  const int reg = address - 0xFF00;
  // FF15 and FF1F, before NR21 and NR41, hold no register.
  if (reg < GB_IO_NR10 || reg > GB_IO_NR52 || reg == GB_IO_NR21 - 1 || reg == GB_IO_NR41 - 1) {
    Debug_DebugMsg("GB Sound: [%04x]=%02x (?)\n", address, value);
    return;
  }
  uint8_t previous = last_written(reg);
  last_written(reg) = value;

  if (reg == GB_IO_NR52) {
    if (!(value & 0x80)) {
      for (int n = 0; n < 4; n++) GB_Sound.ch[n].on = false;  // status bits keep their values
      GB_Sound.master_enable = 0;
    } else if (!GB_Sound.master_enable) {
      power_on();
    }
    return;
  }
  if (!GB_Sound.master_enable) return;

  GB_SoundChannel* ch = GB_Sound.ch;
  switch (reg) {
    case GB_IO_NR10:
      break;
    case GB_IO_NR11:
    case GB_IO_NR21: {
      int n = reg == GB_IO_NR11 ? 0 : 1;
      ch[n].duty = value >> 6;
      ch[n].length_counter = GB_SoundLengthTicks(value);
      break;
    }
    case GB_IO_NR12:
    case GB_IO_NR22: {
      int n = reg == GB_IO_NR12 ? 0 : 1;
      if (ch[n].on) envelope_register_change(n, previous, value);
      break;
    }
    case GB_IO_NR13:
      write_frequency_low(0, value);
      break;
    case GB_IO_NR23:
      write_frequency_low(1, value);
      break;
    case GB_IO_NR14:
    case GB_IO_NR24: {
      int n = reg == GB_IO_NR14 ? 0 : 1;
      write_frequency_high(n, value);
      if (value & 0x80) trigger(n);
      break;
    }
    case GB_IO_NR30:
      if (!(value & 0x80)) {
        GB_Sound.wave_enable = 0;
        ch[2].on = false;
        set_status(2, false);
      } else {
        set_status(2, true);
        load_wave_samples();
        ch[2].pair_count = 0;
        GB_Sound.wave_enable = 1;
        ch[2].frequency_hz = GB_ToneFrequencyHz(ch[2].frequency);
      }
      break;
    case GB_IO_NR31:
      ch[2].length_counter = GB_WaveLengthTicks(value);
      break;
    case GB_IO_NR32:
      GB_Sound.wave_level = GB_WaveLevel(value >> 5);
      update_volumes(2);
      break;
    case GB_IO_NR33:
      ch[2].frequency = (ch[2].frequency & 0x700) | value;
      if (GB_Sound.wave_enable) ch[2].frequency_hz = GB_ToneFrequencyHz(ch[2].frequency);
      break;
    case GB_IO_NR34:
      write_frequency_high(2, value);
      if ((value & 0x80) && GB_Sound.wave_enable) trigger(2);
      break;
    case GB_IO_NR41:
      ch[3].length_counter = GB_SoundLengthTicks(value);
      break;
    case GB_IO_NR42:
      break;
    case GB_IO_NR43:
      GB_Sound.noise_7bit = (value >> 3) & 1;
      ch[3].frequency_hz = GB_NoiseFrequencyHz(value);
      break;
    case GB_IO_NR44:
      ch[3].length_enable = (value >> 6) & 1;
      if (value & 0x80) trigger(3);
      break;
    case GB_IO_NR50:
      GB_Sound.left_level = (value >> 4) & 7;
      GB_Sound.right_level = value & 7;
      update_all_volumes();
      break;
    case GB_IO_NR51:
      GB_Sound.routing = value;
      update_all_volumes();
      break;
    default:
      break;
  }
}

int GB_SoundMasterEnabled() { return GB_Sound.master_enable; }

// ---------------------------------------------------------------------------------
// The 256 Hz tick: length, envelope, sweep

static void tick() {
  for (int n = 0; n < 4; n++) {
    GB_SoundChannel& c = GB_Sound.ch[n];
    if (!c.on) continue;
    if (GB_SoundLengthTick(c, n == 2)) {
      switch_off(n);
      continue;
    }
    if (n != 2 && GB_SoundEnvelopeTick(c)) update_volumes(n);
    if (n == 0 && GB_SoundSweepTick(GB_Sound.sweep, c)) switch_off(0);
  }
}

// ---------------------------------------------------------------------------------
// Samples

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
  GB_SoundMixChannels(GB_Sound.ch, GB_Sound.wave_samples, 32, GB_Sound.noise_7bit, Config.channels_enabled,
                      left, right);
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
    GB_Sound.ch[n].length_enable = false;
  }
  GB_Sound.sweep.time = 0;
  GB_Sound.wave_enable = 0;

  static const uint8_t wave_dmg[16] = {0xAC, 0xDD, 0xDA, 0x48, 0x36, 0x02, 0xCF, 0x16,
                                       0x2C, 0x04, 0xE5, 0x2C, 0xAC, 0xDD, 0xDA, 0x48};
  static const uint8_t wave_sgb[16] = {0x00, 0xFF, 0x00, 0xFB, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  static const uint8_t wave_cgb[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const uint8_t* wave = wave_cgb;
  if (GB_HardwareType == HW_GB || GB_HardwareType == HW_GBP)
    wave = wave_dmg;
  else if (GB_HardwareType == HW_SGB || GB_HardwareType == HW_SGB2)
    wave = wave_sgb;
  memcpy(&io_byte(GB_IO_WAVE), wave, 16);
  // Channel 1 is still on after the boot sound; the SGB's boot ROM plays none.
  if (GB_HardwareType != HW_SGB && GB_HardwareType != HW_SGB2) set_status(0, true);
}

void GB_SoundEnd() {}

void GB_SoundFillBuffer(uint8_t* buffer, int bytes) {
  if (Config.sound_mute && bytes > 0) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
  SampleRing_Fill(GB_SampleRing, buffer, bytes);
}
