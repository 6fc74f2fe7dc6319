/* The cases of cycles.gba: clocks an instruction sequence takes, measured with timer 0
   at one count per clock, the measuring code's own clocks taken off (a kernel with an
   empty sequence in the same memory and state). */
#ifndef CYCLES_H
#define CYCLES_H
enum {
  /* ARM code in IWRAM: no wait states anywhere in the code. */
  CY_ARM_NOP10,        /* 10 x mov r0, r0 */
  CY_ARM_SHIFT_REG,    /* add with a register-specified shift */
  CY_ARM_BRANCH,       /* b to the next instruction */
  CY_ARM_MUL_M1,       /* mul, multiplier 0xFF */
  CY_ARM_MUL_M2,       /* 0x1234 */
  CY_ARM_MUL_M3,       /* 0x123456 */
  CY_ARM_MUL_M4,       /* 0x12345678 */
  CY_ARM_MUL_NEG,      /* -2 */
  CY_ARM_MLA_M1,       /* mla, multiplier 0xFF */
  CY_ARM_UMULL_M1,     /* umull, multiplier 0xFF */
  CY_ARM_UMULL_NEG,    /* umull, multiplier 0xFFFFFFFF */
  CY_ARM_SMULL_NEG,    /* smull, multiplier -1 */
  CY_ARM_SMLAL_M2,     /* smlal, multiplier 0x1234 */
  CY_ARM_LDR_IWRAM,    /* ldr from IWRAM */
  CY_ARM_LDR_EWRAM,    /* ldr from EWRAM (16-bit bus, 2 wait states) */
  CY_ARM_LDRH_EWRAM,   /* ldrh from EWRAM */
  CY_ARM_LDR_ROM,      /* ldr from ROM, WAITCNT 0 */
  CY_ARM_LDRH_ROM,     /* ldrh from ROM, WAITCNT 0 */
  CY_ARM_LDR_PALETTE,  /* ldr from palette RAM (16-bit bus) */
  CY_ARM_LDR_OAM,      /* ldr from OAM */
  CY_ARM_STR_IWRAM,    /* str to IWRAM */
  CY_ARM_STR_EWRAM,    /* str to EWRAM */
  CY_ARM_STRH_EWRAM,   /* strh to EWRAM */
  CY_ARM_LDM4_IWRAM,   /* ldmia of 4 registers, IWRAM */
  CY_ARM_STM4_IWRAM,   /* stmia of 4 registers, IWRAM */
  CY_ARM_LDM4_EWRAM,   /* ldmia of 4 registers, EWRAM */
  CY_ARM_SWP_IWRAM,    /* swp, IWRAM */
  /* Thumb code in ROM with the WAITCNT of each case (no prefetch). */
  CY_THUMB_ROM_NOP10,      /* 10 x mov r0, r0, WAITCNT 0 (3 clocks a sequential fetch) */
  CY_THUMB_ROM_NOP10_WS31, /* WAITCNT 0x0014: first access 3, second 1 wait state */
  CY_THUMB_ROM_NOP10_WS2,  /* code in the wait state 2 mirror at 0x0C000000, WAITCNT 0 */
  CY_THUMB_ROM_BRANCH,     /* b to the next instruction, WAITCNT 0 */
  CY_THUMB_ROM_MOV_PC,     /* mov pc, r4 to the next instruction */
  CY_THUMB_ROM_BX,         /* bx r4 to the next instruction, staying in Thumb state */
  CY_THUMB_ROM_BRANCH_FAR, /* b over one instruction: the target's fetch follows the refill */
  CY_THUMB_ROM_MUL10_WS31, /* 10 x mul (4 I cycles), WAITCNT 0x0014: each fetch a first access */
  /* Thumb code in ROM with the prefetch buffer on, WAITCNT 0x4014. */
  CY_THUMB_ROM_MUL10_PREFETCH, /* the I cycles fill the buffer: every fetch from it */
  CY_THUMB_ROM_NOP10_PREFETCH, /* no idle bus: one halfword from the buffer, the rest fetched */
  CY_THUMB_ROM_LDR_ROM_PREFETCH, /* ldr of a ROM word: the next fetch is a first access */
  /* ARM code in ROM, WAITCNT 0: a 32-bit fetch is two 16-bit accesses. */
  CY_ARM_ROM_NOP10,
  /* Thumb code in EWRAM. */
  CY_THUMB_EWRAM_NOP10,
  CY_COUNT
};
#endif
