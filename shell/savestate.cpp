// Save state files and slots (see savestate.h).
#include "shell/savestate.h"

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/files.h"
#include "shell/png.h"
#include "shell/rom.h"
#include "shell/statesections.h"

static const char STATE_MAGIC[8] = {'B', 'R', 'N', 'D', 'S', 'T', 'A', 'T'};
enum {
  STATE_MACHINE_GB = 1,
  STATE_MACHINE_GBA = 2,
  STATE_TITLE_BYTES = 16,
  // Magic, five 32-bit words (version, machine, hardware, ROM checksum, flags), title, 64-bit
  // time, thumbnail width and height: 8 + 20 + 16 + 8 + 8 = 60. State_Encode and parse_file must
  // both keep to this layout.
  STATE_HEADER_BYTES = 8 + 4 * 5 + STATE_TITLE_BYTES + 8 + 4 * 2,  // up to the thumbnail length
  STATE_THUMBNAIL_MAX = 256,
};

// Null unless a program sets them, so State_Encode and State_Decode test them before use.
// In-memory captures and the undo copy don't involve them.
void (*State_HostSave)(std::vector<uint8_t>& out);
int (*State_HostLoad)(const uint8_t* data, size_t size);
static const uint32_t HOST_SECTION_ID = StateId("HOST");

// The machine as it was before the last load, for "Undo load state".
static std::vector<uint8_t> undo_copy;
static bool undo_valid;

void State_ForgetUndo() {
  undo_valid = false;
  undo_copy.clear();
}
int State_CanUndo() { return undo_valid && SystemMode != SYSTEM_NONE ? 1 : 0; }

// An empty result stands for three cases: no machine, no ROM path, or a slot outside 0 to 9. For
// slot 3 the name ends in ".ss3".
std::string State_SlotPath(int slot) {
  if (SystemMode == SYSTEM_NONE || Rom_Path().empty() || slot < 0 || slot >= STATE_SLOTS) return "";
  return Rom_GBSaveBasePath(Rom_Path()) + ".ss" + std::to_string(slot);
}

// ---- Little-endian reading and writing ---------------------------------------------

static void put64(std::vector<uint8_t>& out, uint64_t v) {
  State_Put32(out, (uint32_t)v);
  State_Put32(out, (uint32_t)(v >> 32));
}

// The running machine's identity: kind, hardware, ROM checksum and title.
struct StateIdentity {
  uint32_t machine;
  uint32_t hardware;  // GB: the hardware type; GBA: 1 with the BIOS file, 0 without
  uint32_t rom_checksum;
  std::string title;
};

// Anything but SYSTEM_GB is taken for a GBA here, so callers have to rule out SYSTEM_NONE first.
static StateIdentity running_identity() {
  StateIdentity id{};
  if (SystemMode == SYSTEM_GB) {
    id.machine = STATE_MACHINE_GB;
    id.hardware = (uint32_t)GB_HardwareType;
    GB_StateIdentity(&id.rom_checksum, &id.title);
  } else {
    id.machine = STATE_MACHINE_GBA;
    id.hardware = GBA_StateBiosPresent() ? 1 : 0;
    GBA_StateIdentity(&id.rom_checksum, &id.title);
  }
  // The title becomes printable ASCII, with '?' for each other byte, at most 16 long and without
  // trailing spaces. State_Encode copies it by its length into a 16-byte array, so the cut must
  // stay.
  std::string clean;
  for (char c : id.title) clean += (c >= 0x20 && c < 0x7F) ? c : '?';
  id.title = clean.substr(0, STATE_TITLE_BYTES);
  while (!id.title.empty() && id.title.back() == ' ') id.title.pop_back();
  return id;
}

// The number depends on the machine: 1 means "with the BIOS file" on a GBA but "Game Boy Pocket"
// on a GB. It may come from a state file, hence the bound on the index.
static const char* hardware_name(uint32_t machine, uint32_t hardware) {
  static const char* const gb_names[] = {"Game Boy",       "Game Boy Pocket",  "Super Game Boy",
                                         "Super Game Boy 2", "Game Boy Color", "Game Boy Advance"};
  if (machine == STATE_MACHINE_GBA) return hardware ? "with the GBA BIOS file" : "without the GBA BIOS file";
  return hardware < 6 ? gb_names[hardware] : "unknown hardware";
}

