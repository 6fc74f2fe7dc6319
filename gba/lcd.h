// LCD line timing (VCOUNT, DISPSTAT, the V-blank, H-blank and V-counter interrupts),
// the per-mode line renderers with the background layers, and the frame buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum { GBA_LCD_DRAW_CLOCKS = 960, GBA_LCD_HBLANK_CLOCKS = 272, GBA_LCD_LINES = 228 };

// 0 drawing part of a visible line, 1 its H-blank, 2 drawing part of a V-blank line,
// 3 its H-blank.
enum { GBA_LCD_PHASE_DRAW = 0, GBA_LCD_PHASE_HBLANK = 1, GBA_LCD_PHASE_VDRAW = 2, GBA_LCD_PHASE_VHBLANK = 3 };
extern int GBA_LCDPhase;
// Set by the step that entered the H-blank of a visible line or began a new line;
// cleared by the next step. The DMA start conditions read it.
extern bool GBA_LCDLineEvent;

struct GBA_FrameBufferSet {
  uint16_t pixels[2][160 * 240];  // BGR555
  int drawing;                    // index of the buffer being drawn; the other is finished
};
extern GBA_FrameBufferSet GBA_FrameBuffers;

typedef void (*GBA_RenderLineFn)(int y);
extern GBA_RenderLineFn GBA_RenderLine;

// Line 0, phase 0, 960 clocks (load).
void GBA_LCDInit();
// Advances the LCD by `clocks`; returns the clocks to its next event (at most one phase
// change per call).
int32_t GBA_LCDClocks(int32_t clocks);
// Clocks from now to the start of the next V-blank (VCOUNT reaching 160), 1 to one
// frame's length.
int32_t GBA_LCDClocksToVBlank();
// Picks the renderer from DISPCNT bits 0-2 (6 and 7 render as mode 3).
void GBA_SelectRenderer();
// The bus calls this after storing DISPCNT, BG2X/Y, BG3X/Y, WIN0H/V, WIN1H/V or MOSAIC
// (I/O offsets 0x000, 0x028-0x03E, 0x040-0x046, 0x04C): the renderer keeps decoded
// copies (internal reference points, window bounds, mosaic sizes).
void GBA_LCDRegisterWrite(uint32_t address, uint16_t value);
// Renders line y now, as the end of its drawing period would (tests, benchmarks).
void GBA_LCDRenderLineNow(int y);

// Whether 4 bpp text layers take the byte-shuffle tile rows (on when the CPU has them);
// tests turn it off to check them against the plain loop.
extern bool GBA_TextRowsSimd;

// Save states (gba/state.cpp).
void GBA_LCDStateSave(std::vector<uint8_t>& out);
int GBA_LCDStateLoad(const uint8_t* data, size_t size, int apply);
