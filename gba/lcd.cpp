// LCD line timing and the background layers. A line is rendered whole when its
// drawing period ends: each background into its own line buffer, the objects into
// the per-priority lines (objects.cpp), then windows, effects and the paint.
#include "gba/lcd.h"

#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define TEXT_ROWS_SSSE3 1
#endif

#include "gba/gba.h"
#include "gba/memory.h"
#include "gba/objects.h"
#include "gba/runloop.h"
#include "shell/common.h"
#include "shell/statesections.h"

int GBA_LCDPhase;
bool GBA_LCDLineEvent;
GBA_FrameBufferSet GBA_FrameBuffers;

enum {
  BGCNT_MOSAIC = 0x0040,
  BGCNT_8BPP = 0x0080,
  BGCNT_WRAP = 0x2000,
};

// DISPSTAT bit 1 rises 46 clocks into the H-blank, when this many of its clocks are left.
static constexpr int32_t HBLANK_FLAG_CLOCKS_LEFT = GBA_LCD_HBLANK_CLOCKS - 46;

struct LCDState {
  int32_t counter;           // clocks left in the current phase
  int line;                  // 0-227, mirrored into VCOUNT
  bool hblank_latch;         // DISPSTAT bit 1 already raised in this H-blank
  int32_t ref[4];            // internal BG2X, BG2Y, BG3X, BG3Y in 1/256 pixel
  int32_t mosaic_ref[2][4];  // BG2/BG3 X, Y, PA, PC at the last mosaic row start
};
static LCDState lcd;

static uint16_t io(uint32_t offset) { return GBA_IOReg(offset); }
static int16_t io_signed(uint32_t offset) { return (int16_t)GBA_IOReg(offset); }
static uint16_t vram16(uint32_t offset) {
  uint16_t v;
  memcpy(&v, GBA_VRAM + (offset & (GBA_VRAM_SIZE - 2)), 2);
  return v;
}
static uint16_t palette(uint32_t index) {
  uint16_t v;
  memcpy(&v, GBA_Palette + ((index * 2) & (GBA_PALETTE_SIZE - 2)), 2);
  return v & 0x7FFF;
}

// ---- Timing ----

void GBA_LCDInit() {
  lcd.counter = GBA_LCD_DRAW_CLOCKS;
  lcd.line = 0;
  lcd.hblank_latch = false;
  GBA_LCDPhase = GBA_LCD_PHASE_DRAW;
  GBA_LCDLineEvent = false;
  GBA_IOReg(GBA_IO_VCOUNT) = 0;
  GBA_ClearObjectLines();  // whatever filled them before the load
}

static void vcount_compare() {
  uint16_t& stat = GBA_IOReg(GBA_IO_DISPSTAT);
  if ((stat >> 8) == lcd.line) {
    stat |= GBA_DISPSTAT_VCOUNT;
    if (stat & GBA_DISPSTAT_VCOUNT_IRQ) GBA_InterruptRequest(GBA_IRQ_VCOUNT);
  } else {
    stat &= (uint16_t)~GBA_DISPSTAT_VCOUNT;
  }
}

static void set_line(int line) {
  lcd.line = line;
  GBA_IOReg(GBA_IO_VCOUNT) = (uint16_t)line;
}

// A reference point register pair (BG2X, BG2Y, BG3X or BG3Y from its low half): 28
// bits, sign-extended.
static int32_t reference_point(uint32_t low_offset) {
  uint32_t v = io(low_offset) | (uint32_t)io(low_offset + 2) << 16;
  return (int32_t)(v << 4) >> 4;
}

static void reload_reference_points() {
  for (int i = 0; i < 4; i++)
    lcd.ref[i] = reference_point((i < 2 ? GBA_IO_BG2X_L : GBA_IO_BG3X_L) + (i & 1) * 4);
}

// Forced blank shows white and leaves the affine points where they are.
static void draw_line(int y) {
  uint16_t* out = GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing] + y * 240;
  if (io(GBA_IO_DISPCNT) & GBA_DISPCNT_FORCED_BLANK) {
    for (int x = 0; x < 240; x++) out[x] = 0x7FFF;
    return;
  }
  if (y == 0) reload_reference_points();
  GBA_RenderLine(y);
  lcd.ref[0] += io_signed(GBA_IO_BG2PB);
  lcd.ref[1] += io_signed(GBA_IO_BG2PD);
  lcd.ref[2] += io_signed(GBA_IO_BG3PB);
  lcd.ref[3] += io_signed(GBA_IO_BG3PD);
}

