// The GBA memory bus: regions, the I/O register page and its side effects, the wait
// states, and the side-effect-free peek/poke accessors.
#include "gba/memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "gba/backup.h"
#include "gba/bios.h"
#include "gba/cpu.h"
#include "gba/dma.h"
#include "gba/lcd.h"
#include "gba/objects.h"
#include "gba/runloop.h"
#include "gba/sio.h"
#include "gba/sound.h"
#include "gba/timers.h"
#include "shell/statesections.h"

// Decodes the address of each bus access by its top byte and moves the data to or from a memory
// array, the I/O page or the save backup. Reads of I/O pass through a per-register mask, while
// writes store the halfword and then tell the LCD, DMA, timer, serial or sound code that depends
// on it. The access functions also raise shared counters and flags that record reads, side effects
// and cartridge use, which the peek and poke functions leave alone. GBA_MemoryInit allocates the
// BIOS and ROM buffers, clears the rest and replays power-on values through the same register
// writes.
uint8_t* GBA_BIOS;
alignas(4) uint8_t GBA_EWRAM[GBA_EWRAM_SIZE];
alignas(4) uint8_t GBA_IWRAM[GBA_IWRAM_SIZE];
// Indexed by halfword, so a register at byte offset o is GBA_IO[o >> 1]. The stored value may hold
// bits that a CPU read must not see; IOReadMask takes them out on the way out.
alignas(4) uint16_t GBA_IO[GBA_IO_SIZE / 2];
alignas(4) uint8_t GBA_Palette[GBA_PALETTE_SIZE];
alignas(4) uint8_t GBA_VRAM[GBA_VRAM_SIZE];
alignas(4) uint8_t GBA_OAM[GBA_OAM_SIZE];
uint8_t* GBA_ROM;
uint32_t GBA_RomSize;

uint32_t GBA_BiosLastOpcode = GBA_BIOS_OPCODE_AFTER_STARTUP;

// GBA_MemEffects rises on every bus write and on reads that touch the backup or a running timer
// count, GBA_MemReads on every bus read. An unchanged effects count therefore means that no bus
// write and no such read happened in between.
uint32_t GBA_MemEffects;
uint32_t GBA_MemReads;

// These three tables are indexed by address bits 24-27. N holds the wait states of a first
// (non-sequential) access, S those of the accesses that follow it in sequence.
uint8_t GBA_WaitStatesN[16];
uint8_t GBA_WaitStatesS[16];
uint8_t GBA_Bus16[16];

static constexpr uint8_t kWaitN0[16] = {0, 0, 2, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4};
static constexpr uint8_t kWaitS0[16] = {0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 4, 4, 8, 8, 4, 4};
static constexpr uint8_t kBus16[16] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};

GBA_RegionEntry GBA_Regions[16];

// The sound unit's tone, mixer and bias registers (wave RAM and the FIFOs follow them).
static constexpr uint32_t kSoundRegisters[] = {
    GBA_IO_SOUND1CNT_L, GBA_IO_SOUND1CNT_H, GBA_IO_SOUND1CNT_X, GBA_IO_SOUND2CNT_L, GBA_IO_SOUND2CNT_H,
    GBA_IO_SOUND3CNT_L, GBA_IO_SOUND3CNT_H, GBA_IO_SOUND3CNT_X, GBA_IO_SOUND4CNT_L, GBA_IO_SOUND4CNT_H,
    GBA_IO_SOUNDCNT_L,  GBA_IO_SOUNDCNT_H,  GBA_IO_SOUNDCNT_X,  GBA_IO_SOUNDBIAS};

