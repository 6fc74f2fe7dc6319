/* dmastall.gba: the clocks a blanking DMA takes from the CPU, measured as the hardware
   test suites do: the same IWRAM loop is timed with timer 0 across an H-blank with and
   without the transfer, and the difference is what the transfer cost. */
#ifndef DMASTALL_H
#define DMASTALL_H
enum {
  DS_IWRAM_HALFWORDS,  /* DMA 3: 16 halfwords IWRAM to IWRAM */
  DS_EWRAM_WORDS,      /* DMA 0: 8 words EWRAM to IWRAM */
  DS_ROM_WORDS,        /* DMA 3: 4 words ROM to IWRAM, WAITCNT 0 */
  DS_TWO_CHANNELS,     /* the first two together in one H-blank */
  DS_VBLANK_WORDS,     /* DMA 1 at V-blank: 8 words IWRAM to EWRAM */
  DS_COUNT
};
#endif
