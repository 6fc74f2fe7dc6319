// CPU-bound work with no waiting: an ARM routine copied to IWRAM (CRC-32 over a
// buffer, a fixed-point multiply-accumulate) called from Thumb code in the cartridge
// (a sieve, an insertion sort and a string hash), forever. The running totals land in
// IWRAM so the work cannot be optimised away; the benchmark reads nothing else.
// cpuprefetch.c builds it again with CPU_PREFETCH: WAITCNT set first as most games set
// it (ROM 3/1 wait states, the prefetch buffer on).
#include "gba_hw.h"

#define EWRAM_BUF ((volatile uint8_t*)0x02000000)

volatile uint32_t results[4];

__attribute__((section(".iwram"), target("arm"), noinline)) uint32_t iwram_work(const volatile uint8_t* buf,
                                                                                 int n, uint32_t seed) {
  uint32_t crc = ~seed;
  for (int i = 0; i < n; i++) {
    crc ^= buf[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  int32_t acc = 0;
  for (int i = 0; i < 64; i++) acc += (int32_t)((int64_t)(int32_t)(crc + i * 0x10001u) * 0x9E37 >> 16);
  return ~crc ^ (uint32_t)acc;
}
extern uint32_t iwram_work(const volatile uint8_t* buf, int n, uint32_t seed) __attribute__((long_call));

static uint8_t sieve[1024];
static uint16_t sortbuf[48];

static uint32_t thumb_work(uint32_t seed) {
  int primes = 0;
  for (int i = 0; i < 1024; i++) sieve[i] = 1;
  for (int i = 2; i < 1024; i++) {
    if (!sieve[i]) continue;
    primes++;
    for (int j = i * 2; j < 1024; j += i) sieve[j] = 0;
  }
  uint32_t x = seed | 1;
  for (int i = 0; i < 48; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    sortbuf[i] = (uint16_t)x;
  }
  for (int i = 1; i < 48; i++) {
    uint16_t v = sortbuf[i];
    int j = i - 1;
    while (j >= 0 && sortbuf[j] > v) {
      sortbuf[j + 1] = sortbuf[j];
      j--;
    }
    sortbuf[j + 1] = v;
  }
  static const char text[] = "the quick brown fox jumps over the lazy dog";
  uint32_t h = 2166136261u;
  for (const char* p = text; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
  return h ^ (uint32_t)primes ^ sortbuf[0] ^ ((uint32_t)sortbuf[47] << 16);
}

int main(void) {
#ifdef CPU_PREFETCH
  *(volatile uint16_t*)0x04000204 = 0x4317;
#endif
  for (int i = 0; i < 256; i++) EWRAM_BUF[i] = (uint8_t)(i * 7 + 3);
  for (uint32_t round = 0;; round++) {
    results[0] = iwram_work(EWRAM_BUF, 256, round);
    results[1] = thumb_work(results[0]);
    results[2] = round;
  }
}
