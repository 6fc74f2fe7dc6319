// The audio output stream (see audio.h). The device-facing state is touched only by
// Sound_Open/Sound_Close (with the device closed) and by the device's callback.
#include "shell/audio.h"

#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gb/sound.h"
#include "gba/gba.h"
#include "gba/sound.h"
#include "shell/config.h"
#include "shell/rom.h"
#include "shell/statesections.h"

std::atomic<int> Sound_EnableFlag{1};
std::atomic<int> Sound_FastForwardHeld{0};

struct SoundStream {
  uint8_t* buffers[SOUND_BUFFER_COUNT];  // each buffer_bytes long, kept between plays
  int buffer_bytes;
  int refill_index;  // the buffer being played now, refilled once it has played out
  int play_offset;   // bytes of it already handed to the device
  Platform_AudioFillFn fill;
  int open;
};
static SoundStream stream;

int Sound_BufferBytes(int length_ms) {
  int bytes = ((length_ms * SOUND_RATE_HZ) / 1000 * 4) / 3;
  // Whole stereo frames only, or the last bytes of every buffer would never be written.
  return bytes & ~3;
}

static void release_buffers() {
  for (int i = 0; i < SOUND_BUFFER_COUNT; i++) {
    free(stream.buffers[i]);
    stream.buffers[i] = nullptr;
  }
}

// Going silent (pause, fast forward, the window in the background, no machine) fades
// out from the last pair played instead of stopping dead, and the sound coming back
// after such a cut fades in: neither makes a click. Audio thread only (and
// Sound_Close, with the device closed).
enum { SOUND_FADE_PAIRS = 256 };  // about 12 ms
struct SoundFade {
  int16_t last[2];  // the last pair played
  int cut;          // the sound was faded out and has not come back yet
};
static SoundFade fade;

static void put_pair(uint8_t* at, int16_t left, int16_t right) {
  const int16_t pair[2] = {left, right};
  memcpy(at, pair, 4);
}

static void fade_out(uint8_t* buffer, int bytes) {
  memset(buffer, 0, (size_t)bytes);
  if (fade.last[0] == 0 && fade.last[1] == 0) return;
  const int pairs = bytes / 4, n = pairs < SOUND_FADE_PAIRS ? pairs : SOUND_FADE_PAIRS;
  for (int i = 0; i < n; i++) {
    float k = 1.0f - (float)(i + 1) / (float)n;
    put_pair(buffer + 4 * i, (int16_t)((float)fade.last[0] * k), (int16_t)((float)fade.last[1] * k));
  }
  fade.last[0] = fade.last[1] = 0;
  fade.cut = 1;
}

// A buffer just filled from a ring: faded in after a cut; its last pair remembered.
static void played(uint8_t* buffer, int bytes) {
  const int pairs = bytes / 4;
  if (pairs == 0) return;
  if (fade.cut) {
    const int n = pairs < SOUND_FADE_PAIRS ? pairs : SOUND_FADE_PAIRS;
    for (int i = 0; i < n; i++) {
      int16_t pair[2];
      memcpy(pair, buffer + 4 * i, 4);
      float k = (float)(i + 1) / (float)n;
      put_pair(buffer + 4 * i, (int16_t)((float)pair[0] * k), (int16_t)((float)pair[1] * k));
    }
    fade.cut = 0;
  }
  memcpy(fade.last, buffer + 4 * (pairs - 1), 4);
}

void Sound_Close() {
  if (stream.open) Platform_AudioClose();
  fade = SoundFade{};  // the device's thread is done with it
  stream.open = 0;
  stream.fill = nullptr;
  release_buffers();
}

int Sound_IsOpen() { return stream.open; }

