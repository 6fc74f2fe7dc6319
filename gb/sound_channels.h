// The rules of the four tone and noise channels: the GB sound unit's and the GBA's,
// whose channels 1-4 are the same circuit. The waveform tables and the steps of one
// channel's record; no state of its own, so the GBA library can include it too.
//
// Not a cycle-exact model: each channel counts the output pairs made since its
// restart, and every pair computes the waveform position from that count and the
// channel's step frequency in hertz.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

enum { GB_SOUND_RATE_HZ = 22050 };  // output pairs per second

// One channel's state as the mixer sees it.
struct GB_SoundChannel {
  bool on;                // playing (the unit's status bit mirrors it)
  int length_counter;     // in 256 Hz ticks
  bool length_enable;     // NRx4 bit 6
  uint32_t frequency_hz;  // step frequency
  uint32_t pair_count;    // output pairs made since the last restart
  int left_volume;        // channel volume x left master level, 0 when not routed left
  int right_volume;       // the same for the right side
  // Square and noise channels.
  int duty;                // NRx1 bits 6-7 (squares)
  int frequency;           // 11-bit frequency register (tone channels)
  int envelope_volume;     // 0-15
  bool envelope_active;    // still stepping
  int envelope_period;     // 0-7
  bool envelope_increase;  // NRx2 bit 3: the volume rises
  int envelope_countdown;  // ticks to the next envelope step
};

// Channel 1's frequency sweep.
struct GB_SoundSweep {
  int time;       // NR10 bits 4-6: 128 Hz steps between changes (0: no sweep)
  int countdown;  // ticks to the next change
  bool add;       // NR10 bit 3 clear: the frequency rises
  int shift;      // NR10 bits 0-2
  int shadow;     // shadow frequency
};

// ---------------------------------------------------------------------------------
// Tables, built at compile time

// Two 16-step periods per row: the tone channels' step frequency 131072 / (2048 - x)
// is twice the square's pitch.
inline constexpr std::array<int8_t, 4 * 32> GB_SquareDutyTable = [] {
  std::array<int8_t, 4 * 32> t{};
  for (int duty = 0; duty < 4; duty++) {
    for (int i = 0; i < 32; i++) {
      int step = i & 15;
      bool high = false;
      switch (duty) {
        case 0:
          high = step >= 8 && step <= 9;
          break;
        case 1:
          high = step >= 8 && step <= 11;
          break;
        case 2:
          high = step >= 4 && step <= 11;
          break;
        default:
          high = step <= 7 || step >= 12;
          break;
      }
      t[duty * 32 + i] = high ? 127 : -128;
    }
  }
  return t;
}();

// The output bits of the noise shift register, eight per byte, first bit in bit 7.
template <size_t Bytes>
constexpr std::array<uint8_t, Bytes> GB_NoiseBits(bool seven_bit) {
  std::array<uint8_t, Bytes> t{};
  unsigned lfsr = 0x7FFF;
  for (size_t bit = 0; bit < Bytes * 8; bit++) {
    unsigned out = ~lfsr & 1;
    unsigned x = (lfsr ^ (lfsr >> 1)) & 1;
    lfsr = (lfsr >> 1) | (x << 14);
    if (seven_bit) lfsr = (lfsr & ~0x40u) | (x << 6);
    t[bit / 8] = (uint8_t)(t[bit / 8] | (out << (7 - bit % 8)));
  }
  return t;
}
inline constexpr std::array<uint8_t, 4096> GB_NoiseTable15 = GB_NoiseBits<4096>(false);  // 32768 bits
inline constexpr std::array<uint8_t, 16> GB_NoiseTable7 = GB_NoiseBits<16>(true);        // 128 bits

// ---------------------------------------------------------------------------------
// Register values

inline uint32_t GB_ToneFrequencyHz(int frequency) {
  return frequency >= 2048 ? 0 : 131072u / (uint32_t)(2048 - frequency);
}

// NR43: shift (bits 4-7) and divisor (bits 0-2); shifts 14 and 15 stop the clock.
inline uint32_t GB_NoiseFrequencyHz(unsigned nr43) {
  static constexpr uint32_t divisor_hz[8] = {1048576, 524288, 262144, 174763, 131072, 104858, 87381, 74898};
  unsigned shift = (nr43 >> 4) & 15;
  if (shift >= 14) return 0;
  uint32_t hz = divisor_hz[nr43 & 7] >> (shift + 1);
  return hz > 262144 ? 262144 : hz;
}

// The length counter a length register loads: NRx1 bits 0-5, or NR31 for the wave.
inline int GB_SoundLengthTicks(unsigned nrx1) { return (64 - (int)(nrx1 & 0x3F)) * 4; }
inline int GB_WaveLengthTicks(unsigned nr31) { return (256 - (int)(nr31 & 0xFF)) * 4; }

// NR32 bits 5-6: the wave channel's output level factor.
inline int GB_WaveLevel(unsigned code) {
  static constexpr int levels[4] = {0, 15, 7, 3};
  return levels[code & 3];
}

