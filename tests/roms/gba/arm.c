/* The ARM-state half of the CPU test program: a CRC-32, long multiplies and the
   interrupt handler the BIOS calls (it jumps here in ARM state). */
#include "checks.h"

#define REG16(a) (*(volatile uint16_t*)(a))

volatile uint32_t irq_count;

uint32_t crc32_arm(const uint8_t* data, uint32_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void multiply_long_arm(const int32_t* a, uint32_t* out, int n) {
  for (int i = 0; i + 1 < n; i += 2) {
    int64_t p = (int64_t)a[i] * a[i + 1];
    out[i] = (uint32_t)p;
    out[i + 1] = (uint32_t)(p >> 32);
  }
}

void irq_handler(void) {
  uint16_t flags = REG16(0x04000202) & REG16(0x04000200);
  if (flags & 0x0008) irq_count++;
  REG16(0x04000202) = flags;
}