int Sound_Open(Platform_AudioFillFn fill, int length_ms) {
  Sound_Close();
  if (length_ms < 50) length_ms = 50;
  if (length_ms > 250) length_ms = 250;
  stream.buffer_bytes = Sound_BufferBytes(length_ms);
  for (int i = 0; i < SOUND_BUFFER_COUNT; i++) {
    stream.buffers[i] = (uint8_t*)calloc(1, (size_t)stream.buffer_bytes);
    if (!stream.buffers[i]) {
      release_buffers();
      return 0;
    }
  }
  stream.fill = fill;
  // The three buffers are queued at once, each filled before it is queued.
  for (int i = 0; i < SOUND_BUFFER_COUNT; i++) stream.fill(stream.buffers[i], stream.buffer_bytes);
  stream.refill_index = 0;
  stream.play_offset = 0;
  if (!Platform_AudioOpen(SOUND_RATE_HZ, stream.buffer_bytes, Sound_DevicePull)) {
    stream.fill = nullptr;
    release_buffers();
    return 0;
  }
  stream.open = 1;
  return 1;
}

void Sound_DevicePull(uint8_t* out, int bytes) {
  if (!stream.fill) {
    memset(out, 0, (size_t)bytes);
    return;
  }
  while (bytes > 0) {
    uint8_t* buffer = stream.buffers[stream.refill_index];
    int n = stream.buffer_bytes - stream.play_offset;
    if (n > bytes) n = bytes;
    memcpy(out, buffer + stream.play_offset, (size_t)n);
    out += n;
    bytes -= n;
    stream.play_offset += n;
    if (stream.play_offset == stream.buffer_bytes) {
      // Played out: refill it and queue it behind the other two. A fill that finds
      // the ring short leaves it as it was, so its old sound plays again.
      stream.fill(buffer, stream.buffer_bytes);
      stream.refill_index = (stream.refill_index + 1) % SOUND_BUFFER_COUNT;
      stream.play_offset = 0;
    }
  }
}

void Sound_Fill(uint8_t* buffer, int bytes) {
  if (Sound_EnableFlag.load(std::memory_order_relaxed) &&
      !Sound_FastForwardHeld.load(std::memory_order_relaxed) && !Emulation_Paused) {
    int mode = SystemMode;
    if (mode == SYSTEM_GBA || mode == SYSTEM_GB) {
      SampleRing& ring = mode == SYSTEM_GBA ? GBA_SampleRing : GB_SampleRing;
      // Only this thread takes pairs out, so the fill will find at least these.
      const bool fresh =
          Config.sound_mute || ring.buffered_pairs.load(std::memory_order_acquire) >= bytes / 4;
      if (mode == SYSTEM_GBA)
        GBA_SoundFillBuffer(buffer, bytes);
      else
        GB_SoundFillBuffer(buffer, bytes);
      if (fresh) played(buffer, bytes);
      return;
    }
  }
  fade_out(buffer, bytes);
}

void Sound_StreamSave(std::vector<uint8_t>& out) {
  State_Put32(out, (uint32_t)stream.buffer_bytes);
  State_Put32(out, (uint32_t)stream.refill_index);
  State_Put32(out, (uint32_t)stream.play_offset);
  for (int i = 0; i < SOUND_BUFFER_COUNT; i++)
    if (stream.buffers[i]) State_PutBytes(out, stream.buffers[i], (size_t)stream.buffer_bytes);
}

int Sound_StreamLoad(const uint8_t* data, size_t size) {
  if (!stream.open || size < 12) return 0;
  const uint32_t bytes = State_Get32(data), index = State_Get32(data + 4), offset = State_Get32(data + 8);
  if (bytes != (uint32_t)stream.buffer_bytes || index >= SOUND_BUFFER_COUNT || offset > bytes ||
      size != 12 + (size_t)bytes * SOUND_BUFFER_COUNT)
    return 0;
  for (int i = 0; i < SOUND_BUFFER_COUNT; i++)
    memcpy(stream.buffers[i], data + 12 + (size_t)i * bytes, bytes);
  stream.refill_index = (int)index;
  stream.play_offset = (int)offset;
  return 1;
}
