// The four GBA timers: prescalers, cascade, overflow interrupts, sound FIFO clocking.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

void GBA_TimersInit();
// Advances the timers by `clocks`: overflows, reloads, interrupts, count-up and the
// sound FIFOs. Returns the clocks to the next overflow of a timer counting on its prescaler
// (INT32_MAX when there is none).
int32_t GBA_TimersClocks(int32_t clocks);
// TMnCNT_L and TMnCNT_H writes (n = 0-3), taking effect at the clock of the access.
void GBA_TimerWriteReload(int n, uint16_t value);
void GBA_TimerWriteControl(int n, uint16_t value);
uint16_t GBA_TimerReload(int n);
// The counter as a read at the clock of the current access sees it.
uint16_t GBA_TimerCounter(int n);

// Save states (gba/state.cpp).
void GBA_TimersStateSave(std::vector<uint8_t>& out);
int GBA_TimersStateLoad(const uint8_t* data, size_t size, int apply);
