// Checks a WAV file written by brindlecast-headless --wav:
//   sound_wav_check FILE FRAMES CHECK...
// The file must be 22050 Hz stereo 16-bit PCM holding exactly the pairs of FRAMES
// emulated frames (FRAMES "any": of any length). A FILE ending in ".raw" is taken as
// bare PCM in that format (what SDL's disk audio driver writes). Each CHECK is one
// of (times in seconds):
//   silent:A:B          every sample from A to B is 0
//   tone:A:B:HZ[:LEVEL] from A to B a steady tone of HZ (within 1 %) on both sides,
//                       and, when given, a left level of LEVEL (within 10 %): the
//                       median sample above the mean less the median one below
//   noise:A:B           from A to B loud and without a steady pitch
//   tone-after:A        some second after A holds a steady tone of 100 Hz-4 kHz
//   contains-tone:HZ[:LEVEL]  some 0.2 s anywhere hold that tone (as tone: above)
//   clean:A:B:HZ:DB     from A to B (8192 samples from A are used) the left side's
//                       spectrum holds a tone of HZ and nothing else but its
//                       harmonics below 11025 Hz: no other component (an alias of a
//                       partial above the output's Nyquist frequency) comes within
//                       DB decibels of the tone
//   first-sound-at:T    moves the time origin of the checks after it so that the
//                       first sample that is not 0 lies at T (for a desktop run,
//                       whose start-up takes its own time)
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
static double origin_s;  // added to every time given in a check

static uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }

static int fail(const char* why) {
  printf("FAIL: %s\n", why);
  return 1;
}

struct Window {
  double rms;     // of both sides, 1.0 = full scale
  double hz;      // from the median gap between rising crossings of the mean
  double steady;  // share of gaps within 2 samples of the median
  double level;   // median sample above the mean less the median one below
};

static Window measure(size_t from, size_t to, const std::vector<int16_t>& side) {
  Window w{0, 0, 0, 0};
  double sum = 0, mean = 0;
  for (size_t i = from; i < to; i++) {
    sum += (double)left[i] * left[i] + (double)right[i] * right[i];
    mean += side[i];
  }
  w.rms = std::sqrt(sum / (2.0 * (double)(to - from))) / 32768.0;
  mean /= (double)(to - from);
  std::vector<int> above, below;
  for (size_t i = from; i < to; i++) (side[i] > mean ? above : below).push_back(side[i]);
  if (!above.empty() && !below.empty()) {
    std::nth_element(above.begin(), above.begin() + (long)above.size() / 2, above.end());
    std::nth_element(below.begin(), below.begin() + (long)below.size() / 2, below.end());
    w.level = above[above.size() / 2] - below[below.size() / 2];
  }
  std::vector<double> gaps;
  double last = -1;
  for (size_t i = from + 1; i < to; i++) {
    if (side[i - 1] <= mean && side[i] > mean) {
      // Where between the two samples the signal crosses the mean.
      double at = (double)(i - 1) + (mean - side[i - 1]) / (double)(side[i] - side[i - 1]);
      if (last >= 0) gaps.push_back(at - last);
      last = at;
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

// An in-place radix-2 FFT of re/im (the size a power of two).
static void fft(std::vector<double>& re, std::vector<double>& im) {
  const size_t n = re.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / (double)len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; k++) {
        double wr = cos(angle * (double)k), wi = sin(angle * (double)k);
        double ur = re[i + k], ui = im[i + k];
        double vr = re[i + k + len / 2] * wr - im[i + k + len / 2] * wi;
        double vi = re[i + k + len / 2] * wi + im[i + k + len / 2] * wr;
        re[i + k] = ur + vr;
        im[i + k] = ui + vi;
        re[i + k + len / 2] = ur - vr;
        im[i + k + len / 2] = ui - vi;
      }
    }
  }
}

// The loudest component other than `hz` and its harmonics below the Nyquist frequency,
// in dB against the tone (Blackman-Harris window: its side lobes lie below -92 dB).
static bool clean(size_t from, size_t to, double hz, double db) {
  const size_t n = 8192;
  if (to < from + n || from + n > left.size()) return false;
  std::vector<double> re(n), im(n, 0.0);
  for (size_t i = 0; i < n; i++) {
    double x = 2 * M_PI * (double)i / (double)n;
    double w = 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x);
    re[i] = left[from + i] * w;
  }
  fft(re, im);
  const double bin_hz = 22050.0 / (double)n;
  double tone = 0, other = 0, other_hz = 0;
  for (size_t k = 1; k < n / 2; k++) {
    double f = (double)k * bin_hz, power = re[k] * re[k] + im[k] * im[k];
    double nearest = std::round(f / hz) * hz;  // the nearest harmonic
    bool harmonic =
        nearest > 0 && std::fabs(f - nearest) <= 12 * bin_hz;  // the window's main lobe and its skirt
    if (harmonic && std::fabs(nearest - hz) < 1) tone = std::max(tone, power);
    if (!harmonic && power > other && f > 40) {  // above what the output filter lets through of DC
      other = power;
      other_hz = f;
    }
  }
  if (tone <= 0) return false;
  double worst = 10 * log10(std::max(other, 1e-30) / tone);
  printf("loudest other component %.1f dB at %.0f Hz\n", worst, other_hz);
  return worst <= -db;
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

