// The GB sound unit: four channels (square with sweep, square, wave, noise), their
// length counters, envelopes and sweep, the NR50/NR51/NR52 mixer, and the ring of
// stereo samples at 22050 pairs per second that the audio stream drains. The channel
// rules and the model they follow are in sound_channels.h; register effects apply at
// the moment of the write.
#pragma once
#include <cstdint>

#include "gb/sound_channels.h"
#include "shell/samplering.h"

// The I/O write path calls these (GB_IORegisterWrite8 stores the byte first).
void GB_SoundInit();  // at power-on and reset, after the I/O registers are set up
void GB_SoundEnd();
// Clocks of the single-speed clock (already halved by the CPU in double speed).
void GB_SoundClocks(int clocks);
// FF10-FF14, FF16-FF1E, FF20-FF26, after the byte has been stored.
void GB_SoundRegisterWrite(uint16_t address, uint8_t value);
int GB_SoundMasterEnabled();  // NR52 bit 7 as the unit sees it
// Mixes one stereo pair into the ring (the clock path calls it; tests may too).
void GB_SoundGenerateSample();
// The producer side of the ring: appends one pair, or returns 0 when the ring is full.
int GB_SoundRingPush(int16_t left, int16_t right);

// GB_SoundResetBuffer and GB_SoundFillBuffer (the consumer side) are in gb/gb.h.

enum {
  GB_SOUND_RING_PAIRS = SAMPLE_RING_PAIRS,
  GB_SOUND_RING_VALUES = SAMPLE_RING_VALUES,
  GB_SOUND_TICK_CLOCKS = 16384,  // length/envelope/sweep: 256 Hz
};

extern SampleRing GB_SampleRing;

struct GB_SoundState {
  int initialised;        // GB_SoundInit has run since the program started
  int master_enable;      // NR52 bit 7
  int left_level;         // NR50 bits 4-6
  int right_level;        // NR50 bits 0-2
  int routing;            // NR51 routing flags
  uint8_t written[0x17];  // the bytes last written to FF10-FF26 (the core keeps its own)
  GB_SoundChannel ch[4];
  GB_SoundSweep sweep;  // channel 1
  // Channel 3.
  int wave_enable;          // NR30 bit 7
  int wave_level;           // output level factor 0, 15, 7 or 3
  int8_t wave_samples[32];  // wave RAM as samples, copied at the trigger
  // Channel 4.
  int noise_7bit;     // NR43 bit 3
  int tick_clocks;    // accumulator for the 256 Hz tick
  int sample_clocks;  // accumulator for the sample timing
};
extern GB_SoundState GB_Sound;