static void render_visible_line(int y) {
  if (FrameSkip_IsSkipped(&FrameSkip_CounterGBA)) return;  // skipped frames cost nothing
  draw_line(y);
}

// At the start of V-blank the picture just drawn becomes the finished one, so a frame
// that ends there hands out what its lines showed.
static void finish_picture() {
  if (!FrameSkip_IsSkipped(&FrameSkip_CounterGBA)) GBA_FrameBuffers.drawing ^= 1;
}

int32_t GBA_LCDClocksToVBlank() {
  const int32_t line_clocks = GBA_LCD_DRAW_CLOCKS + GBA_LCD_HBLANK_CLOCKS;
  bool drawing = GBA_LCDPhase == GBA_LCD_PHASE_DRAW || GBA_LCDPhase == GBA_LCD_PHASE_VDRAW;
  int32_t into_line = (drawing ? GBA_LCD_DRAW_CLOCKS : line_clocks) - lcd.counter;
  int32_t lines = (GBA_SCREEN_HEIGHT - lcd.line + GBA_LCD_LINES) % GBA_LCD_LINES;
  int32_t clocks = lines * line_clocks - into_line;
  if (clocks <= 0) clocks += GBA_CLOCKS_PER_FRAME;
  return clocks;
}

// The rise of the H-blank flag is an event of its own, so that a CPU polling
// DISPSTAT sees it 46 clocks into the H-blank and not only at the next phase change.
static int32_t next_event() {
  bool hblank = GBA_LCDPhase == GBA_LCD_PHASE_HBLANK || GBA_LCDPhase == GBA_LCD_PHASE_VHBLANK;
  if (hblank && !lcd.hblank_latch && lcd.counter > HBLANK_FLAG_CLOCKS_LEFT)
    return lcd.counter - HBLANK_FLAG_CLOCKS_LEFT;
  return lcd.counter;
}

// Inside an H-blank (visible or V-blank line): raises the flag once its time has come.
static int32_t hblank_continues(uint16_t& stat) {
  if (lcd.counter <= HBLANK_FLAG_CLOCKS_LEFT && !lcd.hblank_latch) {
    stat |= GBA_DISPSTAT_HBLANK;
    lcd.hblank_latch = true;
  }
  return next_event();
}

int32_t GBA_LCDClocks(int32_t clocks) {
  GBA_LCDLineEvent = false;
  lcd.counter -= clocks;
  uint16_t& stat = GBA_IOReg(GBA_IO_DISPSTAT);
  switch (GBA_LCDPhase) {
    case GBA_LCD_PHASE_DRAW:
      if (lcd.counter > 0) return lcd.counter;
      render_visible_line(lcd.line);
      if (stat & GBA_DISPSTAT_HBLANK_IRQ) GBA_InterruptRequest(GBA_IRQ_HBLANK);
      GBA_LCDPhase = GBA_LCD_PHASE_HBLANK;
      GBA_LCDLineEvent = true;
      lcd.counter += GBA_LCD_HBLANK_CLOCKS;
      lcd.hblank_latch = false;
      break;
    case GBA_LCD_PHASE_HBLANK:
      if (lcd.counter > 0) return hblank_continues(stat);
      set_line(lcd.line + 1);
      if (lcd.line == 160) {
        finish_picture();
        stat |= GBA_DISPSTAT_VBLANK;
        if (stat & GBA_DISPSTAT_VBLANK_IRQ) GBA_InterruptRequest(GBA_IRQ_VBLANK);
        GBA_LCDPhase = GBA_LCD_PHASE_VDRAW;
      } else {
        stat &= (uint16_t)~GBA_DISPSTAT_HBLANK;
        GBA_LCDPhase = GBA_LCD_PHASE_DRAW;
      }
      lcd.counter += GBA_LCD_DRAW_CLOCKS;
      vcount_compare();
      GBA_LCDLineEvent = true;
      break;
    case GBA_LCD_PHASE_VDRAW:
      if (lcd.counter > 0) return lcd.counter;
      if (stat & GBA_DISPSTAT_HBLANK_IRQ) GBA_InterruptRequest(GBA_IRQ_HBLANK);
      GBA_LCDPhase = GBA_LCD_PHASE_VHBLANK;
      lcd.counter += GBA_LCD_HBLANK_CLOCKS;
      lcd.hblank_latch = false;
      break;
    case GBA_LCD_PHASE_VHBLANK:
      if (lcd.counter > 0) return hblank_continues(stat);
      if (lcd.line == 226) {
        set_line(227);
        stat &= (uint16_t) ~(GBA_DISPSTAT_VBLANK | GBA_DISPSTAT_HBLANK);
        GBA_LCDPhase = GBA_LCD_PHASE_VDRAW;
      } else if (lcd.line == 227) {
        set_line(0);  // the H-blank flag stays up into line 0's drawing part
        GBA_LCDPhase = GBA_LCD_PHASE_DRAW;
      } else {
        set_line(lcd.line + 1);
        stat &= (uint16_t)~GBA_DISPSTAT_HBLANK;
        GBA_LCDPhase = GBA_LCD_PHASE_VDRAW;
      }
      lcd.counter += GBA_LCD_DRAW_CLOCKS;
      vcount_compare();
      GBA_LCDLineEvent = true;
      break;
  }
  return next_event();
}

