// The GB LCD timing: one mode transition at most per CPU step, the STAT interrupt
// line with its rising-edge rule, the VBlank interrupt, the LCD registers'
// side effects and the GBC palette ports.
#include "gb/lcd.h"

#include <utility>

#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "shell/config.h"

GB_LCDState GB_LCD;
uint8_t GB_BGPaletteRAM[64];
uint8_t GB_OBJPaletteRAM[64];
int GB_FrameDone = 0;

static inline uint8_t& io(int reg) { return GB_Memory.io[reg]; }

static void set_mode(int mode) {
  GB_LCD.mode = mode;
  io(GB_IO_STAT) = (uint8_t)((io(GB_IO_STAT) & ~GB_STAT_MODE) | mode);
}

static bool lyc_match() { return io(GB_IO_LY) == io(GB_IO_LYC); }

// With the LCD off the lines still count for the frame's time, but the comparator is
// stopped: the coincidence flag keeps its value.
static void set_line(int line) {
  GB_LCD.line = line;
  io(GB_IO_LY) = (uint8_t)line;
  if (GB_LCD.enabled) GB_LYCCompare();
}

void GB_LYCCompare() {
  if (lyc_match())
    io(GB_IO_STAT) |= GB_STAT_COINCIDENCE;
  else
    io(GB_IO_STAT) &= (uint8_t)~GB_STAT_COINCIDENCE;
}

// The combined condition of the STAT interrupt sources (mode 3 has none, nor the mode 0
// that stands in for mode 2 on the first line after switching on).
static bool stat_condition() {
  uint8_t stat = io(GB_IO_STAT);
  if ((stat & GB_STAT_LYC_INT) && lyc_match()) return true;
  if (GB_LCD.first_line) return false;
  switch (GB_LCD.mode) {
    case LCD_MODE_HBLANK: return stat & GB_STAT_HBLANK_INT;
    case LCD_MODE_OAM: return stat & GB_STAT_OAM_INT;
    case LCD_MODE_VBLANK: return stat & (GB_STAT_VBLANK_INT | GB_STAT_OAM_INT);
    default: return false;
  }
}

// The STAT interrupt is requested only when the combined condition rises; with the
// LCD off the line rests low.
void GB_StatInterruptCheck() {
  if (!GB_LCD.enabled) {
    GB_LCD.stat_line = 0;
    return;
  }
  if (stat_condition()) {
    if (!GB_LCD.stat_line) GB_InterruptRequest(GB_INT_STAT);
    GB_LCD.stat_line = 1;
  } else {
    GB_LCD.stat_line = 0;
  }
}

void GB_LCDInit() {
  GB_LCD = GB_LCDState{};
  GB_LCD.mode3_clocks = GB_LCD_MODE3_CLOCKS;
  GB_FrameDone = 0;
  // The machine starts where the boot ROM leaves it, with the LCD on: DMG and Pocket
  // in the last line of V-blank, where LY already reads 0 (STAT 0x85), GBC in V-blank
  // at line 144, the others at the start of line 0.
  const bool mono_handheld = GB_HardwareType == HW_GB || GB_HardwareType == HW_GBP;
  if (mono_handheld && !GB_Memory.boot_rom_loaded) {
    GB_LCD.line = 0;
    GB_LCD.mode = LCD_MODE_VBLANK;
    GB_LCD.clock_counter = 8;  // line 153 showed LY = 153 for its first 8 clocks
    io(GB_IO_STAT) = 0x01;
  } else if (GB_GBCMode) {
    GB_LCD.line = GB_LCD_VBLANK_LINE;
    GB_LCD.mode = LCD_MODE_VBLANK;
    io(GB_IO_STAT) = 0x01;
  } else {
    GB_LCD.line = 0;
    GB_LCD.mode = LCD_MODE_OAM;
    io(GB_IO_STAT) = 0x02;
  }
  io(GB_IO_LY) = (uint8_t)GB_LCD.line;
  io(GB_IO_LCDC) = 0x91;
  GB_LCD.enabled = 1;
}

// ---------------------------------------------------------------------------
// Mode 3 length: 172 clocks plus the stalls of the line. SCX % 8 pixels are discarded
// first; the window costs 6 clocks where its fetch begins; each object on the line
// waits for the background fetch of the tile its leftmost pixel is in (the pixels of
// that tile right of it, less 2, once per tile), then 6 clocks for its own fetch. An
// object at X = 0 costs 11. Mode 0 is shorter by as much, the line stays 456 clocks.

enum { OAM_SCAN_LIMIT = 10, WINDOW_STALL_CLOCKS = 6, OBJ_FETCH_CLOCKS = 6, OBJ_AT_ZERO_CLOCKS = 11 };

