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

// ---------------------------------------------------------------------------
// Background and window, shared by every renderer

// The 8 bits of a tile row byte spread into 8 bytes, leftmost pixel (bit 7) first;
// and each byte with its bits in reverse order, for horizontally flipped tiles.
struct TileTables {
  uint64_t spread[256];
  uint8_t reverse[256];
};
static constexpr TileTables make_tile_tables() {
  TileTables t{};
  for (int b = 0; b < 256; b++)
    for (int i = 0; i < 8; i++) {
      if (b & (0x80 >> i)) t.spread[b] |= (uint64_t)1 << (8 * i);
      if (b & (1 << i)) t.reverse[b] |= (uint8_t)(0x80 >> i);
    }
  return t;
}
static constexpr TileTables tile_tables = make_tile_tables();

// Eight colour indices of a tile row, one per byte, in screen order.
static inline uint64_t tile_row_indices(uint8_t lo, uint8_t hi, bool flip) {
  if (flip) {
    lo = tile_tables.reverse[lo];
    hi = tile_tables.reverse[hi];
  }
  return tile_tables.spread[lo] | tile_tables.spread[hi] << 1;
}

// The colours of a four-colour palette for every group of four pixels of a tile row:
// entry (low plane nibble | high plane nibble << 4) holds the group's four colours,
// leftmost first, so a row of eight pixels takes two lookups. Built from the four
// colours (colour c in bits 16c-16c+15 of the key) and rebuilt only when they change.
struct QuadColours {
  uint64_t key;        // the four colours the table was built from
  bool built;          // the table holds the colours of `key`
  uint64_t quad[256];  // four BGR555 colours per pair of plane nibbles
};

[[gnu::noinline]] static void build_quad_colours(QuadColours& q, uint64_t key) {
  uint32_t pair[16];  // two pixels: plane bits 1 (left pixel) and 0 of the low and high planes
  for (int k = 0; k < 16; k++) {
    const int lo = k & 3, hi = k >> 2;
    const int left = (lo >> 1) | (hi >> 1) << 1, right = (lo & 1) | (hi & 1) << 1;
    pair[k] = (uint32_t)((key >> (16 * left)) & 0xFFFF) | (uint32_t)((key >> (16 * right)) & 0xFFFF) << 16;
  }
  for (int k = 0; k < 256; k++) {
    const int lo = k & 15, hi = k >> 4;
    q.quad[k] = pair[(lo >> 2) | (hi >> 2) << 2] | (uint64_t)pair[(lo & 3) | (hi & 3) << 2] << 32;
  }
  q.key = key;
  q.built = true;
}

static inline const uint64_t* quad_colours(QuadColours& q, uint64_t key) {
  if (!q.built || q.key != key) build_quad_colours(q, key);
  return q.quad;
}

// Tables of the colours in use: the monochrome renderers' background colours, and the
// eight GBC background palettes.
static QuadColours mono_quads;
static QuadColours gbc_quads[8];

static uint64_t colour_key(const uint16_t* colours) {
  return colours[0] | (uint64_t)colours[1] << 16 | (uint64_t)colours[2] << 32 | (uint64_t)colours[3] << 48;
}

