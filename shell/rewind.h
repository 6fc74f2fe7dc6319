// Rewind: a snapshot of the machine every few frames, each older one kept only as the
// bytes in which it differs from the next newer one, in a fixed memory budget (the
// oldest go first). Stepping back restores the snapshots newest first.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  REWIND_DEFAULT_BUDGET_BYTES = 64 * 1024 * 1024,
  REWIND_DEFAULT_INTERVAL_FRAMES = 4,
  REWIND_MAX_SECONDS = 60,
};

struct RewindStats {
  size_t snapshots;        // older snapshots held, besides the newest
  size_t bytes;            // memory they take, the newest included
  double seconds;          // emulated time they reach back
};

// Budget and interval; clears the history.
void Rewind_Configure(size_t budget_bytes, int interval_frames);
void Rewind_Clear();
// After every emulated frame: takes a snapshot every `interval` frames.
void Rewind_FrameDone();
// Puts the machine back by one snapshot (the newest first). 0 when nothing is left.
int Rewind_StepBack();
RewindStats Rewind_Stats();
