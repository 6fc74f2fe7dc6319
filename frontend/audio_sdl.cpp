// The platform audio device on SDL2: 16-bit stereo at the stream's rate, one device
// buffer per stream buffer. SDL calls the fill function on its own audio thread.
// Works with any SDL audio driver, including "disk" (writes the stream to a file)
// and "dummy" (discards it at the device's pace).
#include <SDL.h>

#include <cstring>

#include "shell/platform.h"

static SDL_AudioDeviceID audio_device;
static Platform_AudioFillFn audio_fill;
static bool audio_subsystem_started;

static void SDLCALL audio_callback(void*, Uint8* stream, int len) {
  Platform_AudioFillFn fill = audio_fill;
  if (fill)
    fill(stream, len);
  else
    memset(stream, 0, (size_t)len);
}

int Platform_AudioOpen(int rate_hz, int buffer_bytes, Platform_AudioFillFn fill) {
  Platform_AudioClose();
  if (!fill || buffer_bytes < 4) return 0;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    audio_subsystem_started = true;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = (Uint16)(buffer_bytes / 4);
  want.callback = audio_callback;
  // No changes allowed: SDL converts and rebuffers, so every callback asks for
  // exactly one stream buffer in our format whatever the hardware prefers.
  audio_fill = fill;
  audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio_device == 0) {
    audio_fill = nullptr;
    return 0;
  }
  SDL_PauseAudioDevice(audio_device, 0);
  return 1;
}

void Platform_AudioClose() {
  if (audio_device != 0) {
    // Waits for a running callback to return, so the fill function is free after this.
    SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
  }
  audio_fill = nullptr;
  if (audio_subsystem_started) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_started = false;
  }
}
