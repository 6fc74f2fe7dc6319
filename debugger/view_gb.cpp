// Contents of the GB disassembly, memory, I/O, palette, sprite, map and tile windows.
#include "debugger/view_gb.h"

#include <algorithm>

#include "gb/debug.h"
#include "gb/gb.h"
#include "shell/rom.h"

// Reads the GB machine's registers, video RAM, sprite memory and palettes and turns them into the
// text and pictures the debugger windows show. Each view keeps its contents and selection in a
// global. A reset restores the defaults, and a refresh rebuilds the contents from the machine, or
// leaves the old ones standing when no GB game is running. Clicks and typed entries change the
// selection first and then refresh. The pictures share the same tile and palette decoding helpers.
const uint8_t GB_ViewerGreys[4][3] = {{255, 255, 255}, {168, 168, 168}, {80, 80, 80}, {0, 0, 0}};

namespace {

uint32_t Grey(int index) {
  const uint8_t* g = GB_ViewerGreys[index & 3];
  return Debug_RGB(g[0], g[1], g[2]);
}

// Packs a grey into the 15-bit form of palette memory, so callers handle one colour format. Index
// 1 is 168, 168 >> 3 = 21 in each component, giving 0x56B5.
uint16_t GreyValue(int index) {
  const uint8_t* g = GB_ViewerGreys[index & 3];
  return static_cast<uint16_t>((g[0] >> 3) | (g[1] >> 3) << 5 | (g[2] >> 3) << 10);
}

uint8_t Io(int reg) { return GB_MemPeek8(static_cast<uint16_t>(0xFF00 + reg)); }

uint16_t PaletteRAMColor(int objects, int palette, int color) {
  const uint8_t* ram = GB_DebugPaletteRAM(objects);
  // A palette takes 8 bytes, four colours of two bytes with the low byte first: palette 2, colour
  // 3 starts at byte 22. The masks keep the index within 64 bytes.
  int i = (palette & 7) * 8 + (color & 3) * 2;
  return static_cast<uint16_t>(ram[i] | ram[i + 1] << 8);
}

// Colour index 0-3 of pixel (x, y) of the 16-byte tile at `tile` (bank offset).
int TilePixel(int bank, int tile_offset, int x, int y) {
  const uint8_t* vram = GB_DebugVRAM() + (bank & 1) * 0x2000;
  // Wrapping at 0x2000 keeps the read inside the chosen bank even for an offset past its end.
  int o = (tile_offset + y * 2) & 0x1FFF;
  int bit = 7 - x;
  // Each row is two bytes: the first gives bit 0 of the index, the second bit 1, and the leftmost
  // pixel sits in bit 7. Bytes 0x00 and 0x80 give index 2 at x = 0.
  return ((vram[o] >> bit) & 1) | (((vram[(o + 1) & 0x1FFF] >> bit) & 1) << 1);
}

}  // namespace

bool Debug_GBRunning() { return SystemMode == SYSTEM_GB; }

// ---------------------------------------------------------------------------------
// Disassembly

GB_DisasmViewState Debug_GBDisasmView;

uint32_t Debug_GBDisasmStart(uint32_t pc) {
  // Decode from a known instruction boundary, so the lines before the PC fall on the
  // same instructions the CPU executes.
  uint32_t start = pc >= 0x4021 ? 0x4000 : pc > 0x0120 ? 0x0100 : 0x0000;
  // At a PC of 10 or less the listing simply begins at address 0.
  if (pc > 10) {
    // Whole instructions are skipped until at most 24 bytes remain before the PC: for 0x0150
    // decoding starts at 0x0100 and stops at the first boundary from 0x0138 on. These loops end
    // only because each instruction length is at least 1.
    uint32_t limit = pc <= 23 ? 0 : pc - 24;
    while (start < limit) start += GB_InstructionLength(start);
    // Drops leading instructions until no more than 14 precede the PC, so a run of one-byte
    // instructions cannot push its line further down than index 14.
    while (start < pc) {
      int count = 0;
      for (uint32_t a = start; a < pc; a += GB_InstructionLength(a)) count++;
      if (count <= 14) break;
      start += GB_InstructionLength(start);
    }
  }
  return start;
}

