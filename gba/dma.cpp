// The DMA controller. A channel copies its whole block at the moment its start
// condition is met and then holds the bus for the transfer's cost, during which the
// run loop advances the devices but not the CPU.
#include "gba/dma.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "gba/cpu.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/runloop.h"
#include "shell/console.h"

GBA_DMAChannel GBA_DMAChannels[4];
bool GBA_DMAActive;
int32_t GBA_DMAOverrun;

// Channel 0 reaches only the internal bus; channels 1-3 read the cartridge (sound
// streams come from ROM through DMA 1 and 2) and only channel 3 writes it (EEPROM).
static const uint32_t source_masks[4] = {0x07FFFFFF, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF};
static const uint32_t dest_masks[4] = {0x07FFFFFF, 0x07FFFFFF, 0x07FFFFFF, 0x0FFFFFFF};

enum {
  DMA_CNT_DEST_SHIFT = 5,
  DMA_CNT_SRC_SHIFT = 7,
  DMA_CNT_REPEAT = 0x0200,
  DMA_CNT_WORD = 0x0400,
  DMA_CNT_DRQ = 0x0800,
  DMA_CNT_TIMING_SHIFT = 12,
  DMA_CNT_IRQ = 0x4000,
  DMA_CNT_ENABLE = 0x8000,
};

// Channel n's copy of a channel 0 register.
static uint32_t reg(int n, uint32_t dma0_offset) { return dma0_offset + (uint32_t)n * GBA_IO_DMA_STRIDE; }
static uint32_t reg32(uint32_t offset) { return GBA_IOReg(offset) | (uint32_t)GBA_IOReg(offset + 2) << 16; }
static uint16_t& cnt_h(int n) { return GBA_IOReg(reg(n, GBA_IO_DMA0CNT_H)); }

// The addresses as the registers hold them, aligned to the unit.
static uint32_t source_from_register(int n, bool word) {
  return reg32(reg(n, GBA_IO_DMA0SAD)) & source_masks[n] & (word ? ~3u : ~1u);
}
static uint32_t dest_from_register(int n, bool word) {
  return reg32(reg(n, GBA_IO_DMA0DAD)) & dest_masks[n] & (word ? ~3u : ~1u);
}

static bool refill_asked[4];  // see ready_channel

void GBA_DMAInit() {
  memset(GBA_DMAChannels, 0, sizeof(GBA_DMAChannels));
  memset(refill_asked, 0, sizeof refill_asked);
  GBA_DMAActive = false;
  GBA_DMAOverrun = 0;
}

// The units per transfer from CNT_L: at the start and at every repeat.
static void load_count(int n) {
  uint32_t count = GBA_IOReg(reg(n, GBA_IO_DMA0CNT_L));
  if (n < 3) count &= 0x3FFF;
  GBA_DMAChannels[n].count = count ? count : (n == 3 ? 0x10000u : 0x4000u);
}

// First units non-sequential, the rest sequential, reads and writes, and 2 internal
// clocks (4 between two cartridge addresses).
static void compute_cost(int n) {
  GBA_DMAChannel& ch = GBA_DMAChannels[n];
  uint32_t rs = GBA_Region(ch.src), rd = GBA_Region(ch.dst);
  int32_t first, next;
  if (ch.word) {
    first = GBA_Cost32N(rs) + GBA_Cost32N(rd);
    next = GBA_Cost32S(rs) + GBA_Cost32S(rd);
  } else {
    first = GBA_Cost16N(rs) + GBA_Cost16N(rd);
    next = GBA_Cost16S(rs) + GBA_Cost16S(rd);
  }
  ch.cost = first + 2 + (int32_t)(ch.count - 1) * next;
  if (n == 3 && (ch.src & 0x08000000) && (ch.dst & 0x08000000)) ch.cost += 2;
  ch.left = ch.cost;
}

