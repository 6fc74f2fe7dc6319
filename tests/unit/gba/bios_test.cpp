// The BIOS functions carried out in host code: arithmetic edge cases, copies, affine
// parameters, unpacking, and decompression of well-formed and hostile data.
#include "gba/bios.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gba_fixture.h"
#include "shell/console.h"
#include "shell/files.h"

namespace {

class GBABios : public GBAMachine {
 protected:
  static uint32_t& R(int n) { return Cpu().R[n]; }
  static void PokeBytes(uint32_t a, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) GBA_MemWrite8(a + (uint32_t)i, bytes[i]);
  }
  static std::vector<uint8_t> PeekBytes(uint32_t a, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = GBA_MemPeek8(a + (uint32_t)i);
    return v;
  }
};

TEST_F(GBABios, Division) {
  struct {
    int32_t num, den, quotient, remainder;
    uint32_t abs_quotient;
  } cases[] = {
      {-1234, 10, -123, -4, 123}, {-7, 2, -3, -1, 3},
      {-7, -2, 3, -1, 3},         {7, -2, -3, 1, 3},
      {100, 7, 14, 2, 14},        {INT32_MIN, -1, INT32_MIN, 0, 0x80000000u},  // wraps like the hardware
  };
  for (const auto& c : cases) {
    R(0) = (uint32_t)c.num;
    R(1) = (uint32_t)c.den;
    GBA_SWI(0x06);
    EXPECT_EQ((int32_t)R(0), c.quotient) << c.num << "/" << c.den;
    EXPECT_EQ((int32_t)R(1), c.remainder) << c.num << "/" << c.den;
    EXPECT_EQ(R(3), c.abs_quotient) << c.num << "/" << c.den;
    R(0) = (uint32_t)c.den;  // DivArm swaps the operands
    R(1) = (uint32_t)c.num;
    GBA_SWI(0x07);
    EXPECT_EQ((int32_t)R(0), c.quotient) << c.num << "/" << c.den;
    EXPECT_EQ((int32_t)R(1), c.remainder) << c.num << "/" << c.den;
    EXPECT_EQ(R(3), c.abs_quotient) << c.num << "/" << c.den;
  }
  R(0) = 5;
  R(1) = 0;
  R(3) = 99;
  GBA_SWI(0x06);  // division by 0 changes nothing
  EXPECT_EQ(R(0), 5u);
  EXPECT_EQ(R(3), 99u);
}

TEST_F(GBABios, SquareRootAndArcTangents) {
  struct {
    uint32_t in, out;
  } roots[] = {{0, 0}, {1, 1}, {15, 3}, {16, 4}, {0xFFFFFFFF, 0xFFFF}, {0x40000000, 0x8000}};
  for (const auto& c : roots) {
    R(0) = c.in;
    GBA_SWI(0x08);
    EXPECT_EQ(R(0), c.out) << c.in;
  }
  // ArcTan's polynomial stays within half a percent of the true angle (0x4000 = pi/2)
  // and is odd but for rounding.
  for (int32_t t : {0x1000, 0x2000, 0x3000, 0x4000}) {
    double want = std::atan(t / 16384.0) / (M_PI / 2) * 0x4000;
    R(0) = (uint32_t)t;
    GBA_SWI(0x09);
    int32_t got = (int32_t)R(0);
    EXPECT_NEAR(got, want, want * 0.005) << t;
    R(0) = (uint32_t)-t;
    GBA_SWI(0x09);
    EXPECT_NEAR((int32_t)R(0), -got, 1) << t;  // shifts round toward minus infinity
  }
  R(0) = 0x7FFFFFFF;  // products wrap in 32 bits instead of overflowing on the host
  GBA_SWI(0x09);
}

