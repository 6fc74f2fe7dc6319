// Menu command identifiers and the keyboard accelerators of the main window.
#pragma once

enum MenuCommand {
  CMD_LOAD = 100,
  CMD_CLOSE = 101,
  CMD_CLOSE_NO_SAVE = 102,
  CMD_RESET = 103,
  CMD_PAUSE = 104,
  CMD_ROM_INFO = 105,
  CMD_SCREENSHOT = 106,
  CMD_EXIT = 107,
  CMD_CONFIGURATION = 110,
  CMD_MUTE = 111,
  CMD_SYSTEM_STATUS = 112,
  CMD_DISASSEMBLER = 120,
  CMD_MEMORY_VIEWER = 121,
  CMD_IO_VIEWER = 122,
  CMD_TILE_VIEWER = 123,
  CMD_MAP_VIEWER = 124,
  CMD_SPRITE_VIEWER = 125,
  CMD_PALETTE_VIEWER = 126,
  CMD_SGB_VIEWER = 127,
  CMD_README = 130,
  CMD_LICENSE = 131,
  CMD_ABOUT = 132,
  // Beyond the original menus.
  CMD_RECENT_CLEAR = 140,
  CMD_CONTROLS = 141,
  CMD_FULLSCREEN = 142,
  CMD_SCALE_FILL = 143,
  CMD_RUN_IN_BACKGROUND = 144,
  // The State menu's commands (frontend/statemenu.h).
  CMD_STATE_FIRST = 200,
  CMD_STATE_LAST = 299,
};

// The command of a key-down (virtual-key code and modifier state), or 0. An
// accelerator matches only with exactly its modifiers: Ctrl+Shift+L is not Ctrl+L.
int Accelerator_Find(int vkey, bool ctrl, bool shift, bool alt);
