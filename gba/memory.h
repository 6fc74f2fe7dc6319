// The GBA memory bus: the memory regions, the I/O register store, the wait-state
// tables and the accessors every device and the CPU go through.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the memory arrays are read in host order");

enum {
  GBA_BIOS_SIZE = 0x4000,        // 16 KB at 0x00000000
  GBA_EWRAM_SIZE = 0x40000,      // 256 KB at 0x02000000, mirrored through 0x02FFFFFF
  GBA_IWRAM_SIZE = 0x8000,       // 32 KB at 0x03000000, mirrored through 0x03FFFFFF
  GBA_IO_SIZE = 0x400,           // 1 KB at 0x04000000, no mirrors
  GBA_PALETTE_SIZE = 0x400,      // 1 KB at 0x05000000, mirrored
  GBA_VRAM_SIZE = 0x20000,       // 128 KB array at 0x06000000 (96 KB addressable, see memory.cpp)
  GBA_OAM_SIZE = 0x400,          // 1 KB at 0x07000000, mirrored
  GBA_ROM_MAX_SIZE = 0x2000000,  // 32 MB at 0x08000000 (and 0x0A, 0x0C)
};

// Region numbers: address bits 24-27.
enum {
  GBA_REGION_BIOS = 0x0,
  GBA_REGION_EWRAM = 0x2,
  GBA_REGION_IWRAM = 0x3,
  GBA_REGION_IO = 0x4,
  GBA_REGION_PALETTE = 0x5,
  GBA_REGION_VRAM = 0x6,
  GBA_REGION_OAM = 0x7,
  GBA_REGION_ROM0 = 0x8,  // wait state 0 (0x8, 0x9)
  GBA_REGION_ROM1 = 0xA,  // wait state 1 (0xA, 0xB)
  GBA_REGION_ROM2 = 0xC,  // wait state 2 (0xC, 0xD)
  GBA_REGION_SRAM = 0xE,  // backup (0xE, 0xF)
};
inline uint32_t GBA_Region(uint32_t address) { return (address >> 24) & 0xF; }

