// Helpers shared by the ARM and Thumb interpreters (not for the devices): condition
// codes, the barrel shifter, the flag-setting adds and subtracts, multiplier timing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gba/cpu.h"

// Bit n of kConditionTable[cond] says whether the condition holds for NZCV = n.
static constexpr uint16_t BuildCondition(int cond) {
  uint16_t mask = 0;
  for (int f = 0; f < 16; f++) {
    bool n = f & 8, z = f & 4, c = f & 2, v = f & 1, ok = false;
    switch (cond) {
      case 0x0:
        ok = z;
        break;
      case 0x1:
        ok = !z;
        break;
      case 0x2:
        ok = c;
        break;
      case 0x3:
        ok = !c;
        break;
      case 0x4:
        ok = n;
        break;
      case 0x5:
        ok = !n;
        break;
      case 0x6:
        ok = v;
        break;
      case 0x7:
        ok = !v;
        break;
      case 0x8:
        ok = c && !z;
        break;
      case 0x9:
        ok = !c || z;
        break;
      case 0xA:
        ok = n == v;
        break;
      case 0xB:
        ok = n != v;
        break;
      case 0xC:
        ok = !z && n == v;
        break;
      case 0xD:
        ok = z || n != v;
        break;
      case 0xE:
        ok = true;
        break;
      default:
        ok = false;
        break;  // 0xF never executes
    }
    if (ok) mask |= (uint16_t)(1u << f);
  }
  return mask;
}
static constexpr uint16_t kConditionTable[16] = {
    BuildCondition(0x0), BuildCondition(0x1), BuildCondition(0x2), BuildCondition(0x3),
    BuildCondition(0x4), BuildCondition(0x5), BuildCondition(0x6), BuildCondition(0x7),
    BuildCondition(0x8), BuildCondition(0x9), BuildCondition(0xA), BuildCondition(0xB),
    BuildCondition(0xC), BuildCondition(0xD), BuildCondition(0xE), BuildCondition(0xF)};

// The flag helpers take the CPSR word they work on: the state's, or a copy a loop keeps
// in a register for a stretch of code (and writes back before anything else can look).
static inline bool ConditionPassed(uint32_t cond, uint32_t cpsr) { return (kConditionTable[cond] >> (cpsr >> 28)) & 1; }
static inline bool ConditionPassed(uint32_t cond) { return ConditionPassed(cond, GBA_CPUState.CPSR); }

static inline uint32_t Ror32(uint32_t v, unsigned n) {
  n &= 31;
  return n ? (v >> n) | (v << (32 - n)) : v;
}

static inline bool CarryFlag(uint32_t cpsr) { return (cpsr & GBA_CPSR_C) != 0; }
static inline bool CarryFlag() { return CarryFlag(GBA_CPUState.CPSR); }

static inline void SetNZ(uint32_t& p, uint32_t r) {
  p = (p & ~(GBA_CPSR_N | GBA_CPSR_Z)) | (r & GBA_CPSR_N) | (r == 0 ? GBA_CPSR_Z : 0);
}
// Z, C (and V) are gathered as one small number and shifted once: fewer instructions
// than placing each flag on its own, on the hottest path of the ALU handlers.
static inline void SetNZC(uint32_t& p, uint32_t r, bool c) {
  const uint32_t zc = (uint32_t)(r == 0) * 2u + (uint32_t)c;
  p = (p & ~(GBA_CPSR_N | GBA_CPSR_Z | GBA_CPSR_C)) | (r & GBA_CPSR_N) | zc << 29;
}
static inline void SetNZCV(uint32_t& p, uint32_t r, bool c, bool v) {
  const uint32_t zcv = (uint32_t)(r == 0) * 4u + (uint32_t)c * 2u + (uint32_t)v;
  p = (p & 0x0FFFFFFFu) | (r & GBA_CPSR_N) | zcv << 28;
}
static inline void SetNZ(uint32_t r) { SetNZ(GBA_CPUState.CPSR, r); }
static inline void SetNZC(uint32_t r, bool c) { SetNZC(GBA_CPUState.CPSR, r, c); }
static inline void SetNZCV(uint32_t r, bool c, bool v) { SetNZCV(GBA_CPUState.CPSR, r, c, v); }

