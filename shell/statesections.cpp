#include "shell/statesections.h"

void StateSections_Write(const StateSection* table, size_t count, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < count; i++) {
    const StateSection& s = table[i];
    State_Put32(out, s.id);
    State_Put32(out, s.version);
    size_t length_at = out.size();
    State_Put32(out, 0);
    size_t start = out.size();
    if (s.record)
      State_PutBytes(out, s.record, s.size);
    else
      s.save(out);
    uint32_t length = (uint32_t)(out.size() - start);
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
