// The GB processor: an interpreter of the LR35902 instruction set, one instruction
// per GB_CPUStep, dispatched through the 16 x 16 opcode table at the end of this file.
// Every handler counts its own M-cycles as it makes them: each memory access is
// counted just before it is made (so the devices it reaches are up to date with the
// end of its M-cycle), and the internal M-cycles where they fall. The totals are the
// times of GB_INSTR_CYCLES and GB_CB_CYCLES.
#include "gb/cpu.h"

#include <cstdio>
#include <utility>

#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/console.h"

GB_CPURegistersState GB_CPURegisters;
int GB_BreakpointHit = 0;

// clang-format off
const uint8_t GB_INSTR_CYCLES[256] = {
//   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     4, 12,  8,  8,  4,  4,  8,  4, 20,  8,  8,  8,  4,  4,  8,  4,  // 0
     4, 12,  8,  8,  4,  4,  8,  4, 12,  8,  8,  8,  4,  4,  8,  4,  // 1
     0, 12,  8,  8,  4,  4,  8,  4,  0,  8,  8,  8,  4,  4,  8,  4,  // 2
     0, 12,  8,  8, 12, 12, 12,  4,  0,  8,  8,  8,  4,  4,  8,  4,  // 3
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // 4
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // 5
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // 6
     8,  8,  8,  8,  8,  8,  4,  8,  4,  4,  4,  4,  4,  4,  8,  4,  // 7
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // 8
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // 9
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // A
     4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4,  // B
     0, 12,  0, 16,  0, 16,  8, 16,  0, 16,  0,  0,  0, 24,  8, 16,  // C
     0, 12,  0,  0,  0, 16,  8, 16,  0, 16,  0,  0,  0,  0,  8, 16,  // D  (JP NC is conditional: instr_timing)
    12, 12,  8,  0,  0, 16,  8, 16, 16,  4, 16,  0,  0,  0,  8, 16,  // E
    12, 12,  8,  4,  0, 16,  8, 16, 12,  8, 16,  4,  0,  0,  8, 16,  // F
};
// clang-format on

// The CB-prefixed opcodes, the prefix included: 8 for a register operand, 16 for (HL),
// and 12 for BIT b,(HL), which only reads.
// clang-format off
const uint8_t GB_CB_CYCLES[256] = {
//   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 0
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 1
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 2
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 3
     8,  8,  8,  8,  8,  8, 12,  8,  8,  8,  8,  8,  8,  8, 12,  8,  // 4
     8,  8,  8,  8,  8,  8, 12,  8,  8,  8,  8,  8,  8,  8, 12,  8,  // 5
     8,  8,  8,  8,  8,  8, 12,  8,  8,  8,  8,  8,  8,  8, 12,  8,  // 6
     8,  8,  8,  8,  8,  8, 12,  8,  8,  8,  8,  8,  8,  8, 12,  8,  // 7
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 8
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // 9
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // A
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // B
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // C
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // D
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // E
     8,  8,  8,  8,  8,  8, 16,  8,  8,  8,  8,  8,  8,  8, 16,  8,  // F
};
// clang-format on

// ---------------------------------------------------------------------------
// Register access

static GB_CPURegistersState& cpu = GB_CPURegisters;

static uint8_t& A = cpu.af.b.hi;
static uint8_t& F = cpu.af.b.lo;  // flags: GB_FLAG_Z, N, H, C; the low nibble stays 0

// Register operand numbers as they appear in the opcodes: B C D E H L (HL) A.
enum { R_B = 0, R_C, R_D, R_E, R_H, R_L, R_HL, R_A };

// One M-cycle: 4 clocks, 2 in double speed.
static inline void tick() { GB_ClocksAdvance(4 >> cpu.double_speed); }
static inline uint8_t read8(uint16_t address) {
  tick();
  return GB_MemRead8(address);
}
static inline void write8(uint16_t address, uint8_t v) {
  tick();
  GB_MemWrite8(address, v);
}

template <int R>
static inline uint8_t get8() {
  if constexpr (R == R_B) return cpu.bc.b.hi;
  if constexpr (R == R_C) return cpu.bc.b.lo;
  if constexpr (R == R_D) return cpu.de.b.hi;
  if constexpr (R == R_E) return cpu.de.b.lo;
  if constexpr (R == R_H) return cpu.hl.b.hi;
  if constexpr (R == R_L) return cpu.hl.b.lo;
  if constexpr (R == R_HL) return read8(cpu.hl.w);
  if constexpr (R == R_A) return cpu.af.b.hi;
}

