// The GB line renderers. Each draws one whole line from the registers, VRAM and OAM
// as they are at the end of that line's transfer mode, straight into the 15-bit frame
// buffer; the SGB renderer also places the game screen inside the border.
#include "gb/render.h"

#include <algorithm>
#include <cstring>

#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/memory.h"
#include "gb/sgb.h"
#include "gb/sound.h"
#include "shell/common.h"
#include "shell/config.h"

uint16_t GB_FrameBuffers[2][GB_FRAMEBUFFER_WIDTH * GB_FRAMEBUFFER_HEIGHT];
int GB_DrawBufferIndex = 0;
void (*GB_LineRenderer)(int line) = GB_RenderLineDMG;
GB_RenderState GB_Render;
uint16_t GB_DMGShades[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};

enum { SCREEN_W = 160, SCREEN_H = 144, SGB_SCREEN_X = 48, SGB_SCREEN_Y = 40 };
enum { WHITE = 0x7FFF };

// OAM attribute bits.
enum {
  OAM_GBC_PALETTE = 0x07,
  OAM_GBC_BANK = 0x08,
  OAM_DMG_PALETTE = 0x10,
  OAM_FLIP_X = 0x20,
  OAM_FLIP_Y = 0x40,
  OAM_BEHIND_BG = 0x80,
};
// GBC background attribute bits (VRAM bank 1 of the map).
enum { BG_ATTR_PALETTE = 0x07, BG_ATTR_BANK = 0x08, BG_ATTR_FLIP_X = 0x20, BG_ATTR_FLIP_Y = 0x40, BG_ATTR_PRIORITY = 0x80 };

static inline uint8_t io(int reg) { return GB_Memory.io[reg]; }

void GB_SetDMGShades(int r, int g, int b) {
  GB_DMGShades[0] = (uint16_t)((r / 8) | (g / 8) << 5 | (b / 8) << 10);
  GB_DMGShades[1] = (uint16_t)((r / 12) | (g / 12) << 5 | (b / 12) << 10);
  GB_DMGShades[2] = (uint16_t)((r / 24) | (g / 24) << 5 | (b / 24) << 10);
  GB_DMGShades[3] = 0;
}

void GB_ClearFrameBuffers() {
  memset(GB_FrameBuffers, 0, sizeof GB_FrameBuffers);
  GB_DrawBufferIndex = 0;
}

void GB_SelectRenderer() {
  if (GB_SGBMode)
    GB_LineRenderer = GB_RenderLineSGB;
  else if (GB_GBCMode)
    GB_LineRenderer = GB_RenderLineGBC;
  else if (GB_Memory.dmg_on_gbc)
    GB_LineRenderer = GB_RenderLineDMGOnGBC;
  else
    GB_LineRenderer = GB_RenderLineDMG;
}

static uint16_t* draw_row(int y) { return GB_FrameBuffers[GB_DrawBufferIndex] + y * GB_FRAMEBUFFER_WIDTH; }

static void fill(uint16_t* out, uint16_t colour) {
  for (int x = 0; x < SCREEN_W; x++) out[x] = colour;
}

static inline uint16_t tile_data_address(int tile) {
  if (io(GB_IO_LCDC) & GB_LCDC_TILE_DATA) return (uint16_t)(tile * 16);
  return (uint16_t)(0x0800 + ((tile + 128) & 0xFF) * 16);
}

// ---------------------------------------------------------------------------
// Background and window, shared by every renderer

// Per pixel of the current line: the background/window colour index 0-3, and for the
// GBC renderer the tile's palette (0-7) and priority bit.
static uint8_t line_index[SCREEN_W];
static uint8_t line_palette[SCREEN_W];

