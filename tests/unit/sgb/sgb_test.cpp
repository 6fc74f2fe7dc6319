// The SGB packet protocol on P1 writes, the commands it carries, and the multiplayer
// P1 reads, driven through the FF00 register as a game drives them.
#include "gb/sgb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "shell/common.h"
#include "shell/config.h"

namespace {

void p1(uint8_t value) { GB_IORegisterWrite8(0xFF00, value); }
uint8_t read_p1() { return GB_IORegisterRead8(0xFF00); }

// One packet as a game sends it: reset pulse, 128 bits of 0x30 then 0x20 (0) or
// 0x10 (1), then the stop bit.
void send_packet(const uint8_t (&bytes)[16], uint8_t stop = 0x20) {
  p1(0x00);
  p1(0x30);
  for (int i = 0; i < 128; i++) {
    p1((bytes[i / 8] >> (i % 8)) & 1 ? 0x10 : 0x20);
    p1(0x30);
  }
  p1(stop);
  p1(0x30);
}

struct Packet {
  uint8_t b[16] = {};
};
Packet make(std::initializer_list<int> bytes) {
  Packet p;
  int i = 0;
  for (int v : bytes) p.b[i++] = (uint8_t)v;
  return p;
}

class SgbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GB_SGBMode = 1;
    GB_HardwareType = HW_SGB;
    memset(&GB_Memory, 0, sizeof GB_Memory);
    memset(GB_FrameBuffers, 0, sizeof GB_FrameBuffers);
    Input_KeyState[0] = 0;
    Config.debug_msg_enable = 1;
    SGB_Init();
  }
  void TearDown() override {
    SGB_End();
    GB_SGBMode = 0;
    Config.debug_msg_enable = 0;
  }
  const uint8_t* file(int n) { return SGB_VideoState.attribute_files[n]; }
  int cell(int x, int y) { return file(SGB_VideoState.current_atf)[y * 20 + x]; }
};

TEST_F(SgbTest, Pal01SetsPalettesAtTheStopBit) {
  Packet p = make({0x01, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44});
  // Everything but the stop bit: nothing happens yet.
  p1(0x00);
  p1(0x30);
  for (int i = 0; i < 128; i++) {
    p1((p.b[i / 8] >> (i % 8)) & 1 ? 0x10 : 0x20);
    p1(0x30);
  }
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x56B5);
  p1(0x20);
  const SGB_VideoStateRecord& v = SGB_VideoState;
  for (int pal = 0; pal < 8; pal++) EXPECT_EQ(v.palettes[pal][0], 0x001F) << pal;
  EXPECT_EQ(v.palettes[0][1], 0x03E0);
  EXPECT_EQ(v.palettes[0][2], 0x7C00);
  EXPECT_EQ(v.palettes[0][3], 0x1111);
  EXPECT_EQ(v.palettes[1][1], 0x2222);
  EXPECT_EQ(v.palettes[1][2], 0x3333);
  EXPECT_EQ(v.palettes[1][3], 0x4444);
  EXPECT_EQ(v.palettes[2][1], 0x56B5);  // untouched
  // PAL01 draws the border: its colour 0 now fills the cells outside the game screen.
  EXPECT_EQ(GB_FrameBuffers[0][0], 0x001F);
  EXPECT_EQ(GB_FrameBuffers[1][223 * 256 + 255], 0x001F);
  EXPECT_EQ(GB_FrameBuffers[0][100 * 256 + 100], 0);  // game screen untouched
}

TEST_F(SgbTest, PaletteCommandsPickTheirPairs) {
  struct Case {
    int code, a, b;
  } cases[] = {{0x00, 0, 1}, {0x01, 2, 3}, {0x02, 0, 3}, {0x03, 1, 2}};
  for (const Case& c : cases) {
    SGB_Init();
    Packet p = make({c.code << 3 | 1, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0xB1});
    send_packet(p.b);
    for (int pal = 0; pal < 4; pal++) {
      uint16_t want = pal == c.a ? 0x00A1 : pal == c.b ? 0x00B1 : 0x56B5;
      EXPECT_EQ(SGB_VideoState.palettes[pal][1], want) << "code " << c.code << " palette " << pal;
    }
  }
}