// The bits a CPU read returns, per I/O halfword: write-only and unused bits read 0; a
// halfword with mask 0 is write-only or unused (see ReadUnreadable).
static constexpr std::array<uint16_t, 512> BuildIOReadMask() {
  std::array<uint16_t, 512> r{};
  // Takes a byte offset and halves it to an index. The table is built at compile time, so an
  // offset past the 1 KB page stops the build instead of writing out of bounds.
  auto set = [&r](uint32_t o, uint16_t mask) { r[o >> 1] = mask; };
  set(GBA_IO_DISPCNT, 0xFFF7);  // bit 3 only the BIOS can set
  set(GBA_IO_GREENSWAP, 0xFFFF);
  set(GBA_IO_DISPSTAT, 0xFF3F);
  set(GBA_IO_VCOUNT, 0x00FF);
  set(GBA_IO_BG0CNT, 0xDFFF);  // no display area overflow on BG0 and BG1
  set(GBA_IO_BG1CNT, 0xDFFF);
  set(GBA_IO_BG2CNT, 0xFFFF);
  set(GBA_IO_BG3CNT, 0xFFFF);
  set(GBA_IO_WININ, 0x3F3F);
  set(GBA_IO_WINOUT, 0x3F3F);
  set(GBA_IO_BLDCNT, 0x3FFF);
  set(GBA_IO_BLDALPHA, 0x1F1F);
  // Sound: lengths, frequencies and the restart bits are write-only.
  set(GBA_IO_SOUND1CNT_L, 0x007F);
  set(GBA_IO_SOUND1CNT_H, 0xFFC0);
  set(GBA_IO_SOUND1CNT_X, 0x4000);
  set(GBA_IO_SOUND2CNT_L, 0xFFC0);
  set(GBA_IO_SOUND2CNT_H, 0x4000);
  set(GBA_IO_SOUND3CNT_L, 0x00E0);
  set(GBA_IO_SOUND3CNT_H, 0xE000);
  set(GBA_IO_SOUND3CNT_X, 0x4000);
  set(GBA_IO_SOUND4CNT_L, 0xFF00);
  set(GBA_IO_SOUND4CNT_H, 0x40FF);
  set(GBA_IO_SOUNDCNT_L, 0xFF77);
  set(GBA_IO_SOUNDCNT_H, 0x770F);  // the FIFO resets are write-only
  set(GBA_IO_SOUNDCNT_X, 0x008F);
  set(GBA_IO_SOUNDBIAS, 0xC3FE);
  for (uint32_t o = GBA_IO_WAVE_RAM; o <= GBA_IO_WAVE_RAM + 0xE; o += 2) set(o, 0xFFFF);
  set(GBA_IO_DMA0CNT_H, 0xF7E0);  // game pak DRQ only on DMA 3
  set(GBA_IO_DMA1CNT_H, 0xF7E0);
  set(GBA_IO_DMA2CNT_H, 0xF7E0);
  set(GBA_IO_DMA3CNT_H, 0xFFE0);
  // Each timer has a pair of halfwords 4 bytes apart: the count, readable in full, and its
  // control, where only bits 0-2, 6 and 7 read back.
  for (uint32_t o = GBA_IO_TM0CNT_L; o <= GBA_IO_TM3CNT_L; o += 4) {
    set(o, 0xFFFF);
    set(o + 2, 0x00C7);
  }
  for (uint32_t o = GBA_IO_SIODATA32; o <= GBA_IO_SIODATA8; o += 2) set(o, 0xFFFF);
  set(GBA_IO_KEYINPUT, 0x03FF);
  set(GBA_IO_KEYCNT, 0xC3FF);
  set(GBA_IO_RCNT, 0xC1FF);  // bits 9-13 always 0
  set(GBA_IO_JOYCNT, 0xFFFF);
  for (uint32_t o = GBA_IO_JOY_RECV; o <= GBA_IO_JOYSTAT; o += 2) set(o, 0xFFFF);
  set(GBA_IO_IE, 0x3FFF);
  set(GBA_IO_IF, 0x3FFF);
  set(GBA_IO_WAITCNT, 0x5FFF);  // bit 15: a GBA cartridge (0)
  set(GBA_IO_IME, 0x0001);
  set(GBA_IO_POSTFLG, 0x0001);  // HALTCNT is write-only
  return r;
}
static constexpr std::array<uint16_t, 512> IOReadMask = BuildIOReadMask();

// One flag per I/O halfword whose stored value the sound unit hears about.
static constexpr std::array<bool, 512> BuildSoundWrites() {
  std::array<bool, 512> r{};
  // SOUNDCNT_X is flagged here too, but GBA_IORegisterWrite16 handles it in a case of its own
  // before it would look at this table.
  for (uint32_t o : kSoundRegisters) r[o >> 1] = true;
  for (uint32_t o = GBA_IO_WAVE_RAM; o <= GBA_IO_FIFO_B + 2; o += 2) r[o >> 1] = true;
  return r;
}
static constexpr std::array<bool, 512> SoundWrites = BuildSoundWrites();

// memcpy keeps these accesses valid at any host alignment and free of aliasing trouble. The bytes
// are taken in host order, so the emulated little-endian memory needs a little-endian host.
static inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static inline void Store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
static inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// Code outside the BIOS cannot read it: such reads return the last opcode the BIOS
// fetched (bios.gba 1-4). R15 holds the executing instruction's address.
static inline bool BiosReadable() { return GBA_CPUState.R[15] < GBA_BIOS_SIZE; }

// First address that reaches the EEPROM. With a ROM of up to 16 MB, limit included, it is the
// whole 0x0D region; a larger ROM needs that region for its own data and leaves only the last 256
// bytes.
static inline uint32_t EEPROMWindowStart() { return GBA_RomSize <= 0x1000000 ? 0x0D000000u : 0x0DFFFF00u; }
// An undetermined save type counts as possible EEPROM, so accesses still reach the backup code
// before the type is settled.
static inline bool EEPROMPossible() { return GBA_SaveType == SAVE_EEPROM || GBA_SaveType == SAVE_UNKNOWN; }

// ----------------------------------------------------------------------------------
// Cartridge bus and prefetch buffer

bool GBA_GamePakBusUsed;
bool GBA_PrefetchEnabled;

GBA_PrefetchBuffer GBA_Prefetch;
uint32_t GBA_PrefetchFlushes;

void GBA_PrefetchRestart(uint32_t target) { GBA_PrefetchRestartAt(GBA_Prefetch, target); }

// ----------------------------------------------------------------------------------
// Wait states

