// What sound costs the GB machine: cpu_instrs.gb frames per second with sound made
// and drained at the device's rate, and with sound_mute set (no samples made).
// Also the cost of the sample generation alone, in nanoseconds per pair.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gb/gb.h"
#include "gb/sound.h"
#include "shell/config.h"

static double run(const char* rom, int hardware, int mute, int frames) {
  Config.hardware_type = hardware;
  Config.sound_mute = mute;
  if (!GB_RomLoad(rom)) {
    printf("could not load %s\n", rom);
    exit(1);
  }
  std::vector<uint8_t> buffer(4 * 400);
  uint64_t owed = 0;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    while (!GB_FrameDone) GB_CPUStep();
    GB_FrameDone = 0;
    // Drain as the audio device would, so the ring never fills and stops the mixer.
    owed += 70224ull * 22050;
    int pairs = (int)(owed / 4194304);
    owed -= (uint64_t)pairs * 4194304;
    GB_SoundFillBuffer(buffer.data(), pairs * 4);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  GB_RomClose(0);
  Config.sound_mute = 0;
  return frames / seconds;
}

int main(int argc, char** argv) {
  const char* rom = argc > 1 ? argv[1] : BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb";
  int frames = argc > 2 ? atoi(argv[2]) : 3600;
  printf("cpu_instrs.gb, %d frames\n", frames);
  run(rom, HW_GB, 0, frames / 4);  // warm-up: the first run of a process is slower
  for (int hw : {HW_GB, HW_GBC}) {
    // Alternated and the best of three, so the order and a busy moment count less.
    double on = 0, muted = 0;
    for (int round = 0; round < 3; round++) {
      muted = std::max(muted, run(rom, hw, 1, frames));
      on = std::max(on, run(rom, hw, 0, frames));
    }
    printf("%-4s sound on fps=%.0f  sound_mute fps=%.0f  difference=%.1f%%\n", hw == HW_GB ? "DMG" : "GBC",
           on, muted, 100.0 * (muted - on) / muted);
  }

  // Mixing alone: all four channels playing, one pair at a time, drained in chunks.
  Config.hardware_type = HW_GB;
  if (!GB_RomLoad(rom)) return 1;
  const uint8_t writes[][2] = {{0x24, 0x77}, {0x25, 0xFF}, {0x11, 0x80}, {0x12, 0xF0},
                               {0x13, 0xD6}, {0x14, 0x86}, {0x16, 0x40}, {0x17, 0xF0},
                               {0x18, 0x00}, {0x19, 0x85}, {0x1A, 0x80}, {0x1C, 0x20},
                               {0x1E, 0x84}, {0x21, 0xF0}, {0x22, 0x21}, {0x23, 0x80}};
  for (const auto& w : writes) GB_SoundRegisterWrite((uint16_t)(0xFF00 | w[0]), w[1]);
  const int pairs = 22050 * 200;
  std::vector<uint8_t> buffer(4 * 1024);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < pairs; i += 1024) {
    for (int k = 0; k < 1024; k++) GB_SoundGenerateSample();
    GB_SoundFillBuffer(buffer.data(), 4 * 1024);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("mixing: %.1f ns per pair, %.3f%% of a frame's time for a frame's 369 pairs\n",
         seconds * 1e9 / pairs, 100.0 * seconds / pairs * 369 / (1.0 / 59.73));
  GB_RomClose(0);
  return 0;
}
