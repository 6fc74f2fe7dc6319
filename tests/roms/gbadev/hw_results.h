/* Shared by our GBA hardware check programs and the host tests that read them: each
   program writes one measurement per case into value[] (its own header names the
   cases), sets stage before each case so a hang shows where it happened, and writes
   magic when every case is done. */
#ifndef HW_RESULTS_H
#define HW_RESULTS_H
#include <stdint.h>

#define HW_RESULTS_ADDRESS 0x02030000u
#define HW_RESULTS_MAGIC 0x4B434857u /* "WHCK" */
#define HW_RESULTS_MAX 512

struct hw_results {
  uint32_t magic; /* written last */
  uint32_t stage; /* the case being run */
  uint32_t value[HW_RESULTS_MAX];
};

#ifdef __arm__
#define HW_OUT ((volatile struct hw_results*)HW_RESULTS_ADDRESS)
#endif
#endif
