// The ARM7TDMI core: register file with its banks, modes, exceptions, the clock-cost
// rules both interpreters charge, and GBA_Execute, the run loop's entry to the CPU.
#pragma once
#include <cstdint>

#include "gba/memory.h"

// Processor mode numbers (CPSR bits 0-4).
enum {
  GBA_MODE_USER = 0x10,
  GBA_MODE_FIQ = 0x11,
  GBA_MODE_IRQ = 0x12,
  GBA_MODE_SUPERVISOR = 0x13,
  GBA_MODE_ABORT = 0x17,
  GBA_MODE_UNDEFINED = 0x1B,
  GBA_MODE_SYSTEM = 0x1F,
};
// ModeIndex values.
enum {
  GBA_MODEINDEX_USER = 0,
  GBA_MODEINDEX_FIQ = 1,
  GBA_MODEINDEX_IRQ = 2,
  GBA_MODEINDEX_SUPERVISOR = 3,
  GBA_MODEINDEX_ABORT = 4,
  GBA_MODEINDEX_UNDEFINED = 5,
  GBA_MODEINDEX_SYSTEM = 6,
};
extern const uint32_t GBA_ModeNumbers[7];

// CPSR bits.
inline constexpr uint32_t GBA_CPSR_N = 0x80000000u;
inline constexpr uint32_t GBA_CPSR_Z = 0x40000000u;
inline constexpr uint32_t GBA_CPSR_C = 0x20000000u;
inline constexpr uint32_t GBA_CPSR_V = 0x10000000u;
inline constexpr uint32_t GBA_CPSR_I = 0x00000080u;  // IRQ disabled
inline constexpr uint32_t GBA_CPSR_F = 0x00000040u;  // FIQ disabled
inline constexpr uint32_t GBA_CPSR_T = 0x00000020u;  // Thumb state
inline constexpr uint32_t GBA_CPSR_MODE = 0x0000001Fu;

// While an instruction executes, R[15] holds its own address; the interpreter adds the
// instruction size afterwards, so a write of the program counter stores target - 4
// (ARM) or target - 2 (Thumb). Between instructions R[15] is the next one's address.
// The pipeline holds the opcodes at R[15] and the one after it, fetched ahead as the
// hardware does: a store into them does not change what executes until a jump refills
// it (each instruction fetches the one two ahead of it before it executes).
struct GBA_CPURegisters {
  uint32_t R[16];           // live registers of the current mode
  uint32_t CPSR;            // N Z C V ... I F T mode
  uint32_t SPSR;            // live SPSR of the current mode (User/System: left over)
  uint32_t GBA_PreviousPC;  // address of the last opcode fetch
  uint32_t UserBank[7];     // R8-R14 of User/System; R8-R12 also of IRQ/SVC/ABT/UND
  uint32_t FIQBank[8];      // R8-R14 of FIQ, then the FIQ SPSR
  uint32_t SVCBank[3];      // R13, R14, SPSR of Supervisor mode
  uint32_t ABTBank[3];      // R13, R14, SPSR of Abort mode
  uint32_t IRQBank[3];      // R13, R14, SPSR of IRQ mode
  uint32_t UNDBank[3];      // R13, R14, SPSR of Undefined mode
  int ModeIndex;            // GBA_MODEINDEX_*: which bank is live
  int ThumbState;           // 0 ARM, 1 Thumb: which interpreter runs
  uint32_t Pipeline[2];     // opcodes at R[15] and R[15] + 4 (ARM) or + 2 (Thumb)
  uint32_t PipelineTag;     // R[15] (| 1 in Thumb state) they were fetched for; GBA_PIPELINE_EMPTY
};
enum : uint32_t { GBA_PIPELINE_EMPTY = 2 };  // no R[15] of either state gives this tag
extern GBA_CPURegisters GBA_CPUState;

// Set by anyone who needs the run loop to look at the machine before the CPU's next
// instruction (interrupt, DMA, halt and LCD status writes, messages).
extern bool GBA_CPUExitRequest;

// Set when the CPU executes a branch to itself (how test programs end).
extern bool GBA_CPUIdleLoop;

// Idle-loop skipping (cpu.cpp): on unless a test or the debugger turns it off, and
// the clocks it has charged without interpreting since power-on.
extern bool GBA_CPUSkipIdleLoops;
// The built-in BIOS's code around each interrupt handler carried out at once, exactly as
// its instructions one by one (gba/arm.cpp); on unless a test compares the two. The
// count of the runs it carried out at once (entries and returns).
extern bool GBA_CPUSkipBiosDispatch;
extern uint64_t GBA_CPUBiosDispatchRuns;
extern uint64_t GBA_CPUIdleClocksSkipped;

