// The GBA debugger windows on the front end's tool windows. Each draws its view's
// contents and turns its controls, clicks and keys into the view's operations; the
// contents are rewritten only on those events and on focus.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "debugger/view_gba.h"
#include "debugger/window_common.h"
#include "debugger/windows.h"
#include "frontend/ui.h"

namespace {

// The cast drops the fraction, so a wheel movement of 0.5 gives 0 and does nothing; fractions are
// not carried to the next frame.
int WheelNotches() { return static_cast<int>(ImGui::GetIO().MouseWheel); }
// Works only for a tool window whose user pointer is its DebugWindow; the draw functions use it to
// reach their own textures and width.
DebugWindow* Self(ToolWindow* tw) { return static_cast<DebugWindow*>(ToolWindow_User(tw)); }
DebugWindow Window(const char* title, int width, int height, ToolWindowFn draw, void (*reset)(),
                   void (*refresh)()) {
  // Filled by position, so the values must stay in the order DebugWindow declares its members. The
  // draw function is given twice, inside the tool window's description and again beside it.
  return {{title, width, height, draw, nullptr, nullptr, TOOLWINDOW_NO_PADDING, nullptr},
          draw,
          reset,
          refresh,
          nullptr,
          false,
          {}};
}

// ---------------------------------------------------------------------------------
// Disassembly

void DisasmDraw(ToolWindow*) {
  GBA_DisasmContent& v = Debug_GBADisasmView;
  // Set by each control or key that runs an operation, so that the click test at the end does not
  // refresh the view a second time for the same event.
  bool acted = false;
  // Both lists are drawn before the controls are handled, so the result of a step or scroll shows
  // on the next draw.
  Debug_Lines("##code", v.code, v.selected, 4, 4, 420, 492, 1.0f);
  Debug_Lines("##regs", v.registers, -1, 430, 4, 166, 356, 1.0f);
  Ui_GroupBox("CPU mode", 430, 364, 166, 82);
  static const char* const kModes[3] = {"Auto", "Arm", "Thumb"};
  for (int m = 0; m < 3; m++) {
    ImGui::SetCursorPos(ImVec2(440, 384 + 19 * m));
    // The button's index is itself the mode value: 0 is Auto, 1 Arm and 2 Thumb, so reordering the
    // names would change what each one selects.
    if (ImGui::RadioButton(kModes[m], Debug_GBADisasmMode == m)) Debug_GBADisasmSetMode(m), acted = true;
  }
  ImGui::SetCursorPos(ImVec2(430, 456));
  bool step = ImGui::Button("Step F7", ImVec2(166, 36));
  // The false turns key repeat off: holding F7 steps once, while the arrow keys below repeat when
  // held.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_F7, false)) step = true;
  if (step) Debug_GBADisasmStep(), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_UP)) Debug_GBADisasmScroll(-1), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_DOWN)) Debug_GBADisasmScroll(1), acted = true;
  // The wheel operation takes 120 units to a notch, so two notches up arrive as 240.
  if (int n = WheelNotches()) Debug_GBADisasmWheel(n * 120), acted = true;
  if (!acted && DebugWindow_Clicked()) Debug_GBADisasmRefresh();
}

// The size has to match the fixed positions in DisasmDraw: the registers end at 430 + 166 = 596
// and the code at 4 + 492 = 496, which leaves a margin of 4 inside 600 by 500.
DebugWindow disasm_window =
    Window("Disassembly", 600, 500, DisasmDraw, Debug_GBADisasmReset, Debug_GBADisasmRefresh);

// ---------------------------------------------------------------------------------
// Memory viewer

std::string mem_goto = "00000000";

// The edit box has its own text apart from the view, so both are put back together.
void MemReset() {
  Debug_GBAMemViewReset();
  mem_goto = "00000000";
}

// The edit box shows the new address, and its change moves the dump.
void MemShow(const std::string& text) {
  // While an edit box is active ImGui works on its own copy of the text and would write that back
  // over the new address, so the box loses the focus first.
  ImGui::ClearActiveID();
  mem_goto = text;
  Debug_GBAMemViewGoTo(mem_goto);
}