// ArcTan2 maps the whole circle onto 0-0xFFFF with 0x4000 a quarter turn: the axes
// exactly, mirror images by the quadrant rules, and every angle close to the true one.
TEST_F(GBABios, ArcTan2CoversTheWholeCircle) {
  auto arctan2 = [](int32_t x, int32_t y) {
    R(0) = (uint32_t)x;
    R(1) = (uint32_t)y;
    GBA_SWI(0x0A);
    return R(0);
  };
  struct {
    int32_t x, y;
    uint32_t angle;
  } axes[] = {{0x4000, 0, 0}, {0, 0x4000, 0x4000},  {-0x4000, 0, 0x8000}, {0, -0x4000, 0xC000}, {0, 0, 0},
              {1, 0, 0},      {-0x8000, 0, 0x8000}, {0, 0x7FFF, 0x4000},  {0, -0x8000, 0xC000}};
  for (const auto& c : axes) EXPECT_EQ(arctan2(c.x, c.y), c.angle) << c.x << "," << c.y;
  int worst = 0;
  for (int32_t x = -0x7FFF; x <= 0x7FFF; x += 0x3F1) {
    for (int32_t y = -0x7FFF; y <= 0x7FFF; y += 0x3E7) {
      uint32_t got = arctan2(x, y);
      ASSERT_LE(got, 0xFFFFu);
      double want = std::atan2(y, x) / (2 * M_PI) * 65536.0;
      int error = (int)std::lround(std::remainder(got - want, 65536.0));
      worst = std::max(worst, std::abs(error));
      EXPECT_EQ(arctan2(-x, y), (0x8000u - got) & 0xFFFF) << x << "," << y;
      EXPECT_EQ(arctan2(x, -y), (0x10000u - got) & 0xFFFF) << x << "," << y;
      // The upper sign bits of the registers do not matter: only 16 bits are read.
      EXPECT_EQ(arctan2(x & 0xFFFF, (y & 0xFFFF) | 0x12340000), got) << x << "," << y;
    }
  }
  EXPECT_LE(worst, 41);  // ArcTan's own error: 8152 for 45 degrees instead of 8192
}

TEST_F(GBABios, CpuSetCopiesAndFills) {
  for (uint32_t i = 0; i < 32; i++) GBA_MemWrite32(EWRAM + 4 * i, 0x100 + i);
  R(0) = EWRAM;
  R(1) = IWRAM;
  R(2) = 5 | (1u << 26);  // 5 words
  GBA_SWI(0x0B);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 16), 0x104u);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 20), 0u);
  EXPECT_EQ(R(0), EWRAM + 20);
  EXPECT_EQ(R(1), IWRAM + 20);
  EXPECT_EQ(R(2), 1u << 26);  // bits 21-31 stay
  R(0) = EWRAM + 1;           // aligned down
  R(1) = IWRAM + 0x100;
  R(2) = 3 | (1u << 24);  // fill 3 halfwords
  GBA_SWI(0x0B);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x104), 0x0100u);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x106), 0u);
  // CpuFastSet moves whole blocks of eight words: 12 moves 16.
  R(0) = EWRAM;
  R(1) = IWRAM + 0x200;
  R(2) = 12;
  GBA_SWI(0x0C);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 0x200 + 60), 0x10Fu);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 0x200 + 64), 0u);
}

TEST_F(GBABios, AffineSetsTurn256StepsPerCircle) {
  // BgAffineSet: origin (0x1000, 0x2000), display (0, 0), scale 1, a quarter turn.
  GBA_MemWrite32(EWRAM, 0x1000);
  GBA_MemWrite32(EWRAM + 4, 0x2000);
  GBA_MemWrite16(EWRAM + 8, 0);
  GBA_MemWrite16(EWRAM + 10, 0);
  GBA_MemWrite16(EWRAM + 12, 0x100);
  GBA_MemWrite16(EWRAM + 14, 0x100);
  GBA_MemWrite16(EWRAM + 16, 0x4000);
  R(0) = EWRAM;
  R(1) = IWRAM;
  R(2) = 1;
  GBA_SWI(0x0E);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0), 0u);       // PA = 256 cos
  EXPECT_EQ(GBA_MemRead16(IWRAM + 2), 0xFF00u);  // PB = -256 sin
  EXPECT_EQ(GBA_MemRead16(IWRAM + 4), 0x0100u);  // PC
  EXPECT_EQ(GBA_MemRead16(IWRAM + 6), 0u);       // PD
  EXPECT_EQ(GBA_MemRead32(IWRAM + 8), 0x1000u);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 12), 0x2000u);
  // ObjAffineSet with a stride of 8: scale 2 in X, half a turn.
  GBA_MemWrite16(EWRAM + 0x40, 0x200);
  GBA_MemWrite16(EWRAM + 0x42, 0x100);
  GBA_MemWrite16(EWRAM + 0x44, 0x8000);
  R(0) = EWRAM + 0x40;
  R(1) = IWRAM + 0x100;
  R(2) = 1;
  R(3) = 8;
  GBA_SWI(0x0F);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x100), 0xFE00u);  // -512
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x118), 0xFF00u);  // -256
  EXPECT_EQ(R(1), IWRAM + 0x120);
}

