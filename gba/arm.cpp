// The ARM-state interpreter: one 4096-entry handler table indexed by opcode bits 20-27
// and 4-7, handlers that charge their own clocks from the wait-state tables.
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

typedef int (*ArmHandler)(uint32_t op);  // returns the clocks charged, with the marks below

// Marks on the clocks a handler returns, so the loop does only the bookkeeping the
// instruction needs. SLOW: it may have used the bus or set GBA_CPUExitRequest (every
// access, a PSR transfer, a mode change); without it the sequence can only change at a
// 128 KB boundary and no exit can be pending. JUMPED: it wrote R15 or needs a fresh
// pipeline (also a jump to the next instruction).
constexpr int SLOW = 1 << 23, JUMPED = 1 << 24, CLOCKS = SLOW - 1;

static uint32_t CodeRegion;  // region of the executing instruction
static int CodeCost;         // its fetch cost: GBA_FetchCost32(CodeRegion, GBA_SequentialFetch)
static bool Leave;           // stop after this instruction: the instruction set changed

static bool CodePrefetch;    // code in ROM with the prefetch buffer on: costs per fetch
static int FetchBug;         // code in ROM, buffer off: the extra clocks of an N fetch over an S one
static int CodeRefill;       // N32 + S32 of CodeRegion: a branch's refill within the region

static inline int F() { return CodeCost; }
// The fetch of an instruction with internal cycles that leaves R15 alone: with the
// prefetch buffer off, such a fetch from ROM is a first access.
static inline int FI() { return CodeCost + FetchBug; }

// A register operand; R15 reads as the instruction address plus `pc_offset`.
static inline uint32_t Reg(uint32_t n, uint32_t pc_offset) {
  return n == 15 ? GBA_CPUState.R[15] + pc_offset : GBA_CPUState.R[n];
}
// The same with the instruction address given: ArmFast keeps it in a register.
static inline uint32_t RegAt(uint32_t n, uint32_t pc, uint32_t pc_offset,
                             const GBA_CPURegisters& s = GBA_CPUState) {
  return n == 15 ? pc + pc_offset : s.R[n];
}

// Program counter writes stay word-aligned in ARM state (the loop adds 4 afterwards).
static inline uint32_t JumpArm(uint32_t target) {
  GBA_CPUState.R[15] = (target & ~3u) - 4;
  return GBA_CPUState.R[15];
}
static inline uint32_t JumpThumb(uint32_t target) {
  GBA_CPURegisters& s = GBA_CPUState;
  s.CPSR |= GBA_CPSR_T;
  s.ThumbState = 1;
  s.R[15] = (target & ~1u) - 4;
  Leave = true;
  GBA_CPUSwitchedState = true;
  return s.R[15];
}

// The built-in BIOS returns from its exception handlers with MOVS PC, R14 or SUBS PC,
// R14, #4; the real BIOS leaves its return code's prefetch in the read latch, which
// programs can see (bios.gba 3, 4).
static inline void BiosExceptionReturn(uint32_t mode_before, uint32_t target) {
  if (CodeRegion == GBA_REGION_BIOS && target >= GBA_BIOS_SIZE && !GBA_BiosPresent)
    GBA_BiosLastOpcode = mode_before == GBA_MODE_IRQ ? GBA_BIOS_OPCODE_AFTER_IRQ : GBA_BIOS_OPCODE_AFTER_SWI;
}
// Its start-up code leaves with MOV PC, R14 (at power-on with the boot setting, and
// after a reset): the latch then holds what the real start-up leaves there.
static inline void BiosStartupExit(uint32_t target) {
  if (CodeRegion == GBA_REGION_BIOS && target >= GBA_BIOS_SIZE && !GBA_BiosPresent)
    GBA_BiosLastOpcode = GBA_BIOS_OPCODE_AFTER_STARTUP;
}

// ----------------------------------------------------------------------------------
// Data processing

// TST, TEQ, CMP and CMN with Rd = R15 outside User mode copy the SPSR into the CPSR
// without a jump (arm.gba 234, 235). Out of line, as is the write of R15 below: the
// common end of a data-processing instruction then saves no registers.
[[gnu::noinline, gnu::cold]] static int DataProcTestIntoPc() {
  GBA_CPURegisters& s = GBA_CPUState;
  if (s.ModeIndex != GBA_MODEINDEX_USER) {
    s.CPSR = s.SPSR;
    GBA_CPUChangeMode(s.CPSR & GBA_CPSR_MODE);
  }
  return F() | SLOW;  // an invalid mode asks the run loop to stop
}

// A write of the program counter; with S outside User mode it is an exception return
// that restores the CPSR from the SPSR.
[[gnu::noinline, gnu::cold]] static int DataProcWritePc(uint32_t r, bool set) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (set && s.ModeIndex != GBA_MODEINDEX_USER) {
    uint32_t mode_before = s.CPSR & GBA_CPSR_MODE;
    s.CPSR = s.SPSR;
    GBA_CPUChangeMode(s.CPSR & GBA_CPSR_MODE);
    BiosExceptionReturn(mode_before, r);
  } else {
    BiosStartupExit(r);
  }
  // Its own fetch from the code, the refill from the target (r's region is the target's)
  // in the width of the target's state: an exception return into Thumb refills halfwords.
  if (s.CPSR & GBA_CPSR_T) {
    JumpThumb(r);
    return (F() + N16(r) + S16(r)) | JUMPED;
  }
  JumpArm(r);
  return (F() + N32(r) + S32(r)) | JUMPED;
}

// The operation and the S bit come from the handler table (bits 21-24 and 20 of the
// opcode), so each of the 32 forms compiles to its own straight-line code. The flags
// go into `cpsr` (the state's, or ArmFast's copy), and R15 reads as `pc`. It returns 0
// when it charged the fetch alone and left R15, else the marked clocks of an end
// writing R15: ArmFast then needs no test of the clocks on the common path.
template <uint32_t opcode, bool set>
[[gnu::always_inline]] static inline int DataProcessing(uint32_t op, uint32_t a, uint32_t b,
                                                        bool shifter_carry, uint32_t& cpsr, uint32_t pc,
                                                        GBA_CPURegisters& s = GBA_CPUState) {
  const uint32_t rd = (op >> 12) & 15;
  uint32_t r;
  bool write = true;
  switch (opcode) {
    case 0x0:  // AND
      r = a & b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
    case 0x1:  // EOR
      r = a ^ b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
    case 0x2:  // SUB
      r = SubWithFlags(cpsr, a, b, 1, set);
      break;
    case 0x3:  // RSB
      r = SubWithFlags(cpsr, b, a, 1, set);
      break;
    case 0x4:  // ADD
      r = AddWithFlags(cpsr, a, b, 0, set);
      break;
    case 0x5:  // ADC
      r = AddWithFlags(cpsr, a, b, CarryFlag(cpsr), set);
      break;
    case 0x6:  // SBC
      r = SubWithFlags(cpsr, a, b, CarryFlag(cpsr), set);
      break;
    case 0x7:  // RSC
      r = SubWithFlags(cpsr, b, a, CarryFlag(cpsr), set);
      break;
    case 0x8:  // TST
      r = a & b;
      SetNZC(cpsr, r, shifter_carry);
      write = false;
      break;
    case 0x9:  // TEQ
      r = a ^ b;
      SetNZC(cpsr, r, shifter_carry);
      write = false;
      break;
    case 0xA:  // CMP
      r = SubWithFlags(cpsr, a, b, 1, true);
      write = false;
      break;
    case 0xB:  // CMN
      r = AddWithFlags(cpsr, a, b, 0, true);
      write = false;
      break;
    case 0xC:  // ORR
      r = a | b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
    case 0xD:  // MOV
      r = b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
    case 0xE:  // BIC
      r = a & ~b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
    default:  // MVN
      r = ~b;
      if (set) SetNZC(cpsr, r, shifter_carry);
      break;
  }
  if (rd == 15) [[unlikely]] {
    // The ends out of line work on the state: it is current for them.
    s.CPSR = cpsr;
    s.R[15] = pc;
    const int clocks = write ? DataProcWritePc(r, set) : DataProcTestIntoPc();
    cpsr = s.CPSR;
    return clocks;
  }
  if (write) s.R[rd] = r;
  return 0;
}

// The bodies of the commonest forms are always in line: the handler, and ArmFast's copy.
template <uint32_t opcode, bool set, uint32_t shift>
[[gnu::always_inline]] static inline int DataProcImmShift(uint32_t op, uint32_t pc, uint32_t& cpsr,
                                                          GBA_CPURegisters& s = GBA_CPUState) {
  bool c = CarryFlag(cpsr);
  uint32_t b = ShiftByImmediate(shift, RegAt(op & 15, pc, 8, s), (op >> 7) & 31, c);
  return DataProcessing<opcode, set>(op, RegAt((op >> 16) & 15, pc, 8, s), b, c, cpsr, pc, s);
}
template <uint32_t opcode, bool set, uint32_t shift>
static int ArmDataProcImmShift(uint32_t op) {
  const int marked = DataProcImmShift<opcode, set, shift>(op, GBA_CPUState.R[15], GBA_CPUState.CPSR);
  return marked ? marked : F();
}

template <uint32_t opcode, bool set>
static int ArmDataProcRegShift(uint32_t op) {
  bool c = CarryFlag();
  uint32_t amount = GBA_CPUState.R[(op >> 8) & 15] & 0xFF;  // Rs = R15 reads the address itself
  uint32_t b = ShiftByRegister((op >> 5) & 3, Reg(op & 15, 12), amount, c);
  // The shift amount's I cycle.
  const int marked = DataProcessing<opcode, set>(op, Reg((op >> 16) & 15, 12), b, c, GBA_CPUState.CPSR, GBA_CPUState.R[15]);
  return (marked ? marked : F()) + 1 + (((op >> 12) & 15) == 15 ? 0 : FetchBug);
}

template <uint32_t opcode, bool set>
[[gnu::always_inline]] static inline int DataProcImm(uint32_t op, uint32_t pc, uint32_t& cpsr,
                                                     GBA_CPURegisters& s = GBA_CPUState) {
  uint32_t rotate = ((op >> 8) & 15) * 2;
  uint32_t b = Ror32(op & 0xFF, rotate);
  bool c = rotate ? (b >> 31) != 0 : CarryFlag(cpsr);
  return DataProcessing<opcode, set>(op, RegAt((op >> 16) & 15, pc, 8, s), b, c, cpsr, pc, s);
}
template <uint32_t opcode, bool set, uint32_t>
static int ArmDataProcImm(uint32_t op) {
  const int marked = DataProcImm<opcode, set>(op, GBA_CPUState.R[15], GBA_CPUState.CPSR);
  return marked ? marked : F();
}

// The 128 forms of each operand kind: [opcode bits 20-24][shift type].
template <uint32_t opcode, bool set, uint32_t shift>
struct ImmShiftForm {
  static constexpr ArmHandler handler = ArmDataProcImmShift<opcode, set, shift>;
};
template <uint32_t opcode, bool set, uint32_t>
struct RegShiftForm {  // rare enough to decode the shift type when it runs
  static constexpr ArmHandler handler = ArmDataProcRegShift<opcode, set>;
};
template <uint32_t opcode, bool set, uint32_t>
struct ImmForm {  // bits 5-6 belong to the immediate: one form for all four
  static constexpr ArmHandler handler = ArmDataProcImm<opcode, set, 0>;
};
template <template <uint32_t, bool, uint32_t> class Form, size_t... i>
static constexpr std::array<ArmHandler, 128> BuildDataProcForms(std::index_sequence<i...>) {
  return {Form<(i >> 3) & 15, ((i >> 2) & 1) != 0, i & 3>::handler...};
}
template <template <uint32_t, bool, uint32_t> class Form>
static constexpr std::array<ArmHandler, 128> kDataProc = BuildDataProcForms<Form>(std::make_index_sequence<128>());

// The handler of data-processing index `index` (bits 20-27 and 4-7).
template <template <uint32_t, bool, uint32_t> class Form>
static constexpr ArmHandler DataProcAt(uint32_t index) {
  const uint32_t opcode_and_set = (index >> 4) & 0x1F, shift = (index >> 1) & 3;
  return kDataProc<Form>[opcode_and_set * 4 + shift];
}

// ----------------------------------------------------------------------------------
// PSR transfers