void Debug_GBDisasmRefresh() {
  if (!Debug_GBRunning()) return;
  GB_DebugCPU cpu;
  GB_DebugGetCPU(&cpu);
  GB_DisasmViewState& v = Debug_GBDisasmView;
  // F is the low byte of AF, with the flags in its upper four bits: AF = 01B0 shows C:1 H:1 N:0
  // Z:1.
  v.registers = {
      Debug_Format("AF: %04X", cpu.af),
      Debug_Format("BC: %04X", cpu.bc),
      Debug_Format("DE: %04X", cpu.de),
      Debug_Format("HL: %04X", cpu.hl),
      Debug_Format("PC: %04X", cpu.pc),
      Debug_Format("SP: %04X", cpu.sp),
      "",
      Debug_Format("C:%d H:%d", (cpu.af >> 4) & 1, (cpu.af >> 5) & 1),
      Debug_Format("N:%d Z:%d", (cpu.af >> 6) & 1, (cpu.af >> 7) & 1),
  };

  v.code.clear();
  // Stays -1 when no line begins exactly at the PC, which happens if the decoding before it runs
  // over data and steps across it.
  v.code_selected = -1;
  uint32_t a = Debug_GBDisasmStart(cpu.pc);
  for (int i = 0; i < GB_DISASM_LINES; i++) {
    uint16_t address = static_cast<uint16_t>(a);
    int length = 1;
    const char* text = GB_DisassembleLine(address, &length);
    v.code.push_back(Debug_Format("%04X:%s", address, text));
    if (address == cpu.pc && v.code_selected < 0) v.code_selected = i;
    // Truncating to 16 bits makes the listing continue at 0000 after FFFF.
    a = static_cast<uint16_t>(address + length);
  }

  // The stack from SP - 16 upward; addresses wrap within the 16-bit address space.
  v.stack.clear();
  v.stack_selected = -1;
  for (int i = 0; i < GB_STACK_LINES; i++) {
    // Entry 8 is SP itself. With SP = FFFE the list starts at FFEE, and entry 9 wraps to 0000.
    uint16_t address = static_cast<uint16_t>(cpu.sp - 16 + 2 * i);
    uint16_t value =
        static_cast<uint16_t>(GB_MemPeek8(address) | GB_MemPeek8(static_cast<uint16_t>(address + 1)) << 8);
    v.stack.push_back(Debug_Format("%04X:%04X", address, value));
    if (address == cpu.sp) v.stack_selected = i;
  }
}

void Debug_GBDisasmStep() {
  // Checked here as well, because the refresh makes its own check only after the step has been
  // taken.
  if (!Debug_GBRunning()) return;
  GB_DebugStep();
  Debug_GBDisasmRefresh();
}

// ---------------------------------------------------------------------------------
// Memory viewer

GB_MemViewState Debug_GBMemView;

void Debug_GBMemViewReset() { Debug_GBMemView = GB_MemViewState(); }

void Debug_GBMemViewRefresh() {
  if (!Debug_GBRunning()) return;
  GB_MemViewState& v = Debug_GBMemView;
  v.lines.clear();
  // Lines start on 32-byte boundaries, so address 1234 shows from 1220. The stored address keeps
  // its low bits.
  uint16_t a = v.address & 0xFFE0;
  for (int line = 0; line < GB_MEMVIEW_LINES; line++, a = static_cast<uint16_t>(a + 32)) {
    std::string s = Debug_Format("%04X : ", a);
    if (v.mode16) {
      for (int i = 0; i < 16; i++) {
        uint16_t w = static_cast<uint16_t>(a + 2 * i);
        uint16_t value =
            static_cast<uint16_t>(GB_MemPeek8(w) | GB_MemPeek8(static_cast<uint16_t>(w + 1)) << 8);
        s += Debug_Format("%04X", value);
        // The separator is wider after the eighth word, and likewise after the sixteenth byte in
        // the other mode, to split the line into halves.
        if (i != 15) s += i == 7 ? "  " : " ";
      }
    } else {
      for (int i = 0; i < 32; i++) {
        s += Debug_Format("%02X", GB_MemPeek8(static_cast<uint16_t>(a + i)));
        if (i != 31) s += i == 15 ? "   " : " ";
      }
    }
    v.lines.push_back(s);
  }
}

