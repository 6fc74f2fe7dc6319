// Battery RAM and clock files: sizes and layouts, round trips, short and long files,
// the elapsed-time arithmetic, and saving over an old file when the write fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gb/saves.h"
#include "gb_fixture.h"
#include "shell/files.h"

using namespace gbtest;
namespace fs = std::filesystem;

namespace {

class SavesTest : public GBTest {
 protected:
  void SetUp() override {
    dir = fs::path(BRINDLECAST_TEST_BINARY_DIR) / ("gb_saves_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    GB_SaveBasePath = (dir / "game").string();
  }
  void TearDown() override {
    GBTest::TearDown();
    fs::remove_all(dir);
  }
  std::string sav() { return GB_SaveBasePath + ".sav"; }
  std::string rtc() { return GB_SaveBasePath + ".rtc"; }
  std::vector<uint8_t> read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  void write(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)data.data(), (std::streamsize)data.size());
  }
  fs::path dir;
};

TEST_F(SavesTest, FileSizesByCartridgeType) {
  const struct {
    uint8_t type, ram_code;
    long size;  // -1: no file
  } cases[] = {
      {0x03, 0x03, 32768}, {0x06, 0x00, 512}, {0x09, 0x02, 8192},  // ROM+RAM+BATTERY keeps its RAM
      {0x03, 0x00, -1},    {0x02, 0x02, -1},  {0x22, 0x00, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    fs::remove(sav());
    ASSERT_TRUE(load(make_rom(c.type, 1, c.ram_code)));
    GB_SaveRamWrite();
    if (c.size < 0) {
      EXPECT_FALSE(fs::exists(sav()));
    } else {
      EXPECT_EQ((long)fs::file_size(sav()), c.size);
    }
  }
}

TEST_F(SavesTest, BatteryRamRoundTripBankAfterBank) {
  ASSERT_TRUE(load(make_rom(0x1B, 2, 3)));  // MBC5, 4 RAM banks
  for (int i = 0; i < 4 * GB_RAM_BANK_SIZE; i++) GB_MemHost.ram[i] = (uint8_t)(i * 7 + i / 8192);
  GB_SaveRamWrite();
  std::vector<uint8_t> file = read(sav());
  ASSERT_EQ(file.size(), 32768u);
  EXPECT_EQ(file[8192 * 2 + 5], (uint8_t)((8192 * 2 + 5) * 7 + 2));
  memset(GB_MemHost.ram, 0, 4 * GB_RAM_BANK_SIZE);
  Console_Clear();
  GB_SaveRamRead();
  EXPECT_STREQ(Console_Text(), "Loading SRAM... Done!\n");
  EXPECT_EQ(memcmp(GB_MemHost.ram, file.data(), file.size()), 0);
}

TEST_F(SavesTest, ShortFileFillsWhatItHoldsLongFileIsCut) {
  ASSERT_TRUE(load(make_rom(0x03, 1, 2)));  // one 8 KB bank
  memset(GB_MemHost.ram, 0x11, GB_RAM_BANK_SIZE);
  write(sav(), std::vector<uint8_t>(100, 0x22));
  GB_SaveRamRead();
  EXPECT_EQ(GB_MemHost.ram[99], 0x22);
  EXPECT_EQ(GB_MemHost.ram[100], 0x11);
  write(sav(), std::vector<uint8_t>(20000, 0x33));
  GB_SaveRamRead();
  EXPECT_EQ(GB_MemHost.ram[8191], 0x33);
}

TEST_F(SavesTest, Mbc2SavesItsFirst512Bytes) {
  ASSERT_TRUE(load(make_rom(0x06, 1)));
  GB_MemWrite8(0x0000, 0x0A);
  GB_MemWrite8(0xA1FF, 0x0E);
  GB_MemWrite8(0xBE00, 0x03);  // mirrors cell 0
  GB_SaveRamWrite();
  std::vector<uint8_t> file = read(sav());
  ASSERT_EQ(file.size(), 512u);
  EXPECT_EQ(file[0x1FF], 0x0E);
  EXPECT_EQ(file[0], 0x03);
}

// A save that cannot be completed never touches the previous one: the data goes to a
// temporary file first and replaces the old file only once it is whole.
TEST_F(SavesTest, FailedSaveLeavesTheOldFileIntact) {
  ASSERT_TRUE(load(make_rom(0x03, 1, 2)));
  std::vector<uint8_t> old(8192, 0x5A);
  write(sav(), old);
  fs::create_directory(sav() + ".tmp");  // the temporary file cannot be created
  memset(GB_MemHost.ram, 0xC3, GB_RAM_BANK_SIZE);
  GB_SaveRamWrite();
  EXPECT_EQ(read(sav()), old);
  fs::remove(sav() + ".tmp");
  GB_SaveRamWrite();
  EXPECT_EQ(read(sav()), std::vector<uint8_t>(8192, 0xC3));
}

TEST_F(SavesTest, InterruptedSaveLeftoverIsIgnored) {
  ASSERT_TRUE(load(make_rom(0x03, 1, 2)));
  std::vector<uint8_t> old(8192, 0x5A);
  write(sav(), old);
  write(sav() + ".tmp", std::vector<uint8_t>(300, 0xEE));  // a save cut off by a crash
  memset(GB_MemHost.ram, 0, GB_RAM_BANK_SIZE);
  GB_SaveRamRead();
  EXPECT_EQ(GB_MemHost.ram[299], 0x5A);
  EXPECT_EQ(GB_MemHost.ram[8191], 0x5A);
}

struct ElapsedCase {
  const char* name;
  int32_t in[6];
  int64_t elapsed;
  int32_t out[6];
};

TEST(RtcArithmetic, ElapsedTimeCarriesIntoEachField) {
  const ElapsedCase cases[] = {
      {"23:59:30 day 1 + 45 s", {30, 59, 23, 1, 0, 0}, 45, {15, 0, 0, 2, 0, 0}},
      {"day 511 + 2 days", {0, 0, 0, 511, 0, 0}, 2 * 86400, {0, 0, 0, 1, 1, 0}},
      {"one of everything", {0, 0, 0, 0, 0, 0}, 86400 + 3600 + 60 + 1, {1, 1, 1, 1, 0, 0}},
      {"negative counts as 0", {5, 6, 7, 8, 0, 0}, -1000, {5, 6, 7, 8, 0, 0}},
      {"ten years in 64 bits", {0, 0, 0, 0, 0, 0}, 3650LL * 86400, {0, 0, 0, 3650 & 0x1FF, 1, 0}},
  };
  for (const ElapsedCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t v[6];
    memcpy(v, c.in, sizeof v);
    GB_RtcAddElapsed(v, c.elapsed);
    for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], c.out[i]) << i;
  }
}

