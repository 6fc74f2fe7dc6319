/*
 * Runs the main window: its menu bar, the game picture drawn through OpenGL, its keyboard handling
 * and its life cycle. Menu items, accelerators and dropped files do not act at once; they are
 * queued in the shared state mw, and MainWindow_RunPendingCommands carries them out later, outside
 * the ImGui frame. Drawing comes from two sides: MainWindow_Present uploads a new picture and
 * draws, while MainWindow_UpdateUI redraws the last picture when the interface has changed.
 * MainWindow_Create has to succeed before anything can be drawn, and MainWindow_Destroy takes
 * everything down in reverse dependency order.
 */
#include "frontend/mainwindow.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/commands.h"
#include "frontend/configdialog.h"
#include "frontend/controlsdialog.h"
#include "frontend/debugmenu.h"
#include "frontend/gamepad.h"
#include "frontend/infowindows.h"
#include "frontend/keymap.h"
#include "frontend/layout.h"
#include "frontend/messagebox.h"
#include "frontend/resources.h"
#include "frontend/statemenu.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"
#include "gb/gb.h"
#include "shell/bindings.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frameloop.h"
#include "shell/platform.h"
#include "shell/rom.h"
#include "shell/screenshot.h"
#include "shell/settings.h"

// Indexed by a debug command's distance from CMD_DISASSEMBLER. Being global, the entries start out
// null, and a window without an opener for the running machine has its menu item greyed.
DebugMenuEntry DebugMenu_Windows[DEBUG_WINDOW_KIND_COUNT];
void (*DebugMenu_OpenSGBViewer)();

constexpr int TEXTURE_SIZE = 256;  // one power-of-two texture holds every machine's picture
// FRAMES_AFTER_EVENT is how many draws a change asks for, and MIN_UI_INTERVAL_MS keeps the pump's
// own redraws to at most about 66 a second.
enum {
  FRAMES_AFTER_EVENT = 3,
  MIN_UI_INTERVAL_MS = 15,
  // While the loop draws, it draws the menu bar too; the pump steps in only when
  // frames are rare (fast forward, heavy frame skip).
  LOOP_DRAW_GRACE_MS = 100,
};

// The one instance is static and so starts zeroed; a null window is how the functions below tell
// that there is nothing to draw on.
struct MainWindowState {
  SDL_Window* window;
  SDL_GLContext gl;
  ImGuiContext* imgui;
  Uint32 window_id;
  int zoom;
  int screen_width, screen_height;  // the game screen the window is sized for
  MainWindowLayout layout;
  int menubar_width, menubar_height;
  GLuint texture;
  int picture_width, picture_height;  // last picture uploaded; 0 = none (cleared window)
  float picture_dx, picture_dy;
  int picture_linear;
  int rom_items_enabled;
  int sgb_item_enabled;
  bool menu_open;
  // Draws still owed to the interface: draw_window counts it down, and MainWindow_UpdateUI does
  // nothing once it reaches 0.
  int ui_dirty_frames;
  Uint32 last_draw_ms;
  bool quit;
  bool fullscreen;
  bool fullscreen_by_hand;  // no window manager to ask: the window covers the screen itself
  SDL_Rect windowed;        // where it was before
  int open_menu_request;  // a menu to open from the keyboard (MENU_*), -1 for none
  // Commands waiting for MainWindow_RunPendingCommands, oldest first.
  std::vector<int> pending;
  std::vector<std::string> pending_loads;  // recent list, dropped files
  GLStrings gl_strings;
};
static MainWindowState mw;

static void shutdown_box(const char* text) { MessageBox_Show(text, "SHUTDOWN ERROR", MESSAGEBOX_INFORMATION, nullptr); }
static void error_box(const char* text) { MessageBox_Show(text, "ERROR", MESSAGEBOX_WARNING, nullptr); }

// --- Menu bar ---------------------------------------------------------------------

static bool debug_item_available(int kind) {
  if (!mw.rom_items_enabled) return false;
  const DebugMenuEntry& e = DebugMenu_Windows[kind];
  if (SystemMode == SYSTEM_GB) return e.open_gb != nullptr;
  if (SystemMode == SYSTEM_GBA) return e.open_gba != nullptr;
  return false;
}

// Decides both whether a menu item is greyed and whether its accelerator works, so the two cannot
// disagree. Commands not listed are available at all times.
static bool command_enabled(int command) {
  switch (command) {
    case CMD_RECENT_CLEAR:
      return !Settings.recent_roms.empty();
    case CMD_CLOSE:
    case CMD_CLOSE_NO_SAVE:
    case CMD_RESET:
    case CMD_PAUSE:
    case CMD_ROM_INFO:
    case CMD_SCREENSHOT:
      return mw.rom_items_enabled != 0;
    case CMD_DISASSEMBLER:
    case CMD_MEMORY_VIEWER:
    case CMD_IO_VIEWER:
    case CMD_TILE_VIEWER:
    case CMD_MAP_VIEWER:
    case CMD_SPRITE_VIEWER:
    case CMD_PALETTE_VIEWER:
      // The subtraction needs the debug commands to be numbered consecutively in the order of the
      // DebugMenu_Windows kinds; a new viewer must keep both in step.
      return debug_item_available(command - CMD_DISASSEMBLER);
    case CMD_SGB_VIEWER:
      return mw.sgb_item_enabled && DebugMenu_OpenSGBViewer != nullptr;
    default:
      return true;
  }
}