template <int R>
static inline void set8(uint8_t v) {
  if constexpr (R == R_B) cpu.bc.b.hi = v;
  if constexpr (R == R_C) cpu.bc.b.lo = v;
  if constexpr (R == R_D) cpu.de.b.hi = v;
  if constexpr (R == R_E) cpu.de.b.lo = v;
  if constexpr (R == R_H) cpu.hl.b.hi = v;
  if constexpr (R == R_L) cpu.hl.b.lo = v;
  if constexpr (R == R_HL) write8(cpu.hl.w, v);
  if constexpr (R == R_A) cpu.af.b.hi = v;
}

// Pair operand numbers: BC DE HL SP (and AF for PUSH/POP in place of SP).
enum { P_BC = 0, P_DE, P_HL, P_SP, P_AF };

template <int P>
static inline uint16_t& pair() {
  if constexpr (P == P_BC) return cpu.bc.w;
  if constexpr (P == P_DE) return cpu.de.w;
  if constexpr (P == P_HL) return cpu.hl.w;
  if constexpr (P == P_SP) return cpu.sp;
  if constexpr (P == P_AF) return cpu.af.w;
}

static inline uint8_t fetch8() { return read8(cpu.pc++); }
static inline uint16_t fetch16() {
  uint8_t lo = fetch8();
  return (uint16_t)(lo | fetch8() << 8);
}
// An internal M-cycle (SP is decremented), then the high byte, then the low byte.
static inline void push16(uint16_t v) {
  tick();
  cpu.sp--;
  write8(cpu.sp, (uint8_t)(v >> 8));
  cpu.sp--;
  write8(cpu.sp, (uint8_t)v);
}
static inline uint16_t pop16() {
  uint8_t lo = read8(cpu.sp++);
  uint8_t hi = read8(cpu.sp++);
  return (uint16_t)(lo | hi << 8);
}

// LDH and LD (C) reach 0xFF00-0xFFFF. High RAM takes no decoding, and IE reads as its
// high RAM byte; only a write of IE has a side effect.
static inline uint8_t read_high(uint8_t low) {
  tick();
  return low >= 0x80 ? GB_Memory.hram[low - 0x80] : GB_IORegisterRead8((uint16_t)(0xFF00 | low));
}
static inline void write_high(uint8_t low, uint8_t v) {
  tick();
  if (low >= 0x80 && low != 0xFF)
    GB_Memory.hram[low - 0x80] = v;
  else
    GB_MemWriteSlow((uint16_t)(0xFF00 | low), v);
}

static inline uint8_t zflag(uint8_t v) { return v ? 0 : GB_FLAG_Z; }

// Conditions: NZ Z NC C.
enum { C_NZ = 0, C_Z, C_NC, C_C };
template <int C>
static inline bool cond() {
  if constexpr (C == C_NZ) return !(F & GB_FLAG_Z);
  if constexpr (C == C_Z) return F & GB_FLAG_Z;
  if constexpr (C == C_NC) return !(F & GB_FLAG_C);
  if constexpr (C == C_C) return F & GB_FLAG_C;
}

typedef void (*OpHandler)();

// ---------------------------------------------------------------------------
// Loads

template <int D, int S>
static void ld_r_r() { set8<D>(get8<S>()); }
// ld b,b changes nothing; test programs execute it as a breakpoint.
static void ld_b_b() { GB_BreakpointHit = 1; }
template <int D>
static void ld_r_n() { set8<D>(fetch8()); }
template <int P>
static void ld_rr_nn() { pair<P>() = fetch16(); }
static void ld_bc_a() { write8(cpu.bc.w, A); }
static void ld_de_a() { write8(cpu.de.w, A); }
static void ld_a_bc() { A = read8(cpu.bc.w); }
static void ld_a_de() { A = read8(cpu.de.w); }
static void ld_hli_a() { write8(cpu.hl.w++, A); }
static void ld_hld_a() { write8(cpu.hl.w--, A); }
static void ld_a_hli() { A = read8(cpu.hl.w++); }
static void ld_a_hld() { A = read8(cpu.hl.w--); }
static void ld_nn_sp() {
  uint16_t address = fetch16();
  write8(address, (uint8_t)cpu.sp);
  write8((uint16_t)(address + 1), (uint8_t)(cpu.sp >> 8));
}
static void ld_nn_a() { write8(fetch16(), A); }
static void ld_a_nn() { A = read8(fetch16()); }
static void ldh_n_a() { write_high(fetch8(), A); }
static void ldh_a_n() { A = read_high(fetch8()); }
static void ldh_c_a() { write_high(cpu.bc.b.lo, A); }
static void ldh_a_c() { A = read_high(cpu.bc.b.lo); }
static void ld_sp_hl() {
  tick();
  cpu.sp = cpu.hl.w;
}

template <int P>
static void push() { push16(pair<P>()); }
template <int P>
static void pop() {
  pair<P>() = pop16();
  if constexpr (P == P_AF) cpu.af.w &= 0xFFF0;
}