static inline bool UserOrSystem() {
  int m = GBA_CPUState.ModeIndex;
  return m == GBA_MODEINDEX_USER || m == GBA_MODEINDEX_SYSTEM;
}

static uint32_t FieldMask(uint32_t op) {
  uint32_t mask = 0;
  if (op & (1u << 16)) mask |= 0x000000FFu;
  if (op & (1u << 17)) mask |= 0x0000FF00u;
  if (op & (1u << 18)) mask |= 0x00FF0000u;
  if (op & (1u << 19)) mask |= 0xFF000000u;
  return mask;
}

static int ArmMrsCpsr(uint32_t op) {
  uint32_t rd = (op >> 12) & 15;
  if (rd != 15) GBA_CPUState.R[rd] = GBA_CPUState.CPSR;
  return F();
}

static int ArmMrsSpsr(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (UserOrSystem()) {
    Debug_DebugMsg("mrs Rd,spsr -- in user/system mode.\npc = 0x%08X", s.R[15]);
    GBA_CPUExitRequest = true;
    return F();
  }
  uint32_t rd = (op >> 12) & 15;
  if (rd != 15) s.R[rd] = s.SPSR;
  return F();
}

static int MsrCpsr(uint32_t op, uint32_t value) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (s.ModeIndex == GBA_MODEINDEX_USER) {
    if (op & (1u << 19)) s.CPSR = (s.CPSR & 0x00FFFFFFu) | (value & 0xFF000000u);
    return F();
  }
  uint32_t mask = FieldMask(op);
  s.CPSR = (s.CPSR & ~mask) | (value & mask);
  if (op & (1u << 16)) GBA_CPUChangeMode(s.CPSR & GBA_CPSR_MODE);
  GBA_CPUExitRequest = true;  // a change of the I bit must reach the run loop at once
  return F();
}

static int MsrSpsr(uint32_t op, uint32_t value, bool immediate) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (UserOrSystem()) {
    if (immediate)
      Debug_DebugMsg("msr spsr,Inm -- in user/system mode.\npc = 0x%08X", s.R[15]);
    else
      Debug_DebugMsg("msr spsr,Rm -- in user/system mode.\npc = 0x%08X", s.R[15]);
    GBA_CPUExitRequest = true;
    return 1;
  }
  uint32_t mask = FieldMask(op);
  s.SPSR = (s.SPSR & ~mask) | (value & mask);
  return F();
}

static inline uint32_t MsrImmediate(uint32_t op) { return Ror32(op & 0xFF, ((op >> 8) & 15) * 2); }
static int ArmMsrCpsrReg(uint32_t op) { return MsrCpsr(op, GBA_CPUState.R[op & 15]); }
static int ArmMsrSpsrReg(uint32_t op) { return MsrSpsr(op, GBA_CPUState.R[op & 15], false); }
static int ArmMsrCpsrImm(uint32_t op) { return MsrCpsr(op, MsrImmediate(op)); }
static int ArmMsrSpsrImm(uint32_t op) { return MsrSpsr(op, MsrImmediate(op), true); }

// ----------------------------------------------------------------------------------
// Code in RAM run by the direct loop: each opcode is fetched as it executes, so a store
// into the two words the hardware has already fetched must leave their old opcodes to
// execute. GuardAhead keeps them before such a store.
static bool GuardOn;        // the direct loop runs code in RAM and nothing is held yet
static bool AheadHeld;      // a store reached them: Held has the opcodes to execute
static uint32_t Held[2];    // the opcodes at R15 + 4 and R15 + 8 before the store
static const uint8_t* GuardBase;  // the code window's memory and mirror mask
static uint32_t GuardMask;

// Before a store of up to 4 bytes at `address`; true when it kept them (the loop must
// look: the mark SLOW).
[[gnu::always_inline]] static inline bool GuardAhead(uint32_t address, uint32_t pc) {
  if (!GuardOn) return false;
  // Offsets within the region's mirror: the store starts within the two words or less
  // than a word before them, from pc + 1 to pc + 11.
  if ((address ^ pc) >> 24 || ((address - (pc + 1)) & GuardMask) >= 11) [[likely]]
    return false;
  memcpy(&Held[0], GuardBase + ((pc + 4) & GuardMask & ~3u), 4);
  memcpy(&Held[1], GuardBase + ((pc + 8) & GuardMask & ~3u), 4);
  AheadHeld = true;
  GuardOn = false;  // the direct loop hands over after this instruction
  return true;
}

// Data accesses: work RAM in line and unmarked, for it has no side effect the loop must
// look at after the instruction (the counts are kept as the full accessors keep them);
// anything else through the full accessors, marked SLOW. Handlers come in two builds:
// `any` takes every address, the other only work RAM, so it calls nothing and saves no
// registers (InWorkRam picks it).
static inline bool InWorkRam(uint32_t address) { return (address >> 24) - 2u < 2u; }
// Cartridge ROM read in line where memory.h allows it, with the counts the full
// accessors keep for it (the read, the cartridge bus taken). Null where they must read.
// Set by ArmFast's in-line ROM loads: the marked end then has only the sequence to break.
static bool CartRead;
static inline const uint8_t* RomData(uint32_t address, uint32_t align) {
  const uint8_t* p = GBA_RomData(address, align);
  if (p) {
    GBA_MemReads++;
    GBA_GamePakBusUsed = true;
  }
  return p;
}
template <bool any>
static inline int Load8(uint32_t address, uint32_t& value) {
  if (const uint8_t* p = GBA_WorkRam(address, 1); !any || p) {
    GBA_MemReads++;
    value = *p;
    return 0;
  }
  if (const uint8_t* p = RomData(address, 1)) {
    value = *p;
    return SLOW;
  }
  value = GBA_MemRead8(address);
  return SLOW;
}
template <bool any>
static inline int Load16(uint32_t address, uint32_t& value) {  // aligned
  if (const uint8_t* p = GBA_WorkRam(address, 2); !any || p) {
    GBA_MemReads++;
    uint16_t v;
    memcpy(&v, p, 2);
    value = v;
    return 0;
  }
  if (const uint8_t* p = RomData(address, 2)) {
    uint16_t v;
    memcpy(&v, p, 2);
    value = v;
    return SLOW;
  }
  value = GBA_MemRead16(address);
  return SLOW;
}
template <bool any>
static inline int Load32(uint32_t address, uint32_t& value) {  // misaligned: rotated
  if (const uint8_t* p = GBA_WorkRam(address, 4); !any || p) {
    GBA_MemReads++;
    uint32_t v;
    memcpy(&v, p, 4);
    value = std::rotr(v, (int)(8 * (address & 3)));
    return 0;
  }
  if (const uint8_t* p = RomData(address, 4)) {
    uint32_t v;
    memcpy(&v, p, 4);
    value = std::rotr(v, (int)(8 * (address & 3)));
    return SLOW;
  }
  value = GBA_MemRead32(address);
  return SLOW;
}
template <bool any>
static inline int Store8(uint32_t address, uint32_t value) {
  if (uint8_t* p = GBA_WorkRam(address, 1); !any || p) {
    GBA_MemEffects++;
    *p = (uint8_t)value;
    return 0;
  }
  GBA_MemWrite8(address, (uint8_t)value);
  return SLOW;
}
template <bool any>
static inline int Store16(uint32_t address, uint32_t value) {
  if (uint8_t* p = GBA_WorkRam(address, 2); !any || p) {
    GBA_MemEffects++;
    const uint16_t v = (uint16_t)value;
    memcpy(p, &v, 2);
    return 0;
  }
  GBA_MemWrite16(address, (uint16_t)value);
  return SLOW;
}
template <bool any>
static inline int Store32(uint32_t address, uint32_t value) {
  if (uint8_t* p = GBA_WorkRam(address, 4); !any || p) {
    GBA_MemEffects++;
    memcpy(p, &value, 4);
    return 0;
  }
  GBA_MemWrite32(address, value);
  return SLOW;
}

// A store's code fetch (N), at the wait states the code was entered with: the opcode was
// fetched before the store, so one that writes WAITCNT pays the old ones (the write ends
// the slice, and the code after it is entered with the new).
static int CodeCostN;
static inline int StoreFetch(int) { return CodeCostN; }

// ----------------------------------------------------------------------------------
// Multiplies and swaps

// `accumulate` and `set` are opcode bits 21 and 20, from the handler table. A product
// written into R15 (unpredictable) is a jump when it moved R15.
template <bool accumulate, bool set>
[[gnu::always_inline]] static inline int Multiply(uint32_t op, uint32_t pc, uint32_t& cpsr,
                                                  GBA_CPURegisters& s = GBA_CPUState) {
  uint32_t rd = (op >> 16) & 15, rn = (op >> 12) & 15;
  const uint32_t multiplier = RegAt((op >> 8) & 15, pc, 0, s);  // R15 (unpredictable) reads as pc
  int m = MultiplyCycles(multiplier, true);
  uint32_t r = RegAt(op & 15, pc, 0, s) * multiplier;
  if (accumulate) r += RegAt(rn, pc, 0, s);
  s.R[rd] = r;
  if (set) SetNZ(cpsr, r);
  const int clocks = FI() + m + (accumulate ? 1 : 0);
  return rd == 15 && r != pc ? clocks | JUMPED : clocks;
}
template <bool accumulate, bool set>
static int ArmMultiply(uint32_t op) {
  return Multiply<accumulate, set>(op, GBA_CPUState.R[15], GBA_CPUState.CPSR);
}

static int ArmMultiplyLong(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t hi = (op >> 16) & 15, lo = (op >> 12) & 15, rs = (op >> 8) & 15, rm = op & 15;
  bool is_signed = (op >> 22) & 1, accumulate = (op >> 21) & 1;
  int m = MultiplyCycles(s.R[rs], is_signed);
  uint64_t r = is_signed ? (uint64_t)((int64_t)(int32_t)s.R[rm] * (int64_t)(int32_t)s.R[rs])
                         : (uint64_t)s.R[rm] * s.R[rs];
  if (accumulate) r += ((uint64_t)s.R[hi] << 32) | s.R[lo];
  s.R[hi] = (uint32_t)(r >> 32);
  s.R[lo] = (uint32_t)r;
  if (op & (1u << 20)) {
    uint32_t& p = s.CPSR;
    p = (p & ~(GBA_CPSR_N | GBA_CPSR_Z)) | ((r >> 32) & GBA_CPSR_N) | (r == 0 ? GBA_CPSR_Z : 0);
  }
  return FI() + m + (accumulate ? 2 : 1);
}

static int ArmStall(uint32_t) {
  GBA_CPUState.R[15] -= 4;  // stays on the instruction
  return GBA_STALL_CLOCKS | JUMPED;
}

static int ArmSwap(uint32_t op) {
  if (op & 0xF00) return ArmStall(op);
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t address = s.R[(op >> 16) & 15];
  bool byte = (op >> 22) & 1;
  uint32_t source = s.R[op & 15];
  uint32_t value;
  GuardAhead(address, GBA_CPUState.R[15]);
  if (byte) {
    value = GBA_MemRead8Fast(address);
    GBA_MemWrite8Fast(address, (uint8_t)source);
  } else {
    value = GBA_MemRead32Fast(address);
    GBA_MemWrite32Fast(address, source);
  }
  s.R[(op >> 12) & 15] = value;
  return FI() + 2 * (byte ? N16(address) : N32(address)) + 1;
}

// ----------------------------------------------------------------------------------
// Loads and stores. The access comes first and the base write-back after it; a load
// into the base keeps the loaded value (arm.gba 360, 361, 410, 411).

static int LoadIntoPc(uint32_t value) {
  JumpArm(value);
  return (N32(value) + S32(value)) | JUMPED;
}

// A base write-back into R15 (unpredictable) is a jump when it moved R15; the base
// then read as the instruction's address plus 8.
static inline int WritebackJump(uint32_t rn, uint32_t base, uint32_t moved) {
  return rn == 15 && moved != base - 8 ? JUMPED : 0;
}

template <uint32_t bits, uint32_t sh>
[[gnu::noinline]] static int ArmHalfwordTransferAny(uint32_t op);

