// The bus: echo RAM, work RAM and video RAM banks, the area after OAM, registers that
// exist only on GBC, unmapped I/O, and the read values of the I/O registers.
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class MemoryTest : public GBTest {};

TEST_F(MemoryTest, EchoRamMirrorsWorkRam) {
  ASSERT_TRUE(load(make_rom(0x00)));
  GB_MemWrite8(0xC123, 0x42);
  EXPECT_EQ(GB_MemRead8(0xE123), 0x42);
  GB_MemWrite8(0xF456, 0x17);
  EXPECT_EQ(GB_MemRead8(0xD456), 0x17);
  EXPECT_EQ(GB_MemRead8(0xF456), 0x17);
}

TEST_F(MemoryTest, DmgHasNoGbcRegistersAndNothingAfterOam) {
  ASSERT_TRUE(load(make_rom(0x00)));
  for (uint16_t a : {0xFF4D, 0xFF4F, 0xFF55, 0xFF70, 0xFF68, 0xFF69}) {
    SCOPED_TRACE(a);
    GB_MemWrite8(a, 0x00);
    EXPECT_EQ(GB_MemRead8(a), 0xFF);
  }
  GB_MemWrite8(0xFEC5, 0x12);
  EXPECT_EQ(GB_MemRead8(0xFEC5), 0xFF);
  // Unmapped I/O reads 0xFF and drops writes; IF reads its top bits set.
  GB_MemWrite8(0xFF03, 0x00);
  EXPECT_EQ(GB_MemRead8(0xFF03), 0xFF);
  GB_MemWrite8(0xFF0F, 0x01);
  EXPECT_EQ(GB_MemRead8(0xFF0F), 0xE1);
  EXPECT_EQ(GB_MemRead8(0xFF07), 0xF8);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0x7E);
}

TEST_F(MemoryTest, GbcBanksAndTheAreaAfterOam) {
  ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0x80), HW_GBC));
  for (int bank = 1; bank < 8; bank++) {
    GB_MemWrite8(0xFF70, (uint8_t)bank);
    GB_MemWrite8(0xD000, (uint8_t)(0x10 + bank));
  }
  GB_MemWrite8(0xFF70, 0x00);  // 0 selects bank 1
  EXPECT_EQ(GB_MemRead8(0xFF70), 0xF8);  // but reads back the 0 written
  EXPECT_EQ(GB_MemRead8(0xD000), 0x11);
  GB_MemWrite8(0xFF70, 0x0F);  // only the low three bits count
  EXPECT_EQ(GB_MemRead8(0xD000), 0x17);
  EXPECT_EQ(GB_MemRead8(0xF000), 0x17);
  GB_MemWrite8(0xFF4F, 0x01);
  GB_MemWrite8(0x8000, 0xAA);
  GB_MemWrite8(0xFF4F, 0x00);
  EXPECT_NE(GB_MemRead8(0x8000), 0xAA);
  EXPECT_EQ(GB_Memory.vram[0x2000], 0xAA);
  EXPECT_EQ(GB_MemRead8(0xFF4F), 0xFE);
  GB_MemWrite8(0xFEC5, 0x12);
  EXPECT_EQ(GB_MemRead8(0xFEF5), 0x12);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0x7F);  // the boot ROM leaves the fast internal clock
  GB_MemWrite8(0xFF02, 0x00);
  EXPECT_EQ(GB_MemRead8(0xFF02), 0x7C);
}

TEST_F(MemoryTest, WaveRamIsLockedWhileChannel3Plays) {
  ASSERT_TRUE(load(make_rom(0x00)));
  GB_MemWrite8(0xFF1A, 0x80);  // channel 3 on: away from its own reads a DMG's CPU
  GB_MemWrite8(0xFF1E, 0x80);  // reaches no wave RAM
  GB_MemWrite8(0xFF30, 0x12);
  EXPECT_EQ(GB_MemRead8(0xFF30), 0xFF);
  GB_MemWrite8(0xFF1A, 0x00);
  EXPECT_NE(GB_MemRead8(0xFF30), 0x12);
}

}  // namespace