// ---- Register decoding ----

// A window register: the first coordinate in the high byte, the end in the low. An end
// past the screen, or before the first coordinate, reaches the screen's edge.
static void window_span(uint16_t value, int limit, int& first, int& end) {
  end = value & 0xFF;
  first = value >> 8;
  if (end > limit) end = limit;
  if (first > end) end = limit;
  if (first > limit) first = limit;
}

void GBA_LCDRegisterWrite(uint32_t address, uint16_t value) {
  uint32_t o = address & 0x3FE;
  switch (o) {
    case GBA_IO_BG2X_L:
    case GBA_IO_BG2X_H:
    case GBA_IO_BG2Y_L:
    case GBA_IO_BG2Y_H:
    case GBA_IO_BG3X_L:
    case GBA_IO_BG3X_H:
    case GBA_IO_BG3Y_L:
    case GBA_IO_BG3Y_H: {
      // Writing either half restarts the internal point of that coordinate.
      int i = (o >= GBA_IO_BG3X_L ? 2 : 0) + ((o & 4) ? 1 : 0);
      lcd.ref[i] = reference_point(o & ~2u);
      break;
    }
    case GBA_IO_WIN0H:
    case GBA_IO_WIN1H: {
      int w = o == GBA_IO_WIN1H;
      window_span(value, 240, GBA_Windows.left[w], GBA_Windows.right[w]);
      break;
    }
    case GBA_IO_WIN0V:
    case GBA_IO_WIN1V: {
      int w = o == GBA_IO_WIN1V;
      window_span(value, 160, GBA_Windows.top[w], GBA_Windows.bottom[w]);
      break;
    }
    case GBA_IO_MOSAIC:
      GBA_Mosaic.bg_width = (value & 0xF) + 1;
      GBA_Mosaic.bg_height = ((value >> 4) & 0xF) + 1;
      GBA_Mosaic.obj_width = ((value >> 8) & 0xF) + 1;
      GBA_Mosaic.obj_height = ((value >> 12) & 0xF) + 1;
      break;
    default:
      break;
  }
}

// ---- Backgrounds ----

#ifdef TEXT_ROWS_SSSE3
// The background palette's 16 banks as 16 low and 16 high bytes each (bit 15 already
// cleared), for byte-shuffle lookups; made at most once per line, when a 4 bpp text
// layer first needs them (a line is drawn whole, so the palette can't change in it).
struct BankTables {
  alignas(16) uint8_t low[16][16];
  alignas(16) uint8_t high[16][16];
};
static BankTables bank_tables;
static bool bank_tables_made;

#endif

