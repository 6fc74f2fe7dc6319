// ARM code in IWRAM doing a game's inner loops with no waiting, forever: a block copy
// (load and store multiple), a palette fade (halfword loads and stores, multiplies), a
// byte table lookup (register-offset byte loads) and a fixed-point vertex transform
// (multiply-accumulate). Thumb code in the cartridge only calls them; the running
// total lands in IWRAM so the work cannot be optimised away.
#include "gba_hw.h"

#define IWRAM_CODE __attribute__((section(".iwram"), target("arm"), noinline))

volatile uint32_t results[4];

#define SOURCE ((uint32_t*)0x02000000)  // the copy's source, in EWRAM; the rest is in IWRAM
static uint16_t palette[256];
static uint8_t bytes[512];
static uint8_t table[256];
static int32_t vertices[32][3];

IWRAM_CODE uint32_t arm_copy(uint32_t* dst, const uint32_t* src, int words) {
  uint32_t sum = 0;
  for (int i = 0; i < words; i += 4) {
    uint32_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
    dst[i] = a;
    dst[i + 1] = b;
    dst[i + 2] = c;
    dst[i + 3] = d;
    sum += a ^ d;
  }
  return sum;
}

IWRAM_CODE uint32_t arm_fade(uint16_t* colours, int n, uint32_t level) {
  uint32_t sum = 0;
  for (int i = 0; i < n; i++) {
    uint32_t c = colours[i];
    uint32_t r = ((c & 31) * level) >> 4, g = (((c >> 5) & 31) * level) >> 4, b = (((c >> 10) & 31) * level) >> 4;
    c = (r & 31) | (g & 31) << 5 | (b & 31) << 10;
    colours[i] = (uint16_t)c;
    sum += c;
  }
  return sum;
}

IWRAM_CODE uint32_t arm_lookup(uint8_t* data, int n, const uint8_t* map) {
  uint32_t sum = 0;
  for (int i = 0; i < n; i++) {
    uint8_t v = map[data[i]];
    data[i] = v;
    sum += v;
  }
  return sum;
}

IWRAM_CODE int32_t arm_transform(int32_t (*v)[3], int n, const int32_t* m) {
  int32_t sum = 0;
  for (int i = 0; i < n; i++) {
    int32_t x = v[i][0], y = v[i][1], z = v[i][2];
    int32_t tx = (m[0] * x + m[1] * y + m[2] * z) >> 12;
    int32_t ty = (m[3] * x + m[4] * y + m[5] * z) >> 12;
    int32_t tz = (m[6] * x + m[7] * y + m[8] * z) >> 12;
    v[i][0] = tx + 1;
    v[i][1] = ty - 1;
    v[i][2] = tz;
    sum += tx ^ ty ^ tz;
  }
  return sum;
}

extern uint32_t arm_copy(uint32_t* dst, const uint32_t* src, int words) __attribute__((long_call));
extern uint32_t arm_fade(uint16_t* colours, int n, uint32_t level) __attribute__((long_call));
extern uint32_t arm_lookup(uint8_t* data, int n, const uint8_t* map) __attribute__((long_call));
extern int32_t arm_transform(int32_t (*v)[3], int n, const int32_t* m) __attribute__((long_call));

static uint32_t copy_buffer[256];

int main(void) {
  for (int i = 0; i < 256; i++) {
    SOURCE[i] = (uint32_t)i * 0x01010101u;
    palette[i] = (uint16_t)(i * 0x1234);
    table[i] = (uint8_t)(i * 13 + 7);
  }
  for (int i = 0; i < 512; i++) bytes[i] = (uint8_t)i;
  for (int i = 0; i < 32; i++) vertices[i][0] = i << 8, vertices[i][1] = -i << 7, vertices[i][2] = 4096;
  static const int32_t matrix[9] = {4000, -300, 200, 300, 4000, -100, -200, 100, 4000};
  for (uint32_t round = 0;; round++) {
    uint32_t total = arm_copy(copy_buffer, SOURCE, 256);
    total += arm_fade(palette, 256, 15 + (round & 1));
    total += arm_lookup(bytes, 512, table);
    total += (uint32_t)arm_transform(vertices, 32, matrix);
    results[0] = total;
    results[1] = round;
  }
}
