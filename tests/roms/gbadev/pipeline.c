/* Self-modifying code against the instruction pipeline: each routine (pipeline_arm.s)
   overwrites an instruction ahead of itself and returns what executed; the results go
   to HW_OUT (hw_results.h), the cases are named in pipeline.h. */
#include "hw_results.h"
#include "pipeline.h"

typedef int (*routine)(void);
extern int pl_arm_next(void), pl_arm_second(void), pl_arm_third(void), pl_arm_refill(void);
extern int pl_thumb_next(void), pl_thumb_second(void), pl_thumb_third(void), pl_thumb_refill(void);

int main(void) {
  /* Called through pointers: the routines are in IWRAM, out of a BL's reach. */
  static routine const cases[PL_COUNT] = {pl_arm_next,   pl_arm_second,   pl_arm_third,   pl_arm_refill,
                                          pl_thumb_next, pl_thumb_second, pl_thumb_third, pl_thumb_refill};
  volatile struct hw_results* out = HW_OUT;
  for (int c = 0; c < PL_COUNT; c++) {
    out->stage = (uint32_t)c;
    out->value[c] = (uint32_t)cases[c]();
  }
  out->magic = HW_RESULTS_MAGIC;
  return 0;
}
