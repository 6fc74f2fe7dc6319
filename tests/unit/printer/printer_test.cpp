// The printer on the link port: packets byte by byte with the replies a game reads,
// the ten-packet store, decompression and the printed PNG pages.
#include "gb/printer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gb/devices.h"
#include "shell/config.h"

namespace fs = std::filesystem;

namespace {

// Sends a whole packet and returns what the printer answered to each byte.
std::vector<uint8_t> send_packet(uint8_t command, const std::vector<uint8_t>& data, int compressed = 0,
                                 int checksum_delta = 0) {
  std::vector<uint8_t> bytes = {
      0x88, 0x33, command, (uint8_t)compressed, (uint8_t)(data.size() & 0xFF), (uint8_t)(data.size() >> 8)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (size_t i = 2; i < bytes.size(); i++) sum += bytes[i];
  sum += checksum_delta;
  bytes.push_back((uint8_t)sum);
  bytes.push_back((uint8_t)(sum >> 8));
  bytes.push_back(0);
  bytes.push_back(0);
  std::vector<uint8_t> replies;
  for (uint8_t b : bytes) {
    GB_SerialDeviceSend(b);
    replies.push_back(GB_SerialDeviceReceive());
  }
  return replies;
}

// Reads a PNG back as 8-bit RGB; empty when it can't be read.
std::vector<uint8_t> read_png(const std::string& path, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = (int)image.width;
  *height = (int)image.height;
  return pixels;
}

// A page whose colour index at (x, y) is (x / 8 + y) & 3, as 2-bit tiles.
std::vector<uint8_t> test_page() {
  std::vector<uint8_t> tiles(GB_PRINTER_IMAGE_BYTES);
  for (int y = 0; y < 144; y++)
    for (int x = 0; x < 160; x++) {
      int c = (x / 8 + y) & 3;
      uint8_t* row = &tiles[((y / 8) * 20 + x / 8) * 16 + (y % 8) * 2];
      if (c & 1) row[0] |= (uint8_t)(0x80 >> (x % 8));
      if (c & 2) row[1] |= (uint8_t)(0x80 >> (x % 8));
    }
  return tiles;
}
int test_page_grey(int x, int y) {
  static const int greys[4] = {255, 168, 80, 0};
  return greys[(x / 8 + y) & 3];
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_directory = ProgramDirectory;
    // One folder per test: ctest runs the cases as parallel processes.
    dir = fs::path(BRINDLECAST_TEST_BINARY_DIR) / "printer_test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir / "screenshots");
    ProgramDirectory = dir.string();
    Config.debug_msg_enable = 1;
    GB_SerialSetDevice(SERIAL_DEVICE_GBPRINTER);
    GB_Printer.print_counter = 0;
  }
  void TearDown() override {
    GB_SerialSetDevice(SERIAL_DEVICE_NONE);
    ProgramDirectory = saved_directory;
    Config.debug_msg_enable = 0;
  }
  std::string page(int n) {
    return (dir / "screenshots" / ("printer" + std::to_string(n) + ".png")).string();
  }
  void send_page(const std::vector<uint8_t>& tiles) {
    send_packet(PRINTER_CMD_INIT, {});
    for (int i = 0; i < 9; i++)
      send_packet(PRINTER_CMD_DATA,
                  std::vector<uint8_t>(tiles.begin() + i * 640, tiles.begin() + (i + 1) * 640));
    send_packet(PRINTER_CMD_DATA, {});
  }
  void expect_page(const std::string& path) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = read_png(path, &w, &h);
    ASSERT_EQ(w, 160) << path;
    ASSERT_EQ(h, 144);
    int wrong = 0;
    for (int y = 0; y < 144; y++)
      for (int x = 0; x < 160; x++) {
        const uint8_t* p = &rgb[(y * 160 + x) * 3];
        int want = test_page_grey(x, y);
        if (p[0] != want || p[1] != want || p[2] != want) wrong++;
      }
    EXPECT_EQ(wrong, 0);
  }
  std::string saved_directory;
  fs::path dir;
};

