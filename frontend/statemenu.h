// The State menu (save and load slots with their time and picture, undo, rewind,
// frame advance, fast-forward speed), its keys, and the line of text shown over the
// game for a moment after a save, a load or a screenshot.
#pragma once
#include <SDL.h>

// Menu commands of this menu: CMD_STATE_FIRST .. CMD_STATE_LAST of commands.h.
enum {
  STATE_CMD_SAVE = 0,   // + slot 0-9
  STATE_CMD_LOAD = 10,  // + slot 0-9
  STATE_CMD_UNDO = 20,
  STATE_CMD_REWIND_TOGGLE = 21,
  STATE_CMD_FRAME_ADVANCE = 22,
  STATE_CMD_SPEED = 30,  // + index into the speed list
};

// The menu's items, inside BeginMenu("State"); `rom_running` enables the slots.
void StateMenu_Items(bool rom_running);
// The key-down of a state key (Ctrl+0-9 save, Alt+0-9 load, Ctrl+U undo) as a command
// of commands.h, or 0.
int StateMenu_KeyCommand(int vkey, SDL_Keymod mod);
void StateMenu_Run(int command);
// The message over the picture (the shell's show_message hook).
void StateMenu_ShowMessage(const char* text);
// Draws it while it lasts; true while it is shown (the window keeps redrawing).
bool StateMenu_DrawOverlay();
// The slot pictures' textures go with the window's GL context.
void StateMenu_Release();
