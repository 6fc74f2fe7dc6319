#include "frontend/keymap.h"

#include "shell/frameloop.h"

struct KeymapEntry {
  SDL_Keycode sdl;
  int vkey;
};

// Keys that are not letters, digits or function keys. Both Shift, Ctrl and Alt keys
// give the one code their side-less virtual key has; keypad Enter is Enter.
static const KeymapEntry keymap_table[] = {
    {SDLK_BACKSPACE, VKEY_BACK},
    {SDLK_TAB, VKEY_TAB},
    {SDLK_RETURN, VKEY_RETURN},
    {SDLK_KP_ENTER, VKEY_RETURN},
    {SDLK_LSHIFT, VKEY_SHIFT},
    {SDLK_RSHIFT, VKEY_SHIFT},
    {SDLK_LCTRL, VKEY_CONTROL},
    {SDLK_RCTRL, VKEY_CONTROL},
    {SDLK_LALT, VKEY_ALT},
    {SDLK_RALT, VKEY_ALT},
    {SDLK_PAUSE, VKEY_PAUSE},
    {SDLK_CAPSLOCK, VKEY_CAPSLOCK},
    {SDLK_ESCAPE, VKEY_ESCAPE},
    {SDLK_SPACE, VKEY_SPACE},
    {SDLK_PAGEUP, VKEY_PAGEUP},
    {SDLK_PAGEDOWN, VKEY_PAGEDOWN},
    {SDLK_END, VKEY_END},
    {SDLK_HOME, VKEY_HOME},
    {SDLK_LEFT, VKEY_LEFT},
    {SDLK_UP, VKEY_UP},
    {SDLK_RIGHT, VKEY_RIGHT},
    {SDLK_DOWN, VKEY_DOWN},
    {SDLK_INSERT, VKEY_INSERT},
    {SDLK_DELETE, VKEY_DELETE},
    {SDLK_KP_0, VKEY_NUMPAD0 + 0},
    {SDLK_KP_1, VKEY_NUMPAD0 + 1},
    {SDLK_KP_2, VKEY_NUMPAD0 + 2},
    {SDLK_KP_3, VKEY_NUMPAD0 + 3},
    {SDLK_KP_4, VKEY_NUMPAD0 + 4},
    {SDLK_KP_5, VKEY_NUMPAD0 + 5},
    {SDLK_KP_6, VKEY_NUMPAD0 + 6},
    {SDLK_KP_7, VKEY_NUMPAD0 + 7},
    {SDLK_KP_8, VKEY_NUMPAD0 + 8},
    {SDLK_KP_9, VKEY_NUMPAD0 + 9},
    {SDLK_KP_MULTIPLY, VKEY_MULTIPLY},
    {SDLK_KP_PLUS, VKEY_ADD},
    {SDLK_KP_MINUS, VKEY_SUBTRACT},
    {SDLK_KP_PERIOD, VKEY_DECIMAL},
    {SDLK_KP_DIVIDE, VKEY_DIVIDE},
};

int Keymap_ToVKey(SDL_Keycode key) {
  // SDL gives letters as lower-case ASCII and digits as ASCII.
  if (key >= SDLK_a && key <= SDLK_z) return VKEY_A + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return VKEY_0 + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VKEY_F1 + (key - SDLK_F1);
  for (const KeymapEntry& e : keymap_table)
    if (e.sdl == key) return e.vkey;
  return 0;
}
