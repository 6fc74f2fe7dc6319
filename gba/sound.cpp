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

// The channels' status bits live in SOUNDCNT_X's I/O slot, where reads find them.
static void update_status() {
  uint16_t& x = GBA_IOReg(GBA_IO_SOUNDCNT_X);
  uint16_t status = 0;
  for (int n = 0; n < 4; n++)
    if (GBA_Sound.psg.ch[n].on) status |= (uint16_t)(1 << n);
  x = (uint16_t)((x & ~0x000F) | status);
}

// The tone channels' share per channel unit: 25 %, 50 % or 100 % (ratio 3 is
// prohibited and silent); a full channel swings about +-3300 at 100 %.
static void update_psg_gain() {
  static const int psg_quarters[4] = {1, 2, 4, 0};
  GB_Psg& p = GBA_Sound.psg;
  p.level_gain = 27.8f * (float)psg_quarters[GBA_Sound.psg_ratio] / 4.0f;
  p.channel_mask = Config.channels_enabled & 15;
  GB_PsgUpdateGains(p, GBA_Sound.synth);
}

// Where the current device step ends, in the synthesizer's clocks.
static uint32_t now_clocks() { return (GBA_Sound.psg.time << 2) + (uint32_t)GBA_Sound.clock_carry; }

// Brings each FIFO's share of the output to its current sample.
static void update_fifo_outputs() {
  for (int f = 0; f < 2; f++) {
    GBA_SoundFifo& fifo = GBA_Sound.fifo[f];
    bool heard = fifo.playing && GBA_Sound.master_enable && (Config.channels_enabled & (0x10 << f));
    float left = heard ? (float)(fifo.sample * fifo.left_volume * 128) : 0;
    float right = heard ? (float)(fifo.sample * fifo.right_volume * 128) : 0;
    if (left == fifo.output[0] && right == fifo.output[1]) continue;
    SoundSynth_AddDelta(GBA_Sound.synth, now_clocks(), left - fifo.output[0], right - fifo.output[1]);
    fifo.output[0] = left;
    fifo.output[1] = right;
  }
}

// ---- Clocks ----

static void end_block() {
  SoundSynth_EndBlock(GBA_Sound.synth, GBA_Sound.psg.time << 2, GBA_SampleRing, Config.volume / 128.0f,
                      !Config.sound_mute);
  GBA_Sound.psg.time = 0;
}

int32_t GBA_SoundClocks(int32_t clocks) {
  GBA_SoundState& S = GBA_Sound;
  if (S.psg.channel_mask != (Config.channels_enabled & 15)) update_psg_gain();
  int32_t total = S.clock_carry + clocks;
  uint32_t psg_clocks = (uint32_t)total >> 2;
  while (psg_clocks > 0) {
    uint32_t run = PSG_FRAME_SEQUENCER_CLOCKS - S.psg.time;
    if (run > psg_clocks) run = psg_clocks;
    GB_PsgRun(S.psg, S.synth, run);
    psg_clocks -= run;
    // Each block ends with a frame-sequencer step: the GBA's 512 Hz has no DIV.
    if (S.psg.time == PSG_FRAME_SEQUENCER_CLOCKS) {
      GB_PsgFrameSequencerStep(S.psg, S.synth);
      update_status();
      end_block();
    }
  }
  S.clock_carry = total & 3;
  // The FIFOs took their bytes at timer overflows, which end the device steps.
  if (S.fifo_changed) {
    S.fifo_changed = false;
    update_fifo_outputs();
  }
  return (int32_t)((PSG_FRAME_SEQUENCER_CLOCKS - S.psg.time) << 2) - S.clock_carry;
}

// ---- Register writes ----

static void psg_write(int reg, uint8_t value) { GB_PsgWrite(GBA_Sound.psg, GBA_Sound.synth, reg, value); }

// A halfword of the tone registers as the GB registers it holds: the low byte first,
// so a trigger in the high byte sees the new frequency.
static void psg_write16(int low_reg, int high_reg, uint16_t value) {
  psg_write(low_reg, (uint8_t)value);
  psg_write(high_reg, (uint8_t)(value >> 8));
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
  update_psg_gain();
  update_fifo_outputs();
}

static void power_on() {
  for (GBA_SoundFifo& f : GBA_Sound.fifo) {
    f.sample = 0;
    fifo_reset(f);
  }
  GBA_Sound.master_enable = true;
  psg_write(PSG_NR52, PSG_NR52_POWER);
}

