// The GB sound unit: four channels (square with sweep, square, wave, noise), their
// length counters, envelopes and sweep, the NR50/NR51/NR52 mixer, and the ring of
// stereo samples at 22050 pairs per second that the audio stream drains.
//
// Not a cycle-exact model: each channel counts the output samples made since its
// trigger and every sample computes the waveform position from that count and the
// channel's frequency in hertz. Register effects apply at the moment of the write.
#pragma once
#include <array>
#include <cstdint>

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
  GB_SOUND_RATE_HZ = 22050,
  GB_SOUND_RING_PAIRS = SAMPLE_RING_PAIRS,
  GB_SOUND_RING_VALUES = SAMPLE_RING_VALUES,
  GB_SOUND_TICK_CLOCKS = 16384,  // length/envelope/sweep: 256 Hz
};

extern SampleRing GB_SampleRing;

// Waveform tables, built at compile time in sound.cpp.
extern const std::array<int8_t, 4 * 32> GB_SquareDutyTable;  // two 16-step periods per duty
extern const std::array<uint8_t, 4096> GB_NoiseTable15;      // 32768 LFSR bits, bit 7 first
extern const std::array<uint8_t, 16> GB_NoiseTable7;         // 128 bits of the 7-bit LFSR
extern int8_t GB_WaveSamples[32];                            // channel 3's copy of wave RAM

// One channel's state as the mixer sees it.
struct GB_SoundChannel {
  int on;                // playing (NR52 status bit mirrors it)
  int length_counter;    // in 256 Hz ticks
  int length_enable;     // NRx4 bit 6
  uint32_t frequency_hz; // step frequency
  uint32_t sample_count; // output samples since the last restart
  int left_volume;       // channel volume x NR50 left level, 0 when not routed left
  int right_volume;
  // Square and noise channels.
  int duty;              // NRx1 bits 6-7 (squares)
  int frequency;         // 11-bit frequency register (tone channels)
  int envelope_volume;   // 0-15
  int envelope_active;
  int envelope_period;   // 0-7
  int envelope_increase;
  int envelope_countdown;
};

struct GB_SoundState {
  int initialised;       // GB_SoundInit has run since the program started
  int master_enable;     // NR52 bit 7
  int left_level;        // NR50 bits 4-6
  int right_level;       // NR50 bits 0-2
  int routing;           // NR51 routing flags
  GB_SoundChannel ch[4];
  // Channel 1 sweep.
  int sweep_time;        // NR10 bits 4-6
  int sweep_countdown;
  int sweep_add;         // NR10 bit 3 clear
  int sweep_shift;       // NR10 bits 0-2
  int sweep_shadow;      // shadow frequency
  // Channel 3.
  int wave_enable;       // NR30 bit 7
  int wave_level;        // output level factor 0, 15, 7 or 3
  // Channel 4.
  int noise_7bit;        // NR43 bit 3
  int tick_clocks;       // accumulator for the 256 Hz tick
  int sample_clocks;     // accumulator for the sample timing
};
extern GB_SoundState GB_Sound;
