// The GB debugger windows' contents on a running GB machine: the instruction list's
// start rule, the stack and memory views wrapping at 0xFFFF, the single step, and
// views that never change the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/view_gb.h"
#include "gb/cartridge.h"
#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/sgb.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/rom.h"

namespace {

class GbViews : public ::testing::Test {
 protected:
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0);

  void SetUp() override { Load(HW_GB); }
  void Load(int hardware) {
    Config_SetDefaults();
    Config.hardware_type = hardware;
    Config.serial_device = SERIAL_DEVICE_NONE;
    memcpy(rom.data() + 0x104, GB_NintendoLogo, sizeof GB_NintendoLogo);
    rom[0x146] = 0x03;  // SGB functions
    rom[0x14B] = 0x33;
    memcpy(rom.data() + 0x134, "DEBUGGER", 8);
    const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};  // nop; jp 0x0150
    memcpy(rom.data() + 0x100, entry, sizeof entry);
    const uint8_t program[] = {0x3E, 0x42, 0x06, 0x07, 0x18, 0xFE};  // ld a,0x42; ld b,7; jr .
    memcpy(rom.data() + 0x150, program, sizeof program);
    uint8_t x = 0;
    for (int i = 0x134; i <= 0x14C; i++) x = static_cast<uint8_t>(x - rom[i] - 1);
    rom[0x14D] = x;
    uint8_t* image = static_cast<uint8_t*>(malloc(rom.size()));
    memcpy(image, rom.data(), rom.size());
    ASSERT_TRUE(Cartridge_Load(image, rom.size()));
    GB_Init();
    SystemMode = SYSTEM_GB;
    Input_KeyState[0] = 0;
  }
  void TearDown() override {
    GB_RomClose(0);
    SystemMode = SYSTEM_NONE;
    Config_SetDefaults();
  }
  GB_CPURegistersState& cpu = GB_CPURegisters;
};

TEST_F(GbViews, DisassemblyStartsAtAKnownBoundaryAndShowsAtMostFourteenLinesBeforePc) {
  cpu.pc = 0x0150;
  EXPECT_EQ(Debug_GBDisasmStart(0x0150), 0x0142u);  // walked from 0x0100 through the header bytes
  Debug_GBDisasmRefresh();
  const GB_DisasmViewState& v = Debug_GBDisasmView;
  ASSERT_EQ(v.code.size(), static_cast<size_t>(GB_DISASM_LINES));
  EXPECT_EQ(v.code_selected, 14);
  EXPECT_EQ(v.code[14], "0150:3E42     ld a,#0x42");
  EXPECT_EQ(v.code[15], "0152:0607     ld b,#0x07");
  EXPECT_EQ(v.code[16], "0154:18FE     jr #0x0154");
  EXPECT_EQ(v.code[0].substr(0, 5), "0142:");

  // Small program counters list from 0; from 0x4021 the walk starts at 0x4000.
  EXPECT_EQ(Debug_GBDisasmStart(0x0008), 0u);
  EXPECT_EQ(Debug_GBDisasmStart(0x0120), 0x0112u);  // from 0 to PC - 24, then 14 back
  EXPECT_EQ(Debug_GBDisasmStart(0x4010), 0x4002u);  // from 0x0100 through the whole bank
  EXPECT_EQ(Debug_GBDisasmStart(0x4030), 0x4022u);  // from 0x4000

  // Registers and flags.
  cpu.af.w = 0x12B0;
  Debug_GBDisasmRefresh();
  EXPECT_EQ(v.registers[0], "AF: 12B0");
  EXPECT_EQ(v.registers[4], "PC: 0150");
  EXPECT_EQ(v.registers[7], "C:1 H:1");
  EXPECT_EQ(v.registers[8], "N:0 Z:1");
}