// SP + signed e: H and C come from the low byte's carries out of bits 3 and 7, Z and
// N are clear (cpu_instrs 03 checks them).
static uint16_t sp_plus_e() {
  uint8_t e = fetch8();
  uint16_t sp = cpu.sp;
  uint16_t result = (uint16_t)(sp + (int8_t)e);
  F = (uint8_t)((((sp & 0x0F) + (e & 0x0F)) > 0x0F ? GB_FLAG_H : 0) |
                (((sp & 0xFF) + e) > 0xFF ? GB_FLAG_C : 0));
  tick();
  return result;
}
static void add_sp_e() {
  cpu.sp = sp_plus_e();
  tick();
}
static void ld_hl_sp_e() { cpu.hl.w = sp_plus_e(); }

// ---------------------------------------------------------------------------
// 8-bit arithmetic and logic

static inline void alu_add(uint8_t v, int carry) {
  int c = carry ? ((F & GB_FLAG_C) ? 1 : 0) : 0;
  int r = A + v + c;
  F = (uint8_t)(zflag((uint8_t)r) | (((A & 0xF) + (v & 0xF) + c) > 0xF ? GB_FLAG_H : 0) | (r > 0xFF ? GB_FLAG_C : 0));
  A = (uint8_t)r;
}
static inline uint8_t alu_sub(uint8_t v, int carry) {
  int c = carry ? ((F & GB_FLAG_C) ? 1 : 0) : 0;
  int r = A - v - c;
  F = (uint8_t)(zflag((uint8_t)r) | GB_FLAG_N | (((A & 0xF) - (v & 0xF) - c) < 0 ? GB_FLAG_H : 0) |
                (r < 0 ? GB_FLAG_C : 0));
  return (uint8_t)r;
}
static inline void alu_and(uint8_t v) { A &= v; F = (uint8_t)(zflag(A) | GB_FLAG_H); }
static inline void alu_xor(uint8_t v) { A ^= v; F = zflag(A); }
static inline void alu_or(uint8_t v) { A |= v; F = zflag(A); }

enum { OP_ADD = 0, OP_ADC, OP_SUB, OP_SBC, OP_AND, OP_XOR, OP_OR, OP_CP };
template <int OP>
static inline void alu(uint8_t v) {
  if constexpr (OP == OP_ADD) alu_add(v, 0);
  if constexpr (OP == OP_ADC) alu_add(v, 1);
  if constexpr (OP == OP_SUB) A = alu_sub(v, 0);
  if constexpr (OP == OP_SBC) A = alu_sub(v, 1);
  if constexpr (OP == OP_AND) alu_and(v);
  if constexpr (OP == OP_XOR) alu_xor(v);
  if constexpr (OP == OP_OR) alu_or(v);
  if constexpr (OP == OP_CP) alu_sub(v, 0);
}
template <int OP, int S>
static void alu_r() { alu<OP>(get8<S>()); }
template <int OP>
static void alu_n() { alu<OP>(fetch8()); }

template <int R>
static void inc_r() {
  uint8_t v = (uint8_t)(get8<R>() + 1);
  set8<R>(v);
  F = (uint8_t)((F & GB_FLAG_C) | zflag(v) | ((v & 0x0F) == 0 ? GB_FLAG_H : 0));
}
template <int R>
static void dec_r() {
  uint8_t v = (uint8_t)(get8<R>() - 1);
  set8<R>(v);
  F = (uint8_t)((F & GB_FLAG_C) | zflag(v) | GB_FLAG_N | ((v & 0x0F) == 0x0F ? GB_FLAG_H : 0));
}

// DAA as the hardware does it for every input, from the flags of the last add/sub
// (cpu_instrs 01 runs it on all of them).
static void daa() {
  int a = A;
  uint8_t f = F;
  if (!(f & GB_FLAG_N)) {
    if ((f & GB_FLAG_C) || a > 0x99) {
      a += 0x60;
      f |= GB_FLAG_C;
    }
    if ((f & GB_FLAG_H) || (a & 0x0F) > 9) a += 0x06;
  } else {
    if (f & GB_FLAG_C) a -= 0x60;
    if (f & GB_FLAG_H) a -= 0x06;
  }
  A = (uint8_t)a;
  F = (uint8_t)((f & (GB_FLAG_N | GB_FLAG_C)) | zflag(A));
}
static void cpl() { A = (uint8_t)~A; F |= GB_FLAG_N | GB_FLAG_H; }
static void scf() { F = (uint8_t)((F & GB_FLAG_Z) | GB_FLAG_C); }
static void ccf() { F = (uint8_t)((F & GB_FLAG_Z) | ((F & GB_FLAG_C) ^ GB_FLAG_C)); }

