/* Raster effects driven by interrupts, as most games do them: the main loop in Thumb
   code in the cartridge (WAITCNT = 0x4317) waits in VBlankIntrWait, then works out the
   next frame's tables of a scroll wave and a blend value per line; an H-blank interrupt
   on every line, its handler in ARM code in IWRAM, writes the next line's entries;
   the V-blank interrupt counts frames. Two text backgrounds, BG1 blended over BG0. */
#include "gba_hw.h"

#define WAITCNT REG16(0x04000204)
#define DISPSTAT REG16(0x04000004)
#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define BIOS_FLAGS REG16(0x03007FF8)
#define IRQ_VECTOR REG32(0x03007FFC)

#define IRQ_VBLANK 0x0001
#define IRQ_HBLANK 0x0002
#define STAT_VBLANK_IRQ 0x0008
#define STAT_HBLANK_IRQ 0x0010

static const int8_t sine[64] = {
    0,    12,   25,   37,   49,   60,   71,   81,   90,   98,   106,  112,  117,  122,  125,  126,
    127,  126,  125,  122,  117,  112,  106,  98,   90,   81,   71,   60,   49,   37,   25,   12,
    0,    -12,  -25,  -37,  -49,  -60,  -71,  -81,  -90,  -98,  -106, -112, -117, -122, -125, -126,
    -127, -126, -125, -122, -117, -112, -106, -98,  -90,  -81,  -71,  -60,  -49,  -37,  -25,  -12};

/* Per line: BG0's and BG1's horizontal offsets and BLDALPHA. Line 160 holds line 0's
   entries, written in the H-blank of line 227. */
static uint16_t hofs0[161], hofs1[161], alpha[161];
volatile uint32_t vblanks;

__attribute__((section(".iwram.raster_irq"), target("arm"), noinline)) void raster_irq(void) {
  uint16_t pending = IF & IE;
  if (pending & IRQ_HBLANK) {
    uint32_t line = VCOUNT + 1;
    if (line == 228) line = 160;
    if (line <= 160) {
      BGHOFS(0) = hofs0[line];
      BGHOFS(1) = hofs1[line];
      BLDALPHA = alpha[line];
    }
  }
  if (pending & IRQ_VBLANK) vblanks++;
  IF = pending;
  BIOS_FLAGS |= pending;
}

static void vblank_intr_wait(void) { __asm__ volatile("swi 5" : : : "r0", "r1", "r2", "r3", "memory"); }

static void build_tables(uint32_t frame) {
  for (int y = 0; y < 160; y++) {
    int wave = sine[(y + frame) & 63];
    hofs0[y] = (uint16_t)((frame + (wave >> 3)) & 0x1FF);
    hofs1[y] = (uint16_t)((-(int)frame / 2 + (sine[(y * 2 + frame) & 63] >> 4)) & 0x1FF);
    int eva = 8 + (wave >> 4); /* 0..15 */
    alpha[y] = (uint16_t)(eva | (16 - eva) << 8);
  }
  hofs0[160] = hofs0[0];
  hofs1[160] = hofs1[0];
  alpha[160] = alpha[0];
}

int main(void) {
  WAITCNT = 0x4317;
  /* BG0: diagonal stripes of colours 1-8; BG1: a checker of colours 9 and 0 (clear). */
  PALETTE[0] = 0x1084;
  for (int i = 1; i <= 8; i++) PALETTE[i] = (uint16_t)(i * 0x0C63);
  PALETTE[9] = 0x7C1F;
  for (int y = 0; y < 8; y++) {
    uint32_t stripes = 0, checker = 0;
    for (int x = 0; x < 8; x++) {
      stripes |= (uint32_t)(((x + y) & 7) + 1) << (4 * x);
      checker |= (uint32_t)((((x >> 2) ^ (y >> 2)) & 1) ? 9 : 0) << (4 * x);
    }
    VRAM[16 + 2 * y] = (uint16_t)stripes;
    VRAM[16 + 2 * y + 1] = (uint16_t)(stripes >> 16);
    VRAM[32 + 2 * y] = (uint16_t)checker;
    VRAM[32 + 2 * y + 1] = (uint16_t)(checker >> 16);
  }
  for (int i = 0; i < 32 * 32; i++) {
    VRAM[0x2000 + i] = 1; /* BG0's map at screen block 8 */
    VRAM[0x2400 + i] = 2; /* BG1's at 9 */
  }
  BGCNT(0) = 8 << 8 | 1;
  BGCNT(1) = 9 << 8;
  BLDCNT = 0x0042; /* BG1 over BG0, alpha */
  build_tables(0);
  wait_vblank();
  DISPCNT = 0x0300; /* mode 0, BG0 and BG1 */

  IRQ_VECTOR = (uint32_t)raster_irq;
  DISPSTAT = STAT_VBLANK_IRQ | STAT_HBLANK_IRQ;
  IE = IRQ_VBLANK | IRQ_HBLANK;
  IF = 0xFFFF;
  IME = 1;
  for (uint32_t frame = 1;; frame++) {
    vblank_intr_wait();
    build_tables(frame);
  }
}
