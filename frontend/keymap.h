// The one table that turns SDL key codes into the virtual-key codes the frame loop's
// key tables are indexed by (shell/frameloop.h).
#pragma once
#include <SDL_keycode.h>

// 0 for keys the program has no use for.
int Keymap_ToVKey(SDL_Keycode key);