// The last finished picture at half size (the slot menus show it small).
static void thumbnail(std::vector<uint8_t>& png, int* width, int* height) {
  static uint32_t present[PRESENT_PIXELS];
  int w, h;
  if (SystemMode == SYSTEM_GBA) {
    GBA_ConvertScreen(present);
    w = GBA_SCREEN_WIDTH;
    h = GBA_SCREEN_HEIGHT;
  } else {
    GB_ConvertScreen(present);
    w = GB_SGBMode ? 256 : 160;
    h = GB_SGBMode ? 224 : 144;
  }
  // Each small pixel averages a block of 2 by 2, channel by channel: 10, 20, 30 and 41 sum to 101
  // and give 25. A Super Game Boy picture of 256 by 224 becomes 128 by 112.
  const int tw = w / 2, th = h / 2;
  std::vector<uint8_t> small((size_t)tw * th * 4);
  const uint8_t* in = (const uint8_t*)present;
  for (int y = 0; y < th; y++)
    for (int x = 0; x < tw; x++)
      for (int c = 0; c < 4; c++) {
        int sum = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++) sum += in[((size_t)(2 * y + dy) * w + (2 * x + dx)) * 4 + c];
        small[((size_t)y * tw + x) * 4 + c] = (uint8_t)(sum / 4);
      }
  // A failed encoding doesn't stop the save: the state is written with an empty PNG and a size of
  // 0 by 0.
  if (!Png_Encode(tw, th, small.data(), png)) png.clear();
  *width = png.empty() ? 0 : tw;
  *height = png.empty() ? 0 : th;
}

void State_Capture(std::vector<uint8_t>& out) {
  out.clear();
  if (SystemMode == SYSTEM_GB)
    GB_StateSave(out);
  else if (SystemMode == SYSTEM_GBA)
    GBA_StateSave(out);
}

int State_CaptureOver(std::vector<uint8_t>& state, std::vector<uint8_t>& runs) {
  if (SystemMode == SYSTEM_GB) return GB_StateUpdate(state, runs);
  if (SystemMode == SYSTEM_GBA) return GBA_StateUpdate(state, runs);
  return 0;
}

int State_Restore(const uint8_t* data, size_t size, std::string& error) {
  if (SystemMode == SYSTEM_GB) return GB_StateLoad(data, size, error);
  if (SystemMode == SYSTEM_GBA) return GBA_StateLoad(data, size, error);
  error = "No game is running.";
  return 0;
}

// Builds the file front to back in the order parse_file reads it. The PNG and the sections each
// follow their length, so both are finished in buffers of their own first.
int State_Encode(std::vector<uint8_t>& out) {
  out.clear();
  if (SystemMode == SYSTEM_NONE) return 0;
  const StateIdentity id = running_identity();
  out.insert(out.end(), STATE_MAGIC, STATE_MAGIC + 8);
  State_Put32(out, STATE_FORMAT_VERSION);
  State_Put32(out, id.machine);
  State_Put32(out, id.hardware);
  State_Put32(out, id.rom_checksum);
  State_Put32(out, 0);  // flags, none yet
  char title[STATE_TITLE_BYTES] = {};
  // A title of 16 characters fills the array and leaves no terminator, which is why parse_file
  // bounds its read with strnlen.
  memcpy(title, id.title.data(), id.title.size());
  State_PutBytes(out, title, sizeof title);
  put64(out, (uint64_t)time(nullptr));
  std::vector<uint8_t> png;
  int tw = 0, th = 0;
  thumbnail(png, &tw, &th);
  State_Put32(out, (uint32_t)tw);
  State_Put32(out, (uint32_t)th);
  State_Put32(out, (uint32_t)png.size());
  State_PutBytes(out, png.data(), png.size());
  std::vector<uint8_t> sections;
  // State_Capture clears its output, so the program's own section has to be added after it.
  State_Capture(sections);
  if (State_HostSave) {
    StateSection host = {HOST_SECTION_ID, 1, nullptr, 0, State_HostSave, nullptr};
    StateSections_Write(&host, 1, sections);
  }
  State_Put32(out, (uint32_t)sections.size());
  State_PutBytes(out, sections.data(), sections.size());
  // The checksum covers every byte before it, magic and header included, so it must be appended
  // last.
  State_Put32(out, (uint32_t)crc32(0L, out.data(), (uInt)out.size()));
  return 1;
}

