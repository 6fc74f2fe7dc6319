// The Game Boy's four sound channels (square with sweep, square, wave, noise), their
// frame sequencer and registers, clocked as the hardware clocks them. The GB sound unit
// and the GBA's tone channels both use this code: the GBA reaches the same circuit
// through its own register layout and adds a second wave bank.
//
// Every change of a channel's output is reported to the band-limited synthesizer at the
// clock it happens (shell/soundsynth.h). Clocks are the GB's 4194304 Hz clock; the GBA
// divides its CPU clock by four first.
#pragma once
#include <cstdint>
#include <type_traits>

#include "shell/soundsynth.h"

enum GB_PsgModel {
  PSG_DMG = 0,  // monochrome models and the Super Game Boys
  PSG_CGB = 1,  // Game Boy Color (and a GB cartridge in a GBA)
  PSG_AGB = 2,  // the GBA's own sound mode: no DACs, two wave banks
};

// Register indexes: the low byte of the GB's FF10-FF3F addresses.
enum {
  PSG_NR10 = 0x10,
  PSG_NR11,
  PSG_NR12,
  PSG_NR13,
  PSG_NR14,
  PSG_NR21 = 0x16,
  PSG_NR22,
  PSG_NR23,
  PSG_NR24,
  PSG_NR30 = 0x1A,
  PSG_NR31,
  PSG_NR32,
  PSG_NR33,
  PSG_NR34,
  PSG_NR41 = 0x20,
  PSG_NR42,
  PSG_NR43,
  PSG_NR44,
  PSG_NR50 = 0x24,
  PSG_NR51,
  PSG_NR52,
  PSG_WAVE = 0x30,  // 0x30-0x3F
  PSG_REGS = 0x40,
  PSG_FRAME_SEQUENCER_CLOCKS = 8192,  // 512 Hz
  PSG_NRX4_TRIGGER = 0x80,
  PSG_NRX4_LENGTH_ENABLE = 0x40,
  PSG_NR52_POWER = 0x80,
  PSG_NR30_DAC = 0x80,
  PSG_NR30_TWO_BANKS = 0x20,   // GBA: 64 samples from both banks
  PSG_NR30_BANK = 0x40,        // GBA: the bank played
  PSG_NR32_75_PERCENT = 0x80,  // GBA: the wave at three quarters
};

struct GB_PsgChannel {
  bool on;                  // generating (NR52's status bit)
  bool dac;                 // NRx2 & 0xF8 (channel 3: NR30 bit 7); off forces the channel off
  bool length_enable;       // NRx4 bit 6
  int length;               // length steps left; 0: expired (a trigger reloads the maximum)
  int frequency;            // 11-bit period value (channel 4: unused)
  int32_t timer;            // clocks to the waveform's next step
  int digital;              // the generator's output, 0-15
  float analog;             // the output: 2 x digital - the channel's range (0 when off); a mean
                            // over a window for fast noise and very high tones, kept unrounded
  float left_gain;          // the channel's share of the left output per analog unit
  float right_gain;         // the same for the right
  int volume;               // envelope volume 0-15 (channels 1, 2, 4)
  int envelope_period;      // 0-7 (0: the envelope stands still)
  int envelope_timer;       // frame-sequencer envelope steps to its next step
  bool envelope_up;         // NRx2 bit 3
  bool envelope_done;       // ran into 0 or 15
  int duty;                 // NRx1 bits 6-7 (squares)
  int duty_pos;             // 0-7 (squares)
  int wave_pos;             // 0-31, or 0-63 with the GBA's two banks
  uint8_t wave_byte;        // the sample byte read last
  int64_t wave_read_clock;  // when the wave channel last read its byte (clock)
  uint16_t lfsr;            // the noise shift register, 15 bits
  int32_t noise_window;     // noise faster than the output: clocks into the current window
  float noise_sum;          // and the clocks its output was high in them
};

// Period, direction and shift are read from NR10 when they are used.
struct GB_PsgSweep {
  bool enabled;  // set at the trigger when NR10's period or shift is not 0
  bool negated;  // a subtraction was calculated since the trigger
  int timer;     // sweep steps to the next calculation
  int shadow;    // the frequency the sweep works on
};

struct GB_Psg {
  int model;               // GB_PsgModel
  bool power;              // NR52 bit 7
  int fs_step;             // the frame-sequencer step that runs next, 0-7
  uint8_t regs[PSG_REGS];  // the register bytes as written (NR52: bit 7 only)
  uint8_t wave_ram[32];    // 16 bytes (GB), or two banks of 16 (GBA)
  int wave_bank;           // GBA: the bank played (the CPU reaches the other)
  bool wave_two_banks;     // GBA: both banks play, 64 samples
  GB_PsgChannel ch[4];
  GB_PsgSweep sweep;  // channel 1
  uint32_t time;      // clocks into the synthesizer's current block
  int time_shift;     // synthesizer clocks per PSG clock, as a shift (GBA: 2)
  int64_t clock;      // clocks since power-up (wave RAM access timing)
  float level_gain;   // output per analog unit and master level step (the machine's mix)
  int channel_mask;   // bit n: channel n+1 is heard (the channels_enabled setting)
};
static_assert(std::is_trivially_copyable_v<GB_Psg>);

// Power-up: every register 0, the wave RAM kept, the unit switched on or off.
void GB_PsgReset(GB_Psg& p, int model, bool power);
// Runs the four channels for `clocks` (no frame-sequencer step in between).
void GB_PsgRun(GB_Psg& p, SoundSynth& s, uint32_t clocks);
// One 512 Hz step: length at steps 0, 2, 4, 6, sweep at 2 and 6, envelope at 7.
void GB_PsgFrameSequencerStep(GB_Psg& p, SoundSynth& s);
// A register write (PSG_NR10-PSG_NR52, wave RAM) and read, with the hardware's masks.
void GB_PsgWrite(GB_Psg& p, SoundSynth& s, int reg, uint8_t value);
uint8_t GB_PsgRead(const GB_Psg& p, int reg);
// Recomputes every channel's left and right gains (NR50, NR51, level_gain,
// channel_mask); a change is heard at the current time.
void GB_PsgUpdateGains(GB_Psg& p, SoundSynth& s);
// The output of all channels now as (left, right), in synthesizer units.
void GB_PsgOutputLevel(const GB_Psg& p, float& left, float& right);
// A record from outside (a save state) that this code can run: every field that
// indexes a table or shifts in range, every level a number.
bool GB_PsgValid(const GB_Psg& p);
// GBC PCM12/PCM34: the digital outputs of channels 1 and 2, 3 and 4.
uint8_t GB_PsgDigitalOutputs(const GB_Psg& p, int first_channel);
