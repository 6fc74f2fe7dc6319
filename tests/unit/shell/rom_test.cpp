// ROM loading and machine selection: the file-type table, failed loads that leave no
// machine running and print nothing of their own, and the front-end calls of a load,
// a close and a reset.
#include "shell/rom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gb/gb.h"
#include "gba/cartridge.h"
#include "gba/gba.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell_test_util.h"

namespace {

// Covers ROM loading from the path rules up to a running machine. The first tests pass plain
// strings; the RomLoad fixture then gives each test default settings, a scratch program folder and
// front-end hooks that write to a shared log. A load picks the machine by the path's ending, and
// the tests follow it through SystemMode, the pause and frameskip state and the order of the
// logged calls. Tests built on the Game Boy test ROMs are compiled only when
// BRINDLECAST_HAVE_TESTROMS is set.
TEST(Rom, FileTypeByTheLastCharacters) {
  struct TypeCase {
    const char* path;
    int type;
  };
  // Case is ignored and no dot is needed, so "gb" and "agba" count. The match must reach the very
  // end: "a.gb2" and the trailing space in "game.gb " are refused, and an ending in a folder name
  // has no effect.
  const TypeCase cases[] = {
      {"GAME.Gb", ROM_FILE_GB},
      {"game.gbc", ROM_FILE_GB},
      {"x.SGB", ROM_FILE_GB},
      {"rom.cgb", ROM_FILE_GB},
      {"gb", ROM_FILE_GB},
      {"dir.gba/tetris.gb", ROM_FILE_GB},
      {"a.AGB", ROM_FILE_GBA},
      {"a.bin", ROM_FILE_GBA},
      {"agba", ROM_FILE_GBA},
      {"x.gBa", ROM_FILE_GBA},
      {"a.gb2", ROM_FILE_UNKNOWN},
      {"a.txt", ROM_FILE_UNKNOWN},
      {"b", ROM_FILE_UNKNOWN},
      {"", ROM_FILE_UNKNOWN},
      {"game.gb ", ROM_FILE_UNKNOWN},
      {"roms.gb/readme", ROM_FILE_UNKNOWN},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(Rom_GetFileType(c.path), c.type) << '"' << c.path << '"';
  EXPECT_EQ(Rom_GetFileType(nullptr), ROM_FILE_UNKNOWN);
}

TEST(Rom, SavePathsOfAGameInADottedFolder) {
  EXPECT_EQ(Rom_GBSaveBasePath("my.roms/tetris.gb"), "my.roms/tetris");
  // Cutting at the last dot of the whole path would give "my" here, and the save would land
  // outside the game's folder.
  EXPECT_EQ(Rom_GBSaveBasePath("my.roms/tetris"), "my.roms/tetris");
  EXPECT_EQ(Rom_GBASavePath("my.roms/game.gba"), "my.roms/game.sav");
  EXPECT_EQ(Rom_GBASavePath("my.roms/game.bin"), "my.roms/game.sav");
}

// Records the front-end calls.
struct FrontendLog {
  std::vector<std::string> calls;
};
// The hook lambdas capture nothing, so the log has to be a namespace-scope object for them to
// reach it.
FrontendLog frontend;

// Each hook appends its name and arguments as one string, for example "size 160x144", so a single
// vector comparison checks calls, values and order together. The log is emptied here so that a
// test starts without its predecessor's calls.
void InstallHooks() {
  frontend.calls.clear();
  Shell_Frontend.video_set_screen_size = [](int w, int h) {
    frontend.calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  };
  Shell_Frontend.menu_enable_rom_items = [](int on) {
    frontend.calls.push_back("menu " + std::to_string(on));
  };
  Shell_Frontend.menu_set_pause_check = [](int on) {
    frontend.calls.push_back("pause " + std::to_string(on));
  };
  Shell_Frontend.debugger_close_all = [] { frontend.calls.push_back("debuggers closed"); };
}

// Isolates the process-wide settings, program folder and hooks for each test. The scratch folder
// is a member, so it still exists while TearDown closes the ROM.
class RomLoad : public testing::Test {
 protected:
  void SetUp() override {
    Config_SetDefaults();
    // Must be read before the redirect below, or TearDown would restore the scratch path.
    saved_program_directory = ProgramDirectory;
    Config_SetProgramDirectory(dir.path);
    InstallHooks();
  }
  void TearDown() override {
    // Closing comes first because it calls the hooks and consults the settings, and both are reset
    // in the lines after it.
    Rom_Close(0);
    Shell_Frontend = {};
    Config_SetProgramDirectory(saved_program_directory);
    Config_SetDefaults();
  }
  // A copy of a public test ROM in the scratch folder, so nothing is written beside the original.
  std::string CopyRom(const std::string& testrom, const std::string& name) {
    std::string bytes = ReadFile(testrom);
    // An ASSERT can't be used in a function that returns a value, so a missing source ROM is
    // recorded as a failure and the test carries on with an empty copy.
    EXPECT_FALSE(bytes.empty()) << testrom;
    WriteFile(dir / name, bytes);
    return dir / name;
  }
  ScratchDir dir;
  std::string saved_program_directory;
};

TEST_F(RomLoad, EmptyNamesFailSilentlyUnknownEndingsSaySoAndListTheEndings) {
  // The file exists and has 32 KiB, so the refusal can only come from its ending, not from a
  // missing or empty file.
  WriteFile(dir / "x.txt", std::string(0x8000, '\0'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Rom_Load(nullptr), 0);
  EXPECT_EQ(Rom_Load(""), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Rom_Load((dir / "x.txt").c_str()), 0);
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("x.txt is not a file Brindlecast can open."), std::string::npos) << message;
  // The comma in ".gb," is needed: a bare ".gb" would also be found inside ".gbc" and ".gba".
  for (const char* ending : {".gb,", ".gbc", ".cgb", ".sgb", ".gba", ".agb", ".bin", ".zip", ".7z", ".gz"})
    EXPECT_NE(message.find(ending), std::string::npos) << ending;
  EXPECT_EQ(SystemMode, SYSTEM_NONE);
  EXPECT_TRUE(frontend.calls.empty());
}

TEST_F(RomLoad, MissingFilesReportThroughFileLoad) {
  // The two endings take the load through the Game Boy and the GBA path in turn.
  for (const char* name : {"missing.gb", "missing.gba"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Rom_Load((dir / name).c_str()), 0) << name;
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find((dir / name) + " couldn't be opened!"), std::string::npos) << messages;
    EXPECT_EQ(SystemMode, SYSTEM_NONE);
  }
}

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(RomLoad, GarbageAndTruncatedGBFilesAreRefused) {
  const std::string rom = ReadFile(std::string(BRINDLECAST_TESTROMS) + "/gb/blargg/cpu_instrs.gb");
  // Guarantees that cutting the ROM to 0x150 bytes below really shortens it.
  ASSERT_GT(rom.size(), 0x8000u);
  struct BadCase {
    const char* name;
    std::string bytes;
  };
  // "tiny.gb" is too short to hold a header, "header_only.gb" stops right after an intact one,
  // which ends at 0x14F, and "garbage.gb" has a full 32 KiB but no valid header.
  const BadCase cases[] = {
      {"tiny.gb", "hello"},
      {"header_only.gb", rom.substr(0, 0x150)},
      {"garbage.gb", std::string(0x8000, '\xA5')},
  };
  for (const BadCase& c : cases) {
    WriteFile(dir / c.name, c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Rom_Load((dir / c.name).c_str()), 0) << c.name;
    // The text is discarded, but the capture still has to be closed before the next row can open
    // another.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SystemMode, SYSTEM_NONE) << c.name;
  }
}
#endif

TEST_F(RomLoad, OverLongPathsFailWithoutOverflow) {
  for (const char* ending : {".gb", ".gba"}) {
    // A name of 5000 characters is beyond what the file system accepts, so the open fails. The
    // message is cut as well, which is why only its beginning is compared.
    std::string path = dir.path + "/" + std::string(5000, 'n') + ending;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Rom_Load(path.c_str()), 0) << ending;
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("[File open error] " + dir.path), std::string::npos) << ending;
    EXPECT_EQ(SystemMode, SYSTEM_NONE);
  }
}