// I/O register offsets from 0x04000000.
enum GBA_IORegister : uint32_t {
  GBA_IO_DISPCNT = 0x000,
  GBA_IO_GREENSWAP = 0x002,
  GBA_IO_DISPSTAT = 0x004,
  GBA_IO_VCOUNT = 0x006,
  GBA_IO_BG0CNT = 0x008,
  GBA_IO_BG1CNT = 0x00A,
  GBA_IO_BG2CNT = 0x00C,
  GBA_IO_BG3CNT = 0x00E,
  GBA_IO_BG0HOFS = 0x010,
  GBA_IO_BG0VOFS = 0x012,
  GBA_IO_BG1HOFS = 0x014,
  GBA_IO_BG1VOFS = 0x016,
  GBA_IO_BG2HOFS = 0x018,
  GBA_IO_BG2VOFS = 0x01A,
  GBA_IO_BG3HOFS = 0x01C,
  GBA_IO_BG3VOFS = 0x01E,
  GBA_IO_BG2PA = 0x020,
  GBA_IO_BG2PB = 0x022,
  GBA_IO_BG2PC = 0x024,
  GBA_IO_BG2PD = 0x026,
  GBA_IO_BG2X_L = 0x028,
  GBA_IO_BG2X_H = 0x02A,
  GBA_IO_BG2Y_L = 0x02C,
  GBA_IO_BG2Y_H = 0x02E,
  GBA_IO_BG3PA = 0x030,
  GBA_IO_BG3PB = 0x032,
  GBA_IO_BG3PC = 0x034,
  GBA_IO_BG3PD = 0x036,
  GBA_IO_BG3X_L = 0x038,
  GBA_IO_BG3X_H = 0x03A,
  GBA_IO_BG3Y_L = 0x03C,
  GBA_IO_BG3Y_H = 0x03E,
  GBA_IO_WIN0H = 0x040,
  GBA_IO_WIN1H = 0x042,
  GBA_IO_WIN0V = 0x044,
  GBA_IO_WIN1V = 0x046,
  GBA_IO_WININ = 0x048,
  GBA_IO_WINOUT = 0x04A,
  GBA_IO_MOSAIC = 0x04C,
  GBA_IO_BLDCNT = 0x050,
  GBA_IO_BLDALPHA = 0x052,
  GBA_IO_BLDY = 0x054,
  GBA_IO_SOUND1CNT_L = 0x060,
  GBA_IO_SOUND1CNT_H = 0x062,
  GBA_IO_SOUND1CNT_X = 0x064,
  GBA_IO_SOUND2CNT_L = 0x068,
  GBA_IO_SOUND2CNT_H = 0x06C,
  GBA_IO_SOUND3CNT_L = 0x070,
  GBA_IO_SOUND3CNT_H = 0x072,
  GBA_IO_SOUND3CNT_X = 0x074,
  GBA_IO_SOUND4CNT_L = 0x078,
  GBA_IO_SOUND4CNT_H = 0x07C,
  GBA_IO_SOUNDCNT_L = 0x080,
  GBA_IO_SOUNDCNT_H = 0x082,
  GBA_IO_SOUNDCNT_X = 0x084,
  GBA_IO_SOUNDBIAS = 0x088,
  GBA_IO_WAVE_RAM = 0x090,  // 0x090-0x09F
  GBA_IO_FIFO_A = 0x0A0,    // 0x0A0-0x0A3
  GBA_IO_FIFO_B = 0x0A4,    // 0x0A4-0x0A7
  GBA_IO_DMA0SAD = 0x0B0,
  GBA_IO_DMA0DAD = 0x0B4,
  GBA_IO_DMA0CNT_L = 0x0B8,
  GBA_IO_DMA0CNT_H = 0x0BA,
  GBA_IO_DMA1SAD = 0x0BC,
  GBA_IO_DMA1DAD = 0x0C0,
  GBA_IO_DMA1CNT_L = 0x0C4,
  GBA_IO_DMA1CNT_H = 0x0C6,
  GBA_IO_DMA2SAD = 0x0C8,
  GBA_IO_DMA2DAD = 0x0CC,
  GBA_IO_DMA2CNT_L = 0x0D0,
  GBA_IO_DMA2CNT_H = 0x0D2,
  GBA_IO_DMA3SAD = 0x0D4,
  GBA_IO_DMA3DAD = 0x0D8,
  GBA_IO_DMA3CNT_L = 0x0DC,
  GBA_IO_DMA3CNT_H = 0x0DE,
  GBA_IO_DMA_STRIDE = 0x00C,  // bytes between two channels' register blocks
  GBA_IO_TM0CNT_L = 0x100,
  GBA_IO_TM0CNT_H = 0x102,
  GBA_IO_TM1CNT_L = 0x104,
  GBA_IO_TM1CNT_H = 0x106,
  GBA_IO_TM2CNT_L = 0x108,
  GBA_IO_TM2CNT_H = 0x10A,
  GBA_IO_TM3CNT_L = 0x10C,
  GBA_IO_TM3CNT_H = 0x10E,
  GBA_IO_SIODATA32 = 0x120,
  GBA_IO_SIOMULTI0 = 0x120,
  GBA_IO_SIOMULTI1 = 0x122,
  GBA_IO_SIOMULTI2 = 0x124,
  GBA_IO_SIOMULTI3 = 0x126,
  GBA_IO_SIOCNT = 0x128,
  GBA_IO_SIODATA8 = 0x12A,
  GBA_IO_KEYINPUT = 0x130,
  GBA_IO_KEYCNT = 0x132,
  GBA_IO_RCNT = 0x134,
  GBA_IO_JOYCNT = 0x140,
  GBA_IO_JOY_RECV = 0x150,
  GBA_IO_JOY_TRANS = 0x154,
  GBA_IO_JOYSTAT = 0x158,
  GBA_IO_IE = 0x200,
  GBA_IO_IF = 0x202,
  GBA_IO_WAITCNT = 0x204,
  GBA_IO_IME = 0x208,
  GBA_IO_POSTFLG = 0x300,  // low byte POSTFLG, high byte HALTCNT
  GBA_IO_HALTCNT = 0x301,
};

