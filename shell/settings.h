// The settings Brindlecast.ini has no place for (that file keeps its fixed 22 lines):
// key bindings, recent ROMs, the window, and the newer options. They live in
// "Brindlecast.cfg" beside the ini file, one "key=value" per line. Unknown keys are
// ignored, and a missing or malformed value leaves its default, so a damaged file
// can cost settings but never the program's start (nor the ini file).
//
// Adding a setting: a field here, its default in Settings_SetDefaults, a line in the
// key table of settings.cpp.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum { RECENT_ROM_COUNT = 10 };
enum { SCALE_WHOLE_MULTIPLE = 0, SCALE_FILL_ASPECT = 1 };

struct FrontendSettings {
  std::vector<std::string> recent_roms;  // most recent first, at most RECENT_ROM_COUNT
  std::string last_rom_folder;           // where the Load dialog starts
  int fullscreen;                        // 0/1: the main window covers the screen
  int window_width, window_height;       // last windowed client size; 0 = from the zoom
  int scale_mode;                        // SCALE_*: picture in a window larger than the game
  int run_in_background;                 // 0/1: keep running while a tool window has the focus
  int fast_forward_speed;                // 2, 3, 4 or 8 times; 0 = as fast as it goes
  int rewind_enabled;                    // 0/1: keep the rewind history while playing
};
extern FrontendSettings Settings;

void Settings_SetDefaults();  // also puts the key bindings back to theirs
// Reads the file (or `path`); anything missing or unreadable keeps its default.
void Settings_Read(const char* path = nullptr);
// Writes it whole (temporary file, then rename); silent on failure.
void Settings_Write(const char* path = nullptr);
std::string Settings_Format();
void Settings_Parse(const char* text, size_t size);
// Beside the ini file, in Config_SettingsDirectory.
std::string Settings_FilePath();

// Puts `path` (made absolute) first in the recent list, without duplicates, and
// remembers its folder for the Load dialog.
void Recent_Add(const std::string& path);
void Recent_Remove(const std::string& path);
