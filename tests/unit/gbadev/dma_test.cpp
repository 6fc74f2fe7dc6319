// DMA controller: costs, counts, start timings, repeat and reload, interrupts, the
// address masks and the sound FIFO refills.
#include "gba/backup.h"
#include "gba/cpu.h"
#include "gba/runloop.h"
#include "gba/timers.h"
#include "gbadev_fixture.h"

namespace {

class GBADMA : public GBADevices {
 protected:
  static void Setup(int n, uint32_t src, uint32_t dst, uint16_t count, uint16_t control) {
    uint32_t base = GBA_IO_DMA0SAD + (uint32_t)n * GBA_IO_DMA_STRIDE;
    IO32(base, src);
    IO32(base + 4, dst);
    IO(base + 8, count);
    IO(base + 10, control);
  }
  static uint16_t Control(int n) { return Reg(GBA_IO_DMA0CNT_H + (uint32_t)n * GBA_IO_DMA_STRIDE); }
  static void Poke16(uint32_t a, uint16_t v) { GBA_MemPoke16(a, v); }
};

enum : uint16_t {
  ENABLE = 0x8000,
  IRQ = 0x4000,
  WORD = 0x0400,
  REPEAT = 0x0200,
  VBLANK = 0x1000,
  HBLANK = 0x2000,
  SPECIAL = 0x3000,
  DST_FIXED = 2 << 5,
  DST_RELOAD = 3 << 5,
  SRC_FIXED = 2 << 7,
};

TEST_F(GBADMA, ImmediateCopyStartsTwoClocksLaterAndHoldsTheBusForItsCost) {
  for (int i = 0; i < 16; i++) Poke16(0x02000000 + 2 * i, (uint16_t)(0x100 + i));
  Setup(3, 0x02000000, 0x06000000, 0x10, ENABLE);
  EXPECT_FALSE(GBA_DMAActive);  // the CPU runs on for two clocks
  EXPECT_TRUE(GBA_CPUExitRequest);
  // EWRAM (3 + 1 per halfword) to VRAM (1): 3 + 1 + 2 + 15 x (3 + 1) = 66 clocks.
  EXPECT_EQ(GBA_DMAChannels[3].cost, 66);
  EXPECT_EQ(GBA_DMAClocks(1), 1);
  EXPECT_FALSE(GBA_DMAActive);
  EXPECT_EQ(GBA_MemPeek16(0x06000000), 0);
  EXPECT_EQ(GBA_DMAClocks(2), 65);  // started one clock into the step
  EXPECT_TRUE(GBA_DMAActive);
  EXPECT_EQ(GBA_MemPeek16(0x06000000), 0x100);
  EXPECT_EQ(GBA_MemPeek16(0x0600001E), 0x10F);
  EXPECT_EQ(GBA_MemPeek16(0x06000020), 0);
  EXPECT_EQ(GBA_DMAClocks(60), 5);
  EXPECT_EQ(GBA_DMAClocks(9), INT32_MAX);
  EXPECT_FALSE(GBA_DMAActive);
  EXPECT_EQ(GBA_DMAOverrun, 4);
  EXPECT_EQ(Control(3) & ENABLE, 0);
  EXPECT_FALSE(GBA_DMAChannels[3].on);
  EXPECT_EQ(Reg(GBA_IO_IF), 0);
}

// A repeating transfer takes CNT_L again at each start.
TEST_F(GBADMA, RepeatReloadsTheCount) {
  Setup(0, 0x02000000, 0x02010000, 4, HBLANK | REPEAT | ENABLE);
  EXPECT_EQ(GBA_DMAChannels[0].count, 4u);
  IO(GBA_IO_DMA0CNT_L, 8);
  EXPECT_EQ(GBA_DMAChannels[0].count, 4u);  // the running set-up keeps its count
  RunDevices(1232);
  EXPECT_EQ(GBA_DMAChannels[0].count, 8u);
  EXPECT_EQ(GBA_DMAChannels[0].src - 0x02000000u, 4u * 2);
}

TEST_F(GBADMA, CostsByRegionAndUnit) {
  struct Case {
    int channel;
    uint32_t src, dst;
    uint16_t count, control;
    int32_t cost;
  } cases[] = {
      // ROM (4/2 waits, 16-bit bus) to IWRAM, words: 8 + 1 + 2 + 3 x (6 + 1).
      {3, 0x08000000, 0x03000000, 4, WORD, 32},
      // IWRAM to IWRAM, halfwords: 1 + 1 + 2 + 9 x 2.
      {0, 0x03000000, 0x03000100, 10, 0, 22},
      // ROM to ROM on channel 3 adds 2.
      {3, 0x08000000, 0x08001000, 1, 0, 5 + 5 + 2 + 2},
      // EWRAM words (two halfwords of 3) to palette words (two of 1): 6 + 2 + 2 + 6 + 2.
      {3, 0x02000000, 0x05000000, 2, WORD, 18},
      // VRAM to OAM halfwords: 1 + 1 + 2 + 3 x 2; OAM to IWRAM words: 1 + 1 + 2 + 1 + 1.
      {1, 0x06000000, 0x07000000, 4, 0, 10},
      {2, 0x07000000, 0x03000000, 2, WORD, 6},
      // ROM words to EWRAM with WAITCNT 0: 5 + 3 first, 3 + 3 sequential, and 6 per EWRAM
      // word: 8 + 6 + 2 + 6 + 6.
      {3, 0x08000000, 0x02000000, 2, WORD, 28},
  };
  for (const Case& c : cases) {
    Setup(c.channel, c.src, c.dst, c.count, (uint16_t)(c.control | VBLANK | ENABLE));
    EXPECT_EQ(GBA_DMAChannels[c.channel].cost, c.cost) << std::hex << c.src << " " << c.dst;
    IO(GBA_IO_DMA0CNT_H + (uint32_t)c.channel * GBA_IO_DMA_STRIDE, 0);
  }
}

TEST_F(GBADMA, CountZeroMeansTheMaximum) {
  Setup(3, 0x02000000, 0x02010000, 0, VBLANK | ENABLE);
  EXPECT_EQ(GBA_DMAChannels[3].count, 0x10000u);
  Setup(0, 0x02000000, 0x02010000, 0, VBLANK | ENABLE);
  EXPECT_EQ(GBA_DMAChannels[0].count, 0x4000u);
  IO(GBA_IO_DMA0CNT_H, 0);
  Setup(1, 0x02000000, 0x02010000, 0xFFFF, VBLANK | ENABLE);
  EXPECT_EQ(GBA_DMAChannels[1].count, 0x3FFFu);  // 14 bits on channels 0-2
}

TEST_F(GBADMA, HBlankRepeatRunsOncePerVisibleLine) {
  Setup(0, 0x02000000, 0x03000000, 1, ENABLE | HBLANK | REPEAT | DST_FIXED);
  RunDevices(160 * 1232);
  EXPECT_EQ(GBA_DMAChannels[0].src - 0x02000000u, 160u * 2);
  RunDevices(68 * 1232);  // V-blank lines
  EXPECT_EQ(GBA_DMAChannels[0].src - 0x02000000u, 160u * 2);
  EXPECT_TRUE(GBA_DMAChannels[0].on);
  EXPECT_NE(Control(0) & ENABLE, 0);
}

TEST_F(GBADMA, VBlankRepeatWithReloadWritesTheSameDestinationEachFrame) {
  for (int i = 0; i < 16; i++) GBA_MemPoke32(0x02000000 + 4 * i, 0xA0000000u + i);
  Setup(3, 0x02000000, 0x02001000, 4, ENABLE | VBLANK | REPEAT | WORD | DST_RELOAD | IRQ);
  RunDevices(161 * 1232);
  EXPECT_EQ(GBA_MemPeek32(0x02001000), 0xA0000000u);
  EXPECT_EQ(GBA_MemPeek32(0x0200100C), 0xA0000003u);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0x0800);  // DMA 3 interrupt
  RunDevices(280896);
  EXPECT_EQ(GBA_MemPeek32(0x02001000), 0xA0000004u);
  EXPECT_EQ(GBA_MemPeek32(0x0200100C), 0xA0000007u);
  EXPECT_EQ(GBA_MemPeek32(0x02001010), 0u);
}

