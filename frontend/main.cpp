// The desktop program: start-up, the frame loop, shut-down.
//   brindlecast [ROM]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/debugmenu.h"
#include "frontend/gamepad.h"
#include "frontend/infowindows.h"
#include "frontend/mainwindow.h"
#include "shell/audio.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frameloop.h"
#include "shell/rom.h"
#include "shell/settings.h"

static const char usage_text[] =
    "usage: brindlecast [ROM]\n"
    "Emulates the Game Boy family and the Game Boy Advance; starts with ROM loaded when\n"
    "one is given (.gb .gbc .cgb .sgb run on the Game Boy family, .gba .agb .bin on the\n"
    "Game Boy Advance).\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

// The folder of the executable: the ini file, bios/ and screenshots/ live there
// unless it is an installed copy's (Config_ChooseDirectories).
static std::string program_directory() {
  std::string dir = ".";
  if (char* base = SDL_GetBasePath()) {
    dir = base;
    SDL_free(base);
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Also runs when start-up fails after the settings were read, so they are kept.
static void exit_handler() {
  Rom_Close(1);
  Config_Write();
  Settings_Write();
}

int main(int argc, char** argv) {
  if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(usage_text, stdout);
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "--version")) {
    printf("brindlecast %s\n", BRINDLECAST_VERSION);
    return 0;
  }
  SystemMode = SYSTEM_NONE;
  Config_ChooseDirectories(program_directory());
  Config_Read();
  Settings_Read();
  atexit(exit_handler);

  if (!MainWindow_Create()) return 1;
#ifdef BRINDLECAST_DEBUGGER
  Debugger_RegisterMenu();
#endif
  Splash_Show();
  if (!Sound_Open(Sound_Fill, Config.sound_buffer_lenght)) Debug_ErrorMsg("Couldn't init sound system!");
  Gamepad_Init();
  if (argc > 1 && argv[1][0]) MainWindow_LoadRom(argv[1]);

  MainLoop_Run();

  // The device thread reads the machines' state; stop it before they go away.
  Sound_Close();
  Gamepad_Shutdown();
  MainWindow_Destroy();
  SDL_Quit();
  return 0;
}
