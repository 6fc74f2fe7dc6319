// The GB processor: one LR35902 instruction (or interrupt dispatch, or halted tick)
// per GB_CPUStep, with its time handed to the devices.
#pragma once
#include <cstdint>
#include <type_traits>

// CPU_HALT_BUG: a HALT with IME 0 met a pending interrupt, and the next opcode fetch
// leaves PC where it is.
enum GB_CPUStateValue { CPU_RUNNING = 0, CPU_HALTED = 1, CPU_STOPPED = 2, CPU_HALT_BUG = 3 };

// Flag bits of F.
enum { GB_FLAG_Z = 0x80, GB_FLAG_N = 0x40, GB_FLAG_H = 0x20, GB_FLAG_C = 0x10 };

// A register pair and its two halves share storage (low byte first on this host).
union GB_RegisterPair {
  uint16_t w;
  struct {
    uint8_t lo;  // F, C, E, L
    uint8_t hi;  // A, B, D, H
  } b;
};

struct GB_CPURegistersState {
  GB_RegisterPair af;  // A and the flags (low nibble of F always 0)
  GB_RegisterPair bc;  // B and C
  GB_RegisterPair de;  // D and E
  GB_RegisterPair hl;  // H and L, the pointer of the (HL) operands
  uint16_t sp;         // stack pointer
  uint16_t pc;         // program counter; wraps at 0xFFFF like the hardware bus
  int ime;             // interrupt master enable
  int ei_pending;      // EI executed: IME turns on after the next instruction
  int state;           // GB_CPUStateValue
  int double_speed;    // GBC: instruction times are halved before the devices see them
};
static_assert(std::is_trivially_copyable_v<GB_CPURegistersState>);
extern GB_CPURegistersState GB_CPURegisters;

// Clocks per main opcode (row = high nibble); 0 for the conditional ones, the CB
// prefix and the unused opcodes, whose time is counted by their handlers.
extern const uint8_t GB_INSTR_CYCLES[256];
extern const uint8_t GB_CB_CYCLES[256];

// Power-on register values for the hardware type and mode (no boot ROM: as the
// boot ROM leaves them; with a boot ROM: all zero).
void GB_CPUInit();
// Unused opcodes executed since the last clear (the first one shows a box, the rest
// are counted); cleared when a ROM is loaded.
void GB_CPUClearReports();
uint32_t GB_CPUUnusedOpcodeCount();
