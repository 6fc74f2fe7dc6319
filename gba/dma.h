// The four DMA channels: block copies through the bus, the transfer cost during which
// the CPU does not run, and the sound FIFO refills of channels 1 and 2 (the words move
// at the request, the bus time follows in priority order).
#pragma once
#include <cstdint>

enum {
  GBA_DMA_TIMING_IMMEDIATE = 0,
  GBA_DMA_TIMING_VBLANK = 1,
  GBA_DMA_TIMING_HBLANK = 2,
  GBA_DMA_TIMING_SPECIAL = 3,
};

struct GBA_DMAChannel {
  bool on;           // armed (CNT_H bit 15 as the controller sees it)
  uint32_t src;      // current source address, advanced unit by unit
  uint32_t dst;      // current destination address
  uint32_t count;    // units per transfer (0 in the register means the maximum)
  int32_t src_step;  // signed byte step per unit
  int32_t dst_step;
  bool dst_reload;  // destination control 3: increment, reloaded after each transfer
  bool word;        // 32-bit units
  bool repeat;      // re-armed after each transfer (V-blank, H-blank, sound timings)
  int timing;       // GBA_DMA_TIMING_*
  int32_t cost;     // clocks the whole transfer holds the bus, computed at set-up
  int32_t left;     // clocks still to run; equals cost until the transfer starts
  bool running;     // the block has been copied and the bus is held
  bool pending;     // started, waiting for the higher channels (in running's padding, so
                    // states saved before it load as "nothing waiting")
  int32_t delay;    // immediate timing: clocks from the end of the last device step to the start
};

static_assert(sizeof(GBA_DMAChannel) == 48, "the record saved states hold");

// An immediate transfer starts this many clocks after the write that enables it; the
// CPU runs meanwhile.
enum { GBA_DMA_START_DELAY_CLOCKS = 2 };

extern GBA_DMAChannel GBA_DMAChannels[4];
// True while a transfer holds the bus: the run loop advances the devices, not the CPU.
extern bool GBA_DMAActive;
// The part of the last device step that a transfer which just ended did not use.
extern int32_t GBA_DMAOverrun;

// Clears all four channels (load).
void GBA_DMAInit();
// Decodes a channel from its registers; called after every DMAnCNT_H write.
void GBA_DMASetup(int channel);
// Advances the active transfer and starts channels whose condition is met; returns the
// clocks until the active transfer ends, or INT32_MAX.
int32_t GBA_DMAClocks(int32_t clocks);
// Four-word refill of FIFO A and/or B by the channel (1 or 2) set up for it; the
// transfer then holds the bus from the end of the device step.
void GBA_DMASoundFifoRequest(int fifo_a, int fifo_b);