// The parts of a state file, checked for shape and checksum.
struct StateFileView {
  uint32_t version, machine, hardware, rom_checksum;
  std::string title;
  int64_t saved_time;
  uint32_t thumb_width, thumb_height;
  const uint8_t* png;
  size_t png_size;
  const uint8_t* sections;
  size_t sections_size;
};

static int parse_file(const uint8_t* data, size_t size, StateFileView& v, std::string& message) {
  if (size < 8 || memcmp(data, STATE_MAGIC, 8) != 0) {
    message = "This file is not a Brindlecast save state.";
    return 0;
  }
  if (size < 12) {
    message = "The state file is damaged (it is cut short).";
    return 0;
  }
  v.version = State_Get32(data + 8);
  // The version is judged before the full length: another format may be laid out differently, and
  // its file should get this message rather than "cut short".
  if (v.version != STATE_FORMAT_VERSION) {
    message = "This state was saved by another version of Brindlecast (state format " + std::to_string(v.version) +
              ", this one reads " + std::to_string(STATE_FORMAT_VERSION) + ").";
    return 0;
  }
  // The smallest whole file has 60 header bytes, two lengths and the checksum, 72 in all. Past
  // this test the fixed fields can be read without further checks.
  if (size < STATE_HEADER_BYTES + 4 + 4 + 4) {
    message = "The state file is damaged (it is cut short).";
    return 0;
  }
  size_t at = 12;
  v.machine = State_Get32(data + at);
  v.hardware = State_Get32(data + at + 4);
  v.rom_checksum = State_Get32(data + at + 8);
  at += 16;  // and the flags
  const char* title = (const char*)data + at;
  v.title.assign(title, strnlen(title, STATE_TITLE_BYTES));
  at += STATE_TITLE_BYTES;
  v.saved_time = (int64_t)((uint64_t)State_Get32(data + at) | (uint64_t)State_Get32(data + at + 4) << 32);
  at += 8;
  v.thumb_width = State_Get32(data + at);
  v.thumb_height = State_Get32(data + at + 4);
  at += 8;
  const size_t end = size - 4;
  uint32_t png_size = State_Get32(data + at);
  at += 4;
  // Written with subtractions, so a huge png_size can't wrap a sum round. Four bytes must remain
  // after the PNG for the sections length: in a file of 72 bytes end is 68 and at is 64, which
  // leaves room for an empty PNG only.
  if (png_size > end - at || end - at - png_size < 4) {
    message = "The state file is damaged (it is cut short).";
    return 0;
  }
  v.png = data + at;
  v.png_size = png_size;
  at += png_size;
  uint32_t sections_size = State_Get32(data + at);
  at += 4;
  // The sections must reach exactly to the checksum, so surplus bytes are refused as well as
  // missing ones.
  if (sections_size != end - at) {
    message = "The state file is damaged (it is cut short).";
    return 0;
  }
  v.sections = data + at;
  v.sections_size = sections_size;
  if ((uint32_t)crc32(0L, data, (uInt)(size - 4)) != State_Get32(data + size - 4)) {
    message = "The state file is damaged (its checksum is wrong).";
    return 0;
  }
  return 1;
}

// The program's own section, when the stream has one (the machine accepted the stream,
// so its framing is sound).
static void load_host_section(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (size - at >= 12) {
    uint32_t id = State_Get32(data + at), length = State_Get32(data + at + 8);
    at += 12;
    if (length > size - at) return;
    if (id == HOST_SECTION_ID) {
      State_HostLoad(data + at, length);
      return;
    }
    at += length;
  }
}