void Debug_GBMemViewGoTo(const std::string& text) {
  uint32_t value;
  // Text that is not hexadecimal leaves the address alone, and the view is still refreshed. Larger
  // values keep their low 16 bits: "12345" goes to 2345.
  if (Debug_ParseHex(text, &value)) Debug_GBMemView.address = static_cast<uint16_t>(value);
  Debug_GBMemViewRefresh();
}

std::string Debug_GBMemViewMove(int lines) {
  // Wraps in both directions: one line up from 0000 is FFE0. The lines are not rebuilt here, so
  // the caller has to refresh; the returned text is the new address.
  Debug_GBMemView.address = static_cast<uint16_t>(Debug_GBMemView.address + 32 * lines);
  return Debug_Format("%04X", Debug_GBMemView.address);
}

void Debug_GBMemViewSetMode16(bool mode16) {
  Debug_GBMemView.mode16 = mode16;
  Debug_GBMemViewRefresh();
}

// A line has 87 characters in 16-bit mode and 104 in byte mode, so the two modes need different
// widths.
int Debug_GBMemViewWindowWidth() { return Debug_GBMemView.mode16 ? 650 : 770; }

// ---------------------------------------------------------------------------------
// I/O viewer

std::vector<DebugGroup> Debug_GBIOViewGroups;

