#include "frontend/messagebox.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/infowindows.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"
#include "shell/frameloop.h"

namespace {

struct BoxState {
  std::string text;
  int kind;
  bool done;
};
void draw_box(ToolWindow* w) {
  BoxState& box = *static_cast<BoxState*>(ToolWindow_User(w));
  ImVec2 area = ImGui::GetContentRegionAvail();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 at = ImGui::GetCursorScreenPos();
  static const ImU32 colours[] = {IM_COL32(60, 120, 220, 255), IM_COL32(230, 170, 30, 255),
                                  IM_COL32(210, 50, 50, 255)};
  static const char* const marks[] = {"i", "!", "x"};
  int k = box.kind >= 0 && box.kind <= 2 ? box.kind : 0;
  draw->AddCircleFilled(ImVec2(at.x + 16, at.y + 16), 14, colours[k]);
  ImVec2 mark = ImGui::CalcTextSize(marks[k]);
  draw->AddText(ImVec2(at.x + 16 - mark.x / 2, at.y + 16 - mark.y / 2), IM_COL32_WHITE, marks[k]);

  ImGui::SetCursorScreenPos(ImVec2(at.x + 44, at.y));
  float button_h = ImGui::GetFrameHeightWithSpacing() + 6;
  ImGui::BeginChild("##text", ImVec2(area.x - 44, area.y - button_h), false);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(box.text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::EndChild();

  float button_w = 88;
  ImGui::SetCursorPos(ImVec2((ImGui::GetWindowWidth() - button_w) / 2, ImGui::GetWindowHeight() - button_h));
  if (ImGui::Button("OK", ImVec2(button_w, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    box.done = true;
}

// A size that fits most texts without scrolling; long ones scroll.
void box_size(const std::string& text, int* width, int* height) {
  int lines = 1, longest = 0, column = 0;
  for (char c : text) {
    if (c == '\n') {
      lines++;
      column = 0;
    } else if (c != '\r') {
      longest = std::max(longest, ++column);
    }
  }
  *width = std::clamp(longest * 8 + 80, 320, 640);
  int wrapped = lines + longest * 8 / 560;  // lines wrapped in the widest box
  *height = std::clamp(wrapped * 18 + 70, 120, 600);
}

}  // namespace

// Our own box whenever the program's windows are up: its event loop is ours, so the
// title keeps counting while it is open. SDL's box runs a loop of its own (the X11 one
// wherever the X server has the core fonts it draws with), and is kept for when there
// is no window yet, or ours could not open.
static bool show_own_box(const char* text, const char* caption, int kind) {
  if (!Ui_GLContext) return false;
  BoxState box = {text ? text : "", kind, false};
  int width, height;
  box_size(box.text, &width, &height);
  ToolWindowDesc desc = {caption, width, height, draw_box, nullptr, nullptr, TOOLWINDOW_CENTERED, &box};
  ToolWindow* window = nullptr;
  if (!ToolWindow_Open(&window, &desc)) return false;
  ToolWindow_RunModal(&window, &box.done);
  ToolWindow_Close(&window);
  return true;
}

static void show_box(const char* text, const char* caption, int kind, SDL_Window* owner) {
  if (show_own_box(text, caption, kind)) return;
  Uint32 flags = kind == MESSAGEBOX_ERROR     ? SDL_MESSAGEBOX_ERROR
                 : kind == MESSAGEBOX_WARNING ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, caption, text, owner) == 0) return;
  fprintf(stderr, "[%s] %s\n", caption, text);  // no window at all yet (or any more)
}

void MessageBox_Show(const char* text, const char* caption, int kind, SDL_Window* owner) {
  // The splash screen stays on top of every window; the box must not be hidden under it
  // (a ROM given at start-up that fails to load shows its box while the splash is up).
  Splash_Close();
  MainLoop_BoxOpened();
  show_box(text, caption, kind, owner);
  MainLoop_BoxClosed();
}
