// The serial port with no cable connected: what its registers show and how a
// transfer ends when nothing is on the other side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// SIOCNT bits of normal mode.
enum {
  GBA_SIOCNT_INTERNAL_CLOCK = 0x0001,
  GBA_SIOCNT_2MHZ = 0x0002,
  GBA_SIOCNT_SI = 0x0004,  // read-only: the other side's SO (high: nobody there)
  GBA_SIOCNT_START = 0x0080,
  GBA_SIOCNT_32BIT = 0x1000,
  GBA_SIOCNT_MULTI = 0x2000,  // with bit 12 clear: multi-player mode
  GBA_SIOCNT_IRQ = 0x4000,
};

// Power-on state (load).
void GBA_SIOInit();
// A CPU write of SIOCNT; the store slot then holds what a read shows.
void GBA_SIOControlWrite(uint16_t value);
// Advances a running transfer; returns the clocks until it ends, or INT32_MAX.
int32_t GBA_SIOClocks(int32_t clocks);

// Save states (gba/state.cpp).
void GBA_SIOStateSave(std::vector<uint8_t>& out);
int GBA_SIOStateLoad(const uint8_t* data, size_t size, int apply);