void MemDraw(ToolWindow* tw) {
  bool acted = false;
  ImGui::SetCursorPos(ImVec2(8, 8));
  ImGui::TextUnformatted("Go to:");
  if (Debug_HexEdit("##goto", &mem_goto, 8, 56, 6, 90)) Debug_GBAMemViewGoTo(mem_goto), acted = true;
  static const int kWidths[3] = {8, 16, 32};
  static const char* const kNames[3] = {"8 bit", "16 bit", "32 bit"};
  for (int i = 0; i < 3; i++) {
    ImGui::SetCursorPos(ImVec2(170 + 72 * i, 6));
    // The view keeps the unit size in bits, not the button's index, hence the comparison with
    // kWidths.
    if (ImGui::RadioButton(kNames[i], Debug_GBAMemViewWidth == kWidths[i])) {
      Debug_GBAMemViewSetWidth(kWidths[i]);
      // The window width is asked for only after the view has its new unit size, because the call
      // takes no argument.
      DebugWindow_SetWidth(Self(tw), Debug_GBAMemViewWindowWidth());
      acted = true;
    }
  }
  // The view returns the moved address as text; MemShow puts it in the box and then goes there,
  // which keeps box and dump in step.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_UP)) MemShow(Debug_GBAMemViewMove(-1)), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_DOWN)) MemShow(Debug_GBAMemViewMove(1)), acted = true;
  if (int n = WheelNotches()) MemShow(Debug_GBAMemViewWheel(n * 120)), acted = true;
  if (!acted && DebugWindow_Clicked()) Debug_GBAMemViewRefresh();
  // Drawn last, so it follows whatever the controls did in this frame. The width leaves 4 on
  // either side: a window of 610 gives a list of 602.
  Debug_Lines("##dump", Debug_GBAMemViewLines, -1, 4, 34, ImGui::GetWindowWidth() - 8, 240);
}

DebugWindow mem_window = Window("Memory Viewer", 610, 315, MemDraw, MemReset, Debug_GBAMemViewRefresh);

// ---------------------------------------------------------------------------------
// I/O viewer