static void clear_layers() {
#ifdef TEXT_ROWS_SSSE3
  bank_tables_made = false;  // a new line: the palette may have changed
#endif
  GBA_LineLayers& L = GBA_Layers;
  uint16_t backdrop = palette(0);
  for (int x = 0; x < 240; x++) L.backdrop[x] = backdrop;
  for (int i = 0; i < 4; i++) L.bg_drawn[i] = false;
  L.objects_drawn = false;
}

// Text layer: map line and column after scrolling, mosaic in map coordinates.
// Without horizontal mosaic the line is drawn a tile row at a time: one map entry and
// one 4- or 8-byte read of the tile's row give 8 pixels.
// Without GCC's basic-block vectorising: it packs the 8 gathered colours into a vector,
// which costs more than storing them one by one.
#ifdef TEXT_ROWS_SSSE3
bool GBA_TextRowsSimd = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("ssse3") != 0;
}();

__attribute__((target("ssse3"))) static void make_bank_tables() {
  const __m128i byte_mask = _mm_set1_epi16(0x00FF), high_mask = _mm_set1_epi16(0x007F);
  for (int bank = 0; bank < 16; bank++) {
    __m128i c0, c1;
    memcpy(&c0, GBA_Palette + bank * 32, 16);
    memcpy(&c1, GBA_Palette + bank * 32 + 16, 16);
    _mm_store_si128((__m128i*)bank_tables.low[bank],
                    _mm_packus_epi16(_mm_and_si128(c0, byte_mask), _mm_and_si128(c1, byte_mask)));
    _mm_store_si128((__m128i*)bank_tables.high[bank],
                    _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(c0, 8), high_mask),
                                     _mm_and_si128(_mm_srli_epi16(c1, 8), high_mask)));
  }
  bank_tables_made = true;
}

// The 31 tile rows of a 4 bpp line, as the plain loop below makes them: byte shuffles
// spread a row's nibbles into 8 indices, mirror them for a horizontal flip and look
// their colours up in the tile's bank. A clear row's colours are zero. A map entry equal
// to the one before it (a run of the same tile, common in maps) gives the same row.
__attribute__((target("ssse3"))) static void text_rows_4bpp_ssse3(uint8_t* indices, uint16_t* colours,
                                                                  uint32_t row_base, uint32_t char_base,
                                                                  int width, int u, int v) {
  if (!bank_tables_made) make_bank_tables();
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i mirror = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15);
  uint32_t last = 0x10000;  // no entry
  __m128i index = _mm_setzero_si128(), colour = _mm_setzero_si128();
  for (int t = 0; t < 31; t++, u = (u + 8) & (width - 1)) {
    const uint16_t entry = vram16(row_base + (uint32_t)(u / 256) * 0x800u + ((u / 8) & 31) * 2u);
    if (entry != last) {
      last = entry;
      const int row = (entry & 0x0800) ? 7 - (v & 7) : (v & 7);
      uint32_t w;
      memcpy(&w, GBA_VRAM + ((char_base + (entry & 0x3FFu) * 32 + row * 4) & (GBA_VRAM_SIZE - 4)), 4);
      if (w == 0) {
        index = colour = _mm_setzero_si128();
      } else {
        const __m128i packed = _mm_cvtsi32_si128((int)w);
        index = _mm_unpacklo_epi8(_mm_and_si128(packed, nibble),
                                  _mm_and_si128(_mm_srli_epi16(packed, 4), nibble));  // pixel k in byte k
        if (entry & 0x0400) index = _mm_shuffle_epi8(index, mirror);
        const int bank = entry >> 12;
        const __m128i lo = _mm_shuffle_epi8(_mm_load_si128((const __m128i*)bank_tables.low[bank]), index);
        const __m128i hi = _mm_shuffle_epi8(_mm_load_si128((const __m128i*)bank_tables.high[bank]), index);
        colour = _mm_unpacklo_epi8(lo, hi);
      }
    }
    _mm_storel_epi64((__m128i*)(indices + t * 8), index);
    _mm_storeu_si128((__m128i*)(colours + t * 8), colour);
  }
}
#else
bool GBA_TextRowsSimd = false;
#endif

