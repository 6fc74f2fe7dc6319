// PNG files written through libpng: read back with the right size, format and pixels,
// and the error paths.
#include "shell/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell_test_util.h"

namespace {

// Writes small pictures with Screenshot_SavePNG and decodes them again to compare size, format and
// pixels. The source has four bytes per pixel and the file three, so the fourth is dropped on the
// way. The other tests force one failure at opening the file and one inside libpng, and check the
// returned 0 along with the captured messages.
TEST(Png, WritesEightBitRgbThatReadsBack) {
  ScratchDir dir;
  const int width = 7, height = 5;  // odd sizes catch row-stride slips
  std::vector<uint8_t> rgba((size_t)width * height * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgba[((size_t)y * width + x) * 4];
      // The products stay below 256 (at most 180, 200 and 25), so nothing wraps, and each channel
      // follows its own formula, so swapped channels or axes show up.
      p[0] = (uint8_t)(x * 30);
      p[1] = (uint8_t)(y * 50);
      p[2] = (uint8_t)(x * y + 1);
      p[3] = 0x5A;  // never written
    }
  std::string path = dir / "out.png";
  ASSERT_EQ(Screenshot_SavePNG(path.c_str(), width, height, rgba.data()), 1);

  PngPicture png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, (uint32_t)width);
  EXPECT_EQ(png.height, (uint32_t)height);
  EXPECT_EQ(png.file_format, (uint32_t)PNG_FORMAT_RGB);
  for (int i = 0; i < width * height; i++) {
    // The two buffers advance by different steps: pixel 10 is at bytes 30 to 32 in the decoded
    // picture and 40 to 42 in the source.
    EXPECT_EQ(png.pixels[i * 3 + 0], rgba[i * 4 + 0]) << i;
    EXPECT_EQ(png.pixels[i * 3 + 1], rgba[i * 4 + 1]) << i;
    EXPECT_EQ(png.pixels[i * 3 + 2], rgba[i * 4 + 2]) << i;
  }
}

TEST(Png, UnwritablePathIsReported) {
  ScratchDir dir;
  std::string path = dir / "missing/shot.png";
  uint8_t pixel[4] = {1, 2, 3, 4};
  testing::internal::CaptureStderr();
  EXPECT_EQ(Screenshot_SavePNG(path.c_str(), 1, 1, pixel), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Couldn't open file for writing: " + path + "\n");
}

TEST(Png, LibpngErrorsComeBackThroughTheRecoveryPoint) {
  ScratchDir dir;
  std::string path = dir / "zero.png";
  uint8_t pixel[4] = {};
  testing::internal::CaptureStderr();
  // The file can be opened, but libpng rejects the zero width: it warns, then raises an error that
  // jumps back to the setjmp branch, which reports as well. The three messages checked below
  // follow that path.
  EXPECT_EQ(Screenshot_SavePNG(path.c_str(), 0, 10, pixel), 0);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("[Error] libpng warning:\r\n\r\nImage width is zero"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("[Error] libpng error:\r\n\r\nInvalid IHDR data"), std::string::npos) << messages;
  EXPECT_NE(messages.find("[Error] libpng error: setjmp(png_jmpbuf(png_ptr)) != 0\n"), std::string::npos)
      << messages;
}

}  // namespace
