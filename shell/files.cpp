#include "shell/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/platform.h"

static void file_error(const char* format, const char* path) {
  char text[1024];
  snprintf(text, sizeof text, format, path);
  Platform_MessageBox(text, "File open error", PLATFORM_MSG_ERROR);
}

// One reader for both forms; `loud` selects the "File open error" boxes.
static FileData load(const char* path, bool loud) {
  FileData result = {nullptr, 0};
  if (!path) return result;
  FILE* f = fopen(path, "rb");
  struct stat st;
  // Only regular files: a directory or a FIFO would "open" and then misbehave.
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (f) fclose(f);
    if (loud) file_error("%s couldn't be opened!", path);
    return result;
  }
  if (st.st_size <= 0) {
    fclose(f);
    if (loud) file_error("Size of %s is 0!", path);
    return result;
  }
  size_t size = (size_t)st.st_size;
  uint8_t* data = (uint8_t*)malloc(size);
  if (!data) {
    fclose(f);
    if (loud) file_error("Not enought memory to load %s!", path);
    return result;
  }
  size_t got = fread(data, 1, size, f);
  fclose(f);
  if (got != size) {
    // A short read is a failure: never hand back a half-filled buffer as the file.
    free(data);
    if (loud) Platform_MessageBox("Error while reading.", "File open error", PLATFORM_MSG_ERROR);
    return result;
  }
  result.data = data;
  result.size = size;
  return result;
}

FileData File_Load(const char* path) { return load(path, true); }
FileData File_LoadQuiet(const char* path) { return load(path, false); }

int File_SaveAtomic(const char* path, const void* data, size_t size) {
  std::string tmp = std::string(path) + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path) != 0) {
    remove(tmp.c_str());
    return 0;
  }
  return 1;
}
