/* Clocks of instruction sequences in every kind of memory, measured with timer 0 as
   hardware test suites do; the host test compares them with the documented cycle
   counts. The results go to HW_OUT (hw_results.h). */
#include "cycles.h"
#include "gba_hw.h"
#include "hw_results.h"

/* Each case is one kernel run through measure, which takes off the clocks of an empty kernel and
   leaves a net count that main stores in the result block at the case's id. The cases run in
   groups that share a WAITCNT setting, because that register decides what a ROM fetch costs. Timer
   0 runs freely through all of them, and magic is cleared at the start and written last. */
#define WAITCNT REG16(0x04000204)
#define IME REG16(0x04000208)

typedef uint32_t (*kernel)(volatile uint16_t* timer, volatile void* data);
#define K(name) extern uint32_t name(volatile uint16_t*, volatile void*)
K(cy_arm_empty); K(cy_arm_nop10); K(cy_arm_shift_reg); K(cy_arm_branch);
K(cy_arm_mul_m1); K(cy_arm_mul_m2); K(cy_arm_mul_m3); K(cy_arm_mul_m4); K(cy_arm_mul_neg);
K(cy_arm_mla_m1); K(cy_arm_umull_m1); K(cy_arm_umull_neg); K(cy_arm_smull_neg); K(cy_arm_smlal_m2);
K(cy_arm_ldr); K(cy_arm_ldrh); K(cy_arm_str); K(cy_arm_strh); K(cy_arm_ldm4); K(cy_arm_stm4);
K(cy_arm_swp); K(cy_arm_rom_empty); K(cy_arm_rom_nop10);
K(cy_thumb_empty); K(cy_thumb_nop10); K(cy_thumb_branch);
K(cy_thumb_mov_pc); K(cy_thumb_bx); K(cy_thumb_branch_far); K(cy_thumb_mul10); K(cy_thumb_ldr);
extern char cy_thumb_end[];

static volatile uint16_t* const timer = (volatile uint16_t*)0x04000100;
static volatile uint32_t iwram_word;
static const uint32_t rom_word = 0x12345678;
static volatile uint32_t* const ewram_data = (volatile uint32_t*)0x02020000;
static volatile uint32_t* const palette_data = (volatile uint32_t*)0x050003F0;
static volatile uint32_t* const oam_data = (volatile uint32_t*)0x070003F0;

/* A kernel's clocks less those of the empty kernel of the same code. */
static uint32_t measure(kernel k, kernel empty, volatile void* data) {
  /* Overhead common to both kernels cancels: readings of 16 and 6 would give 10. This holds only
     if both run from the same memory, in the same CPU state and under the same WAITCNT. */
  return k(timer, data) - empty(timer, data);
}

/* A Thumb kernel moved by `offset` bytes (a copy in another memory or mirror). */
static kernel moved(kernel k, uint32_t offset) { return (kernel)((uint32_t)k + offset); }

