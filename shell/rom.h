// ROM loading and machine selection: which machine runs, loading, closing, reset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum SystemModeValue { SYSTEM_NONE = 0, SYSTEM_GBA = 1, SYSTEM_GB = 2 };
extern int SystemMode;

// By the last characters of the name, upper-cased: "GBA", "AGB", "BIN" are GBA ROMs;
// "GBC", "CGB", "SGB" and anything ending in "GB" are GB ROMs; ".zip", ".7z" and ".gz"
// archives hold one (shell/archive.h).
enum RomFileType { ROM_FILE_UNKNOWN = 0, ROM_FILE_GBA = 1, ROM_FILE_GB = 2, ROM_FILE_ARCHIVE = 3 };
int Rom_GetFileType(const char* path);

// Closes the running machine (with saving), then loads `path` into the machine its
// name selects. 1 when a machine now runs it; after a failure none runs.
int Rom_Load(const char* path);
// The path of the running ROM as it was loaded; "" when none runs.
const std::string& Rom_Path();
// save = 1 writes the machine's save files first.
int Rom_Close(int save);
// Restarts the running machine; saves are neither written nor re-read.
void Rom_Reset();

// The GBA save file for a ROM path: the extension of the last component becomes ".sav".
// The GB save base path: the ROM path without the extension of its last component.
// (The same rules as File_ReplaceExtension / File_StripExtension, which gb/ uses.)
std::string Rom_GBASavePath(const std::string& rom_path);
std::string Rom_GBSaveBasePath(const std::string& rom_path);

// Pause and the automatic frame skip, reset on every load, close and reset.
extern int Emulation_Paused;
struct AutoFrameskipState {
  int current;    // frames skipped now
  int countdown;  // seconds before the skip may rise
};
extern AutoFrameskipState AutoFrameskip;
void AutoFrameskip_Reset();

// Front-end operations the shell calls; each does nothing until the front end sets it.
// debugger_close_all runs on Rom_Close when the auto_close_debugger setting is on.
struct ShellFrontendHooks {
  void (*video_set_screen_size)(int width, int height);
  void (*menu_enable_rom_items)(int enable);
  void (*menu_set_pause_check)(int checked);
  void (*debugger_close_all)();
  void (*show_message)(const char* text);  // a line over the picture for a moment
};
extern ShellFrontendHooks Shell_Frontend;
void Video_SetScreenSize(int width, int height);
void Menu_EnableRomItems(int enable);
// "State 3 saved", "Screenshot saved: gb_screenshot4.png": shown briefly over the game.
void Shell_ShowMessage(const std::string& text);
