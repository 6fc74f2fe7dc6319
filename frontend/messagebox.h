// Message boxes: SDL's own box, or, where SDL can't show one (an X server without the
// fonts it needs and no zenity), a box of our own in a modal tool window. Either way
// the call returns when the user has closed the box.
#pragma once
#include <SDL.h>

enum MessageBoxKind { MESSAGEBOX_INFORMATION, MESSAGEBOX_WARNING, MESSAGEBOX_ERROR };

void MessageBox_Show(const char* text, const char* caption, int kind, SDL_Window* owner);
