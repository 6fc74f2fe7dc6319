// Contents of the GBA I/O viewer: the stored register slots, decoded per tab.
#include <algorithm>

#include "debugger/view_gba.h"
#include "gba/debug.h"

namespace {

// Decodes the GBA's stored I/O register values into labelled groups of values, check boxes and
// grids for a six-tab viewer. Debug_GBAIOViewRefresh checks that the machine runs, then hands the
// current tab number to Debug_GBAIOViewBuild, which empties the target list and lets one tab
// function append its groups. Registers are read by 16-bit peeks at 0x04000000 plus an offset,
// while timer reloads, channel volumes and the BIOS interrupt flags come from other sources. The
// tab functions keep no state between calls, so the shown contents are a snapshot that changes
// when the list is built again.
uint16_t Io(uint32_t offset) { return GBA_MemPeek16(0x04000000u + offset); }
// The low half lies at the lower address. The high half is widened before the shift, because a
// uint16_t would be promoted to a signed int and a set bit 15 would be shifted into the sign.
uint32_t Io32(uint32_t offset) { return Io(offset) | static_cast<uint32_t>(Io(offset + 2)) << 16; }
bool Bit(uint32_t v, int n) { return (v >> n) & 1; }
std::string Hex16(uint16_t v) { return Debug_Format("%04X", v); }

// Element 0 is bit `first`, so the lowest bit lands in the leftmost grid column. Bits(0x0500, 8,
// 6) gives true, false, true, false, false, false.
std::vector<bool> Bits(uint32_t v, int first, int count) {
  std::vector<bool> out;
  for (int i = 0; i < count; i++) out.push_back(Bit(v, first + i));
  return out;
}

// ----------------------------------------------------------------------------------
// Display

void DisplayTab(std::vector<DebugGroup>& out) {
  uint16_t dispcnt = Io(0x000), dispstat = Io(0x004), vcount = Io(0x006);
  DebugGroup lcd{"LCD Control", {}};
  lcd.Value("000h DISPCNT", Hex16(dispcnt));
  lcd.Value("Video Mode", Debug_Format("%d", dispcnt & 7));
  static const char* const kDispcnt[13] = {
      "CGB Mode (?)",      "Display Frame Select", "H-Blank Interval Free", "1D Character Mapping",
      "Forced Blank",      "Display BG0",          "Display BG1",           "Display BG2",
      "Display BG3",       "Display OBJ",          "Display Window 0",      "Display Window 1",
      "Display OBJ Window"};
  // The names start at bit 3, just above the three-bit video mode, and run up to bit 15, so their
  // order in the table must follow the bit order.
  for (int i = 0; i < 13; i++) lcd.Check(kDispcnt[i], Bit(dispcnt, 3 + i));
  out.push_back(lcd);

  DebugGroup stat{"LCD Status", {}};
  stat.Value("004h DISPSTAT", Hex16(dispstat));
  static const char* const kDispstat[6] = {"V-Blank flag",       "H-Blank flag",       "V-Count flag",
                                           "V-Blank IRQ Enable", "H-Blank IRQ Enable", "V-Count IRQ Enable"};
  for (int i = 0; i < 6; i++) stat.Check(kDispstat[i], Bit(dispstat, i));
  // The upper byte holds the line to compare VCOUNT with: 0x5028 shows 80.
  stat.Value("LYC", Debug_Format("%d", dispstat >> 8));
  stat.Value("006h VCOUNT", Hex16(vcount));
  stat.Value("LY", Debug_Format("%d", vcount));
  out.push_back(stat);

  uint16_t mosaic = Io(0x04C);
  DebugGroup effects{"Effects", {}};
  effects.Value("04Ch MOSAIC", Hex16(mosaic));
  // The register stores block sizes minus one, horizontal in the lower nibble of each byte;
  // backgrounds use the low byte and sprites the high byte. 0x3210 shows "Sp  3, 4|Bg  1, 2".
  effects.Text(Debug_Format("Sp %2d,%2d|Bg %2d,%2d", ((mosaic >> 8) & 0xF) + 1, ((mosaic >> 12) & 0xF) + 1,
                            (mosaic & 0xF) + 1, ((mosaic >> 4) & 0xF) + 1));
  effects.Value("002h GREENSWP", Hex16(Io(0x002)));
  out.push_back(effects);

  DebugGroup windows{"Windows", {}};
  uint16_t win0h = Io(0x040), win1h = Io(0x042), win0v = Io(0x044), win1v = Io(0x046);
  windows.Value("040/044h WIN0[H/V]", Debug_Format("%04X|%04X", win0h, win0v));
  windows.Value("042/046h WIN1[H/V]", Debug_Format("%04X|%04X", win1h, win1v));
  // Right and bottom edges past the screen, or before the left/top edge, reach the
  // screen's edge, as the hardware draws them.
  auto bounds = [](uint16_t h, uint16_t v) {
    int left = h >> 8, right = h & 0xFF, top = v >> 8, bottom = v & 0xFF;
    // With h = 0x10F8 the right edge 248 lies past the screen and becomes 240; with h = 0x6420 the
    // right edge 32 is below the left edge 100 and also becomes 240. Equal edges are kept, which
    // leaves a window of zero width.
    if (right > 240 || right < left) right = 240;
    if (bottom > 160 || bottom < top) bottom = 160;
    return Debug_Format("%3d,%3d|%3d,%3d", left, top, right, bottom);
  };
  windows.Value(" Window 0", bounds(win0h, win0v));
  windows.Value(" Window 1", bounds(win1h, win1v));
  uint16_t winin = Io(0x048), winout = Io(0x04A);
  windows.Value("048/04Ah WIN[IN/OUT]", Debug_Format("%04X|%04X", winin, winout));
  // Each register packs two regions of six enable bits: WININ holds window 0 from bit 0 and window
  // 1 from bit 8, WINOUT holds the outside area from bit 0 and the object window from bit 8.
  windows.Grid({"Bg0", "Bg1", "Bg2", "Bg3", "Obj", "Spe"}, {{"IN0", Bits(winin, 0, 6)},
                                                            {"IN1", Bits(winin, 8, 6)},
                                                            {"OUT", Bits(winout, 0, 6)},
                                                            {"OBJ", Bits(winout, 8, 6)}});
  out.push_back(windows);

  uint16_t bldcnt = Io(0x050), bldalpha = Io(0x052), bldy = Io(0x054);
  DebugGroup blend{"Blending", {}};
  blend.Value("050h BLDCNT", Hex16(bldcnt));
  blend.Value("052h BLDALPHA", Hex16(bldalpha));
  blend.Value("054h BLDY", Hex16(bldy));
  // The five-bit fields can hold up to 31, but the hardware treats anything above 16 as 16/16. A
  // BLDALPHA of 0x1F08 therefore shows EVA 8 and EVB 16.
  blend.Text(
      Debug_Format("EVA %2d|EVB %2d", std::min(bldalpha & 0x1F, 16), std::min((bldalpha >> 8) & 0x1F, 16)));
  blend.Text(Debug_Format("EVY %2d", std::min(bldy & 0x1F, 16)));
  static const char* const kBlendModes[4] = {"Mode: None", "Mode: Alpha", "Mode: White", "Mode: Black"};
  blend.Text(kBlendModes[(bldcnt >> 6) & 3]);
  // The first-target bits are 0-5 and the second-target bits 8-13; the two bits skipped between
  // them are the mode shown above.
  blend.Grid({"BG0", "BG1", "BG2", "BG3", "OBJ", "BD"},
             {{"1st", Bits(bldcnt, 0, 6)}, {"2nd", Bits(bldcnt, 8, 6)}});
  out.push_back(blend);
}

// ----------------------------------------------------------------------------------
// Backgrounds

std::string BgSize(int mode, int bg, uint16_t cnt) {
  static const char* const kText[4] = {"256x256", "512x256", "256x512", "512x512"};
  static const char* const kAffine[4] = {"128x128", "256x256", "512x512", "1024x1024"};
  const char* none = "---------";
  // Shifting a 16-bit value by 14 leaves 0-3, so the size indexes either table without a mask.
  int size = cnt >> 14;
  switch (mode) {
    case 0:
      return kText[size];
    case 1:
      // The same size bits mean different dimensions by layer type: size 1 is 512x256 for the text
      // layers 0 and 1, but 256x256 for the affine layer 2. Layer 3 does not exist in mode 1.
      return bg < 2 ? kText[size] : bg == 2 ? kAffine[size] : none;
    case 2:
      return bg >= 2 ? kAffine[size] : none;
    case 3:
    // Bitmap modes have a fixed picture size on BG2, so the size bits are ignored from here on.
    case 4:
      return bg == 2 ? "240x160" : none;
    case 5:
      return bg == 2 ? "160x128" : none;
    default:
      return none;
  }
}

void BackgroundsTab(std::vector<DebugGroup>& out) {
  int mode = Io(0x000) & 7;
  DebugGroup control{"BG control", {}};
  for (int bg = 0; bg < 4; bg++) {
    uint16_t cnt = Io(0x008 + 2 * bg);
    control.Value(Debug_Format("%03Xh BG%dCNT", 0x008 + 2 * bg, bg), Hex16(cnt));
    control.Value("Priority", Debug_Format("%d", cnt & 3));
    // Character blocks are 16 KB apart and screen blocks 2 KB apart, both counted from the start
    // of video RAM. A BGCNT of 0x1F08 gives CBB 06008000 and SBB 0600F800.
    control.Value("CBB", Debug_Format("%08X", 0x06000000u + ((cnt >> 2) & 3) * 0x4000u));
    control.Value("SBB", Debug_Format("%08X", 0x06000000u + ((cnt >> 8) & 0x1F) * 0x800u));
    control.Value("Size", BgSize(mode, bg, cnt));
    control.Check("Mosaic", Bit(cnt, 6));
    control.Check("256 colors", Bit(cnt, 7));
    control.Check("Overflow Wrap", Bit(cnt, 13));
  }
  out.push_back(control);

  DebugGroup scroll{"BG scroll", {}};
  for (int bg = 0; bg < 4; bg++) {
    // The scroll registers act on text layers alone; affine and bitmap layers are positioned by
    // the reference point in the next group, so dashes are shown for them.
    bool text = mode == 0 || (mode == 1 && bg < 2);
    uint32_t offset = 0x010 + 4 * bg;
    scroll.Value(Debug_Format("%03X/%03Xh BG%d[H/V]OFS", offset, offset + 2, bg),
                 text ? Debug_Format("%d,%d", Io(offset), Io(offset + 2)) : "---,---");
  }
  out.push_back(scroll);

  DebugGroup affine{"BG affine transformation", {}};
  for (int bg = 2; bg < 4; bg++) {
    // BG2 goes through the affine transformation in modes 1 and 2 and also in the bitmap modes
    // 3-5, whereas BG3 is affine in mode 2 alone.
    bool shown = bg == 2 ? (mode >= 1 && mode <= 5) : mode == 2;
    // Start of the layer's 16-byte block: PA to PD take the first eight bytes, then come the
    // 32-bit X at +8 and Y at +12.
    uint32_t p = bg == 2 ? 0x020 : 0x030;
    affine.Value(Debug_Format("%03X/%03Xh BG%d[X/Y]", p + 8, p + 12, bg),
                 shown ? Debug_Format("%07X,%07X", Io32(p + 8), Io32(p + 12)) : "-------,-------");
    affine.Value(Debug_Format("%03X-%03Xh BG%d[PA-PD]", p, p + 6, bg),
                 shown ? Debug_Format("%04X,%04X", Io(p), Io(p + 2)) : "----,----");
    // The empty label makes this a continuation of the line above, with PC and PD under PA and PB.
    affine.Value("", shown ? Debug_Format("%04X,%04X", Io(p + 4), Io(p + 6)) : "----,----");
  }
  out.push_back(affine);

  static const char* const kModes[8] = {"Video Mode: 0 (4 txt)",       "Video Mode: 1 (2 txt, 1 aff)",
                                        "Video Mode: 2 (2 aff)",       "Video Mode: 3 (bitmap 16bit)",
                                        "Video Mode: 4 (bitmap 8bit)", "Video Mode: 5 (bitmap 16bit)",
                                        "Video Mode: 6 (INVALID)",     "Video Mode: 7 (INVALID)"};
  DebugGroup line{"", {}};
  line.Text(kModes[mode]);
  out.push_back(line);
}

// ----------------------------------------------------------------------------------
// DMA

void DmaTab(std::vector<DebugGroup>& out) {
  static const char* const kDest[4] = {"Increment", "Decrement", "Fixed", "Inc/Reload"};
  static const char* const kSource[4] = {"Increment", "Decrement", "Fixed", "Prohibited"};
  static const char* const kTiming[3] = {"Start immediately", "Start at VBlank", "Start at HBlank"};
  static const char* const kSpecial[4] = {"Prohibited", "Sound FIFO", "Sound FIFO", "Video Capture"};
  for (int n = 0; n < 4; n++) {
    // A channel takes 12 bytes: source, destination, then a word with the count in its low half
    // and the control bits in its high half. Channel 3 starts at 0D4h.
    uint32_t base = 0x0B0 + 12 * n;
    uint32_t sad = Io32(base), dad = Io32(base + 4), cnt = Io32(base + 8);
    uint16_t count = cnt & 0xFFFF, control = cnt >> 16;
    DebugGroup g{Debug_Format("DMA %d", n), {}};
    g.Value(Debug_Format("%03Xh DMA%dSAD", base, n), Debug_Format("%08X", sad));
    g.Value(Debug_Format("%03Xh DMA%dDAD", base + 4, n), Debug_Format("%08X", dad));
    g.Value(Debug_Format("%03Xh DMA%dCNT", base + 8, n), Debug_Format("%08X", cnt));
    g.Value("Destination", kDest[(control >> 5) & 3]);
    g.Value("Source", kSource[(control >> 7) & 3]);
    g.Check("32 bit", Bit(control, 10));
    int timing = (control >> 12) & 3;
    // Timing 3 means something different per channel, so it is looked up by channel number;
    // kTiming has no fourth element to index.
    g.Value("Timing", timing < 3 ? kTiming[timing] : kSpecial[n]);
    // The count is in transfer units, not bytes. A CNT word of 0x84000010 has count 16 and bit 10
    // of the control half set, so it shows 64 bytes.
    g.Value("Size", Debug_Format("%d bytes", count * (Bit(control, 10) ? 4 : 2)));
    g.Checks({{"Repeat", Bit(control, 9)}, {"IRQ Enable", Bit(control, 14)}});
    if (n == 3)
      g.Checks({{"DMA Enable", Bit(control, 15)}, {"Game Pak DRQ", Bit(control, 11)}});
    else
      g.Checks({{"DMA Enable", Bit(control, 15)}});
    out.push_back(g);
  }
}

// ----------------------------------------------------------------------------------
// Timers

void TimersTab(std::vector<DebugGroup>& out) {
  static const char* const kFrequency[4] = {"16.78MHz", "262.2KHz", "65.54KHz", "16.38KHz"};
  static const char* const kClocks[4] = {"1", "64", "256", "1024"};
  for (int n = 0; n < 4; n++) {
    uint32_t base = 0x100 + 4 * n;
    uint16_t control = Io(base + 2);
    bool cascade = Bit(control, 2);
    DebugGroup g{Debug_Format("Timer %d", n), {}};
    g.Value(Debug_Format("%03Xh TM%dCNT_L", base, n), Hex16(Io(base)));
    // On the GBA a read of CNT_L yields the running counter while a write sets the reload value,
    // so the reload has to be fetched separately.
    g.Value("On reload", Hex16(GBA_TimerReload(n)));
    g.Value(Debug_Format("%03Xh TM%dCNT_H", base + 2, n), Hex16(control));
    // A cascading timer counts overflows of the timer before it, so the prescaler bits have no
    // effect and both rate fields show dashes. Otherwise the rate is the 16.78 MHz clock divided
    // by 1, 64, 256 or 1024.
    g.Value("Frequency", cascade ? "--------" : kFrequency[control & 3]);
    g.Value("CPU clocks per tick", cascade ? "----" : kClocks[control & 3]);
    g.Check("Cascade", cascade);
    g.Check("IRQ Enable", Bit(control, 6));
    g.Check("Timer Enabled", Bit(control, 7));
    out.push_back(g);
  }
}

// ----------------------------------------------------------------------------------
// Sound

double ToneFrequency(double base, uint16_t reg) {
  // The mask drops the control bits above the 11-bit rate and keeps the divisor within 1-2048, so
  // it cannot be zero. For base 131072, a register of 0x0700 gives 131072 / 256 = 512 Hz.
  int f = reg & 0x7FF;
  return base / (2048 - f);
}

void SoundTab(std::vector<DebugGroup>& out) {
  DebugGroup c1{"Channel 1", {}};
  c1.Value("060h SOUND1CNT_L", Hex16(Io(0x060)));
  c1.Value("062h SOUND1CNT_H", Hex16(Io(0x062)));
  c1.Value("064h SOUND1CNT_X", Hex16(Io(0x064)));
  c1.Text(Debug_Format("Volume: %2d", GBA_SoundChannelVolume(1)));
  c1.Text(Debug_Format("Freq: %.2f Hz", ToneFrequency(131072.0, Io(0x064))));
  out.push_back(c1);

  DebugGroup c2{"Channel 2", {}};
  c2.Value("068h SOUND2CNT_L", Hex16(Io(0x068)));
  c2.Value("06Ch SOUND2CNT_H", Hex16(Io(0x06C)));
  c2.Text(Debug_Format("Volume: %2d", GBA_SoundChannelVolume(2)));
  c2.Text(Debug_Format("Freq: %.2f Hz", ToneFrequency(131072.0, Io(0x06C))));
  out.push_back(c2);

  DebugGroup c3{"Channel 3", {}};
  c3.Value("070h SOUND3CNT_L", Hex16(Io(0x070)));
  c3.Value("072h SOUND3CNT_H", Hex16(Io(0x072)));
  c3.Value("074h SOUND3CNT_X", Hex16(Io(0x074)));
  c3.Text(Debug_Format("Volume: %2d", GBA_SoundChannelVolume(3)));
  // The base is 16 times that of the square channels because it counts wave RAM samples: a rate
  // field of 0x700 shows 8192 Hz.
  c3.Text(Debug_Format("Freq: %.2f Hz", ToneFrequency(2097152.0, Io(0x074))));
  out.push_back(c3);

  // Holds 524288 divided by the ratio in the low three bits, rounded, with ratio 0 counting as one
  // half.
  static const int kNoise[8] = {1048576, 524288, 262144, 174763, 131072, 104858, 87381, 74898};
  uint16_t s4h = Io(0x07C);
  DebugGroup c4{"Channel 4", {}};
  c4.Value("078h SOUND4CNT_L", Hex16(Io(0x078)));
  c4.Value("07Ch SOUND4CNT_H", Hex16(s4h));
  c4.Text(Debug_Format("Volume: %2d", GBA_SoundChannelVolume(4)));
  // Bits 4-7 halve the rate one time more than their value. 0x0023 picks 174763 and shifts it by
  // 3, giving 21845 Hz.
  c4.Text(Debug_Format("Freq: %d Hz", kNoise[s4h & 7] >> (((s4h >> 4) & 0xF) + 1)));
  out.push_back(c4);

  uint16_t l = Io(0x080), h = Io(0x082), x = Io(0x084);
  DebugGroup control{"DMA Channels/Control", {}};
  control.Value("080h SOUNDCNT_L", Hex16(l));
  control.Value("082h SOUNDCNT_H", Hex16(h));
  control.Value("084h SOUNDCNT_X", Hex16(x));
  std::vector<bool> right = Bits(l, 8, 4), left = Bits(l, 12, 4);
  // The four tone channel switches come from SOUNDCNT_L and the two DMA channel switches from
  // SOUNDCNT_H. They are appended as A, then B, to match the grid's column order.
  right.push_back(Bit(h, 8));
  right.push_back(Bit(h, 12));
  left.push_back(Bit(h, 9));
  left.push_back(Bit(h, 13));
  control.Grid({"C1", "C2", "C3", "C4", "A", "B"}, {{"R", right}, {"L", left}});
  control.Check("Sound Master Enable", Bit(x, 7));
  control.Value("PSG Volume:", Debug_Format("R: %d||L: %d", l & 7, (l >> 4) & 7));
  // The bit is itself the number of the timer, 0 or 1, that paces this DMA channel.
  control.Text(Debug_Format("Tmr A: %d", Bit(h, 10)));
  control.Text(Debug_Format("Tmr B: %d", Bit(h, 14)));
  static const char* const kPsg[4] = {" 25", " 50", "100", "---"};
  // The PSG ratio is a two-bit field whose value 3 is not a valid setting, hence the dashes; A and
  // B each have one bit that chooses between 50 and 100.
  control.Value("Mixer Volume %:",
                Debug_Format("PSG:%s||A:%3d|B:%3d", kPsg[h & 3], Bit(h, 2) ? 100 : 50, Bit(h, 3) ? 100 : 50));
  control.Value("0A0h FIFO_A", Debug_Format("%08X", Io32(0x0A0)));
  control.Value("0A4h FIFO_B", Debug_Format("%08X", Io32(0x0A4)));
  out.push_back(control);

  DebugGroup wave{"090h Wave RAM", {}};
  // The 16 bytes are split over two lines. The first box is constantly ticked, while the second
  // follows bit 5 of SOUND3CNT_L.
  wave.Check(Debug_Format("%04X|%04X|%04X|%04X", Io(0x090), Io(0x092), Io(0x094), Io(0x096)), true);
  wave.Check(Debug_Format("%04X|%04X|%04X|%04X", Io(0x098), Io(0x09A), Io(0x09C), Io(0x09E)),
             Bit(Io(0x070), 5));
  out.push_back(wave);

  static const char* const kBias[4] = {"9bit | 32.768kHz", "8bit | 65.536kHz", "7bit | 131.072kHz",
                                       "6bit | 262.144kHz"};
  uint16_t bias = Io(0x088);
  DebugGroup pwm{"PWM Control", {}};
  pwm.Value("088h SOUNDBIAS", Hex16(bias));
  pwm.Text(kBias[bias >> 14]);
  out.push_back(pwm);
}

// ----------------------------------------------------------------------------------
// Other

void OtherTab(std::vector<DebugGroup>& out) {
  uint16_t ie = Io(0x200), iflags = Io(0x202), ime = Io(0x208);
  DebugGroup irq{"Interrupts", {}};
  irq.Value("200h IE", Hex16(ie));
  irq.Value("202h IF", Hex16(iflags));
  irq.Value("208h IME", Hex16(ime));
  out.push_back(irq);

  // The flags the game's handler records for the BIOS wait calls.
  uint16_t bios = GBA_MemPeek16(0x03007FF8);
  static const char* const kSources[14] = {"V-Blank", "H-Blank", "V-Count", "Timer 0", "Timer 1",
                                           "Timer 2", "Timer 3", "Serial",  "DMA 0",   "DMA 1",
                                           "DMA 2",   "DMA 3",   "Keypad",  "Game Pak"};
  std::vector<DebugGridRow> rows;
  // IE, IF and the BIOS flags share one bit layout, so a single index serves the three columns. An
  // IF of 0x0009 ticks V-Blank (bit 0) and Timer 0 (bit 3).
  for (int i = 0; i < 14; i++) rows.push_back({kSources[i], {Bit(ie, i), Bit(iflags, i), Bit(bios, i)}});
  DebugGroup table{"IE IF BIOS", {}};
  table.Grid({"IE", "IF", "BIOS"}, rows);
  out.push_back(table);
}

}  // namespace

