// The GBA sound unit: four tone/noise channels, the Direct Sound FIFOs A and B, the
// mixer and the sample ring drained by the audio stream (GBA_SoundFillBuffer in gba.h).
#pragma once
#include <atomic>
#include <cstdint>

enum { GBA_SAMPLE_RING_PAIRS = 4096, GBA_SAMPLE_RATE = 22050 };

struct GBA_SampleRingState {
  int16_t samples[GBA_SAMPLE_RING_PAIRS * 2];  // stereo pairs, left first
  int write_index;                             // in values, wraps at 8192
  int read_index;
  std::atomic<int> buffered_pairs;  // shared with the audio thread
  std::atomic<int> free_pairs;
};
extern GBA_SampleRingState GBA_SampleRing;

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
