// The ring of stereo sample pairs between a machine's sound unit (the emulation
// thread, producer) and the audio stream's fill callback (the audio thread, consumer).
// Both machines keep one; the record is the same for both.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

enum {
  SAMPLE_RING_PAIRS = 4096,
  SAMPLE_RING_VALUES = SAMPLE_RING_PAIRS * 2,  // left, right, left, ...
};

// Shared without a lock on the producer side: the producer writes `write_index` and
// moves pairs from `free_pairs` to `buffered_pairs`; the consumer writes `read_index`
// and moves them back. `reset_lock` only keeps an emptying of the ring (emulation
// thread) from overlapping a fill (audio thread).
struct SampleRing {
  int16_t values[SAMPLE_RING_VALUES];  // stereo pairs, left first
  uint32_t write_index;                // in values, producer only
  uint32_t read_index;                 // in values, consumer only
  std::atomic<int> buffered_pairs;     // made and not yet played
  std::atomic<int> free_pairs;         // room left
  std::atomic<int> producer_ready;     // the sound unit has been set up since the program started
  std::mutex reset_lock;
};

// Producer: appends one pair, or returns 0 when the ring is full. Inline: the sound
// units call it for every pair.
inline int SampleRing_Push(SampleRing& r, int16_t left, int16_t right) {
  // Acquire: the consumer has finished reading the slots it gave back.
  if (r.free_pairs.load(std::memory_order_acquire) <= 0) return 0;
  uint32_t w = r.write_index;
  r.values[w] = left;
  r.values[w + 1] = right;
  r.write_index = (w + 2) % SAMPLE_RING_VALUES;
  r.free_pairs.fetch_sub(1, std::memory_order_relaxed);
  // Release: the consumer that sees the new count also sees the pair.
  r.buffered_pairs.fetch_add(1, std::memory_order_release);
  return 1;
}
// Producer: appends up to `pairs` pairs (left, right, left, ...) at once; returns how
// many fitted. Two counter updates for the lot instead of two per pair.
inline int SampleRing_PushBlock(SampleRing& r, const int16_t* values, int pairs) {
  int room = r.free_pairs.load(std::memory_order_acquire);
  if (pairs > room) pairs = room;
  if (pairs <= 0) return 0;
  const uint32_t w = r.write_index, n = 2 * (uint32_t)pairs;
  const uint32_t first = n < SAMPLE_RING_VALUES - w ? n : SAMPLE_RING_VALUES - w;
  memcpy(&r.values[w], values, first * sizeof(int16_t));
  memcpy(&r.values[0], values + first, (n - first) * sizeof(int16_t));
  r.write_index = (w + n) % SAMPLE_RING_VALUES;
  r.free_pairs.fetch_sub(pairs, std::memory_order_relaxed);
  r.buffered_pairs.fetch_add(pairs, std::memory_order_release);
  return pairs;
}
// Empties the ring (nothing buffered, all room free).
void SampleRing_Reset(SampleRing& r);
// At the sound unit's set-up: zeroes the stored pairs, empties the ring and marks the
// producer ready.
void SampleRing_Start(SampleRing& r);
// Consumer: copies `bytes` / 4 pairs into `buffer`. Silence until the producer is
// ready; a ring holding fewer pairs leaves `buffer` as it was (its old sound plays
// again).
void SampleRing_Fill(SampleRing& r, uint8_t* buffer, int bytes);

// Save states: the pairs made and not yet played, oldest first (4 bytes each), and
// the ring refilled with them (a stream longer than the ring is refused with 0).
void SampleRing_SaveBuffered(SampleRing& r, uint8_t* out_pairs, int* pairs);
int SampleRing_LoadBuffered(SampleRing& r, const uint8_t* pairs_data, size_t bytes);
