// Rewind (see rewind.h). Each older snapshot is stored as the runs of bytes in which it
// differs from the next newer one, so stepping back copies those runs over the newer
// snapshot. A snapshot of another size than the next (a section that grew, such as a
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
static std::vector<uint8_t> scratch;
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

static void put32(std::vector<uint8_t>& out, uint32_t v) {
  size_t at = out.size();
  out.resize(at + 4);
  memcpy(&out[at], &v, 4);
}

// The runs of `old_state` that differ from `new_state` (same size): offset, length,
// the old bytes. Short equal gaps stay inside a run so headers don't outweigh them.
static void encode_difference(const std::vector<uint8_t>& old_state, const std::vector<uint8_t>& new_state,
                              std::vector<uint8_t>& out) {
  out.clear();
  out.push_back(0);  // runs follow
  const size_t size = old_state.size(), words = size / 8;
  const uint8_t* a = old_state.data();
  const uint8_t* b = new_state.data();
  auto differs = [&](size_t w) {
    uint64_t x, y;
    memcpy(&x, a + w * 8, 8);
    memcpy(&y, b + w * 8, 8);
    return x != y;
  };
  // Most of a snapshot is unchanged: whole blocks are compared with memcmp (fast), and
  // only a differing block is looked at word by word.
  enum { BLOCK_WORDS = 32 };
  size_t w = 0;
  while (w < words) {
    while (w + BLOCK_WORDS <= words && memcmp(a + w * 8, b + w * 8, BLOCK_WORDS * 8) == 0) w += BLOCK_WORDS;
    while (w < words && !differs(w)) w++;
    if (w == words) break;
    size_t start = w, last = w;
    for (w++; w < words && w - last <= 4; w++)
      if (differs(w)) last = w;
    const size_t offset = start * 8, length = (last + 1 - start) * 8;
    put32(out, (uint32_t)offset);
    put32(out, (uint32_t)length);
    out.insert(out.end(), a + offset, a + offset + length);
    w = last + 1;
  }
  if (size % 8 && memcmp(a + words * 8, b + words * 8, size % 8) != 0) {
    put32(out, (uint32_t)(words * 8));
    put32(out, (uint32_t)(size % 8));
    out.insert(out.end(), a + words * 8, a + size);
  }
  out.shrink_to_fit();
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
  State_Capture(scratch);
  if (scratch.empty()) return;
  if (!newest.empty()) {
    std::vector<uint8_t> runs;
    if (newest.size() == scratch.size()) {
      encode_difference(newest, scratch, runs);
    } else {
      runs.reserve(newest.size() + 1);
      runs.push_back(1);  // the whole snapshot
      runs.insert(runs.end(), newest.begin(), newest.end());
    }
    older_bytes += runs.capacity();
    older.push_back(std::move(runs));
  }
  newest.swap(scratch);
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
