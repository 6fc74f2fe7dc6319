// The GBA sound unit. The tone channels follow the Game Boy unit's model; the two
// FIFOs play one signed byte per overflow of their timer and ask DMA 1/2 for more
// when half empty.
#include "gba/sound.h"

#include <array>
#include <cstring>

#include "gba/cpu.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "shell/config.h"
#include "shell/console.h"

SampleRing GBA_SampleRing;
GBA_SoundState GBA_Sound;

// ---- Tables (the Game Boy unit's; built here so the GBA library stands alone) ----

// Two 16-step periods per row: the step frequency 131072 / (2048 - x) is twice the
// square's pitch at 22050 pairs per second.
static constexpr std::array<int8_t, 4 * 32> build_duty_table() {
  std::array<int8_t, 4 * 32> t{};
  for (int duty = 0; duty < 4; duty++)
    for (int i = 0; i < 32; i++) {
      int step = i & 15;
      bool high = duty == 0   ? step >= 8 && step <= 9
                  : duty == 1 ? step >= 8 && step <= 11
                  : duty == 2 ? step >= 4 && step <= 11
                              : step <= 7 || step >= 12;
      t[duty * 32 + i] = high ? 127 : -128;
    }
  return t;
}

// Output bits of the noise shift register, eight per byte, first bit in bit 7.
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

static constexpr std::array<int8_t, 4 * 32> duty_table = build_duty_table();
static constexpr std::array<uint8_t, 4096> noise_table15 = build_noise_table<4096>(false);
static constexpr std::array<uint8_t, 16> noise_table7 = build_noise_table<16>(true);

enum {
  SOUNDCNT_X_MASTER = 0x0080,
  SOUNDCNT_H_A_FULL = 0x0004,
  SOUNDCNT_H_B_FULL = 0x0008,
  SOUNDCNT_H_A_RIGHT = 0x0100,
  SOUNDCNT_H_A_LEFT = 0x0200,
  SOUNDCNT_H_A_TIMER = 0x0400,
  SOUNDCNT_H_A_RESET = 0x0800,
  SOUNDCNT_H_B_RIGHT = 0x1000,
  SOUNDCNT_H_B_LEFT = 0x2000,
  SOUNDCNT_H_B_TIMER = 0x4000,
  SOUNDCNT_H_B_RESET = 0x8000,
};

static uint16_t& status_bits() { return GBA_IOReg(GBA_IO_SOUNDCNT_X); }
static void set_status(int n, bool on) {
  if (on) status_bits() |= (uint16_t)(1 << n);
  else status_bits() &= (uint16_t)~(1 << n);
}

static uint32_t tone_frequency_hz(int frequency) {
  if (frequency >= 2048) return 0;
  return 131072u / (uint32_t)(2048 - frequency);
}

static int channel_volume(int n) {
  return n == 2 ? GBA_Sound.wave_level : GBA_Sound.ch[n].envelope_volume;
}

static void update_volumes(int n) {
  GBA_ToneChannel& c = GBA_Sound.ch[n];
  int v = channel_volume(n);
  c.right_volume = (GBA_Sound.routing >> n) & 1 ? v * GBA_Sound.right_level : 0;
  c.left_volume = (GBA_Sound.routing >> (4 + n)) & 1 ? v * GBA_Sound.left_level : 0;
}

static void update_all_volumes() {
  for (int n = 0; n < 4; n++) update_volumes(n);
}

static void switch_off(int n) {
  GBA_Sound.ch[n].on = false;
  GBA_Sound.ch[n].envelope_active = false;
  set_status(n, false);
}

// ---- Samples ----

static int square_sample(const GBA_ToneChannel& c) {
  uint32_t p = (c.pair_count * c.frequency_hz * 16u) / GBA_SAMPLE_RATE % 32;
  return duty_table[(size_t)c.duty * 32 + p];
}

static int wave_sample(const GBA_ToneChannel& c) {
  uint32_t p = (c.pair_count * c.frequency_hz * 16u) / GBA_SAMPLE_RATE % 64;
  return GBA_Sound.wave_table[p];
}

static int noise_sample(const GBA_ToneChannel& c) {
  uint32_t bit = (c.pair_count * c.frequency_hz) / 44100u;
  uint8_t byte = GBA_Sound.noise_7bit ? noise_table7[(bit / 8) % 16] : noise_table15[(bit / 8) % 4096];
  return (byte >> (7 - bit % 8)) & 1 ? 127 : -127;
}