// Draws pixels [x0, x1) of the line from one map row: px is the map column (in pixels)
// of pixel x0, row the pixel row inside the tile; gbc reads the attributes.
static void draw_map_run(uint16_t map, int map_row, int tile_row, int px, int x0, int x1, bool gbc) {
  const uint8_t* vram = GB_Memory.vram;
  int x = x0;
  while (x < x1) {
    int column = (px >> 3) & 31;
    uint16_t entry = (uint16_t)(map + map_row * 32 + column);
    int tile = vram[entry];
    int attr = gbc ? vram[GB_VRAM_BANK_SIZE + entry] : 0;
    int row = (attr & BG_ATTR_FLIP_Y) ? 7 - tile_row : tile_row;
    const uint8_t* data = vram + ((attr & BG_ATTR_BANK) ? GB_VRAM_BANK_SIZE : 0) + tile_data_address(tile) + row * 2;
    uint8_t lo = data[0], hi = data[1];
    int bit = px & 7;
    for (; bit < 8 && x < x1; bit++, x++, px++) {
      int shift = (attr & BG_ATTR_FLIP_X) ? bit : 7 - bit;
      int c = ((lo >> shift) & 1) | (((hi >> shift) & 1) << 1);
      line_index[x] = (uint8_t)c;
      GB_Render.line_bg_color0[x] = c == 0;
      line_palette[x] = (uint8_t)(attr & BG_ATTR_PALETTE);
      GB_Render.line_bg_priority[x] = (attr & BG_ATTR_PRIORITY) ? 1 : 0;
    }
  }
}

// Background and window of one line into line_index/line_palette. `background` says
// whether the background is drawn where the window is not (LCDC bit 0 on DMG-style
// renderers); where neither is drawn line_index is 0 and blank[x] is set.
static void draw_background_window(int line, bool gbc, bool background, bool window_allowed, uint8_t* blank) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  int wx = io(GB_IO_WX);
  int window_start = SCREEN_W;
  if (window_allowed && (lcdc & GB_LCDC_WINDOW_ENABLE) && line >= io(GB_IO_WY)) {
    window_start = wx <= 7 ? 0 : wx - 7;
  }
  int bg_end = std::min(window_start, (int)SCREEN_W);
  if (bg_end > 0) {
    if (background) {
      int by = (line + io(GB_IO_SCY)) & 0xFF;
      uint16_t map = (lcdc & GB_LCDC_BG_MAP) ? 0x1C00 : 0x1800;
      draw_map_run(map, by >> 3, by & 7, io(GB_IO_SCX), 0, bg_end, gbc);
      memset(blank, 0, (size_t)bg_end);
    } else {
      memset(line_index, 0, (size_t)bg_end);
      memset(line_palette, 0, (size_t)bg_end);
      memset(GB_Render.line_bg_color0, 0, (size_t)bg_end);
      memset(GB_Render.line_bg_priority, 0, (size_t)bg_end);
      memset(blank, 1, (size_t)bg_end);
    }
  }
  if (window_start < SCREEN_W) {
    int counter = GB_Render.window_line_counter;
    uint16_t map = (lcdc & GB_LCDC_WINDOW_MAP) ? 0x1C00 : 0x1800;
    int px = window_start - wx + 7;  // window column shown at window_start
    draw_map_run(map, (counter >> 3) & 31, counter & 7, px, window_start, SCREEN_W, gbc);
    memset(blank + window_start, 0, (size_t)(SCREEN_W - window_start));
    GB_Render.window_line_counter++;
  }
}

// ---------------------------------------------------------------------------
// Sprites

struct LineSprite {
  int index;  // OAM entry
  int x;      // OAM X (screen column + 8)
};

// The first ten OAM entries that cover the line (X plays no part in the choice).
static int select_sprites(int line, LineSprite* out) {
  const int height = (io(GB_IO_LCDC) & GB_LCDC_OBJ_TALL) ? 16 : 8;
  const uint8_t* oam = GB_Memory.oam;
  int count = 0;
  for (int i = 0; i < 40 && count < 10; i++) {
    int top = oam[i * 4] - 16;
    if (line >= top && line < top + height) out[count++] = LineSprite{i, oam[i * 4 + 1]};
  }
  return count;
}

// Monochrome hardware puts the sprite with the smaller X in front (the lower OAM
// index on a tie); sorting the ten keeps that order for drawing back to front.
static void sort_by_x(LineSprite* sprites, int count) {
  std::stable_sort(sprites, sprites + count, [](const LineSprite& a, const LineSprite& b) { return a.x < b.x; });
}

