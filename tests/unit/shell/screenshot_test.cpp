// Screenshots: numbered names per machine, the GB picture taken from the finished
// frame buffer, and a missing folder.
#include "shell/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/config.h"
#include "shell/rom.h"
#include "shell_test_util.h"

namespace {

// Checks how screenshots are numbered and which pixels they hold. Screenshot_NextPath is called
// directly with local counters; the ScreenshotTake fixture instead sets the emulator's globals by
// hand, so no ROM is needed, and decodes the PNG that Screenshot_Take writes. SystemMode selects
// the machine and GB_SGBMode the Game Boy picture size. These globals outlive a test, so the
// fixture resets them.
TEST(Screenshot, NumbersContinueFromTheFirstFreeName) {
  ScratchDir dir;
  std::string folder = dir.path + "/";
  int gb = 0, gba = 0;
  for (int i = 0; i < 3; i++) {
    std::string path = Screenshot_NextPath(folder, "gb_screenshot", &gb);
    EXPECT_EQ(path, folder + "gb_screenshot" + std::to_string(i) + ".png");
    // Creating the file is what makes the next call move on: the counter stays at the number just
    // returned, as the check for 2 below shows.
    WriteFile(path, "png");
  }
  // GBA names are counted on their own.
  EXPECT_EQ(Screenshot_NextPath(folder, "gba_screenshot", &gba), folder + "gba_screenshot0.png");
  EXPECT_EQ(gba, 0);

  ScratchDir other;
  WriteFile(other / "gb_screenshot0.png", "x");
  WriteFile(other / "gb_screenshot1.png", "x");
  int counter = 0;
  EXPECT_EQ(Screenshot_NextPath(other.path + "/", "gb_screenshot", &counter), other / "gb_screenshot2.png");
  EXPECT_EQ(counter, 2);
}

class ScreenshotTake : public testing::Test {
 protected:
  void SetUp() override {
    saved = ProgramDirectory;
    Config_SetProgramDirectory(dir.path);
    // Taking a screenshot doesn't create this folder, so it has to exist beforehand.
    std::filesystem::create_directory(dir / "screenshots");
    Screenshot_CounterGB = 0;
    Screenshot_CounterGBA = 0;
  }
  void TearDown() override {
    SystemMode = SYSTEM_NONE;
    GB_SGBMode = 0;
    Config_SetProgramDirectory(saved);
  }
  ScratchDir dir;
  std::string saved;
};

// The finished buffer gets a pattern, the one being drawn another; only the first may show.
void FillFrames() {
  // With two buffers, 1 - index is the one not being drawn.
  uint16_t* finished = GB_FrameBuffers[1 - GB_DrawBufferIndex];
  uint16_t* drawing = GB_FrameBuffers[GB_DrawBufferIndex];
  for (int y = 0; y < GB_FRAMEBUFFER_HEIGHT; y++)
    for (int x = 0; x < GB_FRAMEBUFFER_WIDTH; x++) {
      // Five bits per channel, red lowest. At x = 33, y = 2 the channels are 1, 2 and 3, giving 1
      // | 64 | 3072 = 0x0C41.
      finished[y * GB_FRAMEBUFFER_WIDTH + x] =
          (uint16_t)((x & 0x1F) | ((y & 0x1F) << 5) | (((x + y) & 0x1F) << 10));
      // All three channels at 31 can't occur in the pattern: x and y both ending in 31 give (x +
      // y) & 0x1F = 30. A pixel from the wrong buffer is therefore noticed.
      drawing[y * GB_FRAMEBUFFER_WIDTH + x] = 0x7FFF;
    }
}

TEST_F(ScreenshotTake, GBPictureComesFromTheFinishedFrame) {
  FillFrames();
  Config.enable_blur = 1;  // never applied to screenshots
  for (int sgb = 0; sgb < 2; sgb++) {
    GB_SGBMode = sgb;
    SystemMode = SYSTEM_GB;
    Screenshot_Take();
    // The loop variable doubles as the file number, since the counter runs on across both modes.
    std::string path = dir / ("screenshots/gb_screenshot" + std::to_string(sgb) + ".png");
    PngPicture png = ReadPng(path);
    ASSERT_TRUE(png.ok) << path;
    const uint32_t width = sgb ? 256 : 160, height = sgb ? 224 : 144;
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_EQ(png.file_format, (uint32_t)PNG_FORMAT_RGB);
    int wrong = 0;
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) {
        const uint8_t* p = &png.pixels[(y * width + x) * 3];
        // Channels are widened by multiplying by 8, so 31 becomes 248, not 255. Mismatches are
        // summed so that a broken picture gives one failure instead of thousands.
        wrong += p[0] != (x & 0x1F) * 8 || p[1] != (y & 0x1F) * 8 || p[2] != ((x + y) & 0x1F) * 8;
      }
    EXPECT_EQ(wrong, 0);
  }
  Config.enable_blur = 0;
  EXPECT_EQ(Screenshot_CounterGB, 1);
  EXPECT_EQ(Screenshot_CounterGBA, 0);
}

TEST_F(ScreenshotTake, GBAPictureIsTheScreenSize) {
  SystemMode = SYSTEM_GBA;
  Screenshot_Take();
  PngPicture png = ReadPng(dir / "screenshots/gba_screenshot0.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 240u);
  EXPECT_EQ(png.height, 160u);
  EXPECT_FALSE(std::filesystem::exists(dir / "screenshots/gb_screenshot0.png"));
}

TEST_F(ScreenshotTake, NothingWithoutARomAndAMissingFolderIsReported) {
  SystemMode = SYSTEM_NONE;
  Screenshot_Take();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "screenshots"));

  // This remove works on empty directories only, which the check above has just established.
  std::filesystem::remove(dir / "screenshots");
  SystemMode = SYSTEM_GB;
  testing::internal::CaptureStderr();
  Screenshot_Take();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Error] Couldn't open file for writing: " + dir.path + "/screenshots/gb_screenshot0.png\n");
}

}  // namespace
