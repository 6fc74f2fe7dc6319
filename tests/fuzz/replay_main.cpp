// The main() of a fuzz target built without libFuzzer: runs every input given on the
// command line once (a folder means every file in it), the way a libFuzzer program
// does with -runs=0. Options ("-...") are accepted and ignored, so CTest can call both
// forms alike. Any crash or sanitizer report ends the process. With FUZZ_SLOW=S in the
// environment every input that takes longer than S seconds is named, and with
// FUZZ_SHUFFLE=N the inputs run in an order shuffled by seed N (a fault that depends on
// what ran before shows up).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

static int run_file(const std::filesystem::path& path) {
  static const char* slow = getenv("FUZZ_SLOW");
  if (slow) {
    printf("running %s\n", path.c_str());
    fflush(stdout);
  }
  std::vector<uint8_t> data = Fuzz_ReadFile(path.string());
  auto start = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(data.data(), data.size());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (slow && seconds > atof(slow)) printf("slow: %s took %.2f s\n", path.c_str(), seconds);
  return 1;
}

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (!arg.empty() && arg[0] == '-') continue;
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> in_dir;
      for (const auto& entry : std::filesystem::directory_iterator(arg, error))
        if (entry.is_regular_file()) in_dir.push_back(entry.path());
      std::sort(in_dir.begin(), in_dir.end());
      files.insert(files.end(), in_dir.begin(), in_dir.end());
    } else if (std::filesystem::is_regular_file(arg, error)) {
      files.push_back(arg);
    } else {
      fprintf(stderr, "%s: no such input\n", arg.c_str());
      return 1;
    }
  }
  if (const char* shuffle = getenv("FUZZ_SHUFFLE")) {
    std::mt19937 random((unsigned)atoi(shuffle));
    std::shuffle(files.begin(), files.end(), random);
  }
  int runs = 0;
  for (const auto& f : files) runs += run_file(f);
  printf("replayed %d inputs\n", runs);
  return runs > 0 ? 0 : 1;
}