// `bits` are opcode bits 20-24 (P U I W L) and `sh` bits 5-6, from the handler table;
// `pc` is the instruction's address. ArmFast's in-line build (`in_line`) returns -1
// where the work-RAM build would call the one for any address.
template <uint32_t bits, uint32_t sh, bool any, bool in_line>
[[gnu::always_inline]] static inline int HalfwordTransfer(uint32_t op, uint32_t pc,
                                                          GBA_CPURegisters& s = GBA_CPUState) {
  constexpr bool pre = bits & 0x10, up = bits & 8, immediate = bits & 4, load = bits & 1;
  constexpr bool writeback = !pre || (bits & 2);
  const uint32_t rn = (op >> 16) & 15, rd = (op >> 12) & 15;
  const uint32_t offset = immediate ? (((op >> 4) & 0xF0) | (op & 0xF)) : RegAt(op & 15, pc, 0, s);
  const uint32_t base = RegAt(rn, pc, 8, s);
  const uint32_t moved = up ? base + offset : base - offset;
  const uint32_t address = pre ? moved : base;
  if (!any && (!InWorkRam(address) || (load && rd == 15))) [[unlikely]] {
    // As in SingleTransfer: ArmFast's loads read the cartridge ROM in line (a halfword,
    // or the byte of LDRSB and of LDRSH at an odd address; the last byte of the copy
    // has none after it).
    if constexpr (in_line && load) {
      const bool half = sh == 1 || (sh == 3 && !(address & 1));
      if (const uint8_t* rom = rd != 15 ? RomData(address, half ? 2 : 1) : nullptr) {
        uint16_t h = *rom;
        if (half) memcpy(&h, rom, 2);
        uint32_t value;
        switch (sh) {
          case 1:  // LDRH
            value = address & 1 ? Ror32(h, 8) : h;
            break;
          case 2:  // LDRSB
            value = (uint32_t)(int32_t)(int8_t)h;
            break;
          default:  // LDRSH
            value = half ? (uint32_t)(int32_t)(int16_t)h : (uint32_t)(int32_t)(int8_t)h;
            break;
        }
        int jumped = 0;
        if (writeback) {
          s.R[rn] = moved;
          jumped = WritebackJump(rn, base, moved);
        }
        s.R[rd] = value;
        CartRead = true;
        return (FI() + N16(address) + 1) | SLOW | jumped;
      }
    }
    return in_line ? -1 : ArmHalfwordTransferAny<bits, sh>(op);
  }
  int jumped = 0;
  if (!load) {  // STRH
    const int held = GuardAhead(address, pc) ? SLOW : 0;
    const int mark = Store16<any>(address, RegAt(rd, pc, 12, s));
    if (writeback) {
      s.R[rn] = moved;
      jumped = WritebackJump(rn, base, moved);
    }
    return (StoreFetch(mark) + N16(address)) | mark | held | jumped;
  }
  uint32_t value;
  int mark;
  switch (sh) {
    case 1:  // LDRH: an odd address gives the halfword rotated by 8
      mark = Load16<any>(address & ~1u, value);
      if (address & 1) value = Ror32(value, 8);
      break;
    case 2:  // LDRSB
      mark = Load8<any>(address, value);
      value = (uint32_t)(int32_t)(int8_t)value;
      break;
    default:  // LDRSH: an odd address gives the byte, sign-extended
      if (address & 1) {
        mark = Load8<any>(address, value);
        value = (uint32_t)(int32_t)(int8_t)value;
      } else {
        mark = Load16<any>(address, value);
        value = (uint32_t)(int32_t)(int16_t)value;
      }
      break;
  }
  if (writeback) {
    s.R[rn] = moved;
    jumped = WritebackJump(rn, base, moved);
  }
  int clocks = (rd == 15 ? F() : FI()) + N16(address) + 1;  // halfword and byte accesses
  if (rd == 15) return clocks + LoadIntoPc(value);
  s.R[rd] = value;
  return clocks | mark | jumped;
}

// `bits` are opcode bits 20-24 (P U B W L), from the handler table: each of the 32
// forms compiles to its own straight-line code.
template <uint32_t bits>
[[gnu::noinline]] static int SingleTransferAny(uint32_t op, uint32_t offset);

// `pc` and `in_line` as for HalfwordTransfer.
template <uint32_t bits, bool any = false, bool in_line = false>
[[gnu::always_inline]] static inline int SingleTransfer(uint32_t op, uint32_t offset, uint32_t pc,
                                                        GBA_CPURegisters& s = GBA_CPUState) {
  constexpr bool pre = bits & 0x10, up = bits & 8, byte = bits & 4, load = bits & 1;
  constexpr bool writeback = !pre || (bits & 2);
  const uint32_t rn = (op >> 16) & 15, rd = (op >> 12) & 15;
  const uint32_t base = RegAt(rn, pc, 8, s);
  const uint32_t moved = up ? base + offset : base - offset;
  const uint32_t address = pre ? moved : base;
  if (!any && (!InWorkRam(address) || (load && rd == 15))) [[unlikely]] {
    // ArmFast's loads read the cartridge ROM in line too, marked SLOW as the call's are.
    if constexpr (in_line && load) {
      if (const uint8_t* rom = rd != 15 ? RomData(address, byte ? 1 : 4) : nullptr) {
        uint32_t value;
        if (byte) {
          value = *rom;
        } else {
          memcpy(&value, rom, 4);
          value = std::rotr(value, (int)(8 * (address & 3)));
        }
        int jumped = 0;
        if (writeback) {
          s.R[rn] = moved;
          jumped = WritebackJump(rn, base, moved);
        }
        s.R[rd] = value;
        CartRead = true;
        return (FI() + (byte ? N16(address) : N32(address)) + 1) | SLOW | jumped;
      }
    }
    return in_line ? -1 : SingleTransferAny<bits>(op, offset);
  }
  int jumped = 0;
  if (!load) {
    const uint32_t value = RegAt(rd, pc, 12, s);
    const int held = GuardAhead(address, pc) ? SLOW : 0;
    const int mark = byte ? Store8<any>(address, value) : Store32<any>(address, value);
    if (writeback) {
      s.R[rn] = moved;
      jumped = WritebackJump(rn, base, moved);
    }
    // 2N: the fetch, the store
    return (StoreFetch(mark) + (byte ? N16(address) : N32(address))) | mark | held | jumped;
  }
  uint32_t value;
  const int mark = byte ? Load8<any>(address, value) : Load32<any>(address, value);
  if (writeback) {
    s.R[rn] = moved;
    jumped = WritebackJump(rn, base, moved);
  }
  int clocks = (rd == 15 ? F() : FI()) + (byte ? N16(address) : N32(address)) + 1;
  if (rd == 15) return clocks + LoadIntoPc(value);
  s.R[rd] = value;
  return clocks | mark | jumped;
}

template <uint32_t bits>
static int SingleTransferAny(uint32_t op, uint32_t offset) {
  return SingleTransfer<bits, true>(op, offset, GBA_CPUState.R[15]);
}
template <uint32_t bits, uint32_t sh>
static int ArmHalfwordTransferAny(uint32_t op) {
  return HalfwordTransfer<bits, sh, true, false>(op, GBA_CPUState.R[15]);
}
template <uint32_t bits, uint32_t sh>
static int ArmHalfwordTransfer(uint32_t op) {
  return HalfwordTransfer<bits, sh, false, false>(op, GBA_CPUState.R[15]);
}

template <uint32_t bits>
static int ArmSingleImm(uint32_t op) {
  return SingleTransfer<bits>(op, op & 0xFFF, GBA_CPUState.R[15]);
}

// The register offset uses the data-processing shifter, so an amount of 0 means
// LSR #32, ASR #32 and RRX (arm.gba 362); its carry goes nowhere. `type` is opcode
// bits 5-6, from the handler table.
template <uint32_t type>
[[gnu::always_inline]] static inline uint32_t SingleRegOffset(uint32_t op, uint32_t pc, uint32_t cpsr,
                                                              const GBA_CPURegisters& s = GBA_CPUState) {
  const uint32_t v = RegAt(op & 15, pc, 0, s), amount = (op >> 7) & 31;
  uint32_t offset;
  switch (type) {
    case 0:  // LSL
      offset = v << amount;
      break;
    case 1:  // LSR
      offset = amount ? v >> amount : 0;
      break;
    case 2:  // ASR
      offset = (uint32_t)((int32_t)v >> (amount ? amount : 31));
      break;
    default:  // ROR, RRX
      offset = amount ? std::rotr(v, (int)amount) : (v >> 1) | (CarryFlag(cpsr) ? 0x80000000u : 0);
      break;
  }
  return offset;
}
template <uint32_t bits, uint32_t type>
static int ArmSingleReg(uint32_t op) {
  return SingleTransfer<bits>(op, SingleRegOffset<type>(op, GBA_CPUState.R[15], GBA_CPUState.CPSR),
                              GBA_CPUState.R[15]);
}

// The number of registers in a 16-bit list, without a library call on hosts that have
// no population-count instruction in their base set.
static inline int RegisterCount(uint32_t list) {
  list = list - ((list >> 1) & 0x5555u);
  list = (list & 0x3333u) + ((list >> 2) & 0x3333u);
  list = (list + (list >> 4)) & 0x0F0Fu;
  return (int)((list + (list >> 8)) & 0x1Fu);
}

// LDM and STM. With the base in the list, LDM never writes back and STM stores the old
// base only when it is the lowest register of the list (arm.gba 516, 518). An empty list
// transfers R15 and moves the base by 0x40 (arm.gba 513, 515).
// `bits` are opcode bits 20-24 (P U S W L), from the handler table.
template <uint32_t bits>
[[gnu::noinline]] static int ArmBlockTransferAny(uint32_t op);

// The work-RAM build takes lists inside one of the work RAMs, without the user bank.
template <uint32_t bits, bool any = false>
static int ArmBlockTransfer(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  constexpr bool pre = bits & 0x10, up = bits & 8, psr = bits & 4, writeback = bits & 2, load = bits & 1;
  const uint32_t rn = (op >> 16) & 15;
  uint32_t list = op & 0xFFFF;
  const uint32_t base = s.R[rn];
  int n = RegisterCount(list);
  uint32_t span = n ? 4u * n : 0x40u;
  if (!n) {
    list = 0x8000;
    n = 1;
  }
  const uint32_t moved = up ? base + span : base - span;
  uint32_t address = up ? (pre ? base + 4 : base) : (pre ? base - span : base - span + 4);
  const uint32_t end = up ? moved : base;
  if (!any && (psr || !InWorkRam(address) || ((address ^ (address + 4 * (n - 1))) >> 24))) [[unlikely]]
    return ArmBlockTransferAny<bits>(op);
  const bool user_bank = psr && !(load && (list & 0x8000));
  const uint32_t mode_before = s.CPSR & GBA_CPSR_MODE;
  const uint32_t code = s.R[15];

  // A mode change for the user bank is left to the loop's full look (SLOW).
  int mark = psr ? SLOW : 0;
  if (!load) {
    if (user_bank) GBA_CPUChangeMode(GBA_MODE_USER);
    bool first = true;
    for (uint32_t left = list; left; left &= left - 1) {  // lowest register first
      const uint32_t i = std::countr_zero(left);
      uint32_t value = i == 15 ? code + 12 : s.R[i];
      if (i == rn && writeback && !first) value = moved;
      if (GuardAhead(address & ~3u, code)) mark = SLOW;
      mark |= Store32<any>(address & ~3u, value);
      address += 4;
      first = false;
    }
    if (user_bank) GBA_CPUChangeMode(mode_before);
    if (writeback) s.R[rn] = moved;
    return (StoreFetch(mark) + N32(end) + (n - 1) * S32(end)) | mark;
  }

  if (user_bank) GBA_CPUChangeMode(GBA_MODE_USER);
  uint32_t pc_value = 0;
  for (uint32_t left = list; left; left &= left - 1) {
    const uint32_t i = std::countr_zero(left);
    uint32_t value;
    mark |= Load32<any>(address & ~3u, value);
    if (i == 15)
      pc_value = value;
    else
      s.R[i] = value;
    address += 4;
  }
  if (user_bank) GBA_CPUChangeMode(mode_before);
  if (writeback && !(list & (1u << rn))) s.R[rn] = moved;
  int clocks = (((list & 0x8000) ? F() : FI()) + N32(end) + (n - 1) * S32(end) + 1) | mark;
  if (list & 0x8000) {
    if (psr) {
      s.CPSR = s.SPSR;
      GBA_CPUChangeMode(s.CPSR & GBA_CPSR_MODE);
      BiosExceptionReturn(mode_before, pc_value);
    }
    // The refill in the width of the state the SPSR may have switched to.
    if (psr && (s.CPSR & GBA_CPSR_T)) {
      JumpThumb(pc_value);
      clocks += (N16(pc_value) + S16(pc_value)) | JUMPED;
    } else {
      JumpArm(pc_value);
      clocks += (N32(pc_value) + S32(pc_value)) | JUMPED;
    }
  }
  return clocks;
}

