// Tool windows: separate top-level windows (configuration, information windows,
// debugger views), each with its own ImGui context, drawing with the shared OpenGL
// context. One instance per kind: the caller keeps a slot (ToolWindow*) that is set
// while the window is open and cleared when it is destroyed.
//
//   static ToolWindow* tiles;
//   static void draw_tiles(ToolWindow* w) { ImGui::Text(...); }
//   static const ToolWindowDesc tiles_desc = {"Tile Viewer", 530, 290, draw_tiles};
//   ToolWindow_Open(&tiles, &tiles_desc);   // opens, or raises the open one
#pragma once
#include <SDL.h>

#include <cstdint>

struct ToolWindow;
typedef void (*ToolWindowFn)(ToolWindow* window);

enum {
  TOOLWINDOW_BORDERLESS = 1,  // no frame or caption (the splash screen)
  TOOLWINDOW_CENTERED = 2,    // centred on the desktop instead of beside the main window
  TOOLWINDOW_NO_PADDING = 4,  // content starts at the client area's top-left pixel
  TOOLWINDOW_NO_FOCUS = 8,    // never takes the keyboard focus (the game keeps running)
};

struct ToolWindowDesc {
  const char* title;
  int width, height;     // client area in pixels
  ToolWindowFn draw;     // the content, inside a window-sized ImGui window
  ToolWindowFn update;   // optional: every event pump, drawn or not (timers, refresh checks)
  ToolWindowFn closing;  // optional: the window is about to be destroyed
  int flags;             // TOOLWINDOW_*
  void* user;            // handed back by ToolWindow_User
};

// Opens the window of `*slot`, or raises it when already open. Returns it, or
// nullptr when the window could not be created.
ToolWindow* ToolWindow_Open(ToolWindow** slot, const ToolWindowDesc* desc);
// Destroys the window of `*slot` (runs its closing callback, clears the slot). Called
// from the window's own draw or update callback, the window goes once that returns.
void ToolWindow_Close(ToolWindow** slot);
void ToolWindow_Raise(ToolWindow* window);
// Draws the window again at the next pump (the content changed outside of its events).
void ToolWindow_Invalidate(ToolWindow* window);

void* ToolWindow_User(ToolWindow* window);
SDL_Window* ToolWindow_SDLWindow(ToolWindow* window);
uint32_t ToolWindow_OpenedAtMs(ToolWindow* window);  // SDL_GetTicks() at creation
int ToolWindow_IsOpen(ToolWindow* const* slot);

// A window that reads keys itself (a key-binding dialog): the hook sees each key-down
// first, before the menu shortcuts and ImGui; returning true consumes it.
typedef bool (*ToolWindowKeyFn)(ToolWindow* window, const SDL_KeyboardEvent* key);
void ToolWindow_SetKeyHook(ToolWindow* window, ToolWindowKeyFn hook);

// For the event pump: routes an event to the tool window it belongs to (1 when it did).
int ToolWindow_HandleEvent(const SDL_Event* event);
// Runs the update callbacks and draws the windows that need it.
void ToolWindow_UpdateAll();
void ToolWindow_CloseAll();
// Runs the window of `*slot` modally, as a dialog box: only it gets input (the other
// windows are still redrawn) until *done is set or the window is closed. The calling
// thread, and with it the emulation, waits meanwhile. Safe to call from any callback.
void ToolWindow_RunModal(ToolWindow** slot, bool* done);
