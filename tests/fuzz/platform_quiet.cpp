// The platform operations for the fuzz targets: like the headless runner's, but the
// message boxes (thousands a second under fuzzing) are dropped unless FUZZ_VERBOSE
// is set in the environment, and there is no audio device.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "shell/platform.h"

void Platform_MessageBox(const char* text, const char* caption, int) {
  static const bool verbose = getenv("FUZZ_VERBOSE") != nullptr;
  if (verbose) fprintf(stderr, "[%s] %s\n", caption, text);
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
int Platform_AudioOpen(int, int, Platform_AudioFillFn) { return 0; }
void Platform_AudioClose() {}
void Platform_Present(const uint32_t*, int, int, float, float, int) {}
void Platform_SetTitle(const char*) {}
int Platform_OpenFileDialog(std::string&) { return 0; }
int Platform_PumpEvents() { return 1; }
void Platform_WaitEvents(uint32_t) {}