TEST_F(RomLoad, TinyAndGarbageGBAImagesDoNotReadOutOfBounds) {
  // The GBA loader copies what it needs; whatever it reports, nothing may read past
  // the image (the sanitizer build runs this).
  WriteFile(dir / "tiny.gba", "abc");
  WriteFile(dir / "garbage.gba", std::string(0x1000, '\xFF'));
  // Such an image still loads: the header report lists its problems, and the machine
  // runs whatever it holds.
  for (const char* name : {"tiny.gba", "garbage.gba"}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Rom_Load((dir / name).c_str()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SystemMode, SYSTEM_GBA);
    std::string report = Console_Text();
    // Searching backwards from position 0 can match only at 0, so this tests that the report
    // starts with the text.
    EXPECT_EQ(report.rfind("Checking cartridge...", 0), 0u) << report;
    EXPECT_NE(report.find("BAD [!]"), std::string::npos) << report;
    // Running a frame makes the CPU fetch from the bad image, which exercises reads that loading
    // alone would not reach.
    GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
    Rom_Close(0);
    EXPECT_EQ(SystemMode, SYSTEM_NONE);
  }
}

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(RomLoad, GBLoadCloseAndReset) {
  std::string rom = CopyRom(BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb", "cpu_instrs.gb");
  // Stale state set on purpose: the load has to clear the pause and leave AutoFrameskip with
  // current 0 and countdown 2 whatever was there before.
  Emulation_Paused = 1;
  AutoFrameskip = {3, 0};
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  EXPECT_EQ(SystemMode, SYSTEM_GB);
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"size 160x144", "menu 1", "pause 0"}));
  EXPECT_EQ(Emulation_Paused, 0);
  EXPECT_EQ(AutoFrameskip.current, 0);
  EXPECT_EQ(AutoFrameskip.countdown, 2);
  EXPECT_NE(std::string(Console_Text()).find("CPU_INSTRS"), std::string::npos);

  frontend.calls.clear();
  Emulation_Paused = 1;
  Rom_Reset();
  EXPECT_EQ(SystemMode, SYSTEM_GB);
  EXPECT_EQ(Emulation_Paused, 0);
  // A reset keeps the screen size and the menu items, so only the pause check is updated.
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"pause 0"}));

  // Loading a file that fails closes the running game first: nothing runs after.
  frontend.calls.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Rom_Load((dir / "missing.gb").c_str()), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(SystemMode, SYSTEM_NONE);
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"pause 0", "menu 0"}));
}
#endif

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(RomLoad, CloseShutsTheDebuggersOnlyWhenAsked) {
  std::string rom = CopyRom(BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb", "cpu_instrs.gb");
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  frontend.calls.clear();
  // Passing 1 doesn't shut the debuggers. The setting decides: after auto_close_debugger is
  // switched on below, even Rom_Close(0) closes them.
  Rom_Close(1);
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"pause 0", "menu 0"}));

  Config.auto_close_debugger = 1;
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  frontend.calls.clear();
  Rom_Close(0);
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"pause 0", "menu 0", "debuggers closed"}));

  // A second close and a reset without a ROM do nothing.
  frontend.calls.clear();
  Rom_Close(1);
  Rom_Reset();
  EXPECT_TRUE(frontend.calls.empty());
  EXPECT_EQ(SystemMode, SYSTEM_NONE);
}
#endif

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(RomLoad, SGBModeSizesTheDisplayWithTheBorder) {
  std::string bytes = ReadFile(std::string(BRINDLECAST_TESTROMS) + "/gb/blargg/cpu_instrs.gb");
  ASSERT_GT(bytes.size(), 0x150u);
  // SGB flag and the old licensee code 0x33 that SGB functions need, header checksum redone.
  bytes[0x146] = 0x03;
  bytes[0x14B] = 0x33;
  uint8_t sum = 0;
  // The header checksum covers 0x134 to 0x14C and subtracts each byte and 1, modulo 256. Were the
  // other 23 bytes zero, it would be 0 - 25 - 0x03 - 0x33 = -79, stored as 0xB1. Both changed
  // bytes lie in that range, so the sum must be taken after them.
  for (int i = 0x134; i <= 0x14C; i++) sum = (uint8_t)(sum - (uint8_t)bytes[i] - 1);
  bytes[0x14D] = (char)sum;
  WriteFile(dir / "sgb.gb", bytes);
  // Has to be set before the load, which chooses the mode; TearDown puts the default back.
  Config.hardware_type = HW_SGB;
  ASSERT_EQ(Rom_Load((dir / "sgb.gb").c_str()), 1);
  EXPECT_EQ(GB_SGBMode, 1);
  // The border adds 48 pixels on the left and right and 40 above and below: 160 + 96 = 256 and 144
  // + 80 = 224.
  EXPECT_EQ(frontend.calls.front(), "size 256x224");
}
#endif

TEST_F(RomLoad, GBABiosIsTakenFromTheBiosFolderWhenThere) {
  std::string rom = CopyRom(BRINDLECAST_GBA_TESTROMS "/arm/arm.gba", "arm.gba");
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  EXPECT_EQ(SystemMode, SYSTEM_GBA);
  EXPECT_EQ(frontend.calls.front(), "size 240x160");
  // The scratch program folder has no bios folder yet, and the game loads all the same.
  EXPECT_FALSE(GBA_BiosPresent);

  std::filesystem::create_directory(dir / "bios");
  // A 16 KiB file of zeros is enough to count as present, so this check says nothing about the
  // BIOS contents.
  WriteFile(dir / "bios/gba_bios.bin", std::string(0x4000, '\0'));
  // Loading again without an explicit close is allowed, and the BIOS folder is looked up anew, so
  // a file added between two loads is found.
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  EXPECT_TRUE(GBA_BiosPresent);
  Rom_Close(0);
  EXPECT_EQ(SystemMode, SYSTEM_NONE);
}

}  // namespace