// Does not check that a GB game is running; Debug_GBIOViewRefresh does that before calling.
// Earlier contents of the vector are dropped, and each group is copied in only once it is filled.
void Debug_GBIOViewBuild(std::vector<DebugGroup>* groups) {
  std::vector<DebugGroup>& out = *groups;
  out.clear();
  // Takes the offset from FF00 and labels the value with the full address: 0x40 becomes "FF40h
  // LCDC".
  auto reg = [](DebugGroup& g, int r, const char* name) {
    g.Value(Debug_Format("FF%02Xh %s", r, name), Debug_Format("%02X", Io(r)));
  };
  DebugGroup screen{"Screen", {}};
  reg(screen, 0x40, "LCDC");
  reg(screen, 0x41, "STAT");
  reg(screen, 0x42, "SCY");
  reg(screen, 0x43, "SCX");
  reg(screen, 0x44, "LY");
  reg(screen, 0x45, "LYC");
  reg(screen, 0x46, "DMA");
  reg(screen, 0x4A, "WY");
  reg(screen, 0x4B, "WX");
  out.push_back(screen);

  DebugGroup gbpal{"GB Palettes", {}};
  reg(gbpal, 0x47, "BGP");
  reg(gbpal, 0x48, "OBP0");
  reg(gbpal, 0x49, "OBP1");
  out.push_back(gbpal);

  DebugGroup gbcpal{"GBC Palettes", {}};
  reg(gbcpal, 0x68, "BCPS");
  reg(gbcpal, 0x69, "BCPD");
  reg(gbcpal, 0x6A, "OCPS");
  reg(gbcpal, 0x6B, "OCPD");
  out.push_back(gbcpal);

  DebugGroup other{"Other", {}};
  reg(other, 0x00, "P1");
  reg(other, 0x01, "SB");
  reg(other, 0x02, "SC");
  reg(other, 0x04, "DIV");
  reg(other, 0x05, "TIMA");
  reg(other, 0x06, "TMA");
  reg(other, 0x07, "TAC");
  reg(other, 0x0F, "IF");
  reg(other, 0x4D, "KEY1");
  reg(other, 0x4F, "VBK");
  reg(other, 0x56, "RP");
  reg(other, 0x70, "SVBK");
  other.Value("FFFFh IE", Debug_Format("%02X", GB_MemPeek8(0xFFFF)));
  out.push_back(other);

  DebugGroup gbcdma{"GBC DMA", {}};
  reg(gbcdma, 0x51, "SRCH");
  reg(gbcdma, 0x52, "SRCL");
  reg(gbcdma, 0x53, "DSTH");
  reg(gbcdma, 0x54, "DSTL");
  reg(gbcdma, 0x55, "CTRL");
  out.push_back(gbcdma);

  struct Channel {
    const char* title;
    int first, last, number;
  };
  static const Channel kChannels[] = {{"Snd Channel 1", 0x10, 0x14, 1},
                                      {"Snd Channel 2", 0x16, 0x19, 2},
                                      {"Snd Channel 3", 0x1A, 0x1E, 3},
                                      {"Snd Channel 4", 0x20, 0x23, 4},
                                      {"Snd Control", 0x24, 0x26, 5}};
  for (const Channel& c : kChannels) {
    DebugGroup g{c.title, {}};
    // Channel 2 and 4 have no first register; their names still count from NRx1.
    int first_index = c.number == 2 || c.number == 4 ? 1 : 0;
    // Names follow the register order: 0x16 to 0x19 become NR21 to NR24, and the control
    // registers, numbered as channel 5, NR50 to NR52. The temporary name lives until the call
    // returns, by which time its text has been copied into the label.
    for (int r = c.first; r <= c.last; r++)
      reg(g, r, Debug_Format("NR%d%d", c.number, first_index + (r - c.first)).c_str());
    out.push_back(g);
  }

  GB_DebugDevices d;
  GB_DebugGetDevices(&d);
  static const char* const kHdmaModes[3] = {"NONE", "GDMA", "HDMA"};
  DebugGroup dma{"DMA Info.", {}};
  // A mode outside 0-2 shows as NONE instead of indexing past the table.
  dma.Value("MODE", kHdmaModes[d.hdma_mode >= 0 && d.hdma_mode < 3 ? d.hdma_mode : 0]);
  dma.Value("SRC", Debug_Format("%04X", d.hdma_source));
  // The destination is held as an offset into video RAM, so 1800 is shown as 9800.
  dma.Value("DEST", Debug_Format("%04X", static_cast<uint16_t>(d.hdma_destination + 0x8000)));
  dma.Value("SIZE", "0010");
  out.push_back(dma);

  DebugGroup mbc{"MBC", {}};
  mbc.Value("MBC", Debug_Format("%d", d.mbc));
  mbc.Value("ROM", Debug_Format("%d(%x)", d.rom_bank, d.rom_bank));
  mbc.Value("RAM", Debug_Format("%d(%x)-%s", d.ram_bank, d.ram_bank, d.ram_enable ? "E" : "D"));
  mbc.Value("MODE", Debug_Format("%d", d.mbc_mode));
  out.push_back(mbc);

  DebugGroup speed{"CPU Speed", {}};
  speed.Text(d.double_speed ? "Speed: 8Mhz (double)" : "Speed: 4Mhz(normal)");
  out.push_back(speed);

  GB_DebugCPU cpu;
  GB_DebugGetCPU(&cpu);
  uint8_t ie = GB_MemPeek8(0xFFFF), iflags = Io(0x0F);
  static const char* const kIrqs[5] = {"VBL", "STAT", "TIMER", "SERIAL", "JOY"};
  std::vector<DebugGridRow> rows;
  // The names must stay in bit order, since row i tests bit i of both registers. IE = 05 with IF =
  // 01 ticks both boxes for VBL and only IE for TIMER.
  for (int i = 0; i < 5; i++) rows.push_back({kIrqs[i], {((ie >> i) & 1) != 0, ((iflags >> i) & 1) != 0}});
  DebugGroup irqs{"IRQs", {}};
  irqs.Value("IME", Debug_Format("%d", cpu.ime));
  irqs.Grid({"IE", "IF"}, rows);
  out.push_back(irqs);

  DebugGroup clocks{"Clocks", {}};
  clocks.Value("SCR", Debug_Format("%d", d.lcd_clocks));
  clocks.Value("Timer", Debug_Format("%d", d.timer_clocks));
  clocks.Value("  total", Debug_Format("%d-%s", d.timer_period, d.timer_enabled ? "E" : "D"));
  clocks.Value("DIV", Debug_Format("%d", d.div_clocks));
  clocks.Value("Serial", Debug_Format("%d", d.serial_clocks));
  clocks.Value("  total", Debug_Format("%d-%s", d.serial_period, d.serial_active ? "E" : "D"));
  out.push_back(clocks);
}

