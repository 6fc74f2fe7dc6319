#include "frontend/toolwindow.h"

#include <SDL_opengl.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <vector>

#include "frontend/mainwindow.h"
#include "frontend/resources.h"
#include "frontend/ui.h"
#include "shell/frameloop.h"
#include "shell/settings.h"

struct ToolWindow {
  ToolWindowDesc desc;
  ToolWindow** slot;  // the owner's pointer, cleared on destruction
  SDL_Window* window;
  Uint32 window_id;
  ImGuiContext* imgui;
  int dirty_frames;  // frames still to draw; ImGui settles a few frames after an input
  Uint32 last_draw_ms;
  Uint32 opened_ms;
  ToolWindowKeyFn key_hook;
  bool in_callback;  // a close request waits until the callback returns
  bool close_requested;
  // Key-ups of keys that went down since the last frame: ImGui reads the keys' state
  // once a frame, so a press shorter than a frame would be lost without them.
  std::vector<SDL_Event> held_back;
  std::vector<SDL_Scancode> down_this_frame;
};

static std::vector<ToolWindow*> windows;
static ToolWindow* modal_window;

enum {
  FRAMES_AFTER_EVENT = 3,
  MIN_DRAW_INTERVAL_MS = 15,  // at most about 60 redraws per second per window
};

static ToolWindow* find_window(Uint32 id) {
  for (ToolWindow* w : windows)
    if (w->window_id == id) return w;
  return nullptr;
}

static void make_main_current() {
  if (Ui_MainWindow) SDL_GL_MakeCurrent(Ui_MainWindow, Ui_GLContext);
}

// As with an owned window, the focus goes back to the main window when a tool window
// that had it goes away (without a window manager nobody else would give it back).
static void give_focus_to_main() {
  if (!Ui_MainWindow) return;
  SDL_RaiseWindow(Ui_MainWindow);
  SDL_SetWindowInputFocus(Ui_MainWindow);
}

static void destroy(ToolWindow* w) {
  windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
  if (modal_window == w) modal_window = nullptr;
  if (w->desc.closing) w->desc.closing(w);
  bool had_focus = SDL_GetKeyboardFocus() == w->window;
  SDL_GL_MakeCurrent(w->window, Ui_GLContext);
  Ui_DestroyContext(w->imgui);
  SDL_DestroyWindow(w->window);
  make_main_current();
  if (had_focus) give_focus_to_main();
  if (w->slot && *w->slot == w) *w->slot = nullptr;
  delete w;
}

static void place_new_window(int* x, int* y, int width, int height, int flags) {
  if (flags & TOOLWINDOW_CENTERED) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      *x = (mode.w - width) / 2;
      *y = (mode.h - height) / 2;
      return;
    }
  }
  // Cascade to the right of the main window so the game stays visible.
  int mx = 100, my = 100, mw = 0, mh = 0;
  if (Ui_MainWindow) {
    SDL_GetWindowPosition(Ui_MainWindow, &mx, &my);
    SDL_GetWindowSize(Ui_MainWindow, &mw, &mh);
  }
  int step = (int)(windows.size() % 8) * 24;
  *x = mx + mw + 16 + step;
  *y = my + step;
  // Kept on the desktop: a window that does not fit beside the main one overlaps it.
  SDL_Rect desktop;
  if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) {
    if (*x + width > desktop.x + desktop.w) *x = desktop.x + desktop.w - width;
    if (*y + height > desktop.y + desktop.h) *y = desktop.y + desktop.h - height;
    if (*x < desktop.x) *x = desktop.x;
    if (*y < desktop.y) *y = desktop.y;
  }
}

