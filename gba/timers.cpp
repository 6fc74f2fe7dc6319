// The four GBA timers. A timer counting on its prescaler is kept as a counter value at
// a base clock, so a read sees the count at the exact clock of the access; the device
// step only carries out the overflows (reload, interrupt, count-up, sound FIFOs) and
// keeps the TMnCNT_L slots of the I/O store up to date for the debugger.
#include "gba/timers.h"

#include <climits>
#include <cstring>

#include "gba/cpu.h"
#include "gba/memory.h"
#include "gba/runloop.h"
#include "gba/sound.h"
#include "shell/statesections.h"

struct GBA_Timer {
  uint16_t reload;      // TMnCNT_L as written; loaded on start and on overflow
  uint16_t counter;     // the count at base_clock
  uint64_t base_clock;  // timer clock of `counter`: the start, or the last count carried out
  int32_t prescaler;    // clocks per count: 1, 64, 256 or 1024
  bool cascade;         // counts on the previous timer's overflows (timers 1-3; never timer 0)
  bool irq;             // requests its interrupt on overflow
  bool enabled;         // counting
};
static GBA_Timer Timers[4];
static uint64_t Clock;  // clocks the timers have been advanced by since the load

// The clock of the current access: the CPU's place in its slice counts on top.
static inline uint64_t Now() { return Clock + (uint64_t)GBA_CPUSliceClocks(); }

enum { TMCNT_PRESCALER = 0x0003, TMCNT_CASCADE = 0x0004, TMCNT_IRQ = 0x0040, TMCNT_ENABLE = 0x0080 };

static constexpr int32_t kPrescalers[4] = {1, 64, 256, 1024};
static constexpr uint16_t kTimerIrq[4] = {GBA_IRQ_TIMER0, GBA_IRQ_TIMER1, GBA_IRQ_TIMER2, GBA_IRQ_TIMER3};

static inline bool OnPrescaler(const GBA_Timer& t) { return t.enabled && !t.cascade; }

// Prescaler counts of timer t from its base up to clock `now`.
static inline uint64_t CountsUntil(const GBA_Timer& t, uint64_t now) {
  return (now - t.base_clock) / (uint64_t)t.prescaler;
}

// The counter after `counts` more counts from `from`, wrapping to the reload value.
static inline uint16_t Advanced(const GBA_Timer& t, uint16_t from, uint64_t counts, uint64_t* overflows) {
  uint64_t to_wrap = 0x10000u - from;
  if (counts < to_wrap) {
    *overflows = 0;
    return (uint16_t)(from + counts);
  }
  uint64_t period = 0x10000u - t.reload;
  uint64_t after = counts - to_wrap;
  *overflows = 1 + after / period;
  return (uint16_t)(t.reload + after % period);
}

void GBA_TimersInit() {
  memset(Timers, 0, sizeof(Timers));
  Clock = 0;
}

void GBA_TimerWriteReload(int n, uint16_t value) { Timers[n & 3].reload = value; }

uint16_t GBA_TimerReload(int n) { return Timers[n & 3].reload; }

uint16_t GBA_TimerCounter(int n) {
  const GBA_Timer& t = Timers[n & 3];
  if (!OnPrescaler(t)) return t.counter;
  uint64_t overflows;
  return Advanced(t, t.counter, CountsUntil(t, Now()), &overflows);
}

// Brings a prescaler-counted timer's base to `now` (its overflows up to then were
// carried out by the device step, which ends every slice at the next one).
static void Rebase(GBA_Timer& t, uint64_t now) {
  if (!OnPrescaler(t)) return;
  uint64_t counts = CountsUntil(t, now), overflows;
  t.counter = Advanced(t, t.counter, counts, &overflows);
  t.base_clock += counts * (uint64_t)t.prescaler;
}