int State_Decode(const uint8_t* data, size_t size, std::string& message) {
  if (SystemMode == SYSTEM_NONE) {
    message = "No game is running.";
    return 0;
  }
  StateFileView v;
  if (!parse_file(data, size, v, message)) return 0;
  const StateIdentity id = running_identity();
  // The machine comes first because the meaning of the hardware number depends on it. All three
  // comparisons stand before State_Restore, so a mismatch leaves the machine alone.
  if (v.machine != id.machine) {
    message = v.machine == STATE_MACHINE_GBA ? "This state is of a Game Boy Advance game."
                                             : "This state is of a Game Boy game.";
    return 0;
  }
  if (v.rom_checksum != id.rom_checksum) {
    message = "This state is of another game (" + (v.title.empty() ? std::string("no title") : v.title) + ").";
    return 0;
  }
  if (v.hardware != id.hardware) {
    message = std::string("This state was saved on other hardware (") + hardware_name(v.machine, v.hardware) +
              "); the game runs " + (id.machine == STATE_MACHINE_GB ? "on " : "") +
              hardware_name(id.machine, id.hardware) + " now.";
    return 0;
  }
  std::string error;
  if (!State_Restore(v.sections, v.sections_size, error)) {
    message = error;
    return 0;
  }
  // Runs only once the machine has taken the stream, so a refused state never reaches
  // State_HostLoad.
  if (State_HostLoad) load_host_section(v.sections, v.sections_size);
  return 1;
}

int State_SaveFile(const char* path, std::string& message) {
  std::vector<uint8_t> image;
  if (!State_Encode(image)) {
    message = "No game is running.";
    return 0;
  }
  if (!File_SaveAtomic(path, image.data(), image.size())) {
    message = std::string("Couldn't write the state file ") + path + ".";
    return 0;
  }
  message = "State saved";
  return 1;
}

int State_LoadFile(const char* path, std::string& message) {
  FileData file = File_LoadQuiet(path);
  if (!file.data) {
    message = std::string("Couldn't read the state file ") + path + ".";
    return 0;
  }
  // The capture must come before State_Decode, which changes the machine. It becomes the undo copy
  // only on success, so a failed load keeps the earlier one.
  std::vector<uint8_t> before;
  State_Capture(before);
  int ok = State_Decode(file.data, file.size, message);
  free(file.data);
  if (!ok) return 0;
  undo_copy.swap(before);
  undo_valid = true;
  message = "State loaded";
  return 1;
}

int State_SaveSlot(int slot, std::string& message) {
  std::string path = State_SlotPath(slot);
  if (path.empty()) {
    message = "No game is running.";
    return 0;
  }
  if (!State_SaveFile(path.c_str(), message)) return 0;
  message = "State " + std::to_string(slot) + " saved";
  return 1;
}

int State_LoadSlot(int slot, std::string& message) {
  std::string path = State_SlotPath(slot);
  if (path.empty()) {
    message = "No game is running.";
    return 0;
  }
  std::error_code error;
  // With an error code passed in, the check reports trouble without throwing, and a path that
  // can't be examined counts as empty.
  if (!std::filesystem::exists(path, error)) {
    message = "State " + std::to_string(slot) + " is empty.";
    return 0;
  }
  if (!State_LoadFile(path.c_str(), message)) {
    message = "State " + std::to_string(slot) + " not loaded: " + message;
    return 0;
  }
  message = "State " + std::to_string(slot) + " loaded";
  return 1;
}

int State_UndoLoad(std::string& message) {
  if (!State_CanUndo()) {
    message = "There is no state load to undo.";
    return 0;
  }
  std::string error;
  // The copy is bare sections without header or checksum, so it goes straight to State_Restore. If
  // that fails, the copy is kept and the undo can be tried again.
  if (!State_Restore(undo_copy.data(), undo_copy.size(), error)) {
    message = "Couldn't undo the state load: " + error;
    return 0;
  }
  State_ForgetUndo();
  message = "State load undone";
  return 1;
}

// Checks the file's shape and checksum, not whether it belongs to the running game. An absent or
// damaged file gives 0 with info cleared.
int State_ReadSlotInfo(int slot, StateSlotInfo& info) {
  info = StateSlotInfo{};
  std::string path = State_SlotPath(slot);
  if (path.empty()) return 0;
  FileData file = File_LoadQuiet(path.c_str());
  if (!file.data) return 0;
  StateFileView v;
  std::string message;
  if (parse_file(file.data, file.size, v, message)) {
    info.used = 1;
    info.saved_time = v.saved_time;
    // A PNG that won't decode doesn't make the slot unused: its time is still given, with a
    // picture size of 0 by 0.
    if (!Png_Decode(v.png, v.png_size, STATE_THUMBNAIL_MAX, STATE_THUMBNAIL_MAX, &info.width, &info.height,
                    info.thumbnail))
      info.width = info.height = 0;
  }
  free(file.data);
  return info.used;
}
