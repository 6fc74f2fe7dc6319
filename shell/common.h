// State shared by the shell and both machines: the joypad bytes, the frame-skip
// counters, the present buffer dimensions.
#pragma once
#include <cstdint>

enum { PRESENT_WIDTH = 256, PRESENT_HEIGHT = 224, PRESENT_PIXELS = PRESENT_WIDTH * PRESENT_HEIGHT };

// GB joypad bytes, one per SGB player: bit 0 A, 1 B, 2 Select, 3 Start, 4 Up,
// 5 Right, 6 Down, 7 Left (1 = pressed).
enum {
  GB_KEY_A = 0x01,
  GB_KEY_B = 0x02,
  GB_KEY_SELECT = 0x04,
  GB_KEY_START = 0x08,
  GB_KEY_UP = 0x10,
  GB_KEY_RIGHT = 0x20,
  GB_KEY_DOWN = 0x40,
  GB_KEY_LEFT = 0x80,
};
extern uint8_t Input_KeyState[4];

// A machine draws nothing on a frame its counter marks as skipped.
struct FrameSkipCounter {
  int setting;  // n: one frame in n is drawn (0 and 1 draw every frame)
  int counter;  // position in the cycle; non-zero means this frame is skipped
};
extern FrameSkipCounter FrameSkip_CounterGB;
extern FrameSkipCounter FrameSkip_CounterGBA;
void FrameSkip_Set(FrameSkipCounter* c, int n);
void FrameSkip_Advance(FrameSkipCounter* c);
inline bool FrameSkip_IsSkipped(const FrameSkipCounter* c) { return c->counter != 0; }
