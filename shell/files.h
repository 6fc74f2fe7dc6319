// Whole-file reading and writing used by every loader and save writer.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileData {
  uint8_t* data;  // malloc'ed, owned by the caller (free), or nullptr
  size_t size;    // bytes in data; 0 when there is no data
};

// Reads a regular file whole, reporting failures in boxes captioned "File open error".
FileData File_Load(const char* path);
// The same without any message.
FileData File_LoadQuiet(const char* path);

// Writes a file whole or not at all: a temporary file in the same folder, flushed,
// then renamed over the old one. Returns 1 on success; on failure the old file is
// untouched.
int File_SaveAtomic(const char* path, const void* data, size_t size);
