// Checks a WAV file written by brindlecast-headless --wav:
//   sound_wav_check FILE FRAMES CHECK...
// The file must be 22050 Hz stereo 16-bit PCM holding exactly the pairs of FRAMES
// emulated frames. Each CHECK is one of (times in seconds):
//   silent:A:B          every sample from A to B is 0
//   tone:A:B:HZ[:PEAK]  from A to B a steady tone of HZ (within 1 %) on both sides,
//                       and, when given, a left peak of exactly PEAK
//   noise:A:B           from A to B loud and without a steady pitch
//   tone-after:A        some second after A holds a steady tone of 100 Hz-4 kHz
// Prints what it measured.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::vector<int16_t> left, right;

static uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }

static int fail(const char* why) {
  printf("FAIL: %s\n", why);
  return 1;
}

struct Window {
  double rms;     // of both sides, 1.0 = full scale
  double hz;      // from the median gap between rising edges through the mean
  double steady;  // share of gaps within 2 samples of the median
  int peak;       // highest left sample
};

static Window measure(size_t from, size_t to, const std::vector<int16_t>& side) {
  Window w{0, 0, 0, -32768};
  double sum = 0, mean = 0;
  for (size_t i = from; i < to; i++) {
    sum += (double)left[i] * left[i] + (double)right[i] * right[i];
    mean += side[i];
    w.peak = std::max(w.peak, (int)left[i]);
  }
  w.rms = std::sqrt(sum / (2.0 * (double)(to - from))) / 32768.0;
  mean /= (double)(to - from);
  std::vector<double> gaps;
  double last = -1;
  for (size_t i = from + 1; i < to; i++) {
    if (side[i - 1] <= mean && side[i] > mean) {
      if (last >= 0) gaps.push_back((double)i - last);
      last = (double)i;
    }
  }
  if (gaps.size() < 3) return w;
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  size_t steady = 0;
  for (double g : gaps) steady += std::fabs(g - median) <= 2;
  w.hz = 22050.0 / median;
  w.steady = (double)steady / (double)gaps.size();
  return w;
}

static std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t at = 0, colon;
  while ((colon = s.find(':', at)) != std::string::npos) {
    parts.push_back(s.substr(at, colon - at));
    at = colon + 1;
  }
  parts.push_back(s.substr(at));
  return parts;
}

static bool check(const std::string& spec) {
  std::vector<std::string> p = split(spec);
  const size_t pairs = left.size();
  auto at = [&](size_t i) { return std::min(pairs, (size_t)(atof(p[i].c_str()) * 22050)); };
  printf("%-24s ", spec.c_str());
  if (p[0] == "silent" && p.size() == 3) {
    for (size_t i = at(1); i < at(2); i++) {
      if (left[i] || right[i]) {
        printf("sound at %.3f s\n", (double)i / 22050);
        return false;
      }
    }
    printf("silent\n");
    return at(2) > at(1);
  }
  if ((p[0] == "tone" && (p.size() == 4 || p.size() == 5)) || (p[0] == "noise" && p.size() == 3)) {
    size_t from = at(1), to = at(2);
    if (to <= from + 100) return false;
    Window l = measure(from, to, left), r = measure(from, to, right);
    printf("rms=%.3f pitch=%.1f/%.1f Hz steady=%.0f%% peak=%d\n", l.rms, l.hz, r.hz, l.steady * 100, l.peak);
    if (p[0] == "noise") return l.rms > 0.02 && l.steady < 0.5;
    double want = atof(p[3].c_str());
    bool ok = l.rms > 0.02 && l.steady > 0.9 && r.steady > 0.9 && std::fabs(l.hz - want) <= want * 0.01 &&
              std::fabs(r.hz - want) <= want * 0.01;
    if (p.size() == 5) ok = ok && l.peak == atoi(p[4].c_str());
    return ok;
  }
  if (p[0] == "tone-after" && p.size() == 2) {
    Window best{0, 0, 0, 0};
    double best_start = 0;
    for (size_t start = at(1); start + 22050 <= pairs; start += 11025) {
      Window w = measure(start, start + 22050, left);
      if (w.rms > best.rms) {
        best = w;
        best_start = (double)start / 22050;
      }
    }
    printf("loudest second from %.1f s: rms=%.3f pitch=%.0f Hz steady=%.0f%%\n", best_start, best.rms, best.hz,
           best.steady * 100);
    return best.rms > 0.02 && best.hz >= 100 && best.hz <= 4000 && best.steady > 0.8;
  }
  printf("unknown check\n");
  return false;
}

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: sound_wav_check FILE FRAMES CHECK...");
  const long frames = atol(argv[2]);
  FILE* f = fopen(argv[1], "rb");
  if (!f) return fail("can't open the file");
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
  fclose(f);
  if (file.size() < 44 || memcmp(&file[0], "RIFF", 4) || memcmp(&file[8], "WAVEfmt ", 8) || memcmp(&file[36], "data", 4))
    return fail("not a canonical WAV file");
  if (u16(&file[20]) != 1 || u16(&file[22]) != 2 || u32(&file[24]) != 22050 || u16(&file[32]) != 4 ||
      u16(&file[34]) != 16)
    return fail("format is not PCM 22050 Hz stereo 16-bit");
  const uint32_t data_bytes = u32(&file[40]);
  if (data_bytes != file.size() - 44 || u32(&file[4]) != file.size() - 8) return fail("chunk sizes do not match the file");
  const size_t pairs = data_bytes / 4;
  const size_t expected = (size_t)((uint64_t)frames * 70224 * 22050 / 4194304);
  printf("pairs=%zu expected=%zu seconds=%.2f\n", pairs, expected, (double)pairs / 22050);
  if (pairs != expected) return fail("length does not match the emulated time");
  left.resize(pairs);
  right.resize(pairs);
  for (size_t i = 0; i < pairs; i++) {
    left[i] = (int16_t)u16(&file[44 + 4 * i]);
    right[i] = (int16_t)u16(&file[46 + 4 * i]);
  }
  bool ok = true;
  for (int i = 3; i < argc; i++) ok = check(argv[i]) && ok;
  if (!ok) return fail("a check did not hold");
  printf("PASS\n");
  return 0;
}