// Draws pixels [x0, x1) of the line from one map row: px is the map column (in pixels)
// of pixel x0 and tile_row the pixel row inside the tiles. GBC reads the attributes
// (palette, bank, flips, priority) from VRAM bank 1. With `quads` (one table, or on GBC
// one per palette) the pixels' colours go straight to `out` too.
template <bool GBC>
static void draw_map_run(uint16_t map, int map_row, int tile_row, int px, int x0, int x1,
                         const uint64_t* const* quads, uint16_t* out) {
  const uint8_t* vram = GB_Memory.vram;
  // Tile data: numbers 0-255 from 0x8000, or signed numbers around 0x9000.
  const bool unsigned_tiles = io(GB_IO_LCDC) & GB_LCDC_TILE_DATA;
  uint8_t index[SCREEN_W + 16], priority[SCREEN_W + 16];
  uint16_t colour[SCREEN_W + 16];
  const int offset = px & 7, count = x1 - x0;
  const int tiles = (offset + count + 7) >> 3;
  int column = px >> 3;
  const uint8_t* map_row_entries = vram + map + map_row * 32;
  for (int t = 0; t < tiles; t++, column++) {
    const int entry = column & 31;
    const int tile = map_row_entries[entry];
    const int attr = GBC ? map_row_entries[GB_VRAM_BANK_SIZE + entry] : 0;
    const int row = (attr & BG_ATTR_FLIP_Y) ? 7 - tile_row : tile_row;
    const int tile_address = unsigned_tiles ? tile * 16 : 0x0800 + ((tile + 128) & 0xFF) * 16;
    const uint8_t* data = vram + ((attr & BG_ATTR_BANK) ? GB_VRAM_BANK_SIZE : 0) + tile_address + row * 2;
    uint8_t lo = data[0], hi = data[1];
    if (attr & BG_ATTR_FLIP_X) {
      lo = tile_tables.reverse[lo];
      hi = tile_tables.reverse[hi];
    }
    const uint64_t pixels = tile_tables.spread[lo] | tile_tables.spread[hi] << 1;
    memcpy(index + t * 8, &pixels, 8);
    if (GBC) {
      const uint64_t flag = (attr & BG_ATTR_PRIORITY) ? 0x0101010101010101ull : 0;
      memcpy(priority + t * 8, &flag, 8);
    }
    if (quads) {
      const uint64_t* q = quads[attr & BG_ATTR_PALETTE];
      const uint64_t left = q[(lo >> 4) | (hi & 0xF0)], right = q[(lo & 0x0F) | (hi << 4 & 0xF0)];
      memcpy(colour + t * 8, &left, 8);
      memcpy(colour + t * 8 + 4, &right, 8);
    }
  }
  memcpy(GB_Render.line_bg_index + x0, index + offset, (size_t)count);
  if (GBC) memcpy(GB_Render.line_bg_priority + x0, priority + offset, (size_t)count);
  if (quads) memcpy(out + x0, colour + offset, (size_t)count * sizeof(uint16_t));
}

// Background and window of one line into GB_Render (and, with `quads`, into `out`).
template <bool GBC>
static void draw_background_window(int line, const uint64_t* const* quads, uint16_t* out) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  const int wx = io(GB_IO_WX);
  int window_start = SCREEN_W;
  if ((lcdc & GB_LCDC_WINDOW_ENABLE) && line >= io(GB_IO_WY)) window_start = wx <= 7 ? 0 : wx - 7;
  const int bg_end = std::min(window_start, (int)SCREEN_W);
  if (bg_end > 0) {
    int by = (line + io(GB_IO_SCY)) & 0xFF;
    uint16_t map = (lcdc & GB_LCDC_BG_MAP) ? 0x1C00 : 0x1800;
    draw_map_run<GBC>(map, by >> 3, by & 7, io(GB_IO_SCX), 0, bg_end, quads, out);
  }
  if (window_start < SCREEN_W) {
    int counter = GB_Render.window_line_counter;
    uint16_t map = (lcdc & GB_LCDC_WINDOW_MAP) ? 0x1C00 : 0x1800;
    int px = window_start - wx + 7;  // window column shown at window_start
    draw_map_run<GBC>(map, (counter >> 3) & 31, counter & 7, px, window_start, SCREEN_W, quads, out);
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
// index on a tie); after the sort, index 0 of the list is the frontmost.
static void sort_by_x(LineSprite* sprites, int count) {
  for (int i = 1; i < count; i++) {
    LineSprite s = sprites[i];
    int j = i - 1;
    while (j >= 0 && sprites[j].x > s.x) {
      sprites[j + 1] = sprites[j];
      j--;
    }
    sprites[j + 1] = s;
  }
}

// Draws one sprite's row through `plot(column, colour index, attributes)` for each
// opaque pixel on screen.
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
  uint64_t pixels = tile_row_indices(data[0], data[1], attr & OAM_FLIP_X);
  uint8_t index[8];
  memcpy(index, &pixels, 8);
  const int left = s.x - 8;
  for (int k = 0; k < 8; k++) {
    int column = left + k;
    if (index[k] == 0 || column < 0 || column >= SCREEN_W) continue;
    plot(column, index[k], attr);
  }
}

// ---------------------------------------------------------------------------
// Monochrome composition (DMG, DMG on GBC, SGB)