void Debug_GBIOViewRefresh() {
  if (!Debug_GBRunning()) return;
  Debug_GBIOViewBuild(&Debug_GBIOViewGroups);
}

// ---------------------------------------------------------------------------------
// Palette viewer

GB_PalViewState Debug_GBPalView;

// Side 0 is the background, side 1 the sprites. The result is a 15-bit colour in every mode.
uint16_t Debug_GBPaletteColor(int side, int palette, int color) {
  if (GB_GBCMode) return PaletteRAMColor(side, palette, color);
  // Monochrome palettes: BGP for background palette 0, OBP0/OBP1 for sprite palettes
  // 0 and 1; every other square is black.
  int reg = side == 0 ? (palette == 0 ? 0x47 : -1) : (palette < 2 ? 0x48 + palette : -1);
  if (reg < 0) return 0;
  // The register holds four two-bit shades with colour 0 lowest: 0x1B maps colour 1 to (0x1B >> 2)
  // & 3 = 2.
  int shade = (Io(reg) >> (2 * color)) & 3;
  // Here the register's shade is not a grey but selects an entry of the colour palette memory.
  if (GB_DebugDMGOnGBC()) return PaletteRAMColor(side, palette, shade);
  return GreyValue(shade);
}

// The square's picture colour: palette memory colours shifted to 8 bits, greys exact.
static uint32_t PaletteSquareRGB(int side, int palette, int color) {
  if (GB_GBCMode || GB_DebugDMGOnGBC()) return Debug_Color15(Debug_GBPaletteColor(side, palette, color));
  // Greys skip the 15-bit form because white would come back as 248 instead of 255; 168 and 80 are
  // multiples of 8 and would survive.
  int reg = side == 0 ? (palette == 0 ? 0x47 : -1) : (palette < 2 ? 0x48 + palette : -1);
  return reg < 0 ? Debug_RGB(0, 0, 0) : Grey((Io(reg) >> (2 * color)) & 3);
}

void Debug_GBPalViewReset() {
  Debug_GBPalView = GB_PalViewState();
  // Resizing fills the pictures with opaque black, so they have their full size before the first
  // refresh.
  for (DebugPicture& g : Debug_GBPalView.grids) g.Resize(GB_PALVIEW_W, GB_PALVIEW_H);
}