TEST_F(SgbTest, TwoPacketAttrBlkRunsAfterTheSecondStopBit) {
  // Three sets; the third starts in packet 0 and continues at byte 0 of packet 1.
  Packet a = make({0x04 << 3 | 2, 3,
                   /* set 1: inside only, palette 1 */ 0x01, 0x01, 1, 1, 3, 3,
                   /* set 2: outside only, palette 2 */ 0x04, 0x20, 0, 0, 15, 14,
                   /* set 3, first two bytes */ 0x01, 0x03});
  Packet b = make({/* set 3, the rest */ 5, 5, 8, 8});
  send_packet(a.b);
  EXPECT_EQ(cell(2, 2), 0) << "the command must wait for its second packet";
  send_packet(b.b);
  EXPECT_EQ(cell(2, 2), 1);    // inside of set 1
  EXPECT_EQ(cell(1, 1), 1);    // only bit 0: the frame takes the inside palette
  EXPECT_EQ(cell(4, 4), 0);    // beside set 1
  EXPECT_EQ(cell(19, 17), 2);  // the corner region of set 2
  EXPECT_EQ(cell(16, 15), 2);
  EXPECT_EQ(cell(15, 15), 0);  // below set 2, not a corner
  EXPECT_EQ(cell(16, 14), 0);  // beside set 2
  EXPECT_EQ(cell(5, 5), 3);    // set 3, read across the packet boundary
  EXPECT_EQ(cell(7, 6), 3);
  EXPECT_EQ(cell(9, 9), 0);
}

TEST_F(SgbTest, AttrBlkFramePaletteAndCoordinatesPastTheScreen) {
  // Control 7: frame with the line palette; block from (18, 16) to (200, 250) reaches
  // past the screen: its far edges are dropped, the near ones drawn.
  Packet p = make({0x04 << 3 | 1, 1, 0x07, 1 | 2 << 2 | 3 << 4, 18, 16, 200, 250});
  send_packet(p.b);
  EXPECT_EQ(cell(18, 16), 2);  // frame
  EXPECT_EQ(cell(19, 16), 2);
  EXPECT_EQ(cell(18, 17), 2);
  EXPECT_EQ(cell(19, 17), 1);  // inside: the far frame lies off screen
  EXPECT_EQ(cell(0, 0), 3);    // corner region
  EXPECT_EQ(cell(19, 0), 0);   // above the block, not a corner
  // A data-set count above 18 stops at 18 sets; nothing is read past the packets.
  Packet q = make({0x04 << 3 | 1, 255});
  send_packet(q.b);
}

TEST_F(SgbTest, CorruptedStopBitDropsTheCommand) {
  Packet p = make({0x01, 0x1F, 0x00, 0xE0, 0x03});
  testing::internal::CaptureStderr();
  send_packet(p.b, 0x10);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Corrupted SGB packet."), std::string::npos) << out;
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x56B5);

  // A two-packet command whose first packet is rejected: the next packet starts anew
  // (an ATTR_BLK header taken from it would need two packets, so nothing runs).
  Packet blk = make({0x04 << 3 | 2, 1, 0x01, 0x01, 0, 0, 19, 17});
  send_packet(blk.b, 0x10);
  Packet pal = make({0x01, 0x1F, 0x00, 0xE0, 0x03});
  send_packet(pal.b);
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x03E0) << "the PAL01 after the bad packet is a new command";
  EXPECT_EQ(cell(5, 5), 0);
}

TEST_F(SgbTest, EqualLinesInsideAPacketAreRejected) {
  testing::internal::CaptureStderr();
  p1(0x00);
  p1(0x30);
  p1(0x20);
  p1(0x30);
  p1(0x30);  // both lines high where a bit belongs
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("SGB warning - Unexpected operation. Corrupted SGB packet?"), std::string::npos) << out;
  EXPECT_EQ(SGB_Receiver.receiving, 0);
}

TEST_F(SgbTest, HeaderWithZeroPacketsNeverRuns) {
  Packet p = make({0x00, 0x1F, 0x00, 0xE0, 0x03});  // PAL01 with a count of 0
  send_packet(p.b);
  send_packet(p.b);
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x56B5);
}

