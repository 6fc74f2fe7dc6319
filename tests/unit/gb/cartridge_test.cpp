// The cartridge loader's header report on a real cartridge, on damaged copies of it
// and on generated headers: console lines, refusals, the hardware choice, boot ROMs.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gb_fixture.h"
#include "shell/files.h"

using namespace gbtest;
namespace fs = std::filesystem;

namespace {

// Each test builds or copies a cartridge image as a byte vector, patches header bytes, loads it,
// and then checks both the console text and the emulator's global state.
class CartridgeTest : public GBTest {
 protected:
  // Copies the file into a vector and frees the loader's buffer at once, so every call gives a
  // fresh image that a test may patch or resize without affecting another.
  std::vector<uint8_t> cpu_instrs() {
    FileData f = File_LoadQuiet(BRINDLECAST_TESTROMS "/gb/blargg/cpu_instrs.gb");
    EXPECT_NE(f.data, nullptr);
    std::vector<uint8_t> v(f.data, f.data + f.size);
    free(f.data);
    return v;
  }
  std::string console() { return Console_Text(); }
  // Plain substring search over the whole console text, so a multi-line argument also checks that
  // those lines follow each other directly.
  bool has(const std::string& line) { return console().find(line) != std::string::npos; }
};

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(CartridgeTest, ReportOfARealCartridge) {
  ASSERT_TRUE(load(cpu_instrs(), HW_AUTO));
  EXPECT_EQ(console(),
            "Checking cartridge...\n"
            "Game title: CPU_INSTRS\n"
            "Destination: Japan (00)\n"
            "Licensee (old): None (00)\n"
            "Rom version: 00\n"
            "GBC flag = 80\n"
            "Loading in GBC mode...\n"
            "Cartridge type: 01 - MBC1\n"
            "RAM size 00 -- 0 banks\n"
            "ROM size 01 -- 4 banks\n"
            "Header checksum: 3B - Obtained: 3B\n"
            // This test ROM's own global checksum is wrong; the report says so.
            "Global checksum: 30F5 - Obtained: 71B1\n"
            "[!]INCORRECT! - Maybe a bad dump?\n"
            "Checking Nintendo logo... Correct!\n"
            "Loading... Done!\n");
  EXPECT_STREQ(GB_CartridgeInfo.title, "CPU_INSTRS");
  EXPECT_EQ(GB_CartridgeInfo.mbc, MBC_MBC1);
  EXPECT_EQ(GB_HardwareType, HW_GBC);
  EXPECT_EQ(GB_GBCMode, 1);
  EXPECT_EQ(GB_CartridgeInfo.rom_banks, 4);
}
#endif

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(CartridgeTest, CorruptedCopyIsReportedButLoads) {
  std::vector<uint8_t> rom = cpu_instrs();
  // The header checksum subtracts every byte from 0x134 to 0x14C, so a larger title byte lowers
  // the result by the same amount: 'C' (0x43) to 'X' (0x58) is +0x15, and 0x3B - 0x15 = 0x26. The
  // logo lies before that range and does not affect the sum.
  rom[0x134] = 'X';   // title byte: header checksum no longer matches
  rom[0x110] ^= 0xFF; // logo
  ASSERT_TRUE(load(rom, HW_GB));
  EXPECT_TRUE(has("Game title: XPU_INSTRS\n"));
  EXPECT_TRUE(has("Loading in GB mode...\n"));
  EXPECT_TRUE(has("Header checksum: 3B - Obtained: 26\n"
                  "[!]INCORRECT! - Maybe a bad dump?\n[!]Game wouldn't work in a real GB.\n"));
  EXPECT_TRUE(has("Checking Nintendo logo... \n[!]INCORRECT! - Maybe a bad dump?\n"
                  "[!]Game wouldn't work in a real GB.\n"));
  EXPECT_TRUE(has("Loading... Done!\n"));
}
#endif

#if BRINDLECAST_HAVE_TESTROMS
TEST_F(CartridgeTest, FileShorterThanItsHeaderSaysIsRefused) {
  std::vector<uint8_t> rom = cpu_instrs();
  rom.pop_back();
  EXPECT_FALSE(load(rom));
  // Kilobytes are rounded down: 65535 / 1024 gives 63, while the 65537 bytes further down still
  // print as 64.
  EXPECT_TRUE(has("[!]ROM file size incorrect!\nFile size is 65535 B (63 KB), header says it is 64 KB.\n"
                  "[!]File is smaller than the size the header says.\nAborting..."));
  EXPECT_FALSE(has("Loading..."));
  EXPECT_EQ(GB_MemHost.rom, nullptr);
  // One byte longer loads, with the size line.
  rom = cpu_instrs();
  rom.push_back(0);
  EXPECT_TRUE(load(rom));
  EXPECT_TRUE(has("File size is 65537 B (64 KB), header says it is 64 KB.\n"));
}
#endif

TEST_F(CartridgeTest, ImagesTooSmallForAHeaderAreRefusedBeforeReadingIt) {
  // The sizes sit on the edges: 0x14F lacks the last header byte, 0x150 holds the complete header
  // but is still refused, and 0x7FFF is one byte short of two 16 KB banks.
  for (size_t size : {0u, 0x14Fu, 0x150u, 0x7FFFu}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> rom(size, 0);
    EXPECT_FALSE(load(rom));
    EXPECT_TRUE(has("Checking cartridge...\n[!]File is too small to be a GB cartridge"));
    EXPECT_FALSE(has("Game title"));
  }
}

TEST_F(CartridgeTest, HeaderFieldsThatStopTheLoad) {
  const struct {
    uint8_t type, rom_code, ram_code;
    const char* line;
  } cases[] = {
      {0xFE, 0, 0, "Cartridge type: FE - HuC3\n[!]UNSUPPORTED CARTRIDGE\n"},
      {0x15, 0, 0, "Cartridge type: 15 - (MBC4)\n[!]UNSUPPORTED CARTRIDGE\n"},
      {0x42, 0, 0, "Cartridge type: 42 - Unknown\n[!]UNSUPPORTED CARTRIDGE\n"},
      {0x01, 0, 5, "[!]RAM SIZE UNKNOWN: 05\n"},
      {0x01, 9, 0, "[!]ROM SIZE UNKNOWN: 09\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<uint8_t> rom = make_rom(0x01);
    // The checksums are not recomputed after these patches. A wrong checksum is only reported, so
    // the refusal has to come from the field under test.
    rom[0x147] = c.type;
    rom[0x148] = c.rom_code;
    rom[0x149] = c.ram_code;
    EXPECT_FALSE(load(rom));
    EXPECT_TRUE(has(c.line));
  }
}

TEST_F(CartridgeTest, AutomaticHardwareChoice) {
  const struct {
    uint8_t gbc_flag, sgb_flag, old_licensee;
    int hardware;
    bool warning;
  } cases[] = {
      {0x80, 0, 0, HW_GBC, false}, {0xC0, 0, 0, HW_GBC, false}, {0x84, 0, 0, HW_GBC, true},
      {0x00, 3, 0x33, HW_SGB, false}, {0x00, 3, 0x01, HW_GB, false}, {0x00, 0, 0, HW_GB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gbc_flag);
    std::vector<uint8_t> rom = make_rom(0x00, 0, 0, c.gbc_flag);
    rom[0x146] = c.sgb_flag;
    rom[0x14B] = c.old_licensee;
    fix_checksums(rom);
    ASSERT_TRUE(load(rom, HW_AUTO));
    EXPECT_EQ(GB_HardwareType, c.hardware);
    // The case after 0x84 expects no warning, so this check relies on console text not carrying
    // over from one load to the next.
    EXPECT_EQ(has("[!]Unknown GBC flag...\n"), c.warning);
    GB_RomClose(0);
  }
  // A forced type wins over the header: GBA hardware runs a monochrome game, in the
  // compatibility mode its boot ROM would choose.
  ASSERT_TRUE(load(make_rom(0x00), HW_GBA));
  EXPECT_EQ(GB_HardwareType, HW_GBA);
  EXPECT_EQ(GB_GBCMode, 0);
  EXPECT_EQ(GB_Memory.dmg_on_gbc, 1);
  // Bit 0 of B at start-up is how games tell a GBA from a GBC.
  EXPECT_EQ(GB_CPURegisters.bc.b.hi & 1, 1);
}

// Without a boot ROM a monochrome game on colour hardware starts as the boot ROM leaves
// it: monochrome mode, and the default compatibility palette through BGP and OBP0/1
// (colour mode would show a white screen); a colour game keeps colour mode.
TEST_F(CartridgeTest, MonochromeGameOnColourHardwareGetsTheCompatibilityPalette) {
  ASSERT_TRUE(load(make_rom(0x00), HW_GBC));
  EXPECT_EQ(GB_GBCMode, 0);
  EXPECT_EQ(GB_LineRenderer, GB_RenderLineDMGOnGBC);
  EXPECT_EQ(GB_MemRead8(0xFF70), 0xFF);  // no work RAM banking in this mode
  memset(GB_Memory.vram, 0, sizeof GB_Memory.vram);
  for (int r = 0; r < 8; r++) GB_Memory.vram[16 + r * 2] = 0xFF;  // tile 1: colour 1
  // Map entry 1 points at tile 1, so pixels 8-15 of the line have colour 1 while pixels 0-7 show
  // the empty tile 0.
  GB_Memory.vram[0x1801] = 1;
  GB_Memory.io[GB_IO_LCDC] = 0x91;
  GB_Memory.io[GB_IO_BGP] = 0xE4;
  const uint16_t* row = GB_FrameBuffers[GB_DrawBufferIndex];
  GB_LineRenderer(0);
  EXPECT_EQ(row[0], 0x7FFF);
  // BGP 0xE4 maps each colour to the shade of the same number: (0xE4 >> 2) & 3 = 1, so pixel 8
  // takes shade 1 of the compatibility palette.
  EXPECT_EQ(row[8], 0x1BEF);
  GB_Memory.io[GB_IO_BGP] = 0xE8;  // colour 1 takes shade 2: blue
  GB_LineRenderer(1);
  EXPECT_EQ(row[GB_FRAMEBUFFER_WIDTH + 8], 0x6180);
  // Palette RAM holds four colours of two bytes per palette, low byte first: palette 1, colour 2
  // is at byte 12, and 0xF2 is the low half of 0x1CF2.
  EXPECT_EQ(GB_OBJPaletteRAM[(1 * 4 + 2) * 2], 0xF2);  // OBP1 shade 2: 0x1CF2
  GB_Reset();
  EXPECT_EQ(GB_GBCMode, 0);
  // Byte 2 is the low half of background colour 1 (0x1BEF), so the reset must leave the
  // compatibility palette in place.
  EXPECT_EQ(GB_BGPaletteRAM[2], 0xEF);
  GB_RomClose(0);
  ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0x80), HW_GBC));
  EXPECT_EQ(GB_GBCMode, 1);
  EXPECT_EQ(GB_LineRenderer, GB_RenderLineGBC);
  EXPECT_EQ(GB_BGPaletteRAM[2], 0xFF);
}