TEST_F(GBABios, AffineCountsStopAtTheEndOfTheDestination) {
  R(0) = EWRAM;
  R(1) = 0x07000000 + 0x3F0;  // room for one 16-byte record in OAM
  R(2) = 0xFFFFFFFF;
  GBA_SWI(0x0E);                             // returns at once instead of running 4 billion records
  EXPECT_EQ(GBA_MemRead16(0x07000000), 0u);  // nothing wrapped to the start
}

TEST_F(GBABios, BitUnPack) {
  // Two bytes of 1-bit units into 4-bit units with offset 1 and the zero flag clear.
  PokeBytes(EWRAM, {0x81, 0x03});
  GBA_MemWrite16(EWRAM + 0x10, 2);
  GBA_MemWrite8(EWRAM + 0x12, 1);
  GBA_MemWrite8(EWRAM + 0x13, 4);
  GBA_MemWrite32(EWRAM + 0x14, 1);
  R(0) = EWRAM;
  R(1) = IWRAM;
  R(2) = EWRAM + 0x10;
  GBA_SWI(0x10);
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x20000002u);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 4), 0x00000022u);
  EXPECT_EQ(GBA_MemRead32(IWRAM + 8), 0u);
  // Zero units take the offset when bit 31 is set.
  GBA_MemWrite32(EWRAM + 0x14, 0x80000001);
  GBA_SWI(0x10);
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x21111112u);
  GBA_MemWrite8(EWRAM + 0x12, 3);  // invalid source width: nothing
  GBA_MemWrite32(IWRAM, 0);
  GBA_SWI(0x10);
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0u);
  EXPECT_TRUE(GBA_CPUExitRequest);
}

TEST_F(GBABios, Lz77) {
  // "ABCABCABCD": literals A B C, a reference of 6 bytes at distance 3, literal D.
  std::vector<uint8_t> data = {0x10, 10, 0, 0, 0x10, 'A', 'B', 'C', 0x30, 0x02, 'D'};
  PokeBytes(EWRAM, data);
  R(0) = EWRAM;
  R(1) = IWRAM;
  GBA_SWI(0x11);
  std::vector<uint8_t> want = {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'D'};
  EXPECT_EQ(PeekBytes(IWRAM, 10), want);
  EXPECT_EQ(GBA_MemPeek8(IWRAM + 10), 0u);
  // The VRAM form writes halfwords.
  R(1) = 0x06000000;
  GBA_SWI(0x12);
  EXPECT_EQ(PeekBytes(0x06000000, 10), want);
}

TEST_F(GBABios, Lz77RejectsReferencesBeforeTheStart) {
  PokeBytes(EWRAM, {0x10, 8, 0, 0, 0x40, 'A', 0x30, 0x05});
  GBA_MemWrite8(IWRAM, 0xEE);
  R(0) = EWRAM;
  R(1) = IWRAM;
  testing::internal::CaptureStderr();
  GBA_SWI(0x11);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("SWI 11 - Error while decoding"), std::string::npos) << out;
  EXPECT_EQ(GBA_MemPeek8(IWRAM), 0xEEu);  // nothing written
}

