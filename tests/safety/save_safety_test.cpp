// Save files survive the process being killed in the middle of writing them: the
// save writer writes a GB battery save (or a GBA flash save) in a loop, this test
// kills it with SIGKILL at random moments, and after every kill the file on disk must
// be one complete generation, never older than the one seen before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/safety/save_pattern.h"

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

// Starts the writer and waits for its "ready" line; returns its pid, or -1.
pid_t StartWriter(const char* machine, const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(SAVE_WRITER, SAVE_WRITER, machine, dir.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string line;
  struct pollfd p = {out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
    char c[64];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, (size_t)n);
  }
  close(out[0]);
  if (line.rfind("ready ", 0) != 0) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  return pid;
}

void KillWhileSaving(const char* machine, size_t save_bytes) {
  char pattern[] = "/tmp/brindlecast_save_safety_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, save = dir + "/game.sav";
  std::mt19937 random(12345);
  enum { KILLS = 25 };
  int64_t last = -1;
  int torn_temporaries = 0;
  for (int k = 0; k < KILLS; k++) {
    pid_t pid = StartWriter(machine, dir);
    ASSERT_GT(pid, 0) << "the save writer did not start";
    usleep(1000 + random() % 40000);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";

    std::vector<uint8_t> data = ReadWhole(save);
    int64_t generation = SaveSafety_Generation(data, save_bytes);
    ASSERT_GE(generation, 0) << "kill " << k << ": the save is not a complete generation (" << data.size()
                             << " bytes)";
    ASSERT_GE(generation, last) << "kill " << k << ": the save went back to an older generation";
    last = generation;
    if (std::filesystem::exists(save + ".tmp")) torn_temporaries++;
  }
  // Every restart writes at least one more generation before it reports ready.
  EXPECT_GE(last, KILLS);
  printf("%s: %d kills, last generation %lld, %d kills left a half-written temporary file\n", machine, KILLS,
         (long long)last, torn_temporaries);
  std::filesystem::remove_all(dir);
}

TEST(SaveSafety, GBBatterySaveIsOldOrNewAfterAKill) { KillWhileSaving("gb", SAVE_SAFETY_GB_BYTES); }

TEST(SaveSafety, GBAFlashSaveIsOldOrNewAfterAKill) { KillWhileSaving("gba", SAVE_SAFETY_GBA_BYTES); }

}  // namespace
