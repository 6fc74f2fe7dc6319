// The State menu, its keys and the message over the picture (see statemenu.h).
#include "frontend/statemenu.h"

#include <imgui.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "frontend/commands.h"
#include "frontend/keymap.h"
#include "frontend/mainwindow.h"
#include "frontend/ui.h"
#include "shell/bindings.h"
#include "shell/frameloop.h"
#include "shell/rewind.h"
#include "shell/rom.h"
#include "shell/savestate.h"
#include "shell/settings.h"

enum {
  MESSAGE_MS = 2000,  // how long a message stays
  THUMB_HEIGHT = 24,  // the slot pictures in the menus, in pixels (larger on hover)
};

// The slots as the menus show them, read when the State menu opens (not every frame).
struct SlotView {
  StateSlotInfo info;
  unsigned texture;
};
static SlotView slots[STATE_SLOTS];
static bool menu_drawn;      // the State menu was open in this frame
static bool menu_was_open;   // ... and in the one before

static std::string message;
static Uint32 message_until;

// Multiples of normal speed, 0 for unlimited. The speed commands carry an index into this table,
// not the speed: STATE_CMD_SPEED + 3 means 8x.
static const int speeds[] = {2, 3, 4, 8, 0};

// A new message replaces the one showing and restarts its time; nullptr or an empty text takes it
// away.
void StateMenu_ShowMessage(const char* text) {
  message = text ? text : "";
  message_until = SDL_GetTicks() + MESSAGE_MS;
  MainWindow_Invalidate();
}

static void refresh_slots() {
  for (int s = 0; s < STATE_SLOTS; s++) {
    SlotView& v = slots[s];
    State_ReadSlotInfo(s, v.info);
    // A slot that is no longer used keeps its old texture, which is why slot_row tests used as
    // well as texture.
    if (v.info.used && v.info.width > 0)
      Ui_UploadTexture(&v.texture, (const uint32_t*)v.info.thumbnail.data(), v.info.width, v.info.height, 1);
  }
}

// The slot textures are kept from one opening of the menu to the next and are given up here.
void StateMenu_Release() {
  for (SlotView& v : slots) Ui_DeleteTexture(&v.texture);
}

// Slots in key order: 1-9, then 0 (the digit row).
static int slot_at(int row) { return (row + 1) % STATE_SLOTS; }