// DISPCNT bits.
enum {
  GBA_DISPCNT_MODE = 0x0007,
  GBA_DISPCNT_FRAME = 0x0010,  // modes 4 and 5: the second frame is shown
  GBA_DISPCNT_OBJ_1D = 0x0040,
  GBA_DISPCNT_FORCED_BLANK = 0x0080,
  GBA_DISPCNT_BG0 = 0x0100,  // BG1-BG3 follow
  GBA_DISPCNT_OBJ = 0x1000,
  GBA_DISPCNT_WIN0 = 0x2000,
  GBA_DISPCNT_WIN1 = 0x4000,
  GBA_DISPCNT_OBJWIN = 0x8000,
};

// DISPSTAT bits.
enum {
  GBA_DISPSTAT_VBLANK = 0x0001,
  GBA_DISPSTAT_HBLANK = 0x0002,
  GBA_DISPSTAT_VCOUNT = 0x0004,
  GBA_DISPSTAT_VBLANK_IRQ = 0x0008,
  GBA_DISPSTAT_HBLANK_IRQ = 0x0010,
  GBA_DISPSTAT_VCOUNT_IRQ = 0x0020,
};

// The regions. BIOS and ROM are allocated at load (GBA_MemoryInit) and freed at close;
// the RAM regions are static. Word-aligned so aligned elements can be read in place.
extern uint8_t* GBA_BIOS;  // GBA_BIOS_SIZE bytes or nullptr
alignas(4) extern uint8_t GBA_EWRAM[GBA_EWRAM_SIZE];
alignas(4) extern uint8_t GBA_IWRAM[GBA_IWRAM_SIZE];
alignas(4) extern uint16_t GBA_IO[GBA_IO_SIZE / 2];  // one slot per register halfword
alignas(4) extern uint8_t GBA_Palette[GBA_PALETTE_SIZE];
alignas(4) extern uint8_t GBA_VRAM[GBA_VRAM_SIZE];
alignas(4) extern uint8_t GBA_OAM[GBA_OAM_SIZE];
extern uint8_t* GBA_ROM;      // GBA_ROM_MAX_SIZE bytes, zero beyond the image, or nullptr
extern uint32_t GBA_RomSize;  // image size after clamping to GBA_ROM_MAX_SIZE

// The I/O store slot of a register offset (0x000-0x3FE); no side effects.
inline uint16_t& GBA_IOReg(uint32_t offset) { return GBA_IO[(offset & 0x3FF) >> 1]; }

// Wait-state tables indexed by region: extra clocks for a first (N) and a sequential
// (S) access, and whether the region has a 16-bit bus. Recomputed on WAITCNT writes.
extern uint8_t GBA_WaitStatesN[16];
extern uint8_t GBA_WaitStatesS[16];
extern uint8_t GBA_Bus16[16];

// Counts the accesses that change or may change the machine: every write, and the
// reads whose result can change between device events or that move a device on
// (backup memory, timer counters). A loop that makes none of them and keeps its
// registers repeats exactly until the next event (the CPU's idle-loop skipping). A
// new register whose read has a side effect, or whose value a read catches up
// mid-slice, must count its reads here.
extern uint32_t GBA_MemEffects;
// Counts the data reads through GBA_MemRead8/16/32: a loop that makes none polls nothing.
extern uint32_t GBA_MemReads;

// Bus accessors for the CPU's data accesses, DMA and the BIOS emulation, with every
// side effect (I/O writes, BIOS read protection, backup memory).
uint8_t GBA_MemRead8(uint32_t address);
uint16_t GBA_MemRead16(uint32_t address);  // aligned halfword
uint32_t GBA_MemRead32(uint32_t address);  // misaligned: the aligned word rotated right
void GBA_MemWrite8(uint32_t address, uint8_t value);
void GBA_MemWrite16(uint32_t address, uint16_t value);
void GBA_MemWrite32(uint32_t address, uint32_t value);