void IODraw(ToolWindow*) {
  bool acted = false;
  ImGui::SetCursorPos(ImVec2(4, 4));
  if (ImGui::BeginTabBar("##tabs")) {
    for (int tab = 0; tab < GBA_IOVIEW_TABS; tab++) {
      if (ImGui::BeginTabItem(Debug_GBAIOViewTabNames[tab])) {
        // BeginTabItem is true on each frame for the selected tab, so this comparison limits the
        // refresh to the frame in which the tab changes.
        if (Debug_GBAIOViewTab != tab) {
          Debug_GBAIOViewTab = tab;
          Debug_GBAIOViewRefresh();
          acted = true;
        }
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  if (!acted && DebugWindow_Clicked()) Debug_GBAIOViewRefresh();
  // The backgrounds' controls fill two columns; scrolling and affine registers the third.
  static const std::vector<std::string> kNoStarts, kBackgroundStarts = {"BG scroll"};
  // Comes after the tab bar, so the groups and the column break both belong to the tab selected in
  // this frame.
  Debug_Groups("##io", Debug_GBAIOViewGroups, 2, 30, 496, 328,
               Debug_GBAIOViewTab == 1 ? kBackgroundStarts : kNoStarts);
}

DebugWindow io_window = Window("I/O Viewer", 500, 360, IODraw, Debug_GBAIOViewReset, Debug_GBAIOViewRefresh);

// ---------------------------------------------------------------------------------
// Palette viewer

void PalDraw(ToolWindow* tw) {
  GBA_PalViewState& v = Debug_GBAPalView;
  bool acted = false;
  static const char* const kSides[2] = {"Background", "Sprite"};
  for (int side = 0; side < 2; side++) {
    // x is the picture's left edge and the box starts 8 before it: the boxes span 4 to 181 and 189
    // to 366.
    float x = side ? 197 : 12;
    Ui_GroupBox(kSides[side], x - 8, 2, 177, 190);
    int px, py;
    if (Debug_Picture(side ? "##obj" : "##bg", &Self(tw)->textures[side], v.grids[side], x, 23, 1.0f, &px,
                      &py)) {
      // px and py are uninitialised until Debug_Picture reports a click, so they are read only
      // here.
      Debug_GBAPalViewClick(side, px, py);
      acted = true;
    }
  }
  if (!acted && DebugWindow_Clicked()) Debug_GBAPalViewRefresh();
  Debug_Lines("##values", v.lines, -1, 4, 198, 367, 66);
}

DebugWindow pal_window =
    Window("Palette Viewer", 375, 270, PalDraw, Debug_GBAPalViewReset, Debug_GBAPalViewRefresh);

// ---------------------------------------------------------------------------------
// Sprite viewer

void SprDraw(ToolWindow* tw) {
  GBA_SprViewState& v = Debug_GBASprView;
  bool acted = false;
  if (Debug_NumberEdit("##number", &v.number_text, 6, 6, 44)) {
    Debug_GBASprViewNumberChanged(v.number_text);
    acted = true;
  }
  // The scroll bar moves a copy; v.entry itself changes through Debug_GBASprViewSetEntry, which
  // gets the chance to update the rest of the view with it.
  int entry = v.entry;
  if (Debug_ScrollBar("##entry", &entry, 0, 127, 1, 54, 6, 110))
    Debug_GBASprViewSetEntry(entry), acted = true;
  // No limit is applied here: Page Up from entry 3 asks for -5, and Page Down from 125 asks for
  // 133.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEUP)) Debug_GBASprViewSetEntry(v.entry - 8), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEDOWN)) Debug_GBASprViewSetEntry(v.entry + 8), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_HOME)) Debug_GBASprViewSetEntry(0), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_END)) Debug_GBASprViewSetEntry(127), acted = true;
  // This view takes plain notches, unlike the code list and the memory dump, which take 120 for
  // each.
  if (int n = WheelNotches()) Debug_GBASprViewWheel(n), acted = true;
  if (!acted && DebugWindow_Clicked()) Debug_GBASprViewRefresh();
  Debug_TextBox("##text", v.text, 6, 34, 158, 215);
  Debug_Picture("##sprite", &Self(tw)->textures[0], v.picture, 170, 6);
}

DebugWindow spr_window =
    Window("Sprite Viewer", 305, 255, SprDraw, Debug_GBASprViewReset, Debug_GBASprViewRefresh);

// ---------------------------------------------------------------------------------
// Map viewer

void MapDraw(ToolWindow* tw) {
  GBA_MapViewState& v = Debug_GBAMapView;
  unsigned* textures = Self(tw)->textures;
  int px, py;
  if (Debug_Picture("##view", &textures[0], v.view, 6, 6, 1.0f, &px, &py)) Debug_GBAMapViewClick(px, py);
  // Copied after the picture's click is handled, so the bars start from the scroll position that
  // click left.
  int sx = v.scroll_x, sy = v.scroll_y;
  // The first argument names the axis: 0 is horizontal and 1 vertical.
  if (Debug_ScrollBar("##h", &sx, 0, v.scroll_max_x, 8, 6, 264, 256)) Debug_GBAMapViewScrollTo(0, sx);
  if (Debug_ScrollBar("##v", &sy, 0, v.scroll_max_y, 8, 264, 6, 256, true)) Debug_GBAMapViewScrollTo(1, sy);

  Ui_GroupBox("Layer", 290, 2, 186, 98);
  for (int layer = 0; layer < 4; layer++) {
    ImGui::SetCursorPos(ImVec2(300, 22 + 19 * layer));
    // BeginDisabled takes true to disable, hence the negation. It is called for every layer so
    // that it always pairs with EndDisabled.
    ImGui::BeginDisabled(!v.layer_enabled[layer]);
    char name[16];
    // The longest name, "Background 3", needs 13 bytes with its terminator. The differing names
    // also give each button its own ImGui id.
    snprintf(name, sizeof name, "Background %d", layer);
    if (ImGui::RadioButton(name, v.layer == layer)) Debug_GBAMapViewSelectLayer(layer);
    ImGui::EndDisabled();
  }
  Debug_TextBox("##description", v.description, 290, 106, 186, 104);
  Debug_Picture("##tile", &textures[1], v.tile, 290, 218);
  Debug_TextBox("##tiletext", v.tile_text, 360, 218, 116, 64);
}

DebugWindow map_window =
    Window("Map Viewer", 482, 313, MapDraw, Debug_GBAMapViewReset, Debug_GBAMapViewRefresh);

// ---------------------------------------------------------------------------------
// Tile viewer

void TileDraw(ToolWindow* tw) {
  GBA_TileViewState& v = Debug_GBATileView;
  unsigned* textures = Self(tw)->textures;
  int px, py;
  if (Debug_Picture("##overview", &textures[0], v.overview, 6, 6, 1.0f, &px, &py))
    Debug_GBATileViewClick(px, py);

  Ui_GroupBox("Character Base Block", 270, 2, 192, 134);
  static const char* const kBases[6] = {"0x06000000 - BG", "0x06004000 - BG",     "0x06008000 - BG",
                                        "0x0600C000 - BG", "0x06010000 - OBJ/BG", "0x06014000 - (OBJ)"};
  for (int i = 0; i < 6; i++) {
    ImGui::SetCursorPos(ImVec2(280, 22 + 18 * i));
    // Matches by address, not index, so kBases must list its labels in the order of
    // Debug_GBATileViewBases.
    if (ImGui::RadioButton(kBases[i], v.base == Debug_GBATileViewBases[i]))
      Debug_GBATileViewSetBase(Debug_GBATileViewBases[i]);
  }
  Ui_GroupBox("Colors", 270, 140, 192, 42);
  ImGui::SetCursorPos(ImVec2(280, 160));
  if (ImGui::RadioButton("16", v.colors == 16)) Debug_GBATileViewSetColors(16);
  ImGui::SetCursorPos(ImVec2(340, 160));
  if (ImGui::RadioButton("256", v.colors == 256)) Debug_GBATileViewSetColors(256);

  Debug_Picture("##tile", &textures[1], v.tile, 270, 188);
  Debug_TextBox("##text", v.text, 340, 188, 122, 64);
  ImGui::SetCursorPos(ImVec2(270, 266));
  ImGui::TextUnformatted("Pal");
  int palette = v.palette;
  if (Debug_ScrollBar("##palette", &palette, 0, 15, 1, 300, 264, 162)) Debug_GBATileViewSetPalette(palette);
  // As in the sprite viewer, the sum is passed on unlimited: Page Down from palette 14 asks for
  // 18.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEUP)) Debug_GBATileViewSetPalette(v.palette - 4);
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEDOWN)) Debug_GBATileViewSetPalette(v.palette + 4);
  if (ImGui::IsKeyPressed(SDL_SCANCODE_HOME)) Debug_GBATileViewSetPalette(0);
  if (ImGui::IsKeyPressed(SDL_SCANCODE_END)) Debug_GBATileViewSetPalette(15);
}

DebugWindow tile_window =
    Window("Tile Viewer", 467, 298, TileDraw, Debug_GBATileViewReset, Debug_GBATileViewRefresh);

}  // namespace

void Debugger_OpenGBADisassembly() { DebugWindow_Open(&disasm_window); }
void Debugger_OpenGBAMemory() { DebugWindow_Open(&mem_window); }
void Debugger_OpenGBAIO() { DebugWindow_Open(&io_window); }
void Debugger_OpenGBAPalette() { DebugWindow_Open(&pal_window); }
void Debugger_OpenGBASprites() { DebugWindow_Open(&spr_window); }
void Debugger_OpenGBAMap() { DebugWindow_Open(&map_window); }
void Debugger_OpenGBATiles() { DebugWindow_Open(&tile_window); }

void Debugger_CloseGBAWindows() {
  // A new window has to be added to this list, or Debugger_CloseAll would leave it open. Whether a
  // window is open is not checked here.
  for (DebugWindow* w :
       {&disasm_window, &mem_window, &io_window, &pal_window, &spr_window, &map_window, &tile_window})
    DebugWindow_Close(w);
}
