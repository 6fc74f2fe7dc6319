// The GB debugger windows and the SGB viewer on the front end's tool windows. Each
// draws its view's contents and turns its controls, clicks and keys into the view's
// operations; the contents are rewritten only on those events and on focus.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "debugger/view_gb.h"
#include "debugger/window_common.h"
#include "debugger/windows.h"
#include "frontend/ui.h"

namespace {

// Lays out eight debugger windows and ties their controls to the GB and SGB views. Each has a
// static DebugWindow record, which the shared code opens, resets, refreshes on focus and closes. A
// draw function runs each frame: it shows the view's current pictures and texts, passes edits,
// keys, wheel and clicks on to the view, and otherwise lets a plain click refresh the contents.
// Contents changed after a control was drawn appear in it on the next frame.
int WheelNotches() { return static_cast<int>(ImGui::GetIO().MouseWheel); }
// Works only for windows opened through DebugWindow_Open, which stores the record as the tool
// window's user pointer.
DebugWindow* Self(ToolWindow* tw) { return static_cast<DebugWindow*>(ToolWindow_User(tw)); }
// Fills the record by position, so the order must follow DebugWindow and ToolWindowDesc. The null
// callbacks and user pointer of the description are set by DebugWindow_Open, which also puts its
// own wrapper in place of the description's draw; the texture slots start at zero.
DebugWindow Window(const char* title, int width, int height, ToolWindowFn draw, void (*reset)(),
                   void (*refresh)()) {
  return {{title, width, height, draw, nullptr, nullptr, TOOLWINDOW_NO_PADDING, nullptr},
          draw,
          reset,
          refresh,
          nullptr,
          false,
          {}};
}
// DebugWindow_Open calls reset without a null test, so a window with nothing to reset still needs
// a function. The disassembly and I/O windows use it and keep their view state from one opening to
// the next.
void NoReset() {}

// ---------------------------------------------------------------------------------
// Disassembly

void DisasmDraw(ToolWindow*) {
  GB_DisasmViewState& v = Debug_GBDisasmView;
  // The lists go out before the step below is handled, so the new position shows in the next
  // frame.
  Debug_Lines("##code", v.code, v.code_selected, 4, 4, 236, 492, 1.0f);
  Debug_Lines("##regs", v.registers, -1, 244, 4, 102, 148, 1.0f);
  Debug_Lines("##stack", v.stack, v.stack_selected, 244, 156, 102, 292, 1.0f);
  ImGui::SetCursorPos(ImVec2(244, 460));
  bool step = ImGui::Button("Step F7", ImVec2(102, 32));
  // The false turns key repeat off: holding F7 down steps once.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_F7, false)) step = true;
  // A step takes the place of the click refresh, so both never run in the same frame.
  if (step)
    Debug_GBDisasmStep();
  else if (DebugWindow_Clicked())
    Debug_GBDisasmRefresh();
}

DebugWindow disasm_window = Window("Disassembly", 350, 500, DisasmDraw, NoReset, Debug_GBDisasmRefresh);

// ---------------------------------------------------------------------------------
// Memory viewer

std::string mem_goto = "0000";

// The text of the box is kept here, outside the view's state, so it has to be put back together
// with the view.
void MemReset() {
  Debug_GBMemViewReset();
  mem_goto = "0000";
}

void MemMove(int lines) {
  ImGui::ClearActiveID();  // the box shows the new address even while it has the cursor
  // The view returns the new address as text, and that same text goes into the box and back to the
  // view, so the box and the dump can't name different addresses.
  mem_goto = Debug_GBMemViewMove(lines);
  Debug_GBMemViewGoTo(mem_goto);
}

void MemDraw(ToolWindow* tw) {
  GB_MemViewState& v = Debug_GBMemView;
  // Set by whichever control acts, so that its click or key doesn't cause another refresh at the
  // end.
  bool acted = false;
  ImGui::SetCursorPos(ImVec2(8, 8));
  ImGui::TextUnformatted("Go to:");
  // The view follows each change of the text as it is typed, without waiting for Enter, so it also
  // gets half-typed addresses.
  if (Debug_HexEdit("##goto", &mem_goto, 4, 56, 6, 60)) {
    Debug_GBMemViewGoTo(mem_goto);
    acted = true;
  }
  ImGui::SetCursorPos(ImVec2(140, 6));
  if (ImGui::RadioButton("8 bit", !v.mode16)) {
    // The mode is set before the width is asked for, because the width function takes no argument
    // and goes by the view's state.
    Debug_GBMemViewSetMode16(false);
    DebugWindow_SetWidth(Self(tw), Debug_GBMemViewWindowWidth());
    acted = true;
  }
  ImGui::SetCursorPos(ImVec2(210, 6));
  if (ImGui::RadioButton("16 bit", v.mode16)) {
    Debug_GBMemViewSetMode16(true);
    DebugWindow_SetWidth(Self(tw), Debug_GBMemViewWindowWidth());
    acted = true;
  }
  if (ImGui::IsKeyPressed(SDL_SCANCODE_UP)) MemMove(-1), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_DOWN)) MemMove(1), acted = true;
  // Rolling the wheel up is positive in ImGui and has to move to lower addresses, hence the minus.
  // Fractions are cut off, so half a notch gives 0 and no move.
  if (int n = WheelNotches()) MemMove(-n), acted = true;
  if (!acted && DebugWindow_Clicked()) Debug_GBMemViewRefresh();
  // Drawn last, so a move made above shows in this same frame. The list follows the window's
  // width, leaving 4 pixels on either side.
  Debug_Lines("##dump", v.lines, -1, 4, 34, ImGui::GetWindowWidth() - 8, 240);
}