static void menu_item(const char* label, const char* shortcut, int command, bool checked = false) {
  // A chosen item is only queued: the click is seen in the middle of an ImGui frame, where opening
  // a dialog or loading a ROM would draw or pump events inside it.
  if (ImGui::MenuItem(label, shortcut, checked, command_enabled(command))) MainWindow_PostCommand(command);
}

static bool file_exists(const std::string& path) {
  // With an error code the check does not throw; an unreadable path simply counts as missing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The last ROMs, most recent first; one whose file is gone is shown greyed.
static void recent_menu() {
  if (!ImGui::BeginMenu("Recent ROMs", !Settings.recent_roms.empty())) return;
  for (size_t i = 0; i < Settings.recent_roms.size(); i++) {
    const std::string& path = Settings.recent_roms[i];
    std::filesystem::path p(path);
    // The first entry reads "1  name", the tenth "0  name". The part after ## is not displayed but
    // gives ImGui a distinct id, so two ROMs with the same file name in different folders remain
    // separate items.
    std::string label = std::to_string(i + 1 < 10 ? i + 1 : 0) + "  " + p.filename().string() + "##recent" +
                        std::to_string(i);
    bool exists = file_exists(path);
    // The path is copied into a queue because loading can reorder the very list this loop is
    // walking.
    if (ImGui::MenuItem(label.c_str(), nullptr, false, exists)) mw.pending_loads.push_back(path);
    // The whole path only on hovering: long folders would make the menu too wide to fit.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip(exists ? "%s" : "Not found: %s", path.c_str());
  }
  ImGui::Separator();
  menu_item("Clear List", nullptr, CMD_RECENT_CLEAR);
  ImGui::EndMenu();
}

enum { MENU_FILE, MENU_OPTIONS, MENU_STATE, MENU_DEBUG, MENU_HELP, MENU_COUNT };
static const char* const menu_titles[MENU_COUNT] = {"File", "Options", "State", "Debug", "Help"};

// A menu opened from the keyboard (Alt+letter, F10) opens as a click would open it.
static bool begin_menu(int menu) {
  // The request is used up here, so the menu is opened once and can then be closed normally. The
  // popup has to be opened under the same title, inside the bar, just before BeginMenu looks for
  // it.
  if (mw.open_menu_request == menu) {
    mw.open_menu_request = -1;
    ImGui::OpenPopup(menu_titles[menu]);
  }
  return ImGui::BeginMenu(menu_titles[menu]);
}

// Draws the bar; returns whether one of its menus is open.
static bool draw_menu_bar() {
  bool open = false;
  if (!ImGui::BeginMainMenuBar()) return false;
  if (begin_menu(MENU_FILE)) {
    open = true;
    menu_item("Load", "CTRL+L", CMD_LOAD);
    recent_menu();
    menu_item("Close", "CTRL+C", CMD_CLOSE);
    menu_item("Close without saving", nullptr, CMD_CLOSE_NO_SAVE);
    ImGui::Separator();
    menu_item("Reset", "CTRL+R", CMD_RESET);
    menu_item("Pause", "CTRL+P", CMD_PAUSE, Emulation_Paused != 0);
    ImGui::Separator();
    menu_item("ROM Information", nullptr, CMD_ROM_INFO);
    // The key shown is the one bound in the Controls window (F12 unless changed).
    std::string screenshot_key = Input_VKeyName(Input_Bindings[INPUT_SCREENSHOT].vkey);
    menu_item("Screenshot", screenshot_key.empty() ? nullptr : screenshot_key.c_str(), CMD_SCREENSHOT);
    ImGui::Separator();
    menu_item("Exit", "CTRL+E", CMD_EXIT);
    ImGui::EndMenu();
  }
  if (begin_menu(MENU_OPTIONS)) {
    open = true;
    menu_item("Configuration", nullptr, CMD_CONFIGURATION);
    menu_item("Mute Sound", "CTRL+M", CMD_MUTE, Config.sound_mute != 0);
    ImGui::Separator();
    menu_item("System Status", nullptr, CMD_SYSTEM_STATUS);
    ImGui::Separator();
    menu_item("Controls", nullptr, CMD_CONTROLS);
    menu_item("Fullscreen", "ALT+ENTER", CMD_FULLSCREEN, mw.fullscreen);
    menu_item("Fill Window (Keep Aspect)", nullptr, CMD_SCALE_FILL, Settings.scale_mode == SCALE_FILL_ASPECT);
    menu_item("Run While Tools Have Focus", nullptr, CMD_RUN_IN_BACKGROUND,
              Settings.run_in_background != 0);
    ImGui::EndMenu();
  }
  if (begin_menu(MENU_STATE)) {
    open = true;
    StateMenu_Items(mw.rom_items_enabled != 0);
    ImGui::EndMenu();
  }
  if (begin_menu(MENU_DEBUG)) {
    open = true;
    menu_item("Disassembler", "F11", CMD_DISASSEMBLER);
    menu_item("Memory Viewer", nullptr, CMD_MEMORY_VIEWER);
    menu_item("I/O Viewer", nullptr, CMD_IO_VIEWER);
    ImGui::Separator();
    menu_item("Tile Viewer", nullptr, CMD_TILE_VIEWER);
    menu_item("Map Viewer", nullptr, CMD_MAP_VIEWER);
    menu_item("Sprite Viewer", nullptr, CMD_SPRITE_VIEWER);
    menu_item("Palette Viewer", nullptr, CMD_PALETTE_VIEWER);
    ImGui::Separator();
    menu_item("SGB Viewer", nullptr, CMD_SGB_VIEWER);
    ImGui::EndMenu();
  }
  if (begin_menu(MENU_HELP)) {
    open = true;
    menu_item("Readme", "F1", CMD_README);
    menu_item("License", nullptr, CMD_LICENSE);
    ImGui::Separator();
    menu_item("About", nullptr, CMD_ABOUT);
    ImGui::EndMenu();
  }
  mw.open_menu_request = -1;  // a request for a menu that could not open is dropped
  // After the last menu the cursor stands where a further one would begin, which gives the width
  // the titles take up. Adding 0.5 before the cast rounds to the nearest pixel.
  mw.menubar_width = (int)(ImGui::GetCursorPosX() + ImGui::GetStyle().ItemSpacing.x + 0.5f);
  mw.menubar_height = (int)(ImGui::GetWindowHeight() + 0.5f);
  ImGui::EndMainMenuBar();
  return open;
}

// One ImGui frame of the menu bar; tracks the menu opening and closing, which stop
// and resume the emulation as a modal menu would.
static void ui_frame() {
  // ImGui calls act on whichever context is current, so the main window's own is selected first.
  ImGui::SetCurrentContext(mw.imgui);
  Ui_NewFrame(mw.window);
  bool open = draw_menu_bar();
  StateMenu_DrawOverlay();
  ImGui::Render();
  // Only the change from closed to open, or back, reaches the main loop; a menu that stays open
  // does not deactivate it again on each frame.
  if (open && !mw.menu_open) {
    mw.menu_open = true;
    MainLoop_Deactivate();
  } else if (!open && mw.menu_open) {
    mw.menu_open = false;
    // If another window took the focus while the menu was open, the emulation stays stopped until
    // the focus-gained event activates it.
    if (SDL_GetKeyboardFocus() == mw.window) MainLoop_Activate();
  }
}

// --- Drawing ----------------------------------------------------------------------

// The zoom picks the window's size; the user may resize it afterwards (and a
// fullscreen window keeps the screen's size).
static void apply_layout() {
  // With a 240 x 160 screen, zoom 2 and a bar 21 pixels high, the picture is 480 x 320 and the
  // client area 480 x 341, or wider if the bar needs more.
  mw.layout = Layout_MainWindow(mw.screen_width, mw.screen_height, mw.zoom, mw.menubar_width,
                                mw.menubar_height);
  // The window cannot be made smaller than the game screen at its own size plus the bar.
  SDL_SetWindowMinimumSize(mw.window, mw.screen_width, mw.screen_height + mw.menubar_height);
  if (!mw.fullscreen) SDL_SetWindowSize(mw.window, mw.layout.client_width, mw.layout.client_height);
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
}

// Whether a window manager that knows the fullscreen state runs (on X11 SDL asks it;
// without one the request would go unanswered).
static bool window_manager_does_fullscreen() {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before the query. If the query fails or the window is
  // not on X11, the answer is yes and SDL's own fullscreen call is used.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(mw.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  // With True, Xlib only looks the atom up and does not create it; None means no client has ever
  // named it, hence no such window manager.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  // The property lives on the root window and holds a single window id, so exactly one item read
  // means that it is set.
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &after, &data) == Success &&
               count == 1;
  // Xlib allocates the returned data even when it is of no further use here.
  if (data) XFree(data);
  return found;
}

