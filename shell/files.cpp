/*
 * Loads whole files into malloc'ed buffers, saves through a temporary file and a rename, and edits
 * paths. Both public loaders go through load, where every failure returns the same empty result;
 * they differ only in the message boxes. Saving shows no box and reports through its return value.
 */
#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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
  // O_NONBLOCK so that a FIFO can't hang the open; only regular files are read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    if (loud) file_error("%s couldn't be opened!", path);
    return result;
  }
  if (st.st_size <= 0) {
    close(fd);
    if (loud) file_error("Size of %s is 0!", path);
    return result;
  }
  size_t size = (size_t)st.st_size;
  uint8_t* data = (uint8_t*)malloc(size);
  if (!data) {
    close(fd);
    if (loud) file_error("Not enought memory to load %s!", path);
    return result;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file shrank after fstat; got then stays below size and the check after the loop
    // rejects the data.
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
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
  // Each call stands before "&& ok" so that it runs even after an earlier failure; otherwise a
  // failed write would leave the file open.
  ok = fflush(f) == 0 && ok;
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path) != 0) {
    remove(tmp.c_str());
    return 0;
  }
  return 1;
}

std::string File_StripExtension(const std::string& path) {
  // A leading dot starts no extension: "roms/.hidden" comes back unchanged.
  return std::filesystem::path(path).replace_extension().generic_string();
}

std::string File_ReplaceExtension(const std::string& path, const std::string& extension) {
  return std::filesystem::path(path).replace_extension(extension).generic_string();
}

std::string File_ExecutableDirectory() {
  std::error_code error;
  // The error_code form reports a failure here instead of throwing.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return ".";
  return exe.parent_path().generic_string();
}