// ---------------------------------------------------------------------------
// 16-bit arithmetic

template <int P>
static void inc_rr() {
  tick();
  pair<P>()++;
}
template <int P>
static void dec_rr() {
  tick();
  pair<P>()--;
}
template <int P>
static void add_hl_rr() {
  tick();
  uint16_t hl = cpu.hl.w, v = pair<P>();
  uint32_t r = (uint32_t)hl + v;
  F = (uint8_t)((F & GB_FLAG_Z) | (((hl & 0x0FFF) + (v & 0x0FFF)) > 0x0FFF ? GB_FLAG_H : 0) |
                (r > 0xFFFF ? GB_FLAG_C : 0));
  cpu.hl.w = (uint16_t)r;
}

// ---------------------------------------------------------------------------
// Rotates on A

static void rlca() { A = (uint8_t)(A << 1 | A >> 7); F = (A & 1) ? GB_FLAG_C : 0; }
static void rrca() { F = (A & 1) ? GB_FLAG_C : 0; A = (uint8_t)(A >> 1 | A << 7); }
static void rla() {
  uint8_t c = (F & GB_FLAG_C) ? 1 : 0;
  F = (A & 0x80) ? GB_FLAG_C : 0;
  A = (uint8_t)(A << 1 | c);
}
static void rra() {
  uint8_t c = (F & GB_FLAG_C) ? 0x80 : 0;
  F = (A & 1) ? GB_FLAG_C : 0;
  A = (uint8_t)(A >> 1 | c);
}

// ---------------------------------------------------------------------------
// Jumps, calls, returns: a taken branch spends one internal M-cycle loading PC.

static inline void jump(uint16_t target) {
  tick();
  cpu.pc = target;
}
static void jr() {
  int8_t e = (int8_t)fetch8();
  jump((uint16_t)(cpu.pc + e));
}
template <int C>
static void jr_cc() {
  int8_t e = (int8_t)fetch8();
  if (cond<C>()) jump((uint16_t)(cpu.pc + e));
}
static void jp() { jump(fetch16()); }
template <int C>
static void jp_cc() {
  uint16_t target = fetch16();
  if (cond<C>()) jump(target);
}
static void jp_hl() { cpu.pc = cpu.hl.w; }
static void call() {
  uint16_t target = fetch16();
  push16(cpu.pc);
  cpu.pc = target;
}
template <int C>
static void call_cc() {
  uint16_t target = fetch16();
  if (!cond<C>()) return;
  push16(cpu.pc);
  cpu.pc = target;
}
static void ret() { jump(pop16()); }
static void reti() {
  jump(pop16());
  cpu.ime = 1;
}
// The condition takes an M-cycle of its own.
template <int C>
static void ret_cc() {
  tick();
  if (cond<C>()) jump(pop16());
}
template <int N>
static void rst() {
  push16(cpu.pc);
  cpu.pc = N;
}

// ---------------------------------------------------------------------------
// Control

static void nop() {}
static void di() {
  cpu.ime = 0;
  cpu.ei_pending = 0;
}
// IME turns on once the next instruction is done (GB_CPUStep).
static void ei() { cpu.ei_pending = 1; }

// HALT waits for (IE AND IF) whatever IME is; with IME 0 the CPU then goes on without
// dispatching (cpu_instrs 02). With an interrupt already pending and IME 0 it does not
// halt, and the byte after it is read twice (the halt bug: halt_bug.gb).
static void halt() {
  GB_DevicesUpdate();
  if (GB_Memory.hram[GB_HRAM_IE] & GB_Memory.io[GB_IO_IF] & GB_INT_MASK) {
    if (!cpu.ime) cpu.state = CPU_HALT_BUG;
    return;
  }
  cpu.state = CPU_HALTED;
}

// The operand byte is skipped without an M-cycle of its own.
static void stop() {
  uint8_t operand = GB_MemRead8(cpu.pc++);
  if (operand != 0) Debug_DebugMsg("Corrupted stop.\nPC: %04x\nROM: %d", cpu.pc, GB_Memory.rom_bank);
  uint8_t& key1 = GB_Memory.io[GB_IO_KEY1];
  if (GB_GBCMode && (key1 & GB_KEY1_ARMED)) {
    GB_DevicesCatchUp();  // the devices reach the switch at the old speed
    GB_SoundSync();       // the sound unit paces itself by the speed
    cpu.double_speed ^= 1;
    key1 = (uint8_t)(cpu.double_speed << 7);
    GB_DevicesScheduleEvent();
  } else {
    cpu.state = CPU_STOPPED;
  }
}

// An unused opcode in a loop runs thousands of times a frame. The first one of a
// loaded ROM gets its box; the rest are counted, with a line in the console and on
// stderr each time the count reaches a power of two.
static uint32_t unused_opcodes_seen;

