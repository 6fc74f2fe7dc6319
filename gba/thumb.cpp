// The Thumb-state interpreter: one 1024-entry handler table indexed by opcode bits 6-15,
// handlers that charge their own clocks from the wait-state tables.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "gba/bios.h"
#include "gba/cartridge.h"
#include "gba/cpu.h"
#include "gba/cpu_alu.h"
#include "shell/console.h"

typedef int (*ThumbHandler)(uint32_t op);  // returns the clocks charged, with the marks below

// Marks a handler adds above the clocks it charged, so the loop's common path tests one
// register: R15 was written (the pipeline is refilled), the loop must return after
// the instruction (with kJump), or a data access may need a look (the cartridge bus
// was used, an exit was requested, or a store reached the code fetched ahead).
// ThumbFast's loads mark a read of the ROM copy they took in line with kRomData (RomRead).
enum : int { kClocks = 0xFFFF, kJump = 0x10000, kLeave = 0x20000, kCheck = 0x40000, kRomData = 0x80000 };

static uint32_t CodeRegion;  // region of the executing instruction
static int CodeCost;         // its fetch cost: GBA_FetchCost16(CodeRegion, GBA_SequentialFetch)

static int CodeJump;       // the refill of a jump within the code's region: 1N + 1S
static bool CodePrefetch;  // code in ROM with the prefetch buffer on: costs per fetch
static int FetchBug;       // code in ROM, buffer off: the extra clocks of an N fetch over an S one

static inline int F16() { return CodeCost; }
// The fetch of an instruction with internal cycles that leaves R15 alone: with the
// prefetch buffer off, such a fetch from ROM is a first access.
static inline int F16I() { return CodeCost + FetchBug; }
// A store's code fetch (N), at the wait states the code was entered with: the opcode was
// fetched before the store, so one that writes WAITCNT pays the old ones (the write ends
// the slice, and the code after it is entered with the new).
static int CodeStoreFetch;
static inline int CodeN16() { return CodeStoreFetch; }

static inline uint32_t& Low(uint32_t op, int shift) { return GBA_CPUState.R[(op >> shift) & 7]; }

// Program counter writes stay halfword-aligned in Thumb state (the loop adds 2).
// The handler returns kJump with its clocks, also when the target is the next instruction.
static inline uint32_t JumpThumb(uint32_t target) {
  GBA_CPUState.R[15] = (target & ~1u) - 2;
  return GBA_CPUState.R[15];
}

// The condition flags as the lean handlers keep them: N and Z from one saved result,
// C and V apart, so a flag-setting form stores two to four values instead of merging
// bits into the CPSR word, and a branch tests its condition on them directly. `nz` is
// the result sign-extended to host width: N is its sign, Z its low 32 bits being zero
// (so N and Z both set, which an exception return or a state can leave, fits too).
// The word is made (Word) only where something outside the lean forms reads the CPSR.
struct ThumbFlags {
  int64_t nz;
  uint32_t c, v;  // 0 or 1
  explicit ThumbFlags(uint32_t cpsr)
      : nz((int64_t)(-(uint64_t)(cpsr >> 31) << 32 | (uint64_t)(~cpsr >> 30 & 1))),
        c((cpsr >> 29) & 1),
        v((cpsr >> 28) & 1) {}
  // The CPSR word `cpsr` with these flags.
  uint32_t Word(uint32_t cpsr) const {
    return (cpsr & 0x0FFFFFFFu) | (uint32_t)(nz < 0) << 31 | (uint32_t)((uint32_t)nz == 0) << 30 | c << 29 |
           v << 28;
  }
  bool N() const { return nz < 0; }
  bool Z() const { return (uint32_t)nz == 0; }
  void NZ(uint32_t r) { nz = (int32_t)r; }
  void NZC(uint32_t r, bool carry) {
    nz = (int32_t)r;
    c = carry;
  }
  void NZCV(uint32_t r, bool carry, bool overflow) {
    nz = (int32_t)r;
    c = carry;
    v = overflow;
  }
  // As kConditionTable has them (AL and NV are not branch conditions in Thumb state).
  template <uint32_t cond>
  bool Passed() const {
    switch (cond) {
      case 0x0: return Z();
      case 0x1: return !Z();
      case 0x2: return c;
      case 0x3: return !c;
      case 0x4: return N();
      case 0x5: return !N();
      case 0x6: return v;
      case 0x7: return !v;
      case 0x8: return c && !Z();
      case 0x9: return !c || Z();
      case 0xA: return N() == (bool)v;
      case 0xB: return N() != (bool)v;
      case 0xC: return !Z() && N() == (bool)v;
      default: return Z() || N() != (bool)v;
    }
  }
};

// The flag-setting adds and subtracts on ThumbFlags, as cpu_alu.h's give them.
static inline uint32_t AddFlags(ThumbFlags& f, uint32_t a, uint32_t b) {
  uint32_t r;
  int32_t signed_r;
  const bool c = __builtin_add_overflow(a, b, &r);
  const bool v = __builtin_add_overflow((int32_t)a, (int32_t)b, &signed_r);
  f.NZCV(r, c, v);
  return r;
}
static inline uint32_t SubFlags(ThumbFlags& f, uint32_t a, uint32_t b) {
  uint32_t r;
  int32_t signed_r;
  const bool borrow = __builtin_sub_overflow(a, b, &r);
  const bool v = __builtin_sub_overflow((int32_t)a, (int32_t)b, &signed_r);
  f.NZCV(r, !borrow, v);
  return r;
}
static inline uint32_t AdcFlags(ThumbFlags& f, uint32_t a, uint32_t b) {
  const uint64_t wide = (uint64_t)a + b + f.c;
  const uint32_t r = (uint32_t)wide;
  f.NZCV(r, wide >> 32, (~(a ^ b) & (a ^ r)) >> 31);
  return r;
}
static inline uint32_t SbcFlags(ThumbFlags& f, uint32_t a, uint32_t b) {
  const uint64_t wide = (uint64_t)a - b - (1 - f.c);
  const uint32_t r = (uint32_t)wide;
  f.NZCV(r, !(wide >> 32), ((a ^ b) & (a ^ r)) >> 31);
  return r;
}

// The lean handlers: forms that touch no memory and leave R15 alone, charged their fetch
// and a fixed number of clocks more. They return those clocks beyond the fetch (F16()),
// so ThumbFast charges the fetch from its own bookkeeping, and take the flags they work
// on (ThumbFast keeps them in locals); the table's build works on the state's.
// kFull: the form must go through its full handler this time (a write to R15).
typedef int (*ThumbLeanHandler)(uint32_t op, ThumbFlags& flags);
enum : int { kFull = 0x10000 };
template <ThumbLeanHandler handler>
static int OnState(uint32_t op) {
  ThumbFlags f(GBA_CPUState.CPSR);
  const int extra = handler(op, f);
  GBA_CPUState.CPSR = f.Word(GBA_CPUState.CPSR);
  return F16() + extra;
}

// ----------------------------------------------------------------------------------
// Shifts, add and subtract, immediates

// The shift type (bits 11-12), the immediate and subtract bits (9-10) and the branch
// condition (8-11) are part of the handler table's index: each form has its own code.
template <uint32_t type>
[[gnu::always_inline]] static inline int ThumbShiftImm(uint32_t op, ThumbFlags& p) {
  bool c = p.c;
  uint32_t r = ShiftByImmediate(type, Low(op, 3), (op >> 6) & 31, c);
  Low(op, 0) = r;
  p.NZC(r, c);
  return 0;
}

template <bool immediate, bool subtract>
[[gnu::always_inline]] static inline int ThumbAddSub(uint32_t op, ThumbFlags& p) {
  uint32_t a = Low(op, 3);
  uint32_t b = immediate ? ((op >> 6) & 7) : GBA_CPUState.R[(op >> 6) & 7];
  Low(op, 0) = subtract ? SubFlags(p, a, b) : AddFlags(p, a, b);
  return 0;
}

[[gnu::always_inline]] static inline int ThumbMovImm(uint32_t op, ThumbFlags& p) {
  uint32_t r = op & 0xFF;
  Low(op, 8) = r;
  p.NZ(r);
  return 0;
}
[[gnu::always_inline]] static inline int ThumbCmpImm(uint32_t op, ThumbFlags& p) {
  SubFlags(p, Low(op, 8), op & 0xFF);
  return 0;
}
[[gnu::always_inline]] static inline int ThumbAddImm(uint32_t op, ThumbFlags& p) {
  uint32_t& rd = Low(op, 8);
  rd = AddFlags(p, rd, op & 0xFF);
  return 0;
}
[[gnu::always_inline]] static inline int ThumbSubImm(uint32_t op, ThumbFlags& p) {
  uint32_t& rd = Low(op, 8);
  rd = SubFlags(p, rd, op & 0xFF);
  return 0;
}

// ----------------------------------------------------------------------------------
// ALU operations

// The operation (bits 6-9) is part of the handler table's index.
template <uint32_t operation>
[[gnu::always_inline]] static inline int ThumbAlu(uint32_t op, ThumbFlags& p) {
  uint32_t& rd = Low(op, 0);
  const uint32_t rs = Low(op, 3);
  bool c = p.c;
  uint32_t r;
  switch (operation) {
    case 0x0:  // AND
      rd &= rs;
      p.NZ(rd);
      return 0;
    case 0x1:  // EOR
      rd ^= rs;
      p.NZ(rd);
      return 0;
    case 0x2:  // LSL
      rd = ShiftByRegister(0, rd, rs & 0xFF, c);
      p.NZC(rd, c);
      return FetchBug + 1;
    case 0x3:  // LSR
      rd = ShiftByRegister(1, rd, rs & 0xFF, c);
      p.NZC(rd, c);
      return FetchBug + 1;
    case 0x4:  // ASR
      rd = ShiftByRegister(2, rd, rs & 0xFF, c);
      p.NZC(rd, c);
      return FetchBug + 1;
    case 0x5:  // ADC
      rd = AdcFlags(p, rd, rs);
      return 0;
    case 0x6:  // SBC
      rd = SbcFlags(p, rd, rs);
      return 0;
    case 0x7:  // ROR
      rd = ShiftByRegister(3, rd, rs & 0xFF, c);
      p.NZC(rd, c);
      return FetchBug + 1;
    case 0x8:  // TST
      r = rd & rs;
      p.NZ(r);
      return 0;
    case 0x9:  // NEG
      rd = SubFlags(p, 0, rs);
      return 0;
    case 0xA:  // CMP
      SubFlags(p, rd, rs);
      return 0;
    case 0xB:  // CMN
      AddFlags(p, rd, rs);
      return 0;
    case 0xC:  // ORR
      rd |= rs;
      p.NZ(rd);
      return 0;
    case 0xD: {  // MUL
      int m = MultiplyCycles(rd, true);
      rd *= rs;
      p.NZ(rd);
      return FetchBug + m;
    }
    case 0xE:  // BIC
      rd &= ~rs;
      p.NZ(rd);
      return 0;
    default:  // MVN
      rd = ~rs;
      p.NZ(rd);
      return 0;
  }
}

