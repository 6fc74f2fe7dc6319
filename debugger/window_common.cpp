// The debugger windows' shared machinery (window_common.h).
#include "debugger/window_common.h"

#include <SDL.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>

#include "frontend/ui.h"

namespace {

// Windows refresh when they gain the keyboard focus.
void window_update(ToolWindow* tw) {
  // The record arrives through the user pointer that DebugWindow_Open put in the description.
  DebugWindow* w = static_cast<DebugWindow*>(ToolWindow_User(tw));
  bool focused = (SDL_GetWindowFlags(ToolWindow_SDLWindow(tw)) & SDL_WINDOW_INPUT_FOCUS) != 0;
  // Only the change from unfocused to focused counts; testing focus alone would rewrite the
  // contents at each update while the window is in use.
  if (focused && !w->focused) {
    w->refresh();
    ToolWindow_Invalidate(tw);
  }
  w->focused = focused;
}

// Drawing goes on while a button is held and for a few frames after it is released:
// ImGui shows a tab or radio button choice only a frame or two after the click.
void window_draw(ToolWindow* tw) {
  // This is the draw callback the tool window holds; the window's own function is kept in w->draw
  // and runs first, so the mouse and item tests below see the state after its controls.
  DebugWindow* w = static_cast<DebugWindow*>(ToolWindow_User(tw));
  w->draw(tw);
  if (ImGui::IsAnyMouseDown() || ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
      ImGui::IsMouseReleased(ImGuiMouseButton_Right) || ImGui::IsAnyItemActive())
    ToolWindow_Invalidate(tw);
}

void window_closing(ToolWindow* tw) {
  DebugWindow* w = static_cast<DebugWindow*>(ToolWindow_User(tw));
  // The textures belong to the window record, filled in by Debug_Picture, and are released as the
  // window closes. The loop covers the whole array, so a window may use any of the slots without
  // clean-up of its own.
  for (unsigned& t : w->textures) Ui_DeleteTexture(&t);
}

// ImGui draws line breaks from "\n"; the views keep their CR LF texts.
std::string WithoutCR(const std::string& text) {
  // Drops each CR wherever it stands, so "a\r\nb" becomes "a\nb" and a text without CR comes out
  // unchanged.
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Draw lists take screen coordinates, while SetCursorPos takes positions in the window's content.
// Subtracting the scroll makes the drawn lines move along with the controls.
ImVec2 ScreenPos(float x, float y) {
  ImVec2 origin = ImGui::GetWindowPos();
  return ImVec2(origin.x + x - ImGui::GetScrollX(), origin.y + y - ImGui::GetScrollY());
}

void Frame(float x, float y, float width, float height, const char* title) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImU32 line = ImGui::GetColorU32(ImGuiCol_Border);
  float text_h = ImGui::GetFontSize();
  // The top edge lies half a text height below y, so that a title drawn at y is centred on the
  // line.
  ImVec2 a = ScreenPos(x, y + text_h * 0.5f), b = ScreenPos(x + width, y + height);
  if (title && *title) {
    float tw = ImGui::CalcTextSize(title).x;
    // The line leaves a gap for the title: it stops at 6, the text starts at 8, and the line
    // resumes two pixels past the text's end. A null or empty title gets an unbroken line instead.
    draw->AddLine(a, ImVec2(a.x + 6, a.y), line);
    draw->AddLine(ImVec2(a.x + 10 + tw, a.y), ImVec2(b.x, a.y), line);
    draw->AddText(ScreenPos(x + 8, y), ImGui::GetColorU32(ImGuiCol_Text), title);
  } else {
    draw->AddLine(a, ImVec2(b.x, a.y), line);
  }
  draw->AddLine(a, ImVec2(a.x, b.y), line);
  draw->AddLine(ImVec2(b.x, a.y), b, line);
  draw->AddLine(ImVec2(a.x, b.y), b, line);
}

bool ReadOnlyCheck(const char* id, bool value) {
  // ImGui toggles the copy, which is then discarded, so a click never alters the shown state while
  // the box keeps its normal, undimmed look.
  bool copy = value;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(4, 0));
  bool clicked = ImGui::Checkbox(id, &copy);
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace

void DebugWindow_Open(DebugWindow* w) {
  if (w->window) {
    ToolWindow_Raise(w->window);
    return;
  }
  // Wraps the draw function once only. On a later opening desc.draw is already window_draw, and
  // storing that in w->draw would make window_draw call itself without end.
  if (w->desc.draw != window_draw) {
    w->draw = w->desc.draw;
    w->desc.draw = window_draw;
  }
  w->desc.update = window_update;
  w->desc.closing = window_closing;
  w->desc.user = w;
  // Starting as unfocused makes the first update with keyboard focus count as focus gained.
  w->focused = false;
  // The view's state is reset before the window exists, so the first draw can't meet what an
  // earlier opening left. The contents are read from the machine only once the window has opened;
  // if opening fails, the refresh is skipped.
  w->reset();
  if (!ToolWindow_Open(&w->window, &w->desc)) return;
  w->refresh();
}

void DebugWindow_Close(DebugWindow* w) {
  if (w->window) ToolWindow_Close(&w->window);
}

void DebugWindow_SetWidth(DebugWindow* w, int width) {
  if (!w->window) return;
  SDL_Window* sdl = ToolWindow_SDLWindow(w->window);
  // The height is read back and passed on unchanged, because SDL sets both sizes together and only
  // the width is to change.
  int current_w, current_h;
  SDL_GetWindowSize(sdl, &current_w, &current_h);
  if (current_w != width) SDL_SetWindowSize(sdl, width, current_h);
  ToolWindow_Invalidate(w->window);
}

// This reports a press anywhere, including one that a control has handled. Callers that act on
// their controls therefore keep a flag, to avoid a second refresh for the same click.
bool DebugWindow_Clicked() {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
}

void Debug_PushListFont() {
  ImGui::PushFont(Ui_Font(UI_FONT_MONO));
  // The scale belongs to the current ImGui window, not to the font stack, so Debug_PopListFont has
  // to be called in the same window and puts the scale back to 1 itself.
  ImGui::SetWindowFontScale(0.85f);
}

void Debug_PopListFont() {
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void Debug_Lines(const char* id, const std::vector<std::string>& lines, int selected, float x, float y,
                 float width, float height, float scale) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.06f, 0.06f, 0.07f, 1.0f));
  // Background and padding are pushed before BeginChild, which takes them up for the new child,
  // and popped after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 2));
  ImGui::BeginChild(id, ImVec2(width, height), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PushFont(Ui_Font(UI_FONT_MONO));
  ImGui::SetWindowFontScale(scale);
  // One pixel between lines makes the pitch text height + 1, the same height as the selection bar
  // below.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
  for (size_t i = 0; i < lines.size(); i++) {
    // The loop index starts at 0, so -1 matches no line. The bar is drawn before the text, which
    // would otherwise be covered by it.
    if (static_cast<int>(i) == selected) {
      ImVec2 p = ImGui::GetCursorScreenPos();
      float h = ImGui::GetTextLineHeight();
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x - 2, p.y), ImVec2(p.x + width - 4, p.y + h + 1),
                                                ImGui::GetColorU32(ImGuiCol_Header));
    }
    ImGui::TextUnformatted(lines[i].c_str());
  }
  ImGui::PopStyleVar();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void Debug_TextBox(const char* id, const std::string& text, float x, float y, float width, float height,
                   float scale) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.06f, 0.06f, 0.07f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 2));
  // Unlike Debug_Lines, the child still scrolls with the mouse wheel, so text longer than the box
  // can be reached although no bar is shown.
  ImGui::BeginChild(id, ImVec2(width, height), true, ImGuiWindowFlags_NoScrollbar);
  ImGui::PushFont(Ui_Font(UI_FONT_MONO));
  ImGui::SetWindowFontScale(scale);
  // The text is passed unformatted, so a percent sign in it is printed as it stands.
  ImGui::TextUnformatted(WithoutCR(text).c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

bool Debug_Picture(const char* id, unsigned* texture, const DebugPicture& picture, float x, float y,
                   float scale, int* px, int* py) {
  // An empty picture uploads and draws nothing, and *px and *py stay unset. They are written only
  // on a click, so callers must test the result before using them.
  if (picture.width <= 0 || picture.height <= 0) return false;
  // The pixels are uploaded on each draw, so a view can change its picture without having to
  // report it.
  Ui_UploadTexture(texture, picture.pixels.data(), picture.width, picture.height, 0);
  ImGui::SetCursorPos(ImVec2(x, y));
  ImVec2 size(picture.width * scale, picture.height * scale);
  // The screen corner is taken before Image moves the cursor on; the click position is measured
  // from it.
  ImVec2 corner = ImGui::GetCursorScreenPos();
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(*texture)), size);
  // Goes back to the same place so that the button covers the image exactly. The image alone takes
  // no clicks.
  ImGui::SetCursorPos(ImVec2(x, y));
  // Pressed on the button going down, the same frame DebugWindow_Clicked sees.
  bool clicked = ImGui::InvisibleButton(
      id, size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_PressedOnClick);
  if (clicked) {
    // The click position comes from the button that was pressed, left at index 0 or right at index
    // 1.
    ImVec2 m = ImGui::GetIO().MouseClickedPos[ImGui::IsMouseClicked(ImGuiMouseButton_Right) ? 1 : 0];
    // Dividing by the scale gives picture pixels: at scale 2, a click 37 pixels right of the
    // corner is column 18. The clamp below keeps a click on the very edge inside the picture.
    int cx = static_cast<int>((m.x - corner.x) / scale), cy = static_cast<int>((m.y - corner.y) / scale);
    if (px) *px = std::clamp(cx, 0, picture.width - 1);
    if (py) *py = std::clamp(cy, 0, picture.height - 1);
  }
  return clicked;
}