enum { GBA_HALT_RUNNING = 0, GBA_HALT_HALTED = 1, GBA_HALT_STOPPED = 2 };
extern int GBA_HaltState;

// Exceptions the machine raises (FIQ and aborts never happen).
enum GBA_Exception {
  GBA_EXCEPTION_IRQ,
  GBA_EXCEPTION_SWI_ARM,
  GBA_EXCEPTION_SWI_THUMB,
  GBA_EXCEPTION_UNDEFINED_ARM,
  GBA_EXCEPTION_UNDEFINED_THUMB
};

// Clocks charged per encoding the interpreters give no meaning, per visit.
enum { GBA_STALL_CLOCKS = 100, GBA_SWI_HLE_CLOCKS = 50 };

void GBA_CPUInit();
// The register file cleared but for the stack pointers the BIOS start-up code leaves
// (System 0x03007F00, IRQ 0x03007FA0, Supervisor 0x03007FE0); the caller sets the mode.
void GBA_CPUClearRegisters();
void GBA_CPUChangeMode(uint32_t mode);
// R[15] or the code ahead of it was changed from outside the CPU (reset, exception
// entry, debugger, tests): the next instruction is fetched afresh.
inline void GBA_CPUFlushPipeline() { GBA_CPUState.PipelineTag = GBA_PIPELINE_EMPTY; }
// R[15] must hold the address of the next instruction to execute; afterwards it holds
// the vector (the next instruction).
void GBA_CPUEnterException(GBA_Exception kind);
// Runs ARM or Thumb code for a budget of clocks; returns what is left (<= 0 after a
// full run, > 0 after an early exit). A halted CPU uses the whole budget.
int GBA_Execute(int clocks);
// The same for a budget of which `spent` clocks went before the code runs (the IRQ
// entry the run loop charged).
int GBA_ExecuteAfter(int clocks, int spent);

// The CPU's place in its slice, for the devices whose registers show the exact clock
// of an access (the timer counters): the budget GBA_Execute was given and what was
// left of it when the executing instruction began (the interpreters store it before
// each instruction). Both 0 outside GBA_Execute.
extern int GBA_CPUSliceBudget;
extern int GBA_CPUClocksLeft;
// Clocks of the executing instruction's opcode fetch as charged (the interpreters set
// it with their fetch cost): its data access follows.
extern int GBA_CPUFetchClocks;
// Clocks of the current slice up to the executing instruction's data access, which
// follows its opcode fetch; 0 while the CPU does not run.
int GBA_CPUSliceClocks();

// Access costs in clocks for a region (address bits 24-27).
inline int GBA_Cost16N(uint32_t r) { return GBA_WaitStatesN[r] + 1; }
inline int GBA_Cost16S(uint32_t r) { return GBA_WaitStatesS[r] + 1; }
inline int GBA_Cost32N(uint32_t r) {
  return GBA_Bus16[r] ? GBA_WaitStatesN[r] + GBA_WaitStatesS[r] + 2 : GBA_WaitStatesN[r] + 1;
}
inline int GBA_Cost32S(uint32_t r) {
  return GBA_Bus16[r] ? 2 * (GBA_WaitStatesS[r] + 1) : GBA_WaitStatesS[r] + 1;
}
inline int GBA_FetchCost32(uint32_t r, bool sequential) {
  return sequential ? GBA_Cost32S(r) : GBA_Cost32N(r);
}
inline int GBA_FetchCost16(uint32_t r, bool sequential) {
  return sequential ? GBA_Cost16S(r) : GBA_Cost16N(r);
}

// The prefetch buffer (gba/memory.h) at each opcode fetch from ROM while it is on.
// The interpreters' lean loops keep the buffer in locals for their slice, in straight
// code banked as one number (GBA_PrefetchBanked, below), and store it back before
// anything else can see it.

// One halfword of an opcode fetch while the buffer is in step with the code (valid,
// next at the address, the fetch in sequence): held, being read, or read now. `s16` is
// the code region's sequential halfword cost.
inline int GBA_PrefetchInStep(GBA_PrefetchBuffer& p, int s16) {
  p.next += 2;
  if (p.count > 0) {
    p.count--;  // held: no wait states, and the bus stays free
    return 1;
  }
  // Being read: wait for the rest of it. Read now when nothing is under way.
  const int cost = p.progress > 0 ? s16 - p.progress : s16;
  p.busy += cost;
  p.progress = 0;
  return cost;
}

