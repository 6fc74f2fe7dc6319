// The ROM chooser behind File > Load: a modal window of our own with the folder's
// entries, the parent folder, a path field and the four file-type filters.
#include "frontend/filedialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/mainwindow.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"
#include "shell/settings.h"

namespace fs = std::filesystem;

enum { PATH_CAPACITY = 2048 };

struct Entry {
  std::string name;
  bool folder;
  uintmax_t size;
};

// The dialog's whole state in one object, so that assigning a fresh one resets everything. The
// draw callback and its helpers work on it and report the outcome through done, accepted and
// result.
struct FileDialogState {
  std::string folder;
  std::vector<Entry> entries;
  int filter;
  int selected;  // index into entries, -1 for none
  char path_field[PATH_CAPACITY];
  char name_field[PATH_CAPACITY];
  std::string message;  // why the last choice was refused
  bool done, accepted;
  std::string result;
  bool focus_name;
};
static FileDialogState dlg;
static std::string last_folder;  // where the next dialog starts

static bool less_nocase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
    // values other than EOF.
    return tolower((unsigned char)x) < tolower((unsigned char)y);
  });
}

static void set_field(char* field, const std::string& text) {
  snprintf(field, PATH_CAPACITY, "%s", text.c_str());
}

// Replaces the listing with that of the given folder. The selection is dropped because it indexes
// the old entries. A folder that can't be read leaves an empty list.
static void read_folder(const std::string& folder) {
  dlg.folder = folder;
  dlg.entries.clear();
  dlg.selected = -1;
  std::error_code ec;
  // The error_code overloads report failures without throwing. An error while stepping ends the
  // loop and keeps the entries read so far.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    bool is_folder = it->is_directory(e2);
    if (!is_folder) {
      if (!it->is_regular_file(e2)) continue;
      // Only files are filtered; folders stay listed under every filter so that the user can still
      // navigate.
      if (!FileDialog_Matches(name, FileDialog_Filters[dlg.filter].patterns)) continue;
    }
    uintmax_t size = is_folder ? 0 : it->file_size(e2);
    // A failed file_size returns the largest uintmax_t, so an error is stored as size 0.
    dlg.entries.push_back({name, is_folder, e2 ? 0 : size});
  }
  // Folders come first, then names in order without regard to case.
  std::sort(dlg.entries.begin(), dlg.entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return less_nocase(a.name, b.name);
  });
  set_field(dlg.path_field, folder);
}

static void go_to_parent() {
  fs::path p = fs::path(dlg.folder).parent_path();
  // The parent of "/" is "/" itself, so going up from the root does nothing.
  if (!p.empty() && p != fs::path(dlg.folder)) read_folder(p.string());
}

// A typed or chosen path: a folder is opened, an existing file is the answer.
static void choose(const std::string& text) {
  dlg.message.clear();
  if (text.empty()) return;
  // A text of exactly PATH_CAPACITY is refused too, as the fields need one byte for the
  // terminator.
  if (text.size() >= PATH_CAPACITY) {
    dlg.message = "The path is too long.";
    return;
  }
  fs::path p(text);
  // Relative names are resolved against the folder on show, not the process's current directory.
  if (p.is_relative()) p = fs::path(dlg.folder) / p;
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    // Resolving ".." matters because go_to_parent merely drops the last component. Typing ".." in
    // /roms/gba opens /roms, not /roms/gba/.., whose textual parent would be /roms/gba again.
    read_folder(fs::weakly_canonical(p, ec).string());
    dlg.name_field[0] = 0;
    dlg.focus_name = true;  // Enter left the field: typing goes on in it
    return;
  }
  if (!fs::is_regular_file(p, ec)) {
    dlg.message = "File not found: " + p.string();
    return;
  }
  dlg.result = p.string();
  dlg.accepted = true;
  dlg.done = true;
}

