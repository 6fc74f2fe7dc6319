// The GB sound unit: the four channels of sound_channels.h with their registers at
// FF10-FF3F, the frame sequencer clocked by DIV, and the band-limited output into the
// ring of stereo samples at 22050 pairs per second that the audio stream drains.
#pragma once
#include <cstdint>
#include <type_traits>

#include "gb/sound_channels.h"
#include "shell/samplering.h"
#include "shell/soundsynth.h"

void GB_SoundInit();  // at power-on and reset, after the I/O registers and DIV are set up
void GB_SoundEnd();
// Clocks of the single-speed clock (already halved by the CPU in double speed).
void GB_SoundClocks(int clocks);
// FF10-FF3F, after the devices have been brought up to date.
void GB_SoundRegisterWrite(uint16_t address, uint8_t value);
uint8_t GB_SoundRegisterRead(uint16_t address);
int GB_SoundMasterEnabled();  // NR52 bit 7 as the unit sees it
// GBC PCM12 (channels 1 and 2) and PCM34 (3 and 4): the channels' digital outputs.
uint8_t GB_SoundPCM12();
uint8_t GB_SoundPCM34();

// The producer side of the ring: appends one pair, or returns 0 when the ring is full.
int GB_SoundRingPush(int16_t left, int16_t right);

// GB_SoundResetBuffer and GB_SoundFillBuffer (the consumer side) are in gb/gb.h.

enum {
  GB_SOUND_RING_PAIRS = SAMPLE_RING_PAIRS,
  GB_SOUND_RING_VALUES = SAMPLE_RING_VALUES,
  GB_SOUND_CLOCK_HZ = 4194304,
  GB_SOUND_BLOCK_CLOCKS = 8192,  // clocks between hand-overs of finished samples, at least
  // A full channel (volume 15, NR50 level 7) swings about +-13300 at volume 128.
  GB_SOUND_LEVEL_GAIN = 111,
};

extern SampleRing GB_SampleRing;

struct GB_SoundState {
  int initialised;   // GB_SoundInit has run since the program started
  GB_Psg psg;        // channels, frame sequencer and registers
  SoundSynth synth;  // the band-limited output of the current block
};
static_assert(std::is_trivially_copyable_v<GB_SoundState>);
extern GB_SoundState GB_Sound;
