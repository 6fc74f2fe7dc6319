// The Load dialog's file types and how a name is matched against them.
#include <cctype>

#include "frontend/filedialog.h"

// The dialog starts with index 0, so the first entry is the default filter.
const FileDialogFilter FileDialog_Filters[FILE_DIALOG_FILTER_COUNT] = {
    {"All Supported Roms", "*.GBA;*.AGB;*.BIN;*.GBC;*.GB;*.CGB;*.SGB;*.ZIP;*.7Z;*.GZ"},
    {"GBA Roms (*.GBA;*.AGB;*.BIN)", "*.GBA;*.AGB;*.BIN"},
    {"GBC/GB Roms (*.GBC;*.GB;*.CGB;*.SGB)", "*.GBC;*.GB;*.CGB;*.SGB"},
    {"Archives (*.ZIP;*.7Z;*.GZ)", "*.ZIP;*.7Z;*.GZ"},
    {"All Files", "*.*"},
};

static bool ends_with_nocase(const std::string& name, const std::string& suffix) {
  // Also keeps the index subtraction below from wrapping around.
  if (suffix.size() > name.size()) return false;
  for (size_t i = 0; i < suffix.size(); i++) {
    char a = name[name.size() - suffix.size() + i], b = suffix[i];
    if (tolower((unsigned char)a) != tolower((unsigned char)b)) return false;
  }
  return true;
}

// Tries each pattern between semicolons as a suffix: "Game.gbc" against "*.GBC;*.GB" matches at
// once on ".GBC". An empty list matches nothing.
bool FileDialog_Matches(const std::string& name, const char* patterns) {
  std::string list = patterns;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string p = list.substr(start, end - start);
    // Handled apart from the suffix test, which would look for a literal ".*"; names without a dot
    // match here too.
    if (p == "*.*" || p == "*") return true;
    if (p.size() > 1 && p[0] == '*' && ends_with_nocase(name, p.substr(1))) return true;
    start = end + 1;
  }
  return false;
}