// A blanking transfer starts where its period begins: the clocks before that were the
// CPU's, and the bus is held for the whole cost from there.
TEST_F(GBADMA, BlankingTransferHoldsTheBusFromTheStartOfItsPeriod) {
  // EWRAM to IWRAM, 8 halfwords: 3 + 1 + 2 + 7 x (3 + 1) = 34 clocks.
  Setup(0, 0x02000000, 0x03000000, 8, ENABLE | HBLANK | IRQ);
  RunDevices(GBA_LCD_DRAW_CLOCKS);  // ends where line 0's H-blank begins
  EXPECT_TRUE(GBA_DMAActive);
  RunDevices(33);
  EXPECT_TRUE(GBA_DMAActive);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0100, 0);
  RunDevices(1);
  EXPECT_FALSE(GBA_DMAActive);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0100, 0x0100);
}

// Channel 0 goes first. A lower channel whose start comes while a higher one holds the
// bus waits and runs after it, in the same H-blank; a higher channel that starts while a
// lower one runs pauses it.
TEST_F(GBADMA, LowerChannelsWaitForHigherOnesAndKeepTheirStart) {
  for (int i = 0; i < 8; i++) Poke16(0x02000000 + 2 * i, (uint16_t)(0x500 + i));
  Setup(0, 0x02000000, 0x03000000, 4, ENABLE | HBLANK);        // 18 clocks
  Setup(3, 0x02000008, 0x03000100, 4, ENABLE | HBLANK | IRQ);  // 18 clocks
  RunDevices(GBA_LCD_DRAW_CLOCKS);
  EXPECT_EQ(GBA_MemPeek16(0x03000000), 0x500);
  EXPECT_EQ(GBA_MemPeek16(0x03000100), 0);  // waiting for channel 0
  RunDevices(18);                           // channel 0 ends, channel 3 starts
  EXPECT_FALSE(GBA_DMAChannels[0].on);
  EXPECT_EQ(GBA_MemPeek16(0x03000106), 0x507);
  EXPECT_TRUE(GBA_DMAActive);
  RunDevices(17);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0);
  RunDevices(1);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0x0800);
  EXPECT_FALSE(GBA_DMAActive);

}

