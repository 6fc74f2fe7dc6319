// ARM7TDMI core state: banked registers, mode switches, exception entry, power-on,
// and the one loop that runs the ARM and Thumb interpreters in turn.
#include "gba/cpu.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "gba/cpu_alu.h"
#include "shell/config.h"
#include "shell/console.h"

GBA_CPURegisters GBA_CPUState;
bool GBA_CPUExitRequest;
int GBA_HaltState;
bool GBA_SequentialFetch;
bool GBA_CPUSwitchedState;
bool GBA_CPUIdleLoop;
int GBA_CPUSliceBudget;
int GBA_CPUClocksLeft;
int GBA_CPUFetchClocks;
static unsigned BusySlices;  // slices since GBA_IdleLoopBusy (idle loops, below) was last cleared

const uint32_t GBA_ModeNumbers[7] = {GBA_MODE_USER,  GBA_MODE_FIQ,       GBA_MODE_IRQ,   GBA_MODE_SUPERVISOR,
                                     GBA_MODE_ABORT, GBA_MODE_UNDEFINED, GBA_MODE_SYSTEM};

// The bank of each 5-bit mode number; -1 for the numbers that are no mode. Every IRQ
// entry and return looks one up.
static constexpr auto kModeIndex = [] {
  std::array<int8_t, 32> index{};
  index.fill(-1);
  const uint32_t modes[7] = {GBA_MODE_USER,  GBA_MODE_FIQ,       GBA_MODE_IRQ,   GBA_MODE_SUPERVISOR,
                             GBA_MODE_ABORT, GBA_MODE_UNDEFINED, GBA_MODE_SYSTEM};
  for (int i = 0; i < 7; i++) index[modes[i]] = (int8_t)i;
  return index;
}();

static int ModeIndexOf(uint32_t mode) { return mode < 32 ? kModeIndex[mode] : -1; }

// R13, R14, SPSR bank of IRQ, Supervisor, Abort and Undefined mode.
static uint32_t* SmallBank(int index) {
  GBA_CPURegisters& s = GBA_CPUState;
  switch (index) {
    case GBA_MODEINDEX_IRQ:
      return s.IRQBank;
    case GBA_MODEINDEX_SUPERVISOR:
      return s.SVCBank;
    case GBA_MODEINDEX_ABORT:
      return s.ABTBank;
    case GBA_MODEINDEX_UNDEFINED:
      return s.UNDBank;
    default:
      return nullptr;
  }
}

void GBA_CPUChangeMode(uint32_t mode) {
  GBA_CPURegisters& s = GBA_CPUState;
  if (mode == GBA_ModeNumbers[s.ModeIndex]) return;
  int next = ModeIndexOf(mode);
  if (next < 0) {
    Debug_DebugMsg("Trying to change to CPU mode 0x%02X (invalid).", mode);
    GBA_CPUExitRequest = true;
    return;
  }
  // Save the live registers of the current mode.
  switch (s.ModeIndex) {
    case GBA_MODEINDEX_USER:
    case GBA_MODEINDEX_SYSTEM:
      memcpy(s.UserBank, &s.R[8], 7 * sizeof(uint32_t));
      break;
    case GBA_MODEINDEX_FIQ:
      memcpy(s.FIQBank, &s.R[8], 7 * sizeof(uint32_t));
      s.FIQBank[7] = s.SPSR;
      break;
    default: {
      uint32_t* bank = SmallBank(s.ModeIndex);
      memcpy(s.UserBank, &s.R[8], 5 * sizeof(uint32_t));
      bank[0] = s.R[13];
      bank[1] = s.R[14];
      bank[2] = s.SPSR;
      break;
    }
  }
  s.ModeIndex = next;
  // Load the new mode's registers.
  switch (next) {
    case GBA_MODEINDEX_USER:
    case GBA_MODEINDEX_SYSTEM:
      memcpy(&s.R[8], s.UserBank, 7 * sizeof(uint32_t));
      break;
    case GBA_MODEINDEX_FIQ:
      memcpy(&s.R[8], s.FIQBank, 7 * sizeof(uint32_t));
      s.SPSR = s.FIQBank[7];
      break;
    default: {
      const uint32_t* bank = SmallBank(next);
      memcpy(&s.R[8], s.UserBank, 5 * sizeof(uint32_t));
      s.R[13] = bank[0];
      s.R[14] = bank[1];
      s.SPSR = bank[2];
      break;
    }
  }
}

