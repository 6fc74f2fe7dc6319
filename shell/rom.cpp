/*
 * Picks the machine for a file by its name, loads the image into it and keeps the state that says
 * what is running. SystemMode steers it all: a successful load sets it, close and reset branch on
 * it, and closing puts it back to SYSTEM_NONE. Rom_Load closes the old game before it touches
 * anything else, so a failed load leaves no machine running. The front end is reached only through
 * hooks that may be null.
 */
#include "shell/rom.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/archive.h"
#include "shell/console.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/files.h"
#include "shell/rewind.h"
#include "shell/savestate.h"

int SystemMode = SYSTEM_NONE;
int Emulation_Paused = 0;
AutoFrameskipState AutoFrameskip = {0, 2};
ShellFrontendHooks Shell_Frontend = {};

// The GBA images of the last load, kept until the next Rom_Load (GBA_RomLoad copies
// what it needs).
static FileData gba_rom_image;
static FileData gba_bios_image;
static std::string rom_path;

// The reference follows the static string, which Rom_Close clears and Rom_Load replaces; copy the
// path to use it across either call.
const std::string& Rom_Path() { return rom_path; }

void Video_SetScreenSize(int width, int height) {
  if (Shell_Frontend.video_set_screen_size) Shell_Frontend.video_set_screen_size(width, height);
}

void Shell_ShowMessage(const std::string& text) {
  if (Shell_Frontend.show_message) Shell_Frontend.show_message(text.c_str());
}

void Menu_EnableRomItems(int enable) {
  if (Shell_Frontend.menu_enable_rom_items) Shell_Frontend.menu_enable_rom_items(enable);
}

// Changes only the menu's check mark; callers clear Emulation_Paused themselves, and the two must
// go together.
static void clear_pause_check() {
  if (Shell_Frontend.menu_set_pause_check) Shell_Frontend.menu_set_pause_check(0);
}

void AutoFrameskip_Reset() {
  AutoFrameskip.current = 0;
  AutoFrameskip.countdown = 2;
}

// With a fixed frame skip setting the automatic state is left as it is.
static void reset_auto_frameskip_if_auto() {
  if (Config.frameskip == FRAMESKIP_AUTO) AutoFrameskip_Reset();
}

int Rom_GetFileType(const char* path) {
  if (!path) return ROM_FILE_UNKNOWN;
  if (Archive_IsArchiveName(path)) return ROM_FILE_ARCHIVE;
  size_t length = strlen(path);
  // Filled from the right and padded with zeros: "game.gba" gives "GBA", "game.gb" gives ".GB",
  // and a bare "gb" leaves last[0] at 0.
  char last[4] = {0, 0, 0, 0};
  // Only the last characters count: the dot before them is not looked at.
  for (size_t i = 0; i < 3 && i < length; i++)
    last[2 - i] = (char)toupper((unsigned char)path[length - 1 - i]);
  if (length >= 3) {
    if (!strcmp(last, "GBA") || !strcmp(last, "AGB") || !strcmp(last, "BIN")) return ROM_FILE_GBA;
    if (!strcmp(last, "GBC") || !strcmp(last, "CGB") || !strcmp(last, "SGB")) return ROM_FILE_GB;
  }
  // Looks at two characters only, which is how ".GB" matches after the three-letter names have
  // failed.
  if (length >= 2 && last[1] == 'G' && last[2] == 'B') return ROM_FILE_GB;
  return ROM_FILE_UNKNOWN;
}

std::string Rom_GBASavePath(const std::string& rom_path) { return File_ReplaceExtension(rom_path, ".sav"); }
std::string Rom_GBSaveBasePath(const std::string& rom_path) { return File_StripExtension(rom_path); }

// Resetting to null lets this run again on the next load without freeing a block twice.
static void release_gba_images() {
  free(gba_rom_image.data);
  free(gba_bios_image.data);
  gba_rom_image = {nullptr, 0};
  gba_bios_image = {nullptr, 0};
}

// Takes the ROM image (malloc'ed) in every case.
static int load_gba(FileData rom, const std::string& save_path) {
  std::string bios_path = BiosDirectory + "/gba_bios.bin";
  gba_bios_image = File_LoadQuiet(bios_path.c_str());
  // A BIOS image is optional: size 0 only turns the flag off and the load goes on.
  GBA_SetBiosPresent(gba_bios_image.size > 0 ? 1 : 0);
  // Ownership passes to the static here; release_gba_images frees it on the next Rom_Load.
  gba_rom_image = rom;
  GBA_SetSaveFilePath(save_path);
  GBA_RomLoad(gba_bios_image.data, gba_bios_image.size, gba_rom_image.data, gba_rom_image.size);
  SystemMode = SYSTEM_GBA;
  Video_SetScreenSize(GBA_SCREEN_WIDTH, GBA_SCREEN_HEIGHT);
  return 1;
}

