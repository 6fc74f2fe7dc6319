// The sections of a save state, as both machines describe them: a table of device
// records (copied whole) and function pairs for state with pointers or host data, and
// the tagged byte stream they are written to. The file around them is shell/savestate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t StateId(const char (&tag)[5]) {
  return (uint32_t)(uint8_t)tag[0] | (uint32_t)(uint8_t)tag[1] << 8 | (uint32_t)(uint8_t)tag[2] << 16 |
         (uint32_t)(uint8_t)tag[3] << 24;
}

struct StateSection {
  uint32_t id;       // StateId("CPU ")
  uint32_t version;  // of the section's layout; another value is refused
  void* record;      // a trivially copyable record taken whole, or nullptr
  size_t size;       // its size; a section of another length is refused
  // For state that is not one plain record (record == nullptr): appends the bytes,
  // and checks them (apply = 0) or takes them over (apply = 1). 0 refuses the state.
  void (*save)(std::vector<uint8_t>& out);
  int (*load)(const uint8_t* data, size_t size, int apply);
};

// Section stream: per section the id, the version, the length (little-endian u32),
// then the bytes.
void StateSections_Write(const StateSection* table, size_t count, std::vector<uint8_t>& out);

// What a parsed stream holds for each table row: its bytes, or null when the stream
// has no such section (the device keeps its reset values).
struct StateIncoming {
  std::vector<const uint8_t*> data;
  std::vector<size_t> size;
  bool all_present;
  // The incoming record of row `index` over a copy of the current one (a scratch
  // copy to check before anything is replaced).
  template <class T>
  T record(size_t index, const T& current) const {
    T scratch = current;
    if (data[index] && size[index] == sizeof(T)) memcpy(&scratch, data[index], sizeof(T));
    return scratch;
  }
};

// Splits the stream and checks every known section's version and length and every
// function pair's check. Unknown sections are skipped. 0 with `error` set refuses.
int StateSections_Parse(const StateSection* table, size_t count, const uint8_t* data, size_t size,
                        StateIncoming& in, std::string& error);
// Copies the records in and applies the function pairs (after a successful parse).
void StateSections_Apply(const StateSection* table, size_t count, const StateIncoming& in);
// A machine's whole load: parse, `fits` (the machine's range checks on the incoming
// records), then, touching the machine only now, `reset` when a section is missing (that
// device starts from power-on) and the records copied in. 0 with `error` set refuses.
int StateSections_Load(const StateSection* table, size_t count, const uint8_t* data, size_t size,
                       bool (*fits)(const StateIncoming&), void (*reset)(), std::string& error);
inline bool State_InRange(int v, int low, int high) { return v >= low && v <= high; }

// Little-endian helpers for the function pairs.
inline void State_Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
inline uint32_t State_Get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void State_PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = (const uint8_t*)data;
  out.insert(out.end(), p, p + size);
}

// Rewind's snapshot step: writes the current sections over `state` (a stream of the
// same layout, written before), appending each run of bytes it replaced to `runs` as
// offset, length (u32 each) and the old bytes. Returns 0 with `state` untouched when
// the layout differs (a section changed its length).
int StateSections_Update(const StateSection* table, size_t count, std::vector<uint8_t>& state,
                         std::vector<uint8_t>& runs);