void Debug_GBPalViewRefresh() {
  if (!Debug_GBRunning()) return;
  GB_PalViewState& v = Debug_GBPalView;
  for (int side = 0; side < 2; side++) {
    DebugPicture& g = v.grids[side];
    g.Resize(GB_PALVIEW_W, GB_PALVIEW_H);
    for (int palette = 0; palette < 8; palette++) {
      for (int color = 0; color < 4; color++) {
        uint32_t c = PaletteSquareRGB(side, palette, color);
        int x0 = color * GB_PALVIEW_PITCH, y0 = palette * GB_PALVIEW_PITCH;
        // Pixels 2 to 19 in both directions carry the colour; the rest of the square is its dark
        // border.
        for (int y = 0; y < GB_PALVIEW_SQUARE; y++)
          for (int x = 0; x < GB_PALVIEW_SQUARE; x++)
            g.At(x0 + x, y0 + y) = (x < 2 || y < 2 || x >= 20 || y >= 20) ? Debug_RGB(64, 64, 64) : c;
      }
    }
    // The selection is framed after all squares are painted, or they would cover it. Two nested
    // frames make a line two pixels thick.
    if (v.side == side) {
      int x0 = (v.entry & 3) * GB_PALVIEW_PITCH, y0 = (v.entry / 4) * GB_PALVIEW_PITCH;
      Debug_FrameRect(g, x0, y0, GB_PALVIEW_SQUARE, GB_PALVIEW_SQUARE);
      Debug_FrameRect(g, x0 + 1, y0 + 1, GB_PALVIEW_SQUARE - 2, GB_PALVIEW_SQUARE - 2);
    }
  }
  // An entry counts colours across the palettes: 14 is palette 3, colour 2.
  int palette = v.entry / 4, color = v.entry & 3;
  uint16_t c = Debug_GBPaletteColor(v.side, palette, color);
  v.lines = {Debug_Format("Value: 0x%04X", c),
             Debug_Format("RGB: (%d,%d,%d)", c & 0x1F, (c >> 5) & 0x1F, (c >> 10) & 0x1F),
             Debug_Format("Index: %d[%d]", palette, color)};
}

void Debug_GBPalViewClick(int side, int x, int y) {
  if (x >= 0 && y >= 0 && x < GB_PALVIEW_W && y < GB_PALVIEW_H && (side == 0 || side == 1)) {
    // Space between squares belongs to the square before it, and the limits keep a click at the
    // far edge in the last column or row.
    int color = std::min(x / GB_PALVIEW_PITCH, 3), palette = std::min(y / GB_PALVIEW_PITCH, 7);
    Debug_GBPalView.side = side;
    Debug_GBPalView.entry = palette * 4 + color;
  }
  Debug_GBPalViewRefresh();
}

// ---------------------------------------------------------------------------------
// Sprite viewer

GB_SprViewState Debug_GBSprView;

void Debug_GBSprViewReset() {
  Debug_GBSprView = GB_SprViewState();
  Debug_GBSprView.picture.Resize(128, 128);
}

void Debug_GBSprViewRefresh() {
  if (!Debug_GBRunning()) return;
  GB_SprViewState& v = Debug_GBSprView;
  // Sprite memory has four bytes per sprite. The entry must stay within 0-39, which both functions
  // that set it ensure.
  const uint8_t* oam = GB_DebugOAM() + 4 * v.entry;
  int y = oam[0], x = oam[1], tile = oam[2], attr = oam[3];
  int height = (Io(0x40) & 0x04) ? 16 : 8;
  // Tall sprites ignore the lowest tile bit: tile 5 is drawn from tile 4, and rows 8 to 15 run on
  // into tile 5's data.
  if (height == 16) tile &= 0xFE;
  int bank = GB_GBCMode ? (attr >> 3) & 1 : 0;
  // Colour games choose one of eight palettes with bits 0-2; otherwise bit 4 chooses between OBP0
  // and OBP1.
  int palette = GB_GBCMode ? attr & 7 : (attr >> 4) & 1;
  bool hflip = attr & 0x20, vflip = attr & 0x40;
  v.text = Debug_Format(
      "Size: 8x%d\r\nPosition: %d,%d\r\nTile: %d (Bank %d)\r\nPriority: %d\r\nPal. Number: %d\r\nOther: %s%s",
      height, x, y, tile, bank, (attr >> 7) & 1, palette, hflip ? "H" : " ", vflip ? "V" : " ");

  DebugPicture& p = v.picture;
  p.Resize(128, 128);
  // Scales by whole pixels: an 8x8 sprite at 16 times fills the picture, an 8x16 one at 8 times
  // fills only the left 64 columns.
  int k = std::min(128 / height, 16);
  uint8_t obp = Io(palette ? 0x49 : 0x48);
  for (int py = 0; py < 128; py++) {
    for (int px = 0; px < 128; px++) {
      if (px >= 8 * k || py >= height * k) {
        // Beyond the sprite: red dots every 8 pixels over the checkerboard.
        p.At(px, py) = (px % 8 == 0 && py % 8 == 0) ? Debug_RGB(255, 0, 0) : Debug_Checker(px, py);
        continue;
      }
      int sx = px / k, sy = py / k;
      if (hflip) sx = 7 - sx;
      // The flip covers the full height, so in a tall sprite row 0 reads row 15 and the two tiles
      // change places.
      if (vflip) sy = height - 1 - sy;
      int index = TilePixel(bank, tile * 16, sx, sy);
      // Index 0 is transparent in sprites, so the checkerboard shows through and no palette is
      // consulted.
      if (index == 0) {
        p.At(px, py) = Debug_Checker(px, py);
      } else if (GB_GBCMode) {
        p.At(px, py) = Debug_Color15(PaletteRAMColor(1, palette, index));
      } else {
        p.At(px, py) = Grey((obp >> (2 * index)) & 3);
      }
    }
  }
}