TEST_F(SgbTest, MltRegSwitchesPlayersOnP1Reads) {
  Input_KeyState[0] = GB_KEY_A;
  Packet p = make({0x11 << 3 | 1, 0x01});
  send_packet(p.b);
  p1(0x30);
  EXPECT_EQ(read_p1(), 0xFE);  // player 2 selected after MLT_REG
  p1(0x20);
  p1(0x10);
  p1(0x30);
  EXPECT_EQ(read_p1(), 0xFF);  // back to player 1 (two players wrap)
  p1(0x10);
  // Player 1 holds A: with the buttons selected (P15 low) its bit reads low.
  EXPECT_EQ(read_p1(), 0xDE);
  p1(0x20);
  p1(0x30);
  EXPECT_EQ(read_p1(), 0xFE);
  // Player 2 holds nothing.
  p1(0x10);
  EXPECT_EQ(read_p1() & 0x0F, 0x0F);

  // Four players: 1, 2, 3, 0, 1 ...
  Packet four = make({0x11 << 3 | 1, 0x03});
  send_packet(four.b);
  std::vector<int> seen;
  for (int i = 0; i < 5; i++) {
    p1(0x30);
    seen.push_back(0xFF - read_p1());
    p1(0x20);
    p1(0x10);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));

  // Back to one player: 0x30 reads the normal P1 value again.
  Packet one = make({0x11 << 3 | 1, 0x00});
  send_packet(one.b);
  p1(0x30);
  EXPECT_EQ(read_p1(), 0xFF);
  p1(0x20);
  EXPECT_EQ(read_p1(), 0xEF);  // bits 4-5 as stored, no button held on the d-pad
  EXPECT_EQ(SGB_Receiver.current_player, 0);
}

TEST_F(SgbTest, IconEnDisablesDecoding) {
  Packet icon = make({0x0E << 3 | 1, 0x05});
  send_packet(icon.b);
  EXPECT_EQ(SGB_Receiver.disabled, 1);
  Packet pal = make({0x01, 0x1F, 0x00, 0xE0, 0x03});
  send_packet(pal.b);
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x56B5);
  SGB_Init();  // a reset enables it again
  send_packet(pal.b);
  EXPECT_EQ(SGB_VideoState.palettes[0][1], 0x03E0);
}

TEST_F(SgbTest, AttributeSelectionAndMask) {
  Packet set = make({0x16 << 3 | 1, 0x3F});
  send_packet(set.b);
  EXPECT_EQ(SGB_VideoState.current_atf, 44);
  Packet mask = make({0x17 << 3 | 1, 2});
  send_packet(mask.b);
  EXPECT_EQ(SGB_VideoState.mask_mode, MASK_BLACK);
  Packet bad_mask = make({0x17 << 3 | 1, 9});
  send_packet(bad_mask.b);
  EXPECT_EQ(SGB_VideoState.mask_mode, MASK_NONE);
  send_packet(mask.b);
  // PAL_SET with byte 9 bit 6 lifts the mask; bit 7 picks file 5. Palette numbers
  // above 511 wrap to 9 bits.
  SGB_VideoState.system_palettes[3][2] = 0x1234;
  Packet pal_set = make({0x0A << 3 | 1, 0x03, 0x02, 0, 0, 0, 0, 0, 0, 0xC5});
  send_packet(pal_set.b);
  EXPECT_EQ(SGB_VideoState.mask_mode, MASK_NONE);
  EXPECT_EQ(SGB_VideoState.current_atf, 5);
  EXPECT_EQ(SGB_VideoState.palettes[0][2], 0x1234);  // 0x203 & 0x1FF = 3
}

