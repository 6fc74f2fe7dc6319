#include "shell/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/config.h"
#include "shell/platform.h"

int Debug_MessageBoxOpen = 0;

// The console keeps at most CONSOLE_CAPACITY characters; text past that is cut.
static char console_text[CONSOLE_CAPACITY + 1];
static size_t console_length;

void Console_Clear() {
  console_length = 0;
  console_text[0] = '\0';
}

void Console_Print(const char* format, ...) {
  char line[CONSOLE_LINE_CAPACITY];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  size_t room = CONSOLE_CAPACITY - console_length;
  size_t n = strnlen(line, sizeof line);
  // Header bytes are printed as they are; anything but printable ASCII and line breaks
  // shows as '.', so a stray byte can't be read as the start of a multi-byte character
  // that swallows the line break after it.
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)line[i];
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7F) line[i] = '.';
  }
  if (n > room) n = room;
  memcpy(console_text + console_length, line, n);
  console_length += n;
  console_text[console_length] = '\0';
}

const char* Console_Text() { return console_text; }

void Console_Show() { Platform_MessageBox(console_text, "Console", PLATFORM_MSG_PLAIN); }

void Debug_DebugMsg(const char* format, ...) {
  if (!Config.debug_msg_enable) return;
  char text[CONSOLE_LINE_CAPACITY];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Debug_MessageBoxOpen = 1;
  Platform_MessageBox(text, "Debug", PLATFORM_MSG_PLAIN);
  Debug_MessageBoxOpen = 0;
}

void Debug_ErrorMsg(const char* format, ...) {
  char text[CONSOLE_LINE_CAPACITY];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Debug_MessageBoxOpen = 1;
  Platform_MessageBox(text, "Error", PLATFORM_MSG_ERROR);
  Debug_MessageBoxOpen = 0;
}
