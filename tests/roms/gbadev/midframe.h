/* midframe.gba: registers rewritten from the H-blank and V-counter interrupts at
   given lines, and the V-counter match when LYC is written during its line. The host
   test builds the expected picture from the same table. */
#ifndef MIDFRAME_H
#define MIDFRAME_H
enum {
  MF_LYC_LINE,          /* VCOUNT while LYC was written to match it */
  MF_LYC_FLAG,          /* DISPSTAT bit 2 right after that write */
  MF_LYC_IRQ,           /* IF bit 2 right after that write (IME off) */
  MF_LYC_FLAG_CLEARED,  /* DISPSTAT bit 2 after LYC was moved to another line */
  MF_VCOUNT_IRQ_LINE,   /* VCOUNT when the V-counter interrupt handler ran */
  MF_COUNT
};

/* The line from which each change shows (written in the H-blank of the line before,
   or, for the vertical scroll, by the V-counter interrupt of the line before once its
   H-blank has begun). */
#define MF_HOFS_LINE 30
#define MF_HOFS 3
#define MF_WIN0H_LINE 60
#define MF_WIN0_LEFT 40
#define MF_WIN0_RIGHT 200
#define MF_BLDY_LINE 90
#define MF_BLDY 8
#define MF_VOFS_LINE 120
#define MF_VOFS 5
#define MF_WIN0V_LINE 140
#define MF_WIN0_BOTTOM 150
#define MF_BACKDROP 0x0842
/* BG palette entries 1-8; the tile's pixel (x, y) has index ((x + y) & 7) + 1. */
#define MF_COLOUR(i) ((uint16_t)((i) * 3 | (31 - (i) * 3) << 5 | (((i) * 5) & 31) << 10))
#endif
