// The Configuration window's conversions and the order closing it applies them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/configdialog_logic.h"
#include "shell/config.h"

namespace {

// Runs the dialog's logic without a window: ConfigDialog_LoadControls turns the global Config into
// control values, a test edits them, and ConfigDialog_ApplyControls puts them back through a table
// of recording functions. Those functions log their names in calls, and some also store their
// argument in Config as a real operation would. The tests then check Config, the log and the copy
// taken at the write. This state is global, so the fixture resets Config, the log and the recorded
// arguments before each of its tests.
std::vector<std::string> calls;
int resized_zoom;
int serial_device_set = -1;
// What the settings held when the file was written: everything must be applied by then.
ConfigSettings written;

// Leaves Config.screen_size alone, so a test that finds the new zoom there knows
// ConfigDialog_ApplyControls stored it.
void op_resize(int zoom) {
  calls.push_back("resize");
  resized_zoom = zoom;
}
void op_serial(int d) {
  calls.push_back("serial");
  serial_device_set = d;
}
void op_blur(int on) {
  calls.push_back("blur");
  Config.enable_blur = on;
}
void op_colors(int on) {
  calls.push_back("colors");
  Config.real_colors = on;
}
void op_mute(int on) {
  calls.push_back("mute");
  Config.sound_mute = on;
}
void op_restart() { calls.push_back("restart"); }
// Copies Config at the moment of the call, so a setting stored after the write is missing from the
// copy.
void op_write() {
  calls.push_back("write");
  written = Config;
}
// The entries are matched by position, and the first five share one signature, so swapping two of
// them would still compile.
const ConfigApplyOps ops = {op_resize, op_serial, op_blur, op_colors, op_mute, op_restart, op_write};

class ConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_SetDefaults();
    calls.clear();
    resized_zoom = 0;
    serial_device_set = -1;
  }
  static bool called(const char* name) {
    for (const std::string& c : calls)
      if (c == name) return true;
    return false;
  }
};

TEST_F(ConfigDialogTest, UnchangedControlsGiveBackTheSettings) {
  Config.frameskip = 7;
  Config.screen_size = 3;
  Config.debug_msg_enable = 1;
  Config.opengl_filter = OPENGL_FILTER_LINEAR;
  Config.sound_buffer_lenght = 200;
  Config.channels_enabled = 0x2A;
  Config.volume = 100;
  Config.hardware_type = HW_SGB2;
  Config.serial_device = SERIAL_DEVICE_NONE;
  Config.real_colors = 1;
  // The settings are compared as formatted text, which covers every field Config_Format puts out
  // without naming each one here.
  std::string before = Config_Format();
  ConfigDialog_ApplyControls(ConfigDialog_LoadControls(), ops);
  EXPECT_EQ(Config_Format(), before);
  EXPECT_FALSE(called("resize"));
  EXPECT_FALSE(called("restart"));
  // The write is expected even when nothing changed, unlike the resize and the restart message.
  EXPECT_TRUE(called("write"));
}

TEST_F(ConfigDialogTest, ListConversions) {
  ConfigControls c = ConfigDialog_LoadControls();
  EXPECT_EQ(c.frameskip_index, 0);  // Auto is the default
  c.frameskip_index = 0;
  c.hardware_index = 0;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_EQ(Config.frameskip, -1);
  EXPECT_EQ(Config.hardware_type, HW_AUTO);

  // The index is the frameskip plus one, because Auto (-1) holds index 0: index 10 gives 9, and
  // below a frameskip of 3 gives index 4.
  c.frameskip_index = 10;  // "9"
  c.hardware_index = 6;    // "GBA"
  // Buffer lengths go up by 50 per index: 4 is 250 here, and 150 loads as 2 below.
  c.buffer_index = 4;      // "250"
  c.filter_index = 1;
  c.serial_index = 0;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_EQ(Config.frameskip, 9);
  EXPECT_EQ(Config.hardware_type, HW_GBA);
  EXPECT_EQ(Config.sound_buffer_lenght, 250);
  EXPECT_EQ(Config.opengl_filter, OPENGL_FILTER_LINEAR);
  // Checked through the recorded argument, since op_serial doesn't touch Config.
  EXPECT_EQ(serial_device_set, SERIAL_DEVICE_NONE);

  // Now the other direction, from settings to list positions.
  Config.sound_buffer_lenght = 150;
  Config.hardware_type = HW_GBC;
  Config.frameskip = 3;
  c = ConfigDialog_LoadControls();
  EXPECT_EQ(c.buffer_index, 2);
  EXPECT_EQ(c.hardware_index, 5);
  EXPECT_EQ(c.frameskip_index, 4);
}

