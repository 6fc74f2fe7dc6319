// The sample ring (see samplering.h).
#include "shell/samplering.h"

#include <cstddef>
#include <cstring>

void SampleRing_Reset(SampleRing& r) {
  std::lock_guard<std::mutex> hold(r.reset_lock);
  r.write_index = 0;
  r.read_index = 0;
  r.buffered_pairs.store(0, std::memory_order_relaxed);
  r.free_pairs.store(SAMPLE_RING_PAIRS, std::memory_order_release);
}

void SampleRing_Start(SampleRing& r) {
  {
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
  size_t first = values < SAMPLE_RING_VALUES - rd ? values : SAMPLE_RING_VALUES - rd;
  memcpy(buffer, &r.values[rd], first * 2);
  memcpy(buffer + first * 2, &r.values[0], (values - first) * 2);
  r.read_index = (uint32_t)((rd + values) % SAMPLE_RING_VALUES);
  r.buffered_pairs.fetch_sub(pairs, std::memory_order_relaxed);
  // Release: the producer that sees the room also sees that the slots were read.
  r.free_pairs.fetch_add(pairs, std::memory_order_release);
}