TEST_F(GBABios, DecompressionStopsAtTheEndOfTheDestinationRegion) {
  // A 16 MB run-length header aimed 8 bytes before the end of IWRAM.
  PokeBytes(EWRAM, {0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A});  // runs of 130 bytes, forever
  for (uint32_t i = 6; i < 0x400; i += 2) PokeBytes(EWRAM + i, {0xFF, 0x5A});
  GBA_MemWrite32(IWRAM, 0x11111111);
  R(0) = EWRAM;
  R(1) = IWRAM + 0x7FF8;
  GBA_SWI(0x14);
  EXPECT_EQ(GBA_MemRead8(IWRAM + 0x7FFF), 0x5Au);
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x11111111u);  // no wrap to the start
  // LZ77 with the same size gets a buffer only as big as the room.
  PokeBytes(EWRAM, {0x10, 0xFF, 0xFF, 0xFF, 0x00, 'x', 'y', 'z', 'w', 'v', 'u', 't', 's'});
  R(0) = EWRAM;
  R(1) = IWRAM + 0x7FF8;
  GBA_SWI(0x11);
  EXPECT_EQ(GBA_MemRead8(IWRAM + 0x7FFF), 's');
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x11111111u);
}

TEST_F(GBABios, Huffman) {
  // 8-bit data; the root's two children are leaves 'a' (bit 0) and 'b' (bit 1).
  std::vector<uint8_t> data = {0x28, 4,   0, 0,      // 8-bit data, 4 bytes
                               0x01,                 // tree size: (1 + 1) * 2 bytes
                               0xC0,                 // root: both children are data, offset 0
                               'a',  'b',            // the two leaves
                               0,    0,   0, 0x50};  // bits 0101... from bit 31
  PokeBytes(EWRAM, data);
  R(0) = EWRAM;
  R(1) = IWRAM;
  GBA_SWI(0x13);
  std::vector<uint8_t> want = {'a', 'b', 'a', 'b'};
  EXPECT_EQ(PeekBytes(IWRAM, 4), want);
}

TEST_F(GBABios, HuffmanWithATreeThatNeverEndsStops) {
  // Every node points to another node, never to data.
  std::vector<uint8_t> data = {0x28, 4, 0, 0, 0xFF};
  for (int i = 0; i < 600; i++) data.push_back(0x00);
  PokeBytes(EWRAM, data);
  GBA_MemWrite32(IWRAM, 0x12345678);
  R(0) = EWRAM;
  R(1) = IWRAM;
  GBA_SWI(0x13);                                 // returns
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x12345678u);  // no whole word was decoded
  PokeBytes(EWRAM, {0x25, 4, 0, 0});             // a data size other than 4 or 8
  GBA_MemWrite32(IWRAM, 0x12345678);
  testing::internal::CaptureStderr();
  GBA_SWI(0x13);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("SWI 0x13 - Data size error: 5"), std::string::npos) << out;
  EXPECT_EQ(GBA_MemRead32(IWRAM), 0x12345678u);
}

TEST_F(GBABios, RunLengthAndDiffFilters) {
  // A run of 3 'x' then 2 literals.
  PokeBytes(EWRAM, {0x30, 5, 0, 0, 0x80, 'x', 0x01, 'y', 'z'});
  R(0) = EWRAM;
  R(1) = IWRAM;
  GBA_SWI(0x14);
  EXPECT_EQ(PeekBytes(IWRAM, 6), (std::vector<uint8_t>{'x', 'x', 'x', 'y', 'z', 0}));
  R(1) = 0x06000000;
  GBA_SWI(0x15);  // halfwords: the odd last byte is not written
  EXPECT_EQ(PeekBytes(0x06000000, 6), (std::vector<uint8_t>{'x', 'x', 'x', 'y', 0, 0}));

  PokeBytes(EWRAM, {0x81, 4, 0, 0, 10, 1, 2, 3});
  R(0) = EWRAM;
  R(1) = IWRAM + 0x40;
  GBA_SWI(0x16);
  EXPECT_EQ(PeekBytes(IWRAM + 0x40, 5), (std::vector<uint8_t>{10, 11, 13, 16, 0}));
  R(1) = 0x06000100;
  GBA_SWI(0x17);
  EXPECT_EQ(PeekBytes(0x06000100, 4), (std::vector<uint8_t>{10, 11, 13, 16}));

  PokeBytes(EWRAM, {0x82, 6, 0, 0, 0x00, 0x10, 0x01, 0x00, 0xFF, 0xFF});
  R(1) = IWRAM + 0x80;
  GBA_SWI(0x18);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x80), 0x1000u);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x82), 0x1001u);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x84), 0x1000u);
  EXPECT_EQ(GBA_MemRead16(IWRAM + 0x86), 0u);
}

