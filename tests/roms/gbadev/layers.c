// One still picture whose every part can be checked by eye:
// - BG1 (priority 1): 16-pixel red and blue columns over the whole screen.
// - BG0 (priority 0): a green band across lines 40-119, alpha-blended 8/8 with BG1,
//   so it shows two mixed colours (olive over red, teal over blue).
// - WIN0 covers the bottom-right quadrant (x 120-239, lines 80-159) and shows BG1 and
//   objects only: the band stops there and the columns show pure.
// - Objects (16x16) at line 130: a white one; a yellow semi-transparent one blended
//   with the columns (grey over blue, orange over red); a priority 2 one hidden behind
//   BG1 (nothing of it shows); a cyan one inside the window. At the top right a 32x32
//   affine object drawn double-size and twice as wide: white, yellow, magenta and
//   cyan bands, 64 pixels wide, lines 24-55.
#include "gba_hw.h"

#define WIN0H REG16(0x04000040)
#define WIN0V REG16(0x04000044)
#define WININ REG16(0x04000048)
#define WINOUT REG16(0x0400004A)

static void solid_tile(volatile uint16_t* at, int index) {
  uint16_t v = (uint16_t)(index | index << 4 | index << 8 | index << 12);
  for (int i = 0; i < 16; i++) at[i] = v;
}

static void object(int n, int x, int y, uint16_t attr0, uint16_t attr1, uint16_t attr2) {
  OAM[n * 4 + 0] = (uint16_t)((y & 0xFF) | attr0);
  OAM[n * 4 + 1] = (uint16_t)((x & 0x1FF) | attr1);
  OAM[n * 4 + 2] = attr2;
}

int main(void) {
  DISPCNT = 0x0080;
  PALETTE[0] = 0;                        // backdrop black
  PALETTE[1] = 31;                       // red
  PALETTE[2] = 31 << 10;                 // blue
  PALETTE[3] = 31 << 5;                  // green
  PALETTE[256 + 1] = 0x7FFF;             // white
  PALETTE[256 + 2] = 31 | 31 << 5;       // yellow
  PALETTE[256 + 3] = 31 | 31 << 10;      // magenta
  PALETTE[256 + 4] = 31 << 5 | 31 << 10; // cyan
  for (int t = 1; t <= 3; t++) solid_tile(VRAM + t * 16, t);
  for (int t = 0; t < 16; t++) solid_tile(VRAM + (0x10000 + t * 32) / 2, 1 + t / 4);
  volatile uint16_t* map0 = VRAM + 0x4000 / 2;
  volatile uint16_t* map1 = VRAM + 0x4800 / 2;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      map0[y * 32 + x] = (y >= 5 && y < 15) ? 3 : 0;
      map1[y * 32 + x] = (uint16_t)(1 + ((x >> 1) & 1));
    }
  BGCNT(0) = 0 | 8 << 8;
  BGCNT(1) = 1 | 9 << 8;
  for (int n = 0; n < 128; n++) OAM[n * 4] = 0x0200;  // hidden
  object(0, 16, 130, 0, 0x4000, 0);                   // white
  object(1, 56, 130, 0x0400, 0x4000, 4);              // yellow, semi-transparent
  object(2, 96, 130, 0, 0x4000, 8 | 2 << 10);         // magenta, behind BG1
  object(3, 160, 130, 0, 0x4000, 12);                 // cyan, inside the window
  OAM[3] = 0x0080;  // affine group 0: PA = 0.5 (twice as wide), PB = 0
  OAM[7] = 0;
  OAM[11] = 0;
  OAM[15] = 0x0100;  // PC = 0, PD = 1
  object(4, 150, 8, 0x0300, 0x8000, 0);  // 32x32 (tiles 0-15), affine, double size
  WIN0H = 120 << 8 | 240;
  WIN0V = 80 << 8 | 160;
  WININ = 0x0012;   // BG1 and objects, no effects
  WINOUT = 0x003F;  // everything with effects
  BLDCNT = 0x0241;  // BG0 over BG1, alpha
  BLDALPHA = 0x0808;
  DISPCNT = 0x3340;  // mode 0, BG0, BG1, objects, 1D, WIN0
  for (;;) wait_vblank();
}