// One halfword of an opcode fetch at `a`: from the buffer, the rest of the read in
// progress, or the cartridge.
inline int GBA_PrefetchHalfword(GBA_PrefetchBuffer& p, uint32_t a, bool sequential, uint32_t r, int s16) {
  if (sequential && p.valid && p.next == a) return GBA_PrefetchInStep(p, s16);
  int cost = sequential ? s16 : GBA_Cost16N(r);
  p.busy += cost;
  p.valid = true;
  p.next = a + 2;
  p.count = 0;
  p.progress = 0;
  return cost;
}

// The clocks of an opcode fetch of `halfwords` halfwords at `pc` in ROM with the buffer
// on; `sequential` as the CPU signals it. Worked on in a local copy of the buffer: the
// wait-state tables are bytes, which may alias anything.
inline int GBA_PrefetchFetch(uint32_t pc, int halfwords, bool sequential) {
  GBA_PrefetchBuffer p = GBA_Prefetch;
  const uint32_t r = GBA_Region(pc);
  const int s16 = GBA_Cost16S(r);
  p.busy = 0;
  int clocks = GBA_PrefetchHalfword(p, pc, sequential, r, s16);
  for (int h = 1; h < halfwords; h++) clocks += GBA_PrefetchHalfword(p, pc + 2 * h, true, r, s16);
  GBA_Prefetch = p;
  return clocks;
}

// The read-ahead over an instruction of `clocks` clocks that left the cartridge bus
// idle, the buffer valid; `s16` is the cost of a halfword at p.next.
[[gnu::always_inline]] inline void GBA_PrefetchReadAhead(GBA_PrefetchBuffer& p, int clocks, int s16) {
  if (p.count >= GBA_PREFETCH_HALFWORDS) return;
  p.progress += clocks - p.busy;
  while (p.progress >= s16 && p.count < GBA_PREFETCH_HALFWORDS) {
    p.progress -= s16;
    p.count++;
  }
  if (p.count == GBA_PREFETCH_HALFWORDS) p.progress = 0;
}

// The buffer as one number, for a loop over straight code: the clocks of reading
// banked ahead, count * s16 + progress (0 to 8 * s16). A fetch in step from bank B
// costs GBA_PrefetchBankedFetch(B, s16) and leaves B - s16 (the bank less the clocks
// the fetch kept the bus, below 0 when it waited); an instruction of `clocks` clocks
// that left the bus idle then brings the bank to min(B - s16 + clocks, 8 * s16). That
// is exactly GBA_PrefetchInStep and GBA_PrefetchReadAhead for a buffer in the form
// they leave it in (GBA_PrefetchBankable) and instructions of no fewer clocks than
// their fetch kept the bus, with no branch to take.
inline bool GBA_PrefetchBankable(const GBA_PrefetchBuffer& p, int s16) {
  return p.progress >= 0 && (p.count < GBA_PREFETCH_HALFWORDS ? p.progress < s16 : p.progress == 0);
}
inline int GBA_PrefetchBanked(const GBA_PrefetchBuffer& p, int s16) { return p.count * s16 + p.progress; }
inline int GBA_PrefetchBankedFetch(int bank, int s16) { return bank >= s16 ? 1 : s16 - bank; }
// Back to the fields: `bank` as the last fetch or read-ahead left it, `after` as the
// last fetch left it (its bus clocks).
inline void GBA_PrefetchUnbank(GBA_PrefetchBuffer& p, int bank, int after, int s16) {
  if (bank < 0) bank = 0;
  p.count = bank / s16;
  p.progress = bank % s16;
  p.busy = after < 0 ? -after : 0;
}

// After an instruction of `clocks` clocks whose opcode came through GBA_PrefetchFetch:
// the buffer reads on while the cartridge bus was idle, and stops when the instruction
// used the bus for data.
inline void GBA_PrefetchAfter(int clocks) {
  if (GBA_GamePakBusUsed) {
    GBA_Prefetch.valid = false;
    return;
  }
  if (!GBA_Prefetch.valid || GBA_Prefetch.count >= GBA_PREFETCH_HALFWORDS) return;
  GBA_PrefetchBuffer p = GBA_Prefetch;
  GBA_PrefetchReadAhead(p, clocks, GBA_Cost16S(GBA_Region(p.next)));
  GBA_Prefetch = p;
}