// The same accessors with the work RAM taken in line, for the interpreters' loads and
// stores: EWRAM and IWRAM have no side effect but the counts, which these keep as the
// accessors do (a unit test holds the two to the same results).
inline uint8_t* GBA_WorkRam(uint32_t address, uint32_t align) {
  switch (address >> 24) {
    case 0x02:
      return GBA_EWRAM + (address & (GBA_EWRAM_SIZE - align));
    case 0x03:
      return GBA_IWRAM + (address & (GBA_IWRAM_SIZE - align));
    default:
      return nullptr;
  }
}
inline uint8_t GBA_MemRead8Fast(uint32_t address) {
  const uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) return GBA_MemRead8(address);
  GBA_MemReads++;
  return *p;
}
inline uint16_t GBA_MemRead16Fast(uint32_t address) {
  const uint8_t* p = GBA_WorkRam(address, 2);
  if (!p) return GBA_MemRead16(address);
  GBA_MemReads++;
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline uint32_t GBA_MemRead32Fast(uint32_t address) {
  const uint8_t* p = GBA_WorkRam(address, 4);
  if (!p) return GBA_MemRead32(address);
  GBA_MemReads++;
  uint32_t v;
  memcpy(&v, p, 4);
  return std::rotr(v, (int)(8 * (address & 3)));
}
inline void GBA_MemWrite8Fast(uint32_t address, uint8_t value) {
  uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) return GBA_MemWrite8(address, value);
  GBA_MemEffects++;
  *p = value;
}
inline void GBA_MemWrite16Fast(uint32_t address, uint16_t value) {
  uint8_t* p = GBA_WorkRam(address, 2);
  if (!p) return GBA_MemWrite16(address, value);
  GBA_MemEffects++;
  memcpy(p, &value, 2);
}
inline void GBA_MemWrite32Fast(uint32_t address, uint32_t value) {
  uint8_t* p = GBA_WorkRam(address, 4);
  if (!p) return GBA_MemWrite32(address, value);
  GBA_MemEffects++;
  memcpy(p, &value, 4);
}

// The ROM copy under a data read of `align` bytes (1, 2 or 4) at `address`, for the
// interpreters' loads: ROM in wait-state regions 0-2 (0x08000000-0x0CFFFFFF) has no side
// effect but the counts and the cartridge bus's address (GBA_GamePakBusUsed), which the
// caller keeps. nullptr elsewhere, and for the cartridge's GPIO window (clock and
// sensor ports, 0x080000C4-0x080000C9) and region 0x0D (the EEPROM window), which take
// the full accessors.
inline const uint8_t* GBA_RomData(uint32_t address, uint32_t align) {
  if (address - 0x08000000u >= 0x05000000u || !GBA_ROM) return nullptr;
  if ((address & ~(align - 1)) - 0x080000C4u < 6) return nullptr;
  return GBA_ROM + (address & (GBA_ROM_MAX_SIZE - align));
}

// VRAM repeats every 128 KB, and its last 32 KB (0x18000-0x1FFFF) repeat the object
// area 0x10000-0x17FFF (memory.gba 4, 5).
inline uint32_t GBA_VramOffset(uint32_t address) {
  uint32_t o = address & 0x1FFFF;
  return o >= 0x18000 ? o - 0x8000 : o;
}

// The peek and poke accessors' table, indexed by address bits 24-27: a base pointer
// (null where nothing is mapped) and the offset mask.
struct GBA_RegionEntry {
  uint8_t* base;
  uint32_t mask;
};
extern GBA_RegionEntry GBA_Regions[16];

// The host byte at `address` through the region table (the offset masked per region);
// nullptr where nothing is mapped. No side effects: the peek/poke accessors and the
// opcode fetches use it with the address aligned to the access size.
inline uint8_t* GBA_MemPointer(uint32_t address) {
  if (address >= 0x10000000u) return nullptr;
  const GBA_RegionEntry& r = GBA_Regions[address >> 24];
  if (!r.base) return nullptr;
  return r.base + ((address >> 24) == GBA_REGION_VRAM ? GBA_VramOffset(address) : (address & r.mask));
}

