// Whole-file reading (missing, empty, directory, FIFO, complete), the atomic writer
// and the path rules for save files.
#include "shell/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell_test_util.h"

namespace {

// Exercises file loading and saving against real entries in a scratch directory, and the path
// functions on plain strings. Loads are judged by the returned data and size and by the exact
// stderr text; saves by reading the target back and looking for a leftover ".tmp" sibling.
// LoadCase pairs a path with its expected message because the message contains the scratch path,
// which is known only at run time.
struct LoadCase {
  const char* name;
  std::string path;
  std::string message;  // what File_Load writes to stderr
};

TEST(Files, UnreadableFilesGiveNoDataWithTheirMessage) {
  ScratchDir dir;
  WriteFile(dir / "empty.gb", "");
  std::filesystem::create_directory(dir / "folder.gb");
  // A missing pipe would give the same message as the "fifo" row expects, so a failed mkfifo has
  // to stop the test here.
  ASSERT_EQ(mkfifo((dir / "pipe.gb").c_str(), 0600), 0);
  const LoadCase cases[] = {
      {"missing", dir / "missing.gb", "[File open error] " + (dir / "missing.gb") + " couldn't be opened!\n"},
      {"empty", dir / "empty.gb", "[File open error] Size of " + (dir / "empty.gb") + " is 0!\n"},
      {"directory", dir / "folder.gb", "[File open error] " + (dir / "folder.gb") + " couldn't be opened!\n"},
      // A FIFO with no writer must not hang the open.
      {"fifo", dir / "pipe.gb", "[File open error] " + (dir / "pipe.gb") + " couldn't be opened!\n"},
  };
  for (const LoadCase& c : cases) {
    testing::internal::CaptureStderr();
    FileData loud = File_Load(c.path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
    EXPECT_EQ(loud.data, nullptr) << c.name;
    EXPECT_EQ(loud.size, 0u) << c.name;

    // GoogleTest allows one stderr capturer at a time, so the loud call's capture must be
    // collected before this one starts.
    testing::internal::CaptureStderr();
    FileData quiet = File_LoadQuiet(c.path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(quiet.data, nullptr) << c.name;
    EXPECT_EQ(quiet.size, 0u) << c.name;
  }
}

TEST(Files, LoadsTheWholeFile) {
  ScratchDir dir;
  std::string bytes(70000, '\0');
  // Since 7 is odd, i * 7 passes through all 256 byte values, zero and line breaks included,
  // before it repeats. The 70000 bytes also exceed 65535, so a 16-bit length would show.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7);
  WriteFile(dir / "rom.gb", bytes);
  FileData data = File_Load((dir / "rom.gb").c_str());
  ASSERT_NE(data.data, nullptr);
  EXPECT_EQ(std::string((const char*)data.data, data.size), bytes);
  // The loaded buffer belongs to the caller and is released with free.
  free(data.data);
}

TEST(Files, SaveAtomicReplacesWholeOrNotAtAll) {
  ScratchDir dir;
  std::string path = dir / "game.sav";
  WriteFile(path, "old");
  EXPECT_EQ(File_SaveAtomic(path.c_str(), "new contents", 12), 1);
  EXPECT_EQ(ReadFile(path), "new contents");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The target is a directory: the rename fails, the temporary is removed.
  std::filesystem::create_directory(dir / "dir.sav");
  std::filesystem::create_directory(dir / "dir.sav/inside");
  EXPECT_EQ(File_SaveAtomic((dir / "dir.sav").c_str(), "x", 1), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "dir.sav.tmp"));
  EXPECT_EQ(File_SaveAtomic((dir / "no/such/game.sav").c_str(), "x", 1), 0);
}

TEST(Files, SavePathsChangeOnlyTheLastComponent) {
  struct PathCase {
    const char* rom;
    const char* base;  // GB: without the extension
    const char* sav;   // GBA: extension replaced by .sav
  };
  // In "my.roms/game" the dot belongs to the folder, so nothing is stripped and .sav is appended.
  // "agba" and "gb" look like extensions but have no dot, so they stay whole.
  const PathCase cases[] = {
      {"roms/tetris.gb", "roms/tetris", "roms/tetris.sav"},
      {"/home/me/game.gba", "/home/me/game", "/home/me/game.sav"},
      {"game.bin", "game", "game.sav"},
      {"my.roms/game", "my.roms/game", "my.roms/game.sav"},
      {"my.roms/zelda.dx.gbc", "my.roms/zelda.dx", "my.roms/zelda.dx.sav"},
      {"a.b/agba", "a.b/agba", "a.b/agba.sav"},
      {"gb", "gb", "gb.sav"},
      {"x", "x", "x.sav"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(File_StripExtension(c.rom), c.base) << c.rom;
    EXPECT_EQ(File_ReplaceExtension(c.rom, ".sav"), c.sav) << c.rom;
  }
}

TEST(Files, ExecutableDirectoryHoldsThisTest) {
  std::string dir = File_ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  // This ties the test to its binary's name: renaming unit_shell breaks it.
  EXPECT_TRUE(std::filesystem::exists(dir + "/unit_shell"));
}

}  // namespace
