// LCD timing and background renderers (device logic being filled in).
#include "gba/lcd.h"
#include "gba/gba.h"
#include "gba/objects.h"

int GBA_LCDPhase;
bool GBA_LCDLineEvent;
GBA_FrameBufferSet GBA_FrameBuffers;
static void RenderNothing(int) {}
GBA_RenderLineFn GBA_RenderLine = RenderNothing;

void GBA_LCDInit() {
  GBA_LCDPhase = 0;
  GBA_LCDLineEvent = false;
}
int32_t GBA_LCDClocks(int32_t) { return GBA_LCD_DRAW_CLOCKS; }
void GBA_SelectRenderer() {}
void GBA_LCDRegisterWrite(uint32_t, uint16_t) {}
void GBA_LCDRenderLineNow(int y) { GBA_RenderLine(y); }

void GBA_ConvertScreen(uint32_t* present) {
  const uint16_t* src = GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing ^ 1];
  for (int i = 0; i < 240 * 160; i++) {
    uint32_t c = src[i];
    uint32_t r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
    present[i] = r | (g << 8) | (b << 16) | 0xFF000000u;
  }
}