static void power_off() {
  GBA_SoundState& S = GBA_Sound;
  psg_write(PSG_NR52, 0);
  write_soundcnt_h(0);
  S.fifo[0].playing = S.fifo[1].playing = false;
  S.master_enable = false;
  update_fifo_outputs();
  update_status();
}

void GBA_SoundRegisterWrite(uint32_t address, uint16_t v) {
  uint32_t o = address & 0x3FF;
  if (!GBA_Sound.master_enable) {
    if (o == GBA_IO_SOUNDCNT_X && (v & SOUNDCNT_X_MASTER)) power_on();
    return;
  }
  GBA_SoundState& S = GBA_Sound;
  switch (o) {
    case GBA_IO_SOUND1CNT_L:
      psg_write(PSG_NR10, (uint8_t)(v & 0x7F));
      break;
    case GBA_IO_SOUND1CNT_H:
      psg_write16(PSG_NR11, PSG_NR12, v);
      break;
    case GBA_IO_SOUND1CNT_X:
      psg_write16(PSG_NR13, PSG_NR14, v);
      break;
    case GBA_IO_SOUND2CNT_L:
      psg_write16(PSG_NR21, PSG_NR22, v);
      break;
    case GBA_IO_SOUND2CNT_H:
      psg_write16(PSG_NR23, PSG_NR24, v);
      break;
    case GBA_IO_SOUND3CNT_L:
      psg_write(PSG_NR30, (uint8_t)(v & 0xE0));
      break;
    case GBA_IO_SOUND3CNT_H:
      psg_write16(PSG_NR31, PSG_NR32, (uint16_t)(v & 0xE0FF));  // bit 15: 75 %
      break;
    case GBA_IO_SOUND3CNT_X:
      psg_write16(PSG_NR33, PSG_NR34, v);
      break;
    case GBA_IO_SOUND4CNT_L:
      psg_write16(PSG_NR41, PSG_NR42, v);
      break;
    case GBA_IO_SOUND4CNT_H:
      psg_write16(PSG_NR43, PSG_NR44, v);
      break;
    case GBA_IO_SOUNDCNT_L:
      psg_write16(PSG_NR50, PSG_NR51, (uint16_t)(v & 0xFF77));
      break;
    case GBA_IO_SOUNDCNT_H:
      write_soundcnt_h(v);
      break;
    case GBA_IO_SOUNDCNT_X:
      if (!(v & SOUNDCNT_X_MASTER)) power_off();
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
        int offset = (int)(o - GBA_IO_WAVE_RAM);
        psg_write(PSG_WAVE + offset, (uint8_t)v);
        psg_write(PSG_WAVE + offset + 1, (uint8_t)(v >> 8));
        break;
      }
      Debug_DebugMsg("GBA Sound: [%08x]=%04x (?)\n", (unsigned)address, (unsigned)v);
      GBA_CPUExitRequest = true;
      break;
  }
  update_status();
}

void GBA_SoundFifoTimerOverflow(int timer) {
  for (int f = 0; f < 2; f++) {
    GBA_SoundFifo& fifo = GBA_Sound.fifo[f];
    if (fifo.timer != timer) continue;
    GBA_Sound.fifo_changed = true;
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
  const GB_Psg& p = GBA_Sound.psg;
  if (channel != 3) return p.ch[channel - 1].volume;
  static const int levels[4] = {0, 15, 7, 3};
  uint8_t nr32 = p.regs[PSG_NR32];
  return (nr32 & PSG_NR32_75_PERCENT) ? 12 : levels[(nr32 >> 5) & 3];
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
  SoundSynth_Init(GBA_Sound.synth, GBA_SOUND_CLOCK_HZ);
  GBA_Sound.initialised = true;
  GB_Psg& p = GBA_Sound.psg;
  p.time_shift = 2;  // four CPU clocks per channel clock
  GB_PsgReset(p, PSG_AGB, false);
  update_psg_gain();
  // The master enable is off, so this only leaves the value in the register.
  GBA_IORegisterWrite16(0x04000000u | GBA_IO_SOUNDCNT_H, 0x880E);
  for (int bank = 0; bank < 2; bank++)
    for (int k = 0; k < 16; k++) p.wave_ram[bank * 16 + k] = (k & 1) ? 0xFF : 0x00;
  update_status();
}