DebugWindow mem_window = Window("Memory Viewer", 650, 315, MemDraw, MemReset, Debug_GBMemViewRefresh);

// ---------------------------------------------------------------------------------
// I/O viewer

void IODraw(ToolWindow*) {
  // The refresh comes before the groups are copied, so a click shows current values at once.
  if (DebugWindow_Clicked()) Debug_GBIOViewRefresh();
  // Four columns of related groups.
  static const char* const kOrder[] = {"Screen",        "GB Palettes",   "GBC Palettes",  "GBC DMA",
                                       "Other",         "IRQs",          "CPU Speed",     "Snd Channel 1",
                                       "Snd Channel 2", "Snd Channel 3", "Snd Channel 4", "Snd Control",
                                       "DMA Info.",     "MBC",           "Clocks"};
  // The view's groups are copied in the order of kOrder. A title without a matching group is
  // skipped, and a group whose title isn't listed doesn't appear, so a new group must be added to
  // the list as well.
  std::vector<DebugGroup> ordered;
  for (const char* title : kOrder)
    for (const DebugGroup& g : Debug_GBIOViewGroups)
      if (g.title == title) ordered.push_back(g);
  // The first group starts a column by itself and the three titles start one each, which makes the
  // four. A title changed in the view must be changed here too, or its column break is lost.
  Debug_Groups("##io", ordered, 2, 2, 561, 394, {"Other", "Snd Channel 1", "Snd Control"});
}

DebugWindow io_window = Window("I/O Viewer", 565, 398, IODraw, NoReset, Debug_GBIOViewRefresh);

// ---------------------------------------------------------------------------------
// Palette viewer

void PalDraw(ToolWindow* tw) {
  GB_PalViewState& v = Debug_GBPalView;
  bool acted = false;
  static const char* const kSides[2] = {"Background", "Sprite"};
  for (int side = 0; side < 2; side++) {
    // The two sides stand 106 pixels apart, at 6 and 112.
    float x = 6 + side * 106;
    Ui_GroupBox(kSides[side], x, 4, 100, 192);
    int px, py;
    // Each side has its own texture slot and id, so the two pictures don't overwrite each other.
    // px and py hold a position only when the call returns true.
    if (Debug_Picture(side ? "##obj" : "##bg", &Self(tw)->textures[side], v.grids[side], x + 9, 26, 1.0f, &px,
                      &py)) {
      Debug_GBPalViewClick(side, px, py);
      acted = true;
    }
  }
  // A click on a colour has been handled above; this catches clicks elsewhere in the window.
  if (!acted && DebugWindow_Clicked()) Debug_GBPalViewRefresh();
  Debug_Lines("##values", v.lines, -1, 6, 202, 206, 60);
}

DebugWindow pal_window =
    Window("Palette Viewer", 218, 270, PalDraw, Debug_GBPalViewReset, Debug_GBPalViewRefresh);

// ---------------------------------------------------------------------------------
// Sprite viewer

void SprDraw(ToolWindow* tw) {
  GB_SprViewState& v = Debug_GBSprView;
  bool acted = false;
  if (Debug_NumberEdit("##number", &v.number_text, 6, 6, 44)) {
    Debug_GBSprViewNumberChanged(v.number_text);
    acted = true;
  }
  // The scroll bar writes to the int it is given. With a copy, the view's entry changes only
  // through Debug_GBSprViewSetEntry.
  int entry = v.entry;
  if (Debug_ScrollBar("##entry", &entry, 0, 39, 1, 54, 6, 110)) {
    Debug_GBSprViewSetEntry(entry);
    acted = true;
  }
  // The page keys and the wheel pass the sum on as it is, unlike the scroll bar, which clamps to
  // 0-39 first.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEUP)) Debug_GBSprViewSetEntry(v.entry - 4), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEDOWN)) Debug_GBSprViewSetEntry(v.entry + 4), acted = true;
  if (int n = WheelNotches()) Debug_GBSprViewSetEntry(v.entry + n), acted = true;
  if (!acted && DebugWindow_Clicked()) Debug_GBSprViewRefresh();
  Debug_TextBox("##text", v.text, 6, 34, 158, 134);
  Debug_Picture("##sprite", &Self(tw)->textures[0], v.picture, 170, 6);
}