TEST_F(PrinterTest, RepliesAndChecksum) {
  // Noise before the magic bytes is ignored and answered with 0.
  for (uint8_t b : {0x00, 0x33, 0x12, 0x88, 0x00}) {
    GB_SerialDeviceSend(b);
    EXPECT_EQ(GB_SerialDeviceReceive(), 0);
  }
  std::vector<uint8_t> replies = send_packet(PRINTER_CMD_STATUS, {});
  std::vector<uint8_t> want(replies.size(), 0);
  want[replies.size() - 2] = 0x81;  // the byte after the checksum
  EXPECT_EQ(replies, want);

  replies = send_packet(PRINTER_CMD_DATA, {1, 2, 3, 4, 5});
  EXPECT_EQ(replies[replies.size() - 2], 0x81);
  EXPECT_EQ(replies.back(), 0);
  EXPECT_EQ(GB_Printer.packet_count, 1);

  // A bad checksum: reported with the sum of command, flag, length and data, answered
  // 0, and the packet still stored.
  testing::internal::CaptureStderr();
  replies = send_packet(PRINTER_CMD_DATA, {0xFF, 0xFF}, 0, 1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(replies[replies.size() - 2], 0);
  EXPECT_NE(out.find("GB Printer packet corrupted.\nObtained: 0x0204 (0x0205)"), std::string::npos) << out;
  EXPECT_EQ(GB_Printer.packet_count, 2);
  EXPECT_EQ(GB_PrinterPackets[1].length, 2);

  send_packet(PRINTER_CMD_INIT, {});
  EXPECT_EQ(GB_Printer.packet_count, 0);
}

TEST_F(PrinterTest, DecompressesRunsAndLiterals) {
  send_packet(PRINTER_CMD_DATA, {0x83, 0xFF, 0x01, 0xAA, 0x55}, 1);
  send_packet(PRINTER_CMD_DATA, {0x11, 0x22}, 0);  // uncompressed, follows on
  send_packet(PRINTER_CMD_DATA, {0x80, 0x77}, 1);
  std::vector<uint8_t> image(GB_PRINTER_IMAGE_BYTES, 0xEE);
  GB_PrinterDecode(image.data());
  std::vector<uint8_t> head(image.begin(), image.begin() + 12);
  EXPECT_EQ(head,
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x55, 0x11, 0x22, 0x77, 0x77, 0x00}));
}

TEST_F(PrinterTest, OverrunningRunsAreCutAndReported) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> decoded;
    const char* message;
  } cases[] = {
      {{0x01, 0x10, 0x20, 0x05, 0x30},
       {0x10, 0x20},
       "GB_PrinterPrint: size < 0 (-5)"},                              // literal of 6, 1 left
      {{0x00, 0x42, 0x85}, {0x42}, "GB_PrinterPrint: size < 0 (-1)"},  // run without its byte
  };
  for (const Case& c : cases) {
    send_packet(PRINTER_CMD_INIT, {});
    send_packet(PRINTER_CMD_DATA, c.data, 1);
    send_packet(PRINTER_CMD_DATA, {0x00, 0x99}, 1);  // the next packet still decodes
    std::vector<uint8_t> image(GB_PRINTER_IMAGE_BYTES);
    testing::internal::CaptureStderr();
    GB_PrinterDecode(image.data());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    std::vector<uint8_t> want = c.decoded;
    want.push_back(0x99);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + want.size()), want);
  }
  // Runs far past the page are dropped at its end.
  send_packet(PRINTER_CMD_INIT, {});
  std::vector<uint8_t> huge;
  for (int i = 0; i < 100; i++) huge.insert(huge.end(), {0xFF, 0x5A});  // 100 runs of 129
  send_packet(PRINTER_CMD_DATA, huge, 1);
  std::vector<uint8_t> image(GB_PRINTER_IMAGE_BYTES);
  GB_PrinterDecode(image.data());
  EXPECT_EQ(image[GB_PRINTER_IMAGE_BYTES - 1], 0x5A);
}

TEST_F(PrinterTest, PrintsTheFullPageTwiceIntoNumberedFiles) {
  std::vector<uint8_t> tiles = test_page();
  send_page(tiles);
  EXPECT_EQ(GB_Printer.packet_count, 10);
  send_packet(PRINTER_CMD_PRINT, {0x01, 0x13, 0xE4, 0x40});
  send_packet(PRINTER_CMD_PRINT, {0x01, 0x13, 0xE4, 0x40});
  expect_page(page(0));
  expect_page(page(1));
  EXPECT_EQ(GB_Printer.packet_count, 10) << "printing keeps the packets";

  // With printer2.png taken, the next page goes to printer3.png.
  fs::copy_file(page(0), page(2));
  send_packet(PRINTER_CMD_PRINT, {});
  expect_page(page(3));
}

