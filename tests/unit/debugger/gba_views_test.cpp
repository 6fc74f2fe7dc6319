// The GBA debugger windows' contents on a running GBA machine: the code list around
// R15, the single step, the memory viewer's go-to rule, and the decoded I/O, sprite,
// map and tile views at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/view_gba.h"
#include "gba/cpu.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "gba/runloop.h"
#include "shell/config.h"
#include "shell/rom.h"

namespace {

enum : uint32_t { ROM = 0x08000000u, IWRAM = 0x03000000u };

class GbaViews : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_SetDefaults();
    GBA_SetBiosPresent(0);
    std::vector<uint8_t> rom(0x1000, 0);
    const uint32_t program[] = {0xE3A00005, 0xE2801001, 0xEAFFFFFE};  // mov r0,#5; add r1,r0,#1; b .
    memcpy(rom.data(), program, sizeof program);
    ASSERT_TRUE(GBA_RomLoad(nullptr, 0, rom.data(), rom.size()));
    SystemMode = SYSTEM_GBA;
    Debug_GBADisasmReset();
    Debug_GBAMemViewReset();
  }
  void TearDown() override {
    GBA_RomClose(0);
    SystemMode = SYSTEM_NONE;
  }
  static void Io(uint32_t offset, uint16_t value) { GBA_MemPoke16(0x04000000u + offset, value); }
  static std::string Find(const std::vector<DebugGroup>& groups, const std::string& group,
                          const std::string& label) {
    for (const DebugGroup& g : groups)
      if (g.title == group)
        for (const DebugItem& item : g.items)
          if (item.label == label || (item.kind == DEBUG_ITEM_TEXT && item.text.rfind(label, 0) == 0))
            return item.text;
    return "<missing>";
  }
};

TEST_F(GbaViews, CodeListCentresOnR15AndFollowsTheSelector) {
  GBA_CPUState.R[15] = ROM + 0x100;
  GBA_MemPoke32(ROM + 0x100, 0xE3A00005);
  Debug_GBADisasmRefresh();
  const GBA_DisasmContent& v = Debug_GBADisasmView;
  EXPECT_EQ(Debug_GBADisasmStart, 0x080000CCu);
  ASSERT_EQ(v.code.size(), static_cast<size_t>(GBA_DISASM_LINES));
  EXPECT_EQ(v.selected, 13);
  EXPECT_EQ(v.code[13], "08000100:E3A00005 mov r0, #0x00000005");
  EXPECT_EQ(v.registers[0], "R0:   00000000");
  EXPECT_EQ(v.registers[15], "R15:  08000100");
  EXPECT_EQ(v.registers[21], "MODE:1F (system)");

  // Arrows and the wheel move without re-centring.
  Debug_GBADisasmScroll(-1);
  EXPECT_EQ(Debug_GBADisasmStart, 0x080000C8u);
  Debug_GBADisasmWheel(-240);
  EXPECT_EQ(Debug_GBADisasmStart, 0x080000D0u);
  EXPECT_EQ(v.selected, 12);

  // Thumb view of ARM code: halfwords, two bytes per line, re-centred.
  Debug_GBADisasmSetMode(GBA_DISASM_THUMB);
  EXPECT_EQ(Debug_GBADisasmStart, 0x080000E6u);
  EXPECT_EQ(v.code[13], "08000100:0005 lsl r5, r0, #0x00");
  EXPECT_EQ(v.code[14].substr(0, 14), "08000102:E3A0 ");

  // Near address 0 the list starts at 0.
  Debug_GBADisasmSetMode(GBA_DISASM_AUTO);
  GBA_CPUState.R[15] = 0x20;
  Debug_GBADisasmFollowPC = true;
  Debug_GBADisasmRefresh();
  EXPECT_EQ(Debug_GBADisasmStart, 0u);
  EXPECT_EQ(v.selected, 8);
}

TEST_F(GbaViews, SingleStepRunsOneInstruction) {
  GBA_CPURegisters before = GBA_CPUState;
  Debug_GBADisasmStep();
  EXPECT_EQ(GBA_CPUState.R[0], 5u);
  EXPECT_EQ(GBA_CPUState.R[15], ROM + 4);
  for (int r = 1; r < 15; r++) EXPECT_EQ(GBA_CPUState.R[r], before.R[r]) << r;
  EXPECT_EQ(GBA_CPUState.CPSR, before.CPSR);
  EXPECT_EQ(Debug_GBADisasmView.selected, 13);  // re-centred on the new R15
  Debug_GBADisasmStep();
  EXPECT_EQ(GBA_CPUState.R[1], 6u);
  EXPECT_EQ(GBA_CPUState.R[15], ROM + 8);
}

