// The scene of scene.c with what a busy game adds to it: window 0 moving over the
// screen (inside it everything and the blend, outside it BG0-BG2 and the objects
// without effects) and an H-blank DMA writing BG1's horizontal offset on every line
// from a table (a wave): for the renderer's benchmark.
#include "gba_hw.h"

#define WIN0H REG16(0x04000040)
#define WIN0V REG16(0x04000044)
#define WININ REG16(0x04000048)
#define WINOUT REG16(0x0400004A)
#define DMA0SAD REG32(0x040000B0)
#define DMA0DAD REG32(0x040000B4)
#define DMA0CNT_L REG16(0x040000B8)
#define DMA0CNT_H REG16(0x040000BA)

static uint16_t colour(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

static void tile(volatile uint16_t* at, int kind) {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x += 4) {
      int p[4];
      for (int k = 0; k < 4; k++) {
        int u = x + k;
        switch (kind) {
          case 0: p[k] = ((u ^ y) & 4) ? 1 + ((u + y) & 7) : 0; break;
          case 1: p[k] = (u == y || u == 7 - y) ? 9 : 0; break;
          case 2: p[k] = (y & 2) ? 3 + (u & 3) : 0; break;
          default: p[k] = (u > 1 && u < 6 && y > 1 && y < 6) ? 12 : 0;
        }
      }
      at[(y * 8 + x) / 4] = (uint16_t)(p[0] | p[1] << 4 | p[2] << 8 | p[3] << 12);
    }
}

static uint16_t wave[2][161];  // BG1HOFS per line, one table per frame parity

int main(void) {
  DISPCNT = 0x0080;
  for (int bank = 0; bank < 16; bank++)
    for (int i = 0; i < 16; i++) {
      PALETTE[bank * 16 + i] = colour((i * 2 + bank) & 31, (bank * 2 + 5) & 31, (31 - i * 2) & 31);
      PALETTE[256 + bank * 16 + i] = colour(31 - bank, i * 2, bank * 2);
    }
  PALETTE[0] = colour(4, 6, 10);
  for (int k = 0; k < 4; k++) tile(VRAM + (1 + k) * 16, k);
  for (int bg = 0; bg < 4; bg++) {
    volatile uint16_t* map = VRAM + (0x4000 + bg * 0x800) / 2;
    for (int i = 0; i < 32 * 32; i++) {
      int t = ((i * (bg + 3)) >> 2) + bg;
      map[i] = (uint16_t)((1 + (t & 3)) | ((t + bg * 4) & 15) << 12 | ((i & 64) ? 0x0400 : 0) | ((i & 128) ? 0x0800 : 0));
    }
    BGCNT(bg) = (uint16_t)(bg | (8 + bg) << 8);
  }
  for (int t = 0; t < 16; t++) tile(VRAM + (0x10000 + t * 32) / 2, t & 3);
  for (int n = 0; n < 128; n++) {
    int semi = (n % 5) == 0;
    OAM[n * 4 + 0] = (uint16_t)(((n / 16) * 20) | (semi ? 0x0400 : 0));
    OAM[n * 4 + 1] = (uint16_t)(((n % 16) * 15) | 0x4000);
    OAM[n * 4 + 2] = (uint16_t)(((n & 3) * 4) | (n & 3) << 10 | (n & 15) << 12);
  }
  BLDCNT = 0x0041 | 0x0010 | 0x3E00;
  BLDALPHA = 0x0A06;
  WININ = 0x003F;   // inside window 0: all layers, effects
  WINOUT = 0x0017;  // outside: BG0-BG2 and objects, no effects
  DISPCNT = 0x3F40;  // mode 0, BG0-3, objects, window 0, 1D mapping

  static const int8_t sine[16] = {0, 3, 6, 8, 9, 8, 6, 3, 0, -3, -6, -8, -9, -8, -6, -3};
  for (uint32_t frame = 0;; frame++) {
    uint16_t* table = wave[frame & 1];
    for (int line = 0; line <= 160; line++) table[line] = (uint16_t)(frame * 2 + sine[(line + frame) & 15]);
    wait_vblank();
    DMA0CNT_H = 0;
    DMA0SAD = (uint32_t)(table + 1);  // line 0 takes table[0] now, the others at each H-blank
    DMA0DAD = 0x04000014;             // BG1HOFS
    DMA0CNT_L = 1;
    DMA0CNT_H = 0xA240;               // enabled, H-blank, repeat, 16-bit, destination fixed
    REG16(0x04000014) = table[0];
    int wx = (int)(frame * 3) % 200, wy = (int)(frame * 2) % 120;
    WIN0H = (uint16_t)(wx << 8 | (wx + 60));
    WIN0V = (uint16_t)(wy << 8 | (wy + 50));
    for (int bg = 0; bg < 4; bg++) {
      if (bg != 1) BGHOFS(bg) = (uint16_t)(frame * (bg + 1));
      BGVOFS(bg) = (uint16_t)(frame * (4 - bg) / 2);
    }
    for (int n = 0; n < 128; n++) {
      int x = ((n % 16) * 15 + (int)frame * ((n & 7) + 1)) & 0x1FF;
      OAM[n * 4 + 1] = (uint16_t)(x | 0x4000);
    }
  }
}
