// The platform operations of shell/platform.h for the desktop program, on SDL2. The
// audio device is in audio_sdl.cpp.
#include <SDL.h>

#include "frontend/filedialog.h"
#include "frontend/gamepad.h"
#include "frontend/mainwindow.h"
#include "frontend/statemenu.h"
#include "frontend/messagebox.h"
#include "frontend/toolwindow.h"
#include "shell/bindings.h"
#include "frontend/commands.h"
#include "shell/frameloop.h"
#include "shell/platform.h"

// Every icon other than PLATFORM_MSG_ERROR, a warning included, gets the information box. The call
// returns once the user has closed it.
void Platform_MessageBox(const char* text, const char* caption, int icon) {
  MessageBox_Show(text, caption, icon == PLATFORM_MSG_ERROR ? MESSAGEBOX_ERROR : MESSAGEBOX_INFORMATION, nullptr);
}

uint32_t Platform_TimeMs() { return SDL_GetTicks(); }
void Platform_SleepMs(uint32_t ms) { SDL_Delay(ms); }
// Only differences mean anything: two readings subtracted and divided by Platform_CounterFrequency
// give seconds.
uint64_t Platform_CounterNow() { return SDL_GetPerformanceCounter(); }
uint64_t Platform_CounterFrequency() { return SDL_GetPerformanceFrequency(); }

void Platform_Present(const uint32_t* pixels, int width, int height, float dx, float dy, int linear) {
  MainWindow_Present(pixels, width, height, dx, dy, linear);
}

void Platform_SetTitle(const char* title) { MainWindow_SetTitle(title); }

int Platform_OpenFileDialog(std::string& path) { return FileDialog_OpenRom(path); }

int Platform_PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      MainWindow_RequestQuit();
      continue;
    }
    if (e.type == SDL_DROPFILE) {
      MainWindow_DropFile(e.drop.file);
      // SDL hands over ownership of the path, and it is freed right here, so MainWindow_DropFile
      // must not keep the pointer.
      SDL_free(e.drop.file);
      continue;
    }
    if (Gamepad_HandleEvent(&e)) continue;
    // The tool windows get the event first; the main window sees just what they did not take.
    if (!ToolWindow_HandleEvent(&e)) MainWindow_HandleEvent(&e);
  }
  Gamepad_Update();
  // The program keys bound to pad inputs.
  static const int pad_commands[][2] = {
      {INPUT_SCREENSHOT, CMD_SCREENSHOT},
      {INPUT_PAUSE, CMD_PAUSE},
      {INPUT_SAVE_STATE, CMD_STATE_FIRST + STATE_CMD_SAVE + INPUT_STATE_SLOT},
      {INPUT_LOAD_STATE, CMD_STATE_FIRST + STATE_CMD_LOAD + INPUT_STATE_SLOT},
  };
  // PAD_NONE has to be ruled out before the value is used as an index into Input_PadPressed.
  // Presses count only while the program is active.
  for (const auto& pc : pad_commands)
    for (int pad : Input_Bindings[pc[0]].pad)
      if (pad != PAD_NONE && Input_PadPressed[pad] && WindowActive) MainWindow_PostCommand(pc[1]);
  // Runs what the events and pads above have queued. A menu item picked while MainWindow_UpdateUI
  // draws below waits for the next pump.
  MainWindow_RunPendingCommands();
  ToolWindow_UpdateAll();
  MainWindow_UpdateUI();
  return !MainWindow_QuitRequested();
}

// With nullptr SDL leaves the event in the queue, so this sleeps for at most ms and the next pump
// still finds what ended the wait.
void Platform_WaitEvents(uint32_t ms) { SDL_WaitEventTimeout(nullptr, (int)ms); }