TEST_F(GbaViews, SingleStepOfAHaltedCpuEndsAtTheInterruptOrAfterAFrame) {
  // Halted with only the serial interrupt enabled, which never comes: the step gives
  // up after a frame's worth of clocks instead of hanging the program.
  Io(GBA_IO_IE, GBA_IRQ_SERIAL);
  GBA_HaltState = GBA_HALT_HALTED;
  Debug_GBADisasmStep();
  EXPECT_EQ(GBA_CPUState.R[15], ROM);
  EXPECT_EQ(GBA_HaltState, GBA_HALT_HALTED);

  // Halted until the V-blank interrupt: the step ends with the IRQ entry.
  Io(GBA_IO_IE, GBA_IRQ_VBLANK);
  Io(GBA_IO_IME, 1);
  GBA_IORegisterWrite16(0x04000004, GBA_DISPSTAT_VBLANK_IRQ);
  Debug_GBADisasmStep();
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  EXPECT_EQ(GBA_CPUState.R[15], 0x18u);
  EXPECT_EQ(GBA_CPUState.ModeIndex, GBA_MODEINDEX_IRQ);
}

TEST_F(GbaViews, MemoryViewerGoToRules) {
  Debug_GBAMemViewGoTo("3000010");
  ASSERT_EQ(Debug_GBAMemViewLines.size(), static_cast<size_t>(GBA_MEMVIEW_LINES));
  EXPECT_EQ(Debug_GBAMemViewLines[0],
            "03000000 : 00000000 00000000 00000000 00000000  00000000 00000000 00000000 00000000");
  EXPECT_EQ(Debug_GBAMemViewLines[15].substr(0, 11), "030001E0 : ");
  Debug_GBAMemViewGoTo("0300000G");
  EXPECT_EQ(Debug_GBAMemViewAddress, 0x03000010u);
  Debug_GBAMemViewGoTo("FFFFFFFF");
  EXPECT_EQ(Debug_GBAMemViewAddress, 0x03000010u);
  Debug_GBAMemViewGoTo("123456789");  // beyond 32 bits
  EXPECT_EQ(Debug_GBAMemViewAddress, 0x03000010u);

  // The BIOS shows while code runs outside it: the peek has no read protection.
  Debug_GBAMemViewGoTo("");
  EXPECT_EQ(Debug_GBAMemViewAddress, 0u);
  uint32_t first;
  memcpy(&first, GBA_BIOS, 4);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(Debug_GBAMemViewLines[0].substr(0, 19), "00000000 : " + Debug_Format("%08X", first));

  GBA_MemPoke32(IWRAM, 0x44332211);
  Debug_GBAMemViewGoTo("03000000");
  Debug_GBAMemViewSetWidth(16);
  EXPECT_EQ(Debug_GBAMemViewLines[0].substr(0, 21), "03000000 : 2211 4433 ");
  EXPECT_EQ(Debug_GBAMemViewWindowWidth(), 660);
  Debug_GBAMemViewSetWidth(8);
  EXPECT_EQ(Debug_GBAMemViewLines[0].substr(0, 23), "03000000 : 11 22 33 44 ");
  EXPECT_EQ(Debug_GBAMemViewLines[0].size(), 11u + 47 + 3 + 47);
  EXPECT_EQ(Debug_GBAMemViewWindowWidth(), 780);

  // Arrows and the wheel: 32 bytes a step, the box shows the new address.
  Debug_GBAMemViewGoTo("0");
  EXPECT_EQ(Debug_GBAMemViewMove(-1), "FFFFFFE0");
  EXPECT_EQ(Debug_GBAMemViewWheel(-240), "00000020");
}