void Debug_GBSprViewSetEntry(int entry) {
  Debug_GBSprView.entry = std::clamp(entry, 0, 39);
  Debug_GBSprView.number_text = Debug_Format("%d", Debug_GBSprView.entry);
  Debug_GBSprViewRefresh();
}

void Debug_GBSprViewNumberChanged(const std::string& text) {
  // The typed text is kept as it is, even when empty or out of range, so editing is not disturbed;
  // the entry changes only for 0 to 39.
  Debug_GBSprView.number_text = text;
  int n;
  if (Debug_ParseDecimal(text, &n) && n < 40) Debug_GBSprView.entry = n;
  Debug_GBSprViewRefresh();
}

// ---------------------------------------------------------------------------------
// Map viewer

GB_MapViewState Debug_GBMapView;
static bool g_map_clicked;  // the next refresh keeps the clicked cell

void Debug_GBMapViewReset() {
  Debug_GBMapView = GB_MapViewState();
  Debug_GBMapView.map.Resize(256, 256);
  Debug_GBMapView.tile.Resize(64, 64);
  g_map_clicked = false;
}

// Offset of a tile number's data in a video RAM bank.
static int MapTileOffset(bool tiles_8800, int number) {
  // In the 8800 mode the number is signed around 0x1000: 0x80 gives 0x0800 and 0x7F gives 0x17F0.
  // Unsigned numbers run from 0 to 0x0FF0.
  return tiles_8800 ? 0x1000 + static_cast<int8_t>(number) * 16 : number * 16;
}

// Colour of pixel (x, y) of map cell (cx, cy), with the GBC attributes applied.
static uint32_t MapPixel(const GB_MapViewState& v, int cx, int cy, int x, int y) {
  const uint8_t* vram = GB_DebugVRAM();
  int map_offset = (v.map_9c00 ? 0x1C00 : 0x1800) + cy * 32 + cx;
  int number = vram[map_offset];
  if (!GB_GBCMode) return Grey(TilePixel(0, MapTileOffset(v.tiles_8800, number), x, y));
  // A cell's attributes lie in bank 1 at the same offset as its tile number in bank 0.
  int attr = vram[0x2000 + map_offset];
  // Flipping mirrors the coordinate before the lookup, so TilePixel needs to know nothing about
  // attributes.
  if (attr & 0x20) x = 7 - x;
  if (attr & 0x40) y = 7 - y;
  int index = TilePixel((attr >> 3) & 1, MapTileOffset(v.tiles_8800, number), x, y);
  return Debug_Color15(PaletteRAMColor(0, attr & 7, index));
}