static int16_t scale(int sum) {
  if (sum < -0x10000) sum = -0x10000;
  if (sum > 0xFFFF) sum = 0xFFFF;
  sum >>= 1;
  return (int16_t)(int)((float)sum * Config.volume / 128.0f);
}

void GBA_SoundGeneratePair() {
  if (Config.sound_mute) return;
  if (GBA_SampleRing.free_pairs.load(std::memory_order_relaxed) <= 0) return;
  if (!GBA_Sound.master_enable) {
    SampleRing_Push(GBA_SampleRing, 0, 0);
    return;
  }
  int left = 0, right = 0;
  for (int n = 0; n < 4; n++) {
    GBA_ToneChannel& c = GBA_Sound.ch[n];
    if (!c.on || !(Config.channels_enabled & (1 << n))) continue;
    int s = n < 2 ? square_sample(c) : n == 2 ? wave_sample(c) : noise_sample(c);
    left += s * c.left_volume;
    right += s * c.right_volume;
    c.pair_count++;
  }
  // The tone channels at 25 %, 50 % or 100 % (ratio 3 is prohibited and silent).
  static const int psg_quarters[4] = {1, 2, 4, 0};
  left = left * psg_quarters[GBA_Sound.psg_ratio] >> 2;
  right = right * psg_quarters[GBA_Sound.psg_ratio] >> 2;
  for (int f = 0; f < 2; f++) {
    const GBA_SoundFifo& fifo = GBA_Sound.fifo[f];
    if (!fifo.playing || !(Config.channels_enabled & (0x10 << f))) continue;
    left += fifo.sample * fifo.left_volume * 256;
    right += fifo.sample * fifo.right_volume * 256;
  }
  SampleRing_Push(GBA_SampleRing, scale(left), scale(right));
}

// ---- The 256 Hz tick ----

static void envelope_step(int n) {
  GBA_ToneChannel& c = GBA_Sound.ch[n];
  if (!c.envelope_active || c.envelope_period == 0) return;
  if (c.envelope_countdown != 0) {
    c.envelope_countdown--;
    return;
  }
  c.envelope_countdown = c.envelope_period * 4;
  if (c.envelope_increase) {
    if (c.envelope_volume > 14) c.envelope_active = false;
    else c.envelope_volume++;
  } else {
    if (c.envelope_volume == 0) c.envelope_active = false;
    else c.envelope_volume--;
  }
  update_volumes(n);
}

static void tick() {
  for (int n = 0; n < 4; n++) {
    GBA_ToneChannel& c = GBA_Sound.ch[n];
    if (!c.on) continue;
    if (n == 2) {
      // Channel 3's counter runs whether or not length is enabled.
      if (c.length_counter != 0) c.length_counter--;
      else if (c.length_enable) switch_off(n);
    } else if (c.length_enable) {
      if (c.length_counter != 0) c.length_counter--;
      else switch_off(n);
    }
  }
  for (int n : {0, 1, 3})
    if (GBA_Sound.ch[n].on) envelope_step(n);
  GBA_ToneChannel& c1 = GBA_Sound.ch[0];
  if (c1.on && GBA_Sound.sweep_time != 0) {
    if (GBA_Sound.sweep_countdown != 0) {
      GBA_Sound.sweep_countdown--;
    } else {
      GBA_Sound.sweep_countdown = GBA_Sound.sweep_time * 2;
      int delta = GBA_Sound.sweep_shadow >> GBA_Sound.sweep_shift;
      GBA_Sound.sweep_shadow += GBA_Sound.sweep_add ? delta : -delta;
      // A sweep past the top of the 11-bit range silences the channel, as on hardware.
      if (GBA_Sound.sweep_shadow > 2047) switch_off(0);
      else c1.frequency_hz = tone_frequency_hz(GBA_Sound.sweep_shadow);
    }
  }
}

int32_t GBA_SoundClocks(int32_t clocks) {
  GBA_Sound.tick_clocks += clocks;
  if (GBA_Sound.initialised) {
    GBA_Sound.sample_clocks += clocks;
    // Keep the ring about half full: sample a little slower when it holds more.
    int buffered = GBA_SampleRing.buffered_pairs.load(std::memory_order_relaxed);
    int period = buffered > GBA_SAMPLE_RING_PAIRS / 2 ? 771 : 751;
    while (GBA_Sound.sample_clocks > period) {
      GBA_Sound.sample_clocks -= period;
      GBA_SoundGeneratePair();
    }
  }
  while (GBA_Sound.tick_clocks >= GBA_SOUND_TICK_CLOCKS) {
    GBA_Sound.tick_clocks -= GBA_SOUND_TICK_CLOCKS;
    if (GBA_Sound.master_enable) tick();
  }
  return GBA_SOUND_TICK_CLOCKS - GBA_Sound.tick_clocks;
}