void GB_CPUClearReports() { unused_opcodes_seen = 0; }
uint32_t GB_CPUUnusedOpcodeCount() { return unused_opcodes_seen; }

static void report_unused(int opcode) {
  uint32_t n = ++unused_opcodes_seen;
  if (n == 1) {
    Debug_ErrorMsg("Unidentified opcode. %02X\nPC: %04x\nROM: %d", opcode, cpu.pc, GB_Memory.rom_bank);
    return;
  }
  if (n & (n - 1)) return;
  char line[96];
  snprintf(line, sizeof line, "Unidentified opcodes: %u so far (last %02X, PC: %04x, ROM: %d)\n", (unsigned)n, opcode,
           cpu.pc, GB_Memory.rom_bank);
  Console_Print("%s", line);
  fputs(line, stderr);
}

template <int OPCODE>
static void unused() {
  report_unused(OPCODE);
}

// ---------------------------------------------------------------------------
// CB prefix

template <int OP, int R>
static void cb_op() {
  uint8_t v = get8<R>();
  uint8_t c;
  switch (OP) {
    case 0: c = v >> 7; v = (uint8_t)(v << 1 | c); break;                                  // RLC
    case 1: c = v & 1; v = (uint8_t)(v >> 1 | c << 7); break;                              // RRC
    case 2: c = v >> 7; v = (uint8_t)(v << 1 | ((F & GB_FLAG_C) ? 1 : 0)); break;          // RL
    case 3: c = v & 1; v = (uint8_t)(v >> 1 | ((F & GB_FLAG_C) ? 0x80 : 0)); break;        // RR
    case 4: c = v >> 7; v = (uint8_t)(v << 1); break;                                      // SLA
    case 5: c = v & 1; v = (uint8_t)((v >> 1) | (v & 0x80)); break;                        // SRA
    case 6: c = 0; v = (uint8_t)(v << 4 | v >> 4); break;                                  // SWAP
    default: c = v & 1; v = (uint8_t)(v >> 1); break;                                      // SRL
  }
  set8<R>(v);
  F = (uint8_t)(zflag(v) | (c ? GB_FLAG_C : 0));
}
template <int B, int R>
static void cb_bit() {
  F = (uint8_t)((F & GB_FLAG_C) | GB_FLAG_H | ((get8<R>() >> B) & 1 ? 0 : GB_FLAG_Z));
}
template <int B, int R>
static void cb_res() { set8<R>((uint8_t)(get8<R>() & ~(1 << B))); }
template <int B, int R>
static void cb_set() { set8<R>((uint8_t)(get8<R>() | (1 << B))); }

template <int X>
static constexpr OpHandler cb_entry() {
  constexpr int r = X & 7, y = (X >> 3) & 7;
  if constexpr (X < 0x40) return cb_op<y, r>;
  else if constexpr (X < 0x80) return cb_bit<y, r>;
  else if constexpr (X < 0xC0) return cb_res<y, r>;
  else return cb_set<y, r>;
}
template <int... I>
static constexpr auto make_cb_handlers(std::integer_sequence<int, I...>) {
  struct T {
    OpHandler h[256];
  };
  return T{{cb_entry<I>()...}};
}
static constexpr auto cb_handlers = make_cb_handlers(std::make_integer_sequence<int, 256>{});

static void prefix_cb() { cb_handlers.h[fetch8()](); }

// ---------------------------------------------------------------------------
// The opcode table: four lines of four per high nibble, the opcodes of each line at its end

