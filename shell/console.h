// Reporting: the console text that loaders fill, debug and error message boxes.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CONSOLE_CAPACITY = 5000, CONSOLE_LINE_CAPACITY = 1024 };

void Console_Clear();
void Console_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the console text in a box captioned "Console".
void Console_Show();
const char* Console_Text();

// Shown only when the debug_msg_enable setting is on; the emulation goes on.
void Debug_DebugMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Always shown, captioned "Error".
void Debug_ErrorMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 1 while a box shown by the two functions above is open (the Load command waits).
extern int Debug_MessageBoxOpen;