// ---- Register writes ----

static void build_wave_table() {
  int played = GBA_Sound.wave_bank;
  int first = GBA_Sound.wave_two_banks ? played ^ 1 : played;
  for (int half = 0; half < 2; half++) {
    const uint8_t* bank = GBA_Sound.wave_ram[half == 0 ? first : played];
    for (int k = 0; k < 16; k++) {
      GBA_Sound.wave_table[half * 32 + 2 * k] = (int8_t)((bank[k] >> 4) * 16 - 127);
      GBA_Sound.wave_table[half * 32 + 2 * k + 1] = (int8_t)((bank[k] & 0xF) * 16 - 127);
    }
  }
}

static void start_envelope(GBA_ToneChannel& c, uint16_t reg) {
  c.envelope_volume = reg >> 12;
  c.envelope_period = (reg >> 8) & 7;
  c.envelope_increase = (reg & 0x0800) != 0;
  c.envelope_active = true;
  c.envelope_countdown = c.envelope_period * 4;
}

static void envelope_change(int n, uint16_t value) {
  GBA_ToneChannel& c = GBA_Sound.ch[n];
  if (!c.on) return;
  if (c.envelope_active && c.envelope_period == 0) c.envelope_volume = (c.envelope_volume + 1) & 15;
  else if (!(value & 0x0800)) c.envelope_volume = (c.envelope_volume + 2) & 15;
  update_volumes(n);
}

static void trigger(int n) {
  GBA_ToneChannel& c = GBA_Sound.ch[n];
  c.on = true;
  if (n == 0) {
    uint16_t sweep = GBA_Sound.sound1cnt_l;
    GBA_Sound.sweep_shadow = c.frequency;
    GBA_Sound.sweep_time = (sweep >> 4) & 7;
    GBA_Sound.sweep_countdown = GBA_Sound.sweep_time * 2;
    GBA_Sound.sweep_add = !(sweep & 0x0008);
    GBA_Sound.sweep_shift = sweep & 7;
    start_envelope(c, GBA_Sound.sound1cnt_h);
  } else if (n == 1) {
    start_envelope(c, GBA_Sound.sound2cnt_l);
  } else if (n == 3) {
    start_envelope(c, GBA_Sound.sound4cnt_l);
  }
  update_volumes(n);
  set_status(n, true);
}

static void trigger_wave() {
  set_status(2, true);
  build_wave_table();
  GBA_Sound.ch[2].pair_count = 0;
  GBA_Sound.ch[2].on = true;
}

static void fifo_reset(GBA_SoundFifo& f) {
  f.count = f.read_pos = f.write_pos = 0;
  memset(f.ring, 0, sizeof f.ring);
}

static void fifo_push(GBA_SoundFifo& f, uint16_t value, bool high_half) {
  int base = f.write_pos + (high_half ? 2 : 0);
  f.ring[base % GBA_FIFO_BYTES] = (uint8_t)value;
  f.ring[(base + 1) % GBA_FIFO_BYTES] = (uint8_t)(value >> 8);
  f.count += 2;
  if (f.count > GBA_FIFO_BYTES) f.count = GBA_FIFO_BYTES;  // a full ring keeps its last bytes
  if (high_half) f.write_pos = (f.write_pos + 4) % GBA_FIFO_BYTES;
}

static void write_soundcnt_h(uint16_t v) {
  GBA_Sound.psg_ratio = v & 3;
  GBA_SoundFifo& a = GBA_Sound.fifo[0];
  GBA_SoundFifo& b = GBA_Sound.fifo[1];
  a.volume = (v & SOUNDCNT_H_A_FULL) ? 2 : 1;
  b.volume = (v & SOUNDCNT_H_B_FULL) ? 2 : 1;
  a.left_volume = (v & SOUNDCNT_H_A_LEFT) ? a.volume : 0;
  a.right_volume = (v & SOUNDCNT_H_A_RIGHT) ? a.volume : 0;
  b.left_volume = (v & SOUNDCNT_H_B_LEFT) ? b.volume : 0;
  b.right_volume = (v & SOUNDCNT_H_B_RIGHT) ? b.volume : 0;
  a.timer = (v & SOUNDCNT_H_A_TIMER) ? 1 : 0;
  b.timer = (v & SOUNDCNT_H_B_TIMER) ? 1 : 0;
  if (v & SOUNDCNT_H_A_RESET) fifo_reset(a);
  if (v & SOUNDCNT_H_B_RESET) fifo_reset(b);
}

