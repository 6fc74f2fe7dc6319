// Emulated frames per second of the GBA machine, the emulation loop alone (no picture
// conversion, no sound output): arm.gba, which ends on a branch to itself after its
// first frame, and our CPU-heavy program cpu_bench.gba (tests/roms/gba), which repeats
// CRC-32s, a sort and BIOS calls in ARM and Thumb code forever.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gba/gba.h"
#include "gba/memory.h"
#include "shell/config.h"
#include "shell/files.h"
#include "tests/roms/gba/checks.h"

// Where tests/roms/gba.cmake builds our program: beside this executable.
static std::string OwnProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "roms/gba/cpu_bench.gba";
  path[n] = 0;
  std::string dir(path);
  return dir.substr(0, dir.rfind('/')) + "/roms/gba/cpu_bench.gba";
}

static void Run(const char* label, const std::string& rom, int frames, bool own) {
  FileData f = File_LoadQuiet(rom.c_str());
  if (!f.data) {
    printf("%-10s could not load %s\n", label, rom.c_str());
    return;
  }
  GBA_SetBiosPresent(0);
  GBA_RomLoad(nullptr, 0, f.data, f.size);
  free(f.data);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) {
    GBA_SetKeyInput(0x3FF);
    GBA_KeypadCheck();
    GBA_RunFrame();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-10s frames=%d seconds=%.3f fps=%.0f", label, frames, seconds, frames / seconds);
  if (own)
    printf("  (%u rounds of computations)\n",
           GBA_MemPeek32(GBA_CHECKS_ADDRESS + offsetof(gba_checks, rounds)));
  else
    printf("  (r12=%08X)\n", GBA_GetRegister(12));
  GBA_RomClose(0);
}

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 3600;
  Config_SetDefaults();
  printf("GBA, %d frames each\n", frames);
  Run("arm.gba", BRINDLECAST_GBA_TESTROMS "/arm/arm.gba", frames, false);
  Run("cpu_bench", argc > 2 ? argv[2] : OwnProgram(), frames, true);
  return 0;
}
