// The debugger windows' shared machinery on the front end's tool windows: one record
// per window (its slot, description, refresh and pictures), the refresh events (open,
// focus gained, click), and the controls the views are drawn with.
#pragma once
#include <imgui.h>

#include <string>
#include <vector>

#include "debugger/view_common.h"
#include "frontend/toolwindow.h"

enum { DEBUG_WINDOW_TEXTURES = 8 };

struct DebugWindow {
  ToolWindowDesc desc;  // title, client size, draw; update/closing/user are filled in
  ToolWindowFn draw;    // the window's own draw (desc.draw wraps it)
  void (*reset)();      // the view's state of a newly opened window
  void (*refresh)();    // rewrites the contents from the machine
  ToolWindow* window;   // open instance, or nullptr
  bool focused;         // had the keyboard focus at the last pump
  unsigned textures[DEBUG_WINDOW_TEXTURES];
};

// Opens the window (reset and refresh when it is new) or raises the open one.
void DebugWindow_Open(DebugWindow* w);
void DebugWindow_Close(DebugWindow* w);
// Resizes the open window's client area (the memory viewers' width per unit size).
void DebugWindow_SetWidth(DebugWindow* w, int width);
// A mouse button went down in the window this frame (windows refresh on clicks).
bool DebugWindow_Clicked();

// Controls, placed at client coordinates. The list font is the fixed-pitch one,
// slightly reduced so the dump lines fit the window widths.
void Debug_PushListFont();
void Debug_PopListFont();
// A bordered list of lines with one selected (-1: none), without scrolling; `scale`
// sizes the fixed-pitch font (the dump lines need it reduced to fit their windows).
void Debug_Lines(const char* id, const std::vector<std::string>& lines, int selected, float x, float y,
                 float width, float height, float scale = 0.85f);
// A read-only bordered text box (CR LF line breaks).
void Debug_TextBox(const char* id, const std::string& text, float x, float y, float width, float height,
                   float scale = 0.85f);
// A picture shown at `scale`; returns true on a click with the picture pixel in *px, *py.
bool Debug_Picture(const char* id, unsigned* texture, const DebugPicture& picture, float x, float y,
                   float scale = 1.0f, int* px = nullptr, int* py = nullptr);
// A scroll bar: arrows step by `step`, the bar is dragged. Returns true when moved.
bool Debug_ScrollBar(const char* id, int* value, int min, int max, int step, float x, float y, float length,
                     bool vertical = false);
// Register groups in columns inside a scrollable region, each column as wide as its
// contents. Columns fill in order, or start at the groups titled in `column_starts`.
void Debug_Groups(const char* id, const std::vector<DebugGroup>& groups, float x, float y, float width,
                  float height, const std::vector<std::string>& column_starts = {});
// A "Go to:"-style hexadecimal edit box; returns true when its text changed.
bool Debug_HexEdit(const char* id, std::string* text, int max_digits, float x, float y, float width);
// A decimal number field; returns true when its text changed.
bool Debug_NumberEdit(const char* id, std::string* text, float x, float y, float width);
