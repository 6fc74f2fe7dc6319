// The GBA sound unit. The tone channels follow the Game Boy unit's model; the two
// FIFOs play one signed byte per overflow of their timer and ask DMA 1/2 for more
// when half empty.
#include "gba/sound.h"

#include <cstring>

#include "gba/cpu.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "shell/config.h"
#include "shell/console.h"

SampleRing GBA_SampleRing;
GBA_SoundState GBA_Sound;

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
  if (on)
    status_bits() |= (uint16_t)(1 << n);
  else
    status_bits() &= (uint16_t) ~(1 << n);
}

static int channel_volume(int n) { return n == 2 ? GBA_Sound.wave_level : GBA_Sound.ch[n].envelope_volume; }

static void update_volumes(int n) {
  GB_SoundRoute(GBA_Sound.ch[n], n, channel_volume(n), GBA_Sound.routing, GBA_Sound.left_level,
                GBA_Sound.right_level);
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
  GB_SoundMixChannels(GBA_Sound.ch, GBA_Sound.wave_table, 64, GBA_Sound.noise_7bit, Config.channels_enabled,
                      left, right);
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

// Out of line: GBA_SoundClocks runs at every device step and this only at 256 Hz, so
// its registers stay off the common path.
[[gnu::noinline]] static void tick() {
  for (int n = 0; n < 4; n++) {
    GB_SoundChannel& c = GBA_Sound.ch[n];
    if (!c.on) continue;
    if (GB_SoundLengthTick(c, n == 2)) {
      switch_off(n);
      continue;
    }
    if (n != 2 && GB_SoundEnvelopeTick(c)) update_volumes(n);
    if (n == 0 && GB_SoundSweepTick(GBA_Sound.sweep, c)) switch_off(0);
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

// The 64 samples played: with two banks the other bank first, then the selected one.
static void build_wave_table() {
  int played = GBA_Sound.wave_bank;
  int first = GBA_Sound.wave_two_banks ? played ^ 1 : played;
  GB_WaveUnpack(GBA_Sound.wave_ram[first], GBA_Sound.wave_table);
  GB_WaveUnpack(GBA_Sound.wave_ram[played], GBA_Sound.wave_table + 32);
}

static void envelope_change(int n, uint16_t value) {
  GB_SoundChannel& c = GBA_Sound.ch[n];
  if (!c.on) return;
  if (c.envelope_active && c.envelope_period == 0)
    c.envelope_volume = (c.envelope_volume + 1) & 15;
  else if (!(value & 0x0800))
    c.envelope_volume = (c.envelope_volume + 2) & 15;
  update_volumes(n);
}

static void trigger(int n) {
  GB_SoundChannel& c = GBA_Sound.ch[n];
  c.on = true;
  if (n == 0) {
    GB_SoundStartSweep(GBA_Sound.sweep, GBA_Sound.sound1cnt_l, c.frequency);
    GB_SoundStartEnvelope(c, GBA_Sound.sound1cnt_h >> 8u);
  } else if (n == 1) {
    GB_SoundStartEnvelope(c, GBA_Sound.sound2cnt_l >> 8u);
  } else if (n == 3) {
    GB_SoundStartEnvelope(c, GBA_Sound.sound4cnt_l >> 8u);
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
  int a_volume = (v & SOUNDCNT_H_A_FULL) ? 2 : 1;  // 100 % or 50 %
  int b_volume = (v & SOUNDCNT_H_B_FULL) ? 2 : 1;
  a.left_volume = (v & SOUNDCNT_H_A_LEFT) ? a_volume : 0;
  a.right_volume = (v & SOUNDCNT_H_A_RIGHT) ? a_volume : 0;
  b.left_volume = (v & SOUNDCNT_H_B_LEFT) ? b_volume : 0;
  b.right_volume = (v & SOUNDCNT_H_B_RIGHT) ? b_volume : 0;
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
  GBA_Sound.sweep.time = 0;
  for (int n : {0, 1, 3}) GBA_Sound.ch[n].envelope_active = false;
  GBA_Sound.wave_enable = false;
  for (GB_SoundChannel& c : GBA_Sound.ch) c.length_enable = false;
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
      S.ch[n].length_counter = GB_SoundLengthTicks(v);
      S.ch[n].duty = (v >> 6) & 3;
      if (n == 0)
        S.sound1cnt_h = v;
      else
        S.sound2cnt_l = v;
      envelope_change(n, v);
      break;
    }
    case GBA_IO_SOUND1CNT_X:
    case GBA_IO_SOUND2CNT_H: {
      int n = o == GBA_IO_SOUND1CNT_X ? 0 : 1;
      S.ch[n].frequency = v & 0x7FF;
      S.ch[n].frequency_hz = GB_ToneFrequencyHz(S.ch[n].frequency);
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
        S.ch[2].frequency_hz = GB_ToneFrequencyHz(S.ch[2].frequency);
        S.wave_enable = true;
      } else {
        S.wave_enable = false;
        S.ch[2].on = false;
        set_status(2, false);
      }
      break;
    case GBA_IO_SOUND3CNT_H:
      S.ch[2].length_counter = GB_WaveLengthTicks(v);
      S.wave_level = (v & 0x8000) ? 12 : GB_WaveLevel(v >> 13);  // bit 15: 75 %
      update_volumes(2);
      break;
    case GBA_IO_SOUND3CNT_X:
      S.ch[2].frequency = v & 0x7FF;
      if (S.wave_enable) S.ch[2].frequency_hz = GB_ToneFrequencyHz(S.ch[2].frequency);
      S.ch[2].length_enable = (v & 0x4000) != 0;
      if ((v & 0x8000) && S.wave_enable) trigger_wave();
      break;
    case GBA_IO_SOUND4CNT_L:
      S.ch[3].length_counter = GB_SoundLengthTicks(v);
      S.sound4cnt_l = v;
      break;
    case GBA_IO_SOUND4CNT_H:
      S.noise_7bit = (v & 0x0008) != 0;
      S.ch[3].frequency_hz = GB_NoiseFrequencyHz(v & 0xFF);
      if (S.ch[3].frequency_hz == 0) break;  // shifts 14 and 15: the write stops here
      S.ch[3].length_enable = (v & 0x4000) != 0;
      if (v & 0x8000) trigger(3);
      break;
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
