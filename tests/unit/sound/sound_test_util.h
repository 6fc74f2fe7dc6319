// Helpers shared by the sound tests: power the unit up on a bare I/O register file,
// write registers through the bus as a program would, and collect produced pairs.
#pragma once
#include <cstring>
#include <vector>

#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/sound.h"
#include "shell/config.h"

namespace soundtest {

enum : uint16_t {
  NR10 = 0xFF10, NR11, NR12, NR13, NR14,
  NR21 = 0xFF16, NR22, NR23, NR24,
  NR30 = 0xFF1A, NR31, NR32, NR33, NR34,
  NR41 = 0xFF20, NR42, NR43, NR44,
  NR50 = 0xFF24, NR51, NR52,
  WAVE = 0xFF30,
};

inline void PowerUp(int hardware = HW_GB) {
  GB_HardwareType = hardware;
  memset(GB_Memory.io, 0, sizeof GB_Memory.io);
  Config.sound_mute = 0;
  Config.volume = 128;
  Config.channels_enabled = 0x3F;
  GB_SoundInit();
}

inline void Write(uint16_t address, uint8_t value) { GB_MemWrite8(address, value); }
inline uint8_t Read(uint16_t address) { return GB_MemRead8(address); }

// Full mixer levels on both sides, every channel routed both ways.
inline void OpenMixer() {
  Write(NR50, 0x77);
  Write(NR51, 0xFF);
}

// 11-bit frequency register and trigger for channel 1 (base NR13) or 2 (base NR23).
inline void Trigger(uint16_t nrx3, int frequency, bool length_enable = false) {
  Write(nrx3, (uint8_t)(frequency & 0xFF));
  Write((uint16_t)(nrx3 + 1), (uint8_t)(0x80 | (length_enable ? 0x40 : 0) | ((frequency >> 8) & 7)));
}

inline void Ticks(int n) {
  for (int i = 0; i < n; i++) GB_SoundClocks(GB_SOUND_TICK_CLOCKS);
}

inline int BufferedPairs() { return GB_SampleRing.buffered_pairs.load(); }

// Empties the ring, then makes `pairs` samples and drains them in chunks it can hold.
inline std::vector<int16_t> Capture(int pairs) {
  GB_SoundResetBuffer();
  std::vector<int16_t> out((size_t)pairs * 2);
  int done = 0;
  while (done < pairs) {
    int n = pairs - done < 1024 ? pairs - done : 1024;
    for (int i = 0; i < n; i++) GB_SoundGenerateSample();
    GB_SoundFillBuffer((uint8_t*)&out[(size_t)done * 2], n * 4);
    done += n;
  }
  return out;
}

inline std::vector<int16_t> Left(const std::vector<int16_t>& pairs) {
  std::vector<int16_t> l;
  for (size_t i = 0; i < pairs.size(); i += 2) l.push_back(pairs[i]);
  return l;
}

}  // namespace soundtest
