/* The cases of pipeline.gba: each routine in IWRAM overwrites an instruction ahead of
   itself with "r0 = 2" while the original sets r0 = 1; the value is what executed. */
#ifndef PIPELINE_H
#define PIPELINE_H
enum {
  PL_ARM_NEXT,     /* ARM store into the next instruction: 1 (already fetched) */
  PL_ARM_SECOND,   /* ... into the one after it: 1 (fetched before the store) */
  PL_ARM_THIRD,    /* ... three ahead: 2 (fetched after the store) */
  PL_ARM_REFILL,   /* ... into the next one, then a jump to it: 2 (the jump refetches) */
  PL_THUMB_NEXT,   /* the same four in Thumb state */
  PL_THUMB_SECOND,
  PL_THUMB_THIRD,
  PL_THUMB_REFILL,
  PL_COUNT
};
#endif
