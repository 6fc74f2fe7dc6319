// The main() of a fuzz target built without libFuzzer: runs every input given on the
// command line once (a folder means every file in it), the way a libFuzzer program
// does with -runs=0. Options ("-...") are accepted and ignored, so CTest can call both
// forms alike. Any crash or sanitizer report ends the process.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

static int run_file(const std::filesystem::path& path) {
  std::vector<uint8_t> data = Fuzz_ReadFile(path.string());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return 1;
}

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (!arg.empty() && arg[0] == '-') continue;
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) runs += run_file(f);
    } else if (std::filesystem::is_regular_file(arg, error)) {
      runs += run_file(arg);
    } else {
      fprintf(stderr, "%s: no such input\n", arg.c_str());
      return 1;
    }
  }
  printf("replayed %d inputs\n", runs);
  return runs > 0 ? 0 : 1;
}
