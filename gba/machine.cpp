// The GBA machine as the shell and the runner see it: save path, keys, registers.
#include "gba/backup.h"
#include "gba/cpu.h"
#include "gba/gba.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/runloop.h"

void GBA_SetSaveFilePath(const std::string& path) { GBA_SaveFilePath = path; }

void GBA_SetKeyInput(uint16_t keyinput) { GBA_IOReg(GBA_IO_KEYINPUT) = keyinput & 0x03FF; }

uint32_t GBA_GetRegister(int n) { return GBA_CPUState.R[n & 15]; }

uint32_t GBA_GetCPSR() { return GBA_CPUState.CPSR; }

int GBA_IdleLoopReached() { return GBA_CPUIdleLoop ? 1 : 0; }

void GBA_RunFrame() {
  // The clocks the CPU ran past the last frame's end have moved the devices on already.
  GBA_RunClocks(GBA_LCDClocksToVBlank() - GBA_ClockCarry);
}