// The colours of one line after BGP/OBP0/OBP1, per cell palette (only the SGB
// colours cells differently; the others fill palette 0).
struct MonoColours {
  uint16_t bg[4][4];      // [cell palette][colour index]
  uint16_t obj[4][2][4];  // [cell palette][OBP0/OBP1][colour index]
  uint16_t blank[4];      // [cell palette]: background and window switched off
};

// Draws the line into `out`. `cells` gives the palette of each 8-pixel cell (SGB) or is
// null. With LCDC bit 0 clear the background and the window are both blank and the
// sprites lie in front of them.
static void compose_mono(int line, uint16_t* out, const MonoColours& col, const uint8_t* cells) {
  const uint8_t lcdc = io(GB_IO_LCDC);
  const bool bg_on = lcdc & GB_LCDC_BG_ENABLE;
  const uint8_t* index = GB_Render.line_bg_index;
  if (!bg_on) {
    memset(GB_Render.line_bg_index, 0, SCREEN_W);
    for (int x = 0; x < SCREEN_W; x++) out[x] = col.blank[cells ? (cells[x >> 3] & 3) : 0];
  } else if (cells) {
    draw_background_window<false>(line, nullptr, out);
    for (int x = 0; x < SCREEN_W; x++) out[x] = col.bg[cells[x >> 3] & 3][index[x]];
  } else {
    const uint64_t* quads[1] = {quad_colours(mono_quads, colour_key(col.bg[0]))};
    draw_background_window<false>(line, quads, out);
  }
  if (!(lcdc & GB_LCDC_OBJ_ENABLE)) return;
  LineSprite sprites[10];
  int count = select_sprites(line, sprites);
  sort_by_x(sprites, count);
  for (int i = count - 1; i >= 0; i--) {
    draw_sprite(line, sprites[i], false, [&](int x, int c, int attr) {
      if ((attr & OAM_BEHIND_BG) && bg_on && index[x] != 0) return;
      int p = cells ? (cells[x >> 3] & 3) : 0;
      out[x] = col.obj[p][(attr & OAM_DMG_PALETTE) ? 1 : 0][c];
    });
  }
}

