/* The CPU test program (Thumb state): CRC-32 in Thumb and in ARM code, a sort, BIOS
   division and square roots, long multiplies, and a timer interrupt counted while the
   CPU halts between interrupts (no V-blank interrupt is enabled). The results go to
   GBA_CHECKS_ADDRESS; the host test recomputes them. */
#include "checks.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

extern volatile uint32_t irq_count;
uint32_t crc32_arm(const uint8_t* data, uint32_t size);
void multiply_long_arm(const int32_t* a, uint32_t* out, int n);
void irq_handler(void);

static uint8_t* const buffer = (uint8_t*)0x02000000;

static uint32_t crc32_thumb(const uint8_t* data, uint32_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

static void sort(uint32_t* v, int n) {  /* Shell sort: exercises loads, stores, compares */
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; i++) {
      uint32_t x = v[i];
      int j = i;
      for (; j >= gap && v[j - gap] > x; j -= gap) v[j] = v[j - gap];
      v[j] = x;
    }
}

static int32_t bios_div(int32_t n, int32_t d, int32_t* rem, uint32_t* abs_q) {
  register int32_t r0 __asm__("r0") = n;
  register int32_t r1 __asm__("r1") = d;
  register uint32_t r3 __asm__("r3");
  __asm__ volatile("swi 6" : "+r"(r0), "+r"(r1), "=r"(r3) : : "r2", "memory");
  *rem = r1;
  *abs_q = r3;
  return r0;
}

static uint32_t bios_sqrt(uint32_t v) {
  register uint32_t r0 __asm__("r0") = v;
  __asm__ volatile("swi 8" : "+r"(r0) : : "r1", "r2", "r3", "memory");
  return r0;
}

static void bios_halt(void) { __asm__ volatile("swi 2" : : : "r0", "r1", "r2", "r3", "memory"); }

static void compute(volatile struct gba_checks* out) {
  uint32_t state = GBA_CHECKS_SEED;
  for (int i = 0; i < GBA_CHECKS_BUFFER_BYTES; i++) buffer[i] = (uint8_t)(gba_checks_lcg(&state) >> 24);
  out->crc_thumb = crc32_thumb(buffer, GBA_CHECKS_BUFFER_BYTES);
  out->crc_arm = crc32_arm(buffer, GBA_CHECKS_BUFFER_BYTES);

  static uint32_t values[GBA_CHECKS_SORT_COUNT];
  for (int i = 0; i < GBA_CHECKS_SORT_COUNT; i++) values[i] = gba_checks_lcg(&state);
  sort(values, GBA_CHECKS_SORT_COUNT);
  for (int i = 0; i < GBA_CHECKS_SORT_COUNT; i++) out->sorted[i] = values[i];

  static int32_t pairs[GBA_CHECKS_DIV_COUNT * 2];
  for (int i = 0; i < GBA_CHECKS_DIV_COUNT; i++) {
    int32_t n = (int32_t)gba_checks_lcg(&state);
    int32_t d = (int32_t)(gba_checks_lcg(&state) >> (8 + i % 20));
    if (i & 1) d = -d;
    if (d == 0) d = 3;
    int32_t rem;
    uint32_t abs_q;
    out->quotient[i] = bios_div(n, d, &rem, &abs_q);
    out->remainder[i] = rem;
    out->abs_quotient[i] = abs_q;
    out->sqrt_of[i] = bios_sqrt((uint32_t)n);
    pairs[2 * i] = n;
    pairs[2 * i + 1] = d;
  }
  static uint32_t products[GBA_CHECKS_DIV_COUNT * 2];
  multiply_long_arm(pairs, products, GBA_CHECKS_DIV_COUNT * 2);
  for (int i = 0; i < GBA_CHECKS_DIV_COUNT * 2; i++) out->mul_long[i] = products[i];
}

int main(void) {
  volatile struct gba_checks* out = (volatile struct gba_checks*)GBA_CHECKS_ADDRESS;
  out->magic = 0;
  out->rounds = 0;
#ifdef GBA_CHECKS_FOREVER
  /* The benchmark's version: the computations again and again. */
  for (;;) {
    compute(out);
    out->rounds++;
  }
#endif
  compute(out);
  out->rounds = 1;

  /* Timer 0: 256 counts of 64 clocks per overflow, its interrupt only. */
  REG32(0x03007FFC) = (uint32_t)irq_handler;
  REG16(0x04000100) = 0xFF00;
  REG16(0x04000102) = 0x00C1;
  REG16(0x04000200) = 0x0008;
  REG16(0x04000208) = 1;
  uint32_t halts = 0;
  while (irq_count < GBA_CHECKS_TIMER_IRQS) {
    bios_halt();
    halts++;
  }
  REG16(0x04000102) = 0;
  REG16(0x04000208) = 0;
  out->irq_count = irq_count;
  out->halts = halts;
  out->magic = GBA_CHECKS_MAGIC;
  return 0;
}