ToolWindow* ToolWindow_Open(ToolWindow** slot, const ToolWindowDesc* desc) {
  if (*slot) {
    ToolWindow_Raise(*slot);
    return *slot;
  }
  int x, y;
  place_new_window(&x, &y, desc->width, desc->height, desc->flags);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (desc->flags & TOOLWINDOW_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS;
  // A window the window manager leaves alone: shown on top, never given the focus.
  if (desc->flags & TOOLWINDOW_NO_FOCUS) flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
  // The main window keeps the focus it has, or is about to get (its focus event may
  // still be queued right after start-up).
  SDL_Window* focus = SDL_GetKeyboardFocus();
  bool main_had_focus = Ui_MainWindow && (focus == Ui_MainWindow || focus == nullptr);
  SDL_Window* window = SDL_CreateWindow(desc->title, x, y, desc->width, desc->height, flags);
  if (!window) return nullptr;
  // Without a window manager SDL focuses every window it shows; undo that here.
  if ((desc->flags & TOOLWINDOW_NO_FOCUS) && main_had_focus) SDL_SetWindowInputFocus(Ui_MainWindow);
  if (SDL_GL_MakeCurrent(window, Ui_GLContext) != 0) {
    SDL_DestroyWindow(window);
    make_main_current();
    return nullptr;
  }
  SDL_GL_SetSwapInterval(0);
  SDL_Surface* icon = Resources_Icon();
  if (icon) SDL_SetWindowIcon(window, icon);

  ToolWindow* w = new ToolWindow();
  w->desc = *desc;
  w->slot = slot;
  w->window = window;
  w->window_id = SDL_GetWindowID(window);
  w->imgui = Ui_CreateContext(window);
  w->dirty_frames = FRAMES_AFTER_EVENT;
  w->opened_ms = SDL_GetTicks();
  windows.push_back(w);
  *slot = w;
  make_main_current();
  return w;
}

void ToolWindow_Close(ToolWindow** slot) {
  ToolWindow* w = *slot;
  if (!w) return;
  if (w->in_callback) {
    w->close_requested = true;
    return;
  }
  destroy(w);
}

void ToolWindow_Raise(ToolWindow* w) {
  if (!w) return;
  SDL_ShowWindow(w->window);
  SDL_RaiseWindow(w->window);
  w->dirty_frames = FRAMES_AFTER_EVENT;
}

void ToolWindow_Invalidate(ToolWindow* w) {
  if (w && w->dirty_frames < FRAMES_AFTER_EVENT) w->dirty_frames = FRAMES_AFTER_EVENT;
}

void ToolWindow_SetKeyHook(ToolWindow* w, ToolWindowKeyFn hook) {
  if (w) w->key_hook = hook;
}

void* ToolWindow_User(ToolWindow* w) { return w->desc.user; }
SDL_Window* ToolWindow_SDLWindow(ToolWindow* w) { return w->window; }
uint32_t ToolWindow_OpenedAtMs(ToolWindow* w) { return w->opened_ms; }
int ToolWindow_IsOpen(ToolWindow* const* slot) { return *slot != nullptr; }

static Uint32 event_window_id(const SDL_Event* e) {
  switch (e->type) {
    case SDL_WINDOWEVENT: return e->window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.windowID;
    case SDL_TEXTINPUT: return e->text.windowID;
    case SDL_MOUSEMOTION: return e->motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.windowID;
    case SDL_MOUSEWHEEL: return e->wheel.windowID;
    default: return 0;
  }
}

int ToolWindow_HandleEvent(const SDL_Event* e) {
  Uint32 id = event_window_id(e);
  if (!id) return 0;
  ToolWindow* w = find_window(id);
  if (!w) return 0;
  bool is_window_event = e->type == SDL_WINDOWEVENT;
  if (modal_window && w != modal_window) {
    if (is_window_event && e->window.event == SDL_WINDOWEVENT_EXPOSED) w->dirty_frames = 1;
    return 1;
  }
  if (is_window_event && e->window.event == SDL_WINDOWEVENT_CLOSE) {
    w->close_requested = true;
    return 1;
  }
  // With the option on, the game goes on while a debugger view is being used.
  if (is_window_event && e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED && Settings.run_in_background &&
      !modal_window && !(w->desc.flags & TOOLWINDOW_NO_FOCUS))
    MainLoop_Activate();
  if (is_window_event && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST && Settings.run_in_background &&
      !modal_window && !(w->desc.flags & TOOLWINDOW_NO_FOCUS))
    MainLoop_Deactivate();  // the main window's own focus event turns it back on
  if (e->type == SDL_KEYDOWN && w->key_hook && !modal_window) {
    w->in_callback = true;
    bool used = w->key_hook(w, &e->key);
    w->in_callback = false;
    if (used) {
      w->dirty_frames = FRAMES_AFTER_EVENT;
      return 1;
    }
  }
  ImGui::SetCurrentContext(w->imgui);
  // Menu shortcuts work here too, except while a text field takes the typing (and
  // while a dialog box waits for its answer).
  if (e->type == SDL_KEYDOWN && !modal_window && !ImGui::GetIO().WantTextInput &&
      MainWindow_TranslateAccelerator(e))
    return 1;
  if (e->type == SDL_KEYDOWN) w->down_this_frame.push_back(e->key.keysym.scancode);
  if (e->type == SDL_KEYUP && std::find(w->down_this_frame.begin(), w->down_this_frame.end(),
                                        e->key.keysym.scancode) != w->down_this_frame.end()) {
    w->held_back.push_back(*e);
    w->dirty_frames = FRAMES_AFTER_EVENT;
    return 1;
  }
  ImGui_ImplSDL2_ProcessEvent(e);
  w->dirty_frames = FRAMES_AFTER_EVENT;
  return 1;
}

static void draw(ToolWindow* w) {
  SDL_GL_MakeCurrent(w->window, Ui_GLContext);
  ImGui::SetCurrentContext(w->imgui);
  Ui_NewFrame(w->window);
  Ui_BeginClientArea(w->desc.title, !(w->desc.flags & TOOLWINDOW_NO_PADDING));
  w->in_callback = true;
  w->desc.draw(w);
  w->in_callback = false;
  ImGui::End();
  ImGui::Render();
  int fb_w, fb_h;
  SDL_GL_GetDrawableSize(w->window, &fb_w, &fb_h);
  glViewport(0, 0, fb_w, fb_h);
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(w->window);
  w->last_draw_ms = SDL_GetTicks();
  w->down_this_frame.clear();
  for (const SDL_Event& e : w->held_back) ImGui_ImplSDL2_ProcessEvent(&e);
  w->held_back.clear();
}

void ToolWindow_UpdateAll() {
  // A copy: callbacks may open or close windows.
  std::vector<ToolWindow*> current = windows;
  Uint32 now = SDL_GetTicks();
  bool drew = false;
  for (ToolWindow* w : current) {
    if (std::find(windows.begin(), windows.end(), w) == windows.end()) continue;
    if (w->desc.update && !w->close_requested) {
      w->in_callback = true;
      w->desc.update(w);
      w->in_callback = false;
    }
    if (!w->close_requested && w->dirty_frames > 0 && now - w->last_draw_ms >= MIN_DRAW_INTERVAL_MS) {
      draw(w);
      w->dirty_frames--;
      drew = true;
    }
    if (w->close_requested) destroy(w);
  }
  if (drew) make_main_current();
}

void ToolWindow_CloseAll() {
  while (!windows.empty()) destroy(windows.back());
}

void ToolWindow_RunModal(ToolWindow** slot, bool* done) {
  // Whatever was being drawn when the box was asked for carries on afterwards.
  ImGuiContext* saved_context = ImGui::GetCurrentContext();
  SDL_Window* saved_gl_window = SDL_GL_GetCurrentWindow();
  ToolWindow* saved_modal = modal_window;
  modal_window = *slot;
  MainLoop_BoxOpened();  // the frame loop stands still: its seconds are not slow ones
  bool quit = false;
  while (*slot && !*done) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) {
        quit = true;
        *done = true;
      } else if (!ToolWindow_HandleEvent(&e) && e.type == SDL_WINDOWEVENT &&
                 e.window.event != SDL_WINDOWEVENT_CLOSE) {
        MainWindow_HandleEvent(&e);  // focus and exposure only; input waits for the box
      }
    }
    ToolWindow_UpdateAll();
    MainWindow_UpdateUI();
    MainLoop_TickIfDue();  // the title keeps counting while the box is open
    if (!*done) SDL_WaitEventTimeout(nullptr, 10);
  }
  modal_window = saved_modal;
  MainLoop_BoxClosed();
  ImGui::SetCurrentContext(saved_context);
  if (saved_gl_window) SDL_GL_MakeCurrent(saved_gl_window, Ui_GLContext);
  if (quit) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);  // the program's own pump ends the program
  }
}