static void power_on() {
  for (GBA_SoundFifo& f : GBA_Sound.fifo) {
    f.sample = 0;
    fifo_reset(f);
  }
  GBA_Sound.sweep_time = 0;
  for (int n : {0, 1, 3}) GBA_Sound.ch[n].envelope_active = false;
  GBA_Sound.wave_enable = false;
  for (GBA_ToneChannel& c : GBA_Sound.ch) c.length_enable = false;
  GBA_Sound.master_enable = true;
}

static const uint32_t tone_registers[] = {
    GBA_IO_SOUND1CNT_L, GBA_IO_SOUND1CNT_H, GBA_IO_SOUND1CNT_X, GBA_IO_SOUND2CNT_L, GBA_IO_SOUND2CNT_H,
    GBA_IO_SOUND3CNT_L, GBA_IO_SOUND3CNT_H, GBA_IO_SOUND3CNT_X, GBA_IO_SOUND4CNT_L, GBA_IO_SOUND4CNT_H,
};

void GBA_SoundRegisterWrite(uint32_t address, uint16_t v) {
  uint32_t o = address & 0x3FF;
  if (!GBA_Sound.master_enable) {
    if (o == GBA_IO_SOUNDCNT_X && (v & SOUNDCNT_X_MASTER)) power_on();
    return;
  }
  GBA_SoundState& S = GBA_Sound;
  switch (o) {
    case GBA_IO_SOUND1CNT_L:
      S.sound1cnt_l = v;
      break;
    case GBA_IO_SOUND1CNT_H:
    case GBA_IO_SOUND2CNT_L: {
      int n = o == GBA_IO_SOUND1CNT_H ? 0 : 1;
      S.ch[n].length_counter = (64 - (v & 0x3F)) * 4;
      S.ch[n].duty = (v >> 6) & 3;
      if (n == 0) S.sound1cnt_h = v;
      else S.sound2cnt_l = v;
      envelope_change(n, v);
      break;
    }
    case GBA_IO_SOUND1CNT_X:
    case GBA_IO_SOUND2CNT_H: {
      int n = o == GBA_IO_SOUND1CNT_X ? 0 : 1;
      S.ch[n].frequency = v & 0x7FF;
      S.ch[n].frequency_hz = tone_frequency_hz(S.ch[n].frequency);
      S.ch[n].length_enable = (v & 0x4000) != 0;
      if (v & 0x8000) trigger(n);
      break;
    }
    case GBA_IO_SOUND3CNT_L:
      S.wave_two_banks = (v & 0x0020) != 0;
      S.wave_bank = (v >> 6) & 1;
      if (v & 0x0080) {
        set_status(2, true);
        build_wave_table();
        S.ch[2].pair_count = 0;
        S.ch[2].frequency_hz = tone_frequency_hz(S.ch[2].frequency);
        S.wave_enable = true;
      } else {
        S.wave_enable = false;
        S.ch[2].on = false;
        set_status(2, false);
      }
      break;
    case GBA_IO_SOUND3CNT_H: {
      static const int levels[4] = {0, 15, 7, 3};
      S.ch[2].length_counter = (256 - (v & 0xFF)) * 4;
      S.wave_level = (v & 0x8000) ? 12 : levels[(v >> 13) & 3];
      update_volumes(2);
      break;
    }
    case GBA_IO_SOUND3CNT_X:
      S.ch[2].frequency = v & 0x7FF;
      if (S.wave_enable) S.ch[2].frequency_hz = tone_frequency_hz(S.ch[2].frequency);
      S.ch[2].length_enable = (v & 0x4000) != 0;
      if ((v & 0x8000) && S.wave_enable) trigger_wave();
      break;
    case GBA_IO_SOUND4CNT_L:
      S.ch[3].length_counter = (64 - (v & 0x3F)) * 4;
      S.sound4cnt_l = v;
      break;
    case GBA_IO_SOUND4CNT_H: {
      static const uint32_t ratios[8] = {0x100000, 0x80000, 0x40000, 0x2AAAB, 0x20000, 0x1999A, 0x15555, 0x12492};
      int s = (v >> 4) & 0xF;
      S.noise_7bit = (v & 0x0008) != 0;
      if (s >= 14) {
        S.ch[3].frequency_hz = 0;
        break;
      }
      uint32_t f = ratios[v & 7] >> (s + 1);
      S.ch[3].frequency_hz = f > 0x40000 ? 0x40000 : f;
      S.ch[3].length_enable = (v & 0x4000) != 0;
      if (v & 0x8000) trigger(3);
      break;
    }
    case GBA_IO_SOUNDCNT_L:
      S.right_level = v & 7;
      S.left_level = (v >> 4) & 7;
      S.routing = v >> 8;
      update_all_volumes();
      break;
    case GBA_IO_SOUNDCNT_H:
      write_soundcnt_h(v);
      break;
    case GBA_IO_SOUNDCNT_X:
      if (!(v & SOUNDCNT_X_MASTER)) {
        for (uint32_t r : tone_registers) GBA_SoundRegisterWrite(0x04000000u | r, 0);
        GBA_SoundRegisterWrite(0x04000000u | GBA_IO_SOUNDCNT_L, 0);
        GBA_SoundRegisterWrite(0x04000000u | GBA_IO_SOUNDCNT_H, 0);
        for (int n = 0; n < 4; n++) switch_off(n);
        S.fifo[0].playing = S.fifo[1].playing = false;
        S.master_enable = false;
      }
      break;
    case GBA_IO_SOUNDBIAS:
      break;
    case GBA_IO_FIFO_A:
    case GBA_IO_FIFO_A + 2:
    case GBA_IO_FIFO_B:
    case GBA_IO_FIFO_B + 2:
      fifo_push(S.fifo[o >= GBA_IO_FIFO_B ? 1 : 0], v, (o & 2) != 0);
      break;
    default:
      if (o >= GBA_IO_WAVE_RAM && o <= GBA_IO_WAVE_RAM + 0xE) {
        // The CPU reaches the bank that is not playing.
        uint8_t* bank = S.wave_ram[S.wave_bank ^ 1];
        bank[o - GBA_IO_WAVE_RAM] = (uint8_t)v;
        bank[o - GBA_IO_WAVE_RAM + 1] = (uint8_t)(v >> 8);
        break;
      }
      Debug_DebugMsg("GBA Sound: [%08x]=%04x (?)\n", (unsigned)address, (unsigned)v);
      GBA_CPUExitRequest = true;
      break;
  }
}

