/*
 * Stores the joypad bytes and steps the skip counters.
 */
#include "shell/common.h"

uint8_t Input_KeyState[4];
FrameSkipCounter FrameSkip_CounterGB;
FrameSkipCounter FrameSkip_CounterGBA;

void FrameSkip_Set(FrameSkipCounter* c, int n) {
  // Callers repeat this every frame; always restarting would draw them all.
  if (c->setting == n) return;
  c->setting = n;
  c->counter = 0;
}

void FrameSkip_Advance(FrameSkipCounter* c) {
  if (c->setting == 0) return;
  c->counter = c->counter + 1 < c->setting ? c->counter + 1 : 0;
}
