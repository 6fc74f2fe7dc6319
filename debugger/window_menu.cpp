// The debugger's registration with the desktop program: the Debug menu's table, the
// SGB viewer item, closing at ROM close, and the GBA code list's per-frame re-centring.
#include "debugger/view_gba.h"
#include "debugger/windows.h"
#include "frontend/debugmenu.h"
#include "shell/frameloop.h"
#include "shell/rom.h"

void Debugger_CloseAll() {
  Debugger_CloseGBWindows();
  Debugger_CloseGBAWindows();
}

// Once per emulated GBA frame: the next refresh of the code list centres on R15 again.
static void OnGBAFrame() { Debug_GBADisasmFollowPC = true; }

void Debugger_RegisterMenu() {
  DebugMenu_Windows[DEBUG_WINDOW_DISASSEMBLER] = {Debugger_OpenGBDisassembly, Debugger_OpenGBADisassembly};
  DebugMenu_Windows[DEBUG_WINDOW_MEMORY] = {Debugger_OpenGBMemory, Debugger_OpenGBAMemory};
  DebugMenu_Windows[DEBUG_WINDOW_IO] = {Debugger_OpenGBIO, Debugger_OpenGBAIO};
  DebugMenu_Windows[DEBUG_WINDOW_TILES] = {Debugger_OpenGBTiles, Debugger_OpenGBATiles};
  DebugMenu_Windows[DEBUG_WINDOW_MAP] = {Debugger_OpenGBMap, Debugger_OpenGBAMap};
  DebugMenu_Windows[DEBUG_WINDOW_SPRITES] = {Debugger_OpenGBSprites, Debugger_OpenGBASprites};
  DebugMenu_Windows[DEBUG_WINDOW_PALETTE] = {Debugger_OpenGBPalette, Debugger_OpenGBAPalette};
  DebugMenu_OpenSGBViewer = Debugger_OpenSGB;
  Shell_Frontend.debugger_close_all = Debugger_CloseAll;
  MainLoop_GBAFrameHook = OnGBAFrame;
}