void GBA_DMASetup(int n) {
  n &= 3;
  GBA_DMAChannel& ch = GBA_DMAChannels[n];
  uint16_t cnt = cnt_h(n);
  if (!(cnt & DMA_CNT_ENABLE)) {
    ch.on = false;
    ch.running = false;
    ch.pending = false;
    ch.timing = GBA_DMA_TIMING_IMMEDIATE;
    return;
  }
  bool was_on = ch.on;
  ch.word = (cnt & DMA_CNT_WORD) != 0;
  ch.repeat = (cnt & DMA_CNT_REPEAT) != 0;
  ch.timing = (cnt >> DMA_CNT_TIMING_SHIFT) & 3;
  int unit = ch.word ? 4 : 2;
  static const int src_steps[4] = {1, -1, 0, 0};
  static const int dst_steps[4] = {1, -1, 0, 1};
  int dst_control = (cnt >> DMA_CNT_DEST_SHIFT) & 3;
  ch.src_step = src_steps[(cnt >> DMA_CNT_SRC_SHIFT) & 3] * unit;
  ch.dst_step = dst_steps[dst_control] * unit;
  ch.dst_reload = dst_control == 3;
  // Addresses and count are latched when the channel is switched on; rewriting the
  // control register of an armed channel (games do it to change the repeat or IRQ bit)
  // leaves a running sound stream where it is and keeps the count of this start.
  if (!was_on) {
    load_count(n);
    ch.src = source_from_register(n, ch.word);
    ch.dst = dest_from_register(n, ch.word);
    ch.pending = false;
  }
  // After the first unit every read is sequential, and a cartridge's ROM answers those
  // from its own address counter, which only counts up: decrement and fixed read on.
  if (GBA_IsRomRegion(GBA_Region(ch.src))) ch.src_step = unit;
  ch.on = true;
  ch.running = false;
  compute_cost(n);

  if (n == 3 && (cnt & DMA_CNT_DRQ)) {
    Debug_DebugMsg("Game Pak DRQ  - DMA3");
    GBA_CPUExitRequest = true;
  }
  if (ch.timing == GBA_DMA_TIMING_SPECIAL && n == 0) {
    Debug_DebugMsg("DMA 0 in mode 3 - prohibited");
    GBA_CPUExitRequest = true;
    ch.on = false;
    return;
  }
  if (ch.timing == GBA_DMA_TIMING_IMMEDIATE) {
    // Counted from the write, which lies this far into the CPU's slice.
    ch.delay = GBA_CPUSliceClocks() + GBA_DMA_START_DELAY_CLOCKS;
    GBA_CPUExitRequest = true;  // the run loop schedules the start
  }
}

static bool line_started() {
  return GBA_LCDPhase == GBA_LCD_PHASE_DRAW || GBA_LCDPhase == GBA_LCD_PHASE_VDRAW;
}

// Video capture stops by itself when line 162 begins, clearing the enable bit.
static bool video_capture_ends() {
  return GBA_LCDLineEvent && line_started() && GBA_IOReg(GBA_IO_VCOUNT) == 162;
}

static bool start_condition(const GBA_DMAChannel& ch) {
  switch (ch.timing) {
    case GBA_DMA_TIMING_IMMEDIATE:
      return true;
    case GBA_DMA_TIMING_VBLANK:
      return GBA_LCDLineEvent && GBA_LCDPhase == GBA_LCD_PHASE_VDRAW && GBA_IOReg(GBA_IO_VCOUNT) == 160;
    case GBA_DMA_TIMING_HBLANK:
      return GBA_LCDLineEvent && GBA_LCDPhase == GBA_LCD_PHASE_HBLANK;
    case GBA_DMA_TIMING_SPECIAL: {
      // DMA 3's video capture: one transfer at the start of each of lines 2-161.
      uint16_t line = GBA_IOReg(GBA_IO_VCOUNT);
      return GBA_LCDLineEvent && line_started() && line >= 2 && line < 162;
    }
    default:
      return false;
  }
}

static void copy_block(GBA_DMAChannel& ch) {
  uint32_t n = ch.count;
  if (ch.word) {
    for (uint32_t i = 0; i < n; i++) {
      GBA_MemWrite32(ch.dst & ~3u, GBA_MemRead32(ch.src & ~3u));
      ch.src += (uint32_t)ch.src_step;
      ch.dst += (uint32_t)ch.dst_step;
    }
  } else {
    for (uint32_t i = 0; i < n; i++) {
      GBA_MemWrite16(ch.dst & ~1u, GBA_MemRead16(ch.src & ~1u));
      ch.src += (uint32_t)ch.src_step;
      ch.dst += (uint32_t)ch.dst_step;
    }
  }
}

