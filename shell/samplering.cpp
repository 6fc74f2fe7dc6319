// The sample ring (see samplering.h).
#include "shell/samplering.h"

#include <cstddef>
#include <cstring>

// Takes reset_lock itself, so a caller must not be holding it. Whatever the two counts were, they
// add up to SAMPLE_RING_PAIRS again.
void SampleRing_Reset(SampleRing& r) {
  std::lock_guard<std::mutex> hold(r.reset_lock);
  r.write_index = 0;
  r.read_index = 0;
  r.buffered_pairs.store(0, std::memory_order_relaxed);
  r.free_pairs.store(SAMPLE_RING_PAIRS, std::memory_order_release);
}

void SampleRing_Start(SampleRing& r) {
  {
    // This scope lets go of the lock before SampleRing_Reset takes it: one thread can't lock a
    // std::mutex twice.
    std::lock_guard<std::mutex> hold(r.reset_lock);
    memset(r.values, 0, sizeof(r.values));
  }
  SampleRing_Reset(r);
  r.producer_ready.store(1, std::memory_order_release);
}

void SampleRing_Fill(SampleRing& r, uint8_t* buffer, int bytes) {
  if (bytes <= 0) return;
  if (!r.producer_ready.load(std::memory_order_acquire)) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
  std::lock_guard<std::mutex> hold(r.reset_lock);
  int pairs = bytes / 4;
  // Acquire: every pair counted here has been written completely.
  if (r.buffered_pairs.load(std::memory_order_acquire) < pairs) return;  // leave it as it was
  uint32_t rd = r.read_index;
  size_t values = (size_t)pairs * 2;
  // The copy splits where the ring ends. With rd = 8190 and 4 pairs, values is 8: 2 come from the
  // end, 6 from the start, and read_index becomes 8198 % 8192 = 6.
  size_t first = values < SAMPLE_RING_VALUES - rd ? values : SAMPLE_RING_VALUES - rd;
  memcpy(buffer, &r.values[rd], first * 2);
  memcpy(buffer + first * 2, &r.values[0], (values - first) * 2);
  r.read_index = (uint32_t)((rd + values) % SAMPLE_RING_VALUES);
  r.buffered_pairs.fetch_sub(pairs, std::memory_order_relaxed);
  // Release: the producer that sees the room also sees that the slots were read.
  r.free_pairs.fetch_add(pairs, std::memory_order_release);
}

void SampleRing_SaveBuffered(SampleRing& r, uint8_t* out_pairs, int* pairs) {
  std::lock_guard<std::mutex> hold(r.reset_lock);
  int n = r.buffered_pairs.load(std::memory_order_acquire);
  if (n < 0) n = 0;
  // So out_pairs needs room for at most 4096 pairs, 16384 bytes.
  if (n > SAMPLE_RING_PAIRS) n = SAMPLE_RING_PAIRS;
  uint32_t rd = r.read_index;
  for (int i = 0; i < n; i++) {
    // The index and the ring size are both even, so a pair never straddles the end and one 4-byte
    // copy takes it whole.
    const int16_t* v = &r.values[(rd + 2 * (uint32_t)i) % SAMPLE_RING_VALUES];
    memcpy(out_pairs + 4 * i, v, 4);
  }
  *pairs = n;
}

int SampleRing_LoadBuffered(SampleRing& r, const uint8_t* pairs_data, size_t bytes) {
  if (bytes % 4 || bytes / 4 > SAMPLE_RING_PAIRS) return 0;
  // Bad sizes were refused above with the ring untouched. After the reset there is room for every
  // pair.
  SampleRing_Reset(r);
  for (size_t i = 0; i < bytes / 4; i++) {
    int16_t lr[2];
    memcpy(lr, pairs_data + 4 * i, 4);
    SampleRing_Push(r, lr[0], lr[1]);
  }
  return 1;
}
