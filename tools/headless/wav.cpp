// The WAV recorder of the headless runner (see wav.h).
#include "tools/headless/wav.h"

#include <cstdio>
#include <cstring>

#include "shell/audio.h"
#include "tools/headless/audio_headless.h"

// Turns emulated time into sample pairs pulled from the headless audio device, then wraps pairs in
// a WAV image. Begin must come first, as it resets the debt and reads the buffer size that Advance
// and Finish test. Advance adds to the debt and pays it in whole buffers; Finish pays the rest.
// The debt is scaled by clock_hz, so that rate must stay the same throughout a recording.
void Wav_RecordBegin(WavRecorder& r) {
  r.samples.clear();
  r.owed = 0;
  r.owed_rate = 0;
  r.buffer_bytes = Headless_AudioBufferBytes();
}

static void pull_pairs(WavRecorder& r, size_t pairs) {
  size_t at = r.samples.size();
  r.samples.resize(at + pairs * 2);
  Headless_AudioPull((uint8_t*)&r.samples[at], (int)(pairs * 4));
}

void Wav_RecordAdvance(WavRecorder& r, uint64_t clocks, uint64_t clock_hz) {
  if (r.buffer_bytes <= 0 || clock_hz == 0) return;
  // Kept scaled by the clock rate so no fraction of a pair is ever lost.
  r.owed += clocks * SOUND_RATE_HZ;
  // At 1000000 Hz with a 2048-byte buffer this is 512 * 1000000, which 22050 per clock reaches
  // after 23220 clocks.
  const uint64_t buffer = (uint64_t)(r.buffer_bytes / 4) * clock_hz;
  while (r.owed >= buffer) {
    pull_pairs(r, (size_t)(r.buffer_bytes / 4));
    r.owed -= buffer;
  }
  r.owed_rate = clock_hz;
}

void Wav_RecordFinish(WavRecorder& r) {
  if (r.buffer_bytes <= 0 || r.owed_rate == 0) return;
  // Rounds down, so a last fraction of a pair is dropped.
  size_t pairs = (size_t)(r.owed / r.owed_rate);
  if (pairs) pull_pairs(r, pairs);
  r.owed = 0;
}

// Low byte first, as RIFF requires, whatever the host's byte order.
static void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
static void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
static void put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)tag[i]);
}

std::vector<uint8_t> Wav_Encode(const int16_t* samples, size_t pairs, int rate_hz) {
  const uint32_t data_bytes = (uint32_t)(pairs * 4);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  put_tag(out, "RIFF");
  // Counts what follows this field: the 44-byte header less its first 8, plus the data.
  put32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);  // format chunk size
  put16(out, 1);   // PCM
  put16(out, 2);   // channels
  put32(out, (uint32_t)rate_hz);
  put32(out, (uint32_t)rate_hz * 4);  // bytes per second
  put16(out, 4);                      // block alignment
  put16(out, 16);                     // bits per sample
  put_tag(out, "data");
  put32(out, data_bytes);
  for (size_t i = 0; i < pairs * 2; i++) put16(out, (uint16_t)samples[i]);
  return out;
}

int Wav_Save(const char* path, const int16_t* samples, size_t pairs, int rate_hz) {
  std::vector<uint8_t> image = Wav_Encode(samples, pairs, rate_hz);
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  bool ok = fwrite(image.data(), 1, image.size(), f) == image.size();
  // fclose comes first in the expression so the file is closed even after a short write; its
  // result also catches a failed final flush.
  ok = fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}