#if defined(__GNUC__) && !defined(__clang__)
#define TEXT_BG_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define TEXT_BG_NO_SLP
#endif
TEXT_BG_NO_SLP static void draw_text_bg(int bg, int y) {
  uint16_t cnt = io(GBA_IO_BG0CNT + 2 * bg);
  uint16_t* colour = GBA_Layers.bg_colour[bg];
  uint8_t* present = GBA_Layers.bg_present[bg];
  GBA_Layers.bg_drawn[bg] = true;
  int width = (cnt & 0x4000) ? 512 : 256;
  int height = (cnt & 0x8000) ? 512 : 256;
  uint32_t char_base = ((cnt >> 2) & 3) * 0x4000u;
  uint32_t screen_base = ((cnt >> 8) & 0x1F) * 0x800u;
  bool mosaic = (cnt & BGCNT_MOSAIC) != 0;
  bool bpp8 = (cnt & BGCNT_8BPP) != 0;
  int hofs = io(GBA_IO_BG0HOFS + 4 * bg), vofs = io(GBA_IO_BG0VOFS + 4 * bg);
  int v = (y + vofs) & (height - 1);
  if (mosaic) v -= v % GBA_Mosaic.bg_height;
  uint32_t row_base = screen_base + (uint32_t)((width / 256) * (v / 256)) * 0x800u + ((v / 8) & 31) * 64u;
  int mw = mosaic ? GBA_Mosaic.bg_width : 1;
  if (mw > 1) {
    for (int x = 0; x < 240; x++) {
      int u = (x + hofs) & (width - 1);
      u -= u % mw;
      uint16_t entry = vram16(row_base + (uint32_t)(u / 256) * 0x800u + ((u / 8) & 31) * 2u);
      int col = u & 7, row = v & 7;
      if (entry & 0x0400) col = 7 - col;
      if (entry & 0x0800) row = 7 - row;
      uint32_t tile = entry & 0x3FF;
      unsigned index;
      uint16_t c;
      if (bpp8) {
        index = GBA_VRAM[(char_base + tile * 64 + row * 8 + col) & (GBA_VRAM_SIZE - 1)];
        c = palette(index);
      } else {
        uint8_t byte = GBA_VRAM[(char_base + tile * 32 + row * 4 + col / 2) & (GBA_VRAM_SIZE - 1)];
        index = (col & 1) ? byte >> 4 : byte & 0xF;
        c = palette((entry >> 12) * 16 + index);
      }
      present[x] = (uint8_t)index;
      colour[x] = c;
    }
    return;
  }
  // Whole tiles into a line 8 pixels wider than the screen, then the screen's part of
  // it: the first tile may start left of the screen. A tile row's 8 indices are one
  // 64-bit word (byte k = pixel k), so a flip is a byte swap and a clear row is a zero.
  // The colours are looked up in a second pass from the stored indices: loads from
  // memory cost less than taking the 8 bytes out of the word one by one.
  uint8_t indices[248];
  uint16_t colours[248];
  uint16_t banks[31];  // per tile, the palette bank's byte offset, or CLEAR_TILE
  constexpr uint16_t CLEAR_TILE = 0xFFFF;
  int u = (hofs & (width - 1)) & ~7;
#ifdef TEXT_ROWS_SSSE3
  if (!bpp8 && GBA_TextRowsSimd) {
    text_rows_4bpp_ssse3(indices, colours, row_base, char_base, width, u, v);
    const int skip = hofs & 7;
    memcpy(present, indices + skip, 240);
    memcpy(colour, colours + skip, 240 * sizeof(uint16_t));
    return;
  }
#endif
  for (int t = 0; t < 31; t++, u = (u + 8) & (width - 1)) {
    uint16_t entry = vram16(row_base + (uint32_t)(u / 256) * 0x800u + ((u / 8) & 31) * 2u);
    int row = (entry & 0x0800) ? 7 - (v & 7) : (v & 7);
    uint32_t tile = entry & 0x3FF;
    uint64_t px;
    if (bpp8) {
      memcpy(&px, GBA_VRAM + ((char_base + tile * 64 + row * 8) & (GBA_VRAM_SIZE - 8)), 8);
    } else {
      uint32_t w;
      memcpy(&w, GBA_VRAM + ((char_base + tile * 32 + row * 4) & (GBA_VRAM_SIZE - 4)), 4);
      px = w;  // nibble k to byte k
      px = (px | px << 16) & 0x0000FFFF0000FFFFull;
      px = (px | px << 8) & 0x00FF00FF00FF00FFull;
      px = (px | px << 4) & 0x0F0F0F0F0F0F0F0Full;
    }
    if (entry & 0x0400) px = __builtin_bswap64(px);
    memcpy(indices + t * 8, &px, 8);
    banks[t] = px == 0 ? CLEAR_TILE : (uint16_t)(bpp8 ? 0 : (entry >> 12) * 32u);
  }
  for (int t = 0; t < 31; t++) {
    uint16_t* c = colours + t * 8;
    if (banks[t] == CLEAR_TILE) {  // the colours are never shown, zero keeps them defined
      memset(c, 0, 8 * sizeof(uint16_t));
      continue;
    }
    // Indices stay below 256, so the palette needs no mask here; bit 15 is cleared below.
    const uint8_t* bank = GBA_Palette + banks[t];
    for (int i = 0; i < 8; i++) memcpy(c + i, bank + (size_t)indices[t * 8 + i] * 2, 2);
  }
  const int skip = hofs & 7;
  memcpy(present, indices + skip, 240);
  for (int x = 0; x < 240; x++) colour[x] = colours[x + skip] & 0x7FFF;
}