static void draw(ToolWindow*) {
  float width = ImGui::GetContentRegionAvail().x;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Look in:");
  ImGui::SameLine(90);
  ImGui::SetNextItemWidth(width - 90 - 60);
  if (ImGui::InputText("##path", dlg.path_field, sizeof(dlg.path_field), ImGuiInputTextFlags_EnterReturnsTrue))
    choose(dlg.path_field);
  ImGui::SameLine();
  if (ImGui::Button("Up", ImVec2(54, 0))) go_to_parent();

  // Keeps three rows free below the list: file name, file type and the message line.
  float list_h = ImGui::GetContentRegionAvail().y - 3 * ImGui::GetFrameHeightWithSpacing() - 4;
  ImGui::BeginChild("##entries", ImVec2(0, list_h), true);
  if (ImGui::Selectable("..  (parent folder)", false, ImGuiSelectableFlags_AllowDoubleClick) &&
      ImGui::IsMouseDoubleClicked(0))
    go_to_parent();
  for (int i = 0; i < (int)dlg.entries.size(); i++) {
    const Entry& e = dlg.entries[i];
    std::string text = e.folder ? "[" + e.name + "]" : e.name;
    // The index keeps row IDs distinct when labels coincide, such as a folder "a" and a file
    // "[a]".
    ImGui::PushID(i);
    if (ImGui::Selectable(text.c_str(), dlg.selected == i,
                          ImGuiSelectableFlags_AllowDoubleClick | ImGuiSelectableFlags_SpanAllColumns)) {
      dlg.selected = i;
      if (!e.folder) set_field(dlg.name_field, e.name);
      if (ImGui::IsMouseDoubleClicked(0)) {
        // The target is copied out first because choose may call read_folder, which clears
        // dlg.entries and leaves e dangling. That is also why draw returns straight afterwards,
        // having balanced PushID and BeginChild itself.
        std::string target = (fs::path(dlg.folder) / e.name).string();
        ImGui::PopID();
        choose(target);
        ImGui::EndChild();
        return;
      }
    }
    if (!e.folder) {
      ImGui::SameLine(ImGui::GetContentRegionMax().x - 90);
      // Rounds up to whole KB: 1 byte shows as 1 and 1025 bytes as 2.
      ImGui::TextDisabled("%8llu KB", (unsigned long long)((e.size + 1023) / 1024));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("File name:");
  ImGui::SameLine(90);
  ImGui::SetNextItemWidth(width - 90 - 90);
  // The request is used once; repeating it every frame would pull the focus back from the other
  // controls.
  if (dlg.focus_name) {
    ImGui::SetKeyboardFocusHere();
    dlg.focus_name = false;
  }
  bool enter = ImGui::InputText("##name", dlg.name_field, sizeof(dlg.name_field),
                                ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  // The name field takes precedence over the selection. With the field empty, Open acts on the
  // selected row, which is how a folder clicked once can be entered.
  if (ImGui::Button("Open", ImVec2(84, 0)) || enter) {
    if (dlg.name_field[0])
      choose(dlg.name_field);
    else if (dlg.selected >= 0)
      choose((fs::path(dlg.folder) / dlg.entries[dlg.selected].name).string());
  }

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Files of type:");
  ImGui::SameLine(90);
  ImGui::SetNextItemWidth(width - 90 - 90);
  if (ImGui::BeginCombo("##filter", FileDialog_Filters[dlg.filter].description)) {
    for (int i = 0; i < FILE_DIALOG_FILTER_COUNT; i++) {
      if (ImGui::Selectable(FileDialog_Filters[i].description, dlg.filter == i)) {
        dlg.filter = i;
        // Entries are filtered while being read, so a new filter needs the folder read again.
        read_folder(dlg.folder);
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(84, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    // Clearing accepted lets Cancel win even if choose accepted a file earlier in the same frame.
    dlg.done = true;
    dlg.accepted = false;
  }
  if (!dlg.message.empty()) ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", dlg.message.c_str());
}

// The folder of the last ROM loaded (kept between runs), else where the last dialog
// ended, else the current folder.
static std::string start_folder() {
  std::error_code ec;
  // Checked on each use, since a remembered folder may have been deleted or unmounted since.
  if (!Settings.last_rom_folder.empty() && fs::is_directory(Settings.last_rom_folder, ec))
    return Settings.last_rom_folder;
  if (!last_folder.empty() && fs::is_directory(last_folder, ec)) return last_folder;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

int FileDialog_OpenRom(std::string& path) {
  // Clears the previous run's done flag, result and message before the modal loop is handed the
  // address of done.
  dlg = FileDialogState();
  dlg.filter = 0;
  dlg.focus_name = true;
  read_folder(start_folder());

  static ToolWindow* window;
  static const ToolWindowDesc desc = {"Load ROM", 640, 440, draw, nullptr, nullptr, 0, nullptr};
  if (!ToolWindow_Open(&window, &desc)) return 0;
  ToolWindow_RunModal(&window, &dlg.done);
  ToolWindow_Close(&window);
  if (!dlg.accepted) return 0;
  // Reached only after an accepted choice; cancelling leaves last_folder and path unchanged. This
  // is the folder on show, which differs from the file's own when a full path was typed.
  last_folder = dlg.folder;
  path = dlg.result;
  return 1;
}
