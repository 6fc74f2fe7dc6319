/*
 * Keeps the program's settings in one global record and turns them into "name=value" lines and
 * back. key_table ties each name to a kind and a place in memory, and both Settings_Parse and
 * Settings_Format work from it, so a new setting needs a row there and a default in
 * Settings_SetDefaults. Parsing starts from the defaults and stores only values it can accept, so
 * a bad line costs no more than its own setting. The recent ROMs live in the same record, newest
 * first.
 */
#include "shell/settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/bindings.h"
#include "shell/config.h"
#include "shell/files.h"

FrontendSettings Settings;

void Settings_SetDefaults() {
  // This also drops the recent ROMs and the last folder. The bindings live outside the record and
  // need their own reset below.
  Settings = FrontendSettings();
  Settings.fullscreen = 0;
  Settings.window_width = Settings.window_height = 0;
  Settings.scale_mode = SCALE_WHOLE_MULTIPLE;
  Settings.run_in_background = 0;
  Settings.fast_forward_speed = 0;
  Settings.rewind_enabled = 1;
  Input_ResetBindings();
}

// --- The key table -----------------------------------------------------------------

enum SettingKind { KIND_FLAG, KIND_INT, KIND_STRING, KIND_RECENT, KIND_KEY, KIND_PAD };

struct SettingKey {
  std::string name;
  SettingKind kind;
  void* value;   // int*, std::string*, or the InputBinding of a KEY / PAD line
  int min, max;  // KIND_INT; KIND_RECENT: the list index
};

// The rows point straight at Settings and Input_Bindings, so a write through value changes the
// live setting.
static std::vector<SettingKey> key_table() {
  std::vector<SettingKey> keys = {
      {"fullscreen", KIND_FLAG, &Settings.fullscreen, 0, 1},
      {"window_width", KIND_INT, &Settings.window_width, 0, 16384},
      {"window_height", KIND_INT, &Settings.window_height, 0, 16384},
      {"scale_mode", KIND_INT, &Settings.scale_mode, SCALE_WHOLE_MULTIPLE, SCALE_FILL_ASPECT},
      {"run_in_background", KIND_FLAG, &Settings.run_in_background, 0, 1},
      {"fast_forward_speed", KIND_INT, &Settings.fast_forward_speed, 0, 8},
      {"rewind", KIND_FLAG, &Settings.rewind_enabled, 0, 1},
      {"last_rom_folder", KIND_STRING, &Settings.last_rom_folder, 0, 0},
  };
  // A recent row has no address; its place in the list travels in min, where Settings_Format looks
  // for it.
  for (int i = 0; i < RECENT_ROM_COUNT; i++) keys.push_back({"recent" + std::to_string(i), KIND_RECENT, nullptr, i, i});
  for (int a = 0; a < INPUT_ACTION_COUNT; a++) {
    keys.push_back({std::string("key_") + Input_ActionId(a), KIND_KEY, &Input_Bindings[a], 0, 0});
    keys.push_back({std::string("pad_") + Input_ActionId(a), KIND_PAD, &Input_Bindings[a], 0, 0});
  }
  return keys;
}

// A whole decimal number within [min, max]; anything else is refused.
static bool parse_int(const std::string& text, int min, int max, int* out) {
  // Nine characters at most keep the number within 999999999, so atoi can't overflow. A lone "-",
  // a "+" or a space is refused below.
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); k++)
    if (text[k] < '0' || text[k] > '9') return false;
  int v = atoi(text.c_str());
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// Controller inputs are a comma-separated list of names; "none" or empty binds none.
static bool parse_pads(const std::string& text, int pads[INPUT_PADS_PER_ACTION]) {
  // Names go into a copy first, so an unknown name or one too many leaves the old binding whole.
  // Slots without a name end up as PAD_NONE.
  int parsed[INPUT_PADS_PER_ACTION] = {PAD_NONE, PAD_NONE};
  if (!text.empty() && text != "none") {
    size_t start = 0;
    int n = 0;
    // For "a,b" start goes 0, 2, 4 and passes the size of 3. After a trailing comma start equals
    // the size, so the empty last name is still looked up.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      if (n == INPUT_PADS_PER_ACTION) return false;
      int pad = Input_PadFromName(text.substr(start, comma - start));
      if (pad == PAD_NONE) return false;
      parsed[n++] = pad;
      start = comma + 1;
    }
  }
  for (int i = 0; i < INPUT_PADS_PER_ACTION; i++) pads[i] = parsed[i];
  return true;
}

// A value that doesn't suit its kind is ignored, and what the setting held before stands.
static void apply_value(const SettingKey& k, const std::string& value) {
  switch (k.kind) {
    case KIND_FLAG:
      if (value == "true" || value == "false") *(int*)k.value = value == "true";
      break;
    case KIND_INT:
      parse_int(value, k.min, k.max, (int*)k.value);
      break;
    case KIND_STRING:
      *(std::string*)k.value = value;
      break;
    case KIND_RECENT:
      // Kept in order; a gap (a damaged line) just closes up.
      if (!value.empty() && (int)Settings.recent_roms.size() < RECENT_ROM_COUNT) Settings.recent_roms.push_back(value);
      break;
    case KIND_KEY: {
      InputBinding* b = (InputBinding*)k.value;
      if (value == "none" || value.empty())
        b->vkey = 0;
      else if (int vkey = Input_VKeyFromName(value))
        b->vkey = vkey;
      break;
    }
    case KIND_PAD:
      parse_pads(value, ((InputBinding*)k.value)->pad);
      break;
  }
}