TEST_F(GbViews, StackListWrapsItsAddressesToSixteenBits) {
  cpu.sp = 0x0004;
  GB_MemWrite8(0xFFFE, 0x34);
  GB_MemWrite8(0xFFFF, 0x12);
  Debug_GBDisasmRefresh();
  const GB_DisasmViewState& v = Debug_GBDisasmView;
  ASSERT_EQ(v.stack.size(), static_cast<size_t>(GB_STACK_LINES));
  EXPECT_EQ(v.stack[0].substr(0, 5), "FFF4:");
  EXPECT_EQ(v.stack[5], "FFFE:1234");
  EXPECT_EQ(v.stack[6], "0000:0000");  // ROM bytes 0 and 1
  EXPECT_EQ(v.stack_selected, 8);
  EXPECT_EQ(v.stack[8].substr(0, 5), "0004:");
}

TEST_F(GbViews, MemoryViewerWrapsFromFFE0ToZero) {
  Debug_GBMemViewReset();
  Debug_GBMemViewGoTo("FFF0");
  const GB_MemViewState& v = Debug_GBMemView;
  ASSERT_EQ(v.lines.size(), static_cast<size_t>(GB_MEMVIEW_LINES));
  EXPECT_EQ(v.lines[0].substr(0, 7), "FFE0 : ");
  EXPECT_EQ(v.lines[1].substr(0, 7), "0000 : ");
  EXPECT_EQ(v.lines[15].substr(0, 7), "01C0 : ");
  // 16-bit words, little-endian: 0x0100 holds 00 C3, 0x0102 holds 50 01.
  Debug_GBMemViewGoTo("100");
  EXPECT_EQ(v.lines[0].substr(0, 17), "0100 : C300 0150 ");
  Debug_GBMemViewSetMode16(false);
  EXPECT_EQ(v.lines[0].substr(0, 19), "0100 : 00 C3 50 01 ");
  EXPECT_EQ(v.lines[0].size(), 7u + 16 * 3 - 1 + 3 + 16 * 3 - 1);
  EXPECT_EQ(Debug_GBMemViewWindowWidth(), 770);

  // Arrow keys and the wheel move by 32 bytes and wrap.
  Debug_GBMemViewGoTo("0000");
  EXPECT_EQ(Debug_GBMemViewMove(-1), "FFE0");
  EXPECT_EQ(Debug_GBMemViewMove(1), "0000");
  // Text that is not a hexadecimal number leaves the view.
  Debug_GBMemViewGoTo("12G4");
  EXPECT_EQ(v.address, 0x0000);
}

TEST_F(GbViews, SingleStepRunsExactlyOneInstruction) {
  cpu.pc = 0x0150;
  GB_CPURegistersState before = cpu;
  Debug_GBDisasmStep();
  EXPECT_EQ(cpu.pc, 0x0152);
  EXPECT_EQ(cpu.af.b.hi, 0x42);
  EXPECT_EQ(cpu.af.b.lo, before.af.b.lo);
  EXPECT_EQ(cpu.bc.w, before.bc.w);
  EXPECT_EQ(cpu.de.w, before.de.w);
  EXPECT_EQ(cpu.hl.w, before.hl.w);
  EXPECT_EQ(cpu.sp, before.sp);
  EXPECT_EQ(Debug_GBDisasmView.code[Debug_GBDisasmView.code_selected].substr(0, 5), "0152:");
  Debug_GBDisasmStep();
  EXPECT_EQ(cpu.pc, 0x0154);
  EXPECT_EQ(cpu.bc.b.hi, 7);
  EXPECT_EQ(cpu.af.b.hi, 0x42);
}

TEST_F(GbViews, ViewsNeitherChangeTheMachineNorRunForTheOtherMachine) {
  // Reading P1 through the bus stores the joypad lines; the views must not.
  GB_Memory.io[0x00] = 0xEF;  // directions selected
  Input_KeyState[0] = 0x10;   // Up held
  Debug_GBMemViewReset();
  Debug_GBMemView.mode16 = false;
  Debug_GBMemViewGoTo("FF00");
  EXPECT_EQ(GB_Memory.io[0x00], 0xEF);
  EXPECT_EQ(Debug_GBMemView.lines[0].substr(0, 9), "FF00 : EB");  // the value a read would give
  Debug_GBIOViewRefresh();
  EXPECT_EQ(GB_Memory.io[0x00], 0xEF);

  SystemMode = SYSTEM_GBA;
  cpu.pc = 0x0150;
  Debug_GBDisasmStep();
  EXPECT_EQ(cpu.pc, 0x0150);
  Debug_GBMemView.lines.clear();
  Debug_GBMemViewRefresh();
  EXPECT_TRUE(Debug_GBMemView.lines.empty());
}