TEST_F(GBABios, ResetsAndMisc) {
  GBA_SWI(0x0D);
  EXPECT_EQ(R(0), 0xBAAE187Fu);
  GBA_MemWrite8(0x03007FFA, 1);
  GBA_MemWrite32(0x03007E00, 0xFFFF);
  GBA_CPUChangeMode(GBA_MODE_IRQ);
  R(5) = 55;
  GBA_SWI(0x00);
  EXPECT_EQ(R(5), 0u);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().CPSR, (uint32_t)GBA_MODE_SYSTEM);
  EXPECT_EQ(R(13), 0x03007F00u);
  EXPECT_EQ(R(14), EWRAM);
  EXPECT_EQ(R(15), EWRAM - 4);  // the interpreter's increment completes it
  EXPECT_EQ(GBA_MemRead32(0x03007E00), 0u);

  GBA_IOReg(GBA_IO_SOUNDBIAS) = 0xC1FF;
  R(0) = 1;
  GBA_SWI(0x19);
  EXPECT_EQ(GBA_IOReg(GBA_IO_SOUNDBIAS), 0xC200u);

  GBA_IOReg(GBA_IO_BG0CNT) = 0x1234;
  GBA_MemWrite32(EWRAM, 0x1234);
  R(0) = 0x80;  // the other registers only
  GBA_SWI(0x01);
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG0CNT), 0u);
  EXPECT_EQ(GBA_IOReg(GBA_IO_DISPCNT), 0x0080u);
  EXPECT_EQ(GBA_MemRead32(EWRAM), 0x1234u);
}

// Code outside the BIOS reads the opcode the real start-up leaves in the read latch,
// also when the built-in start-up code ran (the boot setting, a reset).
TEST_F(GBABios, ReadLatchAfterTheBuiltInStartUpIsTheRealOne) {
  const uint8_t loop[4] = {0xFE, 0xFF, 0xFF, 0xEA};  // b .
  std::copy(loop, loop + 4, rom.begin());
  for (int boot : {0, 1}) {
    Config.load_boot_rom = boot;
    Load();
    GBA_RunClocks(2000);
    ASSERT_EQ(Cpu().R[15], ROM) << boot;
    EXPECT_EQ(GBA_MemRead32(0), (uint32_t)GBA_BIOS_OPCODE_AFTER_STARTUP) << boot;
    GBA_Reset();
    GBA_RunClocks(2000);
    ASSERT_EQ(Cpu().R[15], ROM) << boot;
    EXPECT_EQ(GBA_MemRead32(0), (uint32_t)GBA_BIOS_OPCODE_AFTER_STARTUP) << "after reset " << boot;
  }
}

// bios.gba ends with its failed-test number in r12, with the boot setting off and on.
TEST_F(GBABios, BiosTestRomPassesWithAndWithoutTheBootSetting) {
  FileData f = File_Load(BRINDLECAST_GBA_TESTROMS "/bios/bios.gba");
  ASSERT_NE(f.data, nullptr);
  for (int boot : {0, 1}) {
    Config.load_boot_rom = boot;
    GBA_RomLoad(nullptr, 0, f.data, f.size);
    for (int frame = 0; frame < 600 && !GBA_IdleLoopReached(); frame++) {
      GBA_SetKeyInput(0x3FF);
      GBA_KeypadCheck();
      GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
    }
    EXPECT_TRUE(GBA_IdleLoopReached()) << boot;
    EXPECT_EQ(GBA_GetRegister(12), 0u) << "failed test with boot setting " << boot;
  }
  free(f.data);
}