// a + b + carry_in, flags set into `p` when `s`.
static inline uint32_t AddWithFlags(uint32_t& p, uint32_t a, uint32_t b, uint32_t carry_in, bool s) {
  if (__builtin_constant_p(carry_in) && carry_in == 0) {  // ADD, CMN: the host's flags
    uint32_t r;
    int32_t signed_r;
    bool c = __builtin_add_overflow(a, b, &r);
    bool v = __builtin_add_overflow((int32_t)a, (int32_t)b, &signed_r);
    if (s) SetNZCV(p, r, c, v);
    return r;
  }
  uint64_t wide = (uint64_t)a + b + carry_in;
  uint32_t r = (uint32_t)wide;
  if (s) SetNZCV(p, r, wide >> 32, (~(a ^ b) & (a ^ r)) >> 31);
  return r;
}
// a - b - (1 - carry_in); C is "no borrow".
static inline uint32_t SubWithFlags(uint32_t& p, uint32_t a, uint32_t b, uint32_t carry_in, bool s) {
  if (__builtin_constant_p(carry_in) && carry_in == 1) {  // SUB, CMP, RSB, NEG
    uint32_t r;
    int32_t signed_r;
    bool borrow = __builtin_sub_overflow(a, b, &r);
    bool v = __builtin_sub_overflow((int32_t)a, (int32_t)b, &signed_r);
    if (s) SetNZCV(p, r, !borrow, v);
    return r;
  }
  uint64_t wide = (uint64_t)a - b - (1 - carry_in);
  uint32_t r = (uint32_t)wide;
  if (s) SetNZCV(p, r, !(wide >> 32), ((a ^ b) & (a ^ r)) >> 31);
  return r;
}
static inline uint32_t AddWithFlags(uint32_t a, uint32_t b, uint32_t carry_in, bool s) {
  return AddWithFlags(GBA_CPUState.CPSR, a, b, carry_in, s);
}
static inline uint32_t SubWithFlags(uint32_t a, uint32_t b, uint32_t carry_in, bool s) {
  return SubWithFlags(GBA_CPUState.CPSR, a, b, carry_in, s);
}

// Shift by a register amount (0-255) with the carry-out; amount 0 leaves both alone.
static inline uint32_t ShiftByRegister(uint32_t type, uint32_t v, uint32_t amount, bool& carry) {
  if (amount == 0) return v;
  switch (type) {
    case 0:  // LSL
      if (amount < 32) {
        carry = (v >> (32 - amount)) & 1;
        return v << amount;
      }
      carry = amount == 32 ? (v & 1) : 0;
      return 0;
    case 1:  // LSR
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return v >> amount;
      }
      carry = amount == 32 ? (v >> 31) : 0;
      return 0;
    case 2:  // ASR
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return (uint32_t)((int32_t)v >> amount);
      }
      carry = v >> 31;
      return (uint32_t)((int32_t)v >> 31);
    default:  // ROR; a non-zero multiple of 32 leaves the value and sets C to bit 31
      amount &= 31;
      if (amount == 0) {
        carry = v >> 31;
        return v;
      }
      carry = (v >> (amount - 1)) & 1;
      return Ror32(v, amount);
  }
}

// Shift by a 5-bit immediate: LSR #0 and ASR #0 mean 32, ROR #0 is RRX, LSL #0 is none.
static inline uint32_t ShiftByImmediate(uint32_t type, uint32_t v, uint32_t amount, bool& carry) {
  if (amount != 0) return ShiftByRegister(type, v, amount, carry);
  switch (type) {
    case 0:
      return v;
    case 1:
      carry = v >> 31;
      return 0;
    case 2:
      carry = v >> 31;
      return (uint32_t)((int32_t)v >> 31);
    default: {
      uint32_t r = (v >> 1) | (carry ? 0x80000000u : 0);
      carry = v & 1;
      return r;
    }
  }
}

// Multiplier cycles from the multiplier operand: early termination on the high bytes.
static inline int MultiplyCycles(uint32_t v, bool complement_negative) {
  if (complement_negative && (v & 0x80000000u)) v = ~v;
  if (v < 0x100) return 1;
  if (v < 0x10000) return 2;
  if (v < 0x1000000) return 3;
  return 4;
}

// Opcode fetches: the peek accessors' rules (no side effects), inlined for the
// interpreters' loops.
static inline uint32_t FetchArm(uint32_t pc) {
  const uint8_t* p = GBA_MemPointer(pc & ~3u);
  uint32_t v = 0;
  if (p) memcpy(&v, p, 4);
  return v;
}
static inline uint16_t FetchThumb(uint32_t pc) {
  const uint8_t* p = GBA_MemPointer(pc & ~1u);
  uint16_t v = 0;
  if (p) memcpy(&v, p, 2);
  return v;
}

// The stretch of code the interpreters fetch from without asking the region table:
// while pc - start < span, the executing opcode and the two ahead of it are at
// base + (address & mask). VRAM (its mirrors are uneven), the end of a region and
// addresses past the map get a one-instruction window with base null, fetched
// through GBA_MemPointer.
struct CodeWindow {
  const uint8_t* base;
  uint32_t mask;
  uint32_t start, span;
  bool bios;  // the BIOS is executing: its prefetch is what reads of it return
  // Where the loop's fetch two ahead of pc reads (WindowFetchAhead): the window itself,
  // or for a one-instruction window a copy of that opcode taken on entry. Fetches
  // have no side effects and nothing executes between entering and that fetch, so
  // the hot path needs no test for a null base.
  const uint8_t* ahead_base;
  uint32_t ahead_mask;
};

