// Emulated frames per second of the GB machine: cpu_instrs.gb for 3600 frames in
// DMG and in GBC mode, the emulation loop alone (no conversion, no sound output).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gb/gb.h"
#include "shell/config.h"

static std::string serial_text;
static void collect(uint8_t byte) { serial_text.push_back((char)byte); }

static void run(const char* label, int hardware, const char* rom, int frames) {
  Config.hardware_type = hardware;
  if (!GB_RomLoad(rom)) {
    printf("%-6s could not load %s\n", label, rom);
    return;
  }
  serial_text.clear();
  GB_SerialMonitor = collect;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    while (!GB_FrameDone) GB_CPUStep();
    GB_FrameDone = 0;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  GB_SerialMonitor = nullptr;
  bool passed = serial_text.find("Passed all tests") != std::string::npos;
  printf("%-6s frames=%d seconds=%.3f fps=%.0f  (%s)\n", label, frames, seconds, frames / seconds,
         passed ? "Passed all tests" : "not passed");
  GB_RomClose(0);
}

// bench_gb [ROM [FRAMES [DMG|GBC]]]: the third argument runs one mode alone (for
// profiling one mode under valgrind).
int main(int argc, char** argv) {
  const char* rom = argc > 1 ? argv[1] : BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb";
  int frames = argc > 2 ? atoi(argv[2]) : 3600;
  const std::string only = argc > 3 ? argv[3] : "";
  printf("%s, %d frames\n", rom, frames);
  if (only.empty() || only == "DMG") run("DMG", HW_GB, rom, frames);
  if (only.empty() || only == "GBC") run("GBC", HW_GBC, rom, frames);
  return 0;
}