TEST_F(CartridgeTest, NewLicenseeCodeAndShortTitle) {
  std::vector<uint8_t> rom = make_rom(0x00);
  // Fifteen letters fill 0x134-0x142 and stop before the GBC flag at 0x143. The report shows only
  // the first twelve.
  memcpy(rom.data() + 0x134, "ABCDEFGHIJKLMNO", 15);
  // Old licensee 0x33 means that the two characters at 0x144-0x145 hold the code instead.
  rom[0x14B] = 0x33;
  rom[0x144] = '0';
  rom[0x145] = '1';
  fix_checksums(rom);
  ASSERT_TRUE(load(rom));
  EXPECT_TRUE(has("Game title: ABCDEFGHIJKL\n"));
  EXPECT_TRUE(has("Licensee (new): Nintendo (01)\n"));
  rom[0x144] = 0x01;  // unprintable
  rom[0x145] = 'F';
  fix_checksums(rom);
  ASSERT_TRUE(load(rom));
  EXPECT_TRUE(has("Licensee (new): Unknown (.F)\n"));
}

// Gives each test its own program directory with a bios folder. The process id in the name keeps
// test processes running side by side from deleting each other's files.
class BootRomTest : public CartridgeTest {
 protected:
  void SetUp() override {
    saved_dir = ProgramDirectory;
    dir = fs::path(BRINDLECAST_TEST_BINARY_DIR) / ("gb_boot_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bios");
    Config_SetProgramDirectory(dir.string());
  }
  void TearDown() override {
    CartridgeTest::TearDown();
    Config.load_boot_rom = 0;
    Config_SetProgramDirectory(saved_dir);
    fs::remove_all(dir);
  }
  // Writes a recognisable pattern: 0x31 first, then 0xB0 plus the low three bits of the offset, so
  // a read shows whether it came from the boot ROM or the cartridge.
  void boot_file(const char* name, size_t size) {
    std::ofstream f(dir / "bios" / name, std::ios::binary);
    for (size_t i = 0; i < size; i++) f.put((char)(i == 0 ? 0x31 : 0xB0 + (i & 7)));
  }
  // The configuration must be set before Cartridge_Load, which is given a malloc'd copy of the
  // image. The copy is freed here only if the load is refused; after a success it must stay
  // allocated. GB_Init runs only for an accepted cartridge.
  int load_with_boot(const std::vector<uint8_t>& rom, int hw) {
    Config.hardware_type = hw;
    Config.load_boot_rom = 1;
    uint8_t* image = (uint8_t*)malloc(rom.size());
    memcpy(image, rom.data(), rom.size());
    if (!Cartridge_Load(image, rom.size())) {
      free(image);
      return 0;
    }
    GB_Init();
    return 1;
  }
  std::string saved_dir;
  fs::path dir;
};

