// The Controls window: a row per action with its key and two controller inputs. A
// click on a cell listens for the next key (or pad input); Escape stops listening,
// Delete clears the cell. A binding that another action shares shows in red with the
// other action's name. OK (or Enter, or closing the window) keeps the bindings and
// writes the settings file; Cancel (or Escape) puts back those the window opened with.
#include "frontend/controlsdialog.h"

#include <cstring>
#include <string>

#include "frontend/gamepad.h"
#include "frontend/keymap.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"
#include "shell/bindings.h"
#include "shell/settings.h"

enum { DIALOG_WIDTH = 520, DIALOG_HEIGHT = 520 };
enum { COLUMN_KEY = 0, COLUMN_PAD1 = 1, COLUMN_PAD2 = 2 };

static ToolWindow* controls_window;
static InputBinding opened_with[INPUT_ACTION_COUNT];
static int listen_action = -1, listen_column = -1;
static bool cancelled;

static void stop_listening() {
  listen_action = listen_column = -1;
}

static bool key_hook(ToolWindow*, const SDL_KeyboardEvent* key) {
  if (listen_action < 0 || listen_column != COLUMN_KEY) return false;
  if (key->repeat) return true;
  if (key->keysym.sym == SDLK_ESCAPE) {
    stop_listening();
    return true;
  }
  int vkey = Keymap_ToVKey(key->keysym.sym);
  if (key->keysym.sym == SDLK_DELETE || key->keysym.sym == SDLK_BACKSPACE) vkey = 0;
  // A key the table has no code for can't be bound; keep listening.
  if (vkey == 0 && key->keysym.sym != SDLK_DELETE && key->keysym.sym != SDLK_BACKSPACE) return true;
  Input_Bindings[listen_action].vkey = vkey;
  stop_listening();
  return true;
}

static std::string cell_text(int action, int column) {
  const InputBinding& b = Input_Bindings[action];
  std::string text = column == COLUMN_KEY ? Input_VKeyName(b.vkey) : Input_PadName(b.pad[column - 1]);
  return text.empty() ? "-" : text;
}

static int cell_conflict(int action, int column) {
  return column == COLUMN_KEY ? Input_KeyConflict(action) : Input_PadConflict(action, column - 1);
}

static void cell(int action, int column, float width) {
  bool listening = listen_action == action && listen_column == column;
  int conflict = cell_conflict(action, column);
  std::string label = listening ? (column == COLUMN_KEY ? "Press a key..." : "Press a button...")
                                : cell_text(action, column);
  label += "##" + std::to_string(action) + "_" + std::to_string(column);
  if (conflict >= 0) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.65f, 0.15f, 0.15f, 1.0f));
  if (listening) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.2f, 0.45f, 0.7f, 1.0f));
  if (ImGui::Button(label.c_str(), ImVec2(width, 0))) {
    listen_action = action;
    listen_column = column;
    Gamepad_TakeLastPressed();  // only what is pressed from now on counts
  }
  if (listening) ImGui::PopStyleColor();
  if (conflict >= 0) {
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Also bound to %s", Input_ActionName(conflict));
  }
}

static void close_dialog(bool cancel) {
  cancelled = cancel;
  ToolWindow_Close(&controls_window);
}

static void draw(ToolWindow*) {
  // A pad input while listening to a pad cell binds it.
  int pad = Gamepad_TakeLastPressed();
  if (listen_action >= 0 && listen_column != COLUMN_KEY && pad != PAD_NONE) {
    Input_Bindings[listen_action].pad[listen_column - 1] = pad;
    stop_listening();
  }
  const float name_w = 130, cell_w = 118;
  ImGui::TextDisabled("Click a cell, then press the key or pad button. Delete clears it.");
  ImGui::Text("Game controllers connected: %d", Gamepad_Count());
  ImGui::Separator();
  ImGui::TextUnformatted("Action");
  ImGui::SameLine(name_w + 8);
  ImGui::TextUnformatted("Key");
  ImGui::SameLine(name_w + 8 + cell_w + 8);
  ImGui::TextUnformatted("Pad");
  ImGui::SameLine(name_w + 8 + 2 * (cell_w + 8));
  ImGui::TextUnformatted("Pad (second)");
  std::string conflicts;
  // The rows scroll when there are more actions than fit.
  float footer = 2 * ImGui::GetFrameHeightWithSpacing() + 24;
  ImGui::BeginChild("##rows", ImVec2(0, ImGui::GetContentRegionAvail().y - footer), false);
  for (int a = 0; a < INPUT_ACTION_COUNT; a++) {
    if (a == INPUT_FIRST_PROGRAM_KEY) ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(Input_ActionName(a));
    for (int c = COLUMN_KEY; c <= COLUMN_PAD2; c++) {
      ImGui::SameLine(name_w + c * (cell_w + 8));  // the child starts at the padding
      cell(a, c, cell_w);
      int other = cell_conflict(a, c);
      if (other > a && conflicts.size() < 400)
        conflicts += std::string(conflicts.empty() ? "" : ", ") + cell_text(a, c) + ": " + Input_ActionName(a) +
                     " and " + Input_ActionName(other);
    }
  }
  ImGui::EndChild();
  ImGui::Separator();
  if (!conflicts.empty())
    ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "Bound twice: %s", conflicts.c_str());
  else
    ImGui::TextDisabled("No binding is used twice.");

  ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeight() - 10);
  if (ImGui::Button("Reset to Defaults", ImVec2(140, 0))) {
    Input_ResetBindings();
    stop_listening();
  }
  ImGui::SameLine(ImGui::GetWindowWidth() - 2 * 84 - 16);
  bool listening = listen_action >= 0;
  if (ImGui::Button("OK", ImVec2(80, 0)) ||
      (!listening && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))) {
    close_dialog(false);
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(80, 0)) ||
      (!listening && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)))
    close_dialog(true);
}

static void closing(ToolWindow*) {
  stop_listening();
  if (cancelled)
    memcpy(Input_Bindings, opened_with, sizeof(Input_Bindings));
  else
    Settings_Write();
  cancelled = false;
}

void ControlsDialog_Open() {
  if (controls_window) {
    ToolWindow_Raise(controls_window);
    return;
  }
  memcpy(opened_with, Input_Bindings, sizeof(Input_Bindings));
  cancelled = false;
  stop_listening();
  static const ToolWindowDesc desc = {"Controls", DIALOG_WIDTH, DIALOG_HEIGHT, draw, nullptr, closing, 0, nullptr};
  if (ToolWindow_Open(&controls_window, &desc)) ToolWindow_SetKeyHook(controls_window, key_hook);
}
