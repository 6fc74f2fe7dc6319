// Where the settings, boot ROMs and pictures go: beside a portable copy, in the
// user's folders for an installed one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "shell/config.h"
#include "shell/png.h"
#include "shell_test_util.h"

namespace {

// Sets or clears environment variables for one test and puts them back after.
struct EnvGuard {
  // An empty optional records that the variable was unset, so it is unset again afterwards instead
  // of being left as an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = getenv(name);
    // The old value is copied into a string because the setenv below may invalidate the pointer
    // that getenv returned.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    // Going backwards matters when one name was set twice: its first entry holds the original
    // value and must be written last.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    // The chosen directories outlive the test as well, so the scratch path is replaced before the
    // next test runs.
    Config_SetProgramDirectory(".");
  }
};

TEST(Folders, AWritableProgramFolderKeepsEverythingBesideIt) {
  ScratchDir dir;
  // Declared after the scratch folder, so it is destroyed first: the environment stops naming the
  // folder before the folder object goes.
  EnvGuard env;
  // This folder doesn't exist yet; the last check shows that a portable copy leaves it uncreated
  // even though the variable names it.
  env.set("XDG_CONFIG_HOME", (dir / "config").c_str());
  EXPECT_EQ(Config_ChooseDirectories(dir.path), 0);
  EXPECT_EQ(Config_FilePath(), dir / "Brindlecast.ini");
  EXPECT_EQ(BiosDirectory, dir / "bios");
  EXPECT_EQ(Screenshot_Folder(), dir / "screenshots/");
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
}

TEST(Folders, AnInstalledCopyUsesTheUsersFolders) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "usr/bin");
  std::filesystem::create_directories(dir / "home/.config");
  const std::string home = dir / "home";
  struct Case {
    const char* what;
    const char* config_home;    // nullptr: unset
    const char* pictures;       // XDG_PICTURES_DIR, nullptr: unset
    const char* user_dirs;      // contents of user-dirs.dirs, nullptr: none
    std::string want_settings;  // relative to home
    std::string want_pictures;
  };
  const Case cases[] = {
      {"defaults", nullptr, nullptr, nullptr, ".config/brindlecast", "Pictures/Brindlecast"},
      {"relative XDG_CONFIG_HOME is ignored", "cfg", nullptr, nullptr, ".config/brindlecast",
       "Pictures/Brindlecast"},
      {"user-dirs.dirs names the pictures", nullptr, nullptr,
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ".config/brindlecast",
       "Bilder/Brindlecast"},
      {"a user-dirs.dirs path that climbs is ignored", nullptr, nullptr, "XDG_PICTURES_DIR=\"$HOME/../x\"\n",
       ".config/brindlecast", "Pictures/Brindlecast"},
  };
  for (const Case& c : cases) {
    // A guard per row puts the environment back before the next row starts.
    EnvGuard env;
    env.set("HOME", home.c_str());
    // A null entry clears the variable, so a value from the environment the tests were started in
    // can't change the expected defaults.
    env.set("XDG_CONFIG_HOME", c.config_home);
    env.set("XDG_PICTURES_DIR", c.pictures);
    // Removes what an earlier row wrote, so a row without the file is right wherever it stands in
    // the table. Removing a missing file is no error.
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    if (c.user_dirs) WriteFile(home + "/.config/user-dirs.dirs", c.user_dirs);
    EXPECT_EQ(Config_ChooseDirectories(dir / "usr/bin"), 1) << c.what;
    EXPECT_EQ(Config_FilePath(), home + "/" + c.want_settings + "/Brindlecast.ini") << c.what;
    EXPECT_EQ(BiosDirectory, home + "/" + c.want_settings + "/bios") << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(home + "/" + c.want_settings)) << c.what;
    EXPECT_EQ(Screenshot_Folder(), home + "/" + c.want_pictures + "/") << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(home + "/" + c.want_pictures)) << c.what;
  }

  // Absolute variables win over the defaults.
  EnvGuard env;
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", (dir / "cfg").c_str());
  env.set("XDG_PICTURES_DIR", (dir / "pics").c_str());
  EXPECT_EQ(Config_ChooseDirectories(dir / "usr/bin"), 1);
  // The settings folder is spelled "brindlecast" and the pictures folder "Brindlecast"; on a
  // case-sensitive file system these are different names.
  EXPECT_EQ(Config_FilePath(), dir / "cfg/brindlecast/Brindlecast.ini");
  EXPECT_EQ(Screenshot_Folder(), dir / "pics/Brindlecast/");
}

TEST(Folders, UserFoldersThatCannotBeMadeFailWithTheUsualMessages) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "usr/bin");
  WriteFile(dir / "file", "not a folder");
  EnvGuard env;
  // HOME is a regular file, so creating a folder below it fails even for root, which a test based
  // on permissions could not ensure.
  env.set("HOME", (dir / "file").c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("XDG_PICTURES_DIR", nullptr);
  // The result is still 1 and the paths still point into the user's folders: failing to create
  // them doesn't switch back to the program folder.
  EXPECT_EQ(Config_ChooseDirectories(dir / "usr/bin"), 1);
  EXPECT_EQ(Config_FilePath(), dir / "file/.config/brindlecast/Brindlecast.ini");
  // The settings are not written, quietly, as for a missing program folder.
  Config_Write();
  EXPECT_FALSE(std::filesystem::exists(Config_FilePath()));
  // A screenshot names the file it could not write.
  const uint8_t pixels[4 * 3] = {};
  testing::internal::CaptureStderr();
  std::string path = Screenshot_Folder() + "shot.png";
  EXPECT_EQ(Screenshot_SavePNG(path.c_str(), 2, 2, pixels), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(dir / "file/Pictures/Brindlecast/shot.png"), std::string::npos);
}

}  // namespace
