// Bank switching of every controller on cartridges whose banks hold their own
// numbers, the MBC3 latch and clock, MBC2's half-byte RAM, MBC7's EEPROM and
// accelerometer, and the cases where a game asks for memory that does not exist.
#include "gb_fixture.h"

using namespace gbtest;

namespace {

class MbcTest : public GBTest {};

void w(uint16_t a, uint8_t v) { GB_MemWrite8(a, v); }
uint8_t rd(uint16_t a) { return GB_MemRead8(a); }

TEST_F(MbcTest, Mbc1BankRules) {
  ASSERT_TRUE(load(make_rom(0x01, 5)));  // 64 banks
  EXPECT_EQ(bank_at(0x4000), 1);
  w(0x2000, 0x00);
  EXPECT_EQ(bank_at(0x4000), 1);  // 0 becomes 1
  w(0x4000, 0x01);
  EXPECT_EQ(bank_at(0x4000), 0x21);  // upper bits in mode 0
  w(0x2000, 0x05);
  EXPECT_EQ(bank_at(0x4000), 0x25);
  w(0x2000, 0x20);
  EXPECT_EQ(bank_at(0x4000), 0x21);  // low five bits 0 count as 1
  w(0x4000, 0x03);
  EXPECT_EQ(bank_at(0x4000), 0x21);  // bit 6 is beyond 64 banks
  EXPECT_EQ(bank_at(0x0000 + 0x200), 0);  // bank 0 stays at 0x0000
}

TEST_F(MbcTest, Mbc1RamBankingMode) {
  ASSERT_TRUE(load(make_rom(0x03, 2, 3)));  // 8 ROM banks, 4 RAM banks
  EXPECT_EQ(rd(0xA000), 0xFF);  // disabled
  w(0xA000, 0x11);
  w(0x0000, 0x0A);
  w(0x6000, 0x01);
  for (int b = 0; b < 4; b++) {
    w(0x4000, (uint8_t)b);
    w(0xA123, (uint8_t)(0x40 + b));
  }
  for (int b = 0; b < 4; b++) {
    w(0x4000, (uint8_t)b);
    EXPECT_EQ(rd(0xA123), 0x40 + b);
  }
  w(0x0000, 0x00);
  EXPECT_EQ(rd(0xA123), 0xFF);
  w(0xA123, 0x99);  // dropped while disabled
  w(0x0000, 0x0A);
  EXPECT_EQ(rd(0xA123), 0x43);
}

TEST_F(MbcTest, Mbc2HalfByteRamMirrorsThroughTheWholeWindow) {
  ASSERT_TRUE(load(make_rom(0x06, 3)));
  w(0x0100, 0x0A);  // address bit 8 set: not the enable
  EXPECT_EQ(rd(0xA000), 0xFF);
  w(0x0000, 0x0A);
  w(0xA000, 0xF7);
  EXPECT_EQ(rd(0xA000), 0xF7);  // 4-bit cells: the upper half reads 1
  w(0xA000, 0x37);
  EXPECT_EQ(rd(0xA000), 0xF7);
  // 512 cells, repeated through 0xA000-0xBFFF: every cell a game writes is saved.
  EXPECT_EQ(rd(0xA200), 0xF7);
  w(0xBFFF, 0x0C);
  EXPECT_EQ(rd(0xA1FF), 0xFC);
  EXPECT_EQ(GB_MemHost.ram[0x1FF], 0x0C);
  w(0x2100, 0x05);
  EXPECT_EQ(bank_at(0x4000), 5);
  w(0x2100, 0x00);
  EXPECT_EQ(bank_at(0x4000), 1);
  w(0x2100, 0x10);  // 16 is beyond the 16 banks: 0, becoming 1
  EXPECT_EQ(bank_at(0x4000), 1);
}

// One register range 0x0000-0x3FFF, chosen by address bit 8 alone.
TEST_F(MbcTest, Mbc2RegisterSelectByAddressBit8) {
  ASSERT_TRUE(load(make_rom(0x06, 3)));  // 16 banks
  w(0x0100, 0x05);  // bit 8 set below 0x2000: the ROM bank
  EXPECT_EQ(bank_at(0x4000), 5);
  w(0x3EFF, 0x0A);  // bit 8 clear above 0x2000: the RAM enable, not a bank
  EXPECT_EQ(bank_at(0x4000), 5);
  w(0xA000, 0x03);
  EXPECT_EQ(rd(0xA000), 0xF3);
  w(0x3F00, 0x19);  // 4 bits: bank 9
  EXPECT_EQ(bank_at(0x4000), 9);
  w(0x2000, 0x00);  // disables RAM
  EXPECT_EQ(rd(0xA000), 0xFF);
  EXPECT_EQ(bank_at(0x4000), 9);
}

// Mode 1 puts BANK2 on ROM bank bits 5-6 of 0x0000-0x3FFF and makes it the RAM bank;
// 0x4000-0x7FFF always has both registers. Mode 0 maps bank 0 and RAM bank 0.
TEST_F(MbcTest, Mbc1Mode1MapsBank2OntoTheLowWindowAndTheRam) {
  ASSERT_TRUE(load(make_rom(0x03, 6, 3)));  // 2 MB: 128 banks, 32 KB RAM
  w(0x0000, 0x0A);
  w(0x4000, 0x00);
  w(0xA000, 0x10);  // RAM bank 0
  w(0x4000, 0x02);
  w(0x2000, 0x07);
  EXPECT_EQ(bank_at(0x4000), 0x47);
  EXPECT_EQ(bank_at(0x0200), 0);
  EXPECT_EQ(rd(0xA000), 0x10);  // mode 0: RAM bank 0 whatever BANK2 holds
  w(0x6000, 0x01);
  EXPECT_EQ(bank_at(0x0200), 0x40);
  EXPECT_EQ(bank_at(0x4000), 0x47);
  w(0xA000, 0x12);  // RAM bank 2
  w(0x4000, 0x03);
  EXPECT_EQ(bank_at(0x0200), 0x60);
  EXPECT_EQ(bank_at(0x4000), 0x67);
  w(0xA000, 0x13);
  w(0x4000, 0x02);
  EXPECT_EQ(rd(0xA000), 0x12);
  w(0x6000, 0x00);
  EXPECT_EQ(bank_at(0x0200), 0);
  EXPECT_EQ(bank_at(0x4000), 0x47);
  EXPECT_EQ(rd(0xA000), 0x10);
  EXPECT_EQ(GB_MemHost.ram[0 * 0x2000], 0x10);
  EXPECT_EQ(GB_MemHost.ram[2 * 0x2000], 0x12);
  EXPECT_EQ(GB_MemHost.ram[3 * 0x2000], 0x13);
  // BANK1's zero rule looks at its 5 bits: 0x20 is 0 and becomes 1.
  w(0x2000, 0x20);
  EXPECT_EQ(bank_at(0x4000), 0x41);
}

// A multicart (1 MB, a second logo at bank 0x10) wires 4 bits of BANK1: BANK2 lands
// on bits 4-5, and BANK1 = 0x10 maps a game's bank 0.
TEST_F(MbcTest, Mbc1MulticartFourBitBankWiring) {
  std::vector<uint8_t> rom = make_rom(0x01, 5);  // 64 banks
  std::vector<uint8_t> plain = rom;
  memcpy(rom.data() + 0x10 * 0x4000 + 0x104, GB_NintendoLogo, sizeof GB_NintendoLogo);
  fix_checksums(rom);
  ASSERT_TRUE(load(rom));
  const struct {
    uint8_t bank2, bank1, mode;
    int low_window, high_window;
  } cases[] = {
      {0, 0x01, 0, 0x00, 0x01}, {1, 0x05, 0, 0x00, 0x15}, {2, 0x0F, 0, 0x00, 0x2F},
      {3, 0x10, 0, 0x00, 0x30}, {1, 0x02, 1, 0x10, 0x12}, {3, 0x1F, 1, 0x30, 0x3F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bank2 " << (int)c.bank2 << " bank1 " << (int)c.bank1 << " mode " << (int)c.mode);
    w(0x6000, c.mode);
    w(0x4000, c.bank2);
    w(0x2000, c.bank1);
    EXPECT_EQ(bank_at(0x0200), c.low_window);
    EXPECT_EQ(bank_at(0x4000), c.high_window);
  }
  GB_RomClose(0);
  ASSERT_TRUE(load(plain));  // without the second logo: the ordinary 5-bit wiring
  w(0x4000, 1);
  w(0x2000, 0x05);
  EXPECT_EQ(bank_at(0x4000), 0x25);
}

TEST_F(MbcTest, Mbc3LatchAndClockRegisters) {
  ASSERT_TRUE(load(make_rom(0x10, 6, 3)));  // 128 banks, 4 RAM banks, clock
  w(0x2000, 0x00);
  EXPECT_EQ(bank_at(0x4000), 1);
  w(0x2000, 0x7F);
  EXPECT_EQ(bank_at(0x4000), 0x7F);
  GB_RTC.live[GB_RTC_SECONDS] = 42;
  GB_RTC.live[GB_RTC_DAYS] = 0x1FF;
  w(0x0000, 0x0A);
  w(0x4000, 0x08);
  EXPECT_EQ(rd(0xA000), 0);  // nothing latched yet
  w(0x6000, 0x01);
  EXPECT_EQ(rd(0xA000), 42);
  GB_RTC.live[GB_RTC_SECONDS] = 43;
  EXPECT_EQ(rd(0xA000), 42);  // the latched copy until the next latch
  w(0x6000, 0x01);
  EXPECT_EQ(rd(0xA000), 43);
  w(0x4000, 0x0B);
  EXPECT_EQ(rd(0xA000), 0xFF);
  w(0x4000, 0x0C);
  EXPECT_EQ(rd(0xA000), 0x01);
  // Halt through register 12 stops the clock.
  w(0xA000, 0x40);
  EXPECT_EQ(GB_RTC.live[GB_RTC_HALT], 1);
  EXPECT_EQ(GB_RTC.live[GB_RTC_DAYS], 0xFF);
  GB_RTCTick();
  EXPECT_EQ(GB_RTC.live[GB_RTC_SECONDS], 43);
  // RAM is still reached through banks 0-3.
  w(0x4000, 0x02);
  w(0xA010, 0x5A);
  w(0x4000, 0x08);
  EXPECT_EQ(rd(0xA010), 43);
  w(0x4000, 0x02);
  EXPECT_EQ(rd(0xA010), 0x5A);
}

TEST_F(MbcTest, Mbc3ClockWithoutRamStaysReachable) {
  ASSERT_TRUE(load(make_rom(0x0F, 1, 0)));  // timer and battery, no RAM
  GB_RTC.live[GB_RTC_MINUTES] = 17;
  w(0x0000, 0x0A);
  w(0x4000, 0x09);
  w(0x6000, 0x01);
  EXPECT_EQ(rd(0xA000), 17);
  w(0xA000, 5);
  EXPECT_EQ(GB_RTC.live[GB_RTC_MINUTES], 5);
  w(0x4000, 0x00);  // RAM bank 0 of none
  EXPECT_EQ(rd(0xA000), 0xFF);
  w(0xA000, 0x12);  // nowhere to go
}

TEST_F(MbcTest, RtcTickCarriesThroughEveryField) {
  ASSERT_TRUE(load(make_rom(0x10, 1, 1)));
  int32_t* v = GB_RTC.live;
  v[GB_RTC_SECONDS] = 59;
  v[GB_RTC_MINUTES] = 59;
  v[GB_RTC_HOURS] = 23;
  v[GB_RTC_DAYS] = 511;
  v[GB_RTC_CARRY] = 0;
  v[GB_RTC_HALT] = 0;
  GB_RTCTick();
  EXPECT_EQ(v[GB_RTC_SECONDS], 0);
  EXPECT_EQ(v[GB_RTC_MINUTES], 0);
  EXPECT_EQ(v[GB_RTC_HOURS], 0);
  EXPECT_EQ(v[GB_RTC_DAYS], 0);
  EXPECT_EQ(v[GB_RTC_CARRY], 1);
  GB_RTCTick();
  EXPECT_EQ(v[GB_RTC_SECONDS], 1);
}

TEST_F(MbcTest, Mbc5NineBitBanksAndBankZero) {
  ASSERT_TRUE(load(make_rom(0x1B, 8, 4)));  // 512 banks, 16 RAM banks
  w(0x2000, 0x00);
  EXPECT_EQ(bank_at(0x4000), 0);
  w(0x2000, 0xAB);
  w(0x3000, 0x01);
  EXPECT_EQ(bank_at(0x4000), 0x1AB);
  w(0x3000, 0x00);
  EXPECT_EQ(bank_at(0x4000), 0xAB);
  w(0x0000, 0x0A);
  w(0x4000, 0x0F);
  w(0xB000, 0x77);
  w(0x4000, 0x1F);  // beyond 16 banks: 15 again
  EXPECT_EQ(rd(0xB000), 0x77);
}

TEST_F(MbcTest, Mbc5WithoutRamKeepsBankZeroAndReadsFF) {
  ASSERT_TRUE(load(make_rom(0x19, 2, 0)));
  w(0x0000, 0x0A);
  w(0x4000, 0x05);
  w(0xA000, 0x12);
  EXPECT_EQ(rd(0xA000), 0xFF);
  EXPECT_EQ(GB_Memory.ram_bank, 0);
  w(0x2000, 0x0B);  // 11 of 8 banks: 3
  EXPECT_EQ(bank_at(0x4000), 3);
}

TEST_F(MbcTest, Mbc5RumbleBit) {
  ASSERT_TRUE(load(make_rom(0x1E, 1, 3)));
  w(0x4000, 0x09);
  EXPECT_EQ(GB_Rumble, 1);
  EXPECT_EQ(GB_Memory.ram_bank, 1);
  w(0x4000, 0x02);
  EXPECT_EQ(GB_Rumble, 0);
}

TEST_F(MbcTest, Mbc6SwitchesOnTheSecondWrite) {
  ASSERT_TRUE(load(make_rom(0x20, 3, 3)));
  w(0x27FF, 0x06);
  EXPECT_EQ(bank_at(0x4000), 1);
  w(0x2800, 0x00);
  EXPECT_EQ(bank_at(0x4000), 6);
}

TEST_F(MbcTest, Mmm01MapsTheGameAndKeepsBanksInsideTheImage) {
  ASSERT_TRUE(load(make_rom(0x0B, 3)));  // 16 banks
  EXPECT_EQ(bank_at(0x4000), 1);
  w(0x2000, 0x04);     // base 6
  w(0x6000, 0x30);     // mask 7
  w(0x0000, 0x40);     // map the game
  EXPECT_EQ(bank_at(0x0200), 6);
  EXPECT_EQ(bank_at(0x4000), 7);
  w(0x2000, 0x03);
  EXPECT_EQ(bank_at(0x4000), 9);
  w(0x5000, 0x00);     // mask 0xFF
  w(0x2000, 0x40);     // base + 0x40 lies past the 16 banks: reduced to them
  EXPECT_EQ(bank_at(0x4000), (6 + 0x40) & 15);
}

TEST_F(MbcTest, Mbc7AccelerometerAndEeprom) {
  ASSERT_TRUE(load(make_rom(0x22, 2, 0)));
  EXPECT_EQ(GB_MemHost.ram_banks, 1);
  EXPECT_EQ(rd(0xA040) | rd(0xA050) << 8, 0x7FF);
  GB_MBC7UpdateTilt(0, 0, 0, 0);
  EXPECT_EQ(GB_MBC7Accel[0], 2048u);
  GB_MBC7UpdateTilt(0, 0, 0, 0);
  EXPECT_EQ(GB_MBC7Accel[0], 2047u);  // idle: alternates around the centre
  GB_MBC7UpdateTilt(1, 0, 1, 0);  // near the centre the tilt moves by 2
  EXPECT_EQ(GB_MBC7Accel[0], 2049u);
  EXPECT_EQ(GB_MBC7Accel[1], 2049u);
  GB_MBC7Accel[0] = 1900;
  GB_MBC7UpdateTilt(1, 0, 0, 0);  // far from it by 100
  EXPECT_EQ(GB_MBC7Accel[0], 2000u);

  // Serial EEPROM: enable writes, write a word, read it back.
  auto clock_bits = [](uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; i--) {
      uint8_t di = (bits >> i) & 1 ? 0x02 : 0x00;
      w(0xA080, (uint8_t)(0x80 | di));
      w(0xA080, (uint8_t)(0xC0 | di));
    }
  };
  auto command = [&](uint32_t bits, int count) {
    w(0xA080, 0x00);
    w(0xA080, 0x80);  // chip select rises: wait for the start bit
    clock_bits(1, 1);
    clock_bits(bits, count);
  };
  command(0b00 << 8 | 0xC0, 10);  // EWEN
  command(0b01 << 8 | 0x05, 10);  // WRITE address 5
  clock_bits(0xBEEF, 16);
  w(0xA080, 0x00);
  w(0xA080, 0x80);  // the write happens on the next chip select
  EXPECT_EQ(GB_MemHost.ram[10], 0xBE);
  EXPECT_EQ(GB_MemHost.ram[11], 0xEF);
  command(0b10 << 8 | 0x05, 10);  // READ address 5
  clock_bits(0, 1);               // the dummy bit loads the word
  uint32_t word = 0;
  for (int i = 0; i < 16; i++) {
    w(0xA080, 0xC0);
    w(0xA080, 0x80);  // falling clock shifts a bit out
    word = word << 1 | (rd(0xA080) & 1);
  }
  EXPECT_EQ(word, 0xBEEFu);
}

TEST_F(MbcTest, CameraCaptureFillsTileDataOnly) {
  ASSERT_TRUE(load(make_rom(0xFC, 2, 4)));
  memset(GB_MemHost.ram, 0x5A, GB_RAM_BANK_SIZE);
  w(0x4000, 0x10);  // register mode
  w(0xA001, 0x00);
  w(0xA002, 0x40);  // exposure 0x4000
  w(0xA000, 0x03);  // capture
  EXPECT_EQ(rd(0xA000), 0);
  w(0x4000, 0x00);
  EXPECT_EQ(rd(0xA0FF), 0x5A);
  EXPECT_EQ(rd(0xAF00), 0x5A);
  int changed = 0;
  for (int i = 0x100; i < 0xF00; i++) changed += GB_MemHost.ram[i] != 0x5A;
  EXPECT_GT(changed, 1000);
}

TEST_F(MbcTest, CameraWithoutRamNeverTouchesAMissingBank) {
  ASSERT_TRUE(load(make_rom(0xFC, 1, 0)));
  w(0x0000, 0x0A);
  w(0x4000, 0x10);
  w(0xA000, 0x03);  // capture into no RAM at all
  w(0x4000, 0x03);
  w(0xA100, 0x12);
  EXPECT_EQ(rd(0xA100), 0xFF);
  EXPECT_EQ(GB_Memory.ram_bank, 0);
}

TEST_F(MbcTest, RomOnlyIgnoresWritesAndReadsFFWithoutRam) {
  ASSERT_TRUE(load(make_rom(0x00)));
  w(0x2000, 0x01);
  w(0xA000, 0x12);
  EXPECT_EQ(rd(0xA000), 0xFF);
  EXPECT_EQ(bank_at(0x4000), 1);
}

}  // namespace