void GBA_WaitStatesUpdate(uint16_t w) {
  // First-access wait states for each value of a 2-bit WAITCNT field; the fields for SRAM and the
  // three ROM mirrors share it.
  static constexpr uint8_t first[4] = {4, 3, 2, 8};
  // Only entries 0-7 are fixed and copied; entries 8-F all follow from w below.
  memcpy(GBA_WaitStatesN, kWaitN0, 8);
  memcpy(GBA_WaitStatesS, kWaitS0, 8);
  memcpy(GBA_Bus16, kBus16, 16);
  uint8_t sram = first[w & 3];
  GBA_WaitStatesN[0xE] = GBA_WaitStatesN[0xF] = sram;
  GBA_WaitStatesS[0xE] = GBA_WaitStatesS[0xF] = sram;
  // Example for w = 0x4317: SRAM gets 8, regions 8-9 get N = 3 and S = 1, regions A-B get N = 4
  // and S = 4, regions C-D get N = 8 and S = 8, and bit 14 turns the prefetch on.
  GBA_WaitStatesN[0x8] = GBA_WaitStatesN[0x9] = first[(w >> 2) & 3];
  GBA_WaitStatesS[0x8] = GBA_WaitStatesS[0x9] = (w & 0x10) ? 1 : 2;
  GBA_WaitStatesN[0xA] = GBA_WaitStatesN[0xB] = first[(w >> 5) & 3];
  GBA_WaitStatesS[0xA] = GBA_WaitStatesS[0xB] = (w & 0x80) ? 1 : 4;
  GBA_WaitStatesN[0xC] = GBA_WaitStatesN[0xD] = first[(w >> 8) & 3];
  GBA_WaitStatesS[0xC] = GBA_WaitStatesS[0xD] = (w & 0x400) ? 1 : 8;
  GBA_PrefetchEnabled = (w & 0x4000) != 0;
  // What the buffer holds was fetched under the old timings, so it is dropped, and the flush count
  // tells anyone comparing it that this happened.
  GBA_Prefetch.valid = false;
  GBA_PrefetchFlushes++;
}

// ----------------------------------------------------------------------------------
// I/O page

// The undocumented internal memory control word at 0x04000800, repeated every 64 KB of
// the I/O area; its value is kept (the RAM settings it holds are not emulated).
static uint32_t MemoryControl = GBA_MEMORY_CONTROL_RESET;
static constexpr uint32_t kMemoryControlBits = 0xFF00002Fu;  // the read/write-able bits
// Bits 16-23 and the two lowest bits are ignored, so 0x04010802 matches as well. The top byte
// isn't tested: the caller must already know that the address lies in the I/O region.
static inline bool IsMemoryControl(uint32_t address) { return (address & 0x00FFFC) == 0x000800; }

// A write-only or unused halfword: 0 beside a readable one in the same word, the open
// bus when the whole word is write-only or unused (the MOSAIC word excepted).
static uint16_t ReadUnreadable(uint32_t o) {
  // o ^ 2 is the other halfword of the same word. DMA0CNT_L thus reads 0, since DMA0CNT_H beside
  // it is readable, whereas BG0HOFS and BG0VOFS are both write-only and give the open bus.
  if (IOReadMask[(o ^ 2) >> 1] || (o & ~3u) == GBA_IO_MOSAIC) return 0;
  return (uint16_t)(GBA_OpenBus() >> (8 * (o & 2)));
}

uint16_t GBA_IORegisterRead16(uint32_t address) {
  // Past the first 1 KB only the memory control word exists. The shift is 0 or 16 and picks the
  // halfword the address names.
  if (address & 0x00FFFC00u) {
    if (IsMemoryControl(address)) return (uint16_t)(MemoryControl >> (8 * (address & 2)));
    return (uint16_t)(GBA_OpenBus() >> (8 * (address & 2)));
  }
  uint32_t o = address & 0x3FE;
  uint16_t mask = IOReadMask[o >> 1];
  if (!mask) return ReadUnreadable(o);
  switch (o) {
    case GBA_IO_TM0CNT_L:
    case GBA_IO_TM1CNT_L:
    case GBA_IO_TM2CNT_L:
    case GBA_IO_TM3CNT_L:
      GBA_MemEffects++;  // the count moves between device events
      return GBA_TimerCounter((o - GBA_IO_TM0CNT_L) / 4);  // at the clock of this read
    default:
      return GBA_IO[o >> 1] & mask;
  }
}

// The value left on the bus by the CPU's prefetch. It is fetched with the peek functions, so an
// open-bus read neither raises the counters nor comes back here when the code itself lies in
// unmapped memory. In ARM state it is the word two instructions ahead, at pc + 8.
uint32_t GBA_OpenBus() {
  const GBA_CPURegisters& s = GBA_CPUState;
  const uint32_t pc = s.R[15];
  if (!s.ThumbState) return GBA_MemPeek32(pc + 8);
  // Thumb: the two halfwords the 32-bit prefetch latch holds depend on the bus the
  // code is on.
  uint32_t lo = GBA_MemPeek16(pc + 4), hi = lo;
  // By default both halves are the opcode at pc + 4, so 0x2001 there reads as 0x20012001. BIOS and
  // OAM code gives the aligned word that holds pc + 4. IWRAM code keeps the older opcode from pc +
  // 2 in the half that the fetch of pc + 4 did not replace.
  const bool aligned = (pc & 2) == 0;
  switch (GBA_Region(pc)) {
    case GBA_REGION_BIOS:
    case GBA_REGION_OAM:
      if (aligned)
        hi = GBA_MemPeek16(pc + 6);
      else
        lo = GBA_MemPeek16(pc + 2);
      break;
    case GBA_REGION_IWRAM:
      if (aligned)
        hi = GBA_MemPeek16(pc + 2);
      else
        lo = GBA_MemPeek16(pc + 2);
      break;
    default:
      break;
  }
  return lo | (hi << 16);
}

static void DispstatWrite(uint16_t value) {
  uint16_t old = GBA_IO[GBA_IO_DISPSTAT >> 1];
  uint16_t now = (value & 0xFFF8) | (old & 0x0007);
  if ((now >> 8) != (old >> 8)) {
    if ((now >> 8) == GBA_IO[GBA_IO_VCOUNT >> 1]) {
      now |= GBA_DISPSTAT_VCOUNT;
      if (now & GBA_DISPSTAT_VCOUNT_IRQ) GBA_InterruptRequest(GBA_IRQ_VCOUNT);
    } else {
      now &= ~GBA_DISPSTAT_VCOUNT;
    }
  }
  GBA_IO[GBA_IO_DISPSTAT >> 1] = now;
  GBA_CPUExitRequest = true;
}

