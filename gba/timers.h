// The four GBA timers: prescalers, cascade, overflow interrupts, sound FIFO clocking.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

void GBA_TimersInit();
// Advances the timers; returns the clocks to the next possible overflow (INT32_MAX
// when no timer counts on its prescaler).
int32_t GBA_TimersClocks(int32_t clocks);
// TMnCNT_L and TMnCNT_H writes (n = 0-3).
void GBA_TimerWriteReload(int n, uint16_t value);
void GBA_TimerWriteControl(int n, uint16_t value);
uint16_t GBA_TimerReload(int n);

// Save states (gba/state.cpp).
void GBA_TimersStateSave(std::vector<uint8_t>& out);
int GBA_TimersStateLoad(const uint8_t* data, size_t size, int apply);