template <uint32_t bits>
static int ArmBlockTransferAny(uint32_t op) {
  return ArmBlockTransfer<bits, true>(op);
}

// ----------------------------------------------------------------------------------
// Branches

static inline uint32_t BranchTarget(uint32_t op, uint32_t pc) { return pc + 8 + ((uint32_t)((int32_t)(op << 8) >> 6)); }

// The refill's N and S clocks, charged by the target's region; t is R15 after the jump
// (target - 4), which lies in the region before when the target starts one.
[[gnu::always_inline]] static inline int Refill(uint32_t t) {
  const uint32_t r = GBA_Region(t + 4);
  return r == CodeRegion ? CodeRefill : GBA_Cost32N(r) + GBA_Cost32S(r);
}

// `pc` is the instruction's address and `fetch` its fetch cost (ArmFast keeps both).
[[gnu::always_inline]] static inline int Branch(uint32_t op, uint32_t pc, int fetch) {
  uint32_t target = BranchTarget(op, pc);
  if (target == pc) GBA_CPUIdleLoop = true;
  uint32_t t = JumpArm(target);
  return (fetch + Refill(t)) | JUMPED;
}
static int ArmBranch(uint32_t op) { return Branch(op, GBA_CPUState.R[15], F()); }

[[gnu::always_inline]] static inline int BranchLink(uint32_t op, uint32_t pc, int fetch) {
  uint32_t target = BranchTarget(op, pc);
  GBA_CPUState.R[14] = pc + 4;
  uint32_t t = JumpArm(target);
  return (fetch + Refill(t)) | JUMPED;
}
static int ArmBranchLink(uint32_t op) { return BranchLink(op, GBA_CPUState.R[15], F()); }

static int ArmBranchExchange(uint32_t op) {
  if ((op & 0x000FFF00u) != 0x000FFF00u) return ArmStall(op);
  uint32_t value = Reg(op & 15, 8);
  int fetch = F();
  // The refill's N and S come from the target's region, in the width of its state.
  if (value & 1) {
    JumpThumb(value);
    return (fetch + N16(value) + S16(value)) | JUMPED;
  }
  JumpArm(value);
  return (fetch + N32(value) + S32(value)) | JUMPED;
}

// ----------------------------------------------------------------------------------
// Exceptions, software interrupts, coprocessor 14

static int ArmUndefined(uint32_t) {
  GBA_CPURegisters& s = GBA_CPUState;
  Debug_DebugMsg("Undefined instruction.\r\nARM: [0x%08X]=0x%08X", s.R[15], GBA_MemRead32(s.R[15]));
  int clocks = F() + GBA_Cost32N(0) + GBA_Cost32S(0) + 1;
  s.R[15] += 4;
  GBA_CPUEnterException(GBA_EXCEPTION_UNDEFINED_ARM);
  s.R[15] -= 4;
  GBA_CPUExitRequest = true;
  return clocks | JUMPED;
}

static int ArmSoftwareInterrupt(uint32_t op) {
  GBA_CPURegisters& s = GBA_CPUState;
  int number = (op >> 16) & 0xFF;
  if (GBA_BiosPresent || number == 4 || number == 5) {
    // Without a BIOS image the built-in program serves only the interrupt waits;
    // VBlankIntrWait is IntrWait with R0 = R1 = 1.
    if (!GBA_BiosPresent && number == 5) s.R[0] = s.R[1] = 1;
    int clocks = F() + GBA_Cost32N(0) + GBA_Cost32S(0);
    s.R[15] += 4;
    GBA_CPUEnterException(GBA_EXCEPTION_SWI_ARM);
    s.R[15] -= 4;
    return clocks | JUMPED;
  }
  GBA_SWI(number);
  return GBA_SWI_HLE_CLOCKS | JUMPED;  // the real call returns through the BIOS: a fresh pipeline
}

static int ArmCoprocessorRegister(uint32_t op) {
  if (((op >> 8) & 15) != 14) return ArmUndefined(op);
  GBA_CPURegisters& s = GBA_CPUState;
  Debug_DebugMsg("CP14 ICEbreaker used!");
  GBA_CPUExitRequest = true;
  if (!((op >> 20) & 1)) return F() + 1;  // MCR
  uint32_t value = GBA_MemRead32(s.R[15] + 8);
  uint32_t rd = (op >> 12) & 15;
  if (rd == 15)
    s.CPSR = (s.CPSR & 0x0FFFFFFFu) | (value & 0xF0000000u);
  else
    s.R[rd] = value;
  return F() + 2;
}

// Handlers that may write R15 through a general register path (a multiply or a swap
// into it, a block transfer's write-back): such an unpredictable write is a jump too.
template <ArmHandler h>
static int PcGuard(uint32_t op) {
  const uint32_t pc = GBA_CPUState.R[15];
  const int clocks = h(op);
  return GBA_CPUState.R[15] != pc ? clocks | JUMPED : clocks;
}
// The handlers that access memory, transfer a PSR or report a message.
template <ArmHandler h>
static int Slow(uint32_t op) {
  return h(op) | SLOW;
}
template <ArmHandler h>
static int SlowPcGuard(uint32_t op) {
  return PcGuard<h>(op) | SLOW;
}

static constexpr ArmHandler kMultiply[4] = {ArmMultiply<false, false>, ArmMultiply<false, true>,
                                            ArmMultiply<true, false>, ArmMultiply<true, true>};

// Block transfers by opcode bits 20-24.
template <size_t... i>
static constexpr std::array<ArmHandler, 32> BuildBlock(std::index_sequence<i...>) {
  return {PcGuard<ArmBlockTransfer<i>>...};
}
static constexpr std::array<ArmHandler, 32> kBlock = BuildBlock(std::make_index_sequence<32>());

// The halfword and signed transfers by opcode bits 20-24 and 5-6 (0 is not one).
template <size_t... i>
static constexpr std::array<ArmHandler, 128> BuildHalfword(std::index_sequence<i...>) {
  return {ArmHalfwordTransfer<(i >> 2), (i & 3)>...};
}
static constexpr std::array<ArmHandler, 128> kHalfword = BuildHalfword(std::make_index_sequence<128>());

// The 32 forms of each single transfer kind, by opcode bits 20-24.
template <size_t... i>
static constexpr std::array<ArmHandler, 32> BuildSingleImm(std::index_sequence<i...>) {
  return {ArmSingleImm<i>...};
}
template <size_t... i>
static constexpr std::array<ArmHandler, 128> BuildSingleReg(std::index_sequence<i...>) {
  return {ArmSingleReg<(i >> 2), (i & 3)>...};  // and by the shift, bits 5-6
}
static constexpr std::array<ArmHandler, 32> kSingleImm = BuildSingleImm(std::make_index_sequence<32>());
static constexpr std::array<ArmHandler, 128> kSingleReg = BuildSingleReg(std::make_index_sequence<128>());

// ----------------------------------------------------------------------------------
// Decoding: index = opcode bits 20-27 (high 8) and bits 4-7 (low 4).

static constexpr ArmHandler DecodeArm(uint32_t index) {
  const uint32_t high = index >> 4, low = index & 15;
  const uint32_t slot = high & 0x1F;  // bits 20-24
  const bool bit4 = low & 1, bit7 = low & 8;
  switch (high >> 5) {  // bits 25-27
    case 0:
      if (!bit4) {
        switch (slot) {
          case 0x10:
            return ArmMrsCpsr;
          case 0x12:
            return Slow<ArmMsrCpsrReg>;
          case 0x14:
            return Slow<ArmMrsSpsr>;
          case 0x16:
            return Slow<ArmMsrSpsrReg>;
          default:
            return DataProcAt<ImmShiftForm>(index);
        }
      }
      if (!bit7) {
        if (slot == 0x12) return low == 1 ? ArmBranchExchange : ArmStall;
        if (slot == 0x10 || slot == 0x14 || slot == 0x16) return ArmStall;
        return DataProcAt<RegShiftForm>(index);
      }
      switch ((low >> 1) & 3) {  // bits 5-6
        case 0:
          if (slot <= 0x03) return kMultiply[slot];  // MUL, MLA
          if (slot <= 0x07) return ArmStall;
          if (slot <= 0x0F) return PcGuard<ArmMultiplyLong>;  // UMULL, UMLAL, SMULL, SMLAL
          if (slot == 0x10 || slot == 0x14) return SlowPcGuard<ArmSwap>;
          return ArmStall;
        case 1:
          return kHalfword[slot * 4 + 1];  // STRH, LDRH
        default:
          return (slot & 1) ? kHalfword[slot * 4 + ((low >> 1) & 3)] : ArmStall;  // LDRSB, LDRSH
      }
    case 1:
      switch (slot) {
        case 0x12:
          return Slow<ArmMsrCpsrImm>;
        case 0x16:
          return Slow<ArmMsrSpsrImm>;
        case 0x10:
        case 0x14:
          return ArmUndefined;
        default:
          return DataProcAt<ImmForm>(index);
      }
    case 2:
      return kSingleImm[slot];
    case 3:
      return bit4 ? ArmUndefined : kSingleReg[slot * 4 + ((low >> 1) & 3)];
    case 4:
      return kBlock[slot];
    case 5:
      return (slot & 0x10) ? ArmBranchLink : ArmBranch;
    case 6:
      return ArmUndefined;
    default:
      if (slot & 0x10) return ArmSoftwareInterrupt;
      return bit4 ? Slow<ArmCoprocessorRegister> : ArmUndefined;
  }
}

static constexpr std::array<ArmHandler, 4096> kArmTable = BuildHandlerTable<ArmHandler, 4096>(DecodeArm);

// ((op >> 16) & 0xFF0) | ((op >> 4) & 0xF) in one multiply: of op's bits 4-7 and 20-27,
// x << 12 brings the first to bits 16-19 and x leaves the second at 20-27; the other two
// copies fall below bit 16 or past bit 31.
static constexpr uint32_t TableIndex(uint32_t op) { return ((op & 0x0FF000F0u) * 0x1001u) >> 16; }
static_assert(TableIndex(0xFFFFFFFFu) == 0xFFF && TableIndex(0x0AB000C0u) == 0xABC &&
              TableIndex(0x0010000Fu) == 0x010);

// The end of the loop's window for code running on in sequence, or 0 for a
// one-instruction window. The windows stay inside one 128 KB block, so code inside one
// past its first instruction is in sequence as far as the cartridge's block rule goes.
static uint32_t WindowLimit;
// WindowLimit while the fetch is in sequence, else 0: straight code then needs one
// compare for its window and its sequence.
static uint32_t WindowEnd;

// Where the fetch two ahead reads (the window's, word-aligned).
static const uint8_t* AheadBase;
static uint32_t AheadMask;

// Code region, its fetch cost and the sequential flag for the instruction at pc.
// Both of them for the code region, worked out when it is entered (a WAITCNT write
// ends the slice), and FetchBug in sequence.
static int CodeCostS, FetchBugS;

static inline void Sequence(bool sequential) {
  GBA_SequentialFetch = sequential;
  WindowEnd = sequential ? WindowLimit : 0;
  CodeCost = sequential ? CodeCostS : CodeCostN;
  FetchBug = sequential ? FetchBugS : 0;
  GBA_CPUFetchClocks = CodeCost + FetchBug;  // a load's or a store's fetch (a store's is N)
}

// The loop for each kind of code: ArmRun, compiled once for code read through the
// prefetch buffer, in the BIOS (whose prefetch is what reads of it return) and the rest
// with the pipeline kept; ArmFast for ROM (prefetch buffer off) or RAM fetched as each
// opcode executes (nothing writes ROM, and GuardAhead catches a store into RAM already
// fetched).
enum ArmForm { FORM_PLAIN, FORM_PREFETCH, FORM_BIOS, FORM_DIRECT };
static int CodeForm;
static bool CodeWritable;  // the code window is RAM
// The host address of code address 0 for the window's mirror (see EnterCode).
static uintptr_t CodeHost;