void GBA_IORegisterWrite16(uint32_t address, uint16_t value) {
  if (address & 0x00FFFC00u) {
    if (IsMemoryControl(address)) {
      unsigned shift = 8 * (address & 2);
      uint32_t v = (MemoryControl & ~(0xFFFFu << shift)) | ((uint32_t)value << shift);
      MemoryControl = v & kMemoryControlBits;
    }
    return;
  }
  uint32_t o = address & 0x3FE;
  // Cases that notify a device with code reading the I/O page must store first: GBA_SelectRenderer
  // reads DISPCNT back, and the LCD rebuilds a reference point from both stored halves, not from
  // the value passed to it.
  uint16_t& slot = GBA_IO[o >> 1];
  switch (o) {
    case GBA_IO_DISPCNT:
      slot = value;
      GBA_SelectRenderer();
      GBA_LCDRegisterWrite(0x04000000u | o, value);
      return;
    case GBA_IO_DISPSTAT:
      DispstatWrite(value);
      return;
    case GBA_IO_VCOUNT:
      // Read-only for the CPU; the LCD code sets the line number in the page directly.
      return;
    case GBA_IO_BG0HOFS:
    case GBA_IO_BG0VOFS:
    case GBA_IO_BG1HOFS:
    case GBA_IO_BG1VOFS:
    case GBA_IO_BG2HOFS:
    case GBA_IO_BG2VOFS:
    case GBA_IO_BG3HOFS:
    case GBA_IO_BG3VOFS:
      // Scroll offsets keep 9 bits, 0-511, enough for the largest text map of 512 pixels. A write
      // of 0x0205 scrolls by 5.
      slot = value & 0x1FF;
      return;
    case GBA_IO_BG2X_L:
    case GBA_IO_BG2Y_L:
    case GBA_IO_BG3X_L:
    case GBA_IO_BG3Y_L:
      slot = value;
      GBA_LCDRegisterWrite(0x04000000u | o, value);
      return;
    case GBA_IO_BG2X_H:
    case GBA_IO_BG2Y_H:
    case GBA_IO_BG3X_H:
    case GBA_IO_BG3Y_H:
      slot = value & 0x0FFF;  // the pair keeps 28 bits
      GBA_LCDRegisterWrite(0x04000000u | o, slot);
      return;
    case GBA_IO_WIN0H:
    case GBA_IO_WIN1H:
    case GBA_IO_WIN0V:
    case GBA_IO_WIN1V:
    case GBA_IO_MOSAIC:
      slot = value;
      GBA_LCDRegisterWrite(0x04000000u | o, value);
      return;
    case GBA_IO_SOUNDCNT_X:
      slot = (value & 0xFFF0) | (slot & 0x000F);  // bits 0-3 are the channels' status
      GBA_SoundRegisterWrite(0x04000000u | o, value & 0xFFF0);
      return;
    case GBA_IO_DMA0CNT_H:
    case GBA_IO_DMA1CNT_H:
    case GBA_IO_DMA2CNT_H:
    case GBA_IO_DMA3CNT_H:
      slot = value;
      // The channel number is the distance from DMA 0's control register in strides. The slot
      // already holds the new control value when the setup runs.
      GBA_DMASetup((o - GBA_IO_DMA0CNT_H) / GBA_IO_DMA_STRIDE);
      GBA_CPUExitRequest = true;
      return;
    case GBA_IO_TM0CNT_L:
    case GBA_IO_TM1CNT_L:
    case GBA_IO_TM2CNT_L:
    case GBA_IO_TM3CNT_L:
      GBA_TimerWriteReload((o - GBA_IO_TM0CNT_L) / 4, value);  // the slot keeps the counter
      return;
    case GBA_IO_TM0CNT_H:
    case GBA_IO_TM1CNT_H:
    case GBA_IO_TM2CNT_H:
    case GBA_IO_TM3CNT_H:
      slot = value;
      GBA_TimerWriteControl((o - GBA_IO_TM0CNT_H) / 4, value);
      return;
    case GBA_IO_SIOCNT:
      // The slot is not written here; the serial code receives the value and decides what the
      // register shows.
      GBA_SIOControlWrite(value);
      return;
    case GBA_IO_KEYINPUT:
      return;
    case GBA_IO_IE:
    case GBA_IO_IME:
      slot = value;
      // The run loop takes an interrupt between slices: the slice ends only when this
      // write lets one be taken now. Otherwise what makes it takeable later (a device's
      // request, an I bit cleared by MSR) ends a slice itself.
      if ((GBA_IO[GBA_IO_IE >> 1] & GBA_IO[GBA_IO_IF >> 1]) && (GBA_IO[GBA_IO_IME >> 1] & 1) &&
          !(GBA_CPUState.CPSR & GBA_CPSR_I))
        GBA_CPUExitRequest = true;
      return;
    case GBA_IO_IF:
      // With 0x0009 pending, writing 0x0001 leaves 0x0008. Writing 0 changes nothing.
      slot &= ~value;  // writing 1 acknowledges
      return;
    case GBA_IO_WAITCNT:
      slot = value;
      GBA_WaitStatesUpdate(value);
      GBA_CPUExitRequest = true;  // the interpreters take the code's new fetch costs
      return;
    case GBA_IO_POSTFLG:
      slot = value;
      // The halfword covers POSTFLG and HALTCNT, so a 16-bit write always passes its high byte on
      // as a halt command, even when it is 0. A byte write can set POSTFLG alone.
      GBA_HaltWrite(value >> 8);
      GBA_CPUExitRequest = true;
      return;
    default:
      slot = value;
      if (SoundWrites[o >> 1]) GBA_SoundRegisterWrite(0x04000000u | o, value);
      return;
  }
}