DebugWindow spr_window =
    Window("Sprite Viewer", 305, 175, SprDraw, Debug_GBSprViewReset, Debug_GBSprViewRefresh);

// ---------------------------------------------------------------------------------
// Map viewer

void MapDraw(ToolWindow* tw) {
  GB_MapViewState& v = Debug_GBMapView;
  bool acted = false;
  int px, py;
  // The map is uploaded before its click is known, so a newly chosen cell is marked in the next
  // frame; window_draw keeps the frames coming while the button is down.
  if (Debug_Picture("##map", &Self(tw)->textures[0], v.map, 6, 6, 1.0f, &px, &py)) {
    Debug_GBMapViewClick(px, py);
    acted = true;
  }
  Ui_GroupBox("Tile Base", 270, 2, 150, 46);
  ImGui::SetCursorPos(ImVec2(278, 22));
  // The flag is part of the view's state and the pictures are made from it in the refresh, so the
  // refresh has to follow the assignment. Setting acted spares a second one below.
  if (ImGui::RadioButton("0x8000", !v.tiles_8800))
    v.tiles_8800 = false, acted = true, Debug_GBMapViewRefresh();
  ImGui::SetCursorPos(ImVec2(350, 22));
  if (ImGui::RadioButton("0x8800", v.tiles_8800)) v.tiles_8800 = true, acted = true, Debug_GBMapViewRefresh();
  Ui_GroupBox("Map Base", 270, 52, 150, 46);
  ImGui::SetCursorPos(ImVec2(278, 72));
  if (ImGui::RadioButton("0x9800", !v.map_9c00)) v.map_9c00 = false, acted = true, Debug_GBMapViewRefresh();
  ImGui::SetCursorPos(ImVec2(350, 72));
  if (ImGui::RadioButton("0x9C00", v.map_9c00)) v.map_9c00 = true, acted = true, Debug_GBMapViewRefresh();
  if (!acted && DebugWindow_Clicked()) Debug_GBMapViewRefresh();
  // Text and tile come after the controls, so they already show this frame's choice.
  Debug_TextBox("##text", v.text, 270, 104, 150, 110);
  Debug_Picture("##tile", &Self(tw)->textures[1], v.tile, 270, 222);
}

DebugWindow map_window =
    Window("Map Viewer", 427, 298, MapDraw, Debug_GBMapViewReset, Debug_GBMapViewRefresh);

// ---------------------------------------------------------------------------------
// Tile viewer

void TileDraw(ToolWindow* tw) {
  GB_TileViewState& v = Debug_GBTileView;
  bool acted = false;
  for (int bank = 0; bank < 2; bank++) {
    float x = 6 + bank * 136;
    ImGui::SetCursorPos(ImVec2(x, 4));
    ImGui::Text("Bank %d", bank);
    int px, py;
    // The bank number picks the texture slot as well as the picture, so slots 0 and 1 are taken
    // and the enlarged tile uses slot 2.
    if (Debug_Picture(bank ? "##bank1" : "##bank0", &Self(tw)->textures[bank], v.banks[bank], x, 24, 1.0f,
                      &px, &py)) {
      Debug_GBTileViewClick(bank, px, py);
      acted = true;
    }
  }
  if (!acted && DebugWindow_Clicked()) Debug_GBTileViewRefresh();
  Debug_Picture("##tile", &Self(tw)->textures[2], v.tile_picture, 282, 24);
  Debug_TextBox("##text", v.text, 282, 94, 118, 60);
}

DebugWindow tile_window =
    Window("Tile Viewer", 407, 234, TileDraw, Debug_GBTileViewReset, Debug_GBTileViewRefresh);

// ---------------------------------------------------------------------------------
// SGB viewer