static std::vector<uint8_t> rtc_file(std::initializer_list<int32_t> fields) {
  std::vector<uint8_t> data;
  for (int32_t f : fields)
    for (int i = 0; i < 4; i++) data.push_back((uint8_t)((uint32_t)f >> (8 * i)));
  return data;
}

TEST_F(SavesTest, RtcFileLayoutAndHaltedRestore) {
  ASSERT_TRUE(load(make_rom(0x10, 1, 1)));
  int32_t fields[6] = {12, 34, 5, 300, 1, 1};
  memcpy(GB_RTC.live, fields, sizeof fields);
  time_t before = time(nullptr);
  GB_RtcWrite();
  std::vector<uint8_t> file = read(rtc());
  ASSERT_EQ(file.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 24), rtc_file({12, 34, 5, 300, 1, 1}));
  int32_t stamp = (int32_t)((uint32_t)file[24] | (uint32_t)file[25] << 8 | (uint32_t)file[26] << 16 |
                            (uint32_t)file[27] << 24);
  EXPECT_GE(stamp, (int32_t)before);
  // Halted: restored exactly as saved, however old the file.
  write(rtc(), rtc_file({12, 34, 5, 300, 1, 1, 1000}));
  memset(GB_RTC.live, 0, sizeof GB_RTC.live);
  GB_RtcRead();
  for (int i = 0; i < 6; i++) EXPECT_EQ(GB_RTC.live[i], fields[i]);
}

TEST_F(SavesTest, RtcFileRunsOnByTheElapsedTimeAndIsMasked) {
  ASSERT_TRUE(load(make_rom(0x0F, 1, 0)));
  int32_t now = (int32_t)time(nullptr);
  write(rtc(), rtc_file({0x7F, 0x40, 0xE3, (int32_t)0xFFFF0000, 0, 0, now - 3600 * 2}));
  Console_Clear();
  GB_RtcRead();
  EXPECT_STREQ(Console_Text(), "Loading rtc data... Done!\n");
  // Seconds 0x3F (6 bits) carry into the minute; hours 0x03 (5 bits) + 2.
  EXPECT_LE(GB_RTC.live[GB_RTC_SECONDS], 59);
  EXPECT_GE(GB_RTC.live[GB_RTC_HOURS], 5);
  EXPECT_LE(GB_RTC.live[GB_RTC_HOURS], 6);
  EXPECT_EQ(GB_RTC.live[GB_RTC_DAYS], 0);
  // A file of the wrong size is not a clock file: the clock starts from zero.
  const int32_t zero[6] = {};
  write(rtc(), std::vector<uint8_t>(27, 0x01));
  GB_RtcRead();
  EXPECT_EQ(memcmp(zero, GB_RTC.live, sizeof zero), 0);
  write(rtc(), std::vector<uint8_t>(48, 0x01));
  GB_RTC.live[GB_RTC_HOURS] = 3;
  GB_RtcRead();
  EXPECT_EQ(memcmp(zero, GB_RTC.live, sizeof zero), 0);
}