TEST_F(SgbTest, AttrLinDivChr) {
  // ATTR_LIN: column 3 palette 1, row 40 (clamped to 17) palette 2.
  Packet lin = make({0x05 << 3 | 1, 2, 0x20 | 3, 0x80 | 0x40 | 31});
  send_packet(lin.b);
  EXPECT_EQ(cell(3, 0), 1);
  EXPECT_EQ(cell(0, 17), 2);
  EXPECT_EQ(cell(3, 17), 2);
  EXPECT_EQ(cell(0, 16), 0);

  // ATTR_DIV by rows at 9: before 1, on 2, after 3.
  Packet div = make({0x06 << 3 | 1, 0x40 | 2 << 4 | 1 << 2 | 3, 9});
  send_packet(div.b);
  EXPECT_EQ(cell(5, 8), 1);
  EXPECT_EQ(cell(5, 9), 2);
  EXPECT_EQ(cell(5, 10), 3);

  // ATTR_CHR from (0, 0) along rows: the first value lands on (1, 0).
  Packet chr = make({0x07 << 3 | 1, 0, 0, 4, 0, 0, 0b01101100});
  send_packet(chr.b);
  EXPECT_EQ(cell(0, 0), 1);  // from ATTR_DIV
  EXPECT_EQ(cell(1, 0), 1);
  EXPECT_EQ(cell(2, 0), 2);
  EXPECT_EQ(cell(3, 0), 3);
  EXPECT_EQ(cell(4, 0), 0);
  // Along columns from (19, 17): wraps to (0, 0) first.
  Packet col = make({0x07 << 3 | 1, 19, 17, 2, 0, 1, 0b11100000});
  send_packet(col.b);
  EXPECT_EQ(cell(0, 0), 3);
  EXPECT_EQ(cell(0, 1), 2);
  // Coordinates and count far out of range are cut to the file.
  Packet wild = make({0x07 << 3 | 6, 250, 250, 0xFF, 0xFF, 0, 0xFF, 0xFF});
  for (int i = 0; i < 6; i++) {
    send_packet(wild.b);
    wild = make(
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  }
  for (int n = 0; n < 45; n++)
    if (n != SGB_VideoState.current_atf) {
      EXPECT_EQ(file(n)[0], 0) << "file " << n << " must not be touched";
    }
  EXPECT_EQ(cell(19, 17), 3);
}

// Fills VRAM so that the background map at 0x9800 shows tiles 0-255 then 0-103 in
// order (tiles at 0x8000), each tile's 16 bytes = its number, byte index mixed in.
void fill_vram_for_transfer() {
  GB_Memory.io[GB_IO_LCDC] = 0x91;  // LCD on, tiles at 0x8000, map 0x9800
  for (int row = 0; row < 18; row++)
    for (int column = 0; column < 20; column++)
      GB_Memory.vram[0x1800 + row * 32 + column] = (uint8_t)(row * 20 + column);
  for (int t = 0; t < 256; t++)
    for (int i = 0; i < 16; i++) GB_Memory.vram[t * 16 + i] = (uint8_t)(t ^ (i << 4));
}

TEST_F(SgbTest, VramTransfersFillBorderPalettesAndFiles) {
  fill_vram_for_transfer();
  GB_Memory.io[GB_IO_BGP] = 0xFC;  // not 0xE4: reported, the transfer still happens
  testing::internal::CaptureStderr();
  Packet chr = make({0x13 << 3 | 1, 0x01});
  send_packet(chr.b);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("SGB data transfer, BGP != 0xE4"), std::string::npos) << out;
  // Border tile 128 + 5 is transfer bytes 160-191: GB tiles 10 and 11.
  EXPECT_EQ(SGB_VideoState.border_tiles[128 + 5][3], 10 ^ 0x30);
  EXPECT_EQ(SGB_VideoState.border_tiles[128 + 5][16], 11);
  EXPECT_EQ(SGB_VideoState.border_tiles[255][31], (127 * 2 + 1) ^ 0xF0);  // byte 4095
  EXPECT_EQ(SGB_VideoState.border_tiles[0][0], 0);

  GB_Memory.io[GB_IO_BGP] = 0xE4;
  Packet pct = make({0x14 << 3 | 1});
  send_packet(pct.b);
  const uint8_t* t = SGB_Receiver.transfer;
  EXPECT_EQ(SGB_VideoState.border_map[3], t[6] | t[7] << 8);
  EXPECT_EQ(SGB_VideoState.palettes[5][2], t[0x824] | t[0x825] << 8);

  // Signed tile numbers (LCDC bit 4 clear): map entry 0 shows the tile at 0x9000.
  GB_Memory.io[GB_IO_LCDC] = 0x81;
  for (int i = 0; i < 16; i++) GB_Memory.vram[0x1000 + i] = 0xA0 + i;
  SGB_VRAMTransfer();
  EXPECT_EQ(SGB_Receiver.transfer[5], 0xA5);

  // ATTR_TRN: four cells per byte, first in bits 6-7; file k from byte 90k.
  GB_Memory.io[GB_IO_LCDC] = 0x91;
  Packet attr = make({0x15 << 3 | 1});
  send_packet(attr.b);
  const uint8_t b = SGB_Receiver.transfer[90 * 44 + 1];
  EXPECT_EQ(SGB_VideoState.attribute_files[44][4], (b >> 6) & 3);
  EXPECT_EQ(SGB_VideoState.attribute_files[44][7], b & 3);

  // PAL_TRN then PAL_SET takes system palettes from the transfer.
  Packet pal_trn = make({0x0B << 3 | 1});
  send_packet(pal_trn.b);
  EXPECT_EQ(SGB_VideoState.system_palettes[511][3], t[4094] | t[4095] << 8);
}