// Channels 1 and 2 in the special timing serve the sound FIFOs: they take part in the
// bus schedule only for the time of a refill GBA_DMASoundFifoRequest has made.
static bool sound_channel(int n) { return n != 3 && GBA_DMAChannels[n].timing == GBA_DMA_TIMING_SPECIAL; }
static bool scheduled(int n) {
  const GBA_DMAChannel& ch = GBA_DMAChannels[n];
  return ch.on && (!sound_channel(n) || ch.running || ch.pending);
}

// The highest-priority channel that wants the bus at clock t of the step: one under way
// (a lower one is paused while a higher one runs), one whose start came while another
// held the bus, or an immediate one whose start delay has passed.
// A refill asked for during the step (refill_asked) starts at its end: the timer
// overflowed there.
static int ready_channel(int32_t t, bool step_end) {
  for (int n = 0; n < 4; n++) {
    if (!scheduled(n) || (refill_asked[n] && !step_end)) continue;
    const GBA_DMAChannel& ch = GBA_DMAChannels[n];
    if (ch.running || ch.pending || (ch.timing == GBA_DMA_TIMING_IMMEDIATE && ch.delay <= t)) return n;
  }
  return -1;
}

// The whole block is copied at the start and the bus held for its cost; false when the
// block switched the channel itself off. A FIFO refill's words were moved at the request.
static bool start(int n) {
  GBA_DMAChannel& ch = GBA_DMAChannels[n];
  ch.pending = false;
  ch.delay = 0;
  ch.running = true;
  ch.left = ch.cost;
  if (!sound_channel(n)) copy_block(ch);
  return ch.running;
}

static void finish(int n) {
  GBA_DMAChannel& ch = GBA_DMAChannels[n];
  ch.running = false;
  if (sound_channel(n)) return;  // no interrupt, and armed for the next refill
  if (ch.dst_reload) ch.dst = dest_from_register(n, ch.word);
  uint16_t& cnt = cnt_h(n);
  if (cnt & DMA_CNT_IRQ) GBA_InterruptRequest((uint16_t)(GBA_IRQ_DMA0 << n));
  // A capture transfer still running when line 162 began ends the capture with it.
  bool capture_over = ch.timing == GBA_DMA_TIMING_SPECIAL && GBA_IOReg(GBA_IO_VCOUNT) >= 162;
  if (!ch.repeat || ch.timing == GBA_DMA_TIMING_IMMEDIATE || capture_over) {
    cnt &= (uint16_t)~DMA_CNT_ENABLE;
    ch.on = false;
  } else {
    load_count(n);  // a repeat takes CNT_L again
    compute_cost(n);
  }
}

