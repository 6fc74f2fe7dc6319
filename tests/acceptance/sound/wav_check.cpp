// Checks a WAV file written by brindlecast-headless --wav:
//   sound_wav_check FILE FRAMES SILENT_UNTIL_S TONE_AFTER_S
// The file must be 22050 Hz stereo 16-bit PCM holding exactly the pairs of FRAMES
// emulated frames; every sample before SILENT_UNTIL_S seconds must be 0; and some
// second after TONE_AFTER_S must hold a tone: loud enough, with a steady pitch
// between 100 Hz and 4 kHz. Prints what it measured.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }

static int fail(const char* why) {
  printf("FAIL: %s\n", why);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: sound_wav_check FILE FRAMES SILENT_UNTIL_S TONE_AFTER_S");
  const long frames = atol(argv[2]);
  const double silent_until = atof(argv[3]), tone_after = atof(argv[4]);
  FILE* f = fopen(argv[1], "rb");
  if (!f) return fail("can't open the file");
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
  fclose(f);
  if (file.size() < 44 || memcmp(&file[0], "RIFF", 4) || memcmp(&file[8], "WAVEfmt ", 8) || memcmp(&file[36], "data", 4))
    return fail("not a canonical WAV file");
  if (u16(&file[20]) != 1 || u16(&file[22]) != 2 || u32(&file[24]) != 22050 || u16(&file[32]) != 4 || u16(&file[34]) != 16)
    return fail("format is not PCM 22050 Hz stereo 16-bit");
  const uint32_t data_bytes = u32(&file[40]);
  if (data_bytes != file.size() - 44 || u32(&file[4]) != file.size() - 8) return fail("chunk sizes do not match the file");
  const size_t pairs = data_bytes / 4;
  const size_t expected = (size_t)((uint64_t)frames * 70224 * 22050 / 4194304);
  printf("pairs=%zu expected=%zu seconds=%.2f\n", pairs, expected, pairs / 22050.0);
  if (pairs != expected) return fail("length does not match the emulated time");

  std::vector<int16_t> left(pairs), right(pairs);
  for (size_t i = 0; i < pairs; i++) {
    left[i] = (int16_t)u16(&file[44 + 4 * i]);
    right[i] = (int16_t)u16(&file[46 + 4 * i]);
  }
  const size_t silent_end = (size_t)(silent_until * 22050);
  for (size_t i = 0; i < silent_end && i < pairs; i++) {
    if (left[i] || right[i]) {
      printf("first sound at %.3f s\n", i / 22050.0);
      return fail("sound before the silent part ended");
    }
  }

  // The loudest second after TONE_AFTER_S, and the pitch there from its rising edges.
  double best_rms = 0, best_start = 0, best_hz = 0, best_spread = 0;
  for (size_t start = (size_t)(tone_after * 22050); start + 22050 <= pairs; start += 11025) {
    double sum = 0;
    for (size_t i = start; i < start + 22050; i++) sum += (double)left[i] * left[i] + (double)right[i] * right[i];
    double rms = std::sqrt(sum / (2 * 22050)) / 32768.0;
    if (rms <= best_rms) continue;
    // Edges through the mean level; the spread of the intervals says how steady it is.
    double mean = 0;
    for (size_t i = start; i < start + 22050; i++) mean += left[i];
    mean /= 22050;
    std::vector<double> edges;
    for (size_t i = start + 1; i < start + 22050; i++)
      if (left[i - 1] <= mean && left[i] > mean) edges.push_back((double)i);
    if (edges.size() < 3) continue;
    std::vector<double> gaps;
    for (size_t k = 1; k < edges.size(); k++) gaps.push_back(edges[k] - edges[k - 1]);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    size_t steady = 0;
    for (double g : gaps) steady += std::fabs(g - median) <= 2;
    best_rms = rms;
    best_start = start / 22050.0;
    best_hz = 22050.0 / median;
    best_spread = (double)steady / gaps.size();
  }
  printf("loudest second from %.1f s: rms=%.3f pitch=%.0f Hz steady=%.0f%%\n", best_start, best_rms, best_hz,
         best_spread * 100);
  if (best_rms < 0.02) return fail("no tone after the silent part");
  if (best_hz < 100 || best_hz > 4000 || best_spread < 0.8) return fail("the sound is not a steady tone");
  printf("PASS\n");
  return 0;
}
