// The GBA sound unit: four tone/noise channels (the Game Boy's, with its channel
// rules from gb/sound_channels.h), the Direct Sound FIFOs A and B, the mixer and the
// sample ring drained by the audio stream (GBA_SoundFillBuffer, gba.h).
#pragma once
#include <cstdint>

#include "gb/sound_channels.h"
#include "shell/samplering.h"

enum {
  GBA_SAMPLE_RING_PAIRS = SAMPLE_RING_PAIRS,
  GBA_SAMPLE_RATE = GB_SOUND_RATE_HZ,
  GBA_SOUND_TICK_CLOCKS = 0x10000,  // length, envelope and sweep run at 256 Hz
  GBA_FIFO_BYTES = 128,
};

extern SampleRing GBA_SampleRing;

struct GBA_SoundFifo {
  uint8_t ring[GBA_FIFO_BYTES];   // queued signed samples
  int write_pos, read_pos;        // wrap at 128
  int count;                      // bytes queued
  int8_t sample;                  // the byte playing now
  bool playing;                   // a byte was there at the last timer overflow
  int timer;                      // timer 0 or 1 clocks this FIFO
  int left_volume, right_volume;  // 1 (50 %) or 2 (100 %) where SOUNDCNT_H routes it, else 0
};

struct GBA_SoundState {
  bool initialised;             // GBA_SoundInit has run since the program started
  bool master_enable;           // SOUNDCNT_X bit 7 as the unit sees it
  int left_level, right_level;  // SOUNDCNT_L bits 4-6 and 0-2
  uint16_t routing;             // SOUNDCNT_L bits 8-15: channels 1-4 right, then left
  int psg_ratio;                // SOUNDCNT_H bits 0-1
  GB_SoundChannel ch[4];        // the Game Boy's channels 1-4
  GB_SoundSweep sweep;          // channel 1
  uint16_t sound1cnt_l, sound1cnt_h, sound2cnt_l, sound4cnt_l;  // read at the next trigger
  bool wave_enable;                                             // SOUND3CNT_L bit 7
  bool wave_two_banks;                                          // bit 5
  int wave_bank;                                                // bit 6: the bank played
  int wave_level;                                               // output level factor 0, 3, 7, 12 or 15
  uint8_t wave_ram[2][16];                                      // the two banks of wave RAM
  int8_t wave_table[64];                                        // the samples played, built at the trigger
  bool noise_7bit;                                              // SOUND4CNT_H bit 3
  GBA_SoundFifo fifo[2];                                        // Direct Sound A and B
  int32_t tick_clocks;                                          // towards the next 256 Hz tick
  int32_t sample_clocks;                                        // towards the next pair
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