static bool check(const std::string& window) {
  std::vector<std::string> p = split(window);
  const size_t pairs = left.size();
  auto at = [&](size_t i) {
    double t = atof(p[i].c_str()) + origin_s;
    return t < 0 ? 0 : std::min(pairs, (size_t)(t * 22050));
  };
  printf("%-24s ", window.c_str());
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
    printf("rms=%.3f pitch=%.1f/%.1f Hz steady=%.0f%% level=%.0f\n", l.rms, l.hz, r.hz, l.steady * 100,
           l.level);
    if (p[0] == "noise") return l.rms > 0.02 && l.steady < 0.5;
    double want = atof(p[3].c_str());
    bool ok = l.rms > 0.02 && l.steady > 0.9 && r.steady > 0.9 && std::fabs(l.hz - want) <= want * 0.01 &&
              std::fabs(r.hz - want) <= want * 0.01;
    if (p.size() == 5) ok = ok && std::fabs(l.level - atof(p[4].c_str())) <= 0.1 * atof(p[4].c_str());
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
    printf("loudest second from %.1f s: rms=%.3f pitch=%.0f Hz steady=%.0f%%\n", best_start, best.rms,
           best.hz, best.steady * 100);
    return best.rms > 0.02 && best.hz >= 100 && best.hz <= 4000 && best.steady > 0.8;
  }
  if (p[0] == "contains-tone" && (p.size() == 2 || p.size() == 3)) {
    const double want = atof(p[1].c_str());
    const size_t span = 22050 / 5;
    for (size_t start = 0; start + span <= pairs; start += 22050 / 20) {
      Window l = measure(start, start + span, left), r = measure(start, start + span, right);
      bool ok = l.rms > 0.02 && l.steady > 0.9 && r.steady > 0.9 && std::fabs(l.hz - want) <= want * 0.01 &&
                std::fabs(r.hz - want) <= want * 0.01;
      if (p.size() == 3) ok = ok && std::fabs(l.level - atof(p[2].c_str())) <= 0.1 * atof(p[2].c_str());
      if (ok) {
        printf("found from %.2f s: pitch=%.1f Hz level=%.0f\n", (double)start / 22050, l.hz, l.level);
        return true;
      }
    }
    printf("not found\n");
    return false;
  }
  if (p[0] == "clean" && p.size() == 5) return clean(at(1), at(2), atof(p[3].c_str()), atof(p[4].c_str()));
  if (p[0] == "first-sound-at" && p.size() == 2) {
    size_t i = 0;
    while (i < pairs && !left[i] && !right[i]) i++;
    if (i == pairs) {
      printf("no sound at all\n");
      return false;
    }
    origin_s = (double)i / 22050 - atof(p[1].c_str());
    printf("first sound at %.3f s\n", (double)i / 22050);
    return true;
  }
  printf("unknown check\n");
  return false;
}

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: sound_wav_check FILE FRAMES CHECK...");
  const bool any_length = strcmp(argv[2], "any") == 0;
  const long frames = atol(argv[2]);
  const std::string name = argv[1];
  const bool raw = name.size() > 4 && name.compare(name.size() - 4, 4, ".raw") == 0;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return fail("can't open the file");
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
  fclose(f);
  if (raw) {
    // Bare PCM: give it the canonical header so the checks below read it the same way.
    uint32_t bytes = (uint32_t)(file.size() & ~(size_t)3);
    file.resize(bytes);
    const uint8_t header[44] = {'R',  'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                ' ',  16,  0,   0,   0,  1, 0,   2,   0,   0x22, 0x56, 0,   0,   0x88, 0x58,
                                0x01, 0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    file.insert(file.begin(), header, header + 44);
    for (int k = 0; k < 4; k++) {
      file[4 + k] = (uint8_t)((bytes + 36) >> (8 * k));
      file[40 + k] = (uint8_t)(bytes >> (8 * k));
    }
  }
  if (file.size() < 44 || memcmp(&file[0], "RIFF", 4) || memcmp(&file[8], "WAVEfmt ", 8) ||
      memcmp(&file[36], "data", 4))
    return fail("not a canonical WAV file");
  if (u16(&file[20]) != 1 || u16(&file[22]) != 2 || u32(&file[24]) != 22050 || u16(&file[32]) != 4 ||
      u16(&file[34]) != 16)
    return fail("format is not PCM 22050 Hz stereo 16-bit");
  const uint32_t data_bytes = u32(&file[40]);
  if (data_bytes != file.size() - 44 || u32(&file[4]) != file.size() - 8)
    return fail("chunk sizes do not match the file");
  const size_t pairs = data_bytes / 4;
  const size_t expected = (size_t)((uint64_t)frames * 70224 * 22050 / 4194304);
  printf("pairs=%zu expected=%zu seconds=%.2f\n", pairs, expected, (double)pairs / 22050);
  if (!any_length && pairs != expected) return fail("length does not match the emulated time");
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