TEST_F(SavesTest, CloseWithoutSavingLeavesTheFiles) {
  ASSERT_TRUE(load(make_rom(0x10, 1, 1)));
  write(sav(), std::vector<uint8_t>(8192, 0x01));
  write(rtc(), rtc_file({1, 2, 3, 4, 0, 1, 5}));
  GB_RomClose(0);
  EXPECT_EQ(read(sav()), std::vector<uint8_t>(8192, 0x01));
  EXPECT_EQ(read(rtc()), rtc_file({1, 2, 3, 4, 0, 1, 5}));
}

}  // namespace

namespace {

// ROM + RAM cartridges have no controller: the 8 KB answer at 0xA000-0xBFFF with no
// enable write, and with the battery (0x09) they are what the save file keeps.
TEST_F(SavesTest, RomPlusRamIsReachableAndSaved) {
  const struct {
    uint8_t type;
    bool ram, file;
  } cases[] = {{0x08, true, false}, {0x09, true, true}, {0x00, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    fs::remove(sav());
    ASSERT_TRUE(load(make_rom(c.type, 0, 0x02)));
    for (int a = 0xA000; a < 0xC000; a += 0x3FF) GB_MemWrite8((uint16_t)a, (uint8_t)(a >> 4));
    GB_MemWrite8(0xBFFF, 0x5C);
    for (int a = 0xA000; a < 0xC000; a += 0x3FF)
      EXPECT_EQ(GB_MemRead8((uint16_t)a), c.ram ? (uint8_t)(a >> 4) : 0xFF) << std::hex << a;
    EXPECT_EQ(GB_MemRead8(0xBFFF), c.ram ? 0x5C : 0xFF);
    GB_SaveRamWrite();
    ASSERT_EQ(fs::exists(sav()), c.file);
    if (!c.file) continue;
    std::vector<uint8_t> file = read(sav());
    ASSERT_EQ(file.size(), 8192u);
    EXPECT_EQ(file[0x1FFF], 0x5C);
    EXPECT_EQ(file[0x3FF], (uint8_t)(0xA3FF >> 4));
    // The next session's game reads the file back through the bus.
    ASSERT_TRUE(load(make_rom(c.type, 0, 0x02)));
    GB_SaveRamRead();
    EXPECT_EQ(GB_MemRead8(0xBFFF), 0x5C);
    EXPECT_EQ(GB_MemRead8(0xA3FF), (uint8_t)(0xA3FF >> 4));
  }
}

}  // namespace

namespace {

// A clock file of another layout is reported and never written over; the clock runs
// from zero for the session. A session without such a file saves as usual.
TEST_F(SavesTest, ForeignClockFileIsReportedAndKept) {
  for (size_t size : {(size_t)27, (size_t)44, (size_t)48}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> foreign(size);
    for (size_t i = 0; i < size; i++) foreign[i] = (uint8_t)(i + 1);
    write(rtc(), foreign);
    ASSERT_TRUE(load(make_rom(0x10, 1, 1)));
    Console_Clear();
    GB_RtcRead();
    std::string text = Console_Text();
    EXPECT_NE(text.find("Clock file " + rtc() + " has an unknown size (" + std::to_string(size) + " bytes)"),
              std::string::npos)
        << text;
    for (int i = 0; i < 6; i++) EXPECT_EQ(GB_RTC.live[i], 0) << i;
    GB_RTC.live[GB_RTC_MINUTES] = 7;
    GB_RomClose(1);
    EXPECT_EQ(read(rtc()), foreign);
  }
  // Once the player removes it, the next session writes our own file again.
  fs::remove(rtc());
  ASSERT_TRUE(load(make_rom(0x10, 1, 1)));
  GB_RtcRead();
  GB_RomClose(1);
  EXPECT_EQ(read(rtc()).size(), 28u);
}

}  // namespace

namespace {

// Closing with saving says whether the files were written (the headless runner's exit
// status rests on it): RAM and clock each, and a clean close when both are.
TEST_F(SavesTest, CloseReportsASaveThatCouldNotBeWritten) {
  const struct {
    const char* blocked;  // the file whose temporary name is taken by a folder
    int saved;
  } cases[] = {{nullptr, 1}, {".sav", 0}, {".rtc", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked ? c.blocked : "none");
    ASSERT_TRUE(load(make_rom(0x10, 1, 2)));
    if (c.blocked) fs::create_directory(GB_SaveBasePath + c.blocked + ".tmp");
    testing::internal::CaptureStderr();
    EXPECT_EQ(GB_RomClose(1), c.saved);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.blocked) fs::remove(GB_SaveBasePath + c.blocked + ".tmp");
    EXPECT_EQ(err.empty(), c.saved == 1) << err;
    // The other file is written either way.
    EXPECT_EQ(fs::exists(sav()), !c.blocked || std::string(c.blocked) != ".sav");
    EXPECT_EQ(fs::exists(rtc()), !c.blocked || std::string(c.blocked) != ".rtc");
    fs::remove(sav());
    fs::remove(rtc());
  }
  ASSERT_TRUE(load(make_rom(0x10, 1, 2)));
  EXPECT_EQ(GB_RomClose(0), 1);  // nothing asked, nothing failed
}

}  // namespace
