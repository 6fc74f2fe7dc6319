// Mode 0 with all four text backgrounds scrolling, 128 moving 16x16 objects (some
// semi-transparent) and alpha blending of BG0 and the objects over the rest: the
// busiest ordinary picture, for the renderer's benchmark and a reference picture.
#include "gba_hw.h"

static uint16_t colour(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

// A 4 bpp tile at VRAM byte offset `at` from a pixel function of (x, y) -> 0-15.
static void tile(volatile uint16_t* at, int kind) {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x += 4) {
      int p[4];
      for (int k = 0; k < 4; k++) {
        int u = x + k;
        switch (kind) {
          case 0: p[k] = ((u ^ y) & 4) ? 1 + ((u + y) & 7) : 0; break;  // checker
          case 1: p[k] = (u == y || u == 7 - y) ? 9 : 0; break;          // cross
          case 2: p[k] = (y & 2) ? 3 + (u & 3) : 0; break;               // bars
          default: p[k] = (u > 1 && u < 6 && y > 1 && y < 6) ? 12 : 0;  // block
        }
      }
      at[(y * 8 + x) / 4] = (uint16_t)(p[0] | p[1] << 4 | p[2] << 8 | p[3] << 12);
    }
}

int main(void) {
  DISPCNT = 0x0080;
  for (int bank = 0; bank < 16; bank++)
    for (int i = 0; i < 16; i++) {
      PALETTE[bank * 16 + i] = colour((i * 2 + bank) & 31, (bank * 2 + 5) & 31, (31 - i * 2) & 31);
      PALETTE[256 + bank * 16 + i] = colour(31 - bank, i * 2, bank * 2);
    }
  PALETTE[0] = colour(4, 6, 10);
  // Background tiles 1-4 at character base 0, maps at screen bases 8-11.
  for (int k = 0; k < 4; k++) tile(VRAM + (1 + k) * 16, k);
  for (int bg = 0; bg < 4; bg++) {
    volatile uint16_t* map = VRAM + (0x4000 + bg * 0x800) / 2;
    for (int i = 0; i < 32 * 32; i++) {
      int t = ((i * (bg + 3)) >> 2) + bg;
      map[i] = (uint16_t)((1 + (t & 3)) | ((t + bg * 4) & 15) << 12 | ((i & 64) ? 0x0400 : 0));
    }
    BGCNT(bg) = (uint16_t)(bg | (8 + bg) << 8);
  }
  // Object tiles: four 16x16 (4 tiles each) at 0x10000.
  for (int t = 0; t < 16; t++) tile(VRAM + (0x10000 + t * 32) / 2, t & 3);
  for (int n = 0; n < 128; n++) {
    int semi = (n % 5) == 0;
    OAM[n * 4 + 0] = (uint16_t)(((n / 16) * 20) | (semi ? 0x0400 : 0));
    OAM[n * 4 + 1] = (uint16_t)(((n % 16) * 15) | 0x4000);  // 16x16
    OAM[n * 4 + 2] = (uint16_t)(((n & 3) * 4) | (n & 3) << 10 | (n & 15) << 12);
  }
  BLDCNT = 0x0041 | 0x0010 | 0x3E00;  // BG0 and objects over BG1-3, objects, backdrop
  BLDALPHA = 0x0A06;
  DISPCNT = 0x1F40;  // mode 0, BG0-3, objects, 1D mapping

  for (uint32_t frame = 0;; frame++) {
    wait_vblank();
    for (int bg = 0; bg < 4; bg++) {
      BGHOFS(bg) = (uint16_t)(frame * (bg + 1));
      BGVOFS(bg) = (uint16_t)(frame * (4 - bg) / 2);
    }
    for (int n = 0; n < 128; n++) {
      int x = ((n % 16) * 15 + (int)frame * ((n & 7) + 1)) & 0x1FF;
      OAM[n * 4 + 1] = (uint16_t)(x | 0x4000);
    }
  }
}