int main(void) {
  volatile struct hw_results* out = HW_OUT;
  out->magic = 0;
  /* An interrupt taken inside a kernel would add its handler's clocks to the reading. */
  IME = 0;
  WAITCNT = 0;
  /* The reload value is copied to the counter when the enable bit goes from 0 to 1, so the timer
     is stopped first. */
  TM0CNT_H = 0;
  TM0CNT_L = 0;
  TM0CNT_H = 0x0080;

  static const struct {
    int id;
    kernel k;
  } arm_iwram[] = {
      {CY_ARM_NOP10, cy_arm_nop10},         {CY_ARM_SHIFT_REG, cy_arm_shift_reg},
      {CY_ARM_BRANCH, cy_arm_branch},       {CY_ARM_MUL_M1, cy_arm_mul_m1},
      {CY_ARM_MUL_M2, cy_arm_mul_m2},       {CY_ARM_MUL_M3, cy_arm_mul_m3},
      {CY_ARM_MUL_M4, cy_arm_mul_m4},       {CY_ARM_MUL_NEG, cy_arm_mul_neg},
      {CY_ARM_MLA_M1, cy_arm_mla_m1},       {CY_ARM_UMULL_M1, cy_arm_umull_m1},
      {CY_ARM_UMULL_NEG, cy_arm_umull_neg}, {CY_ARM_SMULL_NEG, cy_arm_smull_neg},
      {CY_ARM_SMLAL_M2, cy_arm_smlal_m2},
  };
  for (unsigned i = 0; i < sizeof arm_iwram / sizeof arm_iwram[0]; i++) {
    out->stage = arm_iwram[i].id;
    out->value[arm_iwram[i].id] = measure(arm_iwram[i].k, cy_arm_empty, &iwram_word);
  }
  /* One load kernel is paired with several addresses, so only the data access differs: ldr should
     take 3 clocks from IWRAM but 8 from EWRAM, where a word costs 6 instead of 1. */
  static const struct {
    int id;
    kernel k;
    volatile void* data;
  } arm_data[] = {
      {CY_ARM_LDR_IWRAM, cy_arm_ldr, &iwram_word},       {CY_ARM_LDR_EWRAM, cy_arm_ldr, ewram_data},
      {CY_ARM_LDRH_EWRAM, cy_arm_ldrh, ewram_data},      {CY_ARM_LDR_ROM, cy_arm_ldr, (volatile void*)&rom_word},
      {CY_ARM_LDRH_ROM, cy_arm_ldrh, (volatile void*)&rom_word}, {CY_ARM_LDR_PALETTE, cy_arm_ldr, palette_data},
      {CY_ARM_LDR_OAM, cy_arm_ldr, oam_data},            {CY_ARM_STR_IWRAM, cy_arm_str, &iwram_word},
      {CY_ARM_STR_EWRAM, cy_arm_str, ewram_data},        {CY_ARM_STRH_EWRAM, cy_arm_strh, ewram_data},
      {CY_ARM_LDM4_IWRAM, cy_arm_ldm4, (volatile void*)0x03006000},
      {CY_ARM_STM4_IWRAM, cy_arm_stm4, (volatile void*)0x03006000},
      {CY_ARM_LDM4_EWRAM, cy_arm_ldm4, ewram_data},      {CY_ARM_SWP_IWRAM, cy_arm_swp, &iwram_word},
  };
  for (unsigned i = 0; i < sizeof arm_data / sizeof arm_data[0]; i++) {
    out->stage = arm_data[i].id;
    out->value[arm_data[i].id] = measure(arm_data[i].k, cy_arm_empty, arm_data[i].data);
  }

  out->stage = CY_THUMB_ROM_NOP10;
  out->value[CY_THUMB_ROM_NOP10] = measure(cy_thumb_nop10, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_BRANCH] = measure(cy_thumb_branch, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_MOV_PC] = measure(cy_thumb_mov_pc, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_BX] = measure(cy_thumb_bx, cy_thumb_empty, 0);
  /* The offset leads from ROM at 0x08000000 to its mirror at 0x0C000000. Both kernels move, so the
     subtraction still compares like with like. */
  out->value[CY_THUMB_ROM_NOP10_WS2] =
      measure(moved(cy_thumb_nop10, 0x04000000), moved(cy_thumb_empty, 0x04000000), 0);
  out->value[CY_THUMB_ROM_BRANCH_FAR] = measure(cy_thumb_branch_far, cy_thumb_empty, 0);
  WAITCNT = 0x0014;
  out->stage = CY_THUMB_ROM_NOP10_WS31;
  out->value[CY_THUMB_ROM_NOP10_WS31] = measure(cy_thumb_nop10, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_MUL10_WS31] = measure(cy_thumb_mul10, cy_thumb_empty, 0);
  /* Only bit 14, the prefetch enable, differs from the setting before, so the gap between the two
     mul10 results is the buffer's effect. */
  WAITCNT = 0x4014;
  out->stage = CY_THUMB_ROM_MUL10_PREFETCH;
  out->value[CY_THUMB_ROM_MUL10_PREFETCH] = measure(cy_thumb_mul10, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_NOP10_PREFETCH] = measure(cy_thumb_nop10, cy_thumb_empty, 0);
  out->value[CY_THUMB_ROM_LDR_ROM_PREFETCH] = measure(cy_thumb_ldr, cy_thumb_empty, (volatile void*)&rom_word);
  WAITCNT = 0;

  out->stage = CY_ARM_ROM_NOP10;
  out->value[CY_ARM_ROM_NOP10] = measure(cy_arm_rom_nop10, cy_arm_rom_empty, 0);

  /* The Thumb kernels copied to EWRAM. */
  out->stage = CY_THUMB_EWRAM_NOP10;
  /* A Thumb function's address has bit 0 set; the mask clears it and rounds down to a word for the
     copy loop, so 0x08000235 becomes 0x08000234. */
  const uint32_t start = (uint32_t)cy_thumb_empty & ~3u;
  volatile uint32_t* to = (volatile uint32_t*)0x02010000;
  for (uint32_t a = start; a < (uint32_t)cy_thumb_end; a += 4) *to++ = *(const uint32_t*)a;
  /* This wraps below zero, but adding it wraps back: 0x02010000 - 0x08000234 is 0xFA00FDCC, which
     takes 0x08000235 to 0x02010001. It is a multiple of 4, so the Thumb bit survives. */
  uint32_t offset = 0x02010000 - start;
  out->value[CY_THUMB_EWRAM_NOP10] = measure(moved(cy_thumb_nop10, offset), moved(cy_thumb_empty, offset), 0);

  TM0CNT_H = 0;
  out->stage = CY_COUNT;
  /* The block is volatile, so this store stays behind the value stores. */
  out->magic = HW_RESULTS_MAGIC;
  return 0;
}