TEST_F(GbViews, IoViewerShowsTheReadMasks) {
  Debug_GBIOViewRefresh();
  const DebugGroup* other = nullptr;
  for (const DebugGroup& g : Debug_GBIOViewGroups)
    if (g.title == "Other") other = &g;
  ASSERT_NE(other, nullptr);
  std::string tac;
  for (const DebugItem& item : other->items)
    if (item.label == "FF07h TAC") tac = item.text;
  EXPECT_EQ(tac, "F8");  // TAC = 0 reads with its unused bits set
  std::vector<std::string> titles;
  for (const DebugGroup& g : Debug_GBIOViewGroups) titles.push_back(g.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Screen", "GB Palettes", "GBC Palettes", "Other", "GBC DMA",
                                      "Snd Channel 1", "Snd Channel 2", "Snd Channel 3", "Snd Channel 4",
                                      "Snd Control", "DMA Info.", "MBC", "CPU Speed", "IRQs", "Clocks"}));
}

TEST_F(GbViews, MonochromePaletteSquaresUseTheViewerGreys) {
  GB_MemWrite8(0xFF47, 0x1B);  // BGP: colour 0 -> 3, 1 -> 2, 2 -> 1, 3 -> 0
  Debug_GBPalViewReset();
  Debug_GBPalViewRefresh();
  EXPECT_EQ(Debug_GBPalView.grids[0].At(10, 10), Debug_RGB(0, 0, 0));        // colour 0: black
  EXPECT_EQ(Debug_GBPalView.grids[0].At(70, 10), Debug_RGB(255, 255, 255));  // colour 3: white
  EXPECT_EQ(Debug_GBPaletteColor(0, 0, 1), (80 >> 3) | (80 >> 3) << 5 | (80 >> 3) << 10);
  EXPECT_EQ(Debug_GBPaletteColor(0, 1, 0), 0);  // other palettes: black
  Debug_GBPalViewClick(0, 65, 5);               // palette 0, colour 3
  EXPECT_EQ(Debug_GBPalView.lines[0], "Value: 0x7FFF");
  EXPECT_EQ(Debug_GBPalView.lines[2], "Index: 0[3]");
}

TEST_F(GbViews, SpriteNumbersOutsideTheTableAreIgnored) {
  Debug_GBSprViewReset();
  Debug_GBSprViewNumberChanged("12");
  EXPECT_EQ(Debug_GBSprView.entry, 12);
  Debug_GBSprViewNumberChanged("40");
  EXPECT_EQ(Debug_GBSprView.entry, 12);
  Debug_GBSprViewNumberChanged("x");
  EXPECT_EQ(Debug_GBSprView.entry, 12);
  EXPECT_EQ(Debug_GBSprView.text.substr(0, 9), "Size: 8x8");
}

class GbcViews : public GbViews {
 protected:
  void SetUp() override {
    rom[0x143] = 0x80;  // GBC functions
    Load(HW_GBC);
    ASSERT_TRUE(GB_GBCMode);
  }
};