// The last two windows entered (an interrupt goes back and forth between the BIOS's
// and its handler's), each with what its values were worked out from: the region's
// memory and wait states and the prefetch setting. Entering one again while those are
// the same takes its values as they were.
struct EnteredWindow {
  CodeWindow w;
  const uint8_t* region_base;
  uint32_t region_mask;
  uint8_t wait_n, wait_s, bus16;
  bool prefetch_enabled;
  uint32_t limit, ahead_mask, region;
  uintptr_t host;
  const uint8_t* ahead_base;
  int refill, cost_s, cost_n, bug_s, form;
  bool prefetch, writable;
};
static EnteredWindow Entered[2];  // span 0: empty
static unsigned EnteredLast;
static bool EnteredInUse;  // the code's values are still those of Entered[EnteredLast]

static inline bool StillEntered(const EnteredWindow& e, uint32_t pc) {
  const uint32_t r = e.region;
  return pc - e.w.start < e.w.span && GBA_Regions[r].base == e.region_base && GBA_Regions[r].mask == e.region_mask &&
         GBA_WaitStatesN[r] == e.wait_n && GBA_WaitStatesS[r] == e.wait_s && GBA_Bus16[r] == e.bus16 &&
         GBA_PrefetchEnabled == e.prefetch_enabled;
}

[[gnu::noinline]] static void EnterCode(CodeWindow& w, uint32_t pc, bool sequential) {
  const unsigned hit = StillEntered(Entered[EnteredLast], pc)       ? EnteredLast
                       : StillEntered(Entered[EnteredLast ^ 1], pc) ? EnteredLast ^ 1
                                                                    : 2;
  if (hit == EnteredLast && EnteredInUse) {
    Sequence(sequential);  // the window the code left, entered again
    return;
  }
  if (hit < 2) {
    const EnteredWindow* e = &Entered[hit];
    w = e->w;
    WindowLimit = e->limit;
    CodeHost = e->host;
    AheadBase = e->ahead_base;
    AheadMask = e->ahead_mask;
    CodeRegion = e->region;
    CodeRefill = e->refill;
    CodeCostS = e->cost_s;
    CodeCostN = e->cost_n;
    FetchBugS = e->bug_s;
    CodePrefetch = e->prefetch;
    CodeWritable = e->writable;
    GuardBase = w.base;
    GuardMask = w.mask;
    CodeForm = e->form;
    EnteredLast = hit;
    EnteredInUse = true;
    Sequence(sequential);
    return;
  }
  w = CodeWindowAt(pc, 8);
  WindowLimit = 0;
  CodeHost = 0;
  if (w.base) {
    // Inside one 128 KB block and one mirror of the region: ArmFast then finds the
    // opcode at CodeHost + pc with no mask. A mirror's edge inside a block leaves the
    // sequence as it is (the block rule alone breaks it).
    const uint32_t block = pc & ~0x1FFFFu, mirror = pc & ~w.mask;
    const uint32_t first = block > mirror ? block : mirror;
    uint32_t end = w.start + w.span;
    if (end - first > 0x20000u) end = first + 0x20000u;
    if (w.mask && end - mirror > w.mask + 1) end = mirror + w.mask + 1;
    if (w.start < first) w.start = first;
    w.span = end - w.start;
    WindowLimit = end;
    CodeHost = reinterpret_cast<uintptr_t>(w.base) - mirror;
  } else {
    w.span = 0;  // a jump never stays in it: it is entered again for its opcode copy
  }
  AheadBase = w.ahead_base;
  AheadMask = w.ahead_mask & ~3u;
  CodeRegion = GBA_Region(pc);
  CodeRefill = GBA_Cost32N(CodeRegion) + GBA_Cost32S(CodeRegion);
  CodeCostS = GBA_FetchCost32(CodeRegion, true);
  CodeCostN = GBA_FetchCost32(CodeRegion, false);
  FetchBugS = GBA_IsRomRegion(CodeRegion) && !GBA_PrefetchEnabled ? GBA_Cost32N(CodeRegion) - GBA_Cost32S(CodeRegion) : 0;
  CodePrefetch = GBA_IsRomRegion(CodeRegion) && GBA_PrefetchEnabled;
  CodeWritable = CodeRegion == GBA_REGION_EWRAM || CodeRegion == GBA_REGION_IWRAM ||
                 CodeRegion == GBA_REGION_PALETTE || CodeRegion == GBA_REGION_OAM;
  GuardBase = w.base;
  GuardMask = w.mask;
  CodeForm = CodePrefetch                                                        ? FORM_PREFETCH
             : w.bios                                                            ? FORM_BIOS
             : w.base && w.mask && (CodeWritable || GBA_IsRomRegion(CodeRegion)) ? FORM_DIRECT
                                                                                 : FORM_PLAIN;
  EnteredInUse = w.span != 0;
  if (w.span) {
    EnteredLast ^= 1;
    const uint32_t r = CodeRegion;
    Entered[EnteredLast] = {w,        GBA_Regions[r].base, GBA_Regions[r].mask, GBA_WaitStatesN[r],
                            GBA_WaitStatesS[r], GBA_Bus16[r], GBA_PrefetchEnabled, WindowLimit,
                            AheadMask, r,        CodeHost,    AheadBase,    CodeRefill,
                            CodeCostS, CodeCostN, FetchBugS,  CodeForm,     CodePrefetch,
                            CodeWritable};
  }
  Sequence(sequential);
}

// The code the loop fetches from. Kept outside the loop's frame: fewer registers to
// save around each handler call.
static CodeWindow Window;

// Whether the pipeline holds what the code window has at pc and pc + 4: the direct
// loop can take over.
static inline bool PipelineInMemory(uint32_t pc, uint32_t next, uint32_t after) {
  return next == WindowFetch32(Window, pc) && after == WindowFetch32(Window, pc + 4);
}

// A window of ROM read through the prefetch buffer (FORM_PREFETCH) that ArmFast can
// fetch from: memory it finds at CodeHost + pc, as for FORM_DIRECT.
static inline bool PrefetchDirect() { return Window.base && Window.mask; }

// ArmFast keeps the prefetch buffer banked (cpu.h), which takes it in the form the
// fetches leave it in; one loaded in another form runs in ArmRun until it is.
static inline bool FastTakesTheBuffer(uint32_t pc) {
  const GBA_PrefetchBuffer& p = GBA_Prefetch;
  return !p.valid || p.next != pc || GBA_PrefetchBankable(p, GBA_Cost16S(CodeRegion));
}

// Whether ArmRun of `form` can hand the code at pc to ArmFast: code it fetches directly
// whose pipeline is what memory holds, with the prefetch buffer in a form it takes.
template <int form>
static inline bool FastAgain(uint32_t pc, uint32_t next, uint32_t after) {
  if (form == FORM_PLAIN) return CodeForm == FORM_DIRECT && PipelineInMemory(pc, next, after);
  if (form == FORM_PREFETCH) return PrefetchDirect() && FastTakesTheBuffer(pc) && PipelineInMemory(pc, next, after);
  return false;
}

// The built-in BIOS's fixed code around every interrupt handler: at 0x018 its jump to
// the dispatch and at 0x060 "stmfd sp!, {r0-r3, r12, lr}; mov r0, #0x04000000; add lr,
// pc, #0" (the loop then runs the load of the handler's address into R15), and at 0x070
// "ldmfd sp!, {r0-r3, r12, lr}" (then the return). Carried out at once, with the charges,
// counts and read latch the loop gives each instruction, when the stack is in one work
// RAM (whose accesses have no other effect) and the budget outlasts them. Returns the
// clocks used with R15 at the next instruction, or 0 with nothing done: the loop then
// runs them one by one. GBA_CPUSkipBiosDispatch turns it off (the tests compare both).
bool GBA_CPUSkipBiosDispatch = true;
uint64_t GBA_CPUBiosDispatchRuns;

// The same for its interrupt wait's flag check, 0x0C8-0x0F8: "bl 0xDC" to "mov r4, #1;
// strb r3, [r12, #0x208] (IME); ldrh r2, [r12, #-8] (the flags at 0x03FFFFF8); ands r0,
// r1, r2; eorne r2, r2, r0; strhne r2, [r12, #-8]; strb r4, [r12, #0x208]; bx lr", back
// at 0x0CC. A write of IME that asks the run loop to look stops it after that write, as
// the loop would; the jump back is an idle-loop jump as the loop takes it.
static int BiosFlagCheck(int clocks) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (s.R[12] != 0x04000000u) return 0;
  constexpr uint32_t kIme = 0x04000208u, kFlags = 0x03FFFFF8u;
  const int io = CodeCostN + N16(kIme);
  const int most = CodeCost + CodeRefill + CodeCostS + io + (FetchBugS + CodeCostS + N16(kFlags) + 1) +
                   2 * CodeCostS + std::max(CodeCostN + N16(kFlags), CodeCostS) + io + CodeCostS + N32(0xCC) +
                   S32(0xCC);
  if (clocks - most <= 0) return 0;
  const int start = clocks;
  uint32_t latch = 0;
  auto stop = [&](uint32_t pc) {  // R15 at the next instruction; the latch of the last
    s.R[15] = pc;
    GBA_BiosLastOpcode = WindowFetch32(Window, latch);
    GBA_CPUBiosDispatchRuns++;
    return start - clocks;
  };
  clocks -= CodeCost + CodeRefill;  // bl 0xDC
  s.R[14] = 0xCC;
  s.GBA_PreviousPC = 0xC8;
  GBA_GamePakBusUsed = false;
  if (!GBA_SequentialFetch) Sequence(true);
  s.R[4] = 1;  // mov r4, #1
  clocks -= CodeCostS;
  GBA_CPUClocksLeft = clocks;  // strb r3, [r12, #0x208]
  GuardAhead(kIme, 0xE0);
  GBA_MemWrite8(kIme, (uint8_t)s.R[3]);
  clocks -= io;
  latch = 0xE8;
  if (GBA_CPUExitRequest) return stop(0xE4);
  uint32_t flags;  // ldrh r2, [r12, #-8]
  Load16<false>(kFlags, flags);
  s.R[2] = flags;
  clocks -= FI() + N16(kFlags) + 1;
  const uint32_t found = s.R[1] & flags;  // ands r0, r1, r2
  s.R[0] = found;
  SetNZ(s.CPSR, found);
  clocks -= CodeCostS;
  if (found) {
    s.R[2] ^= found;  // eorne r2, r2, r0
    clocks -= CodeCostS;
    GuardAhead(kFlags, 0xF0);  // strhne r2, [r12, #-8]
    Store16<false>(kFlags, s.R[2]);
    clocks -= CodeCostN + N16(kFlags);
  } else {
    clocks -= 2 * CodeCostS;
  }
  GBA_CPUClocksLeft = clocks;  // strb r4, [r12, #0x208]
  GuardAhead(kIme, 0xF4);
  GBA_MemWrite8(kIme, (uint8_t)s.R[4]);
  clocks -= io;
  latch = 0xFC;
  if (GBA_CPUExitRequest) return stop(0xF8);
  clocks -= CodeCostS + N32(0xCC) + S32(0xCC);  // bx lr
  latch = 0x100;
  s.GBA_PreviousPC = 0xF8;
  clocks = IdleLoopCheck(0xF8, 0xCC, clocks);
  GBA_GamePakBusUsed = false;
  if (!GBA_SequentialFetch) Sequence(true);
  return stop(0xCC);
}

