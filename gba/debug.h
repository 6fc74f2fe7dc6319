// What the debugger windows read from the GBA machine: the register file, memory
// through the side-effect-free peek accessors, a few device values, and the single
// step, which is their only action on the machine.
#pragma once
#include <cstdint>

#include "gba/disassembler.h"

struct GBA_DebugCPU {
  uint32_t R[16];  // registers of the current mode; R[15] is the next instruction
  uint32_t CPSR;
  uint32_t SPSR;   // of the current mode
  int ModeIndex;   // 0 user, 1 fiq, 2 irq, 3 svc, 4 abort, 5 undef., 6 system
  int ThumbState;  // 0 ARM, 1 Thumb
};
void GBA_DebugGetCPU(GBA_DebugCPU* cpu);

// No side effects and no BIOS read protection; I/O reads return the stored slots
// (a write-only register shows the last value written).
uint8_t GBA_MemPeek8(uint32_t address);
uint16_t GBA_MemPeek16(uint32_t address);
uint32_t GBA_MemPeek32(uint32_t address);

uint16_t GBA_TimerReload(int n);          // the value a timer reloads on overflow
int GBA_SoundChannelVolume(int channel);  // 1-4: envelope volume (3: output level)

// One instruction or one IRQ entry.
void GBA_DebugStep();