TEST_F(GbcViews, PaletteMapAndTileViewsUseThePaletteMemoryAndTheBankOneAttributes) {
  GB_MemWrite8(0xFF68, 0x80 | 0x12);  // background palette 2, colour 1, auto-increment
  GB_MemWrite8(0xFF69, 0x1F);         // 0x7C1F: red and blue at full
  GB_MemWrite8(0xFF69, 0x7C);
  Debug_GBPalViewReset();
  Debug_GBPalViewClick(0, 25, 45);  // colour 1 of palette 2
  EXPECT_EQ(Debug_GBPalView.lines[0], "Value: 0x7C1F");
  EXPECT_EQ(Debug_GBPalView.lines[1], "RGB: (31,0,31)");
  EXPECT_EQ(Debug_GBPalView.lines[2], "Index: 2[1]");
  EXPECT_EQ(Debug_GBPalView.grids[0].At(30, 50), Debug_Color15(0x7C1F));

  // Map cell (1, 0): tile 3 from bank 1, flipped horizontally, palette 2.
  GB_MemWrite8(0xFF4F, 0);
  GB_MemWrite8(0x9801, 3);
  GB_MemWrite8(0xFF4F, 1);
  GB_MemWrite8(0x9801, 0x08 | 0x20 | 2);
  GB_MemWrite8(0x8030, 0x80);  // bank 1, tile 3, row 0: the leftmost pixel is colour 1
  GB_MemWrite8(0xFF4F, 0);
  Debug_GBMapViewReset();
  Debug_GBMapViewClick(8, 0);
  EXPECT_EQ(Debug_GBMapView.text,
            "Pos: 1,0\r\nAddr: 0x9801\r\nTile: 3 (Bank 1)\r\nFlip: -H\r\nPal: 2\r\nPriority: 0");
  EXPECT_EQ(Debug_GBMapView.map.At(15, 0), Debug_Color15(0x7C1F));  // flipped to the right edge
  EXPECT_EQ(Debug_GBMapView.tile.At(63, 0), Debug_Color15(0x7C1F));
  Debug_GBMapViewRefresh();  // any other action selects cell (0, 0)
  EXPECT_EQ(Debug_GBMapView.text.substr(0, 9), "Pos: 0,0\r");

  Debug_GBTileViewReset();
  Debug_GBTileViewClick(1, 24, 0);
  EXPECT_EQ(Debug_GBTileView.text, "Tile: 3(3)\r\nAddr: 0x8030\r\nBank: 1");
  EXPECT_EQ(Debug_GBTileView.banks[1].At(24, 0), Debug_RGB(168, 168, 168));  // raw index 1 in greys
}

class SgbView : public GbViews {
 protected:
  void SetUp() override {
    Load(HW_SGB);
    ASSERT_TRUE(GB_SGBMode);
  }
};

TEST_F(SgbView, ShowsTheCurrentAttributeFileAndTheBorderPalette) {
  SGB_VideoState.current_atf = 12;
  SGB_VideoState.attribute_files[12][21] = 3;           // cell (1, 1)
  SGB_VideoState.border_map[0] = 2 << 10 | 0x4000 | 5;  // palette bits 2, flipped, tile 5
  SGB_Receiver.packets[0][0] = 0x16 << 3 | 1;           // ATTR_SET, one packet
  SGB_Receiver.packets[0][1] = 12;
  Debug_SGBViewReset();
  Debug_SGBViewRefresh();
  const SGB_ViewState& v = Debug_SGBView;
  EXPECT_EQ(v.atf, 12);
  EXPECT_EQ(v.atf_text, "ATF: 12\r\nX:  0\r\nY:  0\r\nPal: 0\r\n\r\nNow: 12");
  EXPECT_EQ(v.border_text, "Pos:  0, 0\r\nTile: 5\r\nFlip: H-\r\nPal: 6");
  EXPECT_EQ(v.command_text, "CMD:0x16 ATTR_SET(1)");
  EXPECT_EQ(v.packets_text, "1 : B10C 0000 0000 0000 0000 0000 0000 0000");
  EXPECT_EQ(v.other_text.substr(0, 12), "Players: 1\r\n");

  // Browsing another file keeps it until the next refresh, which returns to the current one.
  Debug_SGBViewSetATF(3);
  Debug_SGBViewClickATF(9, 9);
  EXPECT_EQ(v.atf_text.substr(0, 9), "ATF:  3\r\n");
  Debug_SGBViewRefresh();
  EXPECT_EQ(v.atf, 12);
  EXPECT_EQ(v.atf_text, "ATF: 12\r\nX:  1\r\nY:  1\r\nPal: 3\r\n\r\nNow: 12");

  // The game screen area of the border shows the checkerboard where colour 0 is.
  EXPECT_EQ(v.border.At(100, 100), Debug_Checker(100, 100));
}

TEST_F(GbViews, SgbViewerShowsNothingOutsideSgbMode) {
  Debug_SGBViewReset();
  Debug_SGBViewRefresh();
  EXPECT_TRUE(Debug_SGBView.command_text.empty());
}

}  // namespace