bool Debug_ScrollBar(const char* id, int* value, int min, int max, int step, float x, float y, float length,
                     bool vertical) {
  ImGui::PushID(id);
  // With no range to move in, the arrows and the bar are greyed out and take no input.
  ImGui::BeginDisabled(max <= min);
  // Kept to tell at the end whether the arrows, the bar or the clamp changed the value.
  int before = *value;
  float arrow = ImGui::GetFrameHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 16.0f);
  ImGui::SetCursorPos(ImVec2(x, y));
  if (ImGui::ArrowButton("##less", vertical ? ImGuiDir_Up : ImGuiDir_Left)) *value -= step;
  // What the two arrows leave of the length goes to the bar, but at least 8 pixels, so a short
  // control still has a slider of positive size.
  float bar = std::max(length - 2 * arrow, 8.0f);
  if (vertical) {
    ImGui::SetCursorPos(ImVec2(x, y + arrow));
    // Top is the minimum, as a window's scroll bar.
    int inverted = max - (*value - min);
    // ImGui's vertical slider has its maximum at the top, so it works on the mirrored value: with
    // a range of 0-39, value 5 is shown as 34, and dragging that to 30 gives 9.
    if (ImGui::VSliderInt("##bar", ImVec2(arrow, bar), &inverted, min, max, ""))
      *value = max - (inverted - min);
    ImGui::SetCursorPos(ImVec2(x, y + arrow + bar));
  } else {
    ImGui::SetCursorPos(ImVec2(x + arrow, y));
    ImGui::SetNextItemWidth(bar);
    ImGui::SliderInt("##bar", value, min, max, "");
    ImGui::SetCursorPos(ImVec2(x + arrow + bar, y));
  }
  if (ImGui::ArrowButton("##more", vertical ? ImGuiDir_Down : ImGuiDir_Right)) *value += step;
  ImGui::PopStyleVar(2);
  ImGui::EndDisabled();
  ImGui::PopID();
  *value = std::clamp(*value, min, max);
  // Compared after the clamp: an arrow pressed at the end of the range reports no move, while a
  // value that came in out of range is corrected and reported as moved.
  return *value != before;
}