// clang-format off
static const OpHandler opcode_table[256] = {
  /* 0 */ nop,                 ld_rr_nn<P_BC>,      ld_bc_a,             inc_rr<P_BC>,          // 00-03
          inc_r<R_B>,          dec_r<R_B>,          ld_r_n<R_B>,         rlca,                  // 04-07
          ld_nn_sp,            add_hl_rr<P_BC>,     ld_a_bc,             dec_rr<P_BC>,          // 08-0B
          inc_r<R_C>,          dec_r<R_C>,          ld_r_n<R_C>,         rrca,                  // 0C-0F
  /* 1 */ stop,                ld_rr_nn<P_DE>,      ld_de_a,             inc_rr<P_DE>,          // 10-13
          inc_r<R_D>,          dec_r<R_D>,          ld_r_n<R_D>,         rla,                   // 14-17
          jr,                  add_hl_rr<P_DE>,     ld_a_de,             dec_rr<P_DE>,          // 18-1B
          inc_r<R_E>,          dec_r<R_E>,          ld_r_n<R_E>,         rra,                   // 1C-1F
  /* 2 */ jr_cc<C_NZ>,         ld_rr_nn<P_HL>,      ld_hli_a,            inc_rr<P_HL>,          // 20-23
          inc_r<R_H>,          dec_r<R_H>,          ld_r_n<R_H>,         daa,                   // 24-27
          jr_cc<C_Z>,          add_hl_rr<P_HL>,     ld_a_hli,            dec_rr<P_HL>,          // 28-2B
          inc_r<R_L>,          dec_r<R_L>,          ld_r_n<R_L>,         cpl,                   // 2C-2F
  /* 3 */ jr_cc<C_NC>,         ld_rr_nn<P_SP>,      ld_hld_a,            inc_rr<P_SP>,          // 30-33
          inc_r<R_HL>,         dec_r<R_HL>,         ld_r_n<R_HL>,        scf,                   // 34-37
          jr_cc<C_C>,          add_hl_rr<P_SP>,     ld_a_hld,            dec_rr<P_SP>,          // 38-3B
          inc_r<R_A>,          dec_r<R_A>,          ld_r_n<R_A>,         ccf,                   // 3C-3F
  /* 4 */ ld_b_b,              ld_r_r<R_B, R_C>,    ld_r_r<R_B, R_D>,    ld_r_r<R_B, R_E>,      // 40-43
          ld_r_r<R_B, R_H>,    ld_r_r<R_B, R_L>,    ld_r_r<R_B, R_HL>,   ld_r_r<R_B, R_A>,      // 44-47
          ld_r_r<R_C, R_B>,    ld_r_r<R_C, R_C>,    ld_r_r<R_C, R_D>,    ld_r_r<R_C, R_E>,      // 48-4B
          ld_r_r<R_C, R_H>,    ld_r_r<R_C, R_L>,    ld_r_r<R_C, R_HL>,   ld_r_r<R_C, R_A>,      // 4C-4F
  /* 5 */ ld_r_r<R_D, R_B>,    ld_r_r<R_D, R_C>,    ld_r_r<R_D, R_D>,    ld_r_r<R_D, R_E>,      // 50-53
          ld_r_r<R_D, R_H>,    ld_r_r<R_D, R_L>,    ld_r_r<R_D, R_HL>,   ld_r_r<R_D, R_A>,      // 54-57
          ld_r_r<R_E, R_B>,    ld_r_r<R_E, R_C>,    ld_r_r<R_E, R_D>,    ld_r_r<R_E, R_E>,      // 58-5B
          ld_r_r<R_E, R_H>,    ld_r_r<R_E, R_L>,    ld_r_r<R_E, R_HL>,   ld_r_r<R_E, R_A>,      // 5C-5F
  /* 6 */ ld_r_r<R_H, R_B>,    ld_r_r<R_H, R_C>,    ld_r_r<R_H, R_D>,    ld_r_r<R_H, R_E>,      // 60-63
          ld_r_r<R_H, R_H>,    ld_r_r<R_H, R_L>,    ld_r_r<R_H, R_HL>,   ld_r_r<R_H, R_A>,      // 64-67
          ld_r_r<R_L, R_B>,    ld_r_r<R_L, R_C>,    ld_r_r<R_L, R_D>,    ld_r_r<R_L, R_E>,      // 68-6B
          ld_r_r<R_L, R_H>,    ld_r_r<R_L, R_L>,    ld_r_r<R_L, R_HL>,   ld_r_r<R_L, R_A>,      // 6C-6F
  /* 7 */ ld_r_r<R_HL, R_B>,   ld_r_r<R_HL, R_C>,   ld_r_r<R_HL, R_D>,   ld_r_r<R_HL, R_E>,     // 70-73
          ld_r_r<R_HL, R_H>,   ld_r_r<R_HL, R_L>,   halt,                ld_r_r<R_HL, R_A>,     // 74-77
          ld_r_r<R_A, R_B>,    ld_r_r<R_A, R_C>,    ld_r_r<R_A, R_D>,    ld_r_r<R_A, R_E>,      // 78-7B
          ld_r_r<R_A, R_H>,    ld_r_r<R_A, R_L>,    ld_r_r<R_A, R_HL>,   ld_r_r<R_A, R_A>,      // 7C-7F
  /* 8 */ alu_r<OP_ADD, R_B>,  alu_r<OP_ADD, R_C>,  alu_r<OP_ADD, R_D>,  alu_r<OP_ADD, R_E>,    // 80-83
          alu_r<OP_ADD, R_H>,  alu_r<OP_ADD, R_L>,  alu_r<OP_ADD, R_HL>, alu_r<OP_ADD, R_A>,    // 84-87
          alu_r<OP_ADC, R_B>,  alu_r<OP_ADC, R_C>,  alu_r<OP_ADC, R_D>,  alu_r<OP_ADC, R_E>,    // 88-8B
          alu_r<OP_ADC, R_H>,  alu_r<OP_ADC, R_L>,  alu_r<OP_ADC, R_HL>, alu_r<OP_ADC, R_A>,    // 8C-8F
  /* 9 */ alu_r<OP_SUB, R_B>,  alu_r<OP_SUB, R_C>,  alu_r<OP_SUB, R_D>,  alu_r<OP_SUB, R_E>,    // 90-93
          alu_r<OP_SUB, R_H>,  alu_r<OP_SUB, R_L>,  alu_r<OP_SUB, R_HL>, alu_r<OP_SUB, R_A>,    // 94-97
          alu_r<OP_SBC, R_B>,  alu_r<OP_SBC, R_C>,  alu_r<OP_SBC, R_D>,  alu_r<OP_SBC, R_E>,    // 98-9B
          alu_r<OP_SBC, R_H>,  alu_r<OP_SBC, R_L>,  alu_r<OP_SBC, R_HL>, alu_r<OP_SBC, R_A>,    // 9C-9F
  /* A */ alu_r<OP_AND, R_B>,  alu_r<OP_AND, R_C>,  alu_r<OP_AND, R_D>,  alu_r<OP_AND, R_E>,    // A0-A3
          alu_r<OP_AND, R_H>,  alu_r<OP_AND, R_L>,  alu_r<OP_AND, R_HL>, alu_r<OP_AND, R_A>,    // A4-A7
          alu_r<OP_XOR, R_B>,  alu_r<OP_XOR, R_C>,  alu_r<OP_XOR, R_D>,  alu_r<OP_XOR, R_E>,    // A8-AB
          alu_r<OP_XOR, R_H>,  alu_r<OP_XOR, R_L>,  alu_r<OP_XOR, R_HL>, alu_r<OP_XOR, R_A>,    // AC-AF
  /* B */ alu_r<OP_OR, R_B>,   alu_r<OP_OR, R_C>,   alu_r<OP_OR, R_D>,   alu_r<OP_OR, R_E>,     // B0-B3
          alu_r<OP_OR, R_H>,   alu_r<OP_OR, R_L>,   alu_r<OP_OR, R_HL>,  alu_r<OP_OR, R_A>,     // B4-B7
          alu_r<OP_CP, R_B>,   alu_r<OP_CP, R_C>,   alu_r<OP_CP, R_D>,   alu_r<OP_CP, R_E>,     // B8-BB
          alu_r<OP_CP, R_H>,   alu_r<OP_CP, R_L>,   alu_r<OP_CP, R_HL>,  alu_r<OP_CP, R_A>,     // BC-BF
  /* C */ ret_cc<C_NZ>,        pop<P_BC>,           jp_cc<C_NZ>,         jp,                    // C0-C3
          call_cc<C_NZ>,       push<P_BC>,          alu_n<OP_ADD>,       rst<0x00>,             // C4-C7
          ret_cc<C_Z>,         ret,                 jp_cc<C_Z>,          prefix_cb,             // C8-CB
          call_cc<C_Z>,        call,                alu_n<OP_ADC>,       rst<0x08>,             // CC-CF
  /* D */ ret_cc<C_NC>,        pop<P_DE>,           jp_cc<C_NC>,         unused<0xD3>,          // D0-D3
          call_cc<C_NC>,       push<P_DE>,          alu_n<OP_SUB>,       rst<0x10>,             // D4-D7
          ret_cc<C_C>,         reti,                jp_cc<C_C>,          unused<0xDB>,          // D8-DB
          call_cc<C_C>,        unused<0xDD>,        alu_n<OP_SBC>,       rst<0x18>,             // DC-DF
  /* E */ ldh_n_a,             pop<P_HL>,           ldh_c_a,             unused<0xE3>,          // E0-E3
          unused<0xE4>,        push<P_HL>,          alu_n<OP_AND>,       rst<0x20>,             // E4-E7
          add_sp_e,            jp_hl,               ld_nn_a,             unused<0xEB>,          // E8-EB
          unused<0xEC>,        unused<0xED>,        alu_n<OP_XOR>,       rst<0x28>,             // EC-EF
  /* F */ ldh_a_n,             pop<P_AF>,           ldh_a_c,             di,                    // F0-F3
          unused<0xF4>,        push<P_AF>,          alu_n<OP_OR>,        rst<0x30>,             // F4-F7
          ld_hl_sp_e,          ld_sp_hl,            ld_a_nn,             ei,                    // F8-FB
          unused<0xFC>,        unused<0xFD>,        alu_n<OP_CP>,        rst<0x38>,             // FC-FF
};
// clang-format on