// The affine start point and steps of BG2 (i = 0) or BG3 (i = 1) for this line, with
// vertical mosaic holding the values of the row's first line.
static void affine_start(int i, int y, bool mosaic, int32_t* x0, int32_t* y0, int32_t* pa, int32_t* pc) {
  uint32_t base = i ? GBA_IO_BG3PA : GBA_IO_BG2PA;
  *x0 = lcd.ref[2 * i];
  *y0 = lcd.ref[2 * i + 1];
  *pa = io_signed(base);
  *pc = io_signed(base + 4);
  if (!mosaic) return;
  int32_t* saved = lcd.mosaic_ref[i];
  if (y % GBA_Mosaic.bg_height == 0) {
    saved[0] = *x0;
    saved[1] = *y0;
    saved[2] = *pa;
    saved[3] = *pc;
  } else {
    *x0 = saved[0];
    *y0 = saved[1];
    *pa = saved[2];
    *pc = saved[3];
  }
}

// A line of an affine layer without mosaic. With wrap the texel is taken modulo the
// layer's size; without, the span where it stays inside is found once and the rest of
// the line is transparent.
// Compiled per size (128 << size_code) so the map's row shift and the wrap mask are
// constants.
template <bool wrap, int size_code>
static void draw_affine_line(uint16_t* colour, uint8_t* present, uint32_t char_base, uint32_t screen_base,
                             int32_t px, int32_t py, int32_t pa, int32_t pc) {
  constexpr int size = 128 << size_code;
  int first = 0, end = 240;
  if (!wrap) {
    int fx, ex, fy, ey;
    GBA_AffineSpan(px, pa, 0, size << 8, 240, &fx, &ex);
    GBA_AffineSpan(py, pc, 0, size << 8, 240, &fy, &ey);
    first = fx > fy ? fx : fy;
    end = ex < ey ? ex : ey;
    if (end < first) end = first;
    memset(present, 0, 240);
    memset(colour, 0, 240 * sizeof(uint16_t));
    px += pa * first;
    py += pc * first;
  }
  constexpr uint32_t mask = (uint32_t)size - 1, map_shift = 4 + size_code;  // map rows of size / 8 entries
  // Both stay inside VRAM with no mask: a map ends by 0xF800 + 0x4000, a character
  // block's last tile by 0xC000 + 0x4000.
  static_assert(0xF800 + 0x4000 <= GBA_VRAM_SIZE && 0xC000 + 0x4000 <= GBA_VRAM_SIZE);
  const uint8_t* map = GBA_VRAM + screen_base;
  const uint8_t* chars = GBA_VRAM + char_base;
  for (int x = first; x < end; x++, px += pa, py += pc) {
    uint32_t tx = (uint32_t)(px >> 8), ty = (uint32_t)(py >> 8);
    if (wrap) {
      tx &= mask;
      ty &= mask;
    }
    const uint32_t tile = map[((ty >> 3) << map_shift) + (tx >> 3)];
    const unsigned index = chars[tile * 64 + (ty & 7) * 8 + (tx & 7)];
    present[x] = (uint8_t)index;
    memcpy(colour + x, GBA_Palette + index * 2, 2);  // bit 15 is cleared below
  }
  for (int x = first; x < end; x++) colour[x] &= 0x7FFF;
}