static void slot_row(int slot, bool load, bool rom_running) {
  const SlotView& v = slots[slot];
  char label[96], when[32] = "empty";
  if (v.info.used) {
    time_t t = (time_t)v.info.saved_time;
    struct tm local;
    if (localtime_r(&t, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  }
  // ImGui does not show what follows ##; it only makes the item's ID distinct.
  snprintf(label, sizeof label, "Slot %d   %s##%s%d", slot, when, load ? "load" : "save", slot);
  char keys[16];
  snprintf(keys, sizeof keys, "%s+%d", load ? "ALT" : "CTRL", slot);
  // Every picture in a box of the widest screen's shape, so the labels line up.
  const float h = (float)THUMB_HEIGHT, box = h * 3 / 2;
  const float x0 = ImGui::GetCursorPosX();
  if (v.info.used && v.texture) {
    // A 240 x 160 picture becomes 36 x 24 and fills the box; a 160 x 144 one is about 26.7 wide
    // and moves in by about 4.7.
    const float w = h * (float)v.info.width / (float)v.info.height;
    ImGui::SetCursorPosX(x0 + (box - w) / 2);
    ImGui::Image((ImTextureID)(intptr_t)v.texture, ImVec2(w, h));
  } else {
    // Takes the same room as a picture, so the label of an empty slot starts at the same place.
    ImGui::Dummy(ImVec2(box, h));
  }
  ImGui::SameLine(x0 + box + ImGui::GetStyle().ItemSpacing.x);
  // Moves the label down to the middle of the picture's height.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - ImGui::GetTextLineHeight()) / 2);
  const bool enabled = rom_running && (!load || v.info.used);
  if (ImGui::MenuItem(label, keys, false, enabled))
    MainWindow_PostCommand(CMD_STATE_FIRST + (load ? STATE_CMD_LOAD : STATE_CMD_SAVE) + slot);
  // Tests the last item, the label, so it has to come directly after MenuItem. The tooltip shows
  // the picture at its full size.
  if (v.info.used && v.texture && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    ImGui::Image((ImTextureID)(intptr_t)v.texture, ImVec2((float)v.info.width, (float)v.info.height));
    ImGui::EndTooltip();
  }
}

void StateMenu_Items(bool rom_running) {
  // Must be called only while the State menu is open: the first call after a frame without it
  // reads the slots again, later ones reuse them.
  if (!menu_was_open) refresh_slots();
  menu_drawn = true;
  if (ImGui::BeginMenu("Save State", rom_running)) {
    for (int row = 0; row < STATE_SLOTS; row++) slot_row(slot_at(row), false, rom_running);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Load State", rom_running)) {
    for (int row = 0; row < STATE_SLOTS; row++) slot_row(slot_at(row), true, rom_running);
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem("Undo Load State", "CTRL+U", false, rom_running && State_CanUndo()))
    MainWindow_PostCommand(CMD_STATE_FIRST + STATE_CMD_UNDO);
  ImGui::Separator();
  const std::string rewind_key = "Hold " + Input_VKeyName(Input_Bindings[INPUT_REWIND].vkey);
  if (ImGui::MenuItem("Rewind", rewind_key.c_str(), Settings.rewind_enabled != 0))
    MainWindow_PostCommand(CMD_STATE_FIRST + STATE_CMD_REWIND_TOGGLE);
  const std::string advance_key = Input_VKeyName(Input_Bindings[INPUT_FRAME_ADVANCE].vkey);
  if (ImGui::MenuItem("Frame Advance", advance_key.c_str(), false, rom_running))
    MainWindow_PostCommand(CMD_STATE_FIRST + STATE_CMD_FRAME_ADVANCE);
  if (ImGui::BeginMenu("Fast Forward Speed")) {
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; i++) {
      char label[16];
      if (speeds[i])
        snprintf(label, sizeof label, "%dx", speeds[i]);
      else
        snprintf(label, sizeof label, "Unlimited");
      // The check mark compares against the speed in force, while the command posts the table
      // index that StateMenu_Run turns back into a speed.
      if (ImGui::MenuItem(label, nullptr, MainLoop_FastForwardSpeed() == speeds[i]))
        MainWindow_PostCommand(CMD_STATE_FIRST + STATE_CMD_SPEED + (int)i);
    }
    ImGui::EndMenu();
  }
}

// At the end of every frame of the bar: whether the menu stayed open.
static void menu_closed_check() {
  // Shifts this frame's flag into the last frame's. Once a frame passes without StateMenu_Items,
  // menu_was_open falls to false and the next opening refreshes the slots.
  menu_was_open = menu_drawn;
  menu_drawn = false;
}

int StateMenu_KeyCommand(int vkey, SDL_Keymod mod) {
  const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0, shift = (mod & KMOD_SHIFT) != 0;
  // Exactly one of CTRL and ALT must be held: equal flags mean neither or both. 0 tells the caller
  // that the key is not one of the menu's.
  if (shift || ctrl == alt) return 0;
  if (vkey >= VKEY_0 && vkey <= VKEY_0 + 9)
    return CMD_STATE_FIRST + (ctrl ? STATE_CMD_SAVE : STATE_CMD_LOAD) + (vkey - VKEY_0);
  if (ctrl && vkey == VKey_Letter('U')) return CMD_STATE_FIRST + STATE_CMD_UNDO;
  return 0;
}

// The command ranges are told apart by their offset from CMD_STATE_FIRST. Each branch may leave a
// text, which is shown at the end whether or not the action worked.
void StateMenu_Run(int command) {
  const int c = command - CMD_STATE_FIRST;
  std::string text;
  bool changed_machine = false;
  if (c >= STATE_CMD_SAVE && c < STATE_CMD_SAVE + STATE_SLOTS) {
    // Keys and pads post commands without the menu's greying out, so the check for a running
    // machine is repeated here.
    if (SystemMode == SYSTEM_NONE) return;
    State_SaveSlot(c - STATE_CMD_SAVE, text);
    // With both flags down, the next StateMenu_Items reads the slots again even if the menu has
    // stayed open.
    menu_was_open = menu_drawn = false;  // the slot's time and picture changed
  } else if (c >= STATE_CMD_LOAD && c < STATE_CMD_LOAD + STATE_SLOTS) {
    if (SystemMode == SYSTEM_NONE) return;
    // Stays false when the load fails, so the rewind history of the running game is kept.
    changed_machine = State_LoadSlot(c - STATE_CMD_LOAD, text) != 0;
  } else if (c == STATE_CMD_UNDO) {
    if (SystemMode == SYSTEM_NONE) return;
    changed_machine = State_UndoLoad(text) != 0;
  } else if (c == STATE_CMD_REWIND_TOGGLE) {
    Settings.rewind_enabled = !Settings.rewind_enabled;
    // Switching rewind off also drops the history recorded so far.
    if (!Settings.rewind_enabled) Rewind_Clear();
    Settings_Write();
    text = Settings.rewind_enabled ? "Rewind on" : "Rewind off";
  } else if (c == STATE_CMD_FRAME_ADVANCE) {
    MainLoop_FrameAdvance();
  } else if (c >= STATE_CMD_SPEED && c < STATE_CMD_SPEED + (int)(sizeof speeds / sizeof speeds[0])) {
    Settings.fast_forward_speed = speeds[c - STATE_CMD_SPEED];
    Settings_Write();
    text = Settings.fast_forward_speed ? "Fast forward: " + std::to_string(Settings.fast_forward_speed) + "x"
                                       : std::string("Fast forward: unlimited");
  }
  // A loaded state's picture shows at once, also while paused; the history before it
  // is another game's past now.
  if (changed_machine) {
    Rewind_Clear();
    MainLoop_PresentFinishedPicture();
  }
  if (!text.empty()) StateMenu_ShowMessage(text.c_str());
}

// Call once per frame, after the menu bar: it closes the frame for the menu flags before anything
// else, so that happens without a message too. True means a message was drawn.
bool StateMenu_DrawOverlay() {
  menu_closed_check();
  if (message.empty()) return false;
  const Uint32 now = SDL_GetTicks();
  // The signed difference survives the wrap of the 32-bit tick count: with an end at 0x100 and now
  // at 0xFFFFFF00 it is 512, so the message still has 512 ms to go.
  if ((int32_t)(message_until - now) <= 0) {
    message.clear();
    MainWindow_Invalidate();  // once more, without it
    return false;
  }
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 size = ImGui::CalcTextSize(message.c_str());
  const float pad = 6.0f;
  // Bottom left corner: the text starts 12 pixels in and ends 18 above the lower edge, and the box
  // reaches 6 pixels beyond it on each side.
  const ImVec2 at(pad * 2, display.y - size.y - pad * 3);
  draw->AddRectFilled(ImVec2(at.x - pad, at.y - pad), ImVec2(at.x + size.x + pad, at.y + size.y + pad),
                      IM_COL32(0, 0, 0, 190), 4.0f);
  draw->AddText(at, IM_COL32(255, 255, 255, 255), message.c_str());
  // Each drawing asks for the next one, so the end time is still checked while the frame loop is
  // paused.
  MainWindow_Invalidate();
  return true;
}