// Side-effect-free table accessors through the region table (instruction fetches and
// the debugger). Offsets are masked per region and aligned down to the access size;
// unmapped regions read 0 and ignore writes.
uint8_t GBA_MemPeek8(uint32_t address);
uint16_t GBA_MemPeek16(uint32_t address);
uint32_t GBA_MemPeek32(uint32_t address);
void GBA_MemPoke8(uint32_t address, uint8_t value);
void GBA_MemPoke16(uint32_t address, uint16_t value);
void GBA_MemPoke32(uint32_t address, uint32_t value);

// I/O register page. The write does the register's side effects (DMA set-up, timers,
// sound, interrupts, wait states, halt); the read is what the CPU sees (write-only and
// unused bits 0, whole write-only or unused words the open bus).
void GBA_IORegisterWrite16(uint32_t address, uint16_t value);
void GBA_IORegisterWrite8(uint32_t address, uint8_t value);
void GBA_IORegisterWrite32(uint32_t address, uint32_t value);
uint16_t GBA_IORegisterRead16(uint32_t address);

// What reads of unmapped memory and of write-only I/O words return: the opcode the
// CPU prefetched last (ARM: the word two instructions on; Thumb: two halfwords by the
// rule of the code's memory).
uint32_t GBA_OpenBus();

// The internal memory control word at 0x04000800 after a reset.
enum : uint32_t { GBA_MEMORY_CONTROL_RESET = 0x0D000020u };

// The last opcode the CPU fetched from the BIOS: what reads of the BIOS return from
// code running elsewhere.
extern uint32_t GBA_BiosLastOpcode;

// Recomputes the wait-state tables of regions 8-15 from WAITCNT.
void GBA_WaitStatesUpdate(uint16_t waitcnt);

// The cartridge bus as the CPU's opcode fetches see it. A data access to the cartridge
// (ROM, backup) moves its address, so the next opcode fetch from ROM is a first access;
// the accessors set GBA_GamePakBusUsed and the interpreters clear it per instruction.
extern bool GBA_GamePakBusUsed;
// WAITCNT bit 14: the prefetch buffer reads up to eight ROM halfwords ahead of the
// code while the cartridge bus is idle, and opcode fetches it holds take one clock.
extern bool GBA_PrefetchEnabled;
inline bool GBA_IsRomRegion(uint32_t region) { return region >= GBA_REGION_ROM0 && region < GBA_REGION_SRAM; }
// The buffer's state, as the interpreters' fetches and the read-ahead between them
// leave it.
enum { GBA_PREFETCH_HALFWORDS = 8 };
struct GBA_PrefetchBuffer {
  uint32_t next;  // address of the first halfword held (or being read when count is 0)
  int count;      // halfwords held, 0-8
  int progress;   // clocks spent on the halfword being read after them
  int busy;       // clocks of the last opcode fetch that used the cartridge bus
  bool valid;     // next is in step with the code
};
extern GBA_PrefetchBuffer GBA_Prefetch;

// GBA_PrefetchFetch and GBA_PrefetchAfter, per instruction, are inline in gba/cpu.h
// beside the access costs they use.
// A jump to `target`: the pipeline's refill leaves the buffer empty there.
inline void GBA_PrefetchRestartAt(GBA_PrefetchBuffer& p, uint32_t target) {
  p.valid = true;
  p.next = target;
  p.count = 0;
  p.progress = 0;
}
void GBA_PrefetchRestart(uint32_t target);
// WAITCNT writes so far: each empties the buffer (valid false) from inside a data
// access, which a loop holding the buffer in a local learns from this count.
extern uint32_t GBA_PrefetchFlushes;

// At load: the BIOS (the image's first 16 KB, or the built-in program when `bios` is
// null), cleared RAM, the ROM copy, the power-on I/O values.
void GBA_MemoryInit(const uint8_t* bios, size_t bios_size, const uint8_t* rom, size_t rom_size);
// At close: frees BIOS and ROM.
void GBA_MemoryFree();

// Save states (gba/state.cpp): the memory control register.
void GBA_MemoryControlStateSave(std::vector<uint8_t>& out);
int GBA_MemoryControlStateLoad(const uint8_t* data, size_t size, int apply);