void GBA_IORegisterWrite8(uint32_t address, uint8_t value) {
  if (address & 0x00FFFC00u) {
    if (IsMemoryControl(address)) {
      unsigned shift = 8 * (address & 3);
      uint32_t v = (MemoryControl & ~(0xFFu << shift)) | ((uint32_t)value << shift);
      MemoryControl = v & kMemoryControlBits;
    }
    return;
  }
  uint32_t o = address & 0x3FF;
  unsigned shift = (o & 1) * 8;
  uint32_t even = o & 0x3FE;
  switch (even) {
    // This can't use the merge of the default case: the pending bits of the other byte would be
    // written back as ones and so be acknowledged too.
    case GBA_IO_IF:
      // Only the bits of the written byte are acknowledged.
      GBA_IORegisterWrite16(0x04000000u | even, (uint16_t)(value << shift));
      return;
    case GBA_IO_POSTFLG:
      if (o == GBA_IO_POSTFLG) {  // POSTFLG alone: no halt
        GBA_IO[even >> 1] = (GBA_IO[even >> 1] & 0xFF00) | value;
      } else {
        GBA_IO[even >> 1] = (GBA_IO[even >> 1] & 0x00FF) | (value << 8);
        GBA_HaltWrite(value);
        GBA_CPUExitRequest = true;
      }
      return;
    case GBA_IO_TM0CNT_L:
    case GBA_IO_TM1CNT_L:
    case GBA_IO_TM2CNT_L:
    case GBA_IO_TM3CNT_L: {
      // The slot holds the counter; a byte write changes one byte of the reload value.
      int n = (even - GBA_IO_TM0CNT_L) / 4;
      // With a reload value of 0x1234, writing 0xAB to the upper byte gives 0xAB34. Merging with
      // the slot would mix bits of the running count into the reload value.
      uint16_t reload = GBA_TimerReload(n);
      reload = (uint16_t)((reload & ~(0xFF << shift)) | (value << shift));
      GBA_TimerWriteReload(n, reload);
      return;
    }
    default: {
      // The other byte keeps the register's stored value.
      uint16_t stored = GBA_IO[even >> 1];
      // Goes back through the 16-bit write, so a byte write has the same effects on the devices as
      // a full one, with the untouched byte taken from the raw slot and not from the masked read
      // value.
      uint16_t merged = (uint16_t)((stored & ~(0xFF << shift)) | (value << shift));
      GBA_IORegisterWrite16(0x04000000u | even, merged);
      return;
    }
  }
}

void GBA_IORegisterWrite32(uint32_t address, uint32_t value) {
  uint32_t a = address & ~3u;
  // The low half goes first. A single word write to a DMA or timer pair thus has the count or
  // reload value in place before the control half can start the unit.
  GBA_IORegisterWrite16(a, (uint16_t)value);
  GBA_IORegisterWrite16(a + 2, (uint16_t)(value >> 16));
}

// ----------------------------------------------------------------------------------
// Reads

uint8_t GBA_MemRead8(uint32_t a) {
  GBA_MemReads++;
  // The flag is only ever raised here, never lowered, so whoever uses it has to clear it.
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  // The whole top byte is tested, so addresses from 0x10000000 up don't mirror the lower regions
  // but end in the default case.
  switch (a >> 24) {
    case 0x00:
      if (a >= GBA_BIOS_SIZE) return (uint8_t)(GBA_OpenBus() >> (8 * (a & 3)));
      if (BiosReadable()) return GBA_BIOS ? GBA_BIOS[a] : 0;
      // The address picks the byte lane: with 0x11223344 as the last opcode and a & 3 = 2, the
      // read returns 0x22.
      return (uint8_t)(GBA_BiosLastOpcode >> (8 * (a & 3)));
    case 0x02:
      return GBA_EWRAM[a & (GBA_EWRAM_SIZE - 1)];
    case 0x03:
      return GBA_IWRAM[a & (GBA_IWRAM_SIZE - 1)];
    case 0x04:
      return (uint8_t)(GBA_IORegisterRead16(a) >> (8 * (a & 1)));
    case 0x05:
      return GBA_Palette[a & (GBA_PALETTE_SIZE - 1)];
    case 0x06:
      return GBA_VRAM[GBA_VramOffset(a)];
    case 0x07:
      return GBA_OAM[a & (GBA_OAM_SIZE - 1)];
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
      return GBA_ROM ? GBA_ROM[a & (GBA_ROM_MAX_SIZE - 1)] : 0;
    case 0x0D:
      // The EEPROM window overlaps the ROM's last mirror and must be tested first, or the game
      // would read ROM data where it expects the save chip.
      if (EEPROMPossible() && a >= EEPROMWindowStart()) {
        GBA_MemEffects++;
        return GBA_BackupRead8(a);
      }
      return GBA_ROM ? GBA_ROM[a & (GBA_ROM_MAX_SIZE - 1)] : 0;
    case 0x0E:
    case 0x0F:
      GBA_MemEffects++;
      return GBA_BackupRead8(a);
    default:  // nothing mapped: the last prefetched opcode
      return (uint8_t)(GBA_OpenBus() >> (8 * (a & 3)));
  }
}

