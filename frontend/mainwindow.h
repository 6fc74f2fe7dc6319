// The main window: the game picture through OpenGL, the menu bar (Dear ImGui), the
// menu commands and accelerators, and the keyboard and focus events for the frame loop.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "frontend/sysinfo.h"

// 1 on success; 0 after showing what failed (the program then ends).
int MainWindow_Create();
void MainWindow_Destroy();

// Sizes the window to a game screen of width x height at the current zoom.
void MainWindow_SetScreenSize(int width, int height);
// The zoom of the video layer (1-3); the window is resized by the caller.
void MainWindow_SetZoom(int zoom);
int MainWindow_Zoom();
// Resizes the window for the screen of the running machine (GBA, SGB or GB).
void MainWindow_FitRunningMachine();
void MainWindow_EnableRomItems(int enable);

// Queues a menu command; commands run from the event pump, outside any drawing.
void MainWindow_PostCommand(int command);
void MainWindow_RunPendingCommands();
// Loads a ROM as every load of the front end does: on success it goes first in the
// recent list (and the settings file is written).
void MainWindow_LoadRom(const char* path);
// A file dropped on one of the program's windows: loaded at the next pump.
void MainWindow_DropFile(const char* path);
void MainWindow_ToggleFullscreen();
int MainWindow_QuitRequested();
void MainWindow_RequestQuit();

// Window, keyboard and mouse events of the main window.
void MainWindow_HandleEvent(const SDL_Event* event);
// The accelerators work from every window of the program, as one message loop serves
// them all: 1 when the key-down was one (its command is queued).
int MainWindow_TranslateAccelerator(const SDL_Event* event);
// Uploads and draws a picture (nullptr or width 0: the window is cleared) with the
// menu bar, then shows it.
void MainWindow_Present(const uint32_t* pixels, int width, int height, float dx, float dy, int linear);
// Draws the menu bar again when it needs it and the frame loop is not drawing (paused,
// inactive, a menu open).
void MainWindow_UpdateUI();
// The bar (and what is drawn over the picture) needs drawing again.
void MainWindow_Invalidate();
void MainWindow_SetTitle(const char* title);

SDL_Window* MainWindow_SDLWindow();
// The renderer's strings, read when the context was made (the System Status window).
const GLStrings& MainWindow_GLStrings();