TEST_F(GBABios, UnknownFunctionsChangeNoRegister) {
  for (int i = 0; i < 16; i++) R(i) = 0x100 + i;
  testing::internal::CaptureStderr();
  GBA_SWI(0x1F);
  std::string out = testing::internal::GetCapturedStderr();
  for (int i = 0; i < 16; i++) EXPECT_EQ(R(i), 0x100u + i);
  EXPECT_NE(out.find("SWI 0x1F -- Not emulated!!"), std::string::npos) << out;
  EXPECT_TRUE(GBA_CPUExitRequest);
}

TEST_F(GBABios, VBlankIntrWaitHaltsUntilTheHandlerSetsTheFlag) {
  // The game's handler sets bit 0 of 0x03007FF8 and acknowledges the V-blank.
  const uint32_t handler = IWRAM + 0x100;
  GBA_MemPoke32(0x03007FFC, handler);
  Arm(handler, {
                   0xE3A02301,  // mov r2, #0x04000000
                   0xE2822C02,  // add r2, r2, #0x200
                   0xE3A03001,  // mov r3, #1
                   0xE1C230B2,  // strh r3, [r2, #2] (IF)
                   0xE3A02403,  // mov r2, #0x03000000
                   0xE2822C7F,  // add r2, r2, #0x7F00
                   0xE1C23FB8,  // strh r3, [r2, #0xF8]
                   0xE12FFF1E,  // bx lr
               });
  Arm(ROM, {0xEF050000, 0xE28AA001, 0xEAFFFFFC});  // loop: swi 5; add r10, #1; b loop
  R(10) = 0;
  GBA_MemWrite16(0x04000004, 0x0008);  // V-blank IRQ
  GBA_MemWrite16(0x04000200, GBA_IRQ_VBLANK);
  GBA_MemWrite16(0x04000208, 1);
  for (int frame = 0; frame < 3; frame++) GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
  EXPECT_GE(R(10), 2u);
  EXPECT_LE(R(10), 3u);
  EXPECT_EQ(GBA_MemRead16(0x03007FF8) & 1, 0u);  // the wait cleared it
}

}  // namespace

namespace {

// Random arguments and random data for every copy, unpack and decompression function,
// with addresses at the edges of the regions: each call must return and stay in
// bounds (the sanitizer build checks the host side).
TEST_F(GBABios, HostileArgumentsAreBounded) {
  const uint32_t edges[] = {EWRAM,      EWRAM + 0x3FFF0, IWRAM + 0x7FF0, 0x04000000, 0x040003F0,
                            0x05000000, 0x06017FF0,      0x0601FFF0,     0x070003F8, ROM,
                            0x0E00FFF0, 0xFFFFFFF0,      0x00003FF0};
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  for (uint32_t i = 0; i < 0x40000u; i += 4) GBA_MemPoke32(EWRAM + i, next());
  for (uint32_t i = 0; i < 0x7E00; i += 4) GBA_MemPoke32(IWRAM + i, next());
  testing::internal::CaptureStderr();  // decoding errors are reported
  for (int number = 0x0B; number <= 0x18; number++) {
    if (number == 0x0D) continue;
    for (int round = 0; round < 40; round++) {
      R(0) = edges[next() % 13] + (next() & 0xFF);
      R(1) = edges[next() % 13] + (next() & 0xFF);
      R(2) = (round & 1) ? edges[next() % 13] : ((next() & 0xFFFF) | (next() & 0x05000000));
      R(3) = next() & 0xFF;
      GBA_SWI(number);
    }
  }
  testing::internal::GetCapturedStderr();
  // The BIOS region, the ROM and the I/O page beyond 0x400 took no writes.
  EXPECT_EQ(GBA_MemPeek32(0), 0xEA000006u);
  EXPECT_EQ(GBA_MemPeek32(ROM), 0u);
}

}  // namespace