void Debug_GBMapViewRefresh() {
  if (!Debug_GBRunning()) return;
  GB_MapViewState& v = Debug_GBMapView;
  // A click survives just one refresh: the flag is cleared at once, and the next refresh without a
  // click returns to cell 0,0.
  if (!g_map_clicked) v.cell_x = v.cell_y = 0;
  g_map_clicked = false;
  v.map.Resize(256, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) v.map.At(x, y) = MapPixel(v, x / 8, y / 8, x & 7, y & 7);
  v.tile.Resize(64, 64);
  // Shows the selected cell enlarged eight times, each tile pixel becoming an 8x8 block.
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) v.tile.At(x, y) = MapPixel(v, v.cell_x, v.cell_y, x / 8, y / 8);

  const uint8_t* vram = GB_DebugVRAM();
  // Cell 2,1 of the lower map has offset 0x1800 + 32 + 2 = 0x1822 and is shown as address 0x9822.
  int map_offset = (v.map_9c00 ? 0x1C00 : 0x1800) + v.cell_y * 32 + v.cell_x;
  int attr = GB_GBCMode ? vram[0x2000 + map_offset] : 0;
  v.text = Debug_Format(
      "Pos: %d,%d\r\nAddr: 0x%04X\r\nTile: %d (Bank %d)\r\nFlip: %s%s\r\nPal: %d\r\nPriority: %d", v.cell_x,
      v.cell_y, 0x8000 + map_offset, vram[map_offset], (attr >> 3) & 1, (attr & 0x40) ? "V" : "-",
      (attr & 0x20) ? "H" : "-", attr & 7, (attr >> 7) & 1);
}

void Debug_GBMapViewClick(int x, int y) {
  if (x >= 0 && y >= 0 && x < 256 && y < 256) {
    Debug_GBMapView.cell_x = x / 8;
    Debug_GBMapView.cell_y = y / 8;
    g_map_clicked = true;
  }
  Debug_GBMapViewRefresh();
}

// ---------------------------------------------------------------------------------
// Tile viewer

GB_TileViewState Debug_GBTileView;

void Debug_GBTileViewReset() {
  Debug_GBTileView = GB_TileViewState();
  // Each bank holds 384 tiles, laid out as 16 columns by 24 rows of 8x8 pixels.
  for (DebugPicture& b : Debug_GBTileView.banks) b.Resize(128, 192);
  Debug_GBTileView.tile_picture.Resize(64, 64);
}

void Debug_GBTileViewRefresh() {
  if (!Debug_GBRunning()) return;
  GB_TileViewState& v = Debug_GBTileView;
  for (int bank = 0; bank < 2; bank++) {
    DebugPicture& p = v.banks[bank];
    p.Resize(128, 192);
    // Pixel 20,9 falls in tile 1 * 16 + 2 = 18, whose data starts at byte 288, at position 4,1
    // within the tile. The greys show raw colour indices, with no palette applied.
    for (int y = 0; y < 192; y++)
      for (int x = 0; x < 128; x++)
        p.At(x, y) = Grey(TilePixel(bank, ((y / 8) * 16 + x / 8) * 16, x & 7, y & 7));
  }
  v.tile_picture.Resize(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) v.tile_picture.At(x, y) = Grey(TilePixel(v.bank, v.tile * 16, x / 8, y / 8));
  // The number in brackets restarts at 256, where the data reaches 0x9000: tile 300 shows as
  // 300(44) at 0x92C0.
  int half = v.tile >= 256 ? v.tile - 256 : v.tile;
  if (GB_GBCMode)
    v.text =
        Debug_Format("Tile: %d(%d)\r\nAddr: 0x%04X\r\nBank: %d", v.tile, half, 0x8000 + v.tile * 16, v.bank);
  else
    v.text = Debug_Format("Tile: %d(%d)\r\nAddr: 0x%04X\r\nBank: -", v.tile, half, 0x8000 + v.tile * 16);
}

void Debug_GBTileViewClick(int bank, int x, int y) {
  // These bounds keep the tile number within 0-383. A click elsewhere keeps the selection and only
  // refreshes.
  if ((bank == 0 || bank == 1) && x >= 0 && y >= 0 && x < 128 && y < 192) {
    Debug_GBTileView.bank = bank;
    Debug_GBTileView.tile = (y / 8) * 16 + x / 8;
  }
  Debug_GBTileViewRefresh();
}
