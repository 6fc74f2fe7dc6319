// The second settings file: written and read back unchanged, damaged or missing
// lines leaving their defaults (and never the ini file touched), the recent list's
// order and limit, and the key bindings with their names and conflicts.
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/bindings.h"
#include "shell/config.h"
#include "shell/frameloop.h"
#include "shell_test_util.h"

namespace {

// Each test runs on globals (Settings, Input_Bindings, the held keys and the program directory),
// so the fixture points the directory at a fresh scratch folder, restores defaults before and
// after, and puts the old directory back. The folder itself goes only when the fixture is
// destroyed, after TearDown.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    saved_dir = ProgramDirectory;
    Config_SetProgramDirectory(dir.path);
    Settings_SetDefaults();
  }
  void TearDown() override {
    Settings_SetDefaults();
    Config_SetProgramDirectory(saved_dir);
    Input_ReleaseAll();
    Input_PadReleaseAll();
  }
  ScratchDir dir;
  std::string saved_dir;
};

TEST_F(SettingsFile, WrittenBesideTheIniAndReadBackUnchanged) {
  EXPECT_EQ(Settings_FilePath(), dir / "Brindlecast.cfg");
  Settings.fullscreen = 1;
  Settings.scale_mode = SCALE_FILL_ASPECT;
  Settings.run_in_background = 1;
  Recent_Add(dir / "b.gb");
  Recent_Add(dir / "a.gba");
  Input_Bindings[INPUT_A].vkey = VKey_Letter('K');
  Input_Bindings[INPUT_B].pad[0] = Pad_Button(2);  // x
  Input_Bindings[INPUT_B].pad[1] = PAD_NONE;
  // Code 0 means no key. It must survive the round trip as an unbound action and not fall back to
  // the default key.
  Input_Bindings[INPUT_FAST_FORWARD].vkey = 0;
  // Formatted before the write, so that comparing it with a second format after the read also
  // covers values not checked one by one.
  const std::string text = Settings_Format();
  Settings_Write();
  // Back to defaults first, so the values checked after the read can only have come from the file.
  Settings_SetDefaults();
  ASSERT_EQ(Input_Bindings[INPUT_A].vkey, VKey_Letter('X'));
  Settings_Read();
  EXPECT_EQ(Settings.fullscreen, 1);
  EXPECT_EQ(Settings.scale_mode, SCALE_FILL_ASPECT);
  EXPECT_EQ(Settings.run_in_background, 1);
  ASSERT_EQ(Settings.recent_roms.size(), 2u);
  EXPECT_EQ(Settings.recent_roms[0], dir / "a.gba");
  EXPECT_EQ(Settings.last_rom_folder, dir.path);
  EXPECT_EQ(Input_Bindings[INPUT_A].vkey, VKey_Letter('K'));
  EXPECT_EQ(Input_Bindings[INPUT_B].pad[0], Pad_Button(2));
  EXPECT_EQ(Input_Bindings[INPUT_FAST_FORWARD].vkey, 0);
  EXPECT_EQ(Settings_Format(), text);
  // The round trip alone would still pass if a name changed in both directions; these lines pin
  // the spelling on disk. An empty second pad slot leaves no comma, two filled ones are joined by
  // one.
  EXPECT_NE(text.find("key_a=K\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pad_b=x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pad_up=dpup,-lefty\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir / "Brindlecast.ini"));
}

TEST_F(SettingsFile, DamagedOrMissingValuesKeepTheirDefaults) {
  const std::string ini = "[General]\r\nscreen_size=3\r\n";
  WriteFile(dir / "Brindlecast.ini", ini);
  using namespace std::string_literals;
  // The s suffix makes this a std::string with its full length, so the zero byte inside does not
  // cut off the lines after it.
  WriteFile(dir / "Brindlecast.cfg",
            "fullscreen=yes\nscale_mode=7\nrun_in_background=true\nkey_a=NoSuchKey\nkey_b=\npad_a=a,b,x\n"
            "pad_start=nonsense\nrecent0=/roms/x.gb\nrec\x01ent1=/bad\nwindow\n=3\nunknown_key=1\n"
            "\xff\xfe garbage \x00 more\nkey_select=F5\r\n"s);
  Settings_Read();
  EXPECT_EQ(Settings.fullscreen, 0);
  EXPECT_EQ(Settings.scale_mode, SCALE_WHOLE_MULTIPLE);
  // "true" is taken as 1, while "yes" for fullscreen above is not a value and leaves the default
  // 0.
  EXPECT_EQ(Settings.run_in_background, 1);
  EXPECT_EQ(Input_Bindings[INPUT_A].vkey, VKey_Letter('X'));
  EXPECT_EQ(Input_Bindings[INPUT_B].vkey, 0);  // empty: bound to nothing
  EXPECT_EQ(Input_Bindings[INPUT_A].pad[0], Input_DefaultBinding(INPUT_A).pad[0]);
  EXPECT_EQ(Input_Bindings[INPUT_START].pad[0], Input_DefaultBinding(INPUT_START).pad[0]);
  // This line follows the one with the zero byte and ends in \r\n: reading must carry on past the
  // garbage and keep the carriage return out of the key name.
  EXPECT_EQ(Input_Bindings[INPUT_SELECT].vkey, VKEY_F1 + 4);
  ASSERT_EQ(Settings.recent_roms.size(), 1u);
  EXPECT_EQ(Settings.recent_roms[0], "/roms/x.gb");
  EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), ini);

  // No file at all: every default.
  std::filesystem::remove(dir / "Brindlecast.cfg");
  // Changed in memory first, so the 0 below shows that a read without a file resets the settings
  // instead of leaving them alone.
  Settings.fullscreen = 1;
  Settings_Read();
  EXPECT_EQ(Settings.fullscreen, 0);
  EXPECT_TRUE(Settings.recent_roms.empty());
}