static void draw_affine_bg(int bg, int y) {
  uint16_t cnt = io(GBA_IO_BG0CNT + 2 * bg);
  uint16_t* colour = GBA_Layers.bg_colour[bg];
  uint8_t* present = GBA_Layers.bg_present[bg];
  GBA_Layers.bg_drawn[bg] = true;
  int size = 128 << ((cnt >> 14) & 3);
  uint32_t char_base = ((cnt >> 2) & 3) * 0x4000u;
  uint32_t screen_base = ((cnt >> 8) & 0x1F) * 0x800u;
  bool mosaic = (cnt & BGCNT_MOSAIC) != 0;
  bool wrap = (cnt & BGCNT_WRAP) != 0;
  int32_t px, py, pa, pc;
  affine_start(bg - 2, y, mosaic, &px, &py, &pa, &pc);
  const int mw = mosaic ? GBA_Mosaic.bg_width : 1;
  if (mw == 1) {  // vertical mosaic, if any, is in the held start point
    typedef void (*LineFn)(uint16_t*, uint8_t*, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t);
    static const LineFn lines[2][4] = {
        {draw_affine_line<false, 0>, draw_affine_line<false, 1>, draw_affine_line<false, 2>, draw_affine_line<false, 3>},
        {draw_affine_line<true, 0>, draw_affine_line<true, 1>, draw_affine_line<true, 2>, draw_affine_line<true, 3>}};
    lines[wrap][(cnt >> 14) & 3](colour, present, char_base, screen_base, px, py, pa, pc);
    return;
  }
  // Horizontal mosaic: each block of mw pixels shows the sample at its first pixel.
  for (int x0 = 0; x0 < 240; x0 += mw) {
    int tx = (px + pa * x0) >> 8, ty = (py + pc * x0) >> 8;
    unsigned index = 0;
    uint16_t c = 0;
    if (wrap) {
      tx &= size - 1;
      ty &= size - 1;
    }
    if (tx >= 0 && ty >= 0 && tx < size && ty < size) {
      uint32_t tile = GBA_VRAM[screen_base + (uint32_t)((ty / 8) * (size / 8) + tx / 8)];
      index = GBA_VRAM[char_base + tile * 64 + (uint32_t)((ty & 7) * 8 + (tx & 7))];
      c = palette(index);
    }
    for (int x = x0; x < x0 + mw && x < 240; x++) {
      present[x] = (uint8_t)index;
      colour[x] = c;
    }
  }
}

// BG2 of modes 3-5, sampled through the affine point like an affine layer. Every pixel
// inside the bitmap is opaque (a mode 4 index 0 shows palette entry 0).
static void draw_bitmap_bg(int mode, int y) {
  uint16_t* colour = GBA_Layers.bg_colour[2];
  uint8_t* present = GBA_Layers.bg_present[2];
  GBA_Layers.bg_drawn[2] = true;
  uint16_t dispcnt = io(GBA_IO_DISPCNT);
  int width = mode == 5 ? 160 : 240, height = mode == 5 ? 128 : 160;
  uint32_t base = (mode != 3 && (dispcnt & GBA_DISPCNT_FRAME)) ? 0xA000u : 0u;
  int32_t px, py, pa, pc;
  affine_start(0, y, false, &px, &py, &pa, &pc);
  // The span inside the bitmap, found once; the rest of the line is transparent.
  int fx, ex, fy, ey;
  GBA_AffineSpan(px, pa, 0, width << 8, 240, &fx, &ex);
  GBA_AffineSpan(py, pc, 0, height << 8, 240, &fy, &ey);
  const int first = fx > fy ? fx : fy, end = ex < ey ? ex : ey;
  memset(present, 0, 240);
  memset(colour, 0, 240 * sizeof(uint16_t));
  px += pa * first;
  py += pc * first;
  if (mode == 4) {
    for (int x = first; x < end; x++, px += pa, py += pc) {
      present[x] = 1;
      colour[x] = palette(GBA_VRAM[base + (uint32_t)(py >> 8) * (uint32_t)width + (uint32_t)(px >> 8)]);
    }
  } else {
    for (int x = first; x < end; x++, px += pa, py += pc) {
      present[x] = 1;
      colour[x] = vram16(base + ((uint32_t)(py >> 8) * (uint32_t)width + (uint32_t)(px >> 8)) * 2) & 0x7FFF;
    }
  }
}