TEST_F(BootRomTest, ShortBootRomIsReportedAndNotUsed) {
  boot_file("dmg_rom.bin", 100);
  ASSERT_TRUE(load_with_boot(make_rom(0x00), HW_GB));
  EXPECT_TRUE(has("[!]Boot ROM dmg_rom.bin is too short (100 bytes, 256 needed): not used.\n"));
  EXPECT_EQ(GB_Memory.boot_rom_loaded, 0);
  // The load still succeeds and execution starts at the cartridge entry point, not at 0x0000.
  EXPECT_EQ(GB_CPURegisters.pc, 0x0100);
  // A GBC boot ROM must cover 0x0000-0x08FF.
  GB_RomClose(0);
  // 256 bytes would be enough for the DMG boot ROM, but the GBC one needs 0x900.
  boot_file("cgb_rom.bin", 256);
  ASSERT_TRUE(load_with_boot(make_rom(0x00, 0, 0, 0x80), HW_GBC));
  EXPECT_EQ(GB_Memory.boot_rom_loaded, 0);
}

TEST_F(BootRomTest, BootRomOverlaysTheCartridgeUntilFF50) {
  boot_file("cgb_rom.bin", 0x900);
  ASSERT_TRUE(load_with_boot(make_rom(0x00, 0, 0, 0x80), HW_GBC));
  EXPECT_TRUE(has("Boot ROM loaded from cgb_rom.bin!\n"));
  EXPECT_EQ(GB_CPURegisters.pc, 0x0000);
  EXPECT_EQ(GB_MemRead8(0x0000), 0x31);
  EXPECT_EQ(GB_MemRead8(0x0250), 0xB0 + (0x250 & 7));
  EXPECT_EQ(GB_MemRead8(0x0150), 0x00);  // the cartridge between the two ranges
  // 0xCE is the first byte of the cartridge's logo, visible because 0x0100-0x01FF is not overlaid.
  EXPECT_EQ(GB_MemRead8(0x0104), 0xCE);
  // This one write unmaps both ranges, so 0x0250 must change back as well as 0x0000.
  GB_MemWrite8(0xFF50, 0x01);
  EXPECT_EQ(GB_MemRead8(0x0000), 0x00);
  EXPECT_EQ(GB_MemRead8(0x0250), 0x00);
  // A reset maps it again.
  GB_Reset();
  EXPECT_EQ(GB_MemRead8(0x0000), 0x31);
  EXPECT_EQ(GB_FrameDone, 1);
}

TEST_F(BootRomTest, MonochromeChoiceOfTheGbcBootRomSurvivesUntilReset) {
  boot_file("cgb_rom.bin", 0x900);
  ASSERT_TRUE(load_with_boot(make_rom(0x00), HW_GBC));
  // The mode is chosen through FF6C while the boot ROM is still mapped, and only then does FF50
  // unmap it.
  GB_MemWrite8(0xFF6C, 0x01);
  GB_MemWrite8(0xFF50, 0x01);
  EXPECT_EQ(GB_GBCMode, 0);
  EXPECT_EQ(GB_MemRead8(0xFF70), 0xFF);  // GBC registers now behave as on DMG
  GB_Reset();
  // After a reset the boot ROM runs again and makes the choice anew, so colour mode is back even
  // though the cartridge is monochrome.
  EXPECT_EQ(GB_GBCMode, 1);
  EXPECT_EQ(GB_Memory.dmg_on_gbc, 0);
}

}  // namespace