TEST_F(GBADMA, AHigherChannelStartingPausesTheOneRunning) {
  // Channel 3: 0x200 halfwords EWRAM to IWRAM, 3 + 1 + 2 + 511 x 4 = 2050 clocks from
  // clock 2; channel 0's H-blank transfer (18 clocks) comes at clock 960 in between.
  Setup(0, 0x02000000, 0x03000000, 4, ENABLE | HBLANK | IRQ);
  Setup(3, 0x02000000, 0x03001000, 0x200, ENABLE | IRQ);
  RunDevices(GBA_LCD_DRAW_CLOCKS + 18);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0900, 0x0100);
  EXPECT_EQ(GBA_DMAChannels[3].left, 2050 - (GBA_LCD_DRAW_CLOCKS - 2));
  RunDevices(2 + 2050 + 18 - (GBA_LCD_DRAW_CLOCKS + 18) - 1);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0);
  EXPECT_TRUE(GBA_DMAActive);
  RunDevices(1);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0x0800);
  EXPECT_FALSE(GBA_DMAActive);
}

TEST_F(GBADMA, ImmediateRepeatRunsOnceAndSwitchesOff) {
  Setup(2, 0x02000000, 0x02001000, 2, ENABLE | REPEAT);
  GBA_DMAClocks(1000);
  EXPECT_FALSE(GBA_DMAChannels[2].on);
  EXPECT_EQ(Control(2) & ENABLE, 0);
}

TEST_F(GBADMA, Channel0RefusesSpecialTiming) {
  Setup(0, 0x02000000, 0x02001000, 2, ENABLE | SPECIAL);
  EXPECT_FALSE(GBA_DMAChannels[0].on);
  EXPECT_EQ(GBA_DMAClocks(100), INT32_MAX);
}

