/* Shared by the CPU test program and the host test that checks its results. The
   program leaves its results in EWRAM at GBA_CHECKS_ADDRESS. */
#ifndef GBA_CHECKS_H
#define GBA_CHECKS_H
#include <stdint.h>

#define GBA_CHECKS_ADDRESS 0x02030000u
#define GBA_CHECKS_MAGIC 0x4B484343u /* "CCHK" */
#define GBA_CHECKS_BUFFER_BYTES 4096
#define GBA_CHECKS_SORT_COUNT 256
#define GBA_CHECKS_DIV_COUNT 64
#define GBA_CHECKS_TIMER_IRQS 60

struct gba_checks {
  uint32_t magic;                              /* written last, when all is done */
  uint32_t crc_thumb;                          /* CRC-32 of the buffer, Thumb code */
  uint32_t crc_arm;                            /* the same, ARM code */
  uint32_t irq_count;                          /* timer 0 overflows seen by the handler */
  uint32_t halts;                              /* halts it took to see them */
  uint32_t sorted[GBA_CHECKS_SORT_COUNT];      /* the LCG values, sorted (Thumb) */
  int32_t quotient[GBA_CHECKS_DIV_COUNT];      /* BIOS Div of the LCG pairs */
  int32_t remainder[GBA_CHECKS_DIV_COUNT];
  uint32_t abs_quotient[GBA_CHECKS_DIV_COUNT];
  uint32_t sqrt_of[GBA_CHECKS_DIV_COUNT];      /* BIOS Sqrt of the LCG values */
  uint32_t mul_long[GBA_CHECKS_DIV_COUNT * 2]; /* SMULL of consecutive pairs, ARM */
  uint32_t rounds;                             /* computations completed */
};

/* The data everything is computed from: x = x * 1664525 + 1013904223. */
static inline uint32_t gba_checks_lcg(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state;
}
#define GBA_CHECKS_SEED 0x1234ABCDu

#endif
