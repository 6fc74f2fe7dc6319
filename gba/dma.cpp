// DMA controller (device logic being filled in).
#include "gba/dma.h"
#include <climits>
#include <cstring>

GBA_DMAChannel GBA_DMAChannels[4];
bool GBA_DMAActive;
int32_t GBA_DMAOverrun;

void GBA_DMAInit() {
  memset(GBA_DMAChannels, 0, sizeof(GBA_DMAChannels));
  GBA_DMAActive = false;
  GBA_DMAOverrun = 0;
}
void GBA_DMASetup(int channel) { GBA_DMAChannels[channel & 3].on = false; }
int32_t GBA_DMAClocks(int32_t) {
  GBA_DMAActive = false;
  GBA_DMAOverrun = 0;
  return INT32_MAX;
}
void GBA_DMASoundFifoRequest(int, int) {}