uint16_t GBA_MemRead16(uint32_t a) {
  GBA_MemReads++;
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  switch (a >> 24) {
    case 0x00:
      if (a >= GBA_BIOS_SIZE) return (uint16_t)(GBA_OpenBus() >> (8 * (a & 2)));
      if (BiosReadable()) return GBA_BIOS ? Load16(GBA_BIOS + (a & ~1u)) : 0;
      return (uint16_t)(GBA_BiosLastOpcode >> (8 * (a & 2)));
    case 0x02:
      return Load16(GBA_EWRAM + (a & (GBA_EWRAM_SIZE - 2)));
    case 0x03:
      return Load16(GBA_IWRAM + (a & (GBA_IWRAM_SIZE - 2)));
    case 0x04:
      return GBA_IORegisterRead16(a);
    case 0x05:
      return Load16(GBA_Palette + (a & (GBA_PALETTE_SIZE - 2)));
    case 0x06:
      return Load16(GBA_VRAM + (GBA_VramOffset(a) & ~1u));
    case 0x07:
      return Load16(GBA_OAM + (a & (GBA_OAM_SIZE - 2)));
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
      return GBA_ROM ? Load16(GBA_ROM + (a & (GBA_ROM_MAX_SIZE - 2))) : 0;
    case 0x0D:
      if (EEPROMPossible() && a >= EEPROMWindowStart()) {
        GBA_MemEffects++;
        return GBA_EEPROMRead16(a);
      }
      return GBA_ROM ? Load16(GBA_ROM + (a & (GBA_ROM_MAX_SIZE - 2))) : 0;
    case 0x0E:
    case 0x0F:
      GBA_MemEffects++;
      // Halfword accesses go to the EEPROM here while the save type allows one; byte reads of the
      // same addresses go to GBA_BackupRead8 whatever the type.
      if (EEPROMPossible()) return GBA_EEPROMRead16(a);
      return GBA_BackupRead16(a);
    default:
      return (uint16_t)(GBA_OpenBus() >> (8 * (a & 2)));
  }
}

// Expects a word-aligned address: the BIOS case adds it without a mask. GBA_MemRead32 clears the
// low two bits before the call.
static uint32_t ReadAlignedWord(uint32_t a) {
  switch (a >> 24) {
    case 0x00:
      if (a >= GBA_BIOS_SIZE) return GBA_OpenBus();
      if (BiosReadable()) return GBA_BIOS ? Load32(GBA_BIOS + a) : 0;
      return GBA_BiosLastOpcode;
    case 0x02:
      return Load32(GBA_EWRAM + (a & (GBA_EWRAM_SIZE - 4)));
    case 0x03:
      return Load32(GBA_IWRAM + (a & (GBA_IWRAM_SIZE - 4)));
    case 0x04:
      // Each half follows its own mask and open-bus rule, and a timer's count is sampled at the
      // read, low half first.
      return GBA_IORegisterRead16(a) | ((uint32_t)GBA_IORegisterRead16(a + 2) << 16);
    case 0x05:
      return Load32(GBA_Palette + (a & (GBA_PALETTE_SIZE - 4)));
    case 0x06:
      return Load32(GBA_VRAM + GBA_VramOffset(a));
    case 0x07:
      return Load32(GBA_OAM + (a & (GBA_OAM_SIZE - 4)));
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
      return GBA_ROM ? Load32(GBA_ROM + (a & (GBA_ROM_MAX_SIZE - 4))) : 0;
    case 0x0E:
    case 0x0F:
      GBA_MemEffects++;
      return GBA_BackupRead32(a);
    default:
      return GBA_OpenBus();
  }
}

uint32_t GBA_MemRead32(uint32_t a) {
  GBA_MemReads++;
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  uint32_t v = ReadAlignedWord(a & ~3u);
  // The ARM7 rotates an unaligned word load. If the aligned word is 0x44332211, a read at offset 1
  // returns 0x11443322, with the addressed byte lowest.
  return std::rotr(v, (int)(8 * (a & 3)));
}

// ----------------------------------------------------------------------------------
// Writes

// Byte writes to object VRAM are ignored; the object area starts at 0x10000 in the
// tile modes and at 0x14000 in the bitmap modes 3-5.
static inline uint32_t ObjectVramStart() {
  // Modes 6 and 7 take the bitmap limit as well, in line with GBA_SelectRenderer, which draws them
  // as mode 3.
  return (GBA_IOReg(GBA_IO_DISPCNT) & GBA_DISPCNT_MODE) >= 3 ? 0x14000u : 0x10000u;
}

void GBA_MemWrite8(uint32_t a, uint8_t v) {
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  // Counted before the region is known, so writes that are ignored, such as those to ROM, raise it
  // too.
  GBA_MemEffects++;
  switch (a >> 24) {
    case 0x02:
      GBA_EWRAM[a & (GBA_EWRAM_SIZE - 1)] = v;
      return;
    case 0x03:
      GBA_IWRAM[a & (GBA_IWRAM_SIZE - 1)] = v;
      return;
    case 0x04:
      GBA_IORegisterWrite8(a, v);
      return;
    case 0x05:
      // Palette memory has no byte writes: the byte lands in both halves of the aligned halfword,
      // so 0x5A stores 0x5A5A. Background VRAM below does the same.
      Store16(GBA_Palette + (a & (GBA_PALETTE_SIZE - 2)), (uint16_t)(v * 0x101));
      return;
    case 0x06: {
      uint32_t o = GBA_VramOffset(a);
      if (o >= ObjectVramStart()) return;
      Store16(GBA_VRAM + (o & ~1u), (uint16_t)(v * 0x101));
      return;
    }
    case 0x07:
      return;  // OAM ignores byte writes
    case 0x0D:
      if (EEPROMPossible()) GBA_BackupWrite8(a, v);
      return;
    case 0x0E:
    case 0x0F:
      GBA_BackupWrite8(a, v);
      return;
    default:
      return;
  }
}