static int object_stall_clocks(int line, bool window_on_line, int window_x) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  if (!(lcdc & GB_LCDC_OBJ_ENABLE)) return 0;
  const int height = (lcdc & GB_LCDC_OBJ_TALL) ? 16 : 8;
  uint8_t xs[OAM_SCAN_LIMIT];
  int count = 0;
  const uint8_t* oam = GB_Memory.oam;
  const unsigned y = (unsigned)line + 16;  // OAM Y of an object whose top row is this line
  for (int i = 0; i < GB_OAM_SIZE && count < OAM_SCAN_LIMIT; i += 4)
    if (y - oam[i] < (unsigned)height) xs[count++] = oam[i + 1];
  // Left to right (ties in OAM order: a stable sort).
  for (int i = 1; i < count; i++)
    for (int j = i; j > 0 && xs[j - 1] > xs[j]; j--) std::swap(xs[j - 1], xs[j]);
  const int scx = io(GB_IO_SCX);
  int clocks = 0, last_tile = -1000;
  for (int i = 0; i < count; i++) {
    const int x = xs[i];
    if (x >= 168) continue;  // entirely right of the screen: never fetched
    if (x == 0) {
      clocks += OBJ_AT_ZERO_CLOCKS;
      continue;
    }
    const int px = x - 8;  // screen column of the leftmost pixel
    int tile, in_tile;
    if (window_on_line && px >= window_x - 7) {
      tile = 1000 + ((px - (window_x - 7)) >> 3);
      in_tile = (px - (window_x - 7)) & 7;
    } else {
      tile = (x + (scx & 7)) >> 3;
      in_tile = (px + scx) & 7;
    }
    if (tile != last_tile) {
      const int wait = 7 - in_tile - 2;
      if (wait > 0) clocks += wait;
      last_tile = tile;
    }
    clocks += OBJ_FETCH_CLOCKS;
  }
  return clocks;
}

static int32_t mode3_length(int line) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  const int wx = io(GB_IO_WX);
  const bool window = (lcdc & GB_LCDC_WINDOW_ENABLE) && line >= io(GB_IO_WY) && wx <= 166;
  return GB_LCD_MODE3_CLOCKS + (io(GB_IO_SCX) & 7) + (window ? WINDOW_STALL_CLOCKS : 0) +
         object_stall_clocks(line, window, wx);
}

static void begin_transfer() {
  GB_LCD.mode3_clocks = mode3_length(GB_LCD.line);
  set_mode(LCD_MODE_TRANSFER);
}

// Switching the LCD on (or off) restarts line 0, so one switch-off and switch-on can
// stretch a frame to three frames' time. A game that switches it more often would never
// finish a frame and the frame loop would never return: past that length the frame ends
// by time alone.
enum { GB_LONGEST_FRAME_CLOCKS = 3 * GB_FRAME_CLOCKS };

// Each transition changes the mode or the line; the combined STAT condition is then
// looked at anew, and only its rising edge requests the interrupt.
void GB_LCDUpdate() {
  GB_LCDState& lcd = GB_LCD;
  const int32_t counter_before = lcd.clock_counter;
  bool frame_ended = false;
  switch (lcd.mode) {
    case LCD_MODE_OAM:
      if (lcd.clock_counter < GB_LCD_MODE2_CLOCKS) return;
      lcd.clock_counter -= GB_LCD_MODE2_CLOCKS;
      begin_transfer();
      break;
    case LCD_MODE_TRANSFER:
      if (lcd.clock_counter < lcd.mode3_clocks) return;
      lcd.clock_counter -= lcd.mode3_clocks;
      GB_LineRenderer(lcd.line);
      set_mode(LCD_MODE_HBLANK);
      break;
    case LCD_MODE_HBLANK:
      if (lcd.first_line) {
        // The first line after the LCD is switched on shows mode 0 where mode 2 would
        // be, then draws normally: LY stays 0 for one ordinary line length.
        if (lcd.clock_counter < GB_LCD_MODE2_CLOCKS) return;
        lcd.clock_counter -= GB_LCD_MODE2_CLOCKS;
        lcd.first_line = 0;
        begin_transfer();
        break;
      }
      if (lcd.clock_counter < GB_LCDModeEndClocks()) return;
      lcd.clock_counter -= GB_LCDModeEndClocks();
      set_line(lcd.line + 1);
      if (lcd.line == GB_LCD_VBLANK_LINE) {
        // A frame ends where V-blank begins: the picture is whole, and the input the
        // game reads in this V-blank belongs to the next frame, which shows it.
        // The V-blank interrupt comes with mode 1, as the STAT one does.
        set_mode(LCD_MODE_VBLANK);
        if (lcd.enabled) GB_InterruptRequest(GB_INT_VBLANK);
        GB_FrameDone = 1;
        frame_ended = true;
      } else {
        set_mode(LCD_MODE_OAM);
      }
      break;
    case LCD_MODE_VBLANK:
    default:
      if (lcd.clock_counter < GB_LCD_LINE_CLOCKS) return;
      if (lcd.line != 0) {
        int next = lcd.line + 1;
        if (next == GB_LCD_LINES - 1) {
          lcd.clock_counter -= 8;  // line 153 lasts 8 clocks; LY then reads 0
        } else if (next == GB_LCD_LINES) {
          next = 0;
          lcd.clock_counter -= GB_LCD_LINE_CLOCKS - 8;
        } else {
          lcd.clock_counter -= GB_LCD_LINE_CLOCKS;
        }
        set_line(next);
      } else {
        lcd.clock_counter -= GB_LCD_LINE_CLOCKS;
        set_mode(LCD_MODE_OAM);
      }
      break;
  }
  lcd.frame_clocks += counter_before - lcd.clock_counter;
  if (frame_ended) {
    lcd.frame_clocks = 0;
  } else if (lcd.frame_clocks >= GB_LONGEST_FRAME_CLOCKS) {
    lcd.frame_clocks = 0;
    GB_FrameDone = 1;
  }
  GB_StatInterruptCheck();
}

