// Game controllers through SDL's game controller interface: SDL's mapping database,
// SDL_GAMECONTROLLERCONFIG, and a "gamecontrollerdb.txt" beside the program when
// there is one. Pads may come and go while a game runs; every connected pad drives
// the bindings of shell/bindings.h.
#pragma once
#include <SDL.h>

void Gamepad_Init();
void Gamepad_Shutdown();
// Device added / removed events (1 when the event was one of the pads').
int Gamepad_HandleEvent(const SDL_Event* event);
// Reads every open pad into Input_PadHeld / Input_PadPressed (once per event pump).
void Gamepad_Update();
// The pad input that went down most recently since the last call, or PAD_NONE (the
// Controls dialog listens with it).
int Gamepad_TakeLastPressed();
int Gamepad_Count();
