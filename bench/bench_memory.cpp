// Peak memory of the headless runner on our own programs: each ROM runs in a process
// of its own, as a player's would, and the table shows that process's maximum resident
// set size (what `/usr/bin/time -f %M` reports), the lowest and the median of a few
// runs: where the program and its libraries land in memory varies from run to run.
//   bench_memory [FRAMES] [RUNS] [ROM...]
// Without ROMs: the GBA programs of build/roms/gbadev, our GB programs of
// build/bench/roms, and cpu_instrs.gb (monochrome and as a GBC) when the public test
// ROMs are there. Nothing here asserts a figure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct Case {
  std::string label, rom, hardware;
};

static bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The child's peak in KB, or -1 when it did not run to a normal end.
static long peak_kb(const Case& c, int frames) {
  std::string frame_text = std::to_string(frames);
  std::vector<const char*> args = {BRINDLECAST_HEADLESS, c.rom.c_str(), "--frames", frame_text.c_str(), "--quiet"};
  if (!c.hardware.empty()) {
    args.push_back("--hardware");
    args.push_back(c.hardware.c_str());
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int failed = posix_spawn(&pid, BRINDLECAST_HEADLESS, &actions, nullptr, (char* const*)args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 1200;
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  std::vector<Case> cases;
  for (int i = 3; i < argc; i++) cases.push_back({argv[i], argv[i], ""});
  if (cases.empty()) {
    for (const char* name : {"cpubound", "picture", "scene", "busywait", "dsound", "armbound"})
      cases.push_back({std::string(name) + ".gba", BRINDLECAST_GBADEV_ROMS "/" + std::string(name) + ".gba", ""});
    for (const char* name : {"cpu_bound", "gbc_stat_dma", "sound_busy"})
      cases.push_back({std::string(name) + ".gb", BRINDLECAST_BENCH_ROMS "/" + std::string(name) + ".gb", ""});
    const std::string cpu_instrs = BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb";
    cases.push_back({"cpu_instrs.gb", cpu_instrs, ""});
    cases.push_back({"cpu_instrs.gb as GBC", cpu_instrs, "GBC"});
  }
  printf("Peak memory of brindlecast-headless, %d frames, %d runs each\n", frames, runs);
  for (const Case& c : cases) {
    if (!exists(c.rom)) {
      printf("%-22s not built or not there: %s\n", c.label.c_str(), c.rom.c_str());
      continue;
    }
    std::vector<long> kb;
    for (int r = 0; r < runs; r++) {
      long k = peak_kb(c, frames);
      if (k < 0) break;
      kb.push_back(k);
    }
    if ((int)kb.size() < runs) {
      printf("%-22s did not run to its end\n", c.label.c_str());
      continue;
    }
    std::sort(kb.begin(), kb.end());
    printf("%-22s max_rss_kb lowest=%ld median=%ld\n", c.label.c_str(), kb.front(), kb[kb.size() / 2]);
  }
  return 0;
}