void GBA_SoundFifoTimerOverflow(int timer) {
  for (int f = 0; f < 2; f++) {
    GBA_SoundFifo& fifo = GBA_Sound.fifo[f];
    if (fifo.timer != timer) continue;
    if (fifo.count > 0) {
      fifo.count--;
      fifo.sample = (int8_t)fifo.ring[fifo.read_pos];
      fifo.read_pos = (fifo.read_pos + 1) % GBA_FIFO_BYTES;
      fifo.playing = true;
    } else {
      fifo.playing = false;
    }
    if (fifo.count <= 16) GBA_DMASoundFifoRequest(f == 0, f == 1);
  }
}

int GBA_SoundChannelVolume(int channel) {
  if (channel < 1 || channel > 4) return 0;
  return channel_volume(channel - 1);
}

// ---- The ring ----

void GBA_SoundResetBuffer() { SampleRing_Reset(GBA_SampleRing); }

void GBA_SoundFillBuffer(uint8_t* buffer, int bytes) {
  if (Config.sound_mute && bytes > 0) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
  SampleRing_Fill(GBA_SampleRing, buffer, bytes);
}

void GBA_SoundInit() {
  GBA_Sound = GBA_SoundState{};
  SampleRing_Start(GBA_SampleRing);
  GBA_Sound.initialised = true;
  for (uint32_t r : tone_registers) GBA_SoundRegisterWrite(0x04000000u | r, 0);
  GBA_SoundRegisterWrite(0x04000000u | GBA_IO_SOUNDCNT_L, 0);
  GBA_SoundRegisterWrite(0x04000000u | GBA_IO_SOUNDCNT_X, 0);
  GBA_SoundRegisterWrite(0x04000000u | GBA_IO_SOUNDBIAS, 0);
  // The master enable is off, so this only leaves the value in the register.
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_SOUNDCNT_H, 0x880E);
  for (int n = 0; n < 4; n++) {
    switch_off(n);
    GBA_Sound.ch[n].length_enable = false;
  }
  GBA_Sound.fifo[0].playing = GBA_Sound.fifo[1].playing = false;
  for (int bank = 0; bank < 2; bank++)
    for (int k = 0; k < 16; k++) GBA_Sound.wave_ram[bank][k] = (k & 1) ? 0xFF : 0x00;
}