static void set_fullscreen(bool on) {
  if (on == mw.fullscreen) return;
  if (on) {
    // Noted before anything changes, since the borderless path overwrites the position it later
    // has to restore.
    SDL_GetWindowPosition(mw.window, &mw.windowed.x, &mw.windowed.y);
    SDL_GetWindowSize(mw.window, &mw.windowed.w, &mw.windowed.h);
  }
  if (on && !window_manager_does_fullscreen()) {
    SDL_Rect screen;
    // Nothing has been altered yet, so failing here leaves the window and the fullscreen flag as
    // they were.
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(mw.window), &screen) != 0) return;
    SDL_SetWindowBordered(mw.window, SDL_FALSE);
    SDL_SetWindowPosition(mw.window, screen.x, screen.y);
    SDL_SetWindowSize(mw.window, screen.w, screen.h);
    mw.fullscreen_by_hand = true;
  } else if (!on && mw.fullscreen_by_hand) {
    // Only the border and the position are put back here; the size comes from apply_layout below.
    SDL_SetWindowBordered(mw.window, SDL_TRUE);
    SDL_SetWindowPosition(mw.window, mw.windowed.x, mw.windowed.y);
    mw.fullscreen_by_hand = false;
  } else if (SDL_SetWindowFullscreen(mw.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    return;
  }
  // Set before apply_layout, which leaves the window size alone while this flag is true.
  mw.fullscreen = on;
  Settings.fullscreen = on;
  // Back in a window: the size the zoom gives, as before.
  if (!on) apply_layout();
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
}

