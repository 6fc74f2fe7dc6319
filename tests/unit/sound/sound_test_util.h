// Helpers shared by the sound tests: power the unit up on a bare I/O register file,
// write registers through the bus as a program would, run the unit's clock and
// collect the pairs it hands to the ring.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/sound.h"
#include "shell/config.h"

namespace soundtest {

enum : uint16_t {
  NR10 = 0xFF10,
  NR11,
  NR12,
  NR13,
  NR14,
  NR21 = 0xFF16,
  NR22,
  NR23,
  NR24,
  NR30 = 0xFF1A,
  NR31,
  NR32,
  NR33,
  NR34,
  NR41 = 0xFF20,
  NR42,
  NR43,
  NR44,
  NR50 = 0xFF24,
  NR51,
  NR52,
  WAVE = 0xFF30,
  DIV = 0xFF04,
};

enum { FRAME_SEQUENCER_CLOCKS = 8192, CLOCKS_PER_SECOND = 4194304 };

// The unit as a cartridge finds it without a boot ROM; DIV at 0, so the frame
// sequencer's next step (step 0) comes 8192 clocks from now.
inline void PowerUp(int hardware = HW_GB) {
  GB_HardwareType = hardware;
  memset(GB_Memory.io, 0, sizeof GB_Memory.io);
  GB_DevicesInit();
  Config.sound_mute = 0;
  Config.volume = 128;
  Config.channels_enabled = 0x3F;
  Sound_RateControl = 0;
  GB_SoundInit();
}

inline void Write(uint16_t address, uint8_t value) { GB_MemWrite8(address, value); }
inline uint8_t Read(uint16_t address) { return GB_MemRead8(address); }

// Full mixer levels on both sides, every channel routed both ways.
inline void OpenMixer() {
  Write(NR50, 0x77);
  Write(NR51, 0xFF);
}

// 11-bit frequency register and trigger for channel 1 (base NR13), 2 (NR23) or 3 (NR33).
inline void Trigger(uint16_t nrx3, int frequency, bool length_enable = false) {
  Write(nrx3, (uint8_t)(frequency & 0xFF));
  Write((uint16_t)(nrx3 + 1), (uint8_t)(0x80 | (length_enable ? 0x40 : 0) | ((frequency >> 8) & 7)));
}

// Runs the devices (DIV, whose falling bit clocks the frame sequencer, and the sound).
inline void RunClocks(long clocks) {
  while (clocks > 0) {
    int n = (int)std::min<long>(clocks, 4096);
    GB_ClocksAdvance(n);
    GB_DevicesCatchUp();
    clocks -= n;
  }
  GB_SoundSync();  // the last clocks short of the devices' slice
}

// Frame-sequencer steps (from a point aligned with them, as after PowerUp).
inline void Steps(int n) { RunClocks((long)n * FRAME_SEQUENCER_CLOCKS); }

inline int BufferedPairs() { return GB_SampleRing.buffered_pairs.load(); }

// Empties the ring, then runs the unit until it has made `pairs` pairs.
inline std::vector<int16_t> Capture(int pairs) {
  GB_SoundResetBuffer();
  std::vector<int16_t> out((size_t)pairs * 2);
  int done = 0;
  while (done < pairs) {
    RunClocks(4096);
    int n = std::min(BufferedPairs(), pairs - done);
    if (n > 0) GB_SoundFillBuffer((uint8_t*)&out[(size_t)done * 2], n * 4);
    done += n;
  }
  return out;
}

inline std::vector<int16_t> Side(const std::vector<int16_t>& pairs, int side) {
  std::vector<int16_t> s;
  for (size_t i = side; i < pairs.size(); i += 2) s.push_back(pairs[i]);
  return s;
}
inline std::vector<int16_t> Left(const std::vector<int16_t>& pairs) { return Side(pairs, 0); }

// Peak-to-peak swing, ignoring the first `skip` samples (the high-pass filter settling).
inline int Swing(const std::vector<int16_t>& s, size_t skip = 0) {
  if (s.size() <= skip) return 0;
  auto [lo, hi] = std::minmax_element(s.begin() + (long)skip, s.end());
  return *hi - *lo;
}

// The amplitude of the component at `hz` in `s` (Hann-windowed DFT at that frequency).
inline double Component(const std::vector<int16_t>& s, double hz, double rate = 22050) {
  double re = 0, im = 0, n = (double)s.size();
  for (size_t i = 0; i < s.size(); i++) {
    double w = 0.5 - 0.5 * cos(2 * M_PI * (double)i / n);
    double a = 2 * M_PI * hz * (double)i / rate;
    re += s[i] * w * cos(a);
    im -= s[i] * w * sin(a);
  }
  return 4 * sqrt(re * re + im * im) / n;  // the Hann window's gain of 1/2, times two sides
}

// Rises through the middle of the swing per second, between the first and the last
// one. A rise counts from below a quarter of the swing to above three quarters, so the
// ripple beside a band-limited edge does not count.
inline double Pitch(const std::vector<int16_t>& s, double rate = 22050) {
  if (s.empty()) return 0;
  auto [lo_it, hi_it] = std::minmax_element(s.begin(), s.end());
  double lo = *lo_it, hi = *hi_it;
  double low_mark = lo + (hi - lo) / 4, high_mark = lo + (hi - lo) * 3 / 4;
  int rises = 0;
  long first = -1, last = -1;
  bool below = false;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] < low_mark) below = true;
    if (below && s[i] > high_mark) {
      below = false;
      if (first < 0) first = (long)i;
      last = (long)i;
      rises++;
    }
  }
  return rises > 1 ? (rises - 1) * rate / (double)(last - first) : 0;
}

}  // namespace soundtest