// DMA 3's special timing is video capture: a transfer at the start of each of lines
// 2-161, and line 162 switches the channel off.
TEST_F(GBADMA, VideoCaptureCopiesOncePerLineFromLine2To161) {
  for (int i = 0; i < 2 * 160; i++) Poke16(0x02000000 + 2 * i, (uint16_t)(0x1000 + i));
  Setup(3, 0x02000000, 0x06000000, 2, ENABLE | SPECIAL | REPEAT | IRQ);
  EXPECT_TRUE(GBA_DMAChannels[3].on);
  RunDevices(2 * 1232 - 1);
  EXPECT_EQ(GBA_DMAChannels[3].src, 0x02000000u);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0);
  RunDevices(1);  // line 2 begins
  EXPECT_EQ(GBA_MemPeek16(0x06000000), 0x1000);
  EXPECT_EQ(GBA_MemPeek16(0x06000002), 0x1001);
  EXPECT_EQ(GBA_MemPeek16(0x06000004), 0);
  RunDevices(1231);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0800, 0x0800);      // at the end of each transfer
  EXPECT_EQ(GBA_DMAChannels[3].src, 0x02000004u);  // once per line
  RunDevices(158 * 1232 + 2);  // into line 161, the last one captured
  EXPECT_EQ(GBA_DMAChannels[3].src - 0x02000000u, 160u * 4);
  EXPECT_EQ(GBA_MemPeek16(0x0600027E), 0x113F);
  EXPECT_NE(Control(3) & ENABLE, 0);
  RunDevices(1232);  // line 162 ends the capture
  EXPECT_FALSE(GBA_DMAChannels[3].on);
  EXPECT_EQ(Control(3) & ENABLE, 0);
  RunDevices(280896);
  EXPECT_EQ(GBA_DMAChannels[3].src - 0x02000000u, 160u * 4);
  EXPECT_EQ(GBA_MemPeek16(0x06000280), 0);
}

// A capture line longer than a scanline is still under way when line 162 begins; the
// capture ends with it instead of going on into the next frame.
TEST_F(GBADMA, VideoCaptureRunningIntoLine162EndsWithIt) {
  // 0x300 halfwords EWRAM to VRAM: 3 + 1 + 2 + 767 x 4 = 3074 clocks, two and a half
  // lines: transfers start at lines 2, 5, ... 158 and 161.
  Setup(3, 0x02000000, 0x06000000, 0x300, ENABLE | SPECIAL | REPEAT);
  RunDevices(165 * 1232);
  EXPECT_FALSE(GBA_DMAChannels[3].on);
  EXPECT_EQ(Control(3) & ENABLE, 0);
  uint32_t src = GBA_DMAChannels[3].src;
  RunDevices(280896);
  EXPECT_EQ(GBA_DMAChannels[3].src, src);
}

TEST_F(GBADMA, ABlockThatWritesAnotherChannelsControlArmsIt) {
  // DMA 3 writes DMA 0's source, destination and count/control words.
  GBA_MemPoke32(0x02000000, 0x02000100);
  GBA_MemPoke32(0x02000004, 0x02000200);
  GBA_MemPoke32(0x02000008, 0x80000001u);  // count 1, enabled, immediate
  GBA_MemPoke16(0x02000100, 0xBEEF);
  Setup(3, 0x02000000, 0x040000B0, 3, ENABLE | WORD);
  GBA_DMAClocks(GBA_DMA_START_DELAY_CLOCKS);
  EXPECT_TRUE(GBA_DMAChannels[0].on);
  GBA_DMAClocks(1000);  // DMA 3 ends; DMA 0 starts in the same step
  GBA_DMAClocks(1000);
  EXPECT_EQ(GBA_MemPeek16(0x02000200), 0xBEEF);
  EXPECT_FALSE(GBA_DMAChannels[0].on);
}

// The address and count registers are copied in when the enable bit goes from 0 to 1:
// writing them, or the control register again, while the channel is armed changes only
// the next start.
// Transfers to and from the I/O area go through the registers' own write and read
// rules: a block written to the timer starts it, and VCOUNT reads the current line.
TEST_F(GBADMA, TransfersToAndFromTheIoArea) {
  GBA_MemPoke32(0x02000000, 0x0080FF00u);  // TM0CNT_L reload 0xFF00, TM0CNT_H enabled
  Setup(3, 0x02000000, 0x04000100, 1, ENABLE | WORD);
  RunDevices(100);
  EXPECT_EQ(GBA_TimerReload(0), 0xFF00u);
  EXPECT_EQ(Reg(GBA_IO_TM0CNT_H), 0x0080);
  RunDevices(5 * 1232 - 100);  // into line 5
  Setup(0, 0x04000006, 0x03000000, 2, ENABLE | SRC_FIXED);
  RunDevices(20);
  EXPECT_EQ(GBA_MemPeek16(0x03000000), 5);
  EXPECT_EQ(GBA_MemPeek16(0x03000002), 5);
  // A word written to IF acknowledges the flags as the CPU's write would.
  GBA_InterruptRequest(0x0009);
  GBA_MemPoke32(0x02000010, 0x00010000u);  // IE 0, IF bit 0
  Setup(3, 0x02000010, 0x04000200, 1, ENABLE | WORD);
  RunDevices(100);
  EXPECT_EQ(Reg(GBA_IO_IF) & 0x0009, 0x0008);
}

