// Direct Sound through DMA 1: a 256 Hz sawtooth read from the cartridge into FIFO A
// at 16384 samples per second (timer 0), the stream restarted every 100 frames.
#include "gba_hw.h"

extern const int8_t sawtooth[32768];

static void start_stream(void) {
  DMA1CNT_H = 0;
  DMA1SAD = (uint32_t)sawtooth;
  DMA1DAD = 0x040000A0;
  DMA1CNT_H = 0xB640;  // enabled, sound FIFO timing, 32-bit, repeat, fixed destination
}

int main(void) {
  SOUNDCNT_X = 0x0080;
  SOUNDCNT_L = 0;
  SOUNDCNT_H = 0x0B06;  // FIFO A at 100 %, both sides, timer 0, emptied
  TM0CNT_L = 0xFC00;    // 16777216 / 1024 = 16384 Hz
  start_stream();
  TM0CNT_H = 0x0080;
  for (int frame = 1;; frame++) {
    wait_vblank();
    if (frame % 100 == 0) start_stream();
  }
}