// ---------------------------------------------------------------------------

void GB_CPUInit() {
  GB_BreakpointHit = 0;
  cpu.double_speed = 0;
  cpu.state = CPU_RUNNING;
  cpu.ei_pending = 0;
  cpu.ime = 0;
  // The boot ROM starts from zeros; without one the machine sets the state it would
  // have left (gb/machine.cpp).
  cpu.af.w = cpu.bc.w = cpu.de.w = cpu.hl.w = 0;
  cpu.sp = 0;
  cpu.pc = 0;
}

// One instruction at PC.
static inline void execute() { opcode_table[fetch8()](); }

// Interrupt dispatch, 5 M-cycles: two internal ones, PC pushed high byte first, and
// one to load the vector. The vector is chosen between the two pushes, so a high-byte
// push that lands on IE (SP = 0x0000) can take the interrupt away: PC is then 0x0000
// and IF keeps its bits.
static void dispatch() {
  cpu.ime = 0;
  uint16_t pc = cpu.pc;
  // An interrupt right after a bugged HALT returns to the HALT.
  if (cpu.state == CPU_HALT_BUG) pc--;
  cpu.state = CPU_RUNNING;
  tick();
  tick();
  cpu.sp--;
  write8(cpu.sp, (uint8_t)(pc >> 8));
  GB_DevicesUpdate();
  const uint8_t pending = GB_Memory.hram[GB_HRAM_IE] & GB_Memory.io[GB_IO_IF] & GB_INT_MASK;
  cpu.sp--;
  write8(cpu.sp, (uint8_t)pc);
  tick();
  if (!pending) {
    cpu.pc = 0x0000;
    return;
  }
  const int bit = __builtin_ctz(pending);
  cpu.pc = (uint16_t)(0x0040 + bit * 8);
  GB_Memory.io[GB_IO_IF] &= (uint8_t)~(1 << bit);
}

