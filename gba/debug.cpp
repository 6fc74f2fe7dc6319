// The debugger's view of the GBA register file (gba/debug.h).
#include "gba/debug.h"

#include <cstring>

#include "gba/cpu.h"

void GBA_DebugGetCPU(GBA_DebugCPU* cpu) {
  memcpy(cpu->R, GBA_CPUState.R, sizeof cpu->R);
  cpu->CPSR = GBA_CPUState.CPSR;
  cpu->SPSR = GBA_CPUState.SPSR;
  cpu->ModeIndex = GBA_CPUState.ModeIndex;
  cpu->ThumbState = GBA_CPUState.ThumbState;
}
