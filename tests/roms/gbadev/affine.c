// A picture-heavy benchmark of rotation and scaling, the per-pixel sampling that the
// text layers and plain objects of scene and picture never reach: mode 2 with both
// affine layers and 64 affine objects, all turning every frame, over an alpha blend.
// - BG2 (priority 1): 512x512, wrapping, rotating and scrolling. Each tile is one
//   colour of a 64-colour ramp inside a transparent one-pixel grid.
// - BG3 (priority 2): 512x512 without wrap, rotating the other way at about 1/1.5
//   scale: orange and blue 16-pixel checks, the dark backdrop beyond its edges.
// - BG2 blends 8/8 over BG3 (first target BG2, second BG3): the ramp's colours are
//   mixed with the checks, and through the grid lines the checks show pure.
// - 64 objects, 32x32 drawn double size in an 8 by 8 grid of overlapping 64x64 boxes:
//   upward arrows turned by 32 rotating matrices. Even rows are 4 bits per pixel in
//   four colours (palette banks 0-3), odd rows 8 bits per pixel in white and grey.
#include "gba_hw.h"

#define BG2PA REG16(0x04000020)
#define BG2PB REG16(0x04000022)
#define BG2PC REG16(0x04000024)
#define BG2PD REG16(0x04000026)
#define BG2X REG32(0x04000028)
#define BG2Y REG32(0x0400002C)
#define BG3PA REG16(0x04000030)
#define BG3PB REG16(0x04000032)
#define BG3PC REG16(0x04000034)
#define BG3PD REG16(0x04000036)
#define BG3X REG32(0x04000038)
#define BG3Y REG32(0x0400003C)

static const int16_t sin16[16] = {0, 98, 181, 237, 256, 237, 181, 98, 0, -98, -181, -237, -256, -237, -181, -98};

// The arrow's pixel (x, y) of 32x32: 0 transparent, 1 head, 2 shaft.
static int arrow(int x, int y) {
  int d = x < 16 ? 15 - x : x - 16;
  if (y >= 2 && y < 14) return d < y - 1 ? 1 : 0;
  if (y >= 14 && y < 30) return d < 5 ? 2 : 0;
  return 0;
}

