/* Rewrites scroll, window and blend registers from the H-blank and V-counter
   interrupts so that each change shows from a known line on (midframe.h), and checks
   the V-counter match flag and interrupt when LYC is written during the matching
   line. Results go to HW_OUT; the picture stays on screen afterwards. */
#include "gba_hw.h"
#include "hw_results.h"
#include "midframe.h"

#define DISPSTAT REG16(0x04000004)
#define WIN0H REG16(0x04000040)
#define WIN0V REG16(0x04000044)
#define WININ REG16(0x04000048)
#define WINOUT REG16(0x0400004A)
#define BLDY REG16(0x04000054)
#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define BIOS_FLAGS REG16(0x03007FF8)
#define IRQ_VECTOR REG32(0x03007FFC)

#define STAT_HBLANK 0x0002
#define STAT_VCOUNT 0x0004
#define STAT_HBLANK_IRQ 0x0010
#define STAT_VCOUNT_IRQ 0x0020
#define IRQ_HBLANK 0x0002
#define IRQ_VCOUNT 0x0004

static void top_of_frame(void) {
  BGHOFS(0) = 0;
  BGVOFS(0) = 0;
  WIN0H = 240;
  WIN0V = 160;
  BLDY = 0;
}

/* Called by the BIOS in ARM state; kept in IWRAM so that it ends well inside the
   H-blank. A write in the H-blank of line n - 1 shows from line n. */
__attribute__((section(".iwram.midframe_irq"), target("arm"), noinline)) void midframe_irq(void) {
  uint16_t pending = IF & IE;
  uint16_t line = VCOUNT;
  if (pending & IRQ_VCOUNT) {
    while (!(DISPSTAT & STAT_HBLANK)) {}
    BGVOFS(0) = MF_VOFS;
    HW_OUT->value[MF_VCOUNT_IRQ_LINE] = line;
  }
  if (pending & IRQ_HBLANK) {
    if (line == MF_HOFS_LINE - 1) BGHOFS(0) = MF_HOFS;
    if (line == MF_WIN0H_LINE - 1) WIN0H = MF_WIN0_LEFT << 8 | MF_WIN0_RIGHT;
    if (line == MF_BLDY_LINE - 1) BLDY = MF_BLDY;
    if (line == MF_WIN0V_LINE - 1) WIN0V = MF_WIN0_BOTTOM;
    if (line == 227) top_of_frame();
  }
  IF = pending;
  BIOS_FLAGS |= pending;
}

static void lyc_written_during_its_line(volatile struct hw_results* out) {
  IME = 0;
  IF = 0xFFFF;
  while (VCOUNT != 50) {}
  DISPSTAT = 50 << 8 | STAT_VCOUNT_IRQ;
  uint16_t stat = DISPSTAT, flags = IF;
  out->value[MF_LYC_LINE] = VCOUNT;
  out->value[MF_LYC_FLAG] = (stat & STAT_VCOUNT) != 0;
  out->value[MF_LYC_IRQ] = (flags & IRQ_VCOUNT) != 0;
  DISPSTAT = 51 << 8 | STAT_VCOUNT_IRQ;
  out->value[MF_LYC_FLAG_CLEARED] = (DISPSTAT & STAT_VCOUNT) != 0;
  DISPSTAT = 0;
  IF = 0xFFFF;
}

int main(void) {
  volatile struct hw_results* out = HW_OUT;
  out->magic = 0;
  out->stage = MF_LYC_LINE;
  lyc_written_during_its_line(out);

  /* BG0: 4 bpp, tile 1 everywhere (screen block at 0x4000), priority 0. */
  PALETTE[0] = MF_BACKDROP;
  for (int i = 1; i <= 8; i++) PALETTE[i] = MF_COLOUR(i);
  for (int y = 0; y < 8; y++) {
    uint32_t row = 0;
    for (int x = 0; x < 8; x++) row |= (uint32_t)(((x + y) & 7) + 1) << (4 * x);
    VRAM[16 + 2 * y] = (uint16_t)row;
    VRAM[16 + 2 * y + 1] = (uint16_t)(row >> 16);
  }
  for (int i = 0; i < 32 * 32; i++) VRAM[0x2000 + i] = 1;
  BGCNT(0) = 8 << 8;
  WININ = 0x0021;  /* inside window 0: BG0 and effects */
  WINOUT = 0x0000; /* outside: the backdrop only */
  BLDCNT = 0x0081; /* brighten BG0 */
  top_of_frame();
  wait_vblank();
  DISPCNT = 0x0100 | 0x2000; /* mode 0, BG0, window 0 */

  out->stage = MF_VCOUNT_IRQ_LINE;
  IRQ_VECTOR = (uint32_t)midframe_irq;
  DISPSTAT = (MF_VOFS_LINE - 1) << 8 | STAT_HBLANK_IRQ | STAT_VCOUNT_IRQ;
  IE = IRQ_HBLANK | IRQ_VCOUNT;
  IF = 0xFFFF;
  IME = 1;
  wait_vblank();
  wait_vblank();
  out->stage = MF_COUNT;
  out->magic = HW_RESULTS_MAGIC;
  for (;;) {}
}
