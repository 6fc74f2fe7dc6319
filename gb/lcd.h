// The GB picture's clock: LCD modes, LY/LYC, the STAT and VBlank interrupts, the LCD
// registers' side effects (LCDC, STAT, LYC, GBC palette ports) and the
// frame-done signal. Line-based: the renderer draws a whole line at the end of mode 3.
#pragma once
#include <cstdint>
#include <type_traits>

enum GB_LCDModeValue { LCD_MODE_HBLANK = 0, LCD_MODE_VBLANK = 1, LCD_MODE_OAM = 2, LCD_MODE_TRANSFER = 3 };

// LCDC bits.
enum {
  GB_LCDC_BG_ENABLE = 0x01,    // DMG: background (and window) on; GBC: BG priority master
  GB_LCDC_OBJ_ENABLE = 0x02,
  GB_LCDC_OBJ_TALL = 0x04,     // 8x16 sprites
  GB_LCDC_BG_MAP = 0x08,       // background map at 0x9C00
  GB_LCDC_TILE_DATA = 0x10,    // tiles at 0x8000 (unsigned numbers)
  GB_LCDC_WINDOW_ENABLE = 0x20,
  GB_LCDC_WINDOW_MAP = 0x40,   // window map at 0x9C00
  GB_LCDC_ENABLE = 0x80,
};

// STAT bits.
enum {
  GB_STAT_MODE = 0x03,
  GB_STAT_COINCIDENCE = 0x04,
  GB_STAT_HBLANK_INT = 0x08,
  GB_STAT_VBLANK_INT = 0x10,
  GB_STAT_OAM_INT = 0x20,
  GB_STAT_LYC_INT = 0x40,
  GB_STAT_READ_ONLY = GB_STAT_MODE | GB_STAT_COINCIDENCE,
};

// Palette index registers (BCPS, OCPS).
enum { GB_PALETTE_INDEX = 0x3F, GB_PALETTE_AUTO_INCREMENT = 0x80 };

enum {
  GB_LCD_MODE2_CLOCKS = 80,
  GB_LCD_MODE3_CLOCKS = 172,
  GB_LCD_MODE0_CLOCKS = 204,
  GB_LCD_LINE_CLOCKS = 456,
  GB_LCD_LINES = 154,
  GB_LCD_VBLANK_LINE = 144,
  GB_FRAME_CLOCKS = GB_LCD_LINE_CLOCKS * GB_LCD_LINES,  // 70224
};

struct GB_LCDState {
  int mode;               // GB_LCDModeValue; STAT bits 0-1 mirror it while the LCD is on
  int32_t clock_counter;  // clocks spent in the current mode (may be negative)
  int line;               // current line 0-153 (LY is rewritten from it)
  int enabled;            // LCDC bit 7 as last written
  int stat_line;          // the combined STAT condition at its last evaluation
  int first_line;         // just switched on: line 0 starts with a short mode 0, then 3
  int32_t frame_clocks;   // clocks since the last frame ended (frames end by time too)
  int32_t mode3_clocks;   // this line's mode 3 length: 172 plus its stalls (mode 0 is shorter by them)
};
static_assert(std::is_trivially_copyable_v<GB_LCDState>);
extern GB_LCDState GB_LCD;

// The counter value at which the current mode ends (the short mode 0 of the first line
// after switching on lasts as long as a mode 2; modes 3 and 0 share 376 clocks).
inline int32_t GB_LCDModeEndClocks() {
  if (GB_LCD.first_line) return GB_LCD_MODE2_CLOCKS;
  switch (GB_LCD.mode & 3) {
    case 0: return GB_LCD_LINE_CLOCKS - GB_LCD_MODE2_CLOCKS - GB_LCD.mode3_clocks;
    case 1: return GB_LCD_LINE_CLOCKS;
    case 2: return GB_LCD_MODE2_CLOCKS;
    default: return GB_LCD.mode3_clocks;
  }
}

// GBC palette memory: 8 palettes x 4 colours x 2 bytes (little-endian BGR555).
extern uint8_t GB_BGPaletteRAM[64];
extern uint8_t GB_OBJPaletteRAM[64];

// Sets the power-on LCD state for the mode (before GB_IOInit).
void GB_LCDInit();
// Performs at most one mode transition with the clocks counted so far.
void GB_LCDUpdate();
void GB_StatInterruptCheck();
void GB_LYCCompare();

// Register hooks from the I/O write path.
void GB_LCDCWrite(uint8_t value);
void GB_STATWrite(uint8_t value);
void GB_LYCWrite(uint8_t value);
void GB_PaletteIndexWrite(int reg, uint8_t value);  // reg: GB_IO_BCPS or GB_IO_OCPS
void GB_PaletteDataWrite(int reg, uint8_t value);   // reg: GB_IO_BCPD or GB_IO_OCPD
