// The platform operations without a window: boxes go to stderr (and never block),
// time comes from the monotonic clock. The audio device is in audio_headless.cpp.
#include <time.h>

#include <cstdio>

#include "shell/platform.h"

void Platform_MessageBox(const char* text, const char* caption, int) {
  fprintf(stderr, "[%s] %s\n", caption, text);
}

static uint64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint32_t Platform_TimeMs() { return (uint32_t)(monotonic_ns() / 1000000ull); }
void Platform_SleepMs(uint32_t) {}
uint64_t Platform_CounterNow() { return monotonic_ns(); }
uint64_t Platform_CounterFrequency() { return 1000000000ull; }

void Platform_Present(const uint32_t*, int, int, float, float, int) {}
void Platform_SetTitle(const char*) {}
int Platform_OpenFileDialog(std::string&) { return 0; }
int Platform_PumpEvents() { return 1; }
void Platform_WaitEvents(uint32_t) {}