static int BiosDispatch(uint32_t pc, int clocks) {
  GBA_CPURegisters& s = GBA_CPUState;
  const uint32_t sp = s.R[13];
  if (pc == 0x18) {
    const uint32_t low = sp - 24;
    if (!InWorkRam(low) || ((low ^ (sp - 4)) >> 24)) return 0;
    // b 0x60 in the sequence as it stands; then in sequence, the store's fetch N.
    const int branch = CodeCost + CodeRefill, store = CodeCostN + N32(sp) + 5 * S32(sp);
    const int used = branch + store + 2 * CodeCostS;
    if (clocks - used <= 0) return 0;
    s.GBA_PreviousPC = 0x18;
    GBA_GamePakBusUsed = false;
    if (!GBA_SequentialFetch) Sequence(true);
    const uint32_t regs[6] = {s.R[0], s.R[1], s.R[2], s.R[3], s.R[12], s.R[14]};
    for (uint32_t k = 0; k < 6; k++) {
      const uint32_t address = (low + 4 * k) & ~3u;
      GuardAhead(address, 0x60);
      Store32<false>(address, regs[k]);
    }
    s.R[13] = low;
    s.R[0] = 0x04000000;
    s.R[14] = 0x70;
    s.R[15] = 0x6C;
    GBA_BiosLastOpcode = WindowFetch32(Window, 0x70);  // fetched at 0x068
    GBA_CPUClocksLeft = clocks - (used - CodeCostS);
    GBA_CPUBiosDispatchRuns++;
    return used;
  }
  if (pc == 0xC8) return BiosFlagCheck(clocks);
  if (!InWorkRam(sp) || ((sp ^ (sp + 20)) >> 24)) return 0;
  const int used = FI() + N32(sp + 24) + 5 * S32(sp + 24) + 1;
  if (clocks - used <= 0) return 0;
  uint32_t regs[6];
  for (uint32_t k = 0; k < 6; k++) Load32<false>((sp + 4 * k) & ~3u, regs[k]);
  s.R[0] = regs[0];
  s.R[1] = regs[1];
  s.R[2] = regs[2];
  s.R[3] = regs[3];
  s.R[12] = regs[4];
  s.R[14] = regs[5];
  s.R[13] = sp + 24;
  s.R[15] = 0x74;
  GBA_BiosLastOpcode = WindowFetch32(Window, 0x78);  // fetched at 0x070
  GBA_CPUClocksLeft = clocks;
  GBA_CPUBiosDispatchRuns++;
  return used;
}

// The loop for one form. It returns with `switched` set when the code it entered needs
// another form; the pipeline is then in the record, in step with R15. On entry pc is
// inside the window (it was entered for pc), so the window is tested only where pc
// moves on.
template <int form>
static int ArmRun(int clocks, bool& switched) {
  constexpr bool prefetch = form == FORM_PREFETCH;
  GBA_CPURegisters& s = GBA_CPUState;
  CodeWindow& w = Window;
  uint32_t pc = s.R[15];
  uint32_t next = s.Pipeline[0], after = s.Pipeline[1];  // opcodes at pc and pc + 4
  bool run = clocks > 0;
  if (run && GBA_CPUExitRequest) {
    GBA_CPUExitRequest = false;
    run = false;
  }
  while (run) {
    if (form == FORM_BIOS && (pc == 0x18 || pc == 0x70 || pc == 0xC8) && !GBA_BiosPresent &&
        GBA_CPUSkipBiosDispatch) {
      if (const int used = BiosDispatch(pc, clocks)) {
        clocks -= used;
        pc = s.R[15];
        next = WindowFetch32(w, pc);
        after = WindowFetch32(w, pc + 4);
        if (GBA_CPUExitRequest) {  // after a write, with clocks left: the loop's marked end
          GBA_CPUExitRequest = false;
          s.GBA_PreviousPC = pc - 4;
          break;
        }
        continue;
      }
    }
    GBA_CPUClocksLeft = clocks;  // where accesses of this instruction happen (cpu.h)
    // The fetch two ahead happens before the instruction executes.
    const uint32_t op = next;
    next = after;
    memcpy(&after, AheadBase + ((pc + 8) & AheadMask), 4);
    if (form == FORM_BIOS) GBA_BiosLastOpcode = after;
    if (prefetch) GBA_CPUFetchClocks = CodeCost = GBA_PrefetchFetch(pc, 2, GBA_SequentialFetch);
    int used = (op >> 28 == 0xE || ConditionPassed(op >> 28)) ? kArmTable[TableIndex(op)](op) : CodeCost;
    if (used < SLOW) {  // no access, no exit request
      clocks -= used;
      if (prefetch) GBA_PrefetchAfter(used);
      pc += 4;
      s.R[15] = pc;
      if (pc < WindowEnd) {
        if (clocks > 0) {
          if (!FastAgain<form>(pc, next, after)) continue;
          switched = true;  // the pipeline is what memory holds again
        }
        s.GBA_PreviousPC = pc - 4;
        break;
      }
      // Out of sequence before, or past the window. The cartridge takes a first access
      // at the start of every 128 KB block.
      const bool inside = pc < WindowLimit;
      const bool sequential = inside || (pc & 0x1FFFF) != 0;
      if (sequential != GBA_SequentialFetch) Sequence(sequential);
      if (clocks > 0 && inside) continue;
      s.GBA_PreviousPC = pc - 4;
      if (clocks <= 0) break;
      EnterCode(w, pc, GBA_SequentialFetch);
      if (CodeForm != form) {
        switched = true;
        break;
      }
      continue;
    }
    if (used < JUMPED) {
      used -= SLOW;
      clocks -= used;
      if (prefetch) GBA_PrefetchAfter(used);
      pc += 4;
      s.R[15] = pc;
      // A data access to the cartridge breaks the code's sequence too.
      const bool sequential = !GBA_GamePakBusUsed && (pc < WindowLimit || (pc & 0x1FFFF) != 0);
      GBA_GamePakBusUsed = false;
      if (sequential != GBA_SequentialFetch) Sequence(sequential);
      if (clocks <= 0 || GBA_CPUExitRequest) {
        if (clocks > 0) GBA_CPUExitRequest = false;
        s.GBA_PreviousPC = pc - 4;
        break;
      }
      if (pc >= WindowLimit) {
        EnterCode(w, pc, GBA_SequentialFetch);
        if (CodeForm != form) {
          s.GBA_PreviousPC = pc - 4;
          switched = true;
          break;
        }
      } else if (FastAgain<form>(pc, next, after)) {
        s.GBA_PreviousPC = pc - 4;
        switched = true;
        break;
      }
      continue;
    }
    // A jump or a program counter write; every one is word-aligned, also the
    // unpredictable ones (a multiply or a base write-back into R15).
    used &= CLOCKS;
    clocks -= used;
    if (prefetch) GBA_PrefetchAfter(used);
    if (Leave) {
      s.R[15] += 4;
      // Thumb code follows with the refill charged: its first fetch is in sequence.
      s.GBA_PreviousPC = s.R[15] - 2;
      GBA_GamePakBusUsed = false;
      GBA_CPUFlushPipeline();
      return clocks;
    }
    const uint32_t from = pc;
    s.GBA_PreviousPC = from;  // the interrupt entry's cost and the next slice's sequence
    pc = (s.R[15] + 4) & ~3u;
    s.R[15] = pc;
    if (pc <= from && from - pc <= IDLE_LOOP_BYTES) clocks = IdleLoopCheck(from, pc, clocks);
    // The jump charged the refill; the target's own fetch follows it in sequence.
    GBA_GamePakBusUsed = false;
    // A jump inside a window keeps it: the region, and with it the costs, stay (a
    // WAITCNT write ends the slice), so only a change of sequence recomputes them. A
    // one-instruction window (null base) is entered again for its copy of the opcode.
    if (pc - w.start < w.span) {
      if (prefetch || !GBA_SequentialFetch) Sequence(true);
      if (prefetch) GBA_PrefetchRestart(pc);  // the loop's form is its window's
    } else {
      EnterCode(w, pc, true);
      if (CodePrefetch) GBA_PrefetchRestart(pc);
    }
    next = WindowFetch32(w, pc);
    after = WindowFetch32(w, pc + 4);
    if (CodeForm != form) {
      switched = true;
      break;
    }
    if (clocks <= 0) break;
    if (GBA_CPUExitRequest) {
      GBA_CPUExitRequest = false;
      break;
    }
    if (prefetch && FastAgain<form>(pc, next, after)) {
      switched = true;  // the refill left the buffer in the form ArmFast takes
      break;
    }
  }
  s.Pipeline[0] = next;
  s.Pipeline[1] = after;
  s.PipelineTag = pc;
  return clocks;
}

// The forms ArmFast runs in line, each with its own copy of the fetch and dispatch so
// the host predicts what follows each on its own: data processing with an immediate
// shift (by bits 20-24 and the shift type) or an immediate (by bits 20-24), B and BL,
// single transfers with an immediate offset or a register one shifted left, STRH and
// LDRH (each by bits 20-24), MUL and MLA. Transfers take work RAM in line and call the
// build for any address otherwise. Every other index calls through kArmTable. (More
// forms in line cost more than they save: gcc then keeps the loop's own values on the
// stack.)
static constexpr size_t kFastShift = 1, kFastImm = kFastShift + 128, kFastBranch = kFastImm + 32,
                        kFastBranchLink = kFastBranch + 1, kFastSingleImm = kFastBranchLink + 1,
                        kFastSingleReg = kFastSingleImm + 32, kFastHalfword = kFastSingleReg + 32,
                        kFastMultiply = kFastHalfword + 32, kFastFormCount = kFastMultiply + 4;

// The form of each index of kArmTable (0 when it has none of its own): the decoder's
// entries are the handlers of these forms.
static size_t FastFormOf(uint32_t index) {
  const ArmHandler h = kArmTable[index];
  const uint32_t slot = (index >> 4) & 0x1F, shift = (index >> 1) & 3, kind = index >> 9;
  if (h == ArmBranch) return kFastBranch;
  if (h == ArmBranchLink) return kFastBranchLink;
  if (kind == 0 && !(index & 1) && h == kDataProc<ImmShiftForm>[slot * 4 + shift])
    return kFastShift + slot * 4 + shift;
  if (kind == 1 && h == kDataProc<ImmForm>[slot * 4]) return kFastImm + slot;
  if (kind == 2 && h == kSingleImm[slot]) return kFastSingleImm + slot;
  if (kind == 3 && !(index & 1) && shift == 0 && h == kSingleReg[slot * 4]) return kFastSingleReg + slot;
  if (kind == 0 && (index & 9) == 9 && shift == 1 && h == kHalfword[slot * 4 + 1])
    return kFastHalfword + slot;
  for (size_t k = 0; k < 4; k++)
    if (h == kMultiply[k]) return kFastMultiply + k;
  return 0;
}

// Lists of the forms by two hex digits: FAST_HEX*(M, x) expands to M(x, hi, lo) for
// each number, so a form's label is x##hi##lo and its number 0x##hi##lo.
// clang-format off
#define FAST_HEX16(M, x, a) \
  M(x, a, 0) M(x, a, 1) M(x, a, 2) M(x, a, 3) M(x, a, 4) M(x, a, 5) M(x, a, 6) M(x, a, 7) \
  M(x, a, 8) M(x, a, 9) M(x, a, A) M(x, a, B) M(x, a, C) M(x, a, D) M(x, a, E) M(x, a, F)
#define FAST_HEX32(M, x) FAST_HEX16(M, x, 0) FAST_HEX16(M, x, 1)
#define FAST_HEX128(M, x) \
  FAST_HEX32(M, x) FAST_HEX16(M, x, 2) FAST_HEX16(M, x, 3) FAST_HEX16(M, x, 4) FAST_HEX16(M, x, 5) FAST_HEX16(M, x, 6) FAST_HEX16(M, x, 7)
#define FAST_LABEL(x, a, b) &&x##a##b,
// clang-format on

// An ARM opcode fetch in step with the prefetch buffer banked as `bank` (cpu.h): two
// halfwords, the first from the bank and the second from what is left of it (when the
// first waited for its read, none is under way for the second).
static inline int BankedWordFetch(int bank, int s16) {
  const int rest = bank - s16;
  return GBA_PrefetchBankedFetch(bank, s16) + GBA_PrefetchBankedFetch(rest > 0 ? rest : 0, s16);
}
// ArmFast's buffer figures for the window's sequential halfword cost, outside its frame:
// the cost itself, what a fetch in step takes from the bank (two halfwords), the bank's
// cap, and by the bank before a fetch: its cost, and the bank after an instruction whose
// clocks are only that fetch (min(bank - 2 * s16 + cost, cap); it never reaches the cap).
// A first access is the bank s16 - N16, below s16: it costs N16 + S16, leaves the bus
// busy for all of it, and the bank at 0 after. ROM's wait states are at most 8 each.
constexpr int kBankBelow = 16;
constexpr int kBankSize = kBankBelow + GBA_PREFETCH_HALFWORDS * 9 + 1;
static int BankS16, BankWord, BankCap;
static uint8_t BankFetchTable[kBankSize], BankNextTable[kBankSize];
static uint8_t* const BankFetch = BankFetchTable + kBankBelow;
static uint8_t* const BankNext = BankNextTable + kBankBelow;
static void BankFor(int s16) {
  BankS16 = s16;
  BankWord = 2 * s16;
  BankCap = GBA_PREFETCH_HALFWORDS * s16;
  for (int bank = -kBankBelow; bank <= BankCap; bank++) {
    const int cost = BankedWordFetch(bank, s16);
    BankFetch[bank] = (uint8_t)cost;
    BankNext[bank] = (uint8_t)std::min(bank - BankWord + cost, BankCap);
  }
}
// The bank before a first access to the window's code (CodeCostN is N16 + S16).
static inline int BankFirst() { return BankWord - CodeCostN; }