void Debug_Groups(const char* id, const std::vector<DebugGroup>& groups, float x, float y, float width,
                  float height, const std::vector<std::string>& column_starts) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::BeginChild(id, ImVec2(width, height), false, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(Ui_Font(UI_FONT_MONO));
  ImGui::SetWindowFontScale(0.8f);
  // Set before the frame height is measured: with no vertical padding a check box is as high as
  // the text and fits in one line.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1, 0));
  const float line = ImGui::GetTextLineHeight() + 1;
  const float title = line + 3, pad = 4, bottom_pad = 4, gap = 3;
  const float square = ImGui::GetFrameHeight();
  const float limit = height - 2;

  // Layout first (columns, positions, each column's natural width), then drawing.
  struct Placed {
    int column;
    float y;
    // Points into the caller's groups, which stay alive for the whole call.
    const DebugItem* item;
  };
  // One frame to draw. A group that runs over several columns has several of these, and those
  // after the first have a null title. The bottom is known only once the last item in the column
  // is placed.
  struct Segment {
    int column;
    float top, bottom;
    const char* title;
  };
  std::vector<Placed> placed;
  std::vector<Segment> segments;
  // Starts with an entry for column 0; next_column adds one with each new column, so
  // widths[column] exists at all times.
  std::vector<float> widths(1, 0.0f);
  int column = 0;
  float cy = 0;
  // A value too wide for a column goes on the line below its label.
  const float max_width = 200;
  auto value_width = [&](const DebugItem& item) {
    return ImGui::CalcTextSize(item.label.c_str()).x + 8 + ImGui::CalcTextSize(item.text.c_str()).x;
  };
  // Layout and drawing both ask this, so the line reserved for a long value is the one its text
  // lands on.
  auto wrapped = [&](const DebugItem& item) {
    return item.kind == DEBUG_ITEM_VALUE && value_width(item) > max_width;
  };
  auto item_height = [&](const DebugItem& item) {
    // A grid takes one line for its column headings and one for each row.
    if (item.kind == DEBUG_ITEM_GRID) return line * (1 + item.rows.size());
    return wrapped(item) ? 2 * line : line;
  };
  // Cells are as wide as the widest heading or the check box, whichever is larger, plus 3. Drawing
  // calls this again and gets the same measures as the layout did.
  auto grid_metrics = [&](const DebugItem& item, float* label_w, float* cell_w) {
    *label_w = 0;
    *cell_w = square + 3;
    for (const DebugGridRow& r : item.rows)
      *label_w = std::max(*label_w, ImGui::CalcTextSize(r.label.c_str()).x);
    for (const std::string& c : item.columns)
      *cell_w = std::max(*cell_w, ImGui::CalcTextSize(c.c_str()).x + 3);
    *label_w += 5;
  };
  auto item_width = [&](const DebugItem& item) {
    switch (item.kind) {
      case DEBUG_ITEM_VALUE:
        if (wrapped(item))
          return std::max(ImGui::CalcTextSize(item.label.c_str()).x,
                          ImGui::CalcTextSize(item.text.c_str()).x);
        return value_width(item);
      case DEBUG_ITEM_TEXT:
        return ImGui::CalcTextSize(WithoutCR(item.text).c_str()).x;
      case DEBUG_ITEM_CHECKS: {
        float w = 0;
        // These steps must match those of the drawing loop: box, 4, label and an 8-pixel gap, the
        // last of which is taken off again.
        for (const std::string& label : item.columns)
          w += square + 4 + ImGui::CalcTextSize(label.c_str()).x + 8;
        return w - 8;
      }
      case DEBUG_ITEM_CHECK:
        return square + 4 + ImGui::CalcTextSize(item.label.c_str()).x;
      case DEBUG_ITEM_GRID: {
        float label_w, cell_w;
        grid_metrics(item, &label_w, &cell_w);
        return label_w + cell_w * item.columns.size();
      }
    }
    return 0.0f;
  };
  auto next_column = [&]() {
    column++;
    widths.push_back(0.0f);
    cy = 0;
  };
  for (const DebugGroup& g : groups) {
    float needed = title + bottom_pad;
    for (const DebugItem& item : g.items) needed += item_height(item);
    bool explicit_start =
        std::find(column_starts.begin(), column_starts.end(), g.title) != column_starts.end();
    // A column that is still empty is never left, so no blank column arises. Without column_starts
    // a group moves on when it would cross the limit: in a box 394 high the limit is 392, so at
    // 300 a group needing 120 goes to the next column. With column_starts only the named groups
    // begin one.
    if (cy > 0 && (explicit_start || (column_starts.empty() && cy + needed > limit))) next_column();
    Segment seg = {column, cy, 0, g.title.c_str()};
    widths[column] = std::max(widths[column], ImGui::CalcTextSize(g.title.c_str()).x + 12);
    cy += title;
    for (const DebugItem& item : g.items) {
      float h = item_height(item);
      // The second test requires something below the title before the group is split, so an item
      // too tall for the rest of the column doesn't leave a frame with a title alone.
      if (cy + h + bottom_pad > limit && cy > seg.top + title) {
        // A group taller than the column goes on in the next one.
        seg.bottom = cy + bottom_pad - 2;
        segments.push_back(seg);
        next_column();
        // The continuing frame starts at the top without a title, so it needs only about half a
        // line before its first item.
        seg = {column, cy, 0, nullptr};
        cy += line * 0.5f + 2;
      }
      placed.push_back({column, cy, &item});
      widths[column] = std::max(widths[column], item_width(item) + 2 * pad);
      cy += h;
    }
    seg.bottom = cy + bottom_pad - 2;
    segments.push_back(seg);
    cy += bottom_pad + gap;
  }
  std::vector<float> lefts(widths.size(), 2.0f);
  // A column's left edge depends on the final widths before it, so this waits until all items are
  // placed. Widths of 100 and 80 give left edges at 2, 105 and 188.
  for (size_t c = 1; c < widths.size(); c++) lefts[c] = lefts[c - 1] + widths[c - 1] + gap;

  for (const Segment& seg : segments)
    Frame(lefts[seg.column], seg.top, widths[seg.column], seg.bottom - seg.top, seg.title);
  int item_id = 0;
  for (const Placed& p : placed) {
    const DebugItem& item = *p.item;
    float left = lefts[p.column] + pad, right = lefts[p.column] + widths[p.column] - pad;
    // Items in different groups may have the same label; the running number keeps their ImGui ids
    // apart.
    ImGui::PushID(item_id++);
    switch (item.kind) {
      case DEBUG_ITEM_VALUE: {
        ImGui::SetCursorPos(ImVec2(left, p.y));
        ImGui::TextUnformatted(item.label.c_str());
        float tw = ImGui::CalcTextSize(item.text.c_str()).x;
        // Values are set flush with the column's right edge, on the next line if the item is
        // wrapped.
        ImGui::SetCursorPos(ImVec2(right - tw, wrapped(item) ? p.y + line : p.y));
        ImGui::TextColored(ImVec4(0.55f, 0.85f, 1.0f, 1.0f), "%s", item.text.c_str());
        break;
      }
      case DEBUG_ITEM_CHECKS: {
        float cx = left;
        for (size_t c = 0; c < item.columns.size(); c++) {
          ImGui::SetCursorPos(ImVec2(cx, p.y));
          // A checks item has its labels in columns and its states in the first row, so it must
          // come with a row holding at least as many checks as there are labels.
          ReadOnlyCheck(item.columns[c].c_str(), item.rows[0].checks[c]);
          cx += square + 4 + ImGui::CalcTextSize(item.columns[c].c_str()).x + 8;
        }
        break;
      }
      case DEBUG_ITEM_TEXT:
        ImGui::SetCursorPos(ImVec2(left, p.y));
        ImGui::TextUnformatted(WithoutCR(item.text).c_str());
        break;
      case DEBUG_ITEM_CHECK:
        ImGui::SetCursorPos(ImVec2(left, p.y));
        ReadOnlyCheck(item.label.c_str(), item.checked);
        break;
      case DEBUG_ITEM_GRID: {
        float label_w, cell_w;
        grid_metrics(item, &label_w, &cell_w);
        for (size_t c = 0; c < item.columns.size(); c++) {
          ImGui::SetCursorPos(ImVec2(left + label_w + c * cell_w, p.y));
          ImGui::TextUnformatted(item.columns[c].c_str());
        }
        for (size_t r = 0; r < item.rows.size(); r++) {
          float ry = p.y + line * (r + 1);
          ImGui::SetCursorPos(ImVec2(left, ry));
          ImGui::TextUnformatted(item.rows[r].label.c_str());
          for (size_t c = 0; c < item.rows[r].checks.size(); c++) {
            // Gives each box its own id as long as a row has no more than 64 checks: row 1, column
            // 0 is 64, just after row 0, column 63.
            ImGui::PushID(static_cast<int>(r * 64 + c));
            ImGui::SetCursorPos(ImVec2(left + label_w + c * cell_w, ry));
            ReadOnlyCheck("##c", item.rows[r].checks[c]);
            ImGui::PopID();
          }
        }
        break;
      }
    }
    ImGui::PopID();
  }
  // The content's right edge, for the scroll bar when the columns are wider than the box.
  ImGui::SetCursorPos(ImVec2(lefts.back() + widths.back(), 0));
  // An item is needed at that spot for ImGui to count it in the content's width.
  ImGui::Dummy(ImVec2(1, 1));
  ImGui::PopStyleVar();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
}

bool Debug_HexEdit(const char* id, std::string* text, int max_digits, float x, float y, float width) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::SetNextItemWidth(width);
  std::string before = *text;
  ImGui::InputText(id, text, ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_CharsUppercase);
  // The cut comes before the comparison, so with max_digits 4 a fifth digit typed at the end of
  // "0000" is dropped and reports no change. An emptied box does count as one.
  if (static_cast<int>(text->size()) > max_digits) text->resize(max_digits);
  return *text != before;
}

bool Debug_NumberEdit(const char* id, std::string* text, float x, float y, float width) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::SetNextItemWidth(width);
  std::string before = *text;
  // The decimal filter also lets signs, points and * or / through, and the length isn't limited,
  // so the receiver can't count on digits alone.
  ImGui::InputText(id, text, ImGuiInputTextFlags_CharsDecimal);
  return *text != before;
}
