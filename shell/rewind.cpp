// Rewind (see rewind.h). Each older snapshot is stored as the runs of bytes in which it
// differs from the next newer one, so stepping back copies those runs over the newer
// snapshot. A snapshot of another layout than the next (a section that grew, such as a
// printer packet) is kept whole.
#include "shell/rewind.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "shell/savestate.h"

static size_t budget_bytes = REWIND_DEFAULT_BUDGET_BYTES;
static int interval_frames = REWIND_DEFAULT_INTERVAL_FRAMES;
static int frames_since_snapshot;
static std::vector<uint8_t> newest;  // the newest snapshot, whole
static std::deque<std::vector<uint8_t>> older;  // oldest first
static size_t older_bytes;

void Rewind_Clear() {
  newest.clear();
  older.clear();
  older_bytes = 0;
  frames_since_snapshot = 0;
}

void Rewind_Configure(size_t budget, int interval) {
  budget_bytes = budget;
  interval_frames = interval < 1 ? 1 : interval;
  Rewind_Clear();
}

static void apply_difference(const std::vector<uint8_t>& runs, std::vector<uint8_t>& state) {
  if (runs[0] == 1) {
    state.assign(runs.begin() + 1, runs.end());
    return;
  }
  size_t at = 1;
  while (at + 8 <= runs.size()) {
    uint32_t offset, length;
    memcpy(&offset, &runs[at], 4);
    memcpy(&length, &runs[at + 4], 4);
    at += 8;
    memcpy(state.data() + offset, &runs[at], length);
    at += length;
  }
}

static size_t max_snapshots() { return (size_t)REWIND_MAX_SECONDS * 60 / (size_t)interval_frames; }

void Rewind_FrameDone() {
  if (++frames_since_snapshot < interval_frames) return;
  frames_since_snapshot = 0;
  if (newest.empty()) {
    State_Capture(newest);
    return;
  }
  // The new snapshot is written over the newest in place; what it replaced is the
  // older one's difference. A snapshot of another layout is captured afresh and the
  // old one kept whole.
  std::vector<uint8_t> runs;
  runs.push_back(0);  // runs follow
  if (!State_CaptureOver(newest, runs)) {
    runs.assign(1, 1);  // the whole snapshot
    runs.insert(runs.end(), newest.begin(), newest.end());
    State_Capture(newest);
    if (newest.empty()) return;
  }
  runs.shrink_to_fit();
  older_bytes += runs.capacity();
  older.push_back(std::move(runs));
  while (!older.empty() && (older_bytes + newest.capacity() > budget_bytes || older.size() > max_snapshots())) {
    older_bytes -= older.front().capacity();
    older.pop_front();
  }
}

int Rewind_StepBack() {
  if (newest.empty()) return 0;
  if (frames_since_snapshot == 0) {  // at the newest snapshot: go to the one before
    if (older.empty()) return 0;
    apply_difference(older.back(), newest);
    older_bytes -= older.back().capacity();
    older.pop_back();
  }
  std::string error;
  frames_since_snapshot = 0;
  return State_Restore(newest.data(), newest.size(), error);
}

RewindStats Rewind_Stats() {
  RewindStats s;
  s.snapshots = older.size();
  s.bytes = older_bytes + newest.capacity();
  s.seconds = (double)older.size() * interval_frames / 60.0;
  return s;
}
