// Shared pieces of the debugger views: pictures, labelled register values and the
// colour conventions. The views (view_*.cpp) compute what a window shows from the
// machine; the windows (window_*.cpp) only draw it, so the contents can be tested
// without a window system.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A picture of RGBA pixels (red in the low byte), rows packed.
struct DebugPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  }
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t Debug_RGB(int r, int g, int b) {
  return 0xFF000000u | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(r);
}
// A 15-bit colour (red in bits 0-4) with each component shifted left by 3.
inline uint32_t Debug_Color15(uint16_t c) {
  return Debug_RGB((c & 0x1F) << 3, ((c >> 5) & 0x1F) << 3, ((c >> 10) & 0x1F) << 3);
}
// The "nothing here" checkerboard: squares of 2^bit pixels (bit 5: 32 pixels).
inline uint32_t Debug_Checker(int x, int y, int bit = 5) {
  return ((x >> bit) & 1) != ((y >> bit) & 1) ? Debug_RGB(128, 128, 128) : Debug_RGB(176, 176, 176);
}
// Beyond what a picture represents: red diagonal lines over the checkerboard.
inline uint32_t Debug_Beyond(int x, int y, int bit = 5) {
  return ((x ^ y) & 7) == 0 ? Debug_RGB(255, 0, 0) : Debug_Checker(x, y, bit);
}
// Frames a rectangle in red (w x h pixels at x, y), clipped to the picture.
void Debug_FrameRect(DebugPicture& picture, int x, int y, int w, int h, uint32_t color = 0xFF0000FFu);

std::string Debug_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A register viewer's contents: groups of labelled values, check boxes and grids
// of check boxes.
// CHECKS is a row of check boxes on one line (labels in `columns`, states in rows[0]).
enum DebugItemKind {
  DEBUG_ITEM_VALUE,
  DEBUG_ITEM_TEXT,
  DEBUG_ITEM_CHECK,
  DEBUG_ITEM_GRID,
  DEBUG_ITEM_CHECKS
};
struct DebugGridRow {
  std::string label;
  std::vector<bool> checks;
};
struct DebugItem {
  DebugItemKind kind = DEBUG_ITEM_TEXT;
  std::string label;                 // value and check box label
  std::string text;                  // the value, or the whole text
  bool checked = false;              // check box state
  std::vector<std::string> columns;  // grid column titles
  std::vector<DebugGridRow> rows;    // grid rows
};
struct DebugGroup {
  std::string title;
  std::vector<DebugItem> items;

  void Value(const std::string& label, const std::string& value);
  void Text(const std::string& text);
  void Check(const std::string& label, bool checked);
  void Checks(const std::vector<std::pair<std::string, bool>>& checks);
  void Grid(const std::vector<std::string>& columns, const std::vector<DebugGridRow>& rows);
};

// Parses a whole, non-empty text as a hexadecimal number (digits 0-9, A-F in either
// case); a value beyond 32 bits reads as 0xFFFFFFFF. False on any other character.
bool Debug_ParseHex(const std::string& text, uint32_t* value);
// Parses a whole text as a decimal number 0-999999. Returns false otherwise.
bool Debug_ParseDecimal(const std::string& text, int* value);