TEST_F(PrinterTest, EleventhPacketIsRefused) {
  for (int i = 0; i < 10; i++) send_packet(PRINTER_CMD_DATA, {(uint8_t)i});
  testing::internal::CaptureStderr();
  send_packet(PRINTER_CMD_DATA, {0x55});
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("GB Printer packet limit reached."), std::string::npos) << out;
  EXPECT_EQ(GB_Printer.packet_count, 10);
  EXPECT_EQ(GB_PrinterPackets[9].data[0], 9);
  // A status packet carrying data between data packets leaves nothing behind.
  send_packet(PRINTER_CMD_INIT, {});
  send_packet(PRINTER_CMD_STATUS, {0xAB, 0xCD, 0xEF});
  send_packet(PRINTER_CMD_DATA, {});
  EXPECT_EQ(GB_Printer.packet_count, 1);
  EXPECT_EQ(GB_PrinterPackets[0].length, 0);
}

TEST_F(PrinterTest, UnwritablePageIsReportedAndThePacketsKept) {
  send_page(test_page());
  fs::remove_all(dir / "screenshots");
  testing::internal::CaptureStderr();
  send_packet(PRINTER_CMD_PRINT, {});
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Couldn't open file for writing"), std::string::npos) << out;
  EXPECT_EQ(GB_Printer.packet_count, 10);
  fs::create_directories(dir / "screenshots");
  send_packet(PRINTER_CMD_PRINT, {});
  expect_page(page(1));  // the counter moved past the failed attempt
}

TEST_F(PrinterTest, DeviceChangesEmptyThePrinter) {
  send_packet(PRINTER_CMD_DATA, {1, 2, 3});
  GB_SerialDeviceSend(0x88);  // half a packet
  GB_SerialSetDevice(SERIAL_DEVICE_NONE);
  EXPECT_EQ(GB_Printer.packet_count, 0);
  GB_SerialDeviceSend(0x12);
  EXPECT_EQ(GB_SerialDeviceReceive(), 0xFF);
  GB_SerialSetDevice(SERIAL_DEVICE_GBPRINTER);
  EXPECT_EQ(GB_Printer.receive_state, PRINTER_WAIT_MAGIC1);
  EXPECT_EQ(GB_SerialDeviceReceive(), 0);
}

// The page the stored packets make, decoded by the rules alone: a compressed packet is
// a list of runs (control byte with bit 7 set: the next byte (control & 0x7F) + 2
// times) and literals (control + 1 bytes follow); a run without its byte or a literal
// longer than what is left ends the packet. The page is cut at its end, and zero
// where the packets do not reach.
std::vector<uint8_t> model_page() {
  std::vector<uint8_t> out;
  for (int s = 0; s < GB_Printer.packet_count && s < GB_PRINTER_MAX_PACKETS; s++) {
    const GB_PrinterPacket& p = GB_PrinterPackets[s];
    if (!p.data) continue;
    const uint8_t* d = p.data;
    if (!p.compressed) {
      out.insert(out.end(), d, d + p.length);
      continue;
    }
    for (int i = 0; i < p.length;) {
      int control = d[i++];
      if (control & 0x80) {
        if (i >= p.length) break;
        out.insert(out.end(), (size_t)(control & 0x7F) + 2, d[i++]);
      } else {
        if (i + control + 1 > p.length) break;
        out.insert(out.end(), d + i, d + i + control + 1);
        i += control + 1;
      }
    }
  }
  out.resize(GB_PRINTER_IMAGE_BYTES, 0);
  return out;
}

// Random packets (lengths, flags and compressed runs of any shape) and random noise
// between them: at most ten packets are kept and the decoded page is the model's.
TEST_F(PrinterTest, RandomPacketsStayInBounds) {
  std::mt19937 rng(777);
  std::vector<uint8_t> image(GB_PRINTER_IMAGE_BYTES);
  int decoded_rounds = 0;
  testing::internal::CaptureStderr();
  for (int round = 0; round < 400; round++) {
    uint8_t command = (uint8_t)(rng() % 4 == 0 ? 0x01 : rng() % 2 ? 0x04 : rng());
    if (command == PRINTER_CMD_PRINT) command = PRINTER_CMD_DATA;  // pages are not written here
    std::vector<uint8_t> data(rng() % 1200);
    for (uint8_t& b : data) b = (uint8_t)rng();
    send_packet(command, data, (int)(rng() % 2), (int)(rng() % 3 == 0));
    for (int n = rng() % 4; n > 0; n--) GB_SerialDeviceSend((uint8_t)rng());
    ASSERT_LE(GB_Printer.packet_count, GB_PRINTER_MAX_PACKETS);
    std::fill(image.begin(), image.end(), 0xEE);
    GB_PrinterDecode(image.data());
    if (image != model_page()) {
      testing::internal::GetCapturedStderr();
      FAIL() << "round " << round << ": the decoded page is not the packets' page";
    }
    if (GB_Printer.packet_count > 0) decoded_rounds++;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(decoded_rounds, 200);  // most rounds had packets to decode
}

}  // namespace