// A GBC video RAM DMA step that took the CPU's turn. Out of line, like step_slow, so
// the common step needs no stack frame.
[[gnu::noinline]] static bool hdma_took_step() {
  int clocks = 0;
  if (!GB_HdmaStep(&clocks)) return false;
  GB_ClocksAdvance(clocks);
  GB_DevicesUpdate();
  return true;
}

// Nothing can wake a halted CPU before the next device event: the time up to it
// passes in one go, in whole M-cycles.
static void halted_skip() {
  const int32_t m = 4 >> cpu.double_speed;
  int32_t until = GB_Devices.event_clocks - GB_Devices.pending_clocks;
  until = until <= m ? m : (until + m - 1) / m * m;
  GB_ClocksAdvance(until);
  GB_DevicesUpdate();
}

// The rest of a step when the CPU is halted or stopped, EI is taking effect, a HALT
// was bugged, or an interrupt may be dispatched.
[[gnu::noinline]] static void step_slow() {
  const uint8_t pending = GB_Memory.hram[GB_HRAM_IE] & GB_Memory.io[GB_IO_IF] & GB_INT_MASK;
  if (cpu.state == CPU_HALTED) {
    if (!pending) {
      halted_skip();
      return;
    }
    // Waking up takes an M-cycle before the dispatch; with IME 0 the instruction after
    // HALT simply runs next.
    cpu.state = CPU_RUNNING;
    if (cpu.ime) {
      tick();
      dispatch();
    }
    return;
  }
  if (cpu.state == CPU_STOPPED) {
    // No time passes; a selected key brings it back.
    GB_FrameDone = 1;
    if (GB_JoypadSelectedHeld(GB_Memory.io[GB_IO_P1], Input_KeyState[0])) cpu.state = CPU_RUNNING;
    return;
  }
  if (cpu.ime && pending) {
    dispatch();
    return;
  }
  const int ei_before = cpu.ei_pending;
  if (cpu.state == CPU_HALT_BUG) {
    // The opcode after the HALT is fetched without PC moving on.
    cpu.state = CPU_RUNNING;
    opcode_table[read8(cpu.pc)]();
  } else {
    execute();
  }
  // EI's IME turns on after the instruction that follows it (unless that was DI).
  if (ei_before && cpu.ei_pending) {
    cpu.ei_pending = 0;
    cpu.ime = 1;
  }
}

static inline void step() {
  if (GB_Devices.hdma_mode != HDMA_NONE && GB_GBCMode && hdma_took_step()) return;
  GB_DevicesUpdate();
  // Mostly the CPU just runs: no EI taking effect and nothing to dispatch.
  if (cpu.state != CPU_RUNNING || cpu.ei_pending ||
      (cpu.ime && (GB_Memory.hram[GB_HRAM_IE] & GB_Memory.io[GB_IO_IF] & GB_INT_MASK)))
    step_slow();
  else
    execute();
}

void GB_CPUStep() { step(); }

void GB_CPURunFrame() {
  while (!GB_FrameDone) step();
}
