/*
 * Turns a machine's state into a stream of tagged sections and back, driven by a table in which a
 * section is either one plain record or a pair of save and load functions. Writing walks the table
 * in order. Loading first parses and checks the whole stream, and only then changes the machine. A
 * stream already in memory can also be brought up to date in place, with the bytes it replaces
 * collected as runs.
 */
#include "shell/statesections.h"

void StateSections_Write(const StateSection* table, size_t count, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < count; i++) {
    const StateSection& s = table[i];
    State_Put32(out, s.id);
    State_Put32(out, s.version);
    // A save function's size is known only once it has run, so a zero holds the length's place
    // until the payload is written.
    size_t length_at = out.size();
    State_Put32(out, 0);
    size_t start = out.size();
    if (s.record)
      State_PutBytes(out, s.record, s.size);
    else
      s.save(out);
    uint32_t length = (uint32_t)(out.size() - start);
    // Low byte first: a length of 300 becomes 2C 01 00 00.
    for (int b = 0; b < 4; b++) out[length_at + b] = (uint8_t)(length >> (8 * b));
  }
}

static std::string tag_text(uint32_t id) {
  std::string t;
  for (int i = 0; i < 4; i++) {
    char c = (char)(id >> (8 * i));
    t += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Fills `in` with pointers into `data`, not copies, so `data` must outlive it. Sections may come
// in any order, and ids the table lacks are skipped.
int StateSections_Parse(const StateSection* table, size_t count, const uint8_t* data, size_t size,
                        StateIncoming& in, std::string& error) {
  in.data.assign(count, nullptr);
  in.size.assign(count, 0);
  size_t at = 0;
  while (at < size) {
    if (size - at < 12) {
      error = "The state file is damaged (a section is cut short).";
      return 0;
    }
    uint32_t id = State_Get32(data + at), version = State_Get32(data + at + 4);
    uint32_t length = State_Get32(data + at + 8);
    at += 12;
    // Compared with what is left, as `at` + length could wrap where size_t has 32 bits.
    if (length > size - at) {
      error = "The state file is damaged (a section is cut short).";
      return 0;
    }
    for (size_t i = 0; i < count; i++) {
      if (table[i].id != id) continue;
      if (in.data[i]) {
        error = "The state file is damaged (section " + tag_text(id) + " appears twice).";
        return 0;
      }
      // A record's length must match exactly, because StateSections_Apply copies the table's size,
      // not the stream's.
      if (version != table[i].version || (table[i].record && length != table[i].size)) {
        error = "This state was saved by another version of Brindlecast and can't be read here (section " +
                tag_text(id) + ").";
        return 0;
      }
      in.data[i] = data + at;
      in.size[i] = length;
    }
    at += length;
  }
  in.all_present = true;
  for (size_t i = 0; i < count; i++) {
    if (!in.data[i]) {
      in.all_present = false;
      continue;
    }
    // The last argument is 0 here and 1 in StateSections_Apply, which ignores the result, so a
    // refusal has to come now.
    if (!table[i].record && !table[i].load(in.data[i], in.size[i], 0)) {
      error = "The state file is damaged (section " + tag_text(table[i].id) + " doesn't fit this game).";
      return 0;
    }
  }
  return 1;
}

void StateSections_Apply(const StateSection* table, size_t count, const StateIncoming& in) {
  for (size_t i = 0; i < count; i++) {
    if (!in.data[i]) continue;
    if (table[i].record)
      memcpy(table[i].record, in.data[i], table[i].size);
    else
      table[i].load(in.data[i], in.size[i], 1);
  }
}

static void put_run(std::vector<uint8_t>& runs, size_t offset, const uint8_t* old_bytes, size_t length) {
  State_Put32(runs, (uint32_t)offset);
  State_Put32(runs, (uint32_t)length);
  runs.insert(runs.end(), old_bytes, old_bytes + length);
}

// The runs where `now` differs from `old` (both `size` bytes at `base` in the stream):
// the old bytes go to `runs` and the new ones over them. Whole blocks are compared with
// memcmp (most of a machine stays as it was), short equal gaps stay inside a run so
// headers don't outweigh them.
static void update_region(uint8_t* old, const uint8_t* now, size_t size, size_t base,
                          std::vector<uint8_t>& runs) {
  // A difference at byte 0 and the next at 32 share a run (24 equal bytes between); with the next
  // at 40 the run ends after 8 bytes.
  enum { BLOCK = 256, WORD = 8, GAP_WORDS = 4 };
  auto differs = [&](size_t at) {
    uint64_t x, y;
    memcpy(&x, old + at, WORD);
    memcpy(&y, now + at, WORD);
    return x != y;
  };
  const size_t whole = size - size % WORD;
  size_t at = 0;
  while (at < whole) {
    while (at + BLOCK <= whole && memcmp(old + at, now + at, BLOCK) == 0) at += BLOCK;
    while (at < whole && !differs(at)) at += WORD;
    if (at >= whole) break;
    size_t start = at, last = at;
    for (at += WORD; at < whole && at - last <= GAP_WORDS * WORD; at += WORD)
      if (differs(at)) last = at;
    const size_t length = last + WORD - start;
    put_run(runs, base + start, old + start, length);
    memcpy(old + start, now + start, length);
    at = last + WORD;
  }
  // The last bytes, too few for a word, make a run of their own.
  if (whole < size && memcmp(old + whole, now + whole, size - whole) != 0) {
    put_run(runs, base + whole, old + whole, size - whole);
    memcpy(old + whole, now + whole, size - whole);
  }
}

// Returns 0 with `state` and `runs` untouched when the layout differs. Otherwise `state` holds the
// new stream, and copying each run's bytes back to its offset restores the old one. Runs are
// appended to what `runs` already has.
int StateSections_Update(const StateSection* table, size_t count, std::vector<uint8_t>& state,
                         std::vector<uint8_t>& runs) {
  // The sections that are not one record are written out first, so the whole layout
  // can be checked before anything is replaced.
  static std::vector<std::vector<uint8_t>> written;
  written.resize(count);
  size_t at = 0;
  for (size_t i = 0; i < count; i++) {
    const StateSection& s = table[i];
    size_t length = s.size;
    if (!s.record) {
      written[i].clear();
      s.save(written[i]);
      length = written[i].size();
    }
    // The size test comes first, since it guards the header reads after it.
    if (state.size() - at < 12 || State_Get32(&state[at]) != s.id ||
        State_Get32(&state[at + 4]) != s.version || State_Get32(&state[at + 8]) != length ||
        state.size() - at - 12 < length)
      return 0;
    at += 12 + length;
  }
  if (at != state.size()) return 0;
  at = 0;
  for (size_t i = 0; i < count; i++) {
    const StateSection& s = table[i];
    const uint8_t* now = s.record ? (const uint8_t*)s.record : written[i].data();
    const size_t length = s.record ? s.size : written[i].size();
    update_region(&state[at + 12], now, length, at + 12, runs);
    at += 12 + length;
  }
  return 1;
}

int StateSections_Load(const StateSection* table, size_t count, const uint8_t* data, size_t size,
                       bool (*fits)(const StateIncoming&), void (*reset)(), std::string& error) {
  StateIncoming in;
  if (!StateSections_Parse(table, count, data, size, in, error)) return 0;
  if (!fits(in)) {
    error = "The state file is damaged (its values don't fit this game).";
    return 0;
  }
  // StateSections_Apply leaves absent sections alone, so the reset keeps them from holding values
  // of the game in progress. It must come before, or it would undo what was loaded.
  if (!in.all_present) reset();
  StateSections_Apply(table, count, in);
  return 1;
}