void GBA_TimerWriteControl(int n, uint16_t value) {
  GBA_Timer& t = Timers[n & 3];
  uint64_t now = Now();
  Rebase(t, now);
  bool was_enabled = t.enabled;
  int32_t prescaler = kPrescalers[value & TMCNT_PRESCALER];
  // A new prescaler counts from the write on.
  if (prescaler != t.prescaler) t.base_clock = now;
  t.prescaler = prescaler;
  t.cascade = n > 0 && (value & TMCNT_CASCADE);  // timer 0 has no previous timer to count
  t.irq = (value & TMCNT_IRQ) != 0;
  t.enabled = (value & TMCNT_ENABLE) != 0;
  // Only a start reloads the counter; rewriting the control of a running timer
  // leaves it counting.
  if (t.enabled && !was_enabled) {
    t.counter = t.reload;
    t.base_clock = now;
  }
  GBA_IOReg(GBA_IO_TM0CNT_L + 4 * (n & 3)) = t.counter;
  // The run loop asks the timers for their next overflow again.
  GBA_CPUExitRequest = true;
}

// One overflow of timer n: the sound FIFOs it clocks, its interrupt.
static void Overflow(int n) {
  if (n <= 1) GBA_SoundFifoTimerOverflow(n);
  if (Timers[n].irq) GBA_InterruptRequest(kTimerIrq[n]);
}

int32_t GBA_TimersClocks(int32_t clocks) {
  Clock += (uint64_t)clocks;
  const uint64_t now = Clock;
  int64_t next = INT32_MAX;
  uint64_t overflows = 0;  // of the previous timer during this step
  for (int n = 0; n < 4; n++) {
    GBA_Timer& t = Timers[n];
    if (!t.enabled) {
      overflows = 0;
      continue;
    }
    uint16_t& slot = GBA_IOReg(GBA_IO_TM0CNT_L + 4 * n);
    if (t.cascade) {
      // Every overflow of the previous timer counts once.
      uint64_t own;
      t.counter = Advanced(t, t.counter, overflows, &own);
      // Only a prescaler-counted timer 1 clocks the sound FIFOs.
      if (own && t.irq) GBA_InterruptRequest(kTimerIrq[n]);
      overflows = own;
      slot = t.counter;
      continue;
    }
    uint64_t counts = CountsUntil(t, now);
    t.counter = Advanced(t, t.counter, counts, &overflows);
    t.base_clock += counts * (uint64_t)t.prescaler;
    // More overflows in one step than the FIFOs could use happen only with a long step
    // at prescaler 1; each still plays a byte up to the FIFO's size.
    for (uint64_t k = 0; k < overflows && k < GBA_FIFO_BYTES + 1; k++) Overflow(n);
    slot = t.counter;
    // Exact clocks to the next wrap (the base is less than one count behind `now`).
    int64_t until = (int64_t)(t.base_clock - now) + (int64_t)(0x10000 - t.counter) * t.prescaler;
    if (until < next) next = until;
  }
  return next < 1 ? 1 : (int32_t)next;
}

// Save states: the four timers whole and the clock their bases count from, refused
// with a prescaler the hardware lacks.
void GBA_TimersStateSave(std::vector<uint8_t>& out) {
  State_PutBytes(out, Timers, sizeof Timers);
  State_PutBytes(out, &Clock, sizeof Clock);
}
int GBA_TimersStateLoad(const uint8_t* data, size_t size, int apply) {
  GBA_Timer incoming[4];
  uint64_t clock;
  if (size != sizeof incoming + sizeof clock) return 0;
  memcpy(incoming, data, sizeof incoming);
  memcpy(&clock, data + sizeof incoming, sizeof clock);
  for (const GBA_Timer& t : incoming)
    if (t.prescaler != 1 && t.prescaler != 64 && t.prescaler != 256 && t.prescaler != 1024) return 0;
  if (apply) {
    memcpy(Timers, incoming, sizeof Timers);
    Clock = clock;
  }
  return 1;
}
