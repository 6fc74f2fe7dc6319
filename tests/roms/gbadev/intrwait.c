/* IntrWait and VBlankIntrWait called from every kind of memory, in ARM and Thumb state,
   waiting for timer 0 (or V-blank), with the interrupt flags at 0x03007FF8 kept by
   the handler as the BIOS expects. The results go to HW_OUT (hw_results.h). */
#include "gba_hw.h"
#include "hw_results.h"
#include "intrwait.h"

#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define BIOS_FLAGS REG16(0x03007FF8)
#define IRQ_VECTOR REG32(0x03007FFC)

typedef void (*wait_fn)(int discard, int flags);
extern void intrwait_arm_iwram(int, int);
extern char intrwait_arm_iwram_end[];
extern void intrwait_arm_rom(int, int);
extern int intrwait_regs_kept(int, int);
extern void intrwait_irq(void);
volatile uint32_t timer_irqs;

static void intrwait_thumb(int discard, int flags) {
  register int r0 __asm__("r0") = discard;
  register int r1 __asm__("r1") = flags;
  __asm__ volatile("swi 4" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

/* The same Thumb caller, run from IWRAM. */
__attribute__((section(".iwram.intrwait_thumb"), noinline)) void intrwait_thumb_iwram(int discard,
                                                                                           int flags) {
  register int r0 __asm__("r0") = discard;
  register int r1 __asm__("r1") = flags;
  __asm__ volatile("swi 4" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

static void vblank_intrwait(void) { __asm__ volatile("swi 5" : : : "r0", "r1", "r2", "r3", "memory"); }

/* Timer 0 overflows every 256 x 64 clocks with its interrupt. */
static void timer0_start(void) {
  TM0CNT_H = 0;
  TM0CNT_L = 0xFF00;
  TM0CNT_H = 0x00C1;
}

static uint32_t waits_returned(wait_fn wait) {
  uint32_t n = 0;
  for (int i = 0; i < IW_WAITS; i++) {
    wait(1, 0x0008);
    n++;
  }
  return n;
}

int main(void) {
  volatile struct hw_results* out = HW_OUT;
  out->magic = 0;
  IRQ_VECTOR = (uint32_t)intrwait_irq;
  IE = 0x0009;
  IME = 1;
  timer0_start();

  out->stage = IW_ARM_IWRAM;
  uint32_t before = timer_irqs;
  out->value[IW_ARM_IWRAM] = waits_returned(intrwait_arm_iwram);
  out->value[IW_ARM_IWRAM_IRQS] = timer_irqs - before;

  out->stage = IW_ARM_EWRAM;
  volatile uint32_t* ewram_code = (volatile uint32_t*)0x02010000;
  const uint32_t* from = (const uint32_t*)intrwait_arm_iwram;
  for (int i = 0; i < (intrwait_arm_iwram_end - (char*)intrwait_arm_iwram) / 4; i++) ewram_code[i] = from[i];
  out->value[IW_ARM_EWRAM] = waits_returned((wait_fn)0x02010000);

  out->stage = IW_ARM_ROM;
  out->value[IW_ARM_ROM] = waits_returned(intrwait_arm_rom);
  out->stage = IW_THUMB_ROM;
  out->value[IW_THUMB_ROM] = waits_returned(intrwait_thumb);
  out->stage = IW_THUMB_IWRAM;
  out->value[IW_THUMB_IWRAM] = waits_returned(intrwait_thumb_iwram);

  /* An old flag with R0 = 0: no new interrupt may be needed (the timer is stopped). */
  out->stage = IW_OLD_FLAG_KEPT;
  TM0CNT_H = 0;
  BIOS_FLAGS = 0x0008;
  intrwait_thumb(0, 0x0008);
  out->value[IW_OLD_FLAG_KEPT] = 1;
  out->value[IW_OLD_FLAG_CLEARED] = BIOS_FLAGS;

  /* An old flag with R0 = 1 is discarded: the wait lasts until a new interrupt. */
  out->stage = IW_DISCARD_WAITS;
  timer0_start();
  BIOS_FLAGS = 0x0008;
  before = timer_irqs;
  intrwait_thumb(1, 0x0008);
  out->value[IW_DISCARD_WAITS] = timer_irqs - before;

  /* VBlankIntrWait switches IME on itself. */
  out->stage = IW_VBLANK_IME;
  TM0CNT_H = 0;
  REG16(0x04000004) = 0x0008; /* V-blank interrupt */
  IME = 0;
  vblank_intrwait();
  out->value[IW_VBLANK_IME] = IME;
  out->value[IW_VBLANK_VCOUNT] = VCOUNT;

  out->stage = IW_REGS_KEPT;
  timer0_start();
  out->value[IW_REGS_KEPT] = intrwait_regs_kept(1, 0x0008);
  TM0CNT_H = 0;

  out->stage = IW_COUNT;
  out->magic = HW_RESULTS_MAGIC;
  return 0;
}
