// Shared pieces of the debugger views (view_common.h).
#include "debugger/view_common.h"

#include <cstdio>

// Draws clipped rectangle frames, formats text, appends items to register groups and parses typed
// numbers for the debugger views. A view formats its values with Debug_Format and passes them to
// the DebugGroup builders, each call adding one item at the end, so the call order is the display
// order.
void Debug_FrameRect(DebugPicture& picture, int x, int y, int w, int h, uint32_t color) {
  for (int i = 0; i < w; i++) {
    for (int yy : {y, y + h - 1}) {
      int xx = x + i;
      if (xx >= 0 && xx < picture.width && yy >= 0 && yy < picture.height) picture.At(xx, yy) = color;
    }
  }
  for (int j = 0; j < h; j++) {
    for (int xx : {x, x + w - 1}) {
      int yy = y + j;
      if (xx >= 0 && xx < picture.width && yy >= 0 && yy < picture.height) picture.At(xx, yy) = color;
    }
  }
}

std::string Debug_Format(const char* format, ...) {
  // Output is cut at 511 characters plus the terminator; longer text loses its tail without any
  // sign to the caller.
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void DebugGroup::Value(const std::string& label, const std::string& value) {
  DebugItem item;
  item.kind = DEBUG_ITEM_VALUE;
  item.label = label;
  item.text = value;
  items.push_back(std::move(item));
}

void DebugGroup::Text(const std::string& text) {
  DebugItem item;
  item.kind = DEBUG_ITEM_TEXT;
  item.text = text;
  items.push_back(std::move(item));
}

void DebugGroup::Check(const std::string& label, bool checked) {
  DebugItem item;
  item.kind = DEBUG_ITEM_CHECK;
  item.label = label;
  item.checked = checked;
  items.push_back(std::move(item));
}

void DebugGroup::Checks(const std::vector<std::pair<std::string, bool>>& checks) {
  DebugItem item;
  item.kind = DEBUG_ITEM_CHECKS;
  // The single unlabelled row must exist before the loop, which fills rows[0] in step with the
  // column titles.
  item.rows.push_back({"", {}});
  for (const auto& [label, checked] : checks) {
    item.columns.push_back(label);
    item.rows[0].checks.push_back(checked);
  }
  items.push_back(std::move(item));
}

void DebugGroup::Grid(const std::vector<std::string>& columns, const std::vector<DebugGridRow>& rows) {
  DebugItem item;
  item.kind = DEBUG_ITEM_GRID;
  item.columns = columns;
  item.rows = rows;
  items.push_back(std::move(item));
}

bool Debug_ParseHex(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9')
      digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      digit = ch - 'A' + 10;
    else
      return false;
    v = v * 16 + digit;
    // Clamping after every digit also keeps v * 16 + 15 far inside 64 bits, however long the text
    // is.
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;  // saturates like the C library's conversion
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

bool Debug_ParseDecimal(const std::string& text, int* value) {
  // The limit counts characters, so "0000012" fails although its value is small. On failure *value
  // stays untouched.
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  *value = v;
  return true;
}