// Fills cell palette `cell_palette` of `col`: shade(source, s) is the colour of shade s
// for the background (source 0), OBP0 (1) and OBP1 (2).
template <typename ShadeFn>
static void mono_colours(MonoColours& col, int cell_palette, ShadeFn shade, uint16_t blank) {
  const uint8_t bgp = io(GB_IO_BGP), obp0 = io(GB_IO_OBP0), obp1 = io(GB_IO_OBP1);
  for (int c = 0; c < 4; c++) {
    col.bg[cell_palette][c] = shade(0, (bgp >> (2 * c)) & 3);
    col.obj[cell_palette][0][c] = shade(1, (obp0 >> (2 * c)) & 3);
    col.obj[cell_palette][1][c] = shade(2, (obp1 >> (2 * c)) & 3);
  }
  col.blank[cell_palette] = blank;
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
    MonoColours col;
    mono_colours(col, 0, [](int, int s) { return GB_DMGShades[s]; }, GB_DMGShades[0]);
    compose_mono(line, out, col, nullptr);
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
    // The boot ROM left the colours in palette memory: BG palette 0, OBJ palettes 0-1.
    MonoColours col;
    mono_colours(col, 0,
                 [](int source, int s) {
                   return source == 0 ? palette_colour(GB_BGPaletteRAM, 0, s)
                                      : palette_colour(GB_OBJPaletteRAM, source - 1, s);
                 },
                 WHITE);
    compose_mono(line, out, col, nullptr);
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
    const uint64_t* quads[8];
    for (int p = 0; p < 8; p++) {
      uint64_t key;
      memcpy(&key, GB_BGPaletteRAM + p * 8, 8);  // four little-endian colours
      quads[p] = quad_colours(gbc_quads[p], key);
    }
    draw_background_window<true>(line, quads, out);
    const uint8_t* index = GB_Render.line_bg_index;
    if (lcdc & GB_LCDC_OBJ_ENABLE) {
      // LCDC bit 0 clear takes every priority away from the background.
      const bool master = lcdc & GB_LCDC_BG_ENABLE;
      const uint8_t* priority = GB_Render.line_bg_priority;
      LineSprite sprites[10];
      int count = select_sprites(line, sprites);
      // OAM order: drawn from the highest index down, so the lowest ends on top.
      for (int i = count - 1; i >= 0; i--) {
        draw_sprite(line, sprites[i], true, [&](int x, int c, int attr) {
          if (master && (priority[x] || (attr & OAM_BEHIND_BG)) && index[x] != 0) return;
          out[x] = palette_colour(GB_OBJPaletteRAM, attr & OAM_GBC_PALETTE, c);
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
    default: {
      if (!GB_LCD.enabled || GB_CPURegisters.state == CPU_STOPPED) {
        fill(out, WHITE);
        break;
      }
      MonoColours col;
      for (int p = 0; p < 4; p++)
        mono_colours(col, p, [&](int, int s) { return v.palettes[p][s]; }, v.palettes[p][0]);
      const int atf = std::clamp(v.current_atf, 0, SGB_ATTRIBUTE_FILES - 1);
      compose_mono(line, out, col, v.attribute_files[atf] + (line / 8) * SGB_ATF_COLUMNS);
      break;
    }
  }
  if (line == SCREEN_H - 1) SGB_DrawBorderOverlay();
  line_end(line);
}

// ---------------------------------------------------------------------------
// Conversion of the finished frame

// One 15-bit colour (or, blending, the pair of the two frames at that place) into the
// red, green and blue bytes of a picture pixel; the fourth byte is left alone.
template <bool BLEND, bool CORRECT>
static inline void convert_pixel(uint16_t c, uint16_t c1, uint8_t* dst) {
  int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
  if (BLEND && !CORRECT) {
    dst[0] = (uint8_t)((r + (c1 & 31)) << 2);
    dst[1] = (uint8_t)((g + ((c1 >> 5) & 31)) << 2);
    dst[2] = (uint8_t)((b + ((c1 >> 10) & 31)) << 2);
    return;
  }
  if (BLEND) {
    r = (r + (c1 & 31)) >> 1;
    g = (g + ((c1 >> 5) & 31)) >> 1;
    b = (b + ((c1 >> 10) & 31)) >> 1;
  }
  if (CORRECT) {
    dst[0] = (uint8_t)((13 * r + 2 * g + b) >> 1);
    dst[1] = (uint8_t)(6 * g + 2 * b);
    dst[2] = (uint8_t)((3 * r + 2 * g + 11 * b) >> 1);
  } else {
    dst[0] = (uint8_t)(r << 3);
    dst[1] = (uint8_t)(g << 3);
    dst[2] = (uint8_t)(b << 3);
  }
}

// The 160 x 144 game screen of `finished` (blended with `other`) into packed rows.
template <bool BLEND, bool CORRECT>
static void convert_screen(const uint16_t* finished, const uint16_t* other, uint8_t* dst) {
  for (int y = 0; y < SCREEN_H; y++) {
    const uint16_t* a = finished + y * GB_FRAMEBUFFER_WIDTH;
    const uint16_t* b = other + y * GB_FRAMEBUFFER_WIDTH;
    for (int x = 0; x < SCREEN_W; x++, dst += 4) convert_pixel<BLEND, CORRECT>(a[x], b[x], dst);
  }
}

void GB_ConvertScreen(uint32_t* present) {
  uint8_t* dst = reinterpret_cast<uint8_t*>(present);
  const uint16_t* finished = GB_FrameBuffers[GB_DrawBufferIndex ^ 1];
  const uint16_t* other = GB_FrameBuffers[GB_DrawBufferIndex];
  if (GB_SGBMode || GB_HardwareType == HW_SGB || GB_HardwareType == HW_SGB2) {
    for (int i = 0; i < GB_FRAMEBUFFER_WIDTH * GB_FRAMEBUFFER_HEIGHT; i++, dst += 4)
      convert_pixel<false, false>(finished[i], 0, dst);
    return;
  }
  const bool blend = Config.enable_blur;
  const bool correct = Config.real_colors && GB_HardwareType != HW_GBA;
  if (blend && correct)
    convert_screen<true, true>(finished, other, dst);
  else if (blend)
    convert_screen<true, false>(finished, other, dst);
  else if (correct)
    convert_screen<false, true>(finished, other, dst);
  else
    convert_screen<false, false>(finished, other, dst);
}
