// The settings file: its exact text, the round trip, and what malformed values become.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "shell_test_util.h"

namespace {

// Parses from a heap block of exactly the text's size (no NUL after it), so that a
// read past the end is caught by the sanitizers.
void Parse(const std::string& text) {
  // malloc(0) may return null, so empty text gets a one-byte block; the parser is still told the
  // size is 0.
  char* block = (char*)malloc(text.size() ? text.size() : 1);
  memcpy(block, text.data(), text.size());
  Config_Parse(block, text.size());
  free(block);
}

// The expected text byte for byte, with CRLF line ends and a blank line after each section. The
// key spelling sound_buffer_lenght is part of the format: correcting it would stop settings files
// already written from being read.
const char default_file[] =
    "[General]\r\n"
    "debug_msg_enable=false\r\n"
    "screen_size=2\r\n"
    "load_boot_rom=false\r\n"
    "frameskip=-1\r\n"
    "high_performance_timer=false\r\n"
    "opengl_filter=nearest\r\n"
    "auto_close_debugger=false\r\n"
    "\r\n"
    "[Sound]\r\n"
    "sound_buffer_lenght=100\r\n"
    "channels_enabled=#3F\r\n"
    "volume=#40\r\n"
    "sound_mute=false\r\n"
    "\r\n"
    "[GameBoy]\r\n"
    "hardware_type=Auto\r\n"
    "serial_device=GBPrinter\r\n"
    "enable_blur=false\r\n"
    "real_colors=false\r\n"
    "gb_palette=#B0FFB0\r\n"
    "\r\n";

TEST(Config, DefaultsFormatAsTheExactFile) {
  Config_SetDefaults();
  EXPECT_EQ(Config_Format(), default_file);
}

// Each field gets a value different from its default, so a setting that the writer or the reader
// forgets comes back as the default and fails its comparison. A new setting needs a line in both
// lists here.
TEST(Config, EverySettingSurvivesWriteThenRead) {
  ScratchDir dir;
  Config_SetDefaults();
  Config.debug_msg_enable = 1;
  Config.screen_size = 3;
  Config.load_boot_rom = 1;
  Config.frameskip = 7;
  Config.high_performance_timer = 1;
  Config.opengl_filter = OPENGL_FILTER_LINEAR;
  Config.auto_close_debugger = 1;
  Config.sound_buffer_lenght = 75;
  Config.channels_enabled = 0x0F;
  Config.volume = 0x80;
  Config.sound_mute = 1;
  Config.hardware_type = HW_SGB2;
  Config.serial_device = SERIAL_DEVICE_NONE;
  Config.enable_blur = 1;
  Config.real_colors = 1;
  Config_SetGBPalette(0x12, 0xAB, 0x0C);
  // A copy, because Config itself is reset before the file is read back.
  const ConfigSettings written = Config;
  std::string path = dir / "Brindlecast.ini";
  Config_Write(path.c_str());

  std::string text = ReadFile(path);
  // 75 is padded to three digits because the reader expects three: in the table further down, 20
  // followed by a line end is not read as 20.
  EXPECT_NE(text.find("sound_buffer_lenght=075\r\n"), std::string::npos);
  EXPECT_NE(text.find("hardware_type=SGB2\r\n"), std::string::npos);
  EXPECT_NE(text.find("gb_palette=#12AB0C\r\n"), std::string::npos);

  // Clears the written values from memory, so that those compared below can only have come from
  // the file.
  Config_SetDefaults();
  Config_Read(path.c_str());
  EXPECT_EQ(Config.debug_msg_enable, written.debug_msg_enable);
  EXPECT_EQ(Config.screen_size, written.screen_size);
  EXPECT_EQ(Config.load_boot_rom, written.load_boot_rom);
  EXPECT_EQ(Config.frameskip, written.frameskip);
  EXPECT_EQ(Config.high_performance_timer, written.high_performance_timer);
  EXPECT_EQ(Config.opengl_filter, written.opengl_filter);
  EXPECT_EQ(Config.auto_close_debugger, written.auto_close_debugger);
  EXPECT_EQ(Config.sound_buffer_lenght, written.sound_buffer_lenght);
  EXPECT_EQ(Config.channels_enabled, written.channels_enabled);
  EXPECT_EQ(Config.volume, written.volume);
  EXPECT_EQ(Config.sound_mute, written.sound_mute);
  EXPECT_EQ(Config.hardware_type, written.hardware_type);
  EXPECT_EQ(Config.serial_device, written.serial_device);
  EXPECT_EQ(Config.enable_blur, written.enable_blur);
  EXPECT_EQ(Config.real_colors, written.real_colors);
  EXPECT_EQ(memcmp(Config.gb_palette, written.gb_palette, 3), 0);

  // Each hardware type and both list settings by name.
  for (int hw = HW_AUTO; hw <= HW_GBA; hw++) {
    Config.hardware_type = hw;
    // The low bit of hw gives each list both of its values over the loop, and the filter takes the
    // opposite one: hw 2 gives serial 0 and filter 1. A mix-up between the two settings would
    // therefore show.
    Config.serial_device = hw & 1;
    Config.opengl_filter = (hw + 1) & 1;
    Config.frameskip = hw;  // -1 (Auto) to 5
    std::string file = Config_Format();
    Parse(file);
    EXPECT_EQ(Config.hardware_type, hw);
    EXPECT_EQ(Config.serial_device, hw & 1);
    EXPECT_EQ(Config.opengl_filter, (hw + 1) & 1);
    EXPECT_EQ(Config.frameskip, hw);
  }
}

TEST(Config, MissingOrEmptyFileKeepsTheDefaults) {
  ScratchDir dir;
  // Set away from the default of 2 first, to show that reading a missing file resets the settings
  // rather than leaving them as they were.
  Config.screen_size = 3;
  Config_Read((dir / "none.ini").c_str());
  EXPECT_EQ(Config.screen_size, 2);
  EXPECT_EQ(Config.frameskip, FRAMESKIP_AUTO);

  WriteFile(dir / "empty.ini", "");
  Config.frameskip = 4;
  Config_Read((dir / "empty.ini").c_str());
  // An empty file gives Auto, like a missing one. A file that has text but no frameskip line gives
  // 0 instead, as the table of malformed values expects.
  EXPECT_EQ(Config.frameskip, FRAMESKIP_AUTO);
  EXPECT_EQ(Config.serial_device, SERIAL_DEVICE_GBPRINTER);
}

TEST(Config, FileIsReadFromTheProgramDirectory) {
  ScratchDir dir;
  // The program directory is global to the process, so it is kept here and put back at the end for
  // the tests that follow.
  std::string saved = ProgramDirectory;
  Config_SetProgramDirectory(dir.path);
  EXPECT_EQ(BiosDirectory, dir.path + "/bios");
  // One line with no section header and no line end is enough for the value to be found.
  WriteFile(dir / "Brindlecast.ini", "screen_size=1");
  Config_Read();
  EXPECT_EQ(Config.screen_size, 1);
  Config.screen_size = 3;
  Config_Write();
  // The argument-free write goes to the same file the argument-free read used, and it writes the
  // full CRLF form, not just the line that was there.
  EXPECT_NE(ReadFile(dir / "Brindlecast.ini").find("screen_size=3\r\n"), std::string::npos);
  Config_SetProgramDirectory(saved);
}

TEST(Config, WriteIntoAMissingFolderIsSilentAndWritesNothing) {
  ScratchDir dir;
  testing::internal::CaptureStderr();
  Config_Write((dir / "no/such/Brindlecast.ini").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Checks the topmost missing folder, so creating even part of the path would fail the test.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// One row of the table below. got is a function rather than a value because the setting must be
// read after the row's text has been parsed, not while the table is being built.
struct ValueCase {
  const char* file;
  const char* what;
  std::function<int()> got;
  int expected;
};

TEST(Config, MalformedValuesFollowTheReadingRules) {
  // One character is read, apart from -1 for Auto, and its distance from '0' is clamped to 0-9. So
  // 12 gives 1, x (120 - 48 = 72) gives 9, and a space (32 - 48 = -16) gives 0.
  auto frameskip = [] { return Config.frameskip; };
  auto hpt = [] { return Config.high_performance_timer; };
  // Three digits are expected and the result is held to 50-250. Text with fewer digits or a letter
  // among them ends at the lower limit, 50.
  auto buffer = [] { return Config.sound_buffer_lenght; };
  // Leading digits are taken and the rest ignored, then the value is held to 1-3. No digits or a
  // negative number gives 1, and a number too large for an int must still end at 3.
  auto zoom = [] { return Config.screen_size; };
  // A short name must not win over a longer one that begins with it: GBC is not GB, and SGB2 is
  // not SGB. Text that matches no name, or is cut short, gives Auto.
  auto hardware = [] { return Config.hardware_type; };
  // Unknown text gives None, which is not the default; the printer default stays only when the
  // name is absent from the file.
  auto serial = [] { return Config.serial_device; };
  auto filter = [] { return Config.opengl_filter; };
  auto debug = [] { return Config.debug_msg_enable; };
  // Volume needs the # in front; without it the default 0x40 stays. Bad or cut digits give 0, and
  // larger values stop at 128, so #ff (255) becomes 128.
  auto volume = [] { return (int)Config.volume; };
  // Unlike volume, bad digits here give 0xFF rather than 0.
  auto channels = [] { return Config.channels_enabled; };
  // Each colour is a hex pair judged by itself: in #10zz30 only green falls back to 0xFF. Without
  // the # the whole setting keeps its default.
  auto red = [] { return (int)Config.gb_palette[0]; };
  auto green = [] { return (int)Config.gb_palette[1]; };
  auto blue = [] { return (int)Config.gb_palette[2]; };
  // The last two rows show that names are searched for in the whole text: section headers do not
  // matter, and the first occurrence wins even inside another setting's value.
  const ValueCase cases[] = {
      {"frameskip=-1\r\n", "Auto", frameskip, FRAMESKIP_AUTO},
      {"frameskip=-1\r\n", "hpt off", hpt, 0},
      {"frameskip=-1\r\n", "others default", serial, SERIAL_DEVICE_GBPRINTER},
      {"screen_size=3\r\n", "file without frameskip", frameskip, 0},
      {"frameskip=12\r\n", "one digit", frameskip, 1},
      {"frameskip=x\r\n", "clamped", frameskip, 9},
      {"frameskip= 3\r\n", "clamped low", frameskip, 0},
      {"frameskip=", "value at end of file", frameskip, 0},
      {"frameskip", "name at end of file", frameskip, 0},
      {"high_performance_timer=true", "true at end", hpt, 1},
      {"sound_buffer_lenght=20\r\n", "20 then CR", buffer, 50},
      {"sound_buffer_lenght=300\r\n", "300", buffer, 250},
      {"sound_buffer_lenght=075\r\n", "075", buffer, 75},
      {"sound_buffer_lenght=12", "short at end of file", buffer, 50},
      {"sound_buffer_lenght=2a0", "not a digit", buffer, 50},
      {"screen_size=7\r\n", "7", zoom, 3},
      {"screen_size=0\r\n", "0", zoom, 1},
      {"screen_size=-4\r\n", "negative", zoom, 1},
      {"screen_size=2x\r\n", "leading digits", zoom, 2},
      {"screen_size=99999999999999999999", "huge", zoom, 3},
      {"screen_size=abc", "no digits", zoom, 1},
      {"hardware_type=GBA\r\n", "GBA", hardware, HW_GBA},
      {"hardware_type=GBC\r\n", "GBC not GB", hardware, HW_GBC},
      {"hardware_type=SGB2\r\n", "SGB2 not SGB", hardware, HW_SGB2},
      {"hardware_type=GBP", "GBP", hardware, HW_GBP},
      {"hardware_type=Game\r\n", "no match", hardware, HW_AUTO},
      {"hardware_type=G", "partial name at end", hardware, HW_AUTO},
      {"serial_device=None\r\n", "None", serial, SERIAL_DEVICE_NONE},
      {"serial_device=Printer\r\n", "no match is None", serial, SERIAL_DEVICE_NONE},
      {"opengl_filter=linear\r\n", "linear", filter, OPENGL_FILTER_LINEAR},
      {"opengl_filter=LINEAR\r\n", "case-sensitive", filter, OPENGL_FILTER_NEAREST},
      {"debug_msg_enable=True\r\n", "capital T", debug, 0},
      {"debug_msg_enable=true\r\n", "true", debug, 1},
      {"debug_msg_enable=tru", "cut at end of file", debug, 0},
      {"volume=#80\r\n", "#80", volume, 0x80},
      {"volume=#ff\r\n", "clamped to 128", volume, 128},
      {"volume=#g0\r\n", "not hex", volume, 0},
      {"volume=80\r\n", "without #", volume, 0x40},
      {"volume=#8", "cut at end of file", volume, 0},
      {"channels_enabled=#0F\r\n", "#0F", channels, 0x0F},
      {"channels_enabled=#zz\r\n", "not hex", channels, 0xFF},
      {"channels_enabled=0F\r\n", "without #", channels, 0x3F},
      {"gb_palette=#102030\r\n", "red", red, 0x10},
      {"gb_palette=#102030\r\n", "green", green, 0x20},
      {"gb_palette=#102030\r\n", "blue", blue, 0x30},
      {"gb_palette=#10zz30\r\n", "bad pair", green, 0xFF},
      {"gb_palette=#1020", "missing pair", blue, 0xFF},
      {"gb_palette=102030\r\n", "without #", red, 0xB0},
      {"[Sound]\r\nscreen_size=3\r\n", "wrong section", zoom, 3},
      {"hardware_type=screen_size=1\r\nscreen_size=3\r\n", "first occurrence", zoom, 1},
  };
  for (const ValueCase& c : cases) {
    // Starting from 2 means that a row expecting 1 or 3 cannot pass on a value left by the row
    // before it.
    Config.screen_size = 2;
    Parse(c.file);
    EXPECT_EQ(c.got(), c.expected) << c.what << ": " << c.file;
  }
}

TEST(Config, SettersClamp) {
  // Volume is clamped to 0-128, while the channel mask in the second argument is stored as given.
  Config_SetVolume(300, 0x30);
  EXPECT_EQ(Config.volume, 128);
  EXPECT_EQ(Config.channels_enabled, 0x30);
  Config_SetVolume(-3, 0x3F);
  EXPECT_EQ(Config.volume, 0);
  Config_SetScreenSize(9);
  EXPECT_EQ(Config.screen_size, 3);
  Config_SetScreenSize(0);
  EXPECT_EQ(Config.screen_size, 1);
  // Config is shared by all tests in the process, so the clamped values are not left behind.
  Config_SetDefaults();
}

}  // namespace
