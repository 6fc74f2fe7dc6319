/*
 * Shows the splash picture and the status, about, license and readme texts, each in its own tool
 * window whose static pointer is handed by address to ToolWindow_Open. An opening function passes
 * a static description naming the callbacks that draw, update and close the window. The text
 * windows share text_box for their scrolling content. The splash also owns a texture and the
 * status window a string, and both are given up in the window's closing callback.
 */
#include "frontend/infowindows.h"

#include <string>
#include <vector>

#include "frontend/mainwindow.h"
#include "frontend/resources.h"
#include "frontend/sysinfo.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"

enum { SPLASH_WIDTH = 720, SPLASH_HEIGHT = 405, SPLASH_SHOW_MS = 4000 };

// --- Splash screen ----------------------------------------------------------------

static ToolWindow* splash_window;
// Zero while there is no picture; splash_draw then draws no image.
static unsigned splash_texture;

static void splash_draw(ToolWindow* w) {
  if (splash_texture)
    ImGui::Image((ImTextureID)(intptr_t)splash_texture, ImVec2(SPLASH_WIDTH, SPLASH_HEIGHT));
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    ToolWindow_Close(&splash_window);
  (void)w;
}

static void splash_update(ToolWindow* w) {
  // Kept above the main window, which is resized (and may be restacked) as a ROM loads.
  if (SDL_GetTicks() - ToolWindow_OpenedAtMs(w) < 500) SDL_RaiseWindow(ToolWindow_SDLWindow(w));
  // Elapsed time is counted from the window's own opening, so a splash shown again gets its full
  // 4000 ms.
  if (SDL_GetTicks() - ToolWindow_OpenedAtMs(w) >= SPLASH_SHOW_MS) ToolWindow_Close(&splash_window);
}

// The click, the time limit and Splash_Close all close through ToolWindow_Close, so the texture is
// freed in this callback instead of in each of them.
static void splash_closing(ToolWindow*) { Ui_DeleteTexture(&splash_texture); }

void Splash_Close() { ToolWindow_Close(&splash_window); }

void Splash_Show() {
  // A second call must stop here: uploading again would work on the texture the open splash is
  // still using.
  if (splash_window) return;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  // The picture is fetched first, so no empty window opens when there is none.
  if (!Resources_SplashPixels(&pixels, &width, &height)) return;
  static const ToolWindowDesc desc = {"Brindlecast v0.1.0", SPLASH_WIDTH, SPLASH_HEIGHT, splash_draw,
                                      splash_update, splash_closing,
                                      TOOLWINDOW_BORDERLESS | TOOLWINDOW_CENTERED | TOOLWINDOW_NO_PADDING |
                                          TOOLWINDOW_NO_FOCUS,
                                      nullptr};
  if (!ToolWindow_Open(&splash_window, &desc)) return;
  // Uploaded only once the window is open, so a failed opening leaves no texture behind.
  Ui_UploadTexture(&splash_texture, pixels.data(), width, height, 0);
}


// --- Text windows -----------------------------------------------------------------

// A read-only text box with a border and a vertical scroll bar.
static void text_box(const char* id, const char* text, float x, float y, float width, float height,
                     int font) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::PushFont(Ui_Font(font));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.06f, 0.06f, 0.07f, 1.0f));
  // EndChild has to follow whatever BeginChild returns, and the pushed colour and font are popped
  // in reverse order; ImGui's stacks would be unbalanced otherwise.
  ImGui::BeginChild(id, ImVec2(width, height), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
  // A wrap position of 0 wraps at the right edge of the child, so long lines need no horizontal
  // scrolling.
  ImGui::PushTextWrapPos(0.0f);
  // Drawn without format processing, so a percent sign in the text is harmless.
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

static ToolWindow* status_window;
// Read on each draw of the status window, so it has to keep its contents while that window is
// open.
static std::string status_text;

static void status_draw(ToolWindow*) { text_box("##status", status_text.c_str(), 2, 2, 590, 370, UI_FONT_MONO); }
static void status_closing(ToolWindow*) { status_text.clear(); }

void SystemStatus_Open() {
  // An open window is only brought forward; its report stays the one made when it was opened.
  if (status_window) {
    ToolWindow_Raise(status_window);
    return;
  }
  // Built once per opening, so reopening shows fresh facts.
  SystemStatusInput input;
  input.gl = MainWindow_GLStrings();
  const char* video = SDL_GetCurrentVideoDriver();
  const char* audio = SDL_GetCurrentAudioDriver();
  // SDL returns null when no driver is initialised; the report then gets an empty string.
  input.video_driver = video ? video : "";
  input.audio_driver = audio ? audio : "";
  status_text = SystemStatus_Report(input);
  static const ToolWindowDesc desc = {"System Status", 600, 405, status_draw, nullptr, status_closing,
                                      TOOLWINDOW_NO_PADDING, nullptr};
  ToolWindow_Open(&status_window, &desc);
}

static ToolWindow* about_window;

static void about_draw(ToolWindow*) {
  const char* title = "Brindlecast v0.1.0";
  ImGui::PushFont(Ui_Font(UI_FONT_TITLE));
  // Centred in its 220 x 30 box at (192, 5), underlined.
  ImVec2 size = ImGui::CalcTextSize(title);
  // A title measuring 160 x 20 starts at x = 192 + 30 = 222 and y = 5 + 5 = 10.
  float x = 192 + (220 - size.x) * 0.5f, y = 5 + (30 - size.y) * 0.5f;
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::TextUnformatted(title);
  ImVec2 origin = ImGui::GetWindowPos();
  // The cursor position is relative to the window but the draw list takes screen coordinates, so
  // the window's origin is added.
  float underline_y = origin.y + y + size.y;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x + x, underline_y),
                                      ImVec2(origin.x + x + size.x, underline_y),
                                      ImGui::GetColorU32(ImGuiCol_Text), 1.5f);
  ImGui::PopFont();
  text_box("##about", Resources_AboutText(), 2, 40, 590, 500, UI_FONT_NORMAL);
}

void About_Open() {
  static const ToolWindowDesc desc = {"About", 600, 575, about_draw, nullptr, nullptr, TOOLWINDOW_NO_PADDING,
                                      nullptr};
  ToolWindow_Open(&about_window, &desc);
}

static ToolWindow* license_window;
static void license_draw(ToolWindow*) {
  text_box("##license", Resources_LicenseText(), 2, 2, 590, 530, UI_FONT_NORMAL);
}

void License_Open() {
  static const ToolWindowDesc desc = {"License", 600, 565, license_draw, nullptr, nullptr,
                                      TOOLWINDOW_NO_PADDING, nullptr};
  ToolWindow_Open(&license_window, &desc);
}

static ToolWindow* readme_window;
static void readme_draw(ToolWindow*) {
  text_box("##readme", Resources_ReadmeText(), 2, 2, 590, 530, UI_FONT_NORMAL);
}

void Readme_Open() {
  static const ToolWindowDesc desc = {"Readme", 600, 565, readme_draw, nullptr, nullptr,
                                      TOOLWINDOW_NO_PADDING, nullptr};
  ToolWindow_Open(&readme_window, &desc);
}