// ----------------------------------------------------------------------------------
// High-register operations and BX. H1 = H2 = 0 executes like any other register pair.

static inline uint32_t HighReg(uint32_t n) { return n == 15 ? GBA_CPUState.R[15] + 4 : GBA_CPUState.R[n]; }

// ThumbFast's builds of the high-register add and move, one for each of H1 and H2 (`h`,
// H1 * 2 + H2, part of the handler table's index): only a high rs can be R15 (read as
// the instruction's address + 4), and their full handlers serve a write to R15 only.
template <uint32_t h>
[[gnu::always_inline]] static inline uint32_t HiSource(uint32_t op) {
  const uint32_t rs = ((op >> 3) & 7) | (h & 1 ? 8 : 0);
  return (h & 1) ? HighReg(rs) : GBA_CPUState.R[rs];
}
template <uint32_t h>
[[gnu::always_inline]] static inline int ThumbHiAddLean(uint32_t op, ThumbFlags&) {
  const uint32_t rd = (op & 7) | (h & 2 ? 8 : 0);
  if ((h & 2) && rd == 15) return kFull;
  GBA_CPUState.R[rd] += HiSource<h>(op);
  return 0;
}
template <uint32_t h>
[[gnu::always_inline]] static inline int ThumbHiMovLean(uint32_t op, ThumbFlags&) {
  const uint32_t rd = (op & 7) | (h & 2 ? 8 : 0);
  if ((h & 2) && rd == 15) return kFull;
  GBA_CPUState.R[rd] = HiSource<h>(op);
  return 0;
}

static int ThumbHiAdd(uint32_t op) {
  uint32_t rd = (op & 7) | ((op >> 4) & 8), rs = (op >> 3) & 15;
  uint32_t r = HighReg(rd) + HighReg(rs);
  if (rd != 15) {
    GBA_CPUState.R[rd] = r;
    return F16();
  }
  JumpThumb(r);
  return kJump | (F16() + N16(r) + S16(r));
}

[[gnu::always_inline]] static inline int ThumbHiCmp(uint32_t op, ThumbFlags& p) {
  uint32_t rd = (op & 7) | ((op >> 4) & 8), rs = (op >> 3) & 15;
  SubFlags(p, HighReg(rd), HighReg(rs));
  return 0;
}

static int ThumbHiMov(uint32_t op) {
  uint32_t rd = (op & 7) | ((op >> 4) & 8), rs = (op >> 3) & 15;
  uint32_t r = HighReg(rs);
  if (rd != 15) {
    GBA_CPUState.R[rd] = r;
    return F16();
  }
  JumpThumb(r);
  return kJump | (F16() + N16(r) + S16(r));
}

static int ThumbStall(uint32_t) {
  GBA_CPUState.R[15] -= 2;  // stays on the instruction
  return kJump | (int)GBA_STALL_CLOCKS;
}

static int ThumbBranchExchange(uint32_t op) {
  if (op & 0x87) return ThumbStall(op);
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t rs = (op >> 3) & 15;
  uint32_t value = rs == 15 ? (s.R[15] + 4) & ~2u : s.R[rs];
  int fetch = F16();
  if (value & 1) {
    JumpThumb(value);
    return kJump | (fetch + N16(value) + S16(value));  // the refill from the target's region
  }
  uint32_t target = value & ~3u;
  s.CPSR &= ~GBA_CPSR_T;
  s.ThumbState = 0;
  s.R[15] = target - 2;
  GBA_CPUSwitchedState = true;
  return kLeave | kJump | (fetch + N32(target) + S32(target));
}

// ----------------------------------------------------------------------------------
// Loads and stores

// Code in RAM: ThumbFast fetches each opcode as it executes it, so a store into the two
// halfwords the hardware has already fetched must leave their old opcodes to execute.
static bool CodeWritable;  // the code window is RAM
static bool AheadHeld;     // a store reached them: Held has the opcodes to execute
static uint32_t Held[2];   // the opcodes at R15 + 2 and R15 + 4 before the store

// The code the loops fetch from. Kept outside their frames: fewer registers to save
// around each handler call.
static CodeWindow Window;

// Before a store of up to 4 bytes at `address`.
static inline void GuardAhead(uint32_t address) {
  if (!CodeWritable || AheadHeld) return;
  const uint32_t pc = GBA_CPUState.R[15];
  if ((address >> 24) != (pc >> 24)) return;
  // Offsets within the region's mirror: the store starts within the two halfwords
  // or less than a word before them.
  const uint32_t mask = Window.mask;
  if (((address - (pc + 2)) & mask) >= 4 && (((pc + 2) - address) & mask) >= 4) return;
  Held[0] = WindowFetch16(Window, pc + 2);
  Held[1] = WindowFetch16(Window, pc + 4);
  AheadHeld = true;
}

// A data access: whether the loop must look at the cartridge bus, an exit request or
// a store into the code ahead after this instruction.
static inline int Checked(int clocks) {
  return (GBA_GamePakBusUsed | GBA_CPUExitRequest | AheadHeld) ? clocks | kCheck : clocks;
}

// What the loads take their fetch's clocks from, and what their full accessors need
// of the machine. The table's builds run where the state is current (ThumbCareful);
// ThumbFast's (FastAccess) are handed its locals and store them only on the way to
// the full accessors (Publish): R15 (the open bus), the clocks left and the fetch's
// clocks (the devices' place in the slice), CodeCost (the accessors' charges).
struct TableAccess {
  uint32_t Pc() const { return GBA_CPUState.R[15]; }
  int Fetch() const { return F16I(); }
  void Publish() const {}
};
struct FastAccess {
  uint32_t pc;
  int left;   // the clocks left before the instruction
  bool own;   // the loop charges the fetches (the buffer is on): `fetch` is its cost
  int fetch;  // (else CodeCost, with FetchBug, stands)
  uint32_t Pc() const { return pc; }
  int Fetch() const { return own ? fetch : F16I(); }
  void Publish() const {
    GBA_CPUState.R[15] = pc;
    GBA_CPUClocksLeft = left;
    if (own) GBA_CPUFetchClocks = CodeCost = fetch;
  }
};

// ThumbFast's builds of the loads (`rom`) read plain ROM (GBA_RomData) in line too and
// leave the cartridge bus to the loop: it breaks the next fetch's sequence and ends the
// prefetch buffer's run as a data access on the bus does, without a mark's general
// path. Nothing else can need a look: ThumbFast starts no instruction with an exit
// requested or a store's opcodes held (the marks of the instruction that did so stop
// it or take them first), and a read of the ROM copy does neither.
static inline int RomRead(int clocks) { return clocks | kRomData; }

static inline uint32_t RegisterOffsetAddress(uint32_t op) {
  return Low(op, 3) + GBA_CPUState.R[(op >> 6) & 7];
}

// Each load and store takes work RAM in line, calling nothing (so the loop saves no
// registers around it); any other address goes through the out-of-line build with the
// full accessors. Both charge the same clocks.
[[gnu::noinline]] static int StoreWordAny(uint32_t address, uint32_t value) {
  GuardAhead(address & ~3u);
  GBA_MemWrite32(address, value);
  return Checked(CodeN16() + N32(address));
}
[[gnu::noinline]] static int StoreHalfAny(uint32_t address, uint32_t value) {
  GuardAhead(address & ~1u);
  GBA_MemWrite16(address, (uint16_t)value);
  return Checked(CodeN16() + N16(address));
}
[[gnu::noinline]] static int StoreByteAny(uint32_t address, uint32_t value) {
  GuardAhead(address & ~1u);  // some areas take a byte as a halfword
  GBA_MemWrite8(address, (uint8_t)value);
  return Checked(CodeN16() + N16(address));
}
[[gnu::noinline]] static int LoadWordAny(uint32_t& rd, uint32_t address) {
  rd = GBA_MemRead32(address);
  return Checked(F16I() + N32(address) + 1);
}
[[gnu::noinline]] static int LoadHalfAny(uint32_t& rd, uint32_t address) {
  uint32_t v = GBA_MemRead16(address & ~1u);
  rd = (address & 1) ? Ror32(v, 8) : v;
  return Checked(F16I() + N16(address) + 1);
}
[[gnu::noinline]] static int LoadByteAny(uint32_t& rd, uint32_t address) {
  rd = GBA_MemRead8(address);
  return Checked(F16I() + N16(address) + 1);
}