TEST_F(SettingsFile, RecentListIsMostRecentFirstWithoutDuplicatesAndTenLong) {
  // Twelve adds leave rom11 down to rom2. Adding rom5 again moves it to the front, giving 5, 11,
  // 10, 9, 8, 7, 6, 4, 3, 2; a kept duplicate would have pushed rom2 out.
  for (int i = 0; i < 12; i++) Recent_Add(dir / ("rom" + std::to_string(i) + ".gb"));
  Recent_Add(dir / "rom5.gb");
  ASSERT_EQ(Settings.recent_roms.size(), 10u);
  EXPECT_EQ(Settings.recent_roms[0], dir / "rom5.gb");
  EXPECT_EQ(Settings.recent_roms[1], dir / "rom11.gb");
  EXPECT_EQ(Settings.recent_roms[9], dir / "rom2.gb");
  Recent_Remove(dir / "rom11.gb");
  EXPECT_EQ(Settings.recent_roms[1], dir / "rom10.gb");
  // Relative paths are kept absolute, so the list works from any folder.
  Recent_Add("relative.gb");
  EXPECT_TRUE(std::filesystem::path(Settings.recent_roms[0]).is_absolute());
}

TEST(Bindings, KeysAndPadsDriveTheButtonsAndConflictsAreFound) {
  // No fixture here, so the test clears the shared bindings and held inputs itself.
  Input_ResetBindings();
  Input_ReleaseAll();
  Input_PadReleaseAll();
  Input_PadHeld[Pad_Button(0)] = 1;  // pad A
  EXPECT_EQ(Input_GBButtons(), 0x01);
  Input_PadHeld[Pad_Axis(0, false)] = 1;  // left stick left
  EXPECT_EQ(Input_GBButtons(), 0x81);
  // The GBA register is active low: A is bit 0 and Left bit 5, so both held clear 0x21 from the
  // ten bits.
  EXPECT_EQ(Input_GBAKeyInput(), 0x3FF & ~0x21);
  Input_PadReleaseAll();
  Input_Bindings[INPUT_A].vkey = VKey_Letter('K');
  Input_KeyDown(VKey_Letter('X'));
  EXPECT_EQ(Input_GBButtons(), 0);  // the old key no longer presses A
  Input_KeyDown(VKey_Letter('K'));
  EXPECT_EQ(Input_GBButtons(), 0x01);
  Input_ReleaseAll();

  EXPECT_EQ(Input_KeyConflict(INPUT_A), -1);
  Input_Bindings[INPUT_START].vkey = VKey_Letter('K');
  // A conflict is reported from either side, each action naming the other; -1 means there is none.
  EXPECT_EQ(Input_KeyConflict(INPUT_A), INPUT_START);
  EXPECT_EQ(Input_KeyConflict(INPUT_START), INPUT_A);
  Input_Bindings[INPUT_SCREENSHOT].pad[0] = Pad_Button(0);
  EXPECT_EQ(Input_PadConflict(INPUT_SCREENSHOT, 0), INPUT_A);
  EXPECT_EQ(Input_PadConflict(INPUT_B, 0), -1);
  Input_ResetBindings();
  EXPECT_EQ(Input_KeyConflict(INPUT_A), -1);

  // Every name the file may hold reads back to its code.
  for (int vkey = 1; vkey < VKEY_COUNT; vkey++) {
    // Codes without a name are skipped. Two codes sharing one name would fail here, since a name
    // reads back to a single code.
    std::string name = Input_VKeyName(vkey);
    if (!name.empty()) {
      EXPECT_EQ(Input_VKeyFromName(name), vkey) << name;
    }
  }
  // Unlike the keys, no pad code is skipped, so each one needs a name that reads back.
  for (int pad = 1; pad < PAD_INPUT_COUNT; pad++) EXPECT_EQ(Input_PadFromName(Input_PadName(pad)), pad);
  // No action is left without a default key.
  for (int a = 0; a < INPUT_ACTION_COUNT; a++) EXPECT_NE(Input_DefaultBinding(a).vkey, 0) << Input_ActionName(a);
}

}  // namespace