TEST_F(GbaViews, IoViewerEdges) {
  Io(GBA_IO_WIN0H, 0x5010);  // right edge below the left one
  Io(GBA_IO_WIN0V, 0x2010);  // bottom edge above the top one
  Io(GBA_IO_WIN1H, 0x00F8);  // right edge past the screen
  Io(GBA_IO_WIN1V, 0x00A8);
  std::vector<DebugGroup> groups;
  Debug_GBAIOViewBuild(0, &groups);
  EXPECT_EQ(Find(groups, "Windows", " Window 0"), " 80, 32|240,160");
  EXPECT_EQ(Find(groups, "Windows", " Window 1"), "  0,  0|240,160");
  EXPECT_EQ(Find(groups, "Windows", "040/044h WIN0[H/V]"), "5010|2010");

  Io(GBA_IO_DMA0CNT_L, 0);
  Io(GBA_IO_DMA3CNT_L, 0x10);
  Io(GBA_IO_DMA3CNT_H, 0x0400 | (3 << 12));
  Debug_GBAIOViewBuild(2, &groups);
  EXPECT_EQ(Find(groups, "DMA 0", "Size"), "0 bytes");
  EXPECT_EQ(Find(groups, "DMA 3", "Size"), "64 bytes");
  EXPECT_EQ(Find(groups, "DMA 3", "Timing"), "Video Capture");
  EXPECT_EQ(Find(groups, "DMA 3", "0DCh DMA3CNT"), "34000010");

  GBA_IORegisterWrite16(0x04000102, 0x0084);  // timer 0: cascade (meaningless there), enabled
  GBA_IORegisterWrite16(0x04000106, 0x0083);  // timer 1: 1024 clocks per tick
  Debug_GBAIOViewBuild(3, &groups);
  EXPECT_EQ(Find(groups, "Timer 0", "Frequency"), "--------");
  EXPECT_EQ(Find(groups, "Timer 0", "CPU clocks per tick"), "----");
  EXPECT_EQ(Find(groups, "Timer 1", "Frequency"), "16.38KHz");
  EXPECT_EQ(Find(groups, "Timer 1", "CPU clocks per tick"), "1024");

  for (int tab = 0; tab < GBA_IOVIEW_TABS; tab++) {
    Debug_GBAIOViewBuild(tab, &groups);
    EXPECT_FALSE(groups.empty()) << Debug_GBAIOViewTabNames[tab];
  }
}

TEST_F(GbaViews, SpriteViewerNegativeYAndTheEmptyShape) {
  GBA_MemPoke16(0x07000000, 0x00C8);  // Y = 200, square
  GBA_MemPoke16(0x07000002, 0x4000);  // 16 x 16
  GBA_MemPoke16(0x07000008, 0xC000);  // shape 3
  Debug_GBASprViewReset();
  Debug_GBASprViewRefresh();
  EXPECT_NE(Debug_GBASprView.text.find("Size: 16x16\r\nPosition: 0,-56\r\n"), std::string::npos);
  EXPECT_EQ(Debug_GBASprView.picture.At(127, 127), Debug_Checker(127, 127));  // enlarged 8 times: all sprite
  Debug_GBASprViewSetEntry(1);
  EXPECT_EQ(Debug_GBASprView.number_text, "1");
  EXPECT_NE(Debug_GBASprView.text.find("Size: 0x0"), std::string::npos);
  const DebugPicture& p = Debug_GBASprView.picture;
  EXPECT_EQ(p.At(0, 0), Debug_RGB(255, 0, 0));
  EXPECT_EQ(p.At(9, 1), Debug_RGB(255, 0, 0));
  EXPECT_EQ(p.At(1, 0), Debug_RGB(176, 176, 176));
  Debug_GBASprViewWheel(-2);  // would leave 0-127: ignored
  EXPECT_EQ(Debug_GBASprView.entry, 1);
  Debug_GBASprViewNumberChanged("128");
  EXPECT_EQ(Debug_GBASprView.entry, 1);
}

