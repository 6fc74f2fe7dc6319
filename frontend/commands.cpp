/*
 * Turns a key press into a menu command by searching a fixed table of keys, Ctrl states and
 * commands.
 */
#include "frontend/commands.h"

#include "shell/frameloop.h"

struct Accelerator {
  int vkey;
  bool ctrl;
  int command;
};

static const Accelerator accelerators[] = {
    {VKey_Letter('L'), true, CMD_LOAD},  {VKey_Letter('C'), true, CMD_CLOSE},
    {VKey_Letter('R'), true, CMD_RESET}, {VKey_Letter('P'), true, CMD_PAUSE},
    {VKEY_F1 + 11, false, CMD_SCREENSHOT},  // F12
    {VKey_Letter('E'), true, CMD_EXIT},  {VKey_Letter('M'), true, CMD_MUTE},
    {VKEY_F1 + 10, false, CMD_DISASSEMBLER},  // F11
    {VKEY_F1, false, CMD_README},
};

int Accelerator_Find(int vkey, bool ctrl, bool shift, bool alt) {
  // No entry uses Shift or Alt, so either one rules out a match.
  if (shift || alt) return 0;
  for (const Accelerator& a : accelerators)
    if (a.vkey == vkey && a.ctrl == ctrl) return a.command;
  // Command identifiers start at 100, leaving 0 free.
  return 0;
}