TEST_F(SgbTest, DataSndStaysInsideItsImage) {
  Packet p = make({0x0F << 3 | 1, 0xFC, 0x1F, 0x00, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  send_packet(p.b);
  ASSERT_NE(SGB_DataSndImage, nullptr);
  EXPECT_EQ(SGB_DataSndImage[0x1FFC], 1);
  EXPECT_EQ(SGB_DataSndImage[0x1FFF], 4);
  testing::internal::CaptureStderr();
  Packet bank = make({0x0F << 3 | 1, 0x00, 0x00, 0x7E, 2});
  send_packet(bank.b);
  Packet high = make({0x0F << 3 | 1, 0x00, 0x20, 0x00, 2});
  send_packet(high.b);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("SGB DATA_SND warning - Wrote to bank 7eh"), std::string::npos) << out;
  EXPECT_NE(out.find("SGB DATA_SND warning - 2000h bank 0, 2 Bytes"), std::string::npos) << out;
}

TEST_F(SgbTest, UnemulatedCommandsReport) {
  struct Case {
    Packet p;
    const char* message;
  } cases[] = {
      {make({0x12 << 3 | 1}), "SGB JUMP command - Not emulated"},
      {make({0x10 << 3 | 1, 0x00, 0x80, 0x01}), "SGB DATA_TRN warning - Wrote to 8000, bank 01h"},
      {make({0x18 << 3 | 1, 0x01}), "SGB OBJ_TRN warning - OBJ mode not emulated."},
      {make({0x0E << 3 | 1, 0x00}), "SGB ICON_EN command - Default palettes\nNot emulated"},
      {make({0x1A << 3 | 1, 0xAB}), "Unknown command: 1a, Packets: 01"},
      {make({0x1A << 3 | 1, 0xAB}), "d1ab 0000 0000 0000 0000 0000 0000 0000"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    send_packet(c.p.b);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.message << " in " << out;
  }
}

// Packets with random contents, sent correctly or broken at random points, over random
// VRAM: the state stays in range (ASan/UBSan runs catch any access outside it).
TEST_F(SgbTest, RandomPacketsStayInBounds) {
  std::mt19937 rng(12345);
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < sizeof GB_Memory.vram; i++) GB_Memory.vram[i] = (uint8_t)rng();
  for (int round = 0; round < 1500; round++) {
    GB_Memory.io[GB_IO_LCDC] = (uint8_t)rng();
    Packet p;
    for (uint8_t& b : p.b) b = (uint8_t)rng();
    if (rng() % 4 == 0) p.b[1] = 0xFF;  // counts and coordinates at their worst
    int breaks = rng() % 8;
    if (breaks == 0) {
      for (int n = 0; n < 40; n++) p1((uint8_t)(rng() & 0x30));
    } else {
      send_packet(p.b, breaks == 1 ? 0x10 : 0x20);
    }
    if (SGB_Receiver.disabled) SGB_Init();
    const SGB_VideoStateRecord& v = SGB_VideoState;
    ASSERT_GE(v.current_atf, 0);
    ASSERT_LE(v.current_atf, 44);
    ASSERT_GE(v.mask_mode, MASK_NONE);
    ASSERT_LE(v.mask_mode, MASK_COLOR0);
    ASSERT_LE(SGB_Receiver.packets_received, SGB_MAX_PACKETS);
    ASSERT_LE(SGB_Receiver.byte_position, SGB_PACKET_BYTES);
    ASSERT_LE(SGB_Receiver.current_player, 3);
  }
  testing::internal::GetCapturedStderr();
  for (int f = 0; f < SGB_ATTRIBUTE_FILES; f++)
    for (int c = 0; c < SGB_ATF_COLUMNS * SGB_ATF_ROWS; c++)
      ASSERT_LE(SGB_VideoState.attribute_files[f][c], 3);
}

}  // namespace