// Replaces all settings, even when the text is empty. For a flag or number given twice, the last
// acceptable line wins.
void Settings_Parse(const char* text, size_t size) {
  Settings_SetDefaults();
  std::vector<SettingKey> keys = key_table();
  size_t pos = 0;
  while (pos < size) {
    const char* start = text + pos;
    const char* nl = (const char*)memchr(start, '\n', size - pos);
    size_t len = nl ? (size_t)(nl - start) : size - pos;
    // Steps over the line break too. A last line without one puts pos at size + 1, which also ends
    // the loop.
    pos += len + 1;
    std::string line(start, len);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A NUL or another control character marks a damaged line: it is skipped.
    bool damaged = false;
    for (unsigned char c : line)
      if (c < 0x20 && c != '\t') damaged = true;
    size_t eq = line.find('=');
    if (damaged || line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    // Only the first '=' splits, so "last_rom_folder=/a=b" keeps "/a=b". Spaces are not trimmed.
    std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    for (const SettingKey& k : keys)
      if (k.name == name) {
        apply_value(k, value);
        break;
      }
  }
}

// Empty slots are left out, so an input held only in the second slot comes back in the first after
// a write and a read.
static std::string pads_text(const int pads[INPUT_PADS_PER_ACTION]) {
  std::string out;
  for (int i = 0; i < INPUT_PADS_PER_ACTION; i++) {
    if (pads[i] == PAD_NONE) continue;
    if (!out.empty()) out += ",";
    out += Input_PadName(pads[i]);
  }
  return out.empty() ? "none" : out;
}

std::string Settings_Format() {
  std::string out = "# Brindlecast settings beyond Brindlecast.ini (written by the program)\n";
  for (const SettingKey& k : key_table()) {
    std::string value;
    switch (k.kind) {
      case KIND_FLAG: value = *(int*)k.value ? "true" : "false"; break;
      case KIND_INT: value = std::to_string(*(int*)k.value); break;
      case KIND_STRING: value = *(std::string*)k.value; break;
      case KIND_RECENT:
        if (k.min >= (int)Settings.recent_roms.size()) continue;
        value = Settings.recent_roms[k.min];
        break;
      case KIND_KEY: {
        int vkey = ((InputBinding*)k.value)->vkey;
        value = vkey ? Input_VKeyName(vkey) : "none";
        break;
      }
      case KIND_PAD: value = pads_text(((InputBinding*)k.value)->pad); break;
    }
    // A line break inside a value (a strange file name) would split the line.
    if (value.find_first_of("\r\n") != std::string::npos) continue;
    out += k.name + "=" + value + "\n";
  }
  return out;
}

std::string Settings_FilePath() { return Config_SettingsDirectory() + "/Brindlecast.cfg"; }

void Settings_Read(const char* path) {
  std::string p = path ? path : Settings_FilePath();
  FileData file = File_LoadQuiet(p.c_str());
  // A file that can't be read counts as empty text and leaves the defaults; free accepts its null
  // pointer.
  Settings_Parse((const char*)file.data, file.data ? file.size : 0);
  free(file.data);
}

void Settings_Write(const char* path) {
  std::string p = path ? path : Settings_FilePath();
  std::string text = Settings_Format();
  File_SaveAtomic(p.c_str(), text.data(), text.size());
}

// --- Recent ROMs -------------------------------------------------------------------

static std::string absolute(const std::string& path) {
  std::error_code ec;
  // Resolved against the current directory and tidied as text, so different spellings match: from
  // "/g", "a/../b.gb" becomes "/g/b.gb". Symbolic links are not followed.
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

void Recent_Remove(const std::string& path) {
  std::vector<std::string>& list = Settings.recent_roms;
  std::string abs = absolute(path);
  // The index moves on only when nothing was erased; otherwise the entry that slid into the gap
  // would be skipped.
  for (size_t i = 0; i < list.size();)
    if (list[i] == abs || list[i] == path)
      list.erase(list.begin() + (long)i);
    else
      i++;
}

void Recent_Add(const std::string& path) {
  if (path.empty()) return;
  // A separate string, so it stays valid when Recent_Remove erases an entry that path may refer
  // to. Removing before inserting keeps each ROM in the list once.
  std::string abs = absolute(path);
  Recent_Remove(abs);
  std::vector<std::string>& list = Settings.recent_roms;
  list.insert(list.begin(), abs);
  if (list.size() > RECENT_ROM_COUNT) list.resize(RECENT_ROM_COUNT);
  Settings.last_rom_folder = std::filesystem::path(abs).parent_path().string();
}
