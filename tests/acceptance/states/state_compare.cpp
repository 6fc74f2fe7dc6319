// Compares a run from a loaded save state with the uninterrupted run:
//   state_compare LOADED.wav WHOLE.wav LOADED.png WHOLE.png FRESH.wav FRESH.png MIN_PAIRS
// The loaded run's sound must be exactly the end of the whole run's (at least MIN_PAIRS
// pairs of it), its picture the same file, and the pair of them must differ from a run
// of the same length from power-on (so the state really carried the game).
//   state_compare --corrupt FILE
// changes one byte in the middle of FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

static std::string read_file(const char* path) {
  std::string bytes;
  FILE* f = fopen(path, "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

static std::string wav_data(const char* path) {
  std::string w = read_file(path);
  return w.size() >= 44 ? w.substr(44) : std::string();
}

static int corrupt(const char* path) {
  std::string bytes = read_file(path);
  if (bytes.empty()) return 1;
  bytes[bytes.size() / 2] ^= 0x5A;
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--corrupt") return corrupt(argv[2]);
  if (argc != 8) {
    fprintf(stderr, "usage: state_compare LOADED.wav WHOLE.wav LOADED.png WHOLE.png FRESH.wav FRESH.png MIN_PAIRS\n");
    return 2;
  }
  const std::string loaded = wav_data(argv[1]), whole = wav_data(argv[2]), fresh = wav_data(argv[5]);
  const std::string loaded_png = read_file(argv[3]), whole_png = read_file(argv[4]), fresh_png = read_file(argv[6]);
  const size_t min_pairs = strtoul(argv[7], nullptr, 10);
  int failures = 0;
  if (loaded.size() / 4 < min_pairs) {
    fprintf(stderr, "the loaded run's sound has %zu pairs, fewer than %zu\n", loaded.size() / 4, min_pairs);
    failures++;
  }
  if (loaded.size() > whole.size() || whole.compare(whole.size() - loaded.size(), loaded.size(), loaded) != 0) {
    size_t offset = whole.size() >= loaded.size() ? whole.size() - loaded.size() : 0, first = 0;
    while (first < loaded.size() && offset + first < whole.size() && loaded[first] == whole[offset + first]) first++;
    fprintf(stderr, "the loaded run's sound is not the end of the whole run's (first difference at pair %zu of %zu)\n",
            first / 4, loaded.size() / 4);
    failures++;
  }
  if (loaded_png.empty() || loaded_png != whole_png) {
    fprintf(stderr, "the pictures differ\n");
    failures++;
  }
  if (loaded == fresh && loaded_png == fresh_png) {
    fprintf(stderr, "the loaded run is the same as a run from power-on: the state carried nothing\n");
    failures++;
  }
  if (!failures) printf("same picture, same %zu sound pairs\n", loaded.size() / 4);
  return failures ? 1 : 0;
}
