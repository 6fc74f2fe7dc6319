// The GBA run loop: CPU slices up to the next device event, then the devices advanced
// by exactly the clocks that passed; interrupts, HALT/STOP and the keypad interrupt.
#include "gba/runloop.h"

#include <algorithm>

#include "gba/cartridge.h"
#include "gba/cpu.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/sio.h"
#include "gba/sound.h"
#include "gba/timers.h"

int32_t GBA_ClockCarry;
int32_t GBA_NextEventClocks = 1;

void GBA_InterruptRequest(uint16_t bits) { GBA_IOReg(GBA_IO_IF) |= bits; }

int GBA_IRQEntryClocks() {
  return GBA_Cost32N(GBA_Region(GBA_CPUState.GBA_PreviousPC)) + GBA_Cost32N(0) + GBA_Cost32S(0);
}

bool GBA_InterruptCheck() {
  if (GBA_HaltState == GBA_HALT_STOPPED) return false;  // only the keypad ends STOP
  if ((GBA_IOReg(GBA_IO_IE) & GBA_IOReg(GBA_IO_IF)) == 0) return false;
  GBA_HaltState = GBA_HALT_RUNNING;  // any requested and enabled interrupt ends HALT
  bool enabled = (GBA_IOReg(GBA_IO_IME) & 1) && !(GBA_CPUState.CPSR & GBA_CPSR_I);
  if (!enabled) return false;
  GBA_CPUEnterException(GBA_EXCEPTION_IRQ);
  return true;
}

void GBA_HaltWrite(uint8_t value) {
  if (GBA_IOReg(GBA_IO_IE) != 0) GBA_HaltState = (value & 0x80) ? GBA_HALT_STOPPED : GBA_HALT_HALTED;
}

void GBA_KeypadCheck() {
  uint16_t k = GBA_IOReg(GBA_IO_KEYCNT);
  uint16_t pressed = (uint16_t)(~GBA_IOReg(GBA_IO_KEYINPUT) & 0x3FF);
  uint16_t selected = k & 0x3FF;
  bool holds = (k & 0x8000) ? (selected == (pressed & selected)) : ((pressed & selected) != 0);
  if (!holds) return;
  if (k & 0x4000) GBA_InterruptRequest(GBA_IRQ_KEYPAD);
  if (GBA_HaltState == GBA_HALT_STOPPED) GBA_HaltState = GBA_HALT_RUNNING;
}

// An IRQ entry, and when no device event falls within it, the handler's first slice
// with it: the devices then advance over both in one step, as they would over each.
// Returns the clocks that passed (budget - what the slice left).
[[gnu::noinline]] static int32_t InterruptSlice(int32_t budget) {
  const int32_t entry = GBA_IRQEntryClocks();
  if (entry >= budget) return entry;
  return budget - GBA_ExecuteAfter(budget, entry);
}

static void DevicesStep(int32_t step) {
  // The timers first: DMA transfers started by the LCD then read their counters at
  // the end of the step, as the CPU would.
  int32_t next = GBA_TimersClocks(step);
  next = std::min(next, GBA_LCDClocks(step));
  next = std::min(next, GBA_DMAClocks(step));
  next = std::min(next, GBA_SoundClocks(step));
  next = std::min(next, GBA_SIOClocks(step));
  GBA_NextEventClocks = next;
}

// STOP halts the whole machine, video, sound, timers and DMA with the CPU: the rest of
// the budget passes with nothing advanced (the keypad check between frames ends it).
static bool Stopped() {
  GBA_ClockCarry = 0;
  return true;
}

bool GBA_RunClocks(int32_t clocks) {
  int32_t budget = GBA_ClockCarry + clocks;
  bool ran = false;
  // Whole slices up to each device event.
  while (budget >= GBA_NextEventClocks) {
    if (GBA_HaltState == GBA_HALT_STOPPED) return Stopped();
    int32_t event = GBA_NextEventClocks, step;
    if (GBA_DMAActive) {
      step = event - GBA_DMAOverrun;
    } else if (GBA_InterruptCheck()) {
      ran = true;
      step = InterruptSlice(event);
      if (!GBA_RomLoaded) return false;
    } else {
      ran = true;
      step = event - GBA_Execute(event);
      if (!GBA_RomLoaded) return false;
    }
    DevicesStep(step);
    budget -= step;
  }
  // The rest of the budget, short of the next event.
  while (budget > 0) {
    if (GBA_HaltState == GBA_HALT_STOPPED) return Stopped();
    int32_t step;
    if (GBA_DMAActive) {
      step = budget - GBA_DMAOverrun;
      budget = GBA_DMAOverrun;
    } else if (GBA_InterruptCheck()) {
      ran = true;
      step = InterruptSlice(budget);
      budget -= step;
      if (!GBA_RomLoaded) return false;
    } else {
      ran = true;
      int32_t remaining = GBA_Execute(budget);
      step = budget - remaining;
      budget = remaining;
      if (!GBA_RomLoaded) return false;
    }
    DevicesStep(step);
  }
  GBA_ClockCarry = budget;
  return ran;
}

void GBA_DebugStep() {
  // One instruction or one IRQ entry. A DMA transfer that does not end gives up after
  // a million single clocks, a CPU that stays halted after a frame's worth.
  int idle_calls = 0, halted_calls = 0;
  for (;;) {
    bool ran = GBA_RunClocks(1);
    if (ran && GBA_HaltState == GBA_HALT_RUNNING) return;
    if (!ran) {
      if (++idle_calls >= 1000000) return;
    } else if (++halted_calls >= GBA_CLOCKS_PER_FRAME) {
      return;
    }
  }
}