// Draws one sprite's row: writes shade/palette per covered pixel through `plot`.
template <typename Plot>
static void draw_sprite(int line, const LineSprite& s, bool gbc, Plot plot) {
  const uint8_t* entry = GB_Memory.oam + s.index * 4;
  const int height = (io(GB_IO_LCDC) & GB_LCDC_OBJ_TALL) ? 16 : 8;
  int tile = entry[2];
  if (height == 16) tile &= 0xFE;
  int attr = entry[3];
  int row = line - (entry[0] - 16);
  if (attr & OAM_FLIP_Y) row = height - 1 - row;
  int bank = (gbc && (attr & OAM_GBC_BANK)) ? GB_VRAM_BANK_SIZE : 0;
  const uint8_t* data = GB_Memory.vram + bank + tile * 16 + row * 2;
  uint8_t lo = data[0], hi = data[1];
  for (int k = 0; k < 8; k++) {
    int c = ((lo >> k) & 1) | (((hi >> k) & 1) << 1);
    if (c == 0) continue;
    int column = (attr & OAM_FLIP_X) ? (s.x - 8) + k : (s.x - 8) + 7 - k;
    if (column < 0 || column >= SCREEN_W) continue;
    plot(column, c, attr);
  }
}

// ---------------------------------------------------------------------------
// Monochrome composition (DMG, DMG on GBC, SGB)

// Per pixel after composition: the shade 0-3 and where it came from.
enum { SRC_BG = 0, SRC_OBJ0 = 1, SRC_OBJ1 = 2, SRC_BLANK = 3 };
static uint8_t line_shade[SCREEN_W];
static uint8_t line_source[SCREEN_W];

// `blank_bg`: with LCDC bit 0 clear the background and window are blanked (DMG, SGB)
// rather than the window drawn on its own.
static void compose_mono(int line, bool window_when_bg_off) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  const bool bg_on = lcdc & GB_LCDC_BG_ENABLE;
  uint8_t blank[SCREEN_W];
  draw_background_window(line, false, bg_on, bg_on || window_when_bg_off, blank);
  const uint8_t bgp = io(GB_IO_BGP);
  for (int x = 0; x < SCREEN_W; x++) {
    if (blank[x]) {
      line_shade[x] = 0;
      line_source[x] = SRC_BLANK;
    } else {
      line_shade[x] = (bgp >> (line_index[x] * 2)) & 3;
      line_source[x] = SRC_BG;
    }
  }
  if (!(lcdc & GB_LCDC_OBJ_ENABLE)) return;
  LineSprite sprites[10];
  int count = select_sprites(line, sprites);
  sort_by_x(sprites, count);
  const uint8_t obp[2] = {io(GB_IO_OBP0), io(GB_IO_OBP1)};
  for (int i = count - 1; i >= 0; i--) {
    draw_sprite(line, sprites[i], false, [&](int x, int c, int attr) {
      if ((attr & OAM_BEHIND_BG) && bg_on && !GB_Render.line_bg_color0[x]) return;
      int p = (attr & OAM_DMG_PALETTE) ? 1 : 0;
      line_shade[x] = (obp[p] >> (c * 2)) & 3;
      line_source[x] = (uint8_t)(SRC_OBJ0 + p);
    });
  }
}

// The common frame of every renderer: skipped frames, the window counter, flipping.
static bool line_begin(int line) {
  if (FrameSkip_IsSkipped(&FrameSkip_CounterGB) || line >= SCREEN_H) return false;
  if (line == 0) GB_Render.window_line_counter = 0;
  return true;
}

static void line_end(int line) {
  if (line == SCREEN_H - 1) GB_DrawBufferIndex ^= 1;
}

void GB_RenderLineDMG(int line) {
  if (!line_begin(line)) return;
  uint16_t* out = draw_row(line);
  if (!GB_LCD.enabled || GB_CPURegisters.state == CPU_STOPPED) {
    fill(out, WHITE);
  } else {
    compose_mono(line, false);
    for (int x = 0; x < SCREEN_W; x++) out[x] = GB_DMGShades[line_shade[x]];
  }
  line_end(line);
}

static inline uint16_t palette_colour(const uint8_t* ram, int palette, int c) {
  int i = (palette * 4 + c) * 2;
  return (uint16_t)(ram[i] | ram[i + 1] << 8);
}