void GBA_MemWrite16(uint32_t a, uint16_t v) {
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  GBA_MemEffects++;
  switch (a >> 24) {
    case 0x02:
      Store16(GBA_EWRAM + (a & (GBA_EWRAM_SIZE - 2)), v);
      return;
    case 0x03:
      Store16(GBA_IWRAM + (a & (GBA_IWRAM_SIZE - 2)), v);
      return;
    case 0x04:
      GBA_IORegisterWrite16(a & ~1u, v);
      return;
    case 0x05:
      Store16(GBA_Palette + (a & (GBA_PALETTE_SIZE - 2)), v);
      return;
    case 0x06:
      Store16(GBA_VRAM + (GBA_VramOffset(a) & ~1u), v);
      return;
    case 0x07:
      Store16(GBA_OAM + (a & (GBA_OAM_SIZE - 2)), v);
      // Any path that changes OAM has to raise this flag, as the word write and the pokes do. The
      // byte write above stores nothing and leaves it alone.
      GBA_OAMChanged = true;
      return;
    case 0x0D:
      if (EEPROMPossible()) GBA_EEPROMWrite16(a, v);
      return;
    case 0x0E:
    case 0x0F:
      if (EEPROMPossible()) {
        GBA_EEPROMWrite16(a, v);
        return;
      }
      GBA_BackupWrite16(a, v);
      return;
    default:
      return;
  }
}

void GBA_MemWrite32(uint32_t a, uint32_t v) {
  GBA_GamePakBusUsed |= (a >> 27) == 1;  // 0x08000000-0x0FFFFFFF: the cartridge
  GBA_MemEffects++;
  switch (a >> 24) {
    case 0x02:
      Store32(GBA_EWRAM + (a & (GBA_EWRAM_SIZE - 4)), v);
      return;
    case 0x03:
      Store32(GBA_IWRAM + (a & (GBA_IWRAM_SIZE - 4)), v);
      return;
    case 0x04:
      GBA_IORegisterWrite32(a, v);
      return;
    case 0x05:
      Store32(GBA_Palette + (a & (GBA_PALETTE_SIZE - 4)), v);
      return;
    case 0x06:
      Store32(GBA_VRAM + (GBA_VramOffset(a) & ~3u), v);
      return;
    case 0x07:
      Store32(GBA_OAM + (a & (GBA_OAM_SIZE - 4)), v);
      GBA_OAMChanged = true;
      return;
    case 0x0E:
    case 0x0F:
      // Word writes have no EEPROM path, so they are dropped while the save type is EEPROM or
      // still unknown.
      if (!EEPROMPossible()) GBA_BackupWrite32(a, v);
      return;
    default:
      return;  // ROM ignores word writes
  }
}

// ----------------------------------------------------------------------------------
// Peek and poke: no side effects, no protection

uint8_t GBA_MemPeek8(uint32_t a) {
  // An address with no memory behind it peeks as 0, not as the open bus. GBA_OpenBus itself relies
  // on these functions, so they must not call it.
  const uint8_t* p = GBA_MemPointer(a);
  return p ? *p : 0;
}
uint16_t GBA_MemPeek16(uint32_t a) {
  const uint8_t* p = GBA_MemPointer(a & ~1u);
  return p ? Load16(p) : 0;
}
uint32_t GBA_MemPeek32(uint32_t a) {
  const uint8_t* p = GBA_MemPointer(a & ~3u);
  return p ? Load32(p) : 0;
}
void GBA_MemPoke8(uint32_t a, uint8_t v) {
  // Pokes bypass the bus writes and must raise the OAM flag themselves. Unlike on the bus, a byte
  // poke into OAM does take effect.
  if (GBA_Region(a) == GBA_REGION_OAM) GBA_OAMChanged = true;
  uint8_t* p = GBA_MemPointer(a);
  if (p) *p = v;
}
void GBA_MemPoke16(uint32_t a, uint16_t v) {
  if (GBA_Region(a) == GBA_REGION_OAM) GBA_OAMChanged = true;
  uint8_t* p = GBA_MemPointer(a & ~1u);
  if (p) Store16(p, v);
}
void GBA_MemPoke32(uint32_t a, uint32_t v) {
  if (GBA_Region(a) == GBA_REGION_OAM) GBA_OAMChanged = true;
  uint8_t* p = GBA_MemPointer(a & ~3u);
  if (p) Store32(p, v);
}

// Must run again whenever GBA_BIOS or GBA_ROM changes, because the table copies the pointers.
// Regions without an entry, such as 1, E and F, stay null.
static void RegionsFill() {
  memset(GBA_Regions, 0, sizeof(GBA_Regions));
  GBA_Regions[0x0] = {GBA_BIOS, GBA_BIOS_SIZE - 1};
  GBA_Regions[0x2] = {GBA_EWRAM, GBA_EWRAM_SIZE - 1};
  GBA_Regions[0x3] = {GBA_IWRAM, GBA_IWRAM_SIZE - 1};
  GBA_Regions[0x4] = {reinterpret_cast<uint8_t*>(GBA_IO), GBA_IO_SIZE - 1};
  GBA_Regions[0x5] = {GBA_Palette, GBA_PALETTE_SIZE - 1};
  GBA_Regions[0x6] = {GBA_VRAM, GBA_VRAM_SIZE - 1};
  GBA_Regions[0x7] = {GBA_OAM, GBA_OAM_SIZE - 1};
  // The ROM's 32 MB span two regions, so even regions point at its first 16 MB and odd ones at the
  // second: 0x09000000 and 0x0B000000 both map to ROM offset 0x1000000.
  for (int r = 0x8; r <= 0xD; r++)
    GBA_Regions[r] = {GBA_ROM ? GBA_ROM + ((r & 1) ? 0x1000000 : 0) : nullptr, 0xFFFFFF};
}

