// Where an installed copy keeps its files: the user's configuration and pictures
// folders, found the way desktop programs on Linux find them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/config.h"

namespace fs = std::filesystem;

static std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

// The XDG rules accept only absolute paths in these variables.
static std::string absolute_env(const char* name) {
  std::string v = env(name);
  return !v.empty() && v[0] == '/' ? v : "";
}

static std::string home() {
  std::string h = absolute_env("HOME");
  return h.empty() ? "/tmp" : h;
}

static std::string config_home() {
  std::string dir = absolute_env("XDG_CONFIG_HOME");
  return dir.empty() ? home() + "/.config" : dir;
}

// XDG_PICTURES_DIR from the environment, else from user-dirs.dirs
// (XDG_PICTURES_DIR="$HOME/Pictures"), else ~/Pictures.
static std::string pictures_home() {
  std::string dir = absolute_env("XDG_PICTURES_DIR");
  if (!dir.empty()) return dir;
  // Read with stdio: the stream classes would bring the locale machinery into every
  // program's start-up for this one file.
  std::string found;
  if (FILE* in = fopen((config_home() + "/user-dirs.dirs").c_str(), "r")) {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while (found.empty() && (length = getline(&buffer, &capacity, in)) >= 0) {
      std::string line(buffer, (size_t)length);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      const std::string key = "XDG_PICTURES_DIR=\"";
      if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      if (value.compare(0, 5, "$HOME") == 0) value = home() + value.substr(5);
      if (!value.empty() && value[0] == '/' && value.find("..") == std::string::npos) found = value;
    }
    free(buffer);
    fclose(in);
  }
  return found.empty() ? home() + "/Pictures" : found;
}

static bool writable_directory(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

int Config_ChooseDirectories(const std::string& program_dir) {
  Config_SetProgramDirectory(program_dir);
  // An installation's bin/ counts as not ours to write even for root (a
  // `cmake --install` into ~/.local/bin or a package in /usr/bin).
  const bool installed = fs::path(program_dir).filename() == "bin";
  if (!installed && writable_directory(program_dir)) return 0;

  SettingsDirectory = config_home() + "/brindlecast";
  BiosDirectory = SettingsDirectory + "/bios";
  PicturesDirectory = pictures_home() + "/Brindlecast";
  // Made now so that the settings can be written at exit; a failure shows then as
  // the settings file's own message.
  std::error_code error;
  fs::create_directories(SettingsDirectory, error);
  return 1;
}
