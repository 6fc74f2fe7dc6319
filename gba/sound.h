// The GBA sound unit: four tone/noise channels (the Game Boy's, with the same
// sample-count model: no waveform position, the position computed for every pair from
// the pairs made since the channel's restart), the Direct Sound FIFOs A and B, the
// mixer and the sample ring drained by the audio stream (GBA_SoundFillBuffer, gba.h).
#pragma once
#include <cstdint>

#include "shell/samplering.h"

enum {
  GBA_SAMPLE_RING_PAIRS = SAMPLE_RING_PAIRS,
  GBA_SAMPLE_RATE = 22050,
  GBA_SOUND_TICK_CLOCKS = 0x10000,  // length, envelope and sweep run at 256 Hz
  GBA_FIFO_BYTES = 128,
};

extern SampleRing GBA_SampleRing;

struct GBA_ToneChannel {
  bool on;                 // playing (SOUNDCNT_X status bit mirrors it)
  int length_counter;      // in 256 Hz ticks
  bool length_enable;
  uint32_t frequency_hz;   // step frequency
  uint32_t pair_count;     // pairs made since the last restart
  int left_volume;         // channel volume x master level, 0 when not routed
  int right_volume;
  int duty;                // squares
  int frequency;           // 11-bit frequency register
  int envelope_volume;     // 0-15
  bool envelope_active;
  int envelope_period;     // 0-7
  bool envelope_increase;
  int envelope_countdown;
};

struct GBA_SoundFifo {
  uint8_t ring[GBA_FIFO_BYTES];
  int write_pos, read_pos;  // wrap at 128
  int count;                // bytes queued
  int8_t sample;            // the byte playing now
  bool playing;
  int timer;                // timer 0 or 1 clocks this FIFO
  int volume;               // 1 (50 %) or 2 (100 %)
  int left_volume, right_volume;
};

struct GBA_SoundState {
  bool initialised;
  bool master_enable;        // SOUNDCNT_X bit 7 as the unit sees it
  int left_level, right_level;  // SOUNDCNT_L bits 4-6 and 0-2
  uint16_t routing;          // SOUNDCNT_L bits 8-15: channels 1-4 right, then left
  int psg_ratio;             // SOUNDCNT_H bits 0-1
  GBA_ToneChannel ch[4];
  int sweep_time, sweep_countdown, sweep_shift;  // channel 1
  bool sweep_add;
  int sweep_shadow;
  uint16_t sound1cnt_l, sound1cnt_h, sound2cnt_l, sound4cnt_l;  // read at the next trigger
  bool wave_enable;          // SOUND3CNT_L bit 7
  bool wave_two_banks;       // bit 5
  int wave_bank;             // bit 6: the bank played
  int wave_level;            // output level factor 0, 3, 7, 12 or 15
  uint8_t wave_ram[2][16];
  int8_t wave_table[64];
  bool noise_7bit;
  GBA_SoundFifo fifo[2];
  int32_t tick_clocks;       // towards the next 256 Hz tick
  int32_t sample_clocks;     // towards the next pair
};
extern GBA_SoundState GBA_Sound;

// Clears the unit and the ring, leaves SOUNDCNT_H = 0x880E in the I/O store (load).
void GBA_SoundInit();
// Advances the unit; returns the clocks to the next 256 Hz tick.
int32_t GBA_SoundClocks(int32_t clocks);
// Called by the bus after storing a sound register (0x060-0x0A6).
void GBA_SoundRegisterWrite(uint32_t address, uint16_t value);
// Prescaler-counted overflow of timer 0 or 1: the FIFOs clocked by it play a byte.
void GBA_SoundFifoTimerOverflow(int timer);
// Current envelope volume of channel 1, 2 or 4, channel 3's output level factor, else 0.
int GBA_SoundChannelVolume(int channel);
// Mixes one pair into the ring (the clock path calls it; tests may too).
void GBA_SoundGeneratePair();