static void draw_picture(int fb_w, int fb_h) {
  // Without a picture the area keeps the black of the clear.
  if (mw.picture_width <= 0) return;
  // The game screen sits below the menu bar, as large as the chosen scaling allows.
  int area_h = fb_h - mw.menubar_height;
  // Placed by the size of the game screen, not of the uploaded picture; the two may differ, and
  // the projection below works in game-screen pixels.
  PictureRect r = Layout_Picture(fb_w, area_h, mw.screen_width, mw.screen_height,
                                 Settings.scale_mode == SCALE_FILL_ASPECT);
  // OpenGL counts from the bottom, while r.y counts from the top of the area. In an area 381 high,
  // a 320-pixel picture has r.y = 30, so its viewport starts at 381 - 30 - 320 = 31.
  glViewport(r.x, area_h - r.y - r.height, r.width, r.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one game pixel, with y growing downwards as in the picture's rows.
  glOrtho(0, mw.screen_width, mw.screen_height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, mw.texture);
  GLint filter = mw.picture_linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  float w = (float)mw.picture_width, h = (float)mw.picture_height;
  // The picture fills only a corner of the texture: 240 x 160 ends at u = 0.9375 and v = 0.625.
  float u = w / TEXTURE_SIZE, v = h / TEXTURE_SIZE;
  glPushMatrix();
  // The offset is in game pixels, so it grows with the picture's scale.
  glTranslatef(mw.picture_dx, mw.picture_dy, 0);
  glColor3f(1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, 0);
  glTexCoord2f(u, 0);
  glVertex3f(w, 0, 0);
  glTexCoord2f(u, v);
  glVertex3f(w, h, 0);
  glTexCoord2f(0, v);
  glVertex3f(0, h, 0);
  glEnd();
  glPopMatrix();
}

static void draw_window() {
  // Any GL work for another window may have left a different context or window current.
  SDL_GL_MakeCurrent(mw.window, mw.gl);
  int fb_w, fb_h;
  SDL_GL_GetDrawableSize(mw.window, &fb_w, &fb_h);
  glViewport(0, 0, fb_w, fb_h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  draw_picture(fb_w, fb_h);
  // Kept for comparison, since ui_frame measures the bar anew.
  int old_width = mw.menubar_width, old_height = mw.menubar_height;
  ui_frame();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(mw.window);
  mw.last_draw_ms = SDL_GetTicks();
  // Counted down before the check below, because apply_layout sets the count afresh and the
  // resized window still needs its draws.
  if (mw.ui_dirty_frames > 0) mw.ui_dirty_frames--;
  // The bar's size is known once it has been laid out; keep the window fitted to it.
  if (mw.menubar_width != old_width || mw.menubar_height != old_height) apply_layout();
}

// Takes over a new picture and draws the window with it. Null pixels, or a size that is not
// positive or exceeds the texture, drop the current picture and leave the window black. The pixels
// are copied into the texture, so the caller's buffer is free again on return.
void MainWindow_Present(const uint32_t* pixels, int width, int height, float dx, float dy, int linear) {
  if (!mw.window) return;
  SDL_GL_MakeCurrent(mw.window, mw.gl);
  if (pixels && width > 0 && height > 0 && width <= TEXTURE_SIZE && height <= TEXTURE_SIZE) {
    glBindTexture(GL_TEXTURE_2D, mw.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A row length of 0 tells OpenGL that rows follow one another directly, each exactly width
    // pixels long.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    mw.picture_width = width;
    mw.picture_height = height;
    mw.picture_dx = dx;
    mw.picture_dy = dy;
    mw.picture_linear = linear;
  } else {
    mw.picture_width = mw.picture_height = 0;
  }
  draw_window();
}

void MainWindow_UpdateUI() {
  if (!mw.window || mw.ui_dirty_frames <= 0) return;
  Uint32 now = SDL_GetTicks();
  // Returning early leaves the count untouched, so the redraw is put off to a later call and not
  // lost.
  if (now - mw.last_draw_ms < MIN_UI_INTERVAL_MS) return;
  // An active, unpaused loop presents pictures itself and draws the bar along with them; drawing
  // here as well would repeat that work unless 100 ms pass without one.
  bool loop_draws = WindowActive && !Emulation_Paused;
  if (loop_draws && now - mw.last_draw_ms < LOOP_DRAW_GRACE_MS) return;
  draw_window();
}

void MainWindow_Invalidate() { mw.ui_dirty_frames = FRAMES_AFTER_EVENT; }

void MainWindow_SetTitle(const char* title) {
  if (mw.window) SDL_SetWindowTitle(mw.window, title);
}

// --- Sizing -----------------------------------------------------------------------

void MainWindow_SetScreenSize(int width, int height) {
  // Remembered even when there is no window yet; an existing one is resized at once.
  mw.screen_width = width;
  mw.screen_height = height;
  if (mw.window) apply_layout();
}

// Only stores the zoom. The window takes the new size when apply_layout next runs, for instance
// through MainWindow_FitRunningMachine.
void MainWindow_SetZoom(int zoom) { mw.zoom = Layout_ClampZoom(zoom); }
int MainWindow_Zoom() { return mw.zoom; }

// With no machine running, the screen size stays as it last was.
void MainWindow_FitRunningMachine() {
  if (SystemMode == SYSTEM_GBA)
    MainWindow_SetScreenSize(240, 160);
  else if (SystemMode == SYSTEM_GB && GB_SGBMode)
    MainWindow_SetScreenSize(256, 224);
  else if (SystemMode == SYSTEM_GB)
    MainWindow_SetScreenSize(160, 144);
}

// The SGB item depends on SystemMode and GB_SGBMode at the time of the call, so both must be set
// before the items are enabled.
void MainWindow_EnableRomItems(int enable) {
  mw.rom_items_enabled = enable != 0;
  mw.sgb_item_enabled = enable && SystemMode == SYSTEM_GB && GB_SGBMode;
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
}

// The argument is not needed: the menu reads Emulation_Paused each time it is drawn, so asking for
// a redraw is enough.
static void set_pause_check(int) { mw.ui_dirty_frames = FRAMES_AFTER_EVENT; }

// --- Commands ---------------------------------------------------------------------

void MainWindow_PostCommand(int command) { mw.pending.push_back(command); }
int MainWindow_QuitRequested() { return mw.quit; }
void MainWindow_RequestQuit() { mw.quit = true; }

static void open_debug_window(int kind) {
  // Checked again when the command runs, as the ROM may have been closed after the item was
  // chosen.
  if (!debug_item_available(kind)) return;
  const DebugMenuEntry& e = DebugMenu_Windows[kind];
  if (SystemMode == SYSTEM_GB)
    e.open_gb();
  else if (SystemMode == SYSTEM_GBA)
    e.open_gba();
}

void MainWindow_LoadRom(const char* path) {
  // An empty path still goes to Rom_Load, but the recent list must not be touched for it.
  if (!path || !*path) {
    Rom_Load(path);
    return;
  }
  // Only a ROM that loaded enters the recent list. One that fails while its file still exists
  // keeps any entry it had.
  if (Rom_Load(path)) {
    Recent_Add(path);
    Settings_Write();
  } else if (!file_exists(path)) {
    // A recent ROM that has gone since the list was shown: it leaves the list.
    size_t before = Settings.recent_roms.size();
    Recent_Remove(path);
    // The settings file is written only if an entry was really removed.
    if (Settings.recent_roms.size() != before) Settings_Write();
  }
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
}

void MainWindow_ToggleFullscreen() { set_fullscreen(!mw.fullscreen); }

static void run_command(int command) {
  switch (command) {
    case CMD_LOAD: {
      if (Debug_MessageBoxOpen) break;
      std::string path;
      // When the dialog yields no file, the path is emptied so that MainWindow_LoadRom takes its
      // empty-path branch.
      if (!Platform_OpenFileDialog(path)) path.clear();
      MainWindow_LoadRom(path.c_str());
      break;
    }
    case CMD_RECENT_CLEAR:
      Settings.recent_roms.clear();
      Settings_Write();
      break;
    case CMD_CONTROLS:
      ControlsDialog_Open();
      break;
    case CMD_FULLSCREEN:
      set_fullscreen(!mw.fullscreen);
      Settings_Write();
      MainLoop_Activate();
      break;
    case CMD_SCALE_FILL:
      Settings.scale_mode = Settings.scale_mode == SCALE_FILL_ASPECT ? SCALE_WHOLE_MULTIPLE : SCALE_FILL_ASPECT;
      Settings_Write();
      MainLoop_Activate();
      break;
    case CMD_RUN_IN_BACKGROUND:
      Settings.run_in_background = !Settings.run_in_background;
      Settings_Write();
      MainLoop_Activate();
      break;
    case CMD_CLOSE:
    case CMD_CLOSE_NO_SAVE:
      // The argument is the whole difference between the two close commands: 1 for the normal
      // close, 0 for closing without saving.
      Rom_Close(command == CMD_CLOSE ? 1 : 0);
      MainLoop_Activate();
      break;
    case CMD_RESET:
      if (SystemMode != SYSTEM_NONE) Rom_Reset();
      MainLoop_Activate();
      break;
    case CMD_PAUSE:
      if (SystemMode != SYSTEM_NONE) {
        Emulation_Paused = !Emulation_Paused;
        // Automatic frame skip starts afresh at each change of the pause state, so the time spent
        // paused does not count as lag.
        if (Config.frameskip == FRAMESKIP_AUTO) AutoFrameskip_Reset();
      }
      MainLoop_Activate();
      break;
    case CMD_ROM_INFO:
      if (SystemMode != SYSTEM_NONE) Console_Show();
      break;
    case CMD_SCREENSHOT:
      Screenshot_Take();
      MainLoop_Activate();
      break;
    case CMD_EXIT:
      mw.quit = true;
      break;
    case CMD_CONFIGURATION:
      ConfigDialog_Open();
      break;
    case CMD_MUTE:
      Config.sound_mute = !Config.sound_mute;
      MainLoop_Activate();
      break;
    case CMD_SYSTEM_STATUS:
      SystemStatus_Open();
      break;
    case CMD_DISASSEMBLER:
    case CMD_MEMORY_VIEWER:
    case CMD_IO_VIEWER:
    case CMD_TILE_VIEWER:
    case CMD_MAP_VIEWER:
    case CMD_SPRITE_VIEWER:
    case CMD_PALETTE_VIEWER:
      open_debug_window(command - CMD_DISASSEMBLER);
      break;
    case CMD_SGB_VIEWER:
      if (SystemMode == SYSTEM_GB && GB_SGBMode && DebugMenu_OpenSGBViewer) DebugMenu_OpenSGBViewer();
      break;
    case CMD_README:
      Readme_Open();
      break;
    case CMD_LICENSE:
      License_Open();
      break;
    case CMD_ABOUT:
      About_Open();
      break;
    default:
      // The state menu's commands form one contiguous range; a number outside it that no case
      // handles is ignored.
      if (command >= CMD_STATE_FIRST && command <= CMD_STATE_LAST) {
        StateMenu_Run(command);
        MainLoop_Activate();
      }
      break;
  }
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
}

void MainWindow_RunPendingCommands() {
  // A command can queue others (a modal dialog pumps events); take the list first.
  while (!mw.pending.empty() || !mw.pending_loads.empty()) {
    std::vector<int> commands;
    // Swapping empties the shared list before any command runs, so a command posted meanwhile goes
    // to the next round and cannot upset the loop over this one.
    commands.swap(mw.pending);
    for (int c : commands) run_command(c);
    std::vector<std::string> loads;
    loads.swap(mw.pending_loads);
    // Only the last of several files dropped at once stays loaded; each is tried.
    for (const std::string& path : loads)
      if (!Debug_MessageBoxOpen) MainWindow_LoadRom(path.c_str());
    if (!loads.empty()) MainLoop_Activate();
  }
}

void MainWindow_DropFile(const char* path) {
  // The path is copied, because the load happens only at the next MainWindow_RunPendingCommands.
  if (path && *path) mw.pending_loads.push_back(path);
}

// --- Events -----------------------------------------------------------------------

static Uint32 event_window_id(const SDL_Event* e) {
  // Events that belong to no window yield 0, which SDL does not use as a window id, so
  // MainWindow_HandleEvent passes over them.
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

// The program keys of the Controls dialog, pressed without modifiers.
static int bound_command(int vkey, SDL_Keymod mod) {
  // A key without a virtual code is turned away first; it would otherwise match any binding whose
  // vkey is 0.
  if (!vkey || (mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI))) return 0;
  if (vkey == Input_Bindings[INPUT_SCREENSHOT].vkey) return CMD_SCREENSHOT;
  if (vkey == Input_Bindings[INPUT_PAUSE].vkey) return CMD_PAUSE;
  if (vkey == Input_Bindings[INPUT_SAVE_STATE].vkey) return CMD_STATE_FIRST + STATE_CMD_SAVE + INPUT_STATE_SLOT;
  if (vkey == Input_Bindings[INPUT_LOAD_STATE].vkey) return CMD_STATE_FIRST + STATE_CMD_LOAD + INPUT_STATE_SLOT;
  return 0;
}

// Tries Alt+Enter, then the state menu's keys, then the keys bound in the Controls dialog, then
// the fixed accelerators; the first match wins. It returns 1 for a recognised key even if nothing
// was posted, so a repeat or a greyed command is not passed on as game input.
int MainWindow_TranslateAccelerator(const SDL_Event* e) {
  if (e->type != SDL_KEYDOWN) return 0;
  SDL_Keymod mod = (SDL_Keymod)e->key.keysym.mod;
  int vkey = Keymap_ToVKey(e->key.keysym.sym);
  if ((mod & KMOD_ALT) && !(mod & (KMOD_CTRL | KMOD_SHIFT)) &&
      (e->key.keysym.sym == SDLK_RETURN || e->key.keysym.sym == SDLK_KP_ENTER)) {
    // Auto-repeat is swallowed, or holding the keys would flip the window in and out of
    // fullscreen.
    if (!e->key.repeat) MainWindow_PostCommand(CMD_FULLSCREEN);
    return 1;
  }
  int command = StateMenu_KeyCommand(vkey, mod);
  if (!command) command = bound_command(vkey, mod);
  if (!command)
    command = Accelerator_Find(vkey, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0);
  if (!command) return 0;
  // Held down, an accelerator fires once; a greyed item's accelerator does nothing.
  if (!e->key.repeat && command_enabled(command)) MainWindow_PostCommand(command);
  return 1;
}

static void handle_key(const SDL_Event* e) {
  int vkey = Keymap_ToVKey(e->key.keysym.sym);
  if (e->type == SDL_KEYUP) {
    // Releases are passed on even while a menu is open; a key held when the menu opened would
    // otherwise stay pressed for the game.
    Input_KeyUp(vkey);
    return;
  }
  if (mw.menu_open) return;  // an open menu takes the keyboard
  // Alt and a menu's first letter, or F10 for the first menu, open it.
  SDL_Keymod mod = (SDL_Keymod)e->key.keysym.mod;
  int menu = -1;
  if (e->key.keysym.sym == SDLK_F10 && !(mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT))) menu = MENU_FILE;
  if ((mod & KMOD_ALT) && !(mod & (KMOD_CTRL | KMOD_SHIFT))) {
    // The titles' first letters serve as the shortcuts: "File" gives SDLK_a + 5, which is SDLK_f.
    // Two menus sharing a first letter would leave only the later one reachable.
    for (int m = 0; m < MENU_COUNT; m++)
      if (e->key.keysym.sym == SDLK_a + (tolower(menu_titles[m][0]) - 'a')) menu = m;
  }
  if (menu >= 0) {
    // The menu itself opens in the next frame, when begin_menu finds the request.
    if (!e->key.repeat) mw.open_menu_request = menu;
    mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
    return;
  }
  // Only a key that neither a menu nor a command wanted reaches the game.
  if (MainWindow_TranslateAccelerator(e)) return;
  Input_KeyDown(vkey);
}

void MainWindow_HandleEvent(const SDL_Event* e) {
  if (!mw.window || event_window_id(e) != mw.window_id) return;
  if (e->type == SDL_WINDOWEVENT) {
    switch (e->window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        mw.quit = true;
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // With a menu open the emulation stays stopped; ui_frame resumes it when the menu closes.
        if (!mw.menu_open) MainLoop_Activate();
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        MainLoop_Deactivate();
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window manager may take the window out of fullscreen itself.
        if (!mw.fullscreen_by_hand) {
          // SDL's flag is not set when the window covers the screen by hand, so reading it in that
          // mode would wrongly end fullscreen.
          mw.fullscreen = (SDL_GetWindowFlags(mw.window) & SDL_WINDOW_FULLSCREEN) != 0;
          Settings.fullscreen = mw.fullscreen;
        }
        break;
      default:
        break;
    }
  }
  ImGui::SetCurrentContext(mw.imgui);
  // ImGui sees the event before handle_key does, so an open menu can be worked from the keyboard
  // although handle_key then ignores the key press.
  ImGui_ImplSDL2_ProcessEvent(e);
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
  if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) handle_key(e);
}

// --- Life cycle -------------------------------------------------------------------

static void destroy_partial() {
  // The context goes before the window it was made for. The shared Ui pointers are cleared too, so
  // nothing finds the destroyed objects through them, including the error box shown afterwards.
  if (mw.gl) SDL_GL_DeleteContext(mw.gl);
  if (mw.window) SDL_DestroyWindow(mw.window);
  mw.gl = nullptr;
  mw.window = nullptr;
  Ui_GLContext = nullptr;
  Ui_MainWindow = nullptr;
}

static const char* gl_string(GLenum name) {
  const char* s = (const char*)glGetString(name);
  // glGetString returns null on an error, and a string must not be built from null.
  return s ? s : "";
}

// Returns 1 with the window shown and drawn once, or 0 after an error box. The steps depend on one
// another: GL attributes, window, context, then texture and ImGui.
int MainWindow_Create() {
  mw.zoom = Layout_ClampZoom(Config.screen_size);
  mw.open_menu_request = -1;
  mw.screen_width = 240;
  mw.screen_height = 160;
  // Only drivers that show windows: with no display reachable SDL would otherwise fall
  // back to its off-screen driver, and the program would run on with nothing to see.
  // SDL_VIDEODRIVER, when set, still decides.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error_box("Failed To Register The Window Class.");
    return 0;
  }
  // SDL reads these when it creates the window and its context, so setting them later would have
  // no effect.
  if (SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0 || SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8) != 0 ||
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8) != 0 || SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8) != 0 ||
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16) != 0) {
    error_box("Can't Find A Suitable PixelFormat.");
    return 0;
  }
  // A first guess at the bar's height; the window is fitted once the bar is laid out.
  mw.menubar_height = 21;
  // Created hidden, so its move and the later change of size are not seen.
  mw.window = SDL_CreateWindow("Brindlecast", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               240 * mw.zoom, 160 * mw.zoom + mw.menubar_height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!mw.window) {
    error_box("Window Creation Error.");
    return 0;
  }
  int x, y;
  SDL_GetWindowPosition(mw.window, &x, &y);
  SDL_SetWindowPosition(mw.window, Layout_InitialCoordinate(x), Layout_InitialCoordinate(y));
  mw.gl = SDL_GL_CreateContext(mw.window);
  if (!mw.gl) {
    destroy_partial();
    error_box("Can't Create A GL Rendering Context.");
    return 0;
  }
  if (SDL_GL_MakeCurrent(mw.window, mw.gl) != 0) {
    destroy_partial();
    error_box("Can't Activate The GL Rendering Context.");
    return 0;
  }
  // Vertical sync would fight the loop's own 60 Hz pacing.
  SDL_GL_SetSwapInterval(0);
  mw.window_id = SDL_GetWindowID(mw.window);
  Ui_GLContext = mw.gl;
  Ui_MainWindow = mw.window;
  SDL_Surface* icon = Resources_Icon();
  if (icon) SDL_SetWindowIcon(mw.window, icon);

  // These queries need the context made current above; the strings are kept so the System Status
  // window can show them at any time.
  mw.gl_strings.renderer = gl_string(GL_RENDERER);
  mw.gl_strings.version = gl_string(GL_VERSION);
  mw.gl_strings.vendor = gl_string(GL_VENDOR);
  mw.gl_strings.extensions = gl_string(GL_EXTENSIONS);

  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  mw.texture = texture;
  glBindTexture(GL_TEXTURE_2D, mw.texture);
  // The texture gets its full 256 x 256 storage once, cleared to zero; MainWindow_Present then
  // replaces only the part a picture covers.
  std::vector<uint32_t> blank(TEXTURE_SIZE * TEXTURE_SIZE, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE_SIZE, TEXTURE_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               blank.data());
  // Clamping keeps linear filtering at the left and top edges from mixing in texels of the
  // opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  mw.imgui = Ui_CreateContext(mw.window);
  // Installed only now that the window, texture and ImGui context they work on exist.
  Shell_Frontend.video_set_screen_size = MainWindow_SetScreenSize;
  Shell_Frontend.menu_enable_rom_items = MainWindow_EnableRomItems;
  Shell_Frontend.menu_set_pause_check = set_pause_check;
  Shell_Frontend.show_message = StateMenu_ShowMessage;
  MainWindow_EnableRomItems(0);

  // The menu bar is laid out once before showing, so the window opens at its final size.
  ui_frame();
  // The bar's width is given as 0, so the opening width is simply 240 times the zoom: 480 at zoom
  // 2.
  mw.layout = Layout_MainWindow(240, 160, mw.zoom, 0, mw.menubar_height);
  SDL_SetWindowSize(mw.window, mw.layout.client_width, mw.layout.client_height);
  SDL_ShowWindow(mw.window);
  SDL_RaiseWindow(mw.window);
  // Entered after the window is shown at its normal size and place, which set_fullscreen records
  // for the way back.
  if (Settings.fullscreen) set_fullscreen(true);
  mw.ui_dirty_frames = FRAMES_AFTER_EVENT;
  draw_window();
  return 1;
}