TEST_F(ConfigDialogTest, ChannelBoxesAndVolume) {
  Config.channels_enabled = 0x3F;
  ConfigControls c = ConfigDialog_LoadControls();
  for (bool on : c.channels) EXPECT_TRUE(on);
  c.channels[4] = c.channels[5] = false;  // Fifo A and B off
  c.channels[1] = false;                  // Ch2 off
  c.volume = 128;
  ConfigDialog_ApplyControls(c, ops);
  // Box n is bit n: 0x3F without bits 1, 4 and 5 (0x02, 0x10, 0x20) leaves 0x0D.
  EXPECT_EQ(Config.channels_enabled, 0x0D);
  EXPECT_EQ(Config.volume, 128.0f);
  EXPECT_FALSE(called("restart"));  // volume and channels take effect at once
}

TEST_F(ConfigDialogTest, RestartMessageOnlyForBufferOrTimer) {
  ConfigControls c = ConfigDialog_LoadControls();
  c.buffer_index = 4;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_EQ(Config.sound_buffer_lenght, 250);
  // Compares the full sequence: there is no resize because the zoom is unchanged, while mute,
  // serial, blur and colors are called although their values didn't change.
  EXPECT_EQ(calls, (std::vector<std::string>{"mute", "serial", "blur", "colors", "restart", "write"}));

  calls.clear();
  // Loading the controls again picks up the 250 just applied, so the timer is the only difference
  // left to cause the message.
  c = ConfigDialog_LoadControls();
  c.high_performance_timer = true;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_TRUE(called("restart"));

  calls.clear();
  ConfigDialog_ApplyControls(ConfigDialog_LoadControls(), ops);
  EXPECT_FALSE(called("restart"));
}

TEST_F(ConfigDialogTest, ZoomChangeResizesBeforeTheSettingTakesIt) {
  ConfigControls c = ConfigDialog_LoadControls();
  // The index is the zoom minus one: the default zoom of 2 shows as 1, and index 2 asks for zoom
  // 3.
  EXPECT_EQ(c.zoom_index, 1);
  c.zoom_index = 2;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_EQ(resized_zoom, 3);
  EXPECT_EQ(calls.front(), "resize");
  EXPECT_EQ(Config.screen_size, 3);
}

TEST_F(ConfigDialogTest, FileIsWrittenLastWithEverythingApplied) {
  ConfigControls c = ConfigDialog_LoadControls();
  c.mute = true;
  c.blur = true;
  c.real_colors = true;
  c.debug_messages = true;
  c.boot_rom = true;
  c.auto_close_debugger = true;
  ConfigDialog_ApplyControls(c, ops);
  EXPECT_EQ(calls.back(), "write");
  // These look at the copy made during the write, not at Config, which would also look right if a
  // setting were stored too late.
  EXPECT_EQ(written.sound_mute, 1);
  EXPECT_EQ(written.enable_blur, 1);
  EXPECT_EQ(written.real_colors, 1);
  EXPECT_EQ(written.debug_msg_enable, 1);
  EXPECT_EQ(written.load_boot_rom, 1);
  EXPECT_EQ(written.auto_close_debugger, 1);
}

TEST(ConfigDialogVolume, ScrollBarSteps) {
  // A line step moves by 1 and a page step by 16, held within 0 to 128: 15 a page left stops at 0,
  // while 111 a page right reaches 127, still short of the end.
  struct Case {
    int position, action, result;
  } cases[] = {
      {64, VOLUME_LINE_LEFT, 63},    {0, VOLUME_LINE_LEFT, 0},       {64, VOLUME_LINE_RIGHT, 65},
      {128, VOLUME_LINE_RIGHT, 128}, {64, VOLUME_PAGE_LEFT, 48},     {16, VOLUME_PAGE_LEFT, 0},
      {15, VOLUME_PAGE_LEFT, 0},     {64, VOLUME_PAGE_RIGHT, 80},    {111, VOLUME_PAGE_RIGHT, 127},
      {112, VOLUME_PAGE_RIGHT, 128}, {64, VOLUME_LEFT_END, 0},       {64, VOLUME_RIGHT_END, 128},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConfigDialog_ScrollVolume(c.position, c.action), c.result)
        << "position " << c.position << " action " << c.action;
}

TEST(ConfigDialogSwatch, ClickRectangleIncludesBothCorners) {
  // The hit area runs from 80 to 165 across and 309 to 327 down; each miss below lies one pixel
  // outside a different edge.
  EXPECT_TRUE(ConfigDialog_SwatchHit(80, 309));
  EXPECT_TRUE(ConfigDialog_SwatchHit(165, 327));
  EXPECT_TRUE(ConfigDialog_SwatchHit(120, 318));
  EXPECT_FALSE(ConfigDialog_SwatchHit(79, 309));
  EXPECT_FALSE(ConfigDialog_SwatchHit(80, 308));
  EXPECT_FALSE(ConfigDialog_SwatchHit(166, 327));
  EXPECT_FALSE(ConfigDialog_SwatchHit(165, 328));
}

}  // namespace