// ---- Per-mode renderers ----

static void finish_line(int y, bool bitmap) {
  uint16_t dispcnt = io(GBA_IO_DISPCNT);
  if (dispcnt & GBA_DISPCNT_OBJ) {
    if (bitmap)
      GBA_RenderObjectsBitmap(y);
    else
      GBA_RenderObjects(y);
  } else {
    GBA_ObjectLinesOff();
  }
  GBA_ApplyWindows(y, dispcnt & GBA_DISPCNT_WIN0, dispcnt & GBA_DISPCNT_WIN1, dispcnt & GBA_DISPCNT_OBJWIN);
  GBA_ComposeLine(GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing] + y * 240);
}

static bool bg_enabled(int bg) { return io(GBA_IO_DISPCNT) & (GBA_DISPCNT_BG0 << bg); }

static void render_mode0(int y) {
  clear_layers();
  for (int bg = 0; bg < 4; bg++)
    if (bg_enabled(bg)) draw_text_bg(bg, y);
  finish_line(y, false);
}

static void render_mode1(int y) {
  clear_layers();
  for (int bg = 0; bg < 2; bg++)
    if (bg_enabled(bg)) draw_text_bg(bg, y);
  if (bg_enabled(2)) draw_affine_bg(2, y);
  finish_line(y, false);
}

static void render_mode2(int y) {
  clear_layers();
  for (int bg = 2; bg < 4; bg++)
    if (bg_enabled(bg)) draw_affine_bg(bg, y);
  finish_line(y, false);
}

static void render_bitmap(int mode, int y) {
  clear_layers();
  if (bg_enabled(2)) draw_bitmap_bg(mode, y);
  finish_line(y, true);
}
static void render_mode3(int y) { render_bitmap(3, y); }
static void render_mode4(int y) { render_bitmap(4, y); }
static void render_mode5(int y) { render_bitmap(5, y); }

GBA_RenderLineFn GBA_RenderLine = render_mode0;

void GBA_SelectRenderer() {
  static const GBA_RenderLineFn renderers[8] = {render_mode0, render_mode1, render_mode2, render_mode3,
                                                render_mode4, render_mode5, render_mode3, render_mode3};
  GBA_RenderLine = renderers[io(GBA_IO_DISPCNT) & GBA_DISPCNT_MODE];
}

void GBA_LCDRenderLineNow(int y) {
  // The affine points as if lines 0 to y - 1 had been drawn.
  reload_reference_points();
  lcd.ref[0] += y * io_signed(GBA_IO_BG2PB);
  lcd.ref[1] += y * io_signed(GBA_IO_BG2PD);
  lcd.ref[2] += y * io_signed(GBA_IO_BG3PB);
  lcd.ref[3] += y * io_signed(GBA_IO_BG3PD);
  draw_line(y);
}

void GBA_ConvertScreen(uint32_t* present) {
  const uint16_t* src = GBA_FrameBuffers.pixels[GBA_FrameBuffers.drawing ^ 1];
  for (int i = 0; i < 240 * 160; i++) {
    uint32_t c = src[i];
    uint32_t r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
    present[i] = r | (g << 8) | (b << 16) | 0xFF000000u;  // bytes R, G, B, A in memory
  }
}

// Save states: the line timing record whole, refused when its line can't exist.
void GBA_LCDStateSave(std::vector<uint8_t>& out) { State_PutBytes(out, &lcd, sizeof lcd); }
int GBA_LCDStateLoad(const uint8_t* data, size_t size, int apply) {
  LCDState incoming;
  if (size != sizeof incoming) return 0;
  memcpy(&incoming, data, sizeof incoming);
  if (incoming.line < 0 || incoming.line >= GBA_LCD_LINES) return 0;
  if (apply) lcd = incoming;
  return 1;
}