static uint16_t rgb(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

int main(void) {
  DISPCNT = 0x0080;  // forced blank while VRAM is filled
  PALETTE[0] = rgb(2, 2, 6);
  for (int i = 0; i < 64; i++) {  // BG ramp 16-79: red to green to blue
    int r = i < 32 ? 31 - i : 0, g = i < 32 ? i : 63 - i, b = i < 32 ? 0 : i - 32;
    PALETTE[16 + i] = rgb(r, g, b);
  }
  PALETTE[100] = rgb(31, 16, 0);
  PALETTE[101] = rgb(0, 8, 31);
  static const uint16_t banks[4][2] = {{0x7FE0, 0x3DE0}, {0x03FF, 0x01EF}, {0x7C1F, 0x3C0F}, {0x001F, 0x000F}};
  for (int b = 0; b < 4; b++) {
    PALETTE[256 + b * 16 + 1] = banks[b][0];
    PALETTE[256 + b * 16 + 2] = banks[b][1];
  }
  PALETTE[256 + 33] = 0x7FFF;
  PALETTE[256 + 34] = 0x4210;

  // BG tiles (8bpp, character block 0): 0-63 the ramp in a grid, 64 and 65 solid.
  for (int t = 0; t < 66; t++)
    for (int p = 0; p < 32; p++) {
      int y = p / 4, x = (p % 4) * 2;
      int c = t < 64 ? 16 + t : 36 + t;
      int lo = (t < 64 && (x == 0 || y == 0)) ? 0 : c, hi = (t < 64 && y == 0) ? 0 : c;
      VRAM[t * 32 + p] = (uint16_t)(lo | hi << 8);
    }
  volatile uint16_t* map2 = VRAM + 0x8000 / 2;  // screen block 16: 64x64 one-byte entries
  volatile uint16_t* map3 = VRAM + 0xC000 / 2;  // screen block 24
  for (int i = 0; i < 64 * 64 / 2; i++) {
    int my = (2 * i) / 64, mx = (2 * i) % 64;
    map2[i] = (uint16_t)(((mx + my) & 63) | (((mx + 1 + my) & 63) << 8));
    int check = ((mx / 2) + (my / 2)) & 1;
    map3[i] = (uint16_t)((64 + check) | ((64 + check) << 8));
  }
  BGCNT(2) = (uint16_t)(16 << 8 | 2 << 14 | 0x2000 | 1);  // 512x512, wrap, priority 1
  BGCNT(3) = (uint16_t)(24 << 8 | 2 << 14 | 2);           // 512x512, no wrap, priority 2

  // Object tiles: the arrow in 4bpp at tile 0 (16 tiles of 32 bytes) and in 8bpp at
  // tile 32 (16 tiles of 64 bytes), both laid out for one-dimensional mapping.
  volatile uint16_t* obj = VRAM + 0x10000 / 2;
  for (int t = 0; t < 16; t++)
    for (int row = 0; row < 8; row++) {
      int y = (t / 4) * 8 + row;
      for (int k = 0; k < 2; k++) {
        int x = (t % 4) * 8 + k * 4;
        obj[t * 16 + row * 2 + k] =
            (uint16_t)(arrow(x, y) | arrow(x + 1, y) << 4 | arrow(x + 2, y) << 8 | arrow(x + 3, y) << 12);
      }
      for (int k = 0; k < 4; k++) {
        int x = (t % 4) * 8 + k * 2;
        int a = arrow(x, y), b = arrow(x + 1, y);
        obj[32 * 16 + t * 32 + row * 4 + k] = (uint16_t)((a ? 32 + a : 0) | (b ? 32 + b : 0) << 8);
      }
    }
  for (int n = 0; n < 64; n++) {
    int row = n / 8, bpp8 = row & 1;
    OAM[n * 4 + 0] = (uint16_t)((row * 20) | 0x0300 | (bpp8 ? 0x2000 : 0));  // affine, double size
    OAM[n * 4 + 1] = (uint16_t)(((n % 8) * 30) | 0x8000 | ((n & 31) << 9));  // 32x32, matrix n & 31
    OAM[n * 4 + 2] = (uint16_t)(bpp8 ? 32 : (n & 3) << 12);
  }
  for (int n = 64; n < 128; n++) OAM[n * 4] = 0x0200;  // hidden

  BLDCNT = 0x0044 | 0x0800;  // alpha: BG2 over BG3
  BLDALPHA = 0x0808;
  DISPCNT = 0x1C42;  // mode 2, BG2, BG3, objects, 1D mapping
  for (uint32_t f = 0;; f++) {
    wait_vblank();
    int s = sin16[(f >> 2) & 15], c = sin16[((f >> 2) + 4) & 15];
    BG2PA = (uint16_t)c; BG2PB = (uint16_t)-s; BG2PC = (uint16_t)s; BG2PD = (uint16_t)c;
    BG2X = f << 8; BG2Y = (f * 3) << 7;
    BG3PA = (uint16_t)(c / 2 + 128); BG3PB = (uint16_t)s; BG3PC = (uint16_t)-s; BG3PD = (uint16_t)(c / 2 + 128);
    BG3X = (uint32_t)(-(int)f) << 8; BG3Y = f << 8;
    for (int k = 0; k < 32; k++) {
      int a = sin16[(f + k) & 15], b = sin16[(f + k + 4) & 15];
      OAM[k * 16 + 3] = (uint16_t)b; OAM[k * 16 + 7] = (uint16_t)-a; OAM[k * 16 + 11] = (uint16_t)a; OAM[k * 16 + 15] = (uint16_t)b;
    }
  }
}