void GBA_CPUEnterException(GBA_Exception kind) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t mode, vector, link = s.R[15];
  switch (kind) {
    case GBA_EXCEPTION_IRQ:
      mode = GBA_MODE_IRQ;
      vector = 0x18;
      link += 4;  // the handler returns with SUBS PC, R14, #4
      break;
    case GBA_EXCEPTION_SWI_ARM:
    case GBA_EXCEPTION_SWI_THUMB:
      mode = GBA_MODE_SUPERVISOR;
      vector = 0x08;
      break;
    default:
      mode = GBA_MODE_UNDEFINED;
      vector = 0x04;
      break;
  }
  uint32_t old = s.CPSR;
  GBA_CPUChangeMode(mode);
  s.SPSR = old;
  s.R[14] = link;
  s.CPSR = (old & ~0xBFu) | GBA_CPSR_I | mode;
  s.ThumbState = 0;
  s.R[15] = vector;
  GBA_CPUFlushPipeline();
}

void GBA_CPUClearRegisters() {
  GBA_CPURegisters& s = GBA_CPUState;
  memset(&s, 0, sizeof(s));
  GBA_CPUFlushPipeline();
  s.R[13] = 0x03007F00;
  s.UserBank[5] = 0x03007F00;
  s.SVCBank[0] = 0x03007FE0;
  s.IRQBank[0] = 0x03007FA0;
}

void GBA_CPUInit() {
  GBA_CPURegisters& s = GBA_CPUState;
  GBA_CPUClearRegisters();
  if (Config.load_boot_rom) {
    s.CPSR = 0xD3;  // Supervisor, IRQ and FIQ disabled: the BIOS runs first
    s.ModeIndex = GBA_MODEINDEX_SUPERVISOR;
    s.R[14] = 0x08000000;
    s.R[15] = 0x00000000;
  } else {
    s.CPSR = GBA_MODE_SYSTEM;
    s.ModeIndex = GBA_MODEINDEX_SYSTEM;
    s.R[14] = 0x08000000;
    s.R[15] = 0x08000000;
  }
  GBA_IOReg(GBA_IO_IME) = 0;
  GBA_CPUExitRequest = false;
  GBA_HaltState = GBA_HALT_RUNNING;
  GBA_CPUSwitchedState = false;
  GBA_CPUIdleLoop = false;
  BusySlices = 0;  // the next slice starts with no jump known to work
}

// ----------------------------------------------------------------------------------
// Idle loops. Within a slice no device runs, so when a short backward jump is taken
// twice with the same registers and flags, and the CPU made no access that changes or
// may change the machine in between (GBA_MemEffects), the iteration repeats exactly,
// clock for clock, until the slice ends: whole iterations are charged at once. The
// iteration that sees a device's change still runs at the clock it would have.

static struct {
  uint32_t branch_pc;  // address of the jump that closed the last iteration; 1 = none
  uint32_t effects;    // GBA_MemEffects then
  bool recorded;       // state holds the registers of the last iteration
  int clocks;          // budget left then
  uint32_t state[18];  // R0-R15, CPSR, SPSR then
  int writes;          // iterations in a row before it that wrote
  uint32_t target;     // where that jump went
} IdleLoop = {1, 0, false, 0, {}, 0, 1};
uint32_t GBA_IdleLoopReads;
uint32_t GBA_IdleLoopBusy[IDLE_LOOP_SLOTS];

static_assert(offsetof(GBA_CPURegisters, CPSR) == 16 * sizeof(uint32_t) &&
                  offsetof(GBA_CPURegisters, SPSR) == 17 * sizeof(uint32_t),
              "the idle-loop check compares R0-R15, CPSR and SPSR in one block");

bool GBA_CPUSkipIdleLoops = true;
uint64_t GBA_CPUIdleClocksSkipped;

