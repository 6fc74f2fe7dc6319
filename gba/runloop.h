// The GBA run loop: CPU slices alternating with device steps, interrupts, HALT/STOP
// and the keypad interrupt.
#pragma once
#include <cstdint>

// Interrupt request bits (IE / IF).
enum {
  GBA_IRQ_VBLANK = 0x0001,
  GBA_IRQ_HBLANK = 0x0002,
  GBA_IRQ_VCOUNT = 0x0004,
  GBA_IRQ_TIMER0 = 0x0008,
  GBA_IRQ_TIMER1 = 0x0010,
  GBA_IRQ_TIMER2 = 0x0020,
  GBA_IRQ_TIMER3 = 0x0040,
  GBA_IRQ_SERIAL = 0x0080,
  GBA_IRQ_DMA0 = 0x0100,
  GBA_IRQ_DMA1 = 0x0200,
  GBA_IRQ_DMA2 = 0x0400,
  GBA_IRQ_DMA3 = 0x0800,
  GBA_IRQ_KEYPAD = 0x1000,
  GBA_IRQ_GAMEPAK = 0x2000,
};

extern int32_t GBA_ClockCarry;       // clocks run beyond the last budget (<= 0 normally)
extern int32_t GBA_NextEventClocks;  // clocks to the earliest device event

// GBA_RunClocks (gba/gba.h) returns true when at least one step was not a DMA step.
// IF |= bits.
void GBA_InterruptRequest(uint16_t bits);
// Enters the IRQ exception when one is requested, enabled and allowed.
bool GBA_InterruptCheck();
// The HALTCNT byte written by the CPU.
void GBA_HaltWrite(uint8_t value);
// The debugger's single step: one instruction or one IRQ entry.
void GBA_DebugStep();
// Clocks the IRQ entry costs from the code that was running.
int GBA_IRQEntryClocks();