TEST_F(GBADMA, RewritingAnArmedChannelKeepsItsAddressesAndCount) {
  Setup(1, 0x02000000, 0x02001000, 1, ENABLE | VBLANK | REPEAT);
  GBA_DMAChannels[1].src = 0x02000040;  // as if it had run
  IO32(GBA_IO_DMA1SAD, 0x02003000);
  IO32(GBA_IO_DMA1DAD, 0x02004000);
  IO(GBA_IO_DMA1CNT_L, 9);
  IO(GBA_IO_DMA1CNT_H, ENABLE | VBLANK | REPEAT | IRQ);
  EXPECT_EQ(GBA_DMAChannels[1].src, 0x02000040u);
  EXPECT_EQ(GBA_DMAChannels[1].dst, 0x02001000u);
  EXPECT_EQ(GBA_DMAChannels[1].count, 1u);
  IO(GBA_IO_DMA1CNT_H, 0);
  IO(GBA_IO_DMA1CNT_H, ENABLE | VBLANK);
  EXPECT_EQ(GBA_DMAChannels[1].src, 0x02003000u);
  EXPECT_EQ(GBA_DMAChannels[1].dst, 0x02004000u);
  EXPECT_EQ(GBA_DMAChannels[1].count, 9u);
}

// Every address control with both unit sizes; misaligned register values are used
// rounded down to the unit.
TEST_F(GBADMA, AddressControlsAndForcedAlignment) {
  enum : uint16_t { DST_DEC = 1 << 5, SRC_DEC = 1 << 7 };
  struct Case {
    uint32_t src, dst;
    uint16_t control;
    uint32_t src_after, dst_after;  // the channel's addresses after 3 units
  } cases[] = {
      {0x02000103, 0x03000102, 0, 0x02000108, 0x03000108},
      {0x02000103, 0x03000102, WORD, 0x0200010C, 0x0300010C},
      {0x02000100, 0x03000100, SRC_DEC | DST_DEC, 0x020000FA, 0x030000FA},
      {0x02000100, 0x03000100, WORD | SRC_FIXED | DST_FIXED, 0x02000100, 0x03000100},
      {0x02000101, 0x03000101, DST_RELOAD, 0x02000106, 0x03000100},  // the destination comes back
      // A cartridge ROM source counts up whatever its control says.
      {0x08000100, 0x03000100, SRC_DEC, 0x08000106, 0x03000106},
      {0x08000100, 0x03000100, WORD | SRC_FIXED, 0x0800010C, 0x0300010C},
  };
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < 8; i++) GBA_MemPoke32(0x020000F0 + 4 * i, 0x11111111u * (i + 1));
    for (uint32_t i = 0; i < 8; i++) GBA_MemPoke32(0x030000F0 + 4 * i, 0);
    Setup(3, c.src, c.dst, 3, (uint16_t)(c.control | ENABLE));
    GBA_DMAClocks(1000);
    EXPECT_EQ(GBA_DMAChannels[3].src, c.src_after) << std::hex << c.src << " " << c.control;
    EXPECT_EQ(GBA_DMAChannels[3].dst, c.dst_after) << std::hex << c.src << " " << c.control;
    // The first unit lands at the aligned destination with the aligned source's data.
    if (c.control & WORD)
      EXPECT_EQ(GBA_MemPeek32(c.dst & ~3u), GBA_MemPeek32(c.src & ~3u)) << std::hex << c.src << " " << c.control;
    else
      EXPECT_EQ(GBA_MemPeek16(c.dst & ~1u), GBA_MemPeek16(c.src & ~1u)) << std::hex << c.src << " " << c.control;
  }
}

