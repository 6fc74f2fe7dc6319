// The cartridge loader: the header report, odd image sizes, and the BIOS image copy.
#include <cstdlib>
#include <string>

#include "gba/backup.h"
#include "gba/timers.h"
#include "gba_fixture.h"
#include "shell/console.h"
#include "shell/files.h"

namespace {

// Each test loads an image through GBA_RomLoad, directly or by the fixture's Load(), then checks
// the console report, stderr, the return value or emulated memory. Tests that build their own
// image fill the fixture's rom vector first, because loading takes its current bytes and size. The
// last two tests cover what follows a load: a reset, and closing the cartridge.
class GBACartridge : public GBAMachine {};

TEST_F(GBACartridge, HeaderReportOfAPublicTestRom) {
  FileData f = File_Load(BRINDLECAST_GBA_TESTROMS "/arm/arm.gba");
  ASSERT_NE(f.data, nullptr);
  GBA_RomLoad(nullptr, 0, f.data, f.size);
  // The test owns the file buffer; the checks below need only the console text and the detected
  // save type.
  free(f.data);
  std::string text = Console_Text();
  std::string want =
      "Checking cartridge...\n"
      "Game title: GBA Tests\n"
      "Game code: 1337\n"
      "Maker code: JS\n"
      "Nintendo Logo... OK\n"
      "Fixed 96h... OK\n"
      "Main unit code: 00\n"
      "Device type: 80\n"
      "Software version: 00\n"
      "Complement check: 69 -- Obtained: 69 -- OK\n"
      "Save type: ";
  EXPECT_EQ(text.substr(0, want.size()), want);
  // Whatever follows the fixed prefix must be exactly the name of the detected save type, so any
  // extra output fails too.
  EXPECT_EQ(text.substr(want.size()), GBA_SaveTypeNames[GBA_SaveType]);
}

TEST_F(GBACartridge, ProblemsAreListed) {
  // With a zeroed header, the sum over 0xA0-0xBC is 0x01 + 'X' (0x58) = 0x59, and -(0x59 + 0x19)
  // gives the 8E expected below, against a stored 00.
  rom.assign(0x200, 0);
  rom[0x9C] = 0x84;
  rom[0x9E] = 0x01;
  rom[0xAC] = 0x01;  // a non-printable game code byte
  rom[0xAD] = 'X';
  Load();
  std::string text = Console_Text();
  EXPECT_NE(text.find("Nintendo Logo... BAD [!]\n"), std::string::npos);
  EXPECT_NE(text.find("[!]Header byte 0x9C = 84 -> Debugging enabled!\n"), std::string::npos);
  EXPECT_NE(text.find("[!]Header byte 0x9E = 01 -> Key number (?)\n"), std::string::npos);
  EXPECT_NE(text.find("Game code: .X\n"), std::string::npos);
  EXPECT_NE(text.find("Fixed 96h... BAD [!]\n"), std::string::npos);
  EXPECT_NE(text.find("Complement check: 00 -- Obtained: 8E -- BAD [!]\n"), std::string::npos);
  // The result counts the [!] lines: logo, 0x9C, 0x9E, fixed 96h and complement. The unprintable
  // game code byte shows as a dot and is not counted.
  EXPECT_EQ(GBA_CheckHeader(rom.data(), rom.size()), 5);
  // Without bit 7 the same byte gets the weaker message.
  rom[0x9C] = 0x04;
  GBA_CheckHeader(rom.data(), rom.size());
  EXPECT_NE(std::string(Console_Text()).find("[!]Header byte 0x9C = 04 -> Debug (?)\n"), std::string::npos);
}

TEST_F(GBACartridge, TinyAndEmptyImagesLoad) {
  // All three sizes end before the 0xC0-byte header does, and the empty one also passes a null
  // pointer.
  for (size_t size : {0u, 3u, 0xBFu}) {
    rom.assign(size, 0x41);
    EXPECT_EQ(GBA_RomLoad(nullptr, 0, rom.empty() ? nullptr : rom.data(), rom.size()), 1) << size;
    EXPECT_EQ(GBA_RomSize, size);
    EXPECT_EQ(GBA_MemRead8(ROM + 0x100), 0u) << size;
    EXPECT_NE(std::string(Console_Text()).find("Checking cartridge..."), std::string::npos);
  }
}

TEST_F(GBACartridge, OversizedImagesAreClampedWithAMessage) {
  rom.assign(0x2000001, 0);
  // This is the last byte that fits, so it must survive the clamp, while the one extra byte is
  // dropped.
  rom[0x1FFFFFF] = 0x77;
  testing::internal::CaptureStderr();
  Load();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Rom too big!\nSize = 0x02000001 bytes\nMax = 0x02000000 bytes"), std::string::npos)
      << out;
  EXPECT_EQ(GBA_RomSize, 0x2000000u);
  EXPECT_EQ(GBA_MemRead8(0x09FFFFFF), 0x77u);
  // Exactly the maximum size must load without the message.
  rom.resize(0x2000000);
  testing::internal::CaptureStderr();
  Load();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Rom too big"), std::string::npos);
}

TEST_F(GBACartridge, BiosImageCopiesAtMost16K) {
  std::vector<uint8_t> bios(0x5000, 0xAB);
  GBA_SetBiosPresent(1);
  GBA_RomLoad(bios.data(), bios.size(), rom.data(), rom.size());
  EXPECT_TRUE(GBA_BiosPresent);
  EXPECT_EQ(GBA_MemPeek8(0x3FFF), 0xABu);
  std::vector<uint8_t> small(16, 0xCD);  // a short image is padded with zeros
  GBA_RomLoad(small.data(), small.size(), rom.data(), rom.size());
  EXPECT_EQ(GBA_MemPeek8(0xF), 0xCDu);
  EXPECT_EQ(GBA_MemPeek8(0x10), 0u);
  // Set again so that the false result below can only come from the load without an image.
  GBA_SetBiosPresent(1);
  GBA_RomLoad(nullptr, 0, rom.data(), rom.size());  // none given: the built-in program
  EXPECT_FALSE(GBA_BiosPresent);
  EXPECT_EQ(GBA_MemPeek32(0), 0xEA000006u);
  EXPECT_EQ(GBA_MemPeek32(0xF8), 0xE12FFF1Eu);
}

TEST_F(GBACartridge, ResetRestartsThroughTheBiosResetPath) {
  // The branch to itself holds R15 at ROM, so the check after 10000 clocks does not depend on when
  // start-up finishes.
  GBA_MemPoke32(ROM, 0xEAFFFFFE);  // b .
  GBA_MemWrite32(EWRAM, 0x1234);
  GBA_HaltState = GBA_HALT_HALTED;
  GBA_Reset();
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  EXPECT_EQ(Cpu().R[15], 0u);
  EXPECT_EQ(GBA_MemRead32(EWRAM), 0u);
  EXPECT_EQ(GBA_TimerReload(0), 0xFF6Fu);
  GBA_RunClocks(10000);
  EXPECT_EQ(Cpu().R[15], ROM);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(GBA_MemPeek32(ROM), 0xEAFFFFFEu);  // the cartridge stays
}

TEST_F(GBACartridge, CloseReportsWhetherACartridgeWasLoaded) {
  // The fixture has already loaded a cartridge, so the first close reports 1 and the second finds
  // none.
  EXPECT_EQ(GBA_RomClose(0), 1);
  EXPECT_EQ(GBA_RomClose(0), 0);
  EXPECT_EQ(GBA_MemPeek32(ROM), 0u);
}

}  // namespace
