// The audio device without a sound card: Platform_AudioOpen remembers the callback
// and whoever drives the headless run pulls the stream through it.
#include "tools/headless/audio_headless.h"

#include <cstring>

#include "shell/platform.h"

static Platform_AudioFillFn device_fill;
static int device_buffer_bytes;
static int fail_open;

int Platform_AudioOpen(int, int buffer_bytes, Platform_AudioFillFn fill) {
  if (fail_open || !fill || buffer_bytes <= 0) return 0;
  device_fill = fill;
  device_buffer_bytes = buffer_bytes;
  return 1;
}

void Platform_AudioClose() {
  device_fill = nullptr;
  device_buffer_bytes = 0;
}

int Headless_AudioIsOpen() { return device_fill != nullptr; }
int Headless_AudioBufferBytes() { return device_buffer_bytes; }
void Headless_AudioFailOpen(int fail) { fail_open = fail; }

void Headless_AudioPull(uint8_t* out, int bytes) {
  if (device_fill)
    device_fill(out, bytes);
  else
    memset(out, 0, (size_t)bytes);
}