int GBA_IdleLoopSkip(uint32_t branch_pc, int clocks) {
  const uint32_t* now = GBA_CPUState.R;
  if (!GBA_CPUSkipIdleLoops) return clocks;
  // IdleLoopCheck (cpu_alu.h) has left out the iterations that read nothing, but for
  // a jump to itself; such an iteration also ends the loop being watched.
  const bool polled = GBA_MemReads != GBA_IdleLoopReads;
  GBA_IdleLoopReads = GBA_MemReads;
  if (!polled) {
    if (now[15] != branch_pc) {
      IdleLoop.branch_pc = 1;
      return clocks;
    }
    if (IdleLoop.target == branch_pc && IdleLoop.branch_pc == branch_pc && IdleLoop.effects == GBA_MemEffects) {
      // A jump to itself, taken again with nothing read since: it has done nothing
      // else in between, and nothing it looks at changes within the slice, so no
      // registers need comparing.
      int per_iteration = IdleLoop.clocks - clocks;
      if (per_iteration > 0 && clocks > per_iteration) {
        int skipped = (clocks - 1) / per_iteration * per_iteration;
        clocks -= skipped;
        GBA_CPUIdleClocksSkipped += (uint64_t)skipped;
      }
      IdleLoop.clocks = clocks;
      return clocks;
    }
  }
  if (IdleLoop.branch_pc != branch_pc || IdleLoop.effects != GBA_MemEffects) {
    // A new loop, or one that wrote: its registers are taken only once it stops
    // writing. One that wrote in two iterations in a row is working, not waiting.
    IdleLoop.writes = IdleLoop.branch_pc == branch_pc ? IdleLoop.writes + 1 : 0;
    if (IdleLoop.writes >= 2) GBA_IdleLoopBusy[IdleLoopSlot(branch_pc)] = branch_pc;
    IdleLoop.branch_pc = branch_pc;
    IdleLoop.effects = GBA_MemEffects;
    IdleLoop.recorded = false;
  } else {
    IdleLoop.writes = 0;
    if (IdleLoop.recorded && memcmp(IdleLoop.state, now, sizeof IdleLoop.state) == 0) {
      int per_iteration = IdleLoop.clocks - clocks;
      if (per_iteration > 0 && clocks > per_iteration) {
        int skipped = (clocks - 1) / per_iteration * per_iteration;
        clocks -= skipped;
        GBA_CPUIdleClocksSkipped += (uint64_t)skipped;
      }
    } else {
      // Two iterations apart: within this slice nothing but the CPU changes memory,
      // so the loop is working, not waiting.
      if (IdleLoop.recorded) GBA_IdleLoopBusy[IdleLoopSlot(branch_pc)] = branch_pc;
      memcpy(IdleLoop.state, now, sizeof IdleLoop.state);
      IdleLoop.recorded = true;
    }
  }
  IdleLoop.clocks = clocks;
  IdleLoop.target = now[15];
  return clocks;
}

// One loop switches between the interpreters, so a program that keeps changing
// instruction sets never nests one interpreter inside the other.
[[gnu::always_inline]] static inline int Execute(int budget, int clocks) {
  if (GBA_HaltState != GBA_HALT_RUNNING) return 0;
  IdleLoop.branch_pc = 1;  // the devices may have changed memory since the last slice
  // Jumps found working stay known for a while: the same code rarely turns into a wait.
  if (BusySlices++ % 256 == 0) memset(GBA_IdleLoopBusy, 0xFF, sizeof GBA_IdleLoopBusy);
  GBA_CPUSliceBudget = budget;
  GBA_CPUClocksLeft = clocks;
  for (;;) {
    GBA_CPUSwitchedState = false;
    clocks = GBA_CPUState.ThumbState ? GBA_ThumbExecute(clocks) : GBA_ARMExecute(clocks);
    if (!GBA_CPUSwitchedState) break;
  }
  GBA_CPUSliceBudget = GBA_CPUClocksLeft = 0;
  return clocks;
}

int GBA_Execute(int clocks) { return Execute(clocks, clocks); }
int GBA_ExecuteAfter(int clocks, int spent) { return Execute(clocks, clocks - spent); }

int GBA_CPUSliceClocks() {
  if (GBA_CPUSliceBudget == 0) return 0;
  return GBA_CPUSliceBudget - GBA_CPUClocksLeft + GBA_CPUFetchClocks;
}