void SgbDraw(ToolWindow* tw) {
  // The six pictures use slots 0-5 of the record's eight. Two pictures sharing a slot would both
  // show the one uploaded last.
  unsigned* textures = Self(tw)->textures;
  SGB_ViewState& v = Debug_SGBView;
  bool acted = false;
  int px, py;

  Ui_GroupBox("Border", 4, 2, 382, 280);
  if (Debug_Picture("##border", &textures[0], v.border, 12, 22, 1.0f, &px, &py))
    Debug_SGBViewClickBorder(px, py), acted = true;
  Debug_TextBox("##bordertext", v.border_text, 274, 22, 104, 64);
  Debug_Picture("##bordertile", &textures[1], v.border_cell_tile, 274, 94);

  Ui_GroupBox("Tiles", 392, 2, 274, 280);
  ImGui::SetCursorPos(ImVec2(400, 24));
  ImGui::TextUnformatted("Pal:");
  ImGui::SetCursorPos(ImVec2(436, 22));
  ImGui::SetNextItemWidth(60);
  static const char* const kPalettes[4] = {"4", "5", "6", "7"};
  // The list offers palettes 4-7, so its index is the palette less 4: choosing "6" gives index 2,
  // which goes back to the view as 6.
  int choice = v.tile_palette - 4;
  if (ImGui::Combo("##pal", &choice, kPalettes, 4)) Debug_SGBViewSetTilePalette(choice + 4), acted = true;
  if (Debug_Picture("##tiles", &textures[2], v.tiles, 400, 50, 1.0f, &px, &py))
    Debug_SGBViewClickTiles(px, py), acted = true;
  Debug_Picture("##tile", &textures[3], v.tile, 540, 50);
  Debug_TextBox("##tiletext", v.tile_text, 540, 120, 100, 24);

  Ui_GroupBox("ATF", 4, 286, 262, 250);
  // A copy again, as the bar changes its argument; the view takes the new file through
  // Debug_SGBViewSetATF, which also redraws the picture.
  int atf = v.atf;
  if (Debug_ScrollBar("##atf", &atf, 0, 44, 1, 12, 306, 160)) Debug_SGBViewSetATF(atf), acted = true;
  // The view clamps the result to 0-44, so a page up from file 2 asks for -2 and ends at file 0.
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEUP)) Debug_SGBViewSetATF(v.atf - 4), acted = true;
  if (ImGui::IsKeyPressed(SDL_SCANCODE_PAGEDOWN)) Debug_SGBViewSetATF(v.atf + 4), acted = true;
  if (Debug_Picture("##atfpic", &textures[4], v.atf_picture, 12, 332, 1.0f, &px, &py))
    Debug_SGBViewClickATF(px, py), acted = true;
  Debug_TextBox("##atftext", v.atf_text, 178, 332, 82, 100);

  Ui_GroupBox("Palettes", 272, 286, 176, 126);
  if (Debug_Picture("##palettes", &textures[5], v.palettes, 280, 304, 1.0f, &px, &py))
    Debug_SGBViewClickPalettes(px, py), acted = true;
  Debug_TextBox("##paltext", v.palette_text, 280, 380, 160, 28, 0.8f);

  Ui_GroupBox("Other Information", 454, 286, 212, 128);
  Debug_TextBox("##other", v.other_text, 462, 302, 196, 110, 0.8f);

  Ui_GroupBox("Packet Data", 272, 416, 394, 120);
  Debug_TextBox("##command", v.command_text, 280, 432, 378, 17, 0.8f);
  Debug_TextBox("##packets", v.packets_text, 280, 451, 378, 84, 0.8f);

  // The refresh must be skipped after a handled click: it sets the ATF number back to the
  // machine's current file, so a click on a cell of another file would lose that file.
  if (!acted && DebugWindow_Clicked()) Debug_SGBViewRefresh();
}

DebugWindow sgb_window = Window("SGB Viewer", 670, 540, SgbDraw, Debug_SGBViewReset, Debug_SGBViewRefresh);

}  // namespace

// These may be called at any time, as DebugWindow_Open only raises a window that is already open.
// The records are static, so the pointers the tool windows keep to them stay valid.
void Debugger_OpenGBDisassembly() { DebugWindow_Open(&disasm_window); }
void Debugger_OpenGBMemory() { DebugWindow_Open(&mem_window); }
void Debugger_OpenGBIO() { DebugWindow_Open(&io_window); }
void Debugger_OpenGBPalette() { DebugWindow_Open(&pal_window); }
void Debugger_OpenGBSprites() { DebugWindow_Open(&spr_window); }
void Debugger_OpenGBMap() { DebugWindow_Open(&map_window); }
void Debugger_OpenGBTiles() { DebugWindow_Open(&tile_window); }
void Debugger_OpenSGB() { DebugWindow_Open(&sgb_window); }

void Debugger_CloseGBWindows() {
  // Windows that aren't open are passed over by DebugWindow_Close. A new window has to be added to
  // this list to be closed with the others.
  for (DebugWindow* w : {&disasm_window, &mem_window, &io_window, &pal_window, &spr_window, &map_window,
                         &tile_window, &sgb_window})
    DebugWindow_Close(w);
}
