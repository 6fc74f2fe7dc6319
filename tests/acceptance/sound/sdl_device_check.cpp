// Drives the SDL audio device alone (no machine, no window) with a counting fill
// function and checks what SDL did with it. Usage:
//   sound_sdl_device_check disk OUT.raw   (SDL writes the stream to OUT.raw)
//   sound_sdl_device_check dummy
// Checks: every callback asks for exactly one stream buffer; with "disk" the file
// holds the pairs in the order they were made, none lost, none repeated.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/platform.h"

enum { BUFFER_BYTES = 2940 };

static std::atomic<int> calls;
static std::atomic<int> wrong_sizes;
static uint32_t next_pair;  // audio thread only

static void fill(uint8_t* buffer, int bytes) {
  calls++;
  if (bytes != BUFFER_BYTES) wrong_sizes++;
  for (int i = 0; i + 4 <= bytes; i += 4) {
    int16_t pair[2] = {(int16_t)(next_pair & 0x7FFF), (int16_t)~(next_pair & 0x7FFF)};
    memcpy(buffer + i, pair, 4);
    next_pair++;
  }
}

static bool check_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  std::vector<int16_t> values;
  int16_t v[2];
  while (fread(v, sizeof v, 1, f) == 1) values.insert(values.end(), v, v + 2);
  fclose(f);
  size_t pairs = values.size() / 2;
  // SDL opens a device paused and its thread writes silence (0, 0) until it is started:
  // on a busy machine a buffer of it can reach the file before our first. Our pairs
  // are never (0, 0) (the right side is the left's complement), so that silence is
  // told apart and passed over; after it the stream must be whole and in order.
  size_t first = 0;
  while (first < pairs && values[2 * first] == 0 && values[2 * first + 1] == 0) first++;
  printf("pairs in file=%zu (%zu of silence before the stream)\n", pairs, first);
  if (pairs - first < (size_t)BUFFER_BYTES / 4) return false;
  for (size_t i = first; i < pairs; i++) {
    int16_t want_left = (int16_t)((i - first) & 0x7FFF);
    if (values[2 * i] != want_left || values[2 * i + 1] != (int16_t)~want_left) {
      printf("pair %zu is (%d, %d), expected (%d, %d)\n", i, values[2 * i], values[2 * i + 1],
             want_left, (int16_t)~want_left);
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool disk = strcmp(argv[1], "disk") == 0;
  if (disk && argc < 3) return 2;
  setenv("SDL_AUDIODRIVER", argv[1], 1);
  if (disk) {
    setenv("SDL_DISKAUDIOFILE", argv[2], 1);
    remove(argv[2]);
  }
  if (!Platform_AudioOpen(22050, BUFFER_BYTES, fill)) {
    fprintf(stderr, "open failed: %s\n", SDL_GetError());
    return 1;
  }
  // At least 700 ms of sound; on a loaded machine the device thread may need longer
  // for its first callbacks, so wait for three of them (at most 10 s more).
  SDL_Delay(700);
  for (int waited_ms = 0; calls.load() < 3 && waited_ms < 10000; waited_ms += 50) SDL_Delay(50);
  Platform_AudioClose();
  int n = calls.load();
  printf("driver=%s callbacks=%d wrong_sizes=%d\n", argv[1], n, wrong_sizes.load());
  if (n < 3 || wrong_sizes.load() != 0) return 1;
  if (disk && !check_file(argv[2])) return 1;
  // Opening again must work (the stream reopens the device on a length change).
  if (!Platform_AudioOpen(22050, BUFFER_BYTES, fill)) return 1;
  Platform_AudioClose();
  return 0;
}
