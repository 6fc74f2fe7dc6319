// The machine's life cycle through files: loading a ROM with its battery RAM, closing
// with and without saving, reset, the save base path, and sound kept in step with the
// clock at every sound register access.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gb/saves.h"
#include "gb/sound.h"
#include "gb_fixture.h"

using namespace gbtest;
namespace fs = std::filesystem;

namespace {

class MachineTest : public GBTest {
 protected:
  void SetUp() override {
    dir = fs::path(BRINDLECAST_TEST_BINARY_DIR) / ("gb_machine_" + std::to_string(getpid())) / "roms.v1";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    Config.hardware_type = HW_GB;
    Config.load_boot_rom = 0;
  }
  void TearDown() override {
    GBTest::TearDown();
    fs::remove_all(dir.parent_path());
  }
  std::string write_rom(const std::string& name, const std::vector<uint8_t>& rom) {
    std::string path = (dir / name).string();
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)rom.data(), (std::streamsize)rom.size());
    return path;
  }
  fs::path dir;
};

TEST_F(MachineTest, BatteryRamSurvivesCloseAndReload) {
  std::string path = write_rom("game.gb", make_rom(0x03, 1, 2));
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  EXPECT_EQ(GB_SaveBasePath, (dir / "game").string());  // the folder's dot stays
  GB_MemWrite8(0x0000, 0x0A);
  GB_MemWrite8(0xA000, 0x42);
  GB_MemWrite8(0xBFFF, 0x24);
  GB_RomClose(1);
  EXPECT_EQ(fs::file_size(dir / "game.sav"), 8192u);
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  GB_MemWrite8(0x0000, 0x0A);
  EXPECT_EQ(GB_MemRead8(0xA000), 0x42);
  EXPECT_EQ(GB_MemRead8(0xBFFF), 0x24);
  GB_MemWrite8(0xA000, 0x99);
  GB_RomClose(0);  // closed without saving: the file keeps 0x42
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  GB_MemWrite8(0x0000, 0x0A);
  EXPECT_EQ(GB_MemRead8(0xA000), 0x42);
}

TEST_F(MachineTest, SaveBasePathWithoutAnExtension) {
  std::string path = write_rom("plain", make_rom(0x00));
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  EXPECT_EQ(GB_SaveBasePath, path);
}

TEST_F(MachineTest, LoadFailures) {
  EXPECT_FALSE(GB_RomLoad((dir / "missing.gb").c_str()));
  std::vector<uint8_t> rom = make_rom(0x01, 2);
  rom.resize(rom.size() - 1);
  std::string path = write_rom("short.gb", rom);
  EXPECT_FALSE(GB_RomLoad(path.c_str()));
  EXPECT_EQ(GB_MemHost.rom, nullptr);
}

TEST_F(MachineTest, ResetKeepsCartridgeStateAndRestartsTheCpu) {
  std::string path = write_rom("game.gb", make_rom(0x01, 3));
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  GB_MemWrite8(0x2000, 0x05);
  GB_CPURegisters.pc = 0x1234;
  GB_MemWrite8(0xFF00 + GB_IO_SCX, 0x33);
  GB_Reset();
  EXPECT_EQ(GB_CPURegisters.pc, 0x0100);
  EXPECT_EQ(bank_at(0x4000), 5);
  EXPECT_EQ(GB_FrameDone, 1);
  EXPECT_EQ(GB_MemRead8(0xFF00 + GB_IO_SCX), 0);
  EXPECT_EQ(GB_MemRead8(0xFF00 + GB_IO_LCDC), 0x91);
}

// An MBC1 game in mode 1 may have another bank at 0x0000; the reset restarts it from
// its own bank 0 and keeps the rest of the controller's state.
TEST_F(MachineTest, ResetPutsMbc1BackInMode0) {
  std::string path = write_rom("mbc1.gb", make_rom(0x01, 6));  // 128 banks
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  GB_MemWrite8(0x6000, 0x01);
  GB_MemWrite8(0x4000, 0x02);
  GB_MemWrite8(0x2000, 0x03);
  EXPECT_EQ(bank_at(0x0200), 0x40);
  GB_Reset();
  EXPECT_EQ(bank_at(0x0200), 0);
  EXPECT_EQ(bank_at(0x4000), 0x43);
  EXPECT_EQ(GB_CPURegisters.pc, 0x0100);
}

TEST_F(MachineTest, SoundSeesEveryClockBeforeARegisterAccess) {
  std::string path = write_rom("game.gb", make_rom(0x00));
  ASSERT_TRUE(GB_RomLoad(path.c_str()));
  GB_MemRead8(0xFF26);  // settle
  int64_t before = GB_Sound.psg.clock;
  for (int i = 0; i < 10; i++) GB_ClocksAdvance(4);
  GB_MemRead8(0xFF26);
  EXPECT_EQ(GB_Sound.psg.clock, before + 40);
  for (int i = 0; i < 5; i++) GB_ClocksAdvance(4);
  GB_MemWrite8(0xFF24, 0x77);
  EXPECT_EQ(GB_Sound.psg.clock, before + 60);
}

}  // namespace