// ----------------------------------------------------------------------------------
// Life cycle

void GBA_MemoryFree() {
  // free accepts null, so this also works before the first load and when called twice. Clearing
  // the pointers and refilling the table leaves no region pointing at freed memory.
  free(GBA_BIOS);
  free(GBA_ROM);
  GBA_BIOS = nullptr;
  GBA_ROM = nullptr;
  RegionsFill();
}

void GBA_MemoryInit(const uint8_t* bios, size_t bios_size, const uint8_t* rom, size_t rom_size) {
  GBA_MemoryFree();
  GBA_BIOS = static_cast<uint8_t*>(calloc(1, GBA_BIOS_SIZE));
  if (bios && bios_size) {
    // A longer image is cut to the BIOS size; a shorter one leaves zeros behind it, because the
    // buffer came from calloc.
    memcpy(GBA_BIOS, bios, std::min<size_t>(bios_size, GBA_BIOS_SIZE));
  } else {
    memcpy(GBA_BIOS, GBA_BuiltinBios, sizeof(GBA_BuiltinBios));
  }
  memset(GBA_EWRAM, 0, sizeof(GBA_EWRAM));
  memset(GBA_IWRAM, 0, sizeof(GBA_IWRAM));
  memset(GBA_IO, 0, sizeof(GBA_IO));
  memset(GBA_Palette, 0, sizeof(GBA_Palette));
  memset(GBA_VRAM, 0, sizeof(GBA_VRAM));
  memset(GBA_OAM, 0, sizeof(GBA_OAM));
  GBA_OAMChanged = true;
  // The full maximum is allocated whatever the image's size, since reads only mask the address
  // with GBA_ROM_MAX_SIZE - 1. Addresses past a small image then read 0 and stay inside the
  // buffer.
  GBA_ROM = static_cast<uint8_t*>(calloc(1, GBA_ROM_MAX_SIZE));
  if (rom && rom_size) memcpy(GBA_ROM, rom, std::min<size_t>(rom_size, GBA_ROM_MAX_SIZE));
  RegionsFill();
  GBA_BiosLastOpcode = GBA_BIOS_OPCODE_AFTER_STARTUP;
  MemoryControl = GBA_MEMORY_CONTROL_RESET;

  // Power-on register values, in address order.
  auto w = [](uint32_t o, uint16_t v) { GBA_IORegisterWrite16(0x04000000u | o, v); };
  // Sent through the normal register write, not stored directly, so the renderer choice, window
  // bounds, mosaic sizes and reference points are set to match. The I/O page must be cleared
  // before this.
  w(GBA_IO_DISPCNT, 0x0080);  // forced blank
  for (uint32_t o = 0x002; o <= 0x04C; o += 2) {
    // 0x0100 is 1.0 in 8.8 fixed point. With the other two parameters at 0, each affine background
    // starts with the identity matrix, one texel per pixel.
    bool unit = o == GBA_IO_BG2PA || o == GBA_IO_BG2PD || o == GBA_IO_BG3PA || o == GBA_IO_BG3PD;
    w(o, unit ? 0x0100 : 0);
  }
  for (uint32_t o = 0x050; o <= 0x054; o += 2) w(o, 0);
  for (uint32_t o = 0x060; o <= 0x088; o += 2) w(o, o == GBA_IO_SOUNDCNT_H ? 0x880E : 0);
  for (uint32_t o = 0x0A0; o <= 0x0A6; o += 2) w(o, 0);
  for (uint32_t o = 0x0B0; o <= 0x0DE; o += 2) w(o, 0);
  w(GBA_IO_TM0CNT_L, 0xFF6F);
  w(GBA_IO_TM0CNT_H, 0);
  for (uint32_t o = GBA_IO_TM1CNT_L; o <= GBA_IO_TM3CNT_H; o += 2) w(o, 0);
  for (uint32_t o : {GBA_IO_KEYINPUT, GBA_IO_KEYCNT, GBA_IO_IE, GBA_IO_IF, GBA_IO_WAITCNT, GBA_IO_IME})
    w(o, 0);
  // No button held until the shell writes the first key state (KEYINPUT is active low
  // and ignores CPU writes).
  GBA_IO[GBA_IO_KEYINPUT >> 1] = 0x03FF;
  GBA_WaitStatesUpdate(GBA_IO[GBA_IO_WAITCNT >> 1]);
  for (int ch = 0; ch < 4; ch++) GBA_DMASetup(ch);
}

// Save states: the memory control register as the game last wrote it.
void GBA_MemoryControlStateSave(std::vector<uint8_t>& out) { State_Put32(out, MemoryControl); }
int GBA_MemoryControlStateLoad(const uint8_t* data, size_t size, int apply) {
  if (size != 4) return 0;
  // Masked again, so that a saved record can't set bits that a register write would have dropped.
  // With apply at 0 the call only checks the size.
  if (apply) MemoryControl = State_Get32(data) & kMemoryControlBits;
  return 1;
}