[[gnu::always_inline]] static inline int StoreWord(uint32_t address, uint32_t value) {
  uint8_t* p = GBA_WorkRam(address, 4);
  if (!p) return StoreWordAny(address, value);
  GuardAhead(address & ~3u);
  GBA_MemEffects++;
  memcpy(p, &value, 4);
  return Checked(CodeN16() + N32(address));
}
[[gnu::always_inline]] static inline int StoreHalf(uint32_t address, uint32_t value) {
  uint8_t* p = GBA_WorkRam(address, 2);
  if (!p) return StoreHalfAny(address, value);
  GuardAhead(address & ~1u);
  GBA_MemEffects++;
  const uint16_t v = (uint16_t)value;
  memcpy(p, &v, 2);
  return Checked(CodeN16() + N16(address));
}
[[gnu::always_inline]] static inline int StoreByte(uint32_t address, uint32_t value) {
  uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) return StoreByteAny(address, value);
  GuardAhead(address & ~1u);
  GBA_MemEffects++;
  *p = (uint8_t)value;
  return Checked(CodeN16() + N16(address));
}
template <bool rom = false, typename A = TableAccess>
[[gnu::always_inline]] static inline int LoadWord(uint32_t& rd, uint32_t address, const A& a = A()) {
  const uint8_t* p = GBA_WorkRam(address, 4);
  if (!p) {
    if constexpr (rom) {
      if (const uint8_t* q = GBA_RomData(address, 4)) {
        GBA_MemReads++;
        uint32_t v;
        memcpy(&v, q, 4);
        rd = std::rotr(v, (int)(8 * (address & 3)));
        return RomRead(a.Fetch() + N32(address) + 1);
      }
    }
    a.Publish();
    return LoadWordAny(rd, address);
  }
  GBA_MemReads++;
  uint32_t v;
  memcpy(&v, p, 4);
  rd = std::rotr(v, (int)(8 * (address & 3)));
  return Checked(a.Fetch() + N32(address) + 1);
}
template <bool rom = false, typename A = TableAccess>
[[gnu::always_inline]] static inline int LoadHalf(uint32_t& rd, uint32_t address, const A& a = A()) {
  const uint8_t* p = GBA_WorkRam(address, 2);
  if (!p) {
    if constexpr (rom) {
      if (const uint8_t* q = GBA_RomData(address, 2)) {
        GBA_MemReads++;
        uint16_t v;
        memcpy(&v, q, 2);
        rd = (address & 1) ? Ror32(v, 8) : v;
        return RomRead(a.Fetch() + N16(address) + 1);
      }
    }
    a.Publish();
    if ((address >> 24) == GBA_REGION_IO) {  // polling: the register without the bus's dispatch
      GBA_MemReads++;
      const uint32_t v = GBA_IORegisterRead16(address & ~1u);
      rd = (address & 1) ? Ror32(v, 8) : v;
      return Checked(a.Fetch() + N16(address) + 1);
    }
    return LoadHalfAny(rd, address);
  }
  GBA_MemReads++;
  uint16_t v;
  memcpy(&v, p, 2);
  rd = (address & 1) ? Ror32(v, 8) : v;
  return Checked(a.Fetch() + N16(address) + 1);
}
template <bool rom = false, typename A = TableAccess>
[[gnu::always_inline]] static inline int LoadByte(uint32_t& rd, uint32_t address, const A& a = A()) {
  const uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) {
    if constexpr (rom) {
      if (const uint8_t* q = GBA_RomData(address, 1)) {
        GBA_MemReads++;
        rd = *q;
        return RomRead(a.Fetch() + N16(address) + 1);
      }
    }
    a.Publish();
    return LoadByteAny(rd, address);
  }
  GBA_MemReads++;
  rd = *p;
  return Checked(a.Fetch() + N16(address) + 1);
}
[[gnu::noinline]] static int LoadSignedByteAny(uint32_t& rd, uint32_t address) {
  rd = (uint32_t)(int32_t)(int8_t)GBA_MemRead8(address);
  return Checked(F16I() + N16(address) + 1);
}
[[gnu::noinline]] static int LoadSignedHalfAny(uint32_t& rd, uint32_t address) {
  rd = (address & 1) ? (uint32_t)(int32_t)(int8_t)GBA_MemRead8(address)
                     : (uint32_t)(int32_t)(int16_t)GBA_MemRead16(address);
  return Checked(F16I() + N16(address) + 1);
}
template <bool rom = false, typename A = TableAccess>
[[gnu::always_inline]] static inline int LoadSignedByte(uint32_t& rd, uint32_t address, const A& a = A()) {
  const uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) {
    if constexpr (rom) {
      if (const uint8_t* q = GBA_RomData(address, 1)) {
        GBA_MemReads++;
        rd = (uint32_t)(int32_t)(int8_t)*q;
        return RomRead(a.Fetch() + N16(address) + 1);
      }
    }
    a.Publish();
    return LoadSignedByteAny(rd, address);
  }
  GBA_MemReads++;
  rd = (uint32_t)(int32_t)(int8_t)*p;
  return Checked(a.Fetch() + N16(address) + 1);
}
// An odd address reads the byte alone, sign-extended.
template <bool rom = false, typename A = TableAccess>
[[gnu::always_inline]] static inline int LoadSignedHalf(uint32_t& rd, uint32_t address, const A& a = A()) {
  const uint8_t* p = GBA_WorkRam(address, 1);
  if (!p) {
    if constexpr (rom) {
      if (const uint8_t* q = GBA_RomData(address, (address & 1) ? 1 : 2)) {
        GBA_MemReads++;
        int16_t v;
        memcpy(&v, q, 2);
        rd = (address & 1) ? (uint32_t)(int32_t)(int8_t)*q : (uint32_t)(int32_t)v;
        return RomRead(a.Fetch() + N16(address) + 1);
      }
    }
    a.Publish();
    return LoadSignedHalfAny(rd, address);
  }
  GBA_MemReads++;
  int16_t v;
  memcpy(&v, p, 2);
  rd = (address & 1) ? (uint32_t)(int32_t)(int8_t)*p : (uint32_t)(int32_t)v;
  return Checked(a.Fetch() + N16(address) + 1);
}

