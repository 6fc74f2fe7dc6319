// The GB line renderers (DMG/Pocket, GBC, monochrome game on GBC hardware, SGB),
// the SGB border, the monochrome shades, and the conversion of a finished frame.
#pragma once
#include <cstdint>
#include <type_traits>

void GB_RenderLineDMG(int line);
void GB_RenderLineGBC(int line);
void GB_RenderLineDMGOnGBC(int line);
void GB_RenderLineSGB(int line);
extern void (*GB_LineRenderer)(int line);

// Picks the renderer for the mode flags (GB_GBCMode, GB_SGBMode, the DMG-on-GBC switch).
void GB_SelectRenderer();

struct GB_RenderState {
  int window_line_counter;        // the window's own line counter
  uint8_t line_bg_index[160];     // colour index 0-3 of the line's background/window pixel
                                  // (0 lets a sprite behind the background show through)
  uint8_t line_bg_priority[160];  // GBC: the tile attribute's priority bit
};
static_assert(std::is_trivially_copyable_v<GB_RenderState>);
extern GB_RenderState GB_Render;

// Shades 0-3 of the monochrome screen (BGR555).
extern uint16_t GB_DMGShades[4];
void GB_SetDMGShades(int r, int g, int b);

// Clears both frame buffers (power-on, reset).
void GB_ClearFrameBuffers();

// The SGB border: every cell outside the game screen, into both frame buffers.
void SGB_DrawBorder();
// Border pixels of colour other than 0 that lie over the game screen.
void SGB_DrawBorderOverlay();