// The order must match the case numbers in Debug_GBAIOViewBuild, where "Other" is reached through
// the default branch.
const char* const Debug_GBAIOViewTabNames[GBA_IOVIEW_TABS] = {"Display", "Backgrounds", "DMA",
                                                              "Timers",  "Sound",       "Other"};
int Debug_GBAIOViewTab = 0;
std::vector<DebugGroup> Debug_GBAIOViewGroups;

// Leaves the list empty; a later Debug_GBAIOViewRefresh fills it with the first tab.
void Debug_GBAIOViewReset() {
  Debug_GBAIOViewTab = 0;
  Debug_GBAIOViewGroups.clear();
}

// `groups` must not be null. It is cleared first because the tab functions append, so repeated
// builds would otherwise pile up. A tab number outside 0-4 builds the last tab. The check that the
// machine runs is made in Debug_GBAIOViewRefresh, not here.
void Debug_GBAIOViewBuild(int tab, std::vector<DebugGroup>* groups) {
  groups->clear();
  switch (tab) {
    case 0:
      DisplayTab(*groups);
      break;
    case 1:
      BackgroundsTab(*groups);
      break;
    case 2:
      DmaTab(*groups);
      break;
    case 3:
      TimersTab(*groups);
      break;
    case 4:
      SoundTab(*groups);
      break;
    default:
      OtherTab(*groups);
      break;
  }
}

void Debug_GBAIOViewRefresh() {
  // Returning early keeps the previously built groups instead of clearing them.
  if (!Debug_GBARunning()) return;
  Debug_GBAIOViewBuild(Debug_GBAIOViewTab, &Debug_GBAIOViewGroups);
}