void MainWindow_Destroy() {
  // Makes a second call, or one after a failed creation, do nothing.
  if (!mw.window) return;
  ToolWindow_CloseAll();
  // The main context must be current again for the deletions that follow, which work on its GL
  // objects.
  SDL_GL_MakeCurrent(mw.window, mw.gl);
  StateMenu_Release();
  GLuint texture = mw.texture;
  if (texture) glDeleteTextures(1, &texture);
  mw.texture = 0;
  Ui_DestroyContext(mw.imgui);
  mw.imgui = nullptr;
  // Cleared before the window goes, so the shell is not left with pointers to functions whose
  // window no longer exists.
  Shell_Frontend.video_set_screen_size = nullptr;
  Shell_Frontend.menu_enable_rom_items = nullptr;
  Shell_Frontend.menu_set_pause_check = nullptr;
  Shell_Frontend.show_message = nullptr;
  // The context is released before it is deleted; a failure is reported but does not stop the
  // shut-down.
  if (SDL_GL_MakeCurrent(mw.window, nullptr) != 0) shutdown_box("Release Of DC And RC Failed.");
  SDL_GL_DeleteContext(mw.gl);
  mw.gl = nullptr;
  SDL_DestroyWindow(mw.window);
  mw.window = nullptr;
  Ui_GLContext = nullptr;
  Ui_MainWindow = nullptr;
}

SDL_Window* MainWindow_SDLWindow() { return mw.window; }
// The reference is to static storage, so it stays valid for the whole run; the strings are empty
// until MainWindow_Create fills them.
const GLStrings& MainWindow_GLStrings() { return mw.gl_strings; }
