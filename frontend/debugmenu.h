// The Debug menu's windows. The debugger registers an open function per window kind
// and machine; the menu greys the items that have none for the running machine.
#pragma once

enum DebugWindowKind {
  DEBUG_WINDOW_DISASSEMBLER = 0,  // also F11
  DEBUG_WINDOW_MEMORY,
  DEBUG_WINDOW_IO,
  DEBUG_WINDOW_TILES,
  DEBUG_WINDOW_MAP,
  DEBUG_WINDOW_SPRITES,
  DEBUG_WINDOW_PALETTE,
  DEBUG_WINDOW_KIND_COUNT,
};

struct DebugMenuEntry {
  void (*open_gb)();   // the GB window of this kind, nullptr when there is none
  void (*open_gba)();  // the GBA window of this kind
};
extern DebugMenuEntry DebugMenu_Windows[DEBUG_WINDOW_KIND_COUNT];
// The SGB viewer, offered only while a GB cartridge runs in SGB mode.
extern void (*DebugMenu_OpenSGBViewer)();

// Defined by the debugger library: fills the table above. The desktop program calls it
// at start-up when it is built with the debugger.
void Debugger_RegisterMenu();