void GB_RenderLineDMGOnGBC(int line) {
  if (!line_begin(line)) return;
  uint16_t* out = draw_row(line);
  if (!GB_LCD.enabled) {
    fill(out, WHITE);
  } else if (GB_CPURegisters.state == CPU_STOPPED) {
    fill(out, 0x0000);
  } else {
    const uint8_t lcdc = io(GB_IO_LCDC);
    if (!(lcdc & GB_LCDC_BG_ENABLE)) {
      // Background and window off: a white line that every sprite pixel may cover.
      memset(GB_Render.line_bg_color0, 1, SCREEN_W);
      for (int x = 0; x < SCREEN_W; x++) {
        line_shade[x] = 0;
        line_source[x] = SRC_BLANK;
      }
      if (lcdc & GB_LCDC_OBJ_ENABLE) {
        LineSprite sprites[10];
        int count = select_sprites(line, sprites);
        sort_by_x(sprites, count);
        const uint8_t obp[2] = {io(GB_IO_OBP0), io(GB_IO_OBP1)};
        for (int i = count - 1; i >= 0; i--) {
          draw_sprite(line, sprites[i], false, [&](int x, int c, int attr) {
            int p = (attr & OAM_DMG_PALETTE) ? 1 : 0;
            line_shade[x] = (obp[p] >> (c * 2)) & 3;
            line_source[x] = (uint8_t)(SRC_OBJ0 + p);
          });
        }
      }
    } else {
      compose_mono(line, false);
    }
    uint16_t colours[4][4];
    for (int s = 0; s < 4; s++) {
      colours[SRC_BG][s] = palette_colour(GB_BGPaletteRAM, 0, s);
      colours[SRC_OBJ0][s] = palette_colour(GB_OBJPaletteRAM, 0, s);
      colours[SRC_OBJ1][s] = palette_colour(GB_OBJPaletteRAM, 1, s);
      colours[SRC_BLANK][s] = WHITE;
    }
    for (int x = 0; x < SCREEN_W; x++) out[x] = colours[line_source[x]][line_shade[x]];
  }
  line_end(line);
}

void GB_RenderLineGBC(int line) {
  if (!line_begin(line)) return;
  uint16_t* out = draw_row(line);
  if (!GB_LCD.enabled) {
    fill(out, WHITE);
  } else if (GB_CPURegisters.state == CPU_STOPPED) {
    fill(out, GB_SoundMasterEnabled() ? WHITE : 0x0000);
  } else {
    const uint8_t lcdc = io(GB_IO_LCDC);
    uint8_t blank[SCREEN_W];
    draw_background_window(line, true, true, true, blank);
    uint16_t bg_colours[8][4], obj_colours[8][4];
    for (int p = 0; p < 8; p++)
      for (int c = 0; c < 4; c++) {
        bg_colours[p][c] = palette_colour(GB_BGPaletteRAM, p, c);
        obj_colours[p][c] = palette_colour(GB_OBJPaletteRAM, p, c);
      }
    for (int x = 0; x < SCREEN_W; x++) out[x] = bg_colours[line_palette[x]][line_index[x]];
    if (lcdc & GB_LCDC_OBJ_ENABLE) {
      const bool master = lcdc & GB_LCDC_BG_ENABLE;
      LineSprite sprites[10];
      int count = select_sprites(line, sprites);
      // OAM order: drawn from the highest index down, so the lowest ends on top.
      for (int i = count - 1; i >= 0; i--) {
        draw_sprite(line, sprites[i], true, [&](int x, int c, int attr) {
          if (master && (GB_Render.line_bg_priority[x] || (attr & OAM_BEHIND_BG)) && !GB_Render.line_bg_color0[x])
            return;
          out[x] = obj_colours[attr & OAM_GBC_PALETTE][c];
        });
      }
    }
  }
  line_end(line);
}

// ---------------------------------------------------------------------------
// SGB

static uint16_t border_pixel(int column, int row, int px, int py, int* index_out) {
  uint16_t entry = SGB_VideoState.border_map[row * 32 + column];
  const uint8_t* tile = SGB_VideoState.border_tiles[entry & SGB_MAP_TILE];
  int palette = (entry & SGB_MAP_PALETTE) >> SGB_MAP_PALETTE_SHIFT;
  if (palette < 4) palette += 4;
  int r = (entry & SGB_MAP_FLIP_Y) ? 7 - py : py;
  int shift = (entry & SGB_MAP_FLIP_X) ? px : 7 - px;
  int index = ((tile[2 * r] >> shift) & 1) | ((tile[2 * r + 1] >> shift) & 1) << 1 |
              ((tile[16 + 2 * r] >> shift) & 1) << 2 | ((tile[17 + 2 * r] >> shift) & 1) << 3;
  *index_out = index;
  return SGB_VideoState.palettes[palette][index];
}

static void border_cell(int column, int row, bool opaque_only) {
  for (int py = 0; py < 8; py++)
    for (int px = 0; px < 8; px++) {
      int index;
      uint16_t colour = border_pixel(column, row, px, py, &index);
      if (opaque_only && index == 0) continue;
      int at = (row * 8 + py) * GB_FRAMEBUFFER_WIDTH + column * 8 + px;
      GB_FrameBuffers[0][at] = colour;
      GB_FrameBuffers[1][at] = colour;
    }
}