TEST_F(GbaViews, MapViewerLayersPerModeScrollAndCellAddresses) {
  Debug_GBAMapViewReset();
  Io(GBA_IO_DISPCNT, 2);                 // mode 2: BG2 and BG3, both affine
  Io(GBA_IO_BG2CNT, 0x0200);             // 128 x 128, screen block 2
  GBA_MemPoke8(0x06001000 + 16 + 2, 7);  // cell (2, 1)
  Debug_GBAMapViewRefresh();
  GBA_MapViewState& v = Debug_GBAMapView;
  EXPECT_FALSE(v.layer_enabled[0]);
  EXPECT_FALSE(v.layer_enabled[1]);
  EXPECT_TRUE(v.layer_enabled[2]);
  EXPECT_TRUE(v.layer_enabled[3]);
  EXPECT_EQ(v.layer, 2);
  EXPECT_EQ(v.kind, GBA_MAP_AFFINE);
  EXPECT_EQ(v.scroll_max_x, 0);
  EXPECT_EQ(v.scroll_max_y, 0);
  EXPECT_EQ(v.view.At(200, 8), Debug_RGB(255, 0, 0));   // beyond the 128 pixels
  EXPECT_EQ(v.view.At(10, 10), Debug_Checker(10, 10));  // transparent map
  Debug_GBAMapViewClick(20, 12);
  EXPECT_EQ(v.tile_text, "Tile: 7 (--)\r\nPos: 2,1\r\nPal: --\r\nAddr: 0x06001012\r\n");
  Debug_GBAMapViewClick(130, 12);  // beyond the layer: nothing
  EXPECT_EQ(v.cell_x, 2);

  // Mode 3 moves the selection from BG0 to BG2.
  v.layer = 0;
  Io(GBA_IO_DISPCNT, 3);
  Debug_GBAMapViewRefresh();
  EXPECT_EQ(v.layer, 2);
  EXPECT_EQ(v.kind, GBA_MAP_BITMAP3);
  EXPECT_EQ(v.tile_text, "Tile: --- (--)\r\nPos: ---------\r\nPal: --\r\nAddr: ----------\r\n");

  // A 512 x 256 text layer scrolls in steps of 8; a cell's address is its map entry's.
  Io(GBA_IO_DISPCNT, 0);
  Io(GBA_IO_BG1CNT, 0x4000 | (4 << 8));  // 512 x 256, screen block 4
  Debug_GBAMapViewSelectLayer(1);
  EXPECT_EQ(v.width, 512);
  EXPECT_EQ(v.scroll_max_x, 256);
  EXPECT_EQ(v.scroll_max_y, 0);
  Debug_GBAMapViewScrollTo(0, 261);
  EXPECT_EQ(v.scroll_x, 256);
  Debug_GBAMapViewScrollTo(0, 13);
  EXPECT_EQ(v.scroll_x, 8);
  Debug_GBAMapViewClick(0, 8);  // layer x 8: cell (1, 1)
  EXPECT_NE(v.tile_text.find("Addr: 0x06002042"), std::string::npos) << v.tile_text;
  Debug_GBAMapViewScrollTo(0, 256);
  Debug_GBAMapViewClick(16, 0);  // layer x 272: second screen block
  EXPECT_NE(v.tile_text.find("Pos: 34,0"), std::string::npos);
  EXPECT_NE(v.tile_text.find("Addr: 0x06002804"), std::string::npos) << v.tile_text;

  // Modes 6 and 7: no layer, the buttons all disabled.
  Io(GBA_IO_DISPCNT, 6);
  Debug_GBAMapViewRefresh();
  for (bool enabled : v.layer_enabled) EXPECT_FALSE(enabled);
}

TEST_F(GbaViews, TileViewerClicksOnlyWhereTilesAre) {
  Debug_GBATileViewReset();
  Debug_GBATileViewSetBase(0x06014000);
  Debug_GBATileViewSetColors(256);
  EXPECT_EQ(Debug_GBATileViewDataRows(), 64);
  EXPECT_EQ(Debug_GBATileView.overview.At(3, 70), Debug_Beyond(3, 70));
  Debug_GBATileViewClick(16, 70);
  EXPECT_EQ(Debug_GBATileView.tile_x, 0);
  Debug_GBATileViewClick(16, 8);
  EXPECT_EQ(Debug_GBATileView.text, "Tile: 34\r\nAddr: 0x06014880\r\nPal: --");
  Debug_GBATileViewSetColors(16);
  Debug_GBATileViewSetPalette(20);
  EXPECT_EQ(Debug_GBATileView.palette, 15);
  EXPECT_EQ(Debug_GBATileView.text, "Tile: 0\r\nAddr: 0x06014000\r\nPal: 15");  // refresh selects tile 0
}

TEST_F(GbaViews, PaletteViewerSelectsByClick) {
  GBA_MemPoke16(0x05000022, 0x7C1F);
  Debug_GBAPalViewReset();
  EXPECT_EQ(Debug_GBAPalView.lines[0], "Address: 0x05000000");
  Debug_GBAPalViewClick(0, 13, 13);
  EXPECT_EQ(Debug_GBAPalView.lines, (std::vector<std::string>{"Address: 0x05000022", "Value: 0x7C1F",
                                                              "RGB: (31,0,31)", "Index: 17|1[1]"}));
  EXPECT_EQ(Debug_GBAPalView.grids[0].At(15, 15), Debug_Color15(0x7C1F));
  EXPECT_EQ(Debug_GBAPalView.grids[0].At(10, 10), Debug_RGB(255, 0, 0));  // framed
  Debug_GBAPalViewClick(1, 200, 5);  // outside the grid: nothing selected
  EXPECT_EQ(Debug_GBAPalView.side, 0);
}

TEST_F(GbaViews, NothingRunsWhileTheGbIsTheMachine) {
  SystemMode = SYSTEM_GB;
  Debug_GBADisasmStep();
  EXPECT_EQ(GBA_CPUState.R[15], ROM);
  Debug_GBAMemViewLines.clear();
  Debug_GBAMemViewRefresh();
  EXPECT_TRUE(Debug_GBAMemViewLines.empty());
}

}  // namespace
