// The modal ROM chooser of File > Load.
#pragma once
#include <string>

struct FileDialogFilter {
  const char* description;
  const char* patterns;  // "*.GBA;*.AGB;..." matched without regard to case
};
enum { FILE_DIALOG_FILTER_COUNT = 5 };
extern const FileDialogFilter FileDialog_Filters[FILE_DIALOG_FILTER_COUNT];

// Whether a file name matches one of the patterns of a filter.
bool FileDialog_Matches(const std::string& name, const char* patterns);
// Runs the dialog until a file is chosen (1, path set) or it is cancelled (0). Only an
// existing regular file can be chosen.
int FileDialog_OpenRom(std::string& path);