// `ahead` is how far past pc the pipeline fetches (8 ARM, 4 Thumb).
static inline CodeWindow CodeWindowAt(uint32_t pc, uint32_t ahead) {
  static const uint8_t unmapped[4] = {0, 0, 0, 0};
  static uint8_t ahead_copy[4];  // one window per interpreter, and per file
  CodeWindow w{nullptr, 0, pc, 1, pc < GBA_BIOS_SIZE, ahead_copy, 0};
  const uint32_t r = pc >> 24;
  uint32_t start = r << 24, end = start + 0x1000000u;
  if (r == GBA_REGION_BIOS) {  // the latch follows the BIOS proper, not its mirrors
    if (pc < GBA_BIOS_SIZE)
      end = GBA_BIOS_SIZE;
    else
      start = GBA_BIOS_SIZE;
  }
  if (r > 0xF || r == GBA_REGION_VRAM || pc - start + ahead >= end - start) {
    if (ahead == 8) {
      const uint32_t v = FetchArm(pc + 8);
      memcpy(ahead_copy, &v, 4);
    } else {
      const uint16_t v = FetchThumb(pc + ahead);
      memcpy(ahead_copy, &v, 2);
    }
    return w;
  }
  const GBA_RegionEntry& e = GBA_Regions[r];
  w.base = e.base ? e.base : unmapped;
  w.mask = e.base ? e.mask : 0;
  w.start = start;
  w.span = end - start - ahead;
  w.ahead_base = w.base;
  w.ahead_mask = w.mask;
  return w;
}
static inline uint32_t WindowFetchAhead32(const CodeWindow& w, uint32_t a) {
  uint32_t v;
  memcpy(&v, w.ahead_base + (a & w.ahead_mask & ~3u), 4);
  return v;
}
static inline uint16_t WindowFetchAhead16(const CodeWindow& w, uint32_t a) {
  uint16_t v;
  memcpy(&v, w.ahead_base + (a & w.ahead_mask & ~1u), 2);
  return v;
}
static inline uint32_t WindowFetch32(const CodeWindow& w, uint32_t a) {
  if (!w.base) return FetchArm(a);
  uint32_t v;
  memcpy(&v, w.base + (a & w.mask & ~3u), 4);
  return v;
}
static inline uint16_t WindowFetch16(const CodeWindow& w, uint32_t a) {
  if (!w.base) return FetchThumb(a);
  uint16_t v;
  memcpy(&v, w.base + (a & w.mask & ~1u), 2);
  return v;
}

// Jumps backward by at most this many bytes may close an idle loop.
enum { IDLE_LOOP_BYTES = 64 };
// Called after such a jump with the budget left; returns it less the iterations
// skipped (see cpu.cpp).
int GBA_IdleLoopSkip(uint32_t branch_pc, int clocks);
// GBA_MemReads at the last such jump: an iteration that read nothing waits for
// nothing, and only a jump to itself is worth the full check then.
extern uint32_t GBA_IdleLoopReads;
// Jumps found closing a loop that works rather than waits in this slice (two
// iterations with different registers, or two in a row that wrote): not looked at
// again until the slice ends. Indexed by IdleLoopSlot; an odd value is no jump.
enum { IDLE_LOOP_SLOTS = 16 };
extern uint32_t GBA_IdleLoopBusy[IDLE_LOOP_SLOTS];
static inline uint32_t IdleLoopSlot(uint32_t branch_pc) { return (branch_pc >> 1) & (IDLE_LOOP_SLOTS - 1); }
// Always in line: it is on every backward jump, and two to three compares in the common case.
[[gnu::always_inline]] static inline int IdleLoopCheck(uint32_t branch_pc, uint32_t target, int clocks) {
  if (GBA_MemReads == GBA_IdleLoopReads && target != branch_pc) return clocks;
  if (GBA_IdleLoopBusy[IdleLoopSlot(branch_pc)] == branch_pc) {
    GBA_IdleLoopReads = GBA_MemReads;
    return clocks;
  }
  return GBA_IdleLoopSkip(branch_pc, clocks);
}

// Access costs of the region an address falls in.
static inline int N32(uint32_t a) { return GBA_Cost32N(GBA_Region(a)); }
static inline int S32(uint32_t a) { return GBA_Cost32S(GBA_Region(a)); }
static inline int N16(uint32_t a) { return GBA_Cost16N(GBA_Region(a)); }
static inline int S16(uint32_t a) { return GBA_Cost16S(GBA_Region(a)); }

// The 4096 ARM or 256 Thumb handlers, entry i decoded from index i at compile time.
template <typename Handler, size_t N>
static constexpr std::array<Handler, N> BuildHandlerTable(Handler (*decode)(uint32_t)) {
  std::array<Handler, N> table{};
  for (uint32_t i = 0; i < N; i++) table[i] = decode(i);
  return table;
}

// Shared with the interpreters: the per-instruction fetch state.
extern bool GBA_SequentialFetch;
// True when the last interpreter stopped because the instruction set changed and
// GBA_Execute should go on in the other one with the remaining budget.
extern bool GBA_CPUSwitchedState;

int GBA_ARMExecute(int clocks);
int GBA_ThumbExecute(int clocks);
