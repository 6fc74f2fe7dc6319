// --wav for the headless runner: drains the audio stream as a sound card would,
// 22050 pairs per second of emulated time, and writes what it played as a 16-bit
// stereo WAV file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct WavRecorder {
  std::vector<int16_t> samples;  // pairs played so far, left first
  uint64_t owed;                 // pairs owed to the device, times owed_rate
  uint64_t owed_rate;            // the clock rate of the running machine
  int buffer_bytes;              // the device's buffer (one stream buffer)
};

// Starts recording from the opened stream (Sound_Open through the headless device).
void Wav_RecordBegin(WavRecorder& r);
// After `clocks` of emulated time at `clock_hz`: pulls every whole device buffer
// the card would have played by now.
void Wav_RecordAdvance(WavRecorder& r, uint64_t clocks, uint64_t clock_hz);
// At the end: pulls the part of a buffer still owed, so the file lasts exactly as
// long as the run.
void Wav_RecordFinish(WavRecorder& r);

// The RIFF/WAVE image of `pairs` stereo 16-bit pairs at `rate_hz`.
std::vector<uint8_t> Wav_Encode(const int16_t* samples, size_t pairs, int rate_hz);
// Writes it; 1 on success.
int Wav_Save(const char* path, const int16_t* samples, size_t pairs, int rate_hz);
