// What sound costs the GB machine. A ROM runs with the sound unit clocked as usual and
// with its clock calls dropped (the unit still takes register writes); the difference
// is the share of emulation time the sound takes. The link wraps GB_SoundClocks for
// that (bench/CMakeLists.txt). Then the unit alone, all four channels at high
// pitches: its cost per emulated second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "gb/gb.h"
#include "gb/sound.h"
#include "shell/config.h"

static bool sound_clocked = true;
// The processor's time stamps spent inside the unit's clock calls, in the run with them.
static uint64_t ticks_inside;

static uint64_t ticks() {
#if defined(__x86_64__)
  return __builtin_ia32_rdtsc();
#else
  return (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
#endif
}

// The linker's names for GB_SoundClocks(int) itself and for the calls to it.
extern "C" void __real__Z14GB_SoundClocksi(int clocks);
extern "C" void __wrap__Z14GB_SoundClocksi(int clocks) {
  if (!sound_clocked) return;
  const uint64_t start = ticks();
  __real__Z14GB_SoundClocksi(clocks);
  ticks_inside += ticks() - start;
}

struct Speed {
  double fps;      // by the wall clock
  double cpu_fps;  // by the process's processor time, which a busy machine's other work
                   // does not add to (it still slows the caches and the clock)
  double inside;   // the share of the run's time stamps spent inside the unit's calls
};

static double process_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static Speed run(const char* rom, int hardware, bool clocked, int frames) {
  Config.hardware_type = hardware;
  sound_clocked = clocked;
  if (!GB_RomLoad(rom)) {
    printf("could not load %s\n", rom);
    exit(1);
  }
  std::vector<uint8_t> buffer(4 * 400);
  uint64_t owed = 0;
  auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_seconds();
  ticks_inside = 0;
  const uint64_t ticks_start = ticks();
  for (int f = 0; f < frames; f++) {
    while (!GB_FrameDone) GB_CPUStep();
    GB_FrameDone = 0;
    // Drain as the audio device would, a frame behind.
    owed += 70224ull * 22050;
    int pairs = (int)(owed / 4194304);
    owed -= (uint64_t)pairs * 4194304;
    GB_SoundFillBuffer(buffer.data(), pairs * 4);
  }
  const double inside = 100.0 * (double)ticks_inside / (double)(ticks() - ticks_start);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_seconds = process_seconds() - cpu_start;
  GB_RomClose(0);
  sound_clocked = true;
  return {frames / seconds, frames / cpu_seconds, inside};
}

// The share of the time the sound takes, from the speeds with and without it.
static double share(double on, double off) { return 100.0 * (1.0 / on - 1.0 / off) / (1.0 / on); }

int main(int argc, char** argv) {
  std::vector<const char*> roms;
  for (int i = 1; i < argc; i++) roms.push_back(argv[i]);
  if (roms.empty()) {
    roms.push_back(BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb");
    roms.push_back(BRINDLECAST_BENCH_ROMS "/sound_busy.gb");
  }
  const int frames = 3600, rounds = 7;
  for (const char* rom : roms) {
    FILE* f = fopen(rom, "rb");
    if (!f) {
      printf("%s: not there, left out\n", rom);
      continue;
    }
    fclose(f);
    printf("%s, %d frames\n", rom, frames);
    run(rom, HW_GB, true, frames / 4);  // warm-up: the first run of a process is slower
    for (int hw : {HW_GB, HW_GBC}) {
      // Alternated, the order swapped every round so that a machine growing busier or
      // quieter favours neither; the best of the rounds, and the median of each round's
      // pair, so that a busy moment counts less.
      double on = 0, off = 0, cpu_on = 0, cpu_off = 0;
      std::vector<double> paired, inside;
      for (int round = 0; round < rounds; round++) {
        Speed a, b;
        if (round & 1) {
          b = run(rom, hw, true, frames);
          a = run(rom, hw, false, frames);
        } else {
          a = run(rom, hw, false, frames);
          b = run(rom, hw, true, frames);
        }
        off = std::max(off, a.fps);
        on = std::max(on, b.fps);
        cpu_off = std::max(cpu_off, a.cpu_fps);
        cpu_on = std::max(cpu_on, b.cpu_fps);
        paired.push_back(share(b.fps, a.fps));
        inside.push_back(b.inside);
      }
      std::sort(paired.begin(), paired.end());
      std::sort(inside.begin(), inside.end());
      printf("%-4s sound fps=%.0f  without the sound unit fps=%.0f  sound's share of the time=%.1f%%"
             "  (median of the %d rounds %.1f%%, by processor time %.1f%%)\n",
             hw == HW_GB ? "DMG" : "GBC", on, off, share(on, off), rounds, paired[paired.size() / 2],
             share(cpu_on, cpu_off));
      // Timed from within one run, the figure a busy machine moves least; it leaves out
      // what the unit's work costs the rest of the emulation (caches, branch history).
      printf("     time inside the sound unit's calls: %.1f%% (median of the rounds)\n", inside[inside.size() / 2]);
    }
  }

  // The unit alone: all four channels playing high notes (the noise at its fastest
  // clock), a second of emulated time at a time.
  Config.hardware_type = HW_GB;
  // Any cartridge will do to power the machine up: the first one that loads.
  bool loaded = false;
  for (const char* rom : roms) {
    FILE* f = fopen(rom, "rb");
    if (!f) continue;
    fclose(f);
    if ((loaded = GB_RomLoad(rom) != 0)) break;
  }
  if (!loaded) {
    printf("no ROM to power the machine up with\n");
    return 1;
  }
  const uint8_t writes[][2] = {{0x24, 0x77}, {0x25, 0xFF}, {0x11, 0x80}, {0x12, 0xF0}, {0x13, 0xE0},
                               {0x14, 0x87}, {0x16, 0x40}, {0x17, 0xF0}, {0x18, 0xC0}, {0x19, 0x87},
                               {0x1A, 0x80}, {0x1C, 0x20}, {0x1D, 0x00}, {0x1E, 0x87}, {0x21, 0xF0},
                               {0x22, 0x00}, {0x23, 0x80}};
  for (const auto& w : writes) GB_SoundRegisterWrite((uint16_t)(0xFF00 | w[0]), w[1]);
  const int seconds_emulated = 20;
  std::vector<uint8_t> buffer(4 * 4096);
  auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < seconds_emulated * 64; s++) {
    for (int k = 0; k < 4194304 / 64; k += 4096) GB_SoundClocks(4096);
    GB_SoundFillBuffer(buffer.data(), 4 * GB_SampleRing.buffered_pairs.load());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("four channels at high pitches: %.2f ms per emulated second (%.2f%% of real time)\n",
         seconds * 1e3 / seconds_emulated, 100.0 * seconds / seconds_emulated);
  GB_RomClose(0);
  return 0;
}
