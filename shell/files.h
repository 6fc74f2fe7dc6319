// Whole-file reading and writing used by every loader and save writer, and the
// path rules built on std::filesystem ("/" separators).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FileData {
  uint8_t* data;  // malloc'ed, owned by the caller (free), or nullptr
  size_t size;    // bytes in data; 0 when there is no data
};

// Reads a regular file whole, reporting failures in boxes captioned "File open error".
// Anything but a complete read gives no data and size 0.
FileData File_Load(const char* path);
// The same without any message.
FileData File_LoadQuiet(const char* path);

// Writes a file whole or not at all: a temporary file in the same folder, flushed,
// then renamed over the old one. Returns 1 on success; on failure the old file is
// untouched.
int File_SaveAtomic(const char* path, const void* data, size_t size);

// The path without the extension of its last component ("roms/tetris.gb" gives
// "roms/tetris"; a dot in a folder name is never taken for an extension).
std::string File_StripExtension(const std::string& path);
// The path with the extension of its last component replaced by `extension`
// (".sav"), or with it appended when the name has none.
std::string File_ReplaceExtension(const std::string& path, const std::string& extension);

// The directory of the running executable, without a trailing separator ("." when
// the system can't say).
std::string File_ExecutableDirectory();
