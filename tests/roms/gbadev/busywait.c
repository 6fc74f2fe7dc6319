// A small game's frame loop: read the keys, move eight objects and the background,
// update a score, then wait for the V-blank by polling DISPSTAT (one wait) and
// VCOUNT (the other), as most homebrew does instead of halting.
#include "gba_hw.h"

#define DISPSTAT REG16(0x04000004)
#define KEYINPUT REG16(0x04000130)

volatile uint32_t frames_seen;

static void wait_vblank_dispstat(void) {
  while (DISPSTAT & 1) {}
  while (!(DISPSTAT & 1)) {}
}

int main(void) {
  for (int i = 0; i < 16; i++) PALETTE[256 + i] = (uint16_t)(i * 0x0842);
  PALETTE[1] = 0x03E0;
  for (int i = 0; i < 16; i++) VRAM[i] = 0x1111;                  // BG tile 0, solid colour 1
  for (int i = 0; i < 16; i++) VRAM[0x10000 / 2 + i] = 0x2345;    // object tile 0
  for (int i = 0; i < 32 * 32; i++) VRAM[0x4000 + i] = (i & 1) ? 0 : 0x0000;
  BGCNT(0) = 0x0800;  // screen base 8 (VRAM 0x4000)
  int x[8], y[8], dx[8], dy[8];
  for (int n = 0; n < 8; n++) {
    x[n] = 20 + n * 25;
    y[n] = 10 + n * 17;
    dx[n] = (n & 1) ? 1 : -1;
    dy[n] = (n & 2) ? 1 : -1;
  }
  for (int n = 8; n < 128; n++) OAM[n * 4] = 0x0200;  // hidden
  DISPCNT = 0x1140;  // mode 0, BG0, objects, 1D mapping
  uint32_t score = 0;
  for (uint32_t frame = 0;; frame++) {
    uint16_t keys = (uint16_t)~KEYINPUT & 0x3FF;
    for (int n = 0; n < 8; n++) {
      x[n] += dx[n];
      y[n] += dy[n];
      if (x[n] <= 0 || x[n] >= 232) dx[n] = -dx[n];
      if (y[n] <= 0 || y[n] >= 152) dy[n] = -dy[n];
      OAM[n * 4 + 0] = (uint16_t)(y[n] & 0xFF);
      OAM[n * 4 + 1] = (uint16_t)(x[n] & 0x1FF);
      OAM[n * 4 + 2] = 0;
      score += (uint32_t)(x[n] ^ y[n]) + keys;
    }
    BGHOFS(0) = (uint16_t)frame;
    frames_seen = frame + (score & 1);
    if (frame & 1)
      wait_vblank_dispstat();
    else
      wait_vblank();
  }
}
