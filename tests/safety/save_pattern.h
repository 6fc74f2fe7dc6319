// The contents the save writer puts into generation g of a save: the generation
// number (4 bytes, little-endian) and then bytes that depend on both the position and
// the generation, so that a file mixing two generations, or cut short, is told apart
// from a complete one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum { SAVE_SAFETY_GB_BYTES = 0x8000, SAVE_SAFETY_GBA_BYTES = 0x20000 };

inline uint8_t SaveSafety_Byte(size_t i, uint32_t generation) {
  if (i < 4) return (uint8_t)(generation >> (8 * i));
  return (uint8_t)(i * 31 + generation * 7 + (i >> 9));
}

// The generation of a complete save of `size` bytes, or -1 when the data is not one.
inline int64_t SaveSafety_Generation(const std::vector<uint8_t>& data, size_t size) {
  if (data.size() != size || size < 4) return -1;
  uint32_t generation = data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
  for (size_t i = 4; i < size; i++)
    if (data[i] != SaveSafety_Byte(i, generation)) return -1;
  return generation;
}
