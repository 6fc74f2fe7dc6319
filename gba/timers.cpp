// The four GBA timers. The counters live in the TMnCNT_L slots of the I/O store, so CPU
// reads see them as of the last device step.
#include "gba/timers.h"

#include <climits>
#include <cstring>

#include "gba/memory.h"
#include "gba/runloop.h"
#include "gba/sound.h"
#include "shell/statesections.h"

struct GBA_Timer {
  uint16_t reload;      // TMnCNT_L as written; loaded on enable and on overflow
  int32_t clocks_left;  // clocks until the next count
  int32_t prescaler;    // clocks per count: 1, 64, 256 or 1024
  bool cascade;         // counts on the previous timer's overflows (timers 1-3)
  bool irq;             // requests its interrupt on overflow
  bool enabled;         // counting
};
static GBA_Timer Timers[4];

enum { TMCNT_PRESCALER = 0x0003, TMCNT_CASCADE = 0x0004, TMCNT_IRQ = 0x0040, TMCNT_ENABLE = 0x0080 };

static constexpr int32_t kPrescalers[4] = {1, 64, 256, 1024};
static constexpr uint16_t kTimerIrq[4] = {GBA_IRQ_TIMER0, GBA_IRQ_TIMER1, GBA_IRQ_TIMER2, GBA_IRQ_TIMER3};

static inline uint16_t& Counter(int n) { return GBA_IOReg(GBA_IO_TM0CNT_L + 4 * n); }

void GBA_TimersInit() { memset(Timers, 0, sizeof(Timers)); }

void GBA_TimerWriteReload(int n, uint16_t value) { Timers[n & 3].reload = value; }

uint16_t GBA_TimerReload(int n) { return Timers[n & 3].reload; }

void GBA_TimerWriteControl(int n, uint16_t value) {
  GBA_Timer& t = Timers[n & 3];
  bool was_enabled = t.enabled;
  t.prescaler = kPrescalers[value & TMCNT_PRESCALER];
  t.cascade = (value & TMCNT_CASCADE) != 0;
  t.irq = (value & TMCNT_IRQ) != 0;
  t.enabled = (value & TMCNT_ENABLE) != 0;
  // Only a start reloads the counter; rewriting the control of a running timer
  // leaves it counting.
  if (t.enabled && !was_enabled) {
    Counter(n) = t.reload;
    t.clocks_left = t.prescaler;
  }
}

// Adds `counts` to timer n's counter; returns the number of overflows.
static int32_t Count(int n, int32_t counts) {
  GBA_Timer& t = Timers[n];
  uint16_t& counter = Counter(n);
  int32_t overflows = 0;
  while (counts > 0) {
    int32_t room = 0x10000 - counter;  // counts until the wrap
    if (counts < room) {
      counter = (uint16_t)(counter + counts);
      break;
    }
    counts -= room;
    counter = t.reload;
    overflows++;
    if (n < 2 && !t.cascade) GBA_SoundFifoTimerOverflow(n);
    if (t.irq) GBA_InterruptRequest(kTimerIrq[n]);
  }
  return overflows;
}

int32_t GBA_TimersClocks(int32_t clocks) {
  int32_t next = INT32_MAX;
  int32_t overflows = 0;  // of the previous timer during this step
  for (int n = 0; n < 4; n++) {
    GBA_Timer& t = Timers[n];
    if (!t.enabled) {
      overflows = 0;
      continue;
    }
    if (n > 0 && t.cascade) {
      // Every overflow of the previous timer counts once.
      overflows = Count(n, overflows);
      continue;
    }
    t.clocks_left -= clocks;
    int32_t counts = 0;
    if (t.clocks_left <= 0) {
      counts = -t.clocks_left / t.prescaler + 1;
      t.clocks_left += counts * t.prescaler;
    }
    overflows = Count(n, counts);
    // Exact clocks to the next wrap.
    int64_t until = t.clocks_left + (int64_t)(0xFFFF - Counter(n)) * t.prescaler;
    if (until < next) next = (int32_t)until;
  }
  return next;
}

// Save states: the four timers whole, refused with a prescaler the hardware lacks.
void GBA_TimersStateSave(std::vector<uint8_t>& out) { State_PutBytes(out, Timers, sizeof Timers); }
int GBA_TimersStateLoad(const uint8_t* data, size_t size, int apply) {
  GBA_Timer incoming[4];
  if (size != sizeof incoming) return 0;
  memcpy(incoming, data, sizeof incoming);
  for (const GBA_Timer& t : incoming)
    if (t.prescaler != 1 && t.prescaler != 64 && t.prescaler != 256 && t.prescaler != 1024) return 0;
  if (apply) memcpy(Timers, incoming, sizeof Timers);
  return 1;
}