// Wave RAM's 16 bytes as 32 samples, high nibble first.
inline void GB_WaveUnpack(const uint8_t* ram, int8_t* samples) {
  for (int k = 0; k < 16; k++) {
    samples[2 * k] = (int8_t)((ram[k] >> 4) * 16 - 127);
    samples[2 * k + 1] = (int8_t)((ram[k] & 15) * 16 - 127);
  }
}

// The channel's share of each output: its volume times the master level of each side
// it is routed to (routing as NR51: bit n right, bit 4 + n left).
inline void GB_SoundRoute(GB_SoundChannel& c, int n, int volume, unsigned routing, int left_level,
                          int right_level) {
  c.left_volume = (routing & (0x10u << n)) ? volume * left_level : 0;
  c.right_volume = (routing & (0x01u << n)) ? volume * right_level : 0;
}

// ---------------------------------------------------------------------------------
// The 256 Hz tick

// At a trigger: the envelope from an NRx2 value.
inline void GB_SoundStartEnvelope(GB_SoundChannel& c, unsigned nrx2) {
  c.envelope_volume = (int)(nrx2 >> 4) & 15;
  c.envelope_period = (int)nrx2 & 7;
  c.envelope_increase = (nrx2 >> 3) & 1;
  c.envelope_active = true;
  c.envelope_countdown = c.envelope_period * 4;
}

// One tick of the length counter; true when it ran out and the channel stops. The
// wave channel's counter runs down whether or not length is enabled.
inline bool GB_SoundLengthTick(GB_SoundChannel& c, bool wave) {
  if (!wave && !c.length_enable) return false;
  if (c.length_counter != 0) {
    c.length_counter--;
    return false;
  }
  return c.length_enable;
}

// One tick of the envelope; true when it took a step (the volume may have changed).
inline bool GB_SoundEnvelopeTick(GB_SoundChannel& c) {
  if (!c.envelope_active || c.envelope_period == 0) return false;
  if (c.envelope_countdown != 0) {
    c.envelope_countdown--;
    return false;
  }
  c.envelope_countdown = c.envelope_period * 4;
  if (c.envelope_increase) {
    if (c.envelope_volume > 14)
      c.envelope_active = false;
    else
      c.envelope_volume++;
  } else {
    if (c.envelope_volume == 0)
      c.envelope_active = false;
    else
      c.envelope_volume--;
  }
  return true;
}

// At channel 1's trigger: the sweep from an NR10 value and the channel's frequency.
inline void GB_SoundStartSweep(GB_SoundSweep& s, unsigned nr10, int frequency) {
  s.shadow = frequency;
  s.time = (int)(nr10 >> 4) & 7;
  s.countdown = s.time * 2;
  s.add = !(nr10 & 0x08);
  s.shift = (int)nr10 & 7;
}

// The next sweep frequency. A result that leaves 11 bits switches the channel off
// (hardware does the same overflow check), so no step frequency divides by zero.
inline int GB_SoundSweepNext(const GB_SoundSweep& s) {
  int delta = s.shadow >> s.shift;
  return s.add ? s.shadow + delta : s.shadow - delta;
}

// One tick of the sweep of channel `c`; true when it overflowed and the channel stops.
inline bool GB_SoundSweepTick(GB_SoundSweep& s, GB_SoundChannel& c) {
  if (s.time == 0) return false;
  if (s.countdown != 0) {
    s.countdown--;
    return false;
  }
  s.countdown = s.time * 2;
  int next = GB_SoundSweepNext(s);
  if (next > 2047) return true;
  s.shadow = next;
  c.frequency_hz = GB_ToneFrequencyHz(next);
  return false;
}

// ---------------------------------------------------------------------------------
// Samples

// The sum of the playing channels into `left` and `right`; each of them advances one
// pair. `wave` holds `wave_steps` samples (32, or 64 for the GBA's two banks);
// `enabled` masks the channels by bits 0-3.
inline void GB_SoundMixChannels(GB_SoundChannel (&ch)[4], const int8_t* wave, uint32_t wave_steps,
                                bool noise_7bit, int enabled, int& left, int& right) {
  for (int n = 0; n < 4; n++) {
    GB_SoundChannel& c = ch[n];
    if (!c.on || !(enabled & (1 << n))) continue;
    int s;
    if (n < 3) {
      uint32_t p = (c.pair_count * c.frequency_hz * 16u) / GB_SOUND_RATE_HZ;
      s = n < 2 ? GB_SquareDutyTable[c.duty * 32 + p % 32] : wave[p % wave_steps];
    } else {
      uint32_t bit = (c.pair_count * c.frequency_hz) / (2u * GB_SOUND_RATE_HZ);
      uint8_t byte = noise_7bit ? GB_NoiseTable7[(bit / 8) % 16] : GB_NoiseTable15[(bit / 8) % 4096];
      s = (byte >> (7 - bit % 8)) & 1 ? 127 : -127;
    }
    left += s * c.left_volume;
    right += s * c.right_volume;
    c.pair_count++;
  }
}
