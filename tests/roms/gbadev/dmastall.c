/* Times one IWRAM loop across the H-blank of line 10 (or the start of V-blank) with
   and without a blanking DMA; the results go to HW_OUT (hw_results.h). */
#include "dmastall.h"
#include "gba_hw.h"
#include "hw_results.h"

#define WAITCNT REG16(0x04000204)
#define IME REG16(0x04000208)
#define DMA_SAD(n) REG32(0x040000B0 + 12 * (n))
#define DMA_DAD(n) REG32(0x040000B4 + 12 * (n))
#define DMA_CNT_L(n) REG16(0x040000B8 + 12 * (n))
#define DMA_CNT_H(n) REG16(0x040000BA + 12 * (n))

enum { ENABLE = 0x8000, WORDS = 0x0400, VBLANK = 0x1000, HBLANK = 0x2000 };

extern uint32_t ds_spin(volatile uint16_t* counter, uint32_t turns);

static volatile uint32_t iwram_buffer[64];
static const uint32_t rom_data[4] = {1, 2, 3, 4};

struct transfer {
  int channel;
  const volatile void* src;
  volatile void* dst;
  uint16_t count, control;
};

static const struct transfer iwram_halfwords = {3, iwram_buffer, iwram_buffer + 32, 16, HBLANK};
static const struct transfer ewram_words = {0, (uint32_t*)0x02020000, iwram_buffer, 8, HBLANK | WORDS};
static const struct transfer rom_words = {3, rom_data, iwram_buffer + 32, 4, HBLANK | WORDS};
static const struct transfer both[2] = {
    {0, (uint32_t*)0x02020000, iwram_buffer, 8, HBLANK | WORDS},
    {3, iwram_buffer, iwram_buffer + 32, 16, HBLANK},
};
/* Timed across the start of line 160 instead: the line before is 159. */
static const struct transfer vblank_words = {1, iwram_buffer, (uint32_t*)0x02020040, 8, VBLANK | WORDS};

/* About 1600 clocks (4 a turn): from the start of a line's drawing past its H-blank. */
#define TURNS 400

static uint32_t timed(const struct transfer* t, int n, int line) {
  while (VCOUNT == line) {}
  while (VCOUNT != line) {}
  for (int i = 0; i < n; i++) {
    DMA_SAD(t[i].channel) = (uint32_t)t[i].src;
    DMA_DAD(t[i].channel) = (uint32_t)t[i].dst;
    DMA_CNT_L(t[i].channel) = t[i].count;
    DMA_CNT_H(t[i].channel) = t[i].control | ENABLE;
  }
  return ds_spin(&TM0CNT_L, TURNS);
}

/* The clocks the transfers took from the loop. */
static uint32_t stall(const struct transfer* t, int n, int line) {
  uint32_t with = timed(t, n, line);
  uint32_t without = timed(t, 0, line);
  return with - without;
}

int main(void) {
  volatile struct hw_results* out = HW_OUT;
  out->magic = 0;
  IME = 0;
  WAITCNT = 0;
  TM0CNT_H = 0;
  TM0CNT_L = 0;
  TM0CNT_H = 0x0080;

  out->stage = DS_IWRAM_HALFWORDS;
  out->value[DS_IWRAM_HALFWORDS] = stall(&iwram_halfwords, 1, 10);
  out->stage = DS_EWRAM_WORDS;
  out->value[DS_EWRAM_WORDS] = stall(&ewram_words, 1, 10);
  out->stage = DS_ROM_WORDS;
  out->value[DS_ROM_WORDS] = stall(&rom_words, 1, 10);
  out->stage = DS_TWO_CHANNELS;
  out->value[DS_TWO_CHANNELS] = stall(both, 2, 10);
  out->stage = DS_VBLANK_WORDS;
  out->value[DS_VBLANK_WORDS] = stall(&vblank_words, 1, 159);
  out->magic = HW_RESULTS_MAGIC;
  for (;;) {}
}