// Both callers get here only after the GB core accepted the ROM, so a failed load leaves
// SystemMode at SYSTEM_NONE.
static void fit_gb_screen() {
  if (GB_SGBMode)
    Video_SetScreenSize(256, 224);
  else
    Video_SetScreenSize(160, 144);
  SystemMode = SYSTEM_GB;
}

static int load_gb(const char* path) {
  if (!GB_RomLoad(path)) return 0;
  fit_gb_screen();
  return 1;
}

// The first ROM inside; its saves go beside the archive.
static int load_archive(const char* path) {
  FileData file = File_Load(path);
  if (!file.data) return 0;
  ArchiveRom rom;
  std::string error;
  int ok = Archive_ExtractRomFromMemory(file.data, file.size, path, &rom, &error);
  free(file.data);
  if (!ok) {
    Debug_ErrorMsg("%s", error.c_str());
    return 0;
  }
  std::string base = Archive_SaveBasePath(path);
  // The name inside the archive picks the machine, and whatever isn't GBA goes to the GB core. The
  // GBA takes a full save file name, the GB core the bare base path.
  if (Rom_GetFileType(rom.name.c_str()) == ROM_FILE_GBA) return load_gba(rom.image, base + ".sav");
  if (!GB_RomLoadImage(rom.image.data, rom.image.size, base)) return 0;
  fit_gb_screen();
  return 1;
}

// A null or empty path leaves the running game alone. Any other path closes it with saving, even
// if the new file then turns out to be missing or of an unknown type.
int Rom_Load(const char* path) {
  if (!path || !*path) return 0;
  Rom_Close(1);
  release_gba_images();
  int loaded = 0;
  switch (Rom_GetFileType(path)) {
    case ROM_FILE_GBA: {
      FileData rom = File_Load(path);
      loaded = rom.data ? load_gba(rom, Rom_GBASavePath(path)) : 0;
      break;
    }
    case ROM_FILE_GB:
      loaded = load_gb(path);
      break;
    case ROM_FILE_ARCHIVE:
      loaded = load_archive(path);
      break;
    default:
      // Said plainly: a file dropped on the window or given on the command line with
      // another ending would otherwise seem to do nothing at all.
      Debug_ErrorMsg("%s is not a file Brindlecast can open.\nIt opens GB ROMs (.gb, .gbc, .cgb, .sgb), GBA ROMs "
                     "(.gba, .agb, .bin), and either inside .zip, .7z or .gz archives.",
                     path);
      break;
  }
  if (!loaded) return 0;
  rom_path = path;
  // Rom_Close resets these too, but it returns early when no game was running, so the first load
  // depends on doing it here.
  reset_auto_frameskip_if_auto();
  Menu_EnableRomItems(1);
  Emulation_Paused = 0;
  clear_pause_check();
  return 1;
}

// Returns 1 when nothing is open, so closing twice does no harm; otherwise the result is what the
// machine reported about its saves.
int Rom_Close(int save) {
  if (SystemMode == SYSTEM_NONE) return 1;
  int saved = 1;
  if (SystemMode == SYSTEM_GBA)
    GBA_RomClose(save, &saved);
  else
    saved = GB_RomClose(save);
  Emulation_Paused = 0;
  reset_auto_frameskip_if_auto();
  clear_pause_check();
  Menu_EnableRomItems(0);
  // Changed only after the machine has closed, since the branch above needs the old value.
  SystemMode = SYSTEM_NONE;
  rom_path.clear();
  // The undo state and the rewind history belong to the closed game; left in place, a step back
  // could put its snapshot into the next one.
  State_ForgetUndo();
  Rewind_Clear();
  if (Config.auto_close_debugger && Shell_Frontend.debugger_close_all) Shell_Frontend.debugger_close_all();
  return saved;
}

// The ROM stays loaded: SystemMode, the path and the ROM menu items keep their values, and only
// pause, automatic frame skip and rewind start over.
void Rom_Reset() {
  if (SystemMode == SYSTEM_NONE) return;
  Emulation_Paused = 0;
  reset_auto_frameskip_if_auto();
  clear_pause_check();
  Rewind_Clear();  // the history before a reset is not the game's any more
  if (SystemMode == SYSTEM_GBA)
    GBA_Reset();
  else
    GB_Reset();
}
