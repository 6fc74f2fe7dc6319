// The serial port with no cable: normal-mode transfers on the internal clock end on
// time with all ones received, the external clock never comes, multi-player mode
// makes this GBA a child that cannot start.
#include "gba/sio.h"

#include "gba_fixture.h"

namespace {

class GBASerial : public GBAMachine {
 protected:
  static uint16_t Read(uint32_t offset) { return GBA_MemRead16(0x04000000 | offset); }
  static void Write(uint32_t offset, uint16_t v) { GBA_MemWrite16(0x04000000 | offset, v); }
};

TEST_F(GBASerial, NormalTransfersOnTheInternalClockEndWithOnesReceived) {
  const struct {
    uint16_t control;
    int32_t clocks;
  } cases[] = {
      {0x4081, 8 * 64},   // 8 bits at 256 KHz, IRQ
      {0x4083, 8 * 8},    // 8 bits at 2 MHz
      {0x5081, 32 * 64},  // 32 bits at 256 KHz
      {0x5083, 32 * 8},
  };
  for (const auto& c : cases) {
    Write(GBA_IO_IF, 0xFFFF);
    Write(GBA_IO_SIODATA8, 0x0012);
    GBA_MemWrite32(0x04000120, 0x12345678);
    Write(GBA_IO_SIOCNT, c.control);
    EXPECT_EQ(Read(GBA_IO_SIOCNT), c.control | GBA_SIOCNT_SI) << std::hex << c.control;
    EXPECT_EQ(GBA_SIOClocks(c.clocks - 1), 1);
    EXPECT_NE(Read(GBA_IO_SIOCNT) & GBA_SIOCNT_START, 0);
    EXPECT_EQ(GBA_SIOClocks(1), INT32_MAX);
    EXPECT_EQ(Read(GBA_IO_SIOCNT), (c.control | GBA_SIOCNT_SI) & ~GBA_SIOCNT_START);
    EXPECT_EQ(Read(GBA_IO_IF) & GBA_IRQ_SERIAL, GBA_IRQ_SERIAL);
    if (c.control & GBA_SIOCNT_32BIT)
      EXPECT_EQ(GBA_MemRead32(0x04000120), 0xFFFFFFFFu);
    else
      EXPECT_EQ(Read(GBA_IO_SIODATA8) & 0xFF, 0xFFu);
  }
}

TEST_F(GBASerial, TheRunLoopEndsATransferAtItsClock) {
  Arm(IWRAM, {0xEAFFFFFE});  // b .
  Write(GBA_IO_SIOCNT, 0x0081);
  GBA_CPUExitRequest = false;
  GBA_RunClocks(8 * 64 - 8);  // the loop's last instruction may run a few clocks over
  EXPECT_NE(Read(GBA_IO_SIOCNT) & GBA_SIOCNT_START, 0);
  GBA_RunClocks(8);
  EXPECT_EQ(Read(GBA_IO_SIOCNT) & GBA_SIOCNT_START, 0);
  EXPECT_EQ(Read(GBA_IO_IF) & GBA_IRQ_SERIAL, 0);  // no IRQ asked for
}

TEST_F(GBASerial, ExternalClockNeverComesAndAChildCannotStart) {
  Write(GBA_IO_SIOCNT, 0x4080);  // external clock, IRQ
  EXPECT_EQ(GBA_SIOClocks(GBA_CLOCKS_PER_FRAME), INT32_MAX);
  EXPECT_EQ(Read(GBA_IO_SIOCNT), 0x4084);
  EXPECT_EQ(Read(GBA_IO_IF) & GBA_IRQ_SERIAL, 0);
  Write(GBA_IO_SIOCNT, 0x6083);  // multi-player, start, IRQ
  EXPECT_EQ(Read(GBA_IO_SIOCNT), 0x6007);  // a child: no start, SD low, ID 0
  EXPECT_EQ(GBA_SIOClocks(GBA_CLOCKS_PER_FRAME), INT32_MAX);
  EXPECT_EQ(Read(GBA_IO_IF) & GBA_IRQ_SERIAL, 0);
}

}  // namespace
