// What the rewind history costs: emulated frames per second of a ROM with and without
// a snapshot every four frames (the desktop program's setting), runs alternating and
// the best of five kept for each, so the machine's noise cancels out; and what the
// history holds after the run.
//   bench_rewind [FRAMES] [ROM ...]   (default: our GB and GBA benchmark programs)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/files.h"
#include "shell/rewind.h"
#include "shell/rom.h"

static uint32_t present[PRESENT_PIXELS];

// Seconds for `frames` frames run as the frame loop runs them (picture converted,
// sound drained), with the history kept when `rewind` is set.
static double run(const std::string& rom, int frames, bool rewind, bool report = false) {
  if (!Rom_Load(rom.c_str())) return -1;
  Rewind_Configure(REWIND_DEFAULT_BUDGET_BYTES, REWIND_DEFAULT_INTERVAL_FRAMES);
  uint8_t audio[368 * 4];
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    if (SystemMode == SYSTEM_GBA) {
      GBA_SetKeyInput(0x3FF);
      GBA_KeypadCheck();
      GBA_RunFrame();
      GBA_ConvertScreen(present);
      GBA_SoundFillBuffer(audio, sizeof audio);
    } else {
      while (!GB_FrameDone) GB_CPUStep();
      GB_FrameDone = 0;
      GB_ConvertScreen(present);
      GB_SoundFillBuffer(audio, sizeof audio);
    }
    if (rewind) Rewind_FrameDone();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rewind && report) {
    RewindStats s = Rewind_Stats();
    printf("    history: %zu snapshots, %.1f s back, %.1f MB\n", s.snapshots, s.seconds,
           (double)s.bytes / (1024.0 * 1024.0));
  }
  Rom_Close(0);
  return seconds;
}

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 3600;
  std::vector<std::string> roms;
  for (int i = 2; i < argc; i++) roms.push_back(argv[i]);
  if (roms.empty()) {
    const std::string dir = File_ExecutableDirectory();
    roms = {dir + "/roms/gbadev/scene.gba", dir + "/roms/gbadev/dsound.gba", dir + "/bench/roms/cpu_bound.gb",
            dir + "/bench/roms/gbc_stat_dma.gb"};
  }
  Config_SetDefaults();
  printf("Rewind cost, %d frames, a snapshot every %d frames, best of 5\n", frames, REWIND_DEFAULT_INTERVAL_FRAMES);
  for (const std::string& rom : roms) {
    double plain = 1e9, with = 1e9;
    bool printed = false;
    for (int round = 0; round < 5; round++) {
      double a = run(rom, frames, false);
      if (a < 0) break;
      if (!printed) printf("%s\n", rom.c_str());
      printed = true;
      double b = run(rom, frames, true, round == 4);
      if (a < plain) plain = a;
      if (b < with) with = b;
    }
    if (!printed) {
      printf("%s: could not load\n", rom.c_str());
      continue;
    }
    printf("  plain fps=%.0f  rewind fps=%.0f  cost=%.1f %%  (%.1f us per frame)\n", frames / plain, frames / with,
           100.0 * (with - plain) / with, 1e6 * (with - plain) / frames);
  }
  return 0;
}