// The loads: the table's builds (Thumb...) and ThumbFast's (Fast...), which take plain
// ROM in line but for the stack's (always RAM). The literal pool's
// word: R15 is even, so the address is word-aligned.
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LoadPcRelative(uint32_t op, const A& a) {
  return LoadWord<rom>(Low(op, 8), ((a.Pc() + 4) & ~3u) + (op & 0xFF) * 4, a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrsbReg(uint32_t op, const A& a) {
  return LoadSignedByte<rom>(Low(op, 0), RegisterOffsetAddress(op), a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrReg(uint32_t op, const A& a) {
  return LoadWord<rom>(Low(op, 0), RegisterOffsetAddress(op), a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrhReg(uint32_t op, const A& a) {
  return LoadHalf<rom>(Low(op, 0), RegisterOffsetAddress(op), a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrbReg(uint32_t op, const A& a) {
  return LoadByte<rom>(Low(op, 0), RegisterOffsetAddress(op), a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrshReg(uint32_t op, const A& a) {
  return LoadSignedHalf<rom>(Low(op, 0), RegisterOffsetAddress(op), a);
}
static inline uint32_t Imm5(uint32_t op) { return (op >> 6) & 31; }
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrImm(uint32_t op, const A& a) {
  return LoadWord<rom>(Low(op, 0), Low(op, 3) + Imm5(op) * 4, a);
}
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrbImm(uint32_t op, const A& a) {
  return LoadByte<rom>(Low(op, 0), Low(op, 3) + Imm5(op), a);
}
// I/O (polling), halfword fields in RAM, and const structures in ROM.
template <bool rom, typename A>
[[gnu::always_inline]] static inline int LdrhImm(uint32_t op, const A& a) {
  return LoadHalf<rom>(Low(op, 0), Low(op, 3) + Imm5(op) * 2, a);
}
template <bool, typename A>
[[gnu::always_inline]] static inline int LdrSp(uint32_t op, const A& a) {
  return LoadWord<false>(Low(op, 8), GBA_CPUState.R[13] + (op & 0xFF) * 4, a);
}
typedef int (*ThumbFastLoad)(uint32_t op, const FastAccess& a);
#define THUMB_LOAD(name)                                                                  \
  static int Thumb##name(uint32_t op) { return name<false>(op, TableAccess()); }        \
  [[gnu::always_inline]] static inline int Fast##name(uint32_t op, const FastAccess& a) { \
    return name<true>(op, a);                                                             \
  }
THUMB_LOAD(LoadPcRelative)
THUMB_LOAD(LdrsbReg)
THUMB_LOAD(LdrReg)
THUMB_LOAD(LdrhReg)
THUMB_LOAD(LdrbReg)
THUMB_LOAD(LdrshReg)
THUMB_LOAD(LdrImm)
THUMB_LOAD(LdrbImm)
THUMB_LOAD(LdrhImm)
THUMB_LOAD(LdrSp)
#undef THUMB_LOAD

static int ThumbStrReg(uint32_t op) { return StoreWord(RegisterOffsetAddress(op), Low(op, 0)); }
static int ThumbStrhReg(uint32_t op) { return StoreHalf(RegisterOffsetAddress(op), Low(op, 0)); }
static int ThumbStrbReg(uint32_t op) { return StoreByte(RegisterOffsetAddress(op), Low(op, 0)); }
static int ThumbStrImm(uint32_t op) { return StoreWord(Low(op, 3) + Imm5(op) * 4, Low(op, 0)); }
[[gnu::always_inline]] static inline int ThumbStrbImm(uint32_t op) { return StoreByte(Low(op, 3) + Imm5(op), Low(op, 0)); }
[[gnu::always_inline]] static inline int ThumbStrhImm(uint32_t op) { return StoreHalf(Low(op, 3) + Imm5(op) * 2, Low(op, 0)); }
static int ThumbStrSp(uint32_t op) { return StoreWord(GBA_CPUState.R[13] + (op & 0xFF) * 4, Low(op, 8)); }

[[gnu::always_inline]] static inline int ThumbAddPc(uint32_t op, ThumbFlags&) {
  Low(op, 8) = ((GBA_CPUState.R[15] + 4) & ~2u) + (op & 0xFF) * 4;
  return 0;
}
[[gnu::always_inline]] static inline int ThumbAddSp(uint32_t op, ThumbFlags&) {
  Low(op, 8) = GBA_CPUState.R[13] + (op & 0xFF) * 4;
  return 0;
}
[[gnu::always_inline]] static inline int ThumbAdjustSp(uint32_t op, ThumbFlags&) {
  uint32_t offset = (op & 0x7F) * 4;
  GBA_CPUState.R[13] += (op & 0x80) ? -offset : offset;
  return 0;
}

// ----------------------------------------------------------------------------------
// Block transfers. An empty list transfers R15 and moves the base by 0x40 (thumb.gba
// 227, 229); with the base in the list LDMIA keeps the loaded value and STMIA stores the
// old base only when it is the lowest register (thumb.gba 230).

static inline uint32_t StoredPc() { return GBA_CPUState.R[15] + 6; }

// The registers in an 8-bit list. A table: without the host's popcount instruction
// (not in the x86-64 baseline) std::popcount is a library call.
static constexpr std::array<uint8_t, 256> kListCounts = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; i++) t[i] = (uint8_t)std::popcount((unsigned)i);
  return t;
}();
static inline int Count(uint32_t list) { return kListCounts[list & 0xFF]; }

static int ThumbPush(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t list = op & 0xFF;
  bool lr = op & 0x100;
  int n = Count(list) + (lr ? 1 : 0);
  int clocks = CodeN16();
  if (n == 0) {
    s.R[13] -= 0x40;
    GuardAhead(s.R[13] & ~3u);
    GBA_MemWrite32Fast(s.R[13] & ~3u, StoredPc());
    return Checked(clocks + N32(s.R[13] + 0x40));
  }
  uint32_t end = s.R[13];
  uint32_t address = s.R[13] - 4 * n;
  s.R[13] = address;
  for (uint32_t l = list; l; l &= l - 1) {  // the registers in ascending order
    GuardAhead(address & ~3u);
    GBA_MemWrite32Fast(address & ~3u, s.R[std::countr_zero(l)]);
    address += 4;
  }
  if (lr) {
    GuardAhead(address & ~3u);
    GBA_MemWrite32Fast(address & ~3u, s.R[14]);
  }
  return Checked(clocks + N32(end) + (n - 1) * S32(end));
}

static int ThumbPop(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t list = op & 0xFF;
  bool pc = op & 0x100;
  int n = Count(list) + (pc ? 1 : 0);
  if (n == 0) {
    uint32_t value = GBA_MemRead32Fast(s.R[13] & ~3u);
    s.R[13] += 0x40;
    JumpThumb(value);
    return kJump | (F16() + N32(s.R[13]) + N16(value) + S16(value) + 1);
  }
  uint32_t address = s.R[13];
  for (uint32_t l = list; l; l &= l - 1) {
    s.R[std::countr_zero(l)] = GBA_MemRead32Fast(address & ~3u);
    address += 4;
  }
  uint32_t end = address + (pc ? 4 : 0);
  if (!pc) {
    s.R[13] = address;
    return Checked(F16I() + 1 + N32(end) + (n - 1) * S32(end));
  }
  uint32_t value = GBA_MemRead32Fast(address & ~3u);
  s.R[13] = address + 4;
  JumpThumb(value);
  // Its own fetch from the code, the refill from the target's region.
  return kJump | (F16() + N32(end) + (n - 1) * S32(end) + N16(value) + S16(value) + 1);
}

static int ThumbStmia(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t rb = (op >> 8) & 7, list = op & 0xFF;
  uint32_t base = s.R[rb];
  int n = Count(list);
  if (n == 0) {
    GuardAhead(base & ~3u);
    GBA_MemWrite32Fast(base & ~3u, StoredPc());
    s.R[rb] = base + 0x40;
    return Checked(CodeN16() + N32(base + 0x40));
  }
  uint32_t moved = base + 4 * n, address = base;
  bool first = true;
  for (uint32_t l = list; l; l &= l - 1) {
    const uint32_t i = std::countr_zero(l);
    uint32_t value = (i == rb && !first) ? moved : s.R[i];
    GuardAhead(address & ~3u);
    GBA_MemWrite32Fast(address & ~3u, value);
    address += 4;
    first = false;
  }
  s.R[rb] = moved;
  return Checked(CodeN16() + N32(moved) + (n - 1) * S32(moved));
}

static int ThumbLdmia(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t rb = (op >> 8) & 7, list = op & 0xFF;
  uint32_t base = s.R[rb];
  int n = Count(list);
  if (n == 0) {
    uint32_t value = GBA_MemRead32Fast(base & ~3u);
    s.R[rb] = base + 0x40;
    JumpThumb(value);
    return kJump | (F16() + 1 + N32(base + 0x40) + N16(value) + S16(value));
  }
  uint32_t moved = base + 4 * n, address = base;
  for (uint32_t l = list; l; l &= l - 1) {
    s.R[std::countr_zero(l)] = GBA_MemRead32Fast(address & ~3u);
    address += 4;
  }
  if (!(list & (1u << rb))) s.R[rb] = moved;
  return Checked(F16I() + 1 + N32(moved) + (n - 1) * S32(moved));
}

// ----------------------------------------------------------------------------------
// Branches

template <uint32_t cond>
static int ThumbBranchConditional(uint32_t op) {
  if (!ConditionPassed(cond)) return F16();
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t target = s.R[15] + 4 + ((uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1);
  if (target == s.R[15]) GBA_CPUIdleLoop = true;
  JumpThumb(target);
  return kJump | (F16() + N16(target) + S16(target));
}

static int ThumbBranch(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t target = s.R[15] + 4 + ((uint32_t)((int32_t)(op << 21) >> 20));
  if (target == s.R[15]) GBA_CPUIdleLoop = true;
  JumpThumb(target);
  return kJump | (F16() + N16(target) + S16(target));
}

[[gnu::always_inline]] static inline int ThumbBranchLinkHigh(uint32_t op, ThumbFlags&) {
  GBA_CPURegisters& s = GBA_CPUState;
  s.R[14] = s.R[15] + 4 + ((uint32_t)((int32_t)(op << 21) >> 9));
  return 0;
}

static int ThumbBranchLinkLow(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t target = s.R[14] + (op & 0x7FF) * 2;
  s.R[14] = (s.R[15] + 2) | 1;
  JumpThumb(target);
  return kJump | (F16() + N16(target) + S16(target));
}

// ----------------------------------------------------------------------------------
// Exceptions and software interrupts: both return to the run loop at once.

static int ThumbUndefined(uint32_t) {
  GBA_CPURegisters& s = GBA_CPUState;
  Debug_DebugMsg("Undefined instruction.\r\nTHUMB: [0x%08X]=0x%04X", s.R[15], GBA_MemRead16(s.R[15]));
  s.R[15] += 2;
  GBA_CPUEnterException(GBA_EXCEPTION_UNDEFINED_THUMB);
  s.R[15] -= 2;
  return kLeave | kJump | (GBA_Cost16N(0) + GBA_Cost16S(0) + 1);
}

static int ThumbSoftwareInterrupt(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  int number = op & 0xFF;
  if (GBA_BiosPresent || number == 4 || number == 5) {
    if (!GBA_BiosPresent && number == 5) s.R[0] = s.R[1] = 1;
    int clocks = F16() + GBA_Cost16N(0) + GBA_Cost16S(0);
    s.R[15] += 2;
    GBA_CPUEnterException(GBA_EXCEPTION_SWI_THUMB);
    s.R[15] -= 2;
    return kLeave | kJump | clocks;
  }
  GBA_SWI(number);
  // The reset functions continue in ARM state with R15 = target - 4.
  if (!s.ThumbState) s.R[15] += 2;
  return kLeave | kJump | (int)GBA_SWI_HLE_CLOCKS;
}

// ----------------------------------------------------------------------------------
// Decoding on opcode bits 8-15

static constexpr ThumbHandler DecodeThumb(uint32_t high) {
  if (high < 0x08) return OnState<ThumbShiftImm<0>>;  // LSL, LSR, ASR #imm5
  if (high < 0x10) return OnState<ThumbShiftImm<1>>;
  if (high < 0x18) return OnState<ThumbShiftImm<2>>;
  if (high < 0x20) {  // ADD, SUB register or #imm3
    constexpr ThumbHandler by_form[4] = {OnState<ThumbAddSub<false, false>>, OnState<ThumbAddSub<false, true>>,
                                         OnState<ThumbAddSub<true, false>>, OnState<ThumbAddSub<true, true>>};
    return by_form[(high >> 1) & 3];
  }
  if (high < 0x28) return OnState<ThumbMovImm>;
  if (high < 0x30) return OnState<ThumbCmpImm>;
  if (high < 0x38) return OnState<ThumbAddImm>;
  if (high < 0x40) return OnState<ThumbSubImm>;
  if (high < 0x44) return ThumbUndefined;  // the ALU forms, decoded by DecodeThumbIndex
  if (high == 0x44) return ThumbHiAdd;
  if (high == 0x45) return OnState<ThumbHiCmp>;
  if (high == 0x46) return ThumbHiMov;
  if (high == 0x47) return ThumbBranchExchange;
  if (high < 0x50) return ThumbLoadPcRelative;
  if (high < 0x60) {
    constexpr ThumbHandler by_op[8] = {ThumbStrReg,    ThumbStrhReg,   ThumbStrbReg,   ThumbLdrsbReg,
                                       ThumbLdrReg, ThumbLdrhReg, ThumbLdrbReg, ThumbLdrshReg};
    return by_op[(high >> 1) & 7];
  }
  if (high < 0x68) return ThumbStrImm;
  if (high < 0x70) return ThumbLdrImm;
  if (high < 0x78) return ThumbStrbImm;
  if (high < 0x80) return ThumbLdrbImm;
  if (high < 0x88) return ThumbStrhImm;
  if (high < 0x90) return ThumbLdrhImm;
  if (high < 0x98) return ThumbStrSp;
  if (high < 0xA0) return ThumbLdrSp;
  if (high < 0xA8) return OnState<ThumbAddPc>;
  if (high < 0xB0) return OnState<ThumbAddSp>;
  if (high == 0xB0) return OnState<ThumbAdjustSp>;
  if (high == 0xB4 || high == 0xB5) return ThumbPush;
  if (high == 0xBC || high == 0xBD) return ThumbPop;
  if (high == 0xBE) return ThumbStall;
  if (high < 0xC0) return ThumbUndefined;
  if (high < 0xC8) return ThumbStmia;
  if (high < 0xD0) return ThumbLdmia;
  if (high < 0xDE) {
    constexpr ThumbHandler by_cond[14] = {
        ThumbBranchConditional<0x0>, ThumbBranchConditional<0x1>, ThumbBranchConditional<0x2>,
        ThumbBranchConditional<0x3>, ThumbBranchConditional<0x4>, ThumbBranchConditional<0x5>,
        ThumbBranchConditional<0x6>, ThumbBranchConditional<0x7>, ThumbBranchConditional<0x8>,
        ThumbBranchConditional<0x9>, ThumbBranchConditional<0xA>, ThumbBranchConditional<0xB>,
        ThumbBranchConditional<0xC>, ThumbBranchConditional<0xD>};
    return by_cond[high & 15];
  }
  if (high == 0xDE) return ThumbUndefined;
  if (high == 0xDF) return ThumbSoftwareInterrupt;
  if (high < 0xE8) return ThumbBranch;
  if (high < 0xF0) return ThumbStall;
  if (high < 0xF8) return OnState<ThumbBranchLinkHigh>;
  return ThumbBranchLinkLow;
}

template <size_t... i>
static constexpr std::array<ThumbHandler, 16> BuildAluForms(std::index_sequence<i...>) {
  return {OnState<ThumbAlu<i>>...};
}
static constexpr std::array<ThumbHandler, 16> kThumbAluForms = BuildAluForms(std::make_index_sequence<16>());

// The table's index is opcode bits 6-15: bits 8-15 choose the format, bits 6-9 the
// ALU operation.
static constexpr ThumbHandler DecodeThumbIndex(uint32_t index) {
  const uint32_t high = index >> 2;
  if (high >= 0x40 && high < 0x44) return kThumbAluForms[index & 15];
  return DecodeThumb(high);
}

static constexpr std::array<ThumbHandler, 1024> kThumbTable =
    BuildHandlerTable<ThumbHandler, 1024>(DecodeThumbIndex);

// Code region, its fetch cost and the sequential flag for the instruction at pc.
static inline void Sequence(bool sequential) {
  GBA_SequentialFetch = sequential;
  CodeCost = GBA_FetchCost16(CodeRegion, sequential);
  FetchBug = GBA_IsRomRegion(CodeRegion) && !GBA_PrefetchEnabled && sequential
                 ? GBA_Cost16N(CodeRegion) - GBA_Cost16S(CodeRegion)
                 : 0;
  GBA_CPUFetchClocks = CodeCost + FetchBug;  // a load's or a store's fetch (a store's is N)
}

// The code window can run in ThumbFast: ROM or RAM, with no BIOS latch to follow and
// no one-instruction window.
static bool CodeFast;

// ThumbFast's mirror of the window (DirectAt): it serves the next slices for as long as
// the window stays, so a new window empties it.
static uintptr_t DirectStart, DirectSpan;  // host-width, as ThumbFast's pc
static uintptr_t Direct;

static inline void EnterCode(CodeWindow& w, uint32_t pc, bool sequential, bool same_window = false) {
  if (!same_window) {
    w = CodeWindowAt(pc, 4);
    DirectSpan = 0;
  }
  CodeRegion = GBA_Region(pc);
  CodeJump = GBA_Cost16N(CodeRegion) + GBA_Cost16S(CodeRegion);
  CodeStoreFetch = GBA_Cost16N(CodeRegion);
  CodePrefetch = GBA_IsRomRegion(CodeRegion) && GBA_PrefetchEnabled;
  CodeWritable = CodeRegion == GBA_REGION_EWRAM || CodeRegion == GBA_REGION_IWRAM ||
                 CodeRegion == GBA_REGION_PALETTE || CodeRegion == GBA_REGION_OAM;
  CodeFast = w.base && !w.bios && (CodeWritable || GBA_IsRomRegion(CodeRegion));
  Sequence(sequential);
}

// ThumbFast keeps the prefetch buffer banked (cpu.h), which takes it in the form the
// fetches leave it in; one loaded in another form runs in ThumbCareful until it is.
static inline bool FastTakesTheBuffer(uint32_t pc) {
  const GBA_PrefetchBuffer& p = GBA_Prefetch;
  return !CodePrefetch || !p.valid || p.next != pc || GBA_PrefetchBankable(p, GBA_Cost16S(CodeRegion));
}

// The sequence of the instruction at pc, reached in order: a data access to the
// cartridge breaks it, and the cartridge takes a first access at the start of every
// 128 KB block.
static inline void FollowOn(uint32_t pc) {
  const bool sequential = !GBA_GamePakBusUsed && (pc & 0x1FFFF) != 0;
  GBA_GamePakBusUsed = false;
  if (sequential != GBA_SequentialFetch) Sequence(sequential);
}

// What reads of the BIOS return while it executes Thumb code: the word fetched with
// the opcode two ahead.
static inline uint32_t BiosLatch(const CodeWindow& w, uint32_t pc) {
  if (!w.base) return GBA_MemPeek32((pc + 4) & ~3u);
  uint32_t v;
  memcpy(&v, w.base + (((pc + 4) & ~3u) & w.mask), 4);
  return v;
}

// The loop for everything ThumbFast does not run: the BIOS, one-instruction windows
// (with the prefetch buffer on or off), and opcodes held in the pipeline that memory
// no longer has. It keeps the pipeline itself, fetching two ahead before each
// instruction, and returns with `switched` set when the code needs the other loop;
// the pipeline is then in the record, in step with R15.
template <bool prefetch>
static int ThumbCareful(int clocks, bool& switched) {
  GBA_CPURegisters& s = GBA_CPUState;
  CodeWindow& w = Window;
  uint32_t pc = s.R[15];
  uint32_t next = s.Pipeline[0], after = s.Pipeline[1];  // opcodes at pc and pc + 2
  while (clocks > 0) {
    if (GBA_CPUExitRequest) {
      GBA_CPUExitRequest = false;
      break;
    }
    GBA_CPUClocksLeft = clocks;  // where accesses of this instruction happen (cpu.h)
    if (pc - w.start >= w.span) {
      EnterCode(w, pc, GBA_SequentialFetch);
      if (CodePrefetch != prefetch) {
        switched = true;
        break;
      }
    }
    if (CodeFast && next == WindowFetch16(w, pc) && after == WindowFetch16(w, pc + 2) &&
        (!prefetch || FastTakesTheBuffer(pc))) {
      switched = true;  // the pipeline is what memory holds
      break;
    }
    // The fetch two ahead happens before the instruction executes.
    const uint32_t op = next;
    next = after;
    after = WindowFetchAhead16(w, pc + 4);
    if (w.bios) GBA_BiosLastOpcode = BiosLatch(w, pc);
    s.GBA_PreviousPC = pc;  // the timers place an access by it (GBA_CPUSliceClocks)
    if (prefetch) GBA_CPUFetchClocks = CodeCost = GBA_PrefetchFetch(pc, 1, GBA_SequentialFetch);
    const int result = kThumbTable[op >> 6](op);
    const int used = result & kClocks;
    AheadHeld = false;  // this loop's pipeline already holds them
    clocks -= used;
    if (prefetch) GBA_PrefetchAfter(used);
    if (!(result & kJump)) {
      pc += 2;
      s.R[15] = pc;
      FollowOn(pc);
      continue;
    }
    // A jump, a program counter write, or an instruction after which the run loop looks
    // at the machine (exceptions, software interrupts, a change of state).
    s.R[15] = (s.R[15] + 2) & ~1u;
    if (result & kLeave) {
      // The code that follows (the other state, an exception vector) has its refill
      // charged: its first fetch is in sequence.
      s.GBA_PreviousPC = s.R[15] - (s.ThumbState ? 2 : 4);
      GBA_GamePakBusUsed = false;
      GBA_CPUFlushPipeline();
      return clocks;
    }
    const uint32_t from = pc;
    pc = s.R[15];
    if (pc <= from && from - pc <= IDLE_LOOP_BYTES) clocks = IdleLoopCheck(from, pc, clocks);
    // The jump charged the refill; the target's own fetch follows it in sequence.
    GBA_GamePakBusUsed = false;
    // A jump inside a window keeps it: the region, and with it the costs, stay (a
    // WAITCNT write ends the slice), so only a change of sequence recomputes them. A
    // one-instruction window (null base) is entered again for its copy of the opcode.
    if (w.base && pc - w.start < w.span) {
      if (prefetch || !GBA_SequentialFetch) Sequence(true);
      if (prefetch) GBA_PrefetchRestart(pc);  // the loop's form is its window's
      next = WindowFetch16(w, pc);
      after = WindowFetch16(w, pc + 2);
      continue;
    }
    EnterCode(w, pc, true);
    if (CodePrefetch) GBA_PrefetchRestart(pc);
    next = WindowFetch16(w, pc);
    after = WindowFetch16(w, pc + 2);
    if (CodePrefetch != prefetch) {
      switched = true;
      break;
    }
  }
  s.Pipeline[0] = next;
  s.Pipeline[1] = after;
  s.PipelineTag = pc | 1;
  return clocks;
}

// ThumbFast fetches within one mirror of its window at a time, where the opcode at pc
// is at Direct + pc with no mask to apply. Every fast window starts on a mirror.
static inline void DirectAt(uint32_t pc) {
  const uint32_t mirror = pc & ~Window.mask;
  const uint32_t start = mirror > Window.start ? mirror : Window.start;
  const uint32_t window_end = Window.start + Window.span, mirror_end = mirror + Window.mask + 1;
  DirectStart = start;
  DirectSpan = (window_end < mirror_end ? window_end : mirror_end) - start;
  Direct = (uintptr_t)Window.base + (start & Window.mask) - start;
}
// Where ThumbFast must next look before an instruction: the end of the window, the
// next 128 KB block, or after an instruction fetched out of sequence, the next one.
static inline uint32_t FastEnd(uint32_t pc) {
  if (!GBA_SequentialFetch) return pc + 2;
  const uint32_t block = (pc | 0x1FFFF) + 1, window = DirectStart + DirectSpan;
  return block < window ? block : window;
}

// The forms ThumbFast runs in line (all but the rare ones), each with its own copy of
// the dispatch, so the host predicts what follows each form on its own; form 0 calls
// through kThumbTable. `marks`: the form may return a mark; `access`: it may access
// memory, so the devices need the CPU's place in the slice.
struct InlineForm {
  ThumbHandler handler;
  bool marks, access;
  bool pc;                  // reads R15 (stored by the loop for such forms and before a lean build's
                            // full handler, kFull; loads are handed it)
  bool branch;              // B or B<cond>: a mark is a jump, most often within the window
  ThumbLeanHandler lean = nullptr;   // the lean build, on the loop's CPSR word
  ThumbFastLoad load = nullptr;      // a load's build on the loop's locals (FastAccess)
  bool rom = false;                  // it reads plain ROM in line (kRomData)
};
static constexpr InlineForm kInlineForms[] = {{nullptr, true, true, true, false},
                                              {OnState<ThumbShiftImm<0>>, false, false, false, false, ThumbShiftImm<0>},
                                              {OnState<ThumbShiftImm<1>>, false, false, false, false, ThumbShiftImm<1>},
                                              {OnState<ThumbShiftImm<2>>, false, false, false, false, ThumbShiftImm<2>},
                                              {OnState<ThumbAddSub<false, false>>, false, false, false, false, ThumbAddSub<false, false>},
                                              {OnState<ThumbAddSub<false, true>>, false, false, false, false, ThumbAddSub<false, true>},
                                              {OnState<ThumbAddSub<true, false>>, false, false, false, false, ThumbAddSub<true, false>},
                                              {OnState<ThumbAddSub<true, true>>, false, false, false, false, ThumbAddSub<true, true>},
                                              {OnState<ThumbMovImm>, false, false, false, false, ThumbMovImm},
                                              {OnState<ThumbCmpImm>, false, false, false, false, ThumbCmpImm},
                                              {OnState<ThumbAddImm>, false, false, false, false, ThumbAddImm},
                                              {OnState<ThumbSubImm>, false, false, false, false, ThumbSubImm},
                                              {OnState<ThumbAlu<0>>, false, false, false, false, ThumbAlu<0>},
                                              {OnState<ThumbAlu<1>>, false, false, false, false, ThumbAlu<1>},
                                              {OnState<ThumbAlu<2>>, false, false, false, false, ThumbAlu<2>},
                                              {OnState<ThumbAlu<3>>, false, false, false, false, ThumbAlu<3>},
                                              {OnState<ThumbAlu<4>>, false, false, false, false, ThumbAlu<4>},
                                              {OnState<ThumbAlu<5>>, false, false, false, false, ThumbAlu<5>},
                                              {OnState<ThumbAlu<6>>, false, false, false, false, ThumbAlu<6>},
                                              {OnState<ThumbAlu<7>>, false, false, false, false, ThumbAlu<7>},
                                              {OnState<ThumbAlu<8>>, false, false, false, false, ThumbAlu<8>},
                                              {OnState<ThumbAlu<9>>, false, false, false, false, ThumbAlu<9>},
                                              {OnState<ThumbAlu<10>>, false, false, false, false, ThumbAlu<10>},
                                              {OnState<ThumbAlu<11>>, false, false, false, false, ThumbAlu<11>},
                                              {OnState<ThumbAlu<12>>, false, false, false, false, ThumbAlu<12>},
                                              {OnState<ThumbAlu<13>>, false, false, false, false, ThumbAlu<13>},
                                              {OnState<ThumbAlu<14>>, false, false, false, false, ThumbAlu<14>},
                                              {OnState<ThumbAlu<15>>, false, false, false, false, ThumbAlu<15>},
                                              {ThumbHiAdd, false, false, false, false, ThumbHiAddLean<0>},
                                              {OnState<ThumbHiCmp>, false, false, true, false, ThumbHiCmp},
                                              {ThumbHiMov, false, false, false, false, ThumbHiMovLean<0>},
                                              {ThumbBranchConditional<0>, true, false, true, true},
                                              {ThumbBranchConditional<1>, true, false, true, true},
                                              {ThumbBranchConditional<2>, true, false, true, true},
                                              {ThumbBranchConditional<3>, true, false, true, true},
                                              {ThumbBranchConditional<4>, true, false, true, true},
                                              {ThumbBranchConditional<5>, true, false, true, true},
                                              {ThumbBranchConditional<6>, true, false, true, true},
                                              {ThumbBranchConditional<7>, true, false, true, true},
                                              {ThumbBranchConditional<8>, true, false, true, true},
                                              {ThumbBranchConditional<9>, true, false, true, true},
                                              {ThumbBranchConditional<10>, true, false, true, true},
                                              {ThumbBranchConditional<11>, true, false, true, true},
                                              {ThumbBranchConditional<12>, true, false, true, true},
                                              {ThumbBranchConditional<13>, true, false, true, true},
                                              {ThumbBranch, true, false, true, true},
                                              {OnState<ThumbBranchLinkHigh>, false, false, true, false, ThumbBranchLinkHigh},
                                              {ThumbBranchLinkLow, true, false, true, false},
                                              {ThumbLoadPcRelative, true, true, true, false, nullptr, FastLoadPcRelative, true},
                                              {ThumbStrReg, true, true, true, false},
                                              {ThumbStrhReg, true, true, true, false},
                                              {ThumbStrbReg, true, true, true, false},
                                              {ThumbLdrsbReg, true, true, true, false, nullptr, FastLdrsbReg, true},
                                              {ThumbLdrReg, true, true, true, false, nullptr, FastLdrReg, true},
                                              {ThumbLdrhReg, true, true, true, false, nullptr, FastLdrhReg, true},
                                              {ThumbLdrbReg, true, true, true, false, nullptr, FastLdrbReg, true},
                                              {ThumbLdrshReg, true, true, true, false, nullptr, FastLdrshReg, true},
                                              {ThumbStrImm, true, true, true, false},
                                              {ThumbLdrImm, true, true, true, false, nullptr, FastLdrImm, true},
                                              {ThumbStrbImm, true, true, true, false},
                                              {ThumbLdrbImm, true, true, true, false, nullptr, FastLdrbImm, true},
                                              {ThumbStrhImm, true, true, true, false},
                                              {ThumbLdrhImm, true, true, true, false, nullptr, FastLdrhImm, true},
                                              {ThumbStrSp, true, true, true, false},
                                              {ThumbLdrSp, true, true, true, false, nullptr, FastLdrSp},
                                              {ThumbPush, true, true, true, false},
                                              {ThumbPop, true, true, true, false},
                                              {ThumbStmia, true, true, true, false},
                                              {ThumbLdmia, true, true, true, false},
                                              {OnState<ThumbAddPc>, false, false, true, false, ThumbAddPc},
                                              {OnState<ThumbAddSp>, false, false, false, false, ThumbAddSp},
                                              {OnState<ThumbAdjustSp>, false, false, false, false, ThumbAdjustSp},
                                              {ThumbHiAdd, false, false, true, false, ThumbHiAddLean<1>},
                                              {ThumbHiAdd, true, false, false, false, ThumbHiAddLean<2>},
                                              {ThumbHiAdd, true, false, true, false, ThumbHiAddLean<3>},
                                              {ThumbHiMov, false, false, true, false, ThumbHiMovLean<1>},
                                              {ThumbHiMov, true, false, false, false, ThumbHiMovLean<2>},
                                              {ThumbHiMov, true, false, true, false, ThumbHiMovLean<3>}};
static constexpr size_t kInlineFormCount = sizeof kInlineForms / sizeof kInlineForms[0];

// The form of the handler at each index of kThumbTable (0 when it has none); the
// high-register add and move by their H1 and H2 bits (the index's low two).
enum : size_t { kHiAddForm = 28, kHiMovForm = 30, kHiAddForms = 72, kHiMovForms = 75 };
static_assert(kInlineForms[kHiAddForm].handler == ThumbHiAdd && kInlineForms[kHiAddForms + 2].handler == ThumbHiAdd &&
              kInlineForms[kHiMovForm].handler == ThumbHiMov && kInlineForms[kHiMovForms + 2].handler == ThumbHiMov &&
              kInlineFormCount == kHiMovForms + 3);
static size_t FormOf(uint32_t index) {
  const uint32_t high = index >> 2, h = index & 3;
  if (high == 0x44) return h ? kHiAddForms + h - 1 : kHiAddForm;
  if (high == 0x46) return h ? kHiMovForms + h - 1 : kHiMovForm;
  for (size_t k = 1; k < kInlineFormCount; k++)
    if (kInlineForms[k].handler == kThumbTable[index]) return k;
  return 0;
}

// The opcode at pc (always even here) within DirectStart and DirectSpan.
static inline uint32_t Fetch(uintptr_t direct, uintptr_t pc) {
  uint16_t op;
  memcpy(&op, reinterpret_cast<const uint8_t*>(direct + pc), 2);
  return op;
}

// The loop for a window of ROM or RAM: each opcode is fetched as it executes, which
// gives what the pipeline would hold, as nothing writes ROM and GuardAhead catches a
// store into RAM already fetched. What ThumbCareful checks after every instruction is
// left here to the marks the handlers return and to the window's end.
// `prefetch`: ROM with the prefetch buffer on. The buffer is held in locals for the
// slice: each fetch and the read-ahead after each instruction are charged as
// GBA_PrefetchFetch and GBA_PrefetchAfter charge them, and it is stored back before the
// loop returns. Nothing the handlers call reads it; a WAITCNT write, which empties it,
// ends the slice and is seen by GBA_PrefetchFlushes.
static uintptr_t FastResume, FastLimit;  // ThumbFast's `resume` and `end`
// The flags a slice stopped with and the CPSR word made of them: the next slice takes
// them back as they were while the word is the same (most often nothing between slices
// writes the CPSR).
static uint32_t FastWord;
static ThumbFlags FastFlags(0);
static int FastS16, FastW;               // and its `s16` and `w`
template <bool prefetch>
static int ThumbFast(int clocks, bool& switched) {
  static const void* const kLabels[kInlineFormCount] = {
      &&f0,  &&f1,  &&f2,  &&f3,  &&f4,  &&f5,  &&f6,  &&f7,  &&f8,  &&f9,  &&f10, &&f11, &&f12, &&f13, &&f14,
      &&f15, &&f16, &&f17, &&f18, &&f19, &&f20, &&f21, &&f22, &&f23, &&f24, &&f25, &&f26, &&f27, &&f28, &&f29,
      &&f30, &&f31, &&f32, &&f33, &&f34, &&f35, &&f36, &&f37, &&f38, &&f39, &&f40, &&f41, &&f42, &&f43, &&f44,
      &&f45, &&f46, &&f47, &&f48, &&f49, &&f50, &&f51, &&f52, &&f53, &&f54, &&f55, &&f56, &&f57, &&f58, &&f59,
      &&f60, &&f61, &&f62, &&f63, &&f64, &&f65, &&f66, &&f67, &&f68, &&f69, &&f70, &&f71, &&f72, &&f73, &&f74, &&f75, &&f76, &&f77};
  // The labels by the table's index, one load per dispatch: short enough for the
  // compiler to give each form its own copy.
  static const void* dispatch[1024];
  if (!dispatch[0])
    for (uint32_t k = 0; k < 1024; k++) dispatch[k] = kLabels[FormOf(k)];
  GBA_CPURegisters& s = GBA_CPUState;
  // pc and from are host-width (below 2^32, wrapped where they are computed), so the
  // fetch indexes with them as they are.
  uintptr_t pc = s.R[15];
  if (pc - DirectStart >= DirectSpan) DirectAt(pc);  // else the last slice's serves
  uintptr_t direct = Direct;
  // Where the loop must next look before an instruction (FastEnd), and `end`, the
  // same but for the instruction after a ROM load taken in line (rom_data): fetched as a
  // first access, the sequence is looked at again after it. `resume`, read only
  // there, is kept outside the frame, and so is `end` with the buffer on (a compare's
  // operand): the registers are better spent on `direct` and the dispatch table (the
  // build without the buffer has one to spare, and does better with `end` in one).
  uintptr_t& resume = FastResume;
  uintptr_t end_here;
  uintptr_t& end = prefetch ? FastLimit : end_here;
  resume = FastEnd(pc);
  end = resume;
  uint32_t op;
  uintptr_t from;
  int result;
  // The flags, written back into the CPSR (PUT_FLAGS) before anything else can look at
  // it: the table's and the full handlers, the idle-loop check, and the loop's return.
  ThumbFlags flags = s.CPSR == FastWord ? FastFlags : ThumbFlags(s.CPSR);
  // With the buffer on: the window's sequential halfword cost and the buffer. In
  // straight code it is banked (cpu.h): `bank` as the last read-ahead left it, before
  // the next fetch, which costs GBA_PrefetchBankedFetch(bank, s16) and leaves
  // `after` = bank - s16. A fetch that is a first access (N clocks) is the bank s16 - N,
  // below 0: it costs N and leaves -N. pf holds whether the buffer is valid and, set
  // (NEXT_AT) where the loop leaves straight code, its next address (in straight code
  // always pc). The fields go back to pf, and pf to GBA_Prefetch, before the loop
  // returns; the caller runs ThumbCareful for a buffer not in bankable form
  // (FastTakesTheBuffer).
  // Straight code counts the clocks as `left`: clocks + bank with the buffer on (clocks
  // without), so the slice ends when left <= bank. A form whose clocks are its fetch
  // (cost) leaves the bank bank - s16 + cost = max(bank - (s16 - 1), 0), below the cap,
  // and takes exactly s16 from `left`; the others work the read-ahead out in full.
  // Outside straight code the loop works on `clocks`, `bank` and `after`.
  GBA_PrefetchBuffer pf;
  if constexpr (prefetch) pf = GBA_Prefetch;
  // s16 and w = s16 - 1 (what a fetch alone takes from the bank) are kept outside the
  // frame too: compares' and subtractions' operands, a register the more for `direct`.
  int& s16 = FastS16;
  int& w = FastW;
  if constexpr (prefetch) {
    s16 = GBA_Cost16S(CodeRegion);
    w = s16 - 1;
  }
  int bank = 0, after = 0, left = 0;
  const uint32_t flushes = GBA_PrefetchFlushes;
  if constexpr (prefetch) {
    if (pf.valid && pf.next == pc)
      bank = GBA_PrefetchBanked(pf, s16);
    else
      pf.valid = false;  // the first fetch is a first access either way
  }
  if (clocks <= 0) goto stop_kept;
  if (GBA_CPUExitRequest) {
    GBA_CPUExitRequest = false;
    goto stop_kept;
  }
  goto dispatch;

#define PUT_FLAGS() s.CPSR = flags.Word(s.CPSR)
// IdleLoopCheck after a backward jump from `from` to pc, the CPSR written back only for
// the part of it that compares the registers (its first test needs none).
#define IDLE_CHECK()                                            \
  if (GBA_MemReads != GBA_IdleLoopReads || pc == from) {        \
    PUT_FLAGS();                                                \
    clocks = IdleLoopCheck((uint32_t)from, (uint32_t)pc, clocks); \
  }
#define NEXT_AT(a) \
  if constexpr (prefetch) pf.next = (a)
// A jump's refill: the buffer is empty at the target.
#define RESTART()           \
  if constexpr (prefetch) { \
    bank = 0;               \
    pf.valid = true;        \
    pf.next = pc;           \
  }
// The executing instruction's fetch cost (with the buffer on, from the bank before it).
#define FETCH_COST (prefetch ? GBA_PrefetchBankedFetch(bank, s16) : CodeCost)
// Out of straight code before the executing instruction's charges.
#define LEAVE()                                 \
  clocks = prefetch ? left - bank : left;       \
  if constexpr (prefetch) after = bank - s16
// The next instruction's fetch and dispatch, in straight code: in sequence, and with
// the buffer on, the buffer valid and in step (anything else goes through `fetch`).
#define NEXT()            \
  op = Fetch(direct, pc); \
  goto* dispatch[op >> 6]
// After the charges: the slice's end, the sequence to look at, or the next instruction.
#define STEP_TAIL(before)                       \
  pc += 2;                                      \
  if (prefetch ? left <= bank : left <= 0) {    \
    clocks = prefetch ? left - bank : left;     \
    if constexpr (prefetch) after = before - s16; \
    goto out_of_clocks;                         \
  }                                             \
  if (pc >= end) {                              \
    clocks = prefetch ? left - bank : left;     \
    if constexpr (prefetch) after = before - s16; \
    goto reached_end;                           \
  }                                             \
  NEXT()
// The end of an instruction of `used` clocks in straight code that left the cartridge
// bus idle: its charges and the read-ahead.
#define STEP(used)                                                            \
  {                                                                           \
    const int u = (used), before = bank;                                      \
    if constexpr (prefetch) {                                                 \
      /* left falls by s16 but for what the cap clips off the bank */         \
      int next = before - s16 + u;                                            \
      left -= s16;                                                            \
      if (next > GBA_PREFETCH_HALFWORDS * s16) {                              \
        left -= next - GBA_PREFETCH_HALFWORDS * s16;                          \
        next = GBA_PREFETCH_HALFWORDS * s16;                                  \
      }                                                                       \
      bank = next;                                                            \
    } else {                                                                  \
      left -= u;                                                              \
    }                                                                         \
    STEP_TAIL(before);                                                        \
  }
// The same for an instruction of its fetch's clocks only.
#define STEP_FETCH()                                  \
  {                                                   \
    [[maybe_unused]] const int before = bank;         \
    if constexpr (prefetch) {                         \
      bank = std::max(before - w, 0);                 \
      left -= s16;                                    \
    } else {                                          \
      left -= CodeCost;                               \
    }                                                 \
    STEP_TAIL(before);                                \
  }
// One form: the handler (in line for all but form 0), then the next instruction's
// fetch and dispatch. A handler reads its fetch's cost from CodeCost; a lean one is
// charged it here; a load is handed the loop's locals (FastAccess).
#define INLINE_FORM(n)                                                                  \
  f##n : {                                                                              \
    if constexpr (kInlineForms[n].lean != nullptr) {                                    \
      if (kInlineForms[n].pc) s.R[15] = pc;                                             \
      const int extra = kInlineForms[n].lean(op, flags);                                 \
      if (kInlineForms[n].marks && extra >= kFull) {                                    \
        s.R[15] = pc; /* the full handler reads it, whether the lean build did or not */ \
        if constexpr (prefetch) CodeCost = FETCH_COST;                                  \
        result = kInlineForms[n].handler(op);                                           \
        LEAVE();                                                                        \
        goto marked;                                                                    \
      }                                                                                 \
      if (extra == 0) STEP_FETCH();                                                     \
      STEP(FETCH_COST + extra);                                                         \
    } else if constexpr (kInlineForms[n].load != nullptr) {                             \
      const FastAccess a{(uint32_t)pc, prefetch ? left - bank : left, prefetch, prefetch ? FETCH_COST : 0}; \
      result = kInlineForms[n].load(op, a);                                             \
      if (kInlineForms[n].rom && (unsigned)result >= kRomData) {                        \
        LEAVE();                                                                        \
        goto rom_data;                                                                  \
      }                                                                                 \
      if (result > kClocks) {                                                           \
        LEAVE();                                                                        \
        goto marked;                                                                    \
      }                                                                                 \
      STEP(result);                                                                     \
    } else {                                                                            \
      if (kInlineForms[n].pc) s.R[15] = pc;                                             \
      if constexpr (prefetch) {                                                         \
        const int cost = FETCH_COST;                                                    \
        CodeCost = cost;                                                                \
        if (kInlineForms[n].access) GBA_CPUFetchClocks = cost;                          \
      }                                                                                 \
      if (kInlineForms[n].access) GBA_CPUClocksLeft = prefetch ? left - bank : left; /* cpu.h */ \
      if constexpr (n == 0) {                                                           \
        PUT_FLAGS();                                                                    \
        result = kThumbTable[op >> 6](op);                                              \
        flags = ThumbFlags(s.CPSR);                                                     \
      } else {                                                                          \
        result = kInlineForms[n].handler(op);                                           \
      }                                                                                 \
      if (kInlineForms[n].marks && result > kClocks) {                                  \
        LEAVE();                                                                        \
        goto marked;                                                                    \
      }                                                                                 \
      STEP(result);                                                                     \
    }                                                                                   \
  }
// B and B<cond> (ThumbBranchConditional, ThumbBranch): a jump within the window, in
// sequence, is charged and followed here as the handler would; any other goes through
// the handler and the loop's general jump.
#define BRANCH_FORM(n, taken, offset)                                    \
  f##n : {                                                               \
    if (!(taken)) STEP_FETCH();                                          \
    from = pc;                                                           \
    pc = (uint32_t)(from + 4 + (offset));                                \
    if (pc - DirectStart >= DirectSpan || !GBA_SequentialFetch) {        \
      pc = from;                                                         \
      s.R[15] = pc;                                                      \
      PUT_FLAGS();                                                     \
      if constexpr (prefetch) CodeCost = FETCH_COST;                     \
      result = kInlineForms[n].handler(op);                              \
      LEAVE();                                                           \
      goto branched;                                                     \
    }                                                                    \
    if (pc == from) GBA_CPUIdleLoop = true;                              \
    /* left less the bank, the fetch and the refill: the bank is 0 after */ \
    clocks = left - (prefetch ? std::max(bank + 1, s16) : CodeCost) - CodeJump; \
    if constexpr (prefetch) after = bank - s16;                          \
    RESTART();                                                           \
    if (pc <= from && from - pc <= IDLE_LOOP_BYTES) {                    \
      s.R[15] = pc; /* the check compares the registers */               \
      IDLE_CHECK();                                                      \
    }                                                                    \
    if ((pc ^ from) >> 17) end = resume = FastEnd(pc); /* another block */ \
    if (clocks <= 0) {                                                   \
      s.GBA_PreviousPC = from;                                           \
      goto stop;                                                         \
    }                                                                    \
    left = clocks; /* the bank is 0 */                                   \
    NEXT();                                                              \
  }
  // clang-format off
  INLINE_FORM(0) INLINE_FORM(1) INLINE_FORM(2) INLINE_FORM(3) INLINE_FORM(4) INLINE_FORM(5) INLINE_FORM(6) INLINE_FORM(7)
  INLINE_FORM(8) INLINE_FORM(9) INLINE_FORM(10) INLINE_FORM(11) INLINE_FORM(12) INLINE_FORM(13) INLINE_FORM(14) INLINE_FORM(15)
  INLINE_FORM(16) INLINE_FORM(17) INLINE_FORM(18) INLINE_FORM(19) INLINE_FORM(20) INLINE_FORM(21) INLINE_FORM(22) INLINE_FORM(23)
  INLINE_FORM(24) INLINE_FORM(25) INLINE_FORM(26) INLINE_FORM(27) INLINE_FORM(28) INLINE_FORM(29) INLINE_FORM(30)
  BRANCH_FORM(31, flags.Passed<0>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(32, flags.Passed<1>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(33, flags.Passed<2>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(34, flags.Passed<3>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(35, flags.Passed<4>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(36, flags.Passed<5>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(37, flags.Passed<6>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(38, flags.Passed<7>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(39, flags.Passed<8>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(40, flags.Passed<9>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(41, flags.Passed<10>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(42, flags.Passed<11>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(43, flags.Passed<12>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(44, flags.Passed<13>(), (uint32_t)(int32_t)(int8_t)(op & 0xFF) << 1)
  BRANCH_FORM(45, true, (uint32_t)((int32_t)(op << 21) >> 20))
  INLINE_FORM(46) INLINE_FORM(47) INLINE_FORM(48) INLINE_FORM(49) INLINE_FORM(50) INLINE_FORM(51) INLINE_FORM(52) INLINE_FORM(53)
  INLINE_FORM(54) INLINE_FORM(55) INLINE_FORM(56) INLINE_FORM(57) INLINE_FORM(58) INLINE_FORM(59) INLINE_FORM(60) INLINE_FORM(61)
  INLINE_FORM(62) INLINE_FORM(63) INLINE_FORM(64) INLINE_FORM(65) INLINE_FORM(66) INLINE_FORM(67) INLINE_FORM(68) INLINE_FORM(69)
  INLINE_FORM(70) INLINE_FORM(71) INLINE_FORM(72) INLINE_FORM(73) INLINE_FORM(74) INLINE_FORM(75) INLINE_FORM(76)
  INLINE_FORM(77)
#undef BRANCH_FORM
#undef INLINE_FORM
#undef STEP_FETCH
#undef STEP
#undef STEP_TAIL
#undef NEXT
#undef LEAVE
#undef FETCH_COST

dispatch:
  if (pc >= end) goto reached_end;
  // clang-format on
fetch:  // any fetch: out of sequence, or with the buffer not in step
  op = Fetch(direct, pc);
  if constexpr (prefetch) {
    if (!GBA_SequentialFetch || !pf.valid) {
      bank = s16 - (GBA_SequentialFetch ? s16 : GBA_Cost16N(CodeRegion));
      pf.valid = true;
    }
    left = clocks + bank;
  } else {
    left = clocks;
  }
  goto* dispatch[op >> 6];

reached_end:  // in sequence
  if (pc < resume) {
    // The instruction after a ROM load taken in line has run: as FollowOn finds it, the
    // fetch at pc follows on in sequence (the bus was left idle, pc < the block's end).
    // With the buffer on the forms set the fetch costs themselves.
    GBA_SequentialFetch = true;
    if constexpr (!prefetch) {
      const int seq = GBA_Cost16S(CodeRegion), bug = GBA_IsRomRegion(CodeRegion) ? CodeStoreFetch - seq : 0;
      CodeCost = seq;
      FetchBug = bug;  // the buffer is off
      GBA_CPUFetchClocks = seq + bug;
    }
    end = resume;
    left = prefetch ? clocks + bank : clocks;
    op = Fetch(direct, pc);
    goto* dispatch[op >> 6];
  }
reached_end_anyway:  // in sequence, after an instruction that may have used the bus
  s.R[15] = pc;
  FollowOn(pc);
  if (pc - DirectStart >= DirectSpan) {
    if (pc - Window.start >= Window.span) {
      s.GBA_PreviousPC = pc - 2;
      EnterCode(Window, pc, GBA_SequentialFetch);
      // The bank is in the old window's halfwords: another cost leaves the loop.
      if (!CodeFast || CodePrefetch != prefetch || (prefetch && GBA_Cost16S(CodeRegion) != s16)) {
        NEXT_AT(pc);
        switched = true;
        goto stop;
      }
    }
    DirectAt(pc);
    direct = Direct;
  }
  end = resume = FastEnd(pc);
  NEXT_AT(pc);
  goto fetch;

out_of_clocks:
  NEXT_AT(pc);
  s.R[15] = pc;
  s.GBA_PreviousPC = pc - 2;
  FollowOn(pc);
  goto stop;

rom_data:  // a load from ROM read in line (RomRead): the cartridge bus used for data
  result &= kClocks;
  if (result >= clocks || pc + 2 >= resume) {
    // The slice's end, or the next instruction at the end: the general path.
    GBA_GamePakBusUsed = true;
    result |= kCheck;
    goto marked;
  }
  // As the general path leaves it for the next instruction, in straight code: its fetch
  // is a first access (FollowOn), with the buffer on the buffer's run ended
  // (GBA_PrefetchAfter) and read afresh from it, and the sequence is looked at again
  // after it (reached_end takes it back up at `resume`).
  clocks -= result;
  pc += 2;
  GBA_SequentialFetch = false;
  if constexpr (prefetch) {
    bank = s16 - CodeStoreFetch;  // the buffer stays valid, read afresh at pc
    left = clocks + bank;
  } else {
    // Sequence(false), at the costs the code was entered with (a WAITCNT write ends the
    // slice before any straight code).
    GBA_CPUFetchClocks = CodeCost = CodeStoreFetch;
    FetchBug = 0;
    left = clocks;
  }
  end = pc + 2;
  op = Fetch(direct, pc);
  goto* dispatch[op >> 6];

marked:
  clocks -= result & kClocks;
  NEXT_AT(pc + 2);
  if constexpr (prefetch) {
    // The fields as the fetch left them, then as GBA_PrefetchAfter leaves them: a data
    // access on the cartridge bus ends the buffer's run; so does a WAITCNT write.
    GBA_PrefetchUnbank(pf, after, after, s16);
    if (GBA_GamePakBusUsed || GBA_PrefetchFlushes != flushes)
      pf.valid = false;
    else
      GBA_PrefetchReadAhead(pf, result & kClocks, s16);
    // Back in bankable form: every in-line instruction takes no fewer clocks than its
    // fetch kept the bus, and a jump more (but for the kinds that leave here).
    if (!(result & kJump) && !GBA_PrefetchBankable(pf, s16)) goto stop_left;
    bank = GBA_PrefetchBanked(pf, s16);
    after = -pf.busy;
  }
  if (!(result & kJump)) {
    // A data access that needs a look, taken before the next instruction.
    pc += 2;
    s.R[15] = pc;
    s.GBA_PreviousPC = pc - 2;
    if (AheadHeld) {
      AheadHeld = false;
      FollowOn(pc);
      s.Pipeline[0] = Held[0];
      s.Pipeline[1] = Held[1];
      s.PipelineTag = pc | 1;
      if constexpr (prefetch) GBA_Prefetch = pf;
      PUT_FLAGS();
      switched = true;  // ThumbCareful executes what the pipeline holds
      return clocks;
    }
    if (clocks <= 0 || GBA_CPUExitRequest) {
      if (clocks > 0) GBA_CPUExitRequest = false;
      FollowOn(pc);
      goto stop;
    }
    goto reached_end_anyway;  // FollowOn before the next instruction
  }
  // A jump, a program counter write, or an instruction after which the run loop looks
  // at the machine (exceptions, software interrupts, a change of state).
  s.R[15] = (s.R[15] + 2) & ~1u;
  if (result & kLeave) {
    // The code that follows (the other state, an exception vector) has its refill
    // charged: its first fetch is in sequence.
    s.GBA_PreviousPC = s.R[15] - (s.ThumbState ? 2 : 4);
    GBA_GamePakBusUsed = false;
    GBA_CPUFlushPipeline();
    if constexpr (prefetch) GBA_Prefetch = pf;
    PUT_FLAGS();  // as the handler left it (form 0 took it back)
    return clocks;
  }
  from = pc;
  pc = s.R[15];
  s.GBA_PreviousPC = from;
  if (pc <= from && from - pc <= IDLE_LOOP_BYTES) IDLE_CHECK();
  goto jumped;

branched:  // B or B<cond> taken (R15 = target - 2); a plain branch touches no memory
  clocks -= result & kClocks;
  NEXT_AT(pc + 2);
  if constexpr (prefetch) bank = std::min(after + (result & kClocks), GBA_PREFETCH_HALFWORDS * s16);
  from = pc;
  pc = s.R[15] + 2;
  s.R[15] = pc;
  s.GBA_PreviousPC = from;
  if (pc <= from && from - pc <= IDLE_LOOP_BYTES) IDLE_CHECK();
  if (pc - DirectStart >= DirectSpan || !GBA_SequentialFetch) goto jumped;
  RESTART();
  if ((pc ^ from) >> 17) end = resume = FastEnd(pc);  // another 128 KB block; else the same end
  if (clocks <= 0) goto stop;
  goto fetch;

jumped : {
  // The jump charged the refill; the target's own fetch follows it in sequence, and
  // the refill leaves the buffer empty there when the target is read through it.
  GBA_GamePakBusUsed = false;
  if (pc - Window.start >= Window.span) {
    EnterCode(Window, pc, true);
    if (!CodeFast || CodePrefetch != prefetch) {
      if (CodePrefetch) {
        if constexpr (prefetch) {
          RESTART();
        } else {
          GBA_PrefetchRestart(pc);
        }
      }
      switched = true;
      goto stop;
    }
    if constexpr (prefetch) {
      s16 = GBA_Cost16S(CodeRegion);
      w = s16 - 1;
    }
  } else if (!GBA_SequentialFetch) {
    Sequence(true);
  }
  RESTART();
  if (pc - DirectStart >= DirectSpan) {
    DirectAt(pc);
    direct = Direct;
  }
  end = resume = FastEnd(pc);
  if (clocks <= 0) goto stop;
  if (GBA_CPUExitRequest) {
    GBA_CPUExitRequest = false;
    goto stop;
  }
  goto fetch;
}

stop:
  if constexpr (prefetch) {
    GBA_PrefetchUnbank(pf, bank, after, s16);
    GBA_Prefetch = pf;
  }
stop_kept:  // the buffer as it was
  PUT_FLAGS();
  FastWord = s.CPSR;
  FastFlags = flags;
  s.R[15] = pc;
  s.Pipeline[0] = WindowFetch16(Window, pc);
  s.Pipeline[1] = WindowFetch16(Window, pc + 2);
  s.PipelineTag = pc | 1;
  return clocks;

stop_left:  // after a data access at pc: the buffer in a form ThumbCareful takes on
  __attribute__((unused));
  if constexpr (prefetch) GBA_Prefetch = pf;
  pc += 2;
  s.GBA_PreviousPC = pc - 2;
  FollowOn(pc);
  switched = true;
  goto stop_kept;
#undef RESTART
#undef NEXT_AT
#undef IDLE_CHECK
#undef PUT_FLAGS
}

int GBA_ThumbExecute(int clocks) {
  GBA_CPURegisters& s = GBA_CPUState;
  const uint32_t pc = s.R[15];
  // The last slice's window serves again while it holds pc and its region maps the same
  // memory: CodeWindowAt would give the same (the costs are taken afresh all the same).
  const bool same_window = Window.base && pc - Window.start < Window.span &&
                           Window.base == GBA_Regions[pc >> 24].base &&
                           Window.mask == GBA_Regions[pc >> 24].mask;
  // A loop that stopped at pc left the sequence of its fetch (see GBA_ARMExecute). A DMA
  // transfer from the cartridge since the last instruction moved its address.
  const bool sequential =
      s.PipelineTag == (pc | 1) ? GBA_SequentialFetch : pc == s.GBA_PreviousPC + 2 && (pc & 0x1FFFF) != 0;
  EnterCode(Window, pc, sequential && !GBA_GamePakBusUsed, same_window);
  GBA_GamePakBusUsed = false;
  AheadHeld = false;
  if (s.PipelineTag != (pc | 1)) {
    s.Pipeline[0] = WindowFetch16(Window, pc);
    s.Pipeline[1] = WindowFetch16(Window, pc + 2);
    s.PipelineTag = pc | 1;
  }
  for (;;) {
    bool switched = false;
    const bool fast = CodeFast && s.Pipeline[0] == WindowFetch16(Window, s.R[15]) &&
                      s.Pipeline[1] == WindowFetch16(Window, s.R[15] + 2) && FastTakesTheBuffer(s.R[15]);
    if (fast)
      clocks = CodePrefetch ? ThumbFast<true>(clocks, switched) : ThumbFast<false>(clocks, switched);
    else
      clocks = CodePrefetch ? ThumbCareful<true>(clocks, switched) : ThumbCareful<false>(clocks, switched);
    if (!switched) return clocks;
  }
}
