// The GBA sound unit: four tone/noise channels (the Game Boy's, the code of
// gb/sound_channels.h behind the GBA's register layout), the Direct Sound FIFOs A and
// B, the mixer and the band-limited output into the sample ring drained by the audio
// stream (GBA_SoundFillBuffer, gba.h).
#pragma once
#include <cstdint>
#include <type_traits>

#include "gb/sound_channels.h"
#include "shell/samplering.h"
#include "shell/soundsynth.h"

enum {
  GBA_SAMPLE_RING_PAIRS = SAMPLE_RING_PAIRS,
  GBA_SAMPLE_RATE = SOUND_SYNTH_RATE_HZ,
  GBA_SOUND_CLOCK_HZ = 16777216,
  GBA_SOUND_BLOCK_CLOCKS = 32768,  // one frame-sequencer step (512 Hz) per output block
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
  float output[2];                // what the FIFO adds to each side of the output now
};

struct GBA_SoundState {
  bool initialised;       // GBA_SoundInit has run since the program started
  bool master_enable;     // SOUNDCNT_X bit 7 as the unit sees it
  int psg_ratio;          // SOUNDCNT_H bits 0-1
  GB_Psg psg;             // the Game Boy's channels 1-4 with their frame sequencer
  SoundSynth synth;       // the band-limited output of the current block
  GBA_SoundFifo fifo[2];  // Direct Sound A and B
  int32_t clock_carry;    // CPU clocks short of a whole channel clock (4 CPU clocks)
  bool fifo_changed;      // a FIFO took its next byte during the current device step
};
static_assert(std::is_trivially_copyable_v<GBA_SoundState>);
extern GBA_SoundState GBA_Sound;

// Clears the unit and the ring, leaves SOUNDCNT_H = 0x880E in the I/O store (load).
void GBA_SoundInit();
// Advances the unit; returns the clocks to its next frame-sequencer step.
int32_t GBA_SoundClocks(int32_t clocks);
// Called by the bus after storing a sound register (0x060-0x0A6).
void GBA_SoundRegisterWrite(uint32_t address, uint16_t value);
// Prescaler-counted overflow of timer 0 or 1: the FIFOs clocked by it play a byte.
void GBA_SoundFifoTimerOverflow(int timer);
// Current envelope volume of channel 1, 2 or 4, channel 3's output level factor, else 0.
int GBA_SoundChannelVolume(int channel);