TEST_F(GBADMA, SoundFifoRefillFromRom) {
  IO(GBA_IO_SOUNDCNT_X, 0x0080);
  IO(GBA_IO_SOUNDCNT_H, 0x0B04);  // FIFO A: full volume, left and right, timer 0, reset
  // Channel 1 may read the cartridge: the stream comes from ROM.
  Setup(1, 0x08000010, 0x040000A0, 4, ENABLE | SPECIAL | REPEAT | WORD | DST_FIXED);
  EXPECT_EQ(GBA_DMAClocks(100), INT32_MAX);  // the special timing never starts by itself
  GBA_SoundFifoTimerOverflow(0);             // empty: asks for 16 bytes
  EXPECT_EQ(GBA_Sound.fifo[0].count, 16);
  EXPECT_EQ(GBA_DMAChannels[1].src, 0x08000020u);
  EXPECT_EQ(GBA_DMAChannels[1].dst, 0x040000A0u);
  EXPECT_NE(Control(1) & ENABLE, 0);
  // The refill holds the bus from the end of the step: 4 ROM words (5 + 3 first, 3 + 3
  // after, WAITCNT 0) into the FIFO (1): 9 + 2 + 3 x 7 = 32 clocks, with no interrupt.
  EXPECT_EQ(GBA_DMAClocks(1), 32);
  EXPECT_TRUE(GBA_DMAActive);
  EXPECT_EQ(GBA_DMAClocks(31), 1);
  EXPECT_EQ(GBA_DMAClocks(1), INT32_MAX);
  EXPECT_FALSE(GBA_DMAActive);
  GBA_SoundFifoTimerOverflow(0);
  EXPECT_EQ(GBA_Sound.fifo[0].sample, 0x10);
  EXPECT_EQ(GBA_Sound.fifo[0].count, 31);  // 15 left, so 16 more came
  GBA_SoundFifoTimerOverflow(0);
  EXPECT_EQ(GBA_Sound.fifo[0].sample, 0x11);
  EXPECT_EQ(GBA_Sound.fifo[0].count, 30);
  EXPECT_EQ(Reg(GBA_IO_IF), 0);
  EXPECT_EQ(GBA_DMAChannels[2].src, 0u);  // channel 2 was not set up for A
}

TEST_F(GBADMA, EepromThroughChannel3) {
  // The way games drive the EEPROM: DMA 3 moves one bit per halfword from RAM to the
  // top of the cartridge space and back.
  GBA_SaveType = SAVE_EEPROM;
  GBA_SaveFilePath = "/nonexistent-dir/eeprom-through-dma.sav";
  GBA_BackupInit();
  uint64_t value = 0xC3A5000000000F0Full;
  std::vector<int> bits = {1, 0};  // write
  for (int i = 13; i >= 0; i--) bits.push_back((0x21 >> i) & 1);
  for (int i = 63; i >= 0; i--) bits.push_back((int)((value >> i) & 1));
  bits.push_back(0);
  for (size_t i = 0; i < bits.size(); i++) Poke16(0x02000000 + 2 * (uint32_t)i, (uint16_t)bits[i]);
  Setup(3, 0x02000000, 0x0D000000, (uint16_t)bits.size(), ENABLE);
  GBA_DMAClocks(100000);
  EXPECT_EQ(GBA_MemRead16(0x0D000000) & 1, 1);  // ready
  bits = {1, 1};  // read
  for (int i = 13; i >= 0; i--) bits.push_back((0x21 >> i) & 1);
  bits.push_back(0);
  for (size_t i = 0; i < bits.size(); i++) Poke16(0x02000000 + 2 * (uint32_t)i, (uint16_t)bits[i]);
  Setup(3, 0x02000000, 0x0D000000, (uint16_t)bits.size(), ENABLE);
  GBA_DMAClocks(100000);
  Setup(3, 0x0D000000, 0x02001000, 68, ENABLE);
  GBA_DMAClocks(100000);
  uint64_t got = 0;
  for (int i = 4; i < 68; i++) got = got << 1 | (GBA_MemPeek16(0x02001000 + 2 * (uint32_t)i) & 1);
  EXPECT_EQ(got, value);
  GBA_SaveType = SAVE_NONE;
}

}  // namespace