// ---------------------------------------------------------------------------
// Register hooks

// Switching off stops the comparator: the coincidence flag keeps its value and the
// STAT line drops. Switching on compares LY = 0 with LYC at once, so LYC = 0 with its
// source selected requests the interrupt right away.
void GB_LCDCWrite(uint8_t value) {
  uint8_t old = io(GB_IO_LCDC);
  const bool on = value & GB_LCDC_ENABLE;
  if ((old ^ value) & GB_LCDC_ENABLE) {
    GB_LCD.line = 0;
    io(GB_IO_LY) = 0;
    set_mode(LCD_MODE_HBLANK);
    const int32_t counter_before = GB_LCD.clock_counter;
    GB_LCD.enabled = on ? 1 : 0;
    if (on) {
      GB_LCD.clock_counter = 0;
      GB_LCD.first_line = 1;
      GB_LYCCompare();
    } else {
      // Off: the next update goes on to line 1 at once; the timing keeps running.
      GB_LCD.first_line = 0;
      GB_LCD.clock_counter = GB_LCDModeEndClocks();
    }
    GB_LCD.frame_clocks += counter_before - GB_LCD.clock_counter;  // the frame's time counts on
    GB_StatInterruptCheck();
  }
  GB_LCD.enabled = on ? 1 : 0;
  io(GB_IO_LCDC) = value;
}

// Monochrome hardware takes a STAT write as 0xFF for one M-cycle first: with every
// source selected, the line rises (and requests the interrupt) in modes 0, 1 and 2
// and on a coincidence, unless it was high already.
void GB_STATWrite(uint8_t value) {
  const uint8_t read_only = io(GB_IO_STAT) & GB_STAT_READ_ONLY;
  if (GB_HardwareType != HW_GBC && GB_HardwareType != HW_GBA && GB_LCD.enabled) {
    io(GB_IO_STAT) = (uint8_t)(0xF8 | read_only);
    GB_StatInterruptCheck();
  }
  io(GB_IO_STAT) = (uint8_t)((value & 0xF8) | read_only);
  GB_StatInterruptCheck();
}

void GB_LYCWrite(uint8_t value) {
  io(GB_IO_LYC) = value;
  if (GB_LCD.enabled) {
    GB_LYCCompare();
    GB_StatInterruptCheck();
  }
}

void GB_PaletteIndexWrite(int reg, uint8_t value) { io(reg) = value | 0x40; }

void GB_PaletteDataWrite(int reg, uint8_t value) {
  int index_reg = reg == GB_IO_BCPD ? GB_IO_BCPS : GB_IO_OCPS;
  uint8_t* ram = reg == GB_IO_BCPD ? GB_BGPaletteRAM : GB_OBJPaletteRAM;
  uint8_t index = io(index_reg);
  ram[index & GB_PALETTE_INDEX] = value;
  io(reg) = value;
  if (index & GB_PALETTE_AUTO_INCREMENT)
    io(index_reg) = (uint8_t)(((index + 1) & GB_PALETTE_INDEX) | GB_PALETTE_AUTO_INCREMENT | 0x40);
}