void SGB_DrawBorder() {
  for (int row = 0; row < 28; row++)
    for (int column = 0; column < 32; column++) {
      if (column >= 6 && column <= 25 && row >= 5 && row <= 22) continue;  // the game screen
      border_cell(column, row, false);
    }
}

void SGB_DrawBorderOverlay() {
  for (int row = 4; row <= 22; row++)
    for (int column = 6; column <= 25; column++) border_cell(column, row, true);
}

void GB_RenderLineSGB(int line) {
  if (!line_begin(line)) return;
  uint16_t* out = draw_row(line + SGB_SCREEN_Y) + SGB_SCREEN_X;
  const SGB_VideoStateRecord& v = SGB_VideoState;
  switch (v.mask_mode) {
    case MASK_FREEZE:
      break;  // the game area keeps what the buffer held
    case MASK_BLACK:
      fill(out, 0x0000);
      break;
    case MASK_COLOR0:
      fill(out, v.palettes[0][0]);
      break;
    default:
      if (!GB_LCD.enabled || GB_CPURegisters.state == CPU_STOPPED) {
        fill(out, WHITE);
        break;
      }
      compose_mono(line, false);
      const uint8_t* cells = v.attribute_files[std::clamp(v.current_atf, 0, SGB_ATTRIBUTE_FILES - 1)] +
                             (line / 8) * SGB_ATF_COLUMNS;
      for (int x = 0; x < SCREEN_W; x++) {
        int p = cells[x / 8] & 3;
        out[x] = v.palettes[p][line_shade[x]];
      }
      break;
  }
  if (line == SCREEN_H - 1) SGB_DrawBorderOverlay();
  line_end(line);
}

// ---------------------------------------------------------------------------
// Conversion of the finished frame

void GB_ConvertScreen(uint32_t* present) {
  uint8_t* dst = reinterpret_cast<uint8_t*>(present);
  const uint16_t* finished = GB_FrameBuffers[GB_DrawBufferIndex ^ 1];
  const uint16_t* other = GB_FrameBuffers[GB_DrawBufferIndex];
  if (GB_SGBMode || GB_HardwareType == HW_SGB || GB_HardwareType == HW_SGB2) {
    for (int i = 0; i < GB_FRAMEBUFFER_WIDTH * GB_FRAMEBUFFER_HEIGHT; i++, dst += 4) {
      uint16_t c = finished[i];
      dst[0] = (uint8_t)((c & 31) << 3);
      dst[1] = (uint8_t)(((c >> 5) & 31) << 3);
      dst[2] = (uint8_t)(((c >> 10) & 31) << 3);
    }
    return;
  }
  const bool blend = Config.enable_blur;
  const bool correct = Config.real_colors && GB_HardwareType != HW_GBA;
  for (int y = 0; y < SCREEN_H; y++) {
    const uint16_t* a = finished + y * GB_FRAMEBUFFER_WIDTH;
    const uint16_t* b = other + y * GB_FRAMEBUFFER_WIDTH;
    for (int x = 0; x < SCREEN_W; x++, dst += 4) {
      int r = a[x] & 31, g = (a[x] >> 5) & 31, bl = (a[x] >> 10) & 31;
      if (blend) {
        int r1 = b[x] & 31, g1 = (b[x] >> 5) & 31, b1 = (b[x] >> 10) & 31;
        if (correct) {
          r = (r + r1) >> 1;
          g = (g + g1) >> 1;
          bl = (bl + b1) >> 1;
        } else {
          dst[0] = (uint8_t)((r + r1) << 2);
          dst[1] = (uint8_t)((g + g1) << 2);
          dst[2] = (uint8_t)((bl + b1) << 2);
          continue;
        }
      }
      if (correct) {
        dst[0] = (uint8_t)((13 * r + 2 * g + bl) >> 1);
        dst[1] = (uint8_t)(6 * g + 2 * bl);
        dst[2] = (uint8_t)((3 * r + 2 * g + 11 * bl) >> 1);
      } else {
        dst[0] = (uint8_t)(r << 3);
        dst[1] = (uint8_t)(g << 3);
        dst[2] = (uint8_t)(bl << 3);
      }
    }
  }
}