// Whether ArmFast of the kind given runs the code window just entered.
template <bool prefetch>
static inline bool FastForm() {
  return prefetch ? CodeForm == FORM_PREFETCH && PrefetchDirect() : CodeForm == FORM_DIRECT;
}

// The direct loop: code in ROM or RAM, each opcode fetched as it executes (nothing
// writes ROM; GuardAhead catches a store into RAM already fetched).
// An instruction that returns no mark goes on to the next one's dispatch within its
// own form; the marks and the window's end are taken at the shared ends below, as
// ArmRun takes them.
// `prefetch`: ROM with the prefetch buffer on. The buffer is held in locals for the
// slice: each fetch (two halfwords) and the read-ahead after each instruction are
// charged as GBA_PrefetchFetch and GBA_PrefetchAfter charge them, and it is stored back
// before the loop returns. Nothing the handlers call reads it; a WAITCNT write, which
// empties it, ends the slice and is seen by GBA_PrefetchFlushes.
template <bool prefetch>
static int ArmFast(int clocks, bool& switched) {
  // clang-format off
  static const void* const kLabels[kFastFormCount] = {
      &&call, FAST_HEX128(FAST_LABEL, s) FAST_HEX32(FAST_LABEL, i) &&branch, &&branch_link,
      FAST_HEX32(FAST_LABEL, t) FAST_HEX32(FAST_LABEL, r) FAST_HEX32(FAST_LABEL, h)
      &&m0, &&m1, &&m2, &&m3};
  // clang-format on
  static const void* dispatch[4096];
  if (!dispatch[0])
    for (uint32_t k = 0; k < 4096; k++) dispatch[k] = kLabels[FastFormOf(k)];
  // The registers through a pointer gcc cannot see through, so it keeps it in a host
  // register for the loop instead of forming the address again at every access.
  GBA_CPURegisters* state = &GBA_CPUState;
  asm("" : "+r"(state));
  GBA_CPURegisters& s = *state;
  CodeWindow& w = Window;
  uint32_t pc = s.R[15];
  uintptr_t host = CodeHost;
  uint32_t op, index, from, next = 0, after = 0;
  bool held = false;  // it stops with the pipeline in next and after
  int used;
  // From one fetch label to the next the in-line forms keep R15 in `pc` and the CPSR
  // here; they write both back before anything else can look (a call through the
  // table, the shared ends below).
  uint32_t cpsr;
  // With the buffer on: the window's sequential halfword cost, the executing
  // instruction's fetch (CodeCost too, for the handlers), and the buffer. In straight
  // code it is banked (cpu.h): `bank` as the last fetch or read-ahead left it, `fetched`
  // as the last fetch left it (below 0: the clocks it kept the bus); pf holds whether
  // it is valid (its next address is then pc). The fields go back to pf, and pf to
  // GBA_Prefetch, before the loop returns; the caller runs ArmRun for a buffer not in
  // bankable form (FastTakesTheBuffer).
  // (Set and read only in that build.)
  GBA_PrefetchBuffer pf;
  int bank, fetched;
  uint32_t flushes;
  if constexpr (prefetch) {
    pf = GBA_Prefetch;
    if (BankS16 != GBA_Cost16S(CodeRegion)) BankFor(GBA_Cost16S(CodeRegion));
    flushes = GBA_PrefetchFlushes;
    bank = fetched = 0;
    if (pf.valid && pf.next == pc)
      bank = GBA_PrefetchBanked(pf, BankS16);
    else
      pf.valid = false;  // the first fetch is a first access either way
  }
  GuardOn = CodeWritable;
  AheadHeld = false;
  if (clocks <= 0) goto stop_kept;
  if (GBA_CPUExitRequest) {
    GBA_CPUExitRequest = false;
    goto stop_kept;
  }
fetch:  // any fetch: out of sequence, or with the buffer not in step
  cpsr = s.CPSR;
  memcpy(&op, reinterpret_cast<const uint8_t*>(host + pc), 4);
  if constexpr (prefetch) {
    if (!GBA_SequentialFetch || !pf.valid) {
      // Read from the cartridge (N16 + S16 as a first access; 2 * S16 in sequence), the
      // buffer started at pc.
      bank = GBA_SequentialFetch ? 0 : BankFirst();
      pf.valid = true;
    }
  }
  index = TableIndex(op);
  goto* dispatch[index];

// The fetch cost of the executing instruction.
#define FETCH_COST CodeCost
// The read-ahead after an instruction of `spent` clocks that left the cartridge bus
// idle.
#define READ_AHEAD(spent) \
  if constexpr (prefetch) bank = std::min(fetched + (spent), BankCap)
// An instruction of fewer clocks than its fetch kept the bus (a store, whose fetch is
// charged as N, after a fetch that waited longer on a slow cartridge) leaves the
// buffer in a form the bank does not hold: the marked end takes it exactly.
#define SHORT(spent) (prefetch && fetched + (spent) < 0)
// A jump's refill: the buffer is empty at the target.
#define RESTART()           \
  if constexpr (prefetch) { \
    bank = 0;               \
    pf.valid = true;        \
  }

// The next instruction's fetch and dispatch, `spent` clocks on.
#define FAST_NEXT(spent)                                       \
  clocks -= spent;                                             \
  READ_AHEAD(spent);                                           \
  FAST_ON()
#define FAST_ON()                                              \
  pc += 4;                                                     \
  if (pc >= WindowEnd || clocks <= 0) [[unlikely]] {           \
    s.R[15] = pc;                                              \
    s.CPSR = cpsr;                                             \
    goto plain_end;                                            \
  }                                                            \
  memcpy(&op, reinterpret_cast<const uint8_t*>(host + pc), 4); \
  index = TableIndex(op);                                      \
  goto* dispatch[index];
// After an instruction whose clocks are only its fetch: with the buffer on, the fetch
// and the read-ahead after it from the bank before it, in two table reads (`fetched`
// only for the ends that leave straight code).
#define FAST_NEXT_FETCH_ONLY()                          \
  if constexpr (prefetch) {                             \
    const int before = bank;                            \
    clocks -= BankFetch[before];                        \
    bank = BankNext[before];                            \
    fetched = before - BankWord;                        \
    FAST_ON()                                           \
  } else {                                              \
    FAST_NEXT(FETCH_COST)                               \
  }
// The executing instruction's fetch, for the forms and handlers that read its cost:
// straight code keeps only the bank before it.
#define FETCH_IN_STEP()                                 \
  if constexpr (prefetch) {                             \
    CodeCost = BankFetch[bank];                         \
    fetched = bank - BankWord;                          \
  }
#define FAST_PASSED (op - 0xE0000000u < 0x10000000u || ConditionPassed(op >> 28, cpsr))
// A data-processing form: the body gives 0, or the marked clocks of a write of R15.
#define DATA_FORM(label, body)                                     \
  label : {                                                        \
    if (FAST_PASSED) {                                             \
      if constexpr (prefetch) CodeCost = BankFetch[bank];          \
      if (const int marked = body(op, pc, cpsr, s)) [[unlikely]] { \
        FETCH_IN_STEP();                                           \
        s.CPSR = cpsr;                                             \
        used = marked;                                             \
        goto marked;                                               \
      }                                                            \
    }                                                              \
    FAST_NEXT_FETCH_ONLY()                                         \
  }
// B, BL: a jump whenever the condition holds. One inside the window with the fetch in
// sequence goes on from here, as the shared end for jumps would (nothing is held and
// the bus is not in use within the in-line forms); any other goes there.
#define BRANCH_FORM(label, body, link)                                       \
  label : {                                                                  \
    if (FAST_PASSED) {                                                       \
      FETCH_IN_STEP();                                                       \
      const uint32_t target = BranchTarget(op, pc);                          \
      if (target - w.start >= w.span || !GBA_SequentialFetch) [[unlikely]] { \
        s.CPSR = cpsr;                                                       \
        used = body(op, pc, FETCH_COST);                                     \
        goto marked;                                                         \
      }                                                                      \
      if (link)                                                              \
        s.R[14] = pc + 4;                                                    \
      else if (target == pc)                                                 \
        GBA_CPUIdleLoop = true;                                              \
      clocks -= FETCH_COST + Refill(target - 4);                             \
      s.GBA_PreviousPC = pc;                                                 \
      s.R[15] = target;                                                      \
      if (target <= pc && pc - target <= IDLE_LOOP_BYTES) {                  \
        s.CPSR = cpsr;                                                       \
        clocks = IdleLoopCheck(pc, target, clocks);                          \
        cpsr = s.CPSR;                                                       \
      }                                                                      \
      pc = target;                                                           \
      GBA_GamePakBusUsed = false;                                            \
      RESTART();                                                             \
      if (clocks <= 0 || GBA_CPUExitRequest) [[unlikely]] {                  \
        if (clocks > 0) GBA_CPUExitRequest = false;                          \
        s.CPSR = cpsr;                                                       \
        goto stop;                                                           \
      }                                                                      \
      memcpy(&op, reinterpret_cast<const uint8_t*>(host + pc), 4);           \
      index = TableIndex(op);                                                \
      goto* dispatch[index];                                                 \
    }                                                                        \
    FAST_NEXT_FETCH_ONLY()                                                   \
  }
// A form that charges its own clocks, with the marks; a transfer's body gives -1 for
// an address outside work RAM, which `any` (a call, with everything written back for
// the devices) then takes.
#define CLOCKED_FORM(label, body, any)                       \
  label : {                                                  \
    FETCH_IN_STEP();                                         \
    int spent = FETCH_COST;                                  \
    if (FAST_PASSED) {                                       \
      spent = body;                                          \
      if (spent < 0) [[unlikely]] {                          \
        s.R[15] = pc;                                        \
        s.CPSR = cpsr;                                       \
        GBA_CPUClocksLeft = clocks;                          \
        if constexpr (prefetch) GBA_CPUFetchClocks = CodeCost; \
        used = any;                                          \
        goto called;                                         \
      }                                                      \
      if (spent >= SLOW) [[unlikely]] {                      \
        s.CPSR = cpsr;                                       \
        used = spent;                                        \
        goto marked;                                         \
      }                                                      \
      if (SHORT(spent)) [[unlikely]] {                       \
        s.CPSR = cpsr;                                       \
        used = spent | SLOW;                                 \
        goto marked;                                         \
      }                                                      \
    }                                                        \
    FAST_NEXT(spent)                                         \
  }
#define SHIFT_FORM(x, a, b) \
  DATA_FORM(x##a##b, (DataProcImmShift<(0x##a##b >> 3) & 15, ((0x##a##b >> 2) & 1) != 0, 0x##a##b & 3>))
#define IMM_FORM(x, a, b) DATA_FORM(x##a##b, (DataProcImm<(0x##a##b >> 1), (0x##a##b & 1) != 0>))
#define SINGLE_IMM_FORM(x, a, b)                                                        \
  CLOCKED_FORM(x##a##b, (SingleTransfer<0x##a##b, false, true>(op, op & 0xFFF, pc, s)), \
               SingleTransferAny<0x##a##b>(op, op & 0xFFF))
#define SINGLE_REG_FORM(x, a, b)                                                                        \
  CLOCKED_FORM(x##a##b,                                                                                 \
               (SingleTransfer<0x##a##b, false, true>(op, SingleRegOffset<0>(op, pc, cpsr, s), pc, s)), \
               (SingleTransferAny<0x##a##b>(op, SingleRegOffset<0>(op, pc, cpsr))))
#define HALFWORD_FORM(x, a, b)                                                   \
  CLOCKED_FORM(x##a##b, (HalfwordTransfer<0x##a##b, 1, false, true>(op, pc, s)), \
               (ArmHalfwordTransferAny<0x##a##b, 1>(op)))
  FAST_HEX128(SHIFT_FORM, s)
  FAST_HEX32(IMM_FORM, i)
  BRANCH_FORM(branch, Branch, false)
  BRANCH_FORM(branch_link, BranchLink, true)
  FAST_HEX32(SINGLE_IMM_FORM, t)
  FAST_HEX32(SINGLE_REG_FORM, r)
  FAST_HEX32(HALFWORD_FORM, h)
  CLOCKED_FORM(m0, (Multiply<false, false>(op, pc, cpsr, s)), 0)
  CLOCKED_FORM(m1, (Multiply<false, true>(op, pc, cpsr, s)), 0)
  CLOCKED_FORM(m2, (Multiply<true, false>(op, pc, cpsr, s)), 0)
  CLOCKED_FORM(m3, (Multiply<true, true>(op, pc, cpsr, s)), 0)
#undef HALFWORD_FORM
#undef SINGLE_REG_FORM
#undef SINGLE_IMM_FORM
#undef IMM_FORM
#undef SHIFT_FORM
#undef CLOCKED_FORM
#undef BRANCH_FORM
#undef DATA_FORM
#undef FAST_NEXT_FETCH_ONLY
#undef FAST_NEXT
#undef FAST_ON

call:  // any other form; it may access memory, so the devices need its place in the slice
  FETCH_IN_STEP();
#undef FETCH_IN_STEP
  s.R[15] = pc;
  s.CPSR = cpsr;
  GBA_CPUClocksLeft = clocks;
  if constexpr (prefetch) GBA_CPUFetchClocks = CodeCost;
  used = FAST_PASSED ? kArmTable[index](op) : FETCH_COST;
called:
  if (used >= SLOW) goto marked;
  if (SHORT(used)) {
    used |= SLOW;
    goto marked;
  }
  clocks -= used;
  READ_AHEAD(used);
  pc += 4;
  s.R[15] = pc;
  if (pc < WindowEnd && clocks > 0) goto fetch;
#undef FAST_PASSED
#undef SHORT
#undef READ_AHEAD
#undef FETCH_COST

plain_end: {  // no mark: out of clocks, out of sequence before, or past the window
  if (pc < WindowEnd) {
    s.GBA_PreviousPC = pc - 4;
    goto stop;
  }
  // The cartridge takes a first access at the start of every 128 KB block.
  const bool inside = pc < WindowLimit;
  const bool sequential = inside || (pc & 0x1FFFF) != 0;
  if (sequential != GBA_SequentialFetch) Sequence(sequential);
  if (clocks > 0 && inside) goto fetch;
  s.GBA_PreviousPC = pc - 4;
  if (clocks <= 0) goto stop;
  EnterCode(w, pc, GBA_SequentialFetch);
  // The bank is in the old window's halfwords: another cost leaves the loop.
  if (!FastForm<prefetch>() || (prefetch && GBA_Cost16S(CodeRegion) != BankS16)) {
    switched = true;
    goto stop;
  }
  host = CodeHost;
  GuardOn = CodeWritable;
  goto fetch;
}

marked:
  if (CartRead) {
    CartRead = false;
    if (used < JUMPED && clocks - (used - SLOW) > 0 && pc + 4 < WindowLimit) [[likely]] {
      clocks -= used - SLOW;
      pc += 4;
      GBA_GamePakBusUsed = false;
      // The next fetch is a first access. With the buffer on it starts the buffer's run
      // again (here); without, it costs more than one in sequence only in ROM (its
      // fetch cost then changes), and the plain end after it puts the sequence back.
      // Otherwise the sequence flag stays as it is: the next instruction's end would put
      // it back, and nothing looks at it before (the marked ends, and the other state's
      // entry after a change, work it out afresh).
      if constexpr (prefetch) {
        memcpy(&op, reinterpret_cast<const uint8_t*>(host + pc), 4);
        bank = BankFirst();
        pf.valid = true;
        index = TableIndex(op);
        goto* dispatch[index];
      }
      if (CodeCost != CodeCostN) Sequence(false);
      goto fetch;
    }
  }
  if constexpr (prefetch) {
    // The fields as the fetch left them, then as GBA_PrefetchAfter leaves them: a data
    // access on the cartridge bus ends the buffer's run; so does a WAITCNT write.
    const int s16 = BankS16;
    GBA_PrefetchUnbank(pf, fetched, fetched, s16);
    pf.next = pc + 4;
    if (GBA_GamePakBusUsed || GBA_PrefetchFlushes != flushes)
      pf.valid = false;
    else
      GBA_PrefetchReadAhead(pf, used & CLOCKS, s16);
    if (used < JUMPED && !GBA_PrefetchBankable(pf, s16)) goto stop_left;
    bank = GBA_PrefetchBanked(pf, s16);
    fetched = -pf.busy;
  }
  if (used < JUMPED) {
    used -= SLOW;
    clocks -= used;
    pc += 4;
    s.R[15] = pc;
    // A data access to the cartridge breaks the code's sequence too.
    const bool sequential = !GBA_GamePakBusUsed && (pc < WindowLimit || (pc & 0x1FFFF) != 0);
    GBA_GamePakBusUsed = false;
    if (sequential != GBA_SequentialFetch) Sequence(sequential);
    if (AheadHeld) {
      // A store into the code already fetched: the loop that keeps the pipeline
      // executes what it held.
      AheadHeld = false;
      next = Held[0];
      after = Held[1];
      held = true;
      s.GBA_PreviousPC = pc - 4;
      if (clocks <= 0) goto stop;
      if (GBA_CPUExitRequest) {
        GBA_CPUExitRequest = false;
        goto stop;
      }
      if (pc >= WindowLimit) EnterCode(w, pc, GBA_SequentialFetch);
      switched = true;
      goto stop;
    }
    if (clocks <= 0 || GBA_CPUExitRequest) {
      if (clocks > 0) GBA_CPUExitRequest = false;
      s.GBA_PreviousPC = pc - 4;
      goto stop;
    }
    if (pc >= WindowLimit) {
      EnterCode(w, pc, GBA_SequentialFetch);
      if (!FastForm<prefetch>() || (prefetch && GBA_Cost16S(CodeRegion) != BankS16)) {
        s.GBA_PreviousPC = pc - 4;
        switched = true;
        goto stop;
      }
      host = CodeHost;
      GuardOn = CodeWritable;
    }
    goto fetch;
  }
  // A jump or a program counter write; every one is word-aligned, also the
  // unpredictable ones (a multiply or a base write-back into R15). The jump refills
  // the pipeline from memory.
  clocks -= used & CLOCKS;
  AheadHeld = false;
  GuardOn = CodeWritable;
  if (Leave) {
    GuardOn = false;
    if constexpr (prefetch) GBA_Prefetch = pf;  // as it read on
    s.R[15] += 4;
    // Thumb code follows with the refill charged: its first fetch is in sequence.
    s.GBA_PreviousPC = s.R[15] - 2;
    GBA_GamePakBusUsed = false;
    GBA_CPUFlushPipeline();
    return clocks;
  }
  from = pc;
  s.GBA_PreviousPC = from;  // the interrupt entry's cost and the next slice's sequence
  pc = (s.R[15] + 4) & ~3u;
  s.R[15] = pc;
  if (pc <= from && from - pc <= IDLE_LOOP_BYTES) clocks = IdleLoopCheck(from, pc, clocks);
  // The jump charged the refill; the target's own fetch follows it in sequence.
  GBA_GamePakBusUsed = false;
  // A jump inside the window keeps it (see ArmRun).
  if (pc - w.start < w.span) {
    if (!GBA_SequentialFetch) Sequence(true);
  } else {
    EnterCode(w, pc, true);
    if (!FastForm<prefetch>()) {
      // The refill leaves the buffer empty at a target read through it, else as it
      // read on.
      if constexpr (prefetch) {
        if (CodePrefetch) GBA_PrefetchRestartAt(pf, pc);
        GBA_Prefetch = pf;
      } else if (CodePrefetch) {
        GBA_PrefetchRestart(pc);
      }
      switched = true;
      goto stop_kept;
    }
    host = CodeHost;
    GuardOn = CodeWritable;
    if constexpr (prefetch) {
      if (BankS16 != GBA_Cost16S(CodeRegion)) BankFor(GBA_Cost16S(CodeRegion));
    }
  }
  RESTART();
  if (clocks <= 0) goto stop;
  if (GBA_CPUExitRequest) {
    GBA_CPUExitRequest = false;
    goto stop;
  }
  goto fetch;

stop:
  if constexpr (prefetch) {
    pf.next = pc;
    GBA_PrefetchUnbank(pf, bank, fetched, BankS16);
    GBA_Prefetch = pf;
  }
stop_kept:  // the buffer stored or as it was
  GuardOn = false;
  if (!held) {
    next = WindowFetch32(w, pc);
    after = WindowFetch32(w, pc + 4);
  }
  s.Pipeline[0] = next;
  s.Pipeline[1] = after;
  s.PipelineTag = pc;
  return clocks;

stop_left:  // after an instruction that left the buffer in a form ArmRun takes on
  __attribute__((unused));
  if constexpr (!prefetch) __builtin_unreachable();
  clocks -= used & CLOCKS;
  pc += 4;
  s.R[15] = pc;
  {
    const bool sequential = !GBA_GamePakBusUsed && (pc < WindowLimit || (pc & 0x1FFFF) != 0);
    GBA_GamePakBusUsed = false;
    if (sequential != GBA_SequentialFetch) Sequence(sequential);
  }
  s.GBA_PreviousPC = pc - 4;
  GBA_Prefetch = pf;
  if (clocks <= 0 || GBA_CPUExitRequest) {
    if (clocks > 0) GBA_CPUExitRequest = false;
    goto stop_kept;
  }
  if (pc >= WindowLimit) EnterCode(w, pc, GBA_SequentialFetch);
  switched = true;
  goto stop_kept;
}
#undef RESTART

#undef FAST_LABEL
#undef FAST_HEX128
#undef FAST_HEX32
#undef FAST_HEX16

// ROM read through the prefetch buffer: ArmFast while it can fetch the code and takes
// the buffer, else ArmRun. Apart, so the other forms' dispatch stays as lean.
[[gnu::noinline]] static int RunPrefetch(int clocks, bool& switched) {
  const GBA_CPURegisters& s = GBA_CPUState;
  if (PrefetchDirect() && FastTakesTheBuffer(s.R[15]) && PipelineInMemory(s.R[15], s.Pipeline[0], s.Pipeline[1]))
    return ArmFast<true>(clocks, switched);
  return ArmRun<FORM_PREFETCH>(clocks, switched);
}

int GBA_ARMExecute(int clocks) {
  GBA_CPURegisters& s = GBA_CPUState;
  const uint32_t pc = s.R[15];
  // A loop that stopped at pc left the sequence of its fetch (in sequence after a jump's
  // refill, out of it after a cartridge data access): where a slice ends changes no
  // charge. Otherwise R15 was set from outside. A DMA transfer from the cartridge since
  // the last instruction moved its address.
  const bool sequential =
      s.PipelineTag == pc ? GBA_SequentialFetch : pc == s.GBA_PreviousPC + 4 && (pc & 0x1FFFF) != 0;
  EnterCode(Window, pc, sequential && !GBA_GamePakBusUsed);
  GBA_GamePakBusUsed = false;
  if (s.PipelineTag != pc) {
    s.Pipeline[0] = WindowFetch32(Window, pc);
    s.Pipeline[1] = WindowFetch32(Window, pc + 4);
    s.PipelineTag = pc;
  }
  Leave = false;
  for (;;) {
    bool switched = false;
    switch (CodeForm) {
      case FORM_PREFETCH:
        clocks = RunPrefetch(clocks, switched);
        break;
      case FORM_BIOS:
        clocks = ArmRun<FORM_BIOS>(clocks, switched);
        break;
      case FORM_DIRECT:
        if (PipelineInMemory(s.R[15], s.Pipeline[0], s.Pipeline[1]))
          clocks = ArmFast<false>(clocks, switched);
        else
          clocks = ArmRun<FORM_PLAIN>(clocks, switched);
        break;
      default:
        clocks = ArmRun<FORM_PLAIN>(clocks, switched);
        break;
    }
    if (!switched) return clocks;
  }
}