// The step is played out in order: transfers under way use its clocks by priority, an
// immediate transfer starts at its own clock, and the blanking and line starts come at
// its end (the clocks before them were the CPU's).
int32_t GBA_DMAClocks(int32_t clocks) {
  GBA_DMAActive = false;
  GBA_DMAOverrun = 0;
  // Most steps have nothing under way or waiting, and nothing else starts without a
  // line event.
  bool work = false, starts = false;
  for (int n = 0; n < 4; n++) {
    const GBA_DMAChannel& ch = GBA_DMAChannels[n];
    work |= ch.on && (ch.running || ch.pending || ch.timing == GBA_DMA_TIMING_IMMEDIATE);
    starts |= ch.on && GBA_LCDLineEvent && !sound_channel(n);
  }
  if (!work && !starts) return INT32_MAX;
  // Delays run from the start of this step; a channel armed by a block copied in it
  // counts from the next one.
  bool delayed[4];
  for (int n = 0; n < 4; n++)
    delayed[n] = work && scheduled(n) && !GBA_DMAChannels[n].running &&
                 GBA_DMAChannels[n].timing == GBA_DMA_TIMING_IMMEDIATE;
  int32_t t = 0, ended_at = -1;
  while (work && t < clocks) {
    int n = ready_channel(t, false);
    if (n < 0) {
      int32_t soonest = INT32_MAX;
      for (int m = 0; m < 4; m++)
        if (scheduled(m) && !GBA_DMAChannels[m].running &&
            GBA_DMAChannels[m].timing == GBA_DMA_TIMING_IMMEDIATE)
          soonest = std::min(soonest, GBA_DMAChannels[m].delay);
      if (soonest > clocks) break;
      t = std::max(t, soonest);
      continue;
    }
    GBA_DMAChannel& ch = GBA_DMAChannels[n];
    if (!ch.running && !start(n)) {
      t = std::min(clocks, t + ch.cost);  // its block switched it off or set it up anew
      continue;
    }
    if (ch.left > clocks - t) {
      ch.left -= clocks - t;
      t = clocks;
      break;
    }
    t += ch.left;
    ch.left = 0;
    ended_at = t;
    finish(n);
  }
  for (int n = 0; n < 4; n++) {
    GBA_DMAChannel& ch = GBA_DMAChannels[n];
    if (delayed[n] && !ch.running) ch.delay -= clocks;
    // Every start condition but the immediate one is a line event.
    if (!GBA_LCDLineEvent) continue;
    if (!scheduled(n) || ch.running || ch.timing == GBA_DMA_TIMING_IMMEDIATE || sound_channel(n)) continue;
    if (ch.timing == GBA_DMA_TIMING_SPECIAL && video_capture_ends()) {
      cnt_h(n) &= (uint16_t)~DMA_CNT_ENABLE;
      ch.on = false;
      ch.pending = false;
    } else if (start_condition(ch)) {
      ch.pending = true;  // taken below, or when the higher channels are done
    }
  }
  // At the end of the step: the channel that holds the bus from here, if any.
  memset(refill_asked, 0, sizeof refill_asked);
  for (;;) {
    int n = ready_channel(0, true);
    if (n < 0) break;
    GBA_DMAChannel& ch = GBA_DMAChannels[n];
    if (!ch.running && !start(n)) continue;
    GBA_DMAActive = true;
    return ch.left;
  }
  if (ended_at >= 0) GBA_DMAOverrun = clocks - ended_at;
  int32_t next = INT32_MAX;  // the earliest start of a delayed immediate transfer
  for (int n = 0; work && n < 4; n++)
    if (scheduled(n) && GBA_DMAChannels[n].timing == GBA_DMA_TIMING_IMMEDIATE && !GBA_DMAChannels[n].running)
      next = std::min(next, std::max<int32_t>(GBA_DMAChannels[n].delay, 1));
  return next;
}

void GBA_DMASoundFifoRequest(int fifo_a, int fifo_b) {
  for (int n = 1; n <= 2; n++) {
    GBA_DMAChannel& ch = GBA_DMAChannels[n];
    if (!ch.on || ch.timing != GBA_DMA_TIMING_SPECIAL) continue;
    if (!((fifo_a && ch.dst == (0x04000000u | GBA_IO_FIFO_A)) ||
          (fifo_b && ch.dst == (0x04000000u | GBA_IO_FIFO_B))))
      continue;
    // FIFO refills always move words, whatever the unit bit says.
    int32_t step = ch.src_step > 0 ? 4 : ch.src_step < 0 ? -4 : 0;
    // The four words take the bus from the end of this device step, after the higher
    // channels (a refill asked for while the last one still runs adds its time).
    uint32_t rs = GBA_Region(ch.src), rd = GBA_REGION_IO;
    int32_t cost = GBA_Cost32N(rs) + GBA_Cost32N(rd) + 2 + 3 * (GBA_Cost32S(rs) + GBA_Cost32S(rd));
    if (ch.running) {
      ch.left += cost;
    } else if (ch.pending) {
      ch.cost += cost;
    } else {
      ch.pending = true;
      ch.cost = cost;
      refill_asked[n] = true;
    }
    for (int i = 0; i < 4; i++) {
      GBA_MemWrite32(ch.dst, GBA_MemRead32(ch.src & ~3u));
      ch.src += (uint32_t)step;
    }
  }
}
