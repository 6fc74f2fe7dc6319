// The bus: mirrors, misaligned reads, byte writes to video memory, the I/O page's
// read mask and side effects, BIOS read protection and the wait-state tables.
#include "gba/backup.h"
#include "gba_fixture.h"

namespace {

class GBABus : public GBAMachine {};

TEST_F(GBABus, MirrorsAndMisalignedWords) {
  GBA_MemWrite32(EWRAM, 0x44332211);
  EXPECT_EQ(GBA_MemRead32(EWRAM + 1), 0x11443322u);
  EXPECT_EQ(GBA_MemRead32(EWRAM + 0x40000), 0x44332211u);
  EXPECT_EQ(GBA_MemRead32(0x02FC0000), 0x44332211u);
  GBA_MemWrite16(IWRAM + 0x10, 0xBEEF);
  EXPECT_EQ(GBA_MemRead16(0x03FF8010), 0xBEEFu);
  GBA_MemWrite16(0x05000002, 0x1234);
  EXPECT_EQ(GBA_MemRead16(0x05000402), 0x1234u);
  GBA_MemWrite16(0x07000002, 0x5678);
  EXPECT_EQ(GBA_MemRead16(0x07FFFC02), 0x5678u);
}

TEST_F(GBABus, VramRepeatsEvery128KWithItsLast32KOnTheObjectArea) {
  GBA_MemWrite16(0x06010010, 0xAAAA);
  EXPECT_EQ(GBA_MemRead16(0x06018010), 0xAAAAu);
  EXPECT_EQ(GBA_MemRead16(0x06030010), 0xAAAAu);
  GBA_MemWrite16(0x0601C000, 0x5555);
  EXPECT_EQ(GBA_MemRead16(0x06014000), 0x5555u);
  GBA_MemWrite16(0x06020000, 0x7777);
  EXPECT_EQ(GBA_MemRead16(0x06000000), 0x7777u);
}

TEST_F(GBABus, ByteWritesToVideoMemory) {
  GBA_MemWrite8(0x05000001, 0x12);
  EXPECT_EQ(GBA_MemRead16(0x05000000), 0x1212u);
  GBA_MemWrite8(0x06000003, 0x34);  // background VRAM
  EXPECT_EQ(GBA_MemRead16(0x06000002), 0x3434u);
  GBA_MemWrite8(0x06010000, 0x56);  // object VRAM in a tile mode: ignored
  EXPECT_EQ(GBA_MemRead16(0x06010000), 0u);
  GBA_MemWrite8(0x07000000, 0x78);  // OAM: ignored
  EXPECT_EQ(GBA_MemRead16(0x07000000), 0u);
  GBA_IORegisterWrite16(0x04000000, 0x0003);  // mode 3: the bitmap reaches 0x14000
  GBA_MemWrite8(0x06012000, 0x9A);
  EXPECT_EQ(GBA_MemRead16(0x06012000), 0x9A9Au);
  GBA_MemWrite8(0x06014000, 0x9A);
  EXPECT_EQ(GBA_MemRead16(0x06014000), 0u);
}

// The CPU executes ARM code at ROM + 0x100 whose prefetch (two instructions on) is a
// known word: what the open bus shows.
class GBAOpenBus : public GBABus {
 protected:
  static constexpr uint32_t kPrefetch = 0xE1A02002;  // mov r2, r2
  void SetUp() override {
    GBABus::SetUp();
    Arm(ROM + 0x100, {0xE1A00000, 0xE1A00000, kPrefetch});
  }
};

TEST_F(GBAOpenBus, IoReadMaskAndByteWrites) {
  GBA_MemWrite16(0x04000010, 0x0123);  // BG0HOFS is write-only and keeps 9 bits
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG0HOFS), 0x0123u);
  GBA_MemWrite8(0x04000011, 0x01);  // the other byte keeps its stored value
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG0HOFS), 0x0123u);
  GBA_MemWrite8(0x04000048, 0x3F);  // WININ
  GBA_MemWrite8(0x04000049, 0x15);
  EXPECT_EQ(GBA_MemRead16(0x04000048), 0x153Fu);
  EXPECT_EQ(GBA_MemRead16(0x04000000), GBA_IOReg(GBA_IO_DISPCNT));
}

TEST_F(GBAOpenBus, ReadableRegistersMaskTheirUnusedAndWriteOnlyBits) {
  const struct {
    uint32_t offset;
    uint16_t written, read;
  } cases[] = {
      {GBA_IO_BG0CNT, 0xFFFF, 0xDFFF},      {GBA_IO_BG2CNT, 0xFFFF, 0xFFFF},
      {GBA_IO_WININ, 0xFFFF, 0x3F3F},       {GBA_IO_WINOUT, 0xFFFF, 0x3F3F},
      {GBA_IO_BLDCNT, 0xFFFF, 0x3FFF},      {GBA_IO_BLDALPHA, 0xFFFF, 0x1F1F},
      {GBA_IO_SOUND1CNT_L, 0xFFFF, 0x007F}, {GBA_IO_SOUND1CNT_H, 0xFFFF, 0xFFC0},
      {GBA_IO_SOUND3CNT_L, 0xFFFF, 0x00E0}, {GBA_IO_SOUND3CNT_H, 0xFFFF, 0xE000},
      {GBA_IO_SOUND4CNT_H, 0x7FFF, 0x40FF}, {GBA_IO_SOUNDCNT_L, 0xFFFF, 0xFF77},
      {GBA_IO_SOUNDBIAS, 0xFFFF, 0xC3FE},   {GBA_IO_DMA0CNT_H, 0x7FFF, 0x77E0},
      {GBA_IO_DMA3CNT_H, 0x7FFF, 0x7FE0},   {GBA_IO_TM0CNT_H, 0xFF7B, 0x0043},
      {GBA_IO_KEYCNT, 0xFFFF, 0xC3FF},      {GBA_IO_RCNT, 0xFFFF, 0xC1FF},
      {GBA_IO_IE, 0xFFFF, 0x3FFF},          {GBA_IO_WAITCNT, 0xFFFF, 0x5FFF},
      {GBA_IO_IME, 0xFFFF, 0x0001},
  };
  for (const auto& c : cases) {
    GBA_MemWrite16(0x04000000 | c.offset, c.written);
    EXPECT_EQ(GBA_MemRead16(0x04000000 | c.offset), c.read) << std::hex << c.offset;
  }
}

TEST_F(GBAOpenBus, WriteOnlyAndUnusedWordsReadTheOpenBus) {
  const struct {
    uint32_t address, read;
  } cases[] = {
      {0x04000010, kPrefetch},  // BG0HOFS, BG0VOFS: write-only
      {0x04000028, kPrefetch},  // BG2X
      {0x040000B0, kPrefetch},  // DMA0SAD
      {0x040000E0, kPrefetch},  // unused
      {0x04000110, kPrefetch},  // unused
      {0x04000400, kPrefetch},  // beyond the registers
      {0x0400004C, 0},          // MOSAIC: zero
      {0x04000064, 0},          // SOUND1CNT_X with nothing written, 0x066 unused beside it
      {0x04000800, GBA_MEMORY_CONTROL_RESET},
      {0x04FF0800, GBA_MEMORY_CONTROL_RESET},  // repeated every 64 KB
      {0x00004000, kPrefetch},                 // unmapped memory
      {0x01000000, kPrefetch},
      {0x10000000, kPrefetch},
      {0xFFFFFFFC, kPrefetch},
  };
  for (const auto& c : cases) EXPECT_EQ(GBA_MemRead32(c.address), c.read) << std::hex << c.address;
  // DMA0CNT_L is write-only beside the readable DMA0CNT_H: 0.
  GBA_MemWrite16(0x040000BA, 0x0040);
  EXPECT_EQ(GBA_MemRead32(0x040000B8), 0x00400000u);
  // Narrow reads take their part of the word.
  EXPECT_EQ(GBA_MemRead16(0x10000002), kPrefetch >> 16);
  EXPECT_EQ(GBA_MemRead8(0x10000001), (kPrefetch >> 8) & 0xFF);
  EXPECT_EQ(GBA_MemRead16(0x04000012), kPrefetch >> 16);
}

TEST_F(GBAOpenBus, ThumbPrefetchDependsOnTheCodesMemory) {
  Thumb(ROM + 0x100, {0x46C0, 0x46C0, 0x1C12});  // ROM: the halfword at +4 twice
  EXPECT_EQ(GBA_MemRead32(0x01000000), 0x1C121C12u);
  Thumb(IWRAM + 0x200, {0x46C0, 0x2222, 0x1111});  // IWRAM, aligned: +4 low, +2 high
  EXPECT_EQ(GBA_MemRead32(0x01000000), 0x22221111u);
  Thumb(IWRAM + 0x302, {0x46C0, 0x3333, 0x4444});  // not aligned: +2 low, +4 high
  EXPECT_EQ(GBA_MemRead32(0x01000000), 0x44443333u);
  Thumb(0x07000102, {0x46C0, 0x5555, 0x6666});  // OAM, not aligned: +2 low, +4 high
  EXPECT_EQ(GBA_MemRead32(0x01000000), 0x66665555u);
}

TEST_F(GBAOpenBus, MemoryControlKeepsItsReadWriteBits) {
  GBA_MemWrite32(0x04000800, 0xFFFFFFFF);
  EXPECT_EQ(GBA_MemRead32(0x04000800), 0xFF00002Fu);
  GBA_MemWrite16(0x04010802, 0x0D00);
  EXPECT_EQ(GBA_MemRead32(0x04000800), 0x0D00002Fu);
}

TEST_F(GBABus, InterruptFlagsAreAcknowledgedByWritingOnes) {
  GBA_IOReg(GBA_IO_IF) = 0x0111;
  GBA_MemWrite16(0x04000202, 0x0010);
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF), 0x0101u);
  GBA_MemWrite8(0x04000203, 0x01);  // a byte write clears only its own byte's bits
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF), 0x0001u);
}

TEST_F(GBABus, HaltcntWrites) {
  GBA_MemWrite8(0x04000301, 0x00);  // IE = 0: no halt
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  GBA_MemWrite16(0x04000200, 0x0001);
  GBA_MemWrite8(0x04000300, 0x01);  // POSTFLG alone does not halt
  EXPECT_EQ(GBA_HaltState, GBA_HALT_RUNNING);
  EXPECT_EQ(GBA_MemRead8(0x04000300), 0x01u);
  GBA_MemWrite8(0x04000301, 0x00);
  EXPECT_EQ(GBA_HaltState, GBA_HALT_HALTED);
  GBA_HaltState = GBA_HALT_RUNNING;
  GBA_MemWrite8(0x04000301, 0x80);
  EXPECT_EQ(GBA_HaltState, GBA_HALT_STOPPED);
  EXPECT_TRUE(GBA_CPUExitRequest);
}

TEST_F(GBABus, BiosReadsFromOutsideReturnTheLastBiosFetch) {
  Cpu().R[15] = ROM + 0x100;
  EXPECT_EQ(GBA_MemRead32(0x00000000), 0xE129F000u);  // after the start-up code
  EXPECT_EQ(GBA_MemRead8(0x00000001), 0xF0u);
  Cpu().R[15] = 0x100;
  EXPECT_EQ(GBA_MemRead32(0x00000000), 0xEA000006u);  // the built-in program itself
  // After a BIOS function carried out in host code.
  Cpu().R[0] = 4;
  Cpu().R[1] = 2;
  Arm(ROM + 0x100, {0xEF060000});
  Step();
  EXPECT_EQ(GBA_MemRead32(0x00000010), 0xE3A02004u);
  EXPECT_EQ(GBA_MemRead32(0x00004000), 0u);  // beyond the BIOS: nothing
}

TEST_F(GBABus, PeekAndPokeHaveNoSideEffects) {
  GBA_IOReg(GBA_IO_IF) = 0x0001;
  GBA_MemPoke16(0x04000202, 0x0001);  // a plain store, no acknowledge
  EXPECT_EQ(GBA_IOReg(GBA_IO_IF), 0x0001u);
  Cpu().R[15] = ROM;
  EXPECT_EQ(GBA_MemPeek32(0), 0xEA000006u);  // no BIOS protection
  EXPECT_EQ(GBA_MemPeek32(0x10000000), 0u);
  EXPECT_EQ(GBA_MemPeek32(0x01000000), 0u);
  GBA_MemPoke32(0x02000001, 0xA1B2C3D4);  // aligned down
  EXPECT_EQ(GBA_MemPeek32(0x02000000), 0xA1B2C3D4u);
}

TEST_F(GBABus, RomMirrorsAndIgnoredWrites) {
  rom.assign(0x1000, 0);
  rom[0x200] = 0x5A;
  Load();
  EXPECT_EQ(GBA_MemRead8(0x08000200), 0x5Au);
  EXPECT_EQ(GBA_MemRead8(0x0A000200), 0x5Au);
  EXPECT_EQ(GBA_MemRead8(0x0C000200), 0x5Au);
  EXPECT_EQ(GBA_MemRead8(0x09000200), 0u);  // the second 16 MB
  GBA_MemWrite32(0x08000200, 0);
  GBA_MemWrite8(0x08000200, 0);
  EXPECT_EQ(GBA_MemRead8(0x08000200), 0x5Au);
  EXPECT_EQ(GBA_MemRead8(0x08001000), 0u);  // beyond the image
}

TEST_F(GBABus, EepromWindowOfA32MegabyteCartridge) {
  rom.assign(0x2000000, 0);
  rom[0x1FFFEFE] = 0x34;
  rom[0x1FFFEFF] = 0x12;
  Load();
  GBA_SaveType = SAVE_EEPROM;
  EXPECT_EQ(GBA_MemRead16(0x0DFFFEFE), 0x1234u);
  GBA_SaveType = SAVE_UNKNOWN;  // nothing to save at the reload
  rom[0x1FFFF00] = 0x77;
  Load();
  GBA_SaveType = SAVE_SRAM;
  EXPECT_EQ(GBA_MemRead16(0x0DFFFF00), 0x0077u);  // no EEPROM: ROM data
}

TEST_F(GBABus, WaitcntRecomputesTheCartridgeWaitStates) {
  EXPECT_EQ(GBA_Cost32N(8), 4 + 2 + 2);
  EXPECT_EQ(GBA_Cost32S(8), 6);
  EXPECT_EQ(GBA_Cost16N(0xE), 5);
  // SRAM 8, WS0 first 3 second 1, WS1 first 2 second 1, WS2 first 8 second 1.
  GBA_MemWrite16(0x04000204, 3 | (1 << 2) | (1 << 4) | (2 << 5) | (1 << 7) | (3 << 8) | (1 << 10));
  EXPECT_EQ(GBA_WaitStatesN[0xE], 8);
  EXPECT_EQ(GBA_WaitStatesS[0xF], 8);
  EXPECT_EQ(GBA_WaitStatesN[0x8], 3);
  EXPECT_EQ(GBA_WaitStatesS[0x9], 1);
  EXPECT_EQ(GBA_WaitStatesN[0xA], 2);
  EXPECT_EQ(GBA_WaitStatesS[0xB], 1);
  EXPECT_EQ(GBA_WaitStatesN[0xC], 8);
  EXPECT_EQ(GBA_WaitStatesS[0xD], 1);
  EXPECT_EQ(GBA_WaitStatesN[0x2], 2);  // EWRAM is not configurable here
}

TEST_F(GBABus, PowerOnRegisters) {
  EXPECT_EQ(GBA_IOReg(GBA_IO_DISPCNT), 0x0080u);
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG2PA), 0x0100u);
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG3PD), 0x0100u);
  EXPECT_EQ(GBA_IOReg(GBA_IO_BG2PB), 0u);
  EXPECT_EQ(GBA_IOReg(GBA_IO_KEYINPUT), 0x03FFu);
  EXPECT_EQ(GBA_IOReg(GBA_IO_TM0CNT_L), 0u);  // the counter
}

}  // namespace

namespace {

// The same through the interpreters: a load of unmapped memory gets the opcode the
// pipeline fetched last.
TEST_F(GBABus, LoadsOfUnmappedMemorySeeThePrefetchedOpcode) {
  Arm(ROM + 0x100, {0xE5910000, 0xE1A00000, 0xE1A02002});  // ldr r0, [r1]; nop; mov r2, r2
  Cpu().R[1] = 0x01000000;
  Step();
  EXPECT_EQ(Cpu().R[0], 0xE1A02002u);
  Thumb(ROM + 0x200, {0x6808, 0x46C0, 0x1C12});  // ldr r0, [r1]; nop; adds r2, r2, #0
  Step();
  EXPECT_EQ(Cpu().R[0], 0x1C121C12u);
}

}  // namespace

namespace {

// The interpreters' accessors with the work RAM in line read and write what the full
// accessors do, with the same counts, across the mirrors and every other area.
TEST_F(GBABus, InlineWorkRamAccessorsMatchTheFullOnes) {
  const uint32_t addresses[] = {EWRAM + 0x101, 0x02FC0102, IWRAM + 0x7FFD, 0x03FF8006, 0x0300FFFE,
                                ROM + 0x123,   0x04000004, 0x05000003,     0x06010001, 0x07000002,
                                0x00000010,    0x01000000, 0x0E000001,     0x10000000, EWRAM + 0x3FFFF};
  for (uint32_t a : addresses) {
    for (int size : {1, 2, 4}) {
      const uint32_t value = 0x8C4A2E17u + a;
      const uint32_t reads = GBA_MemReads, effects = GBA_MemEffects;
      GBA_GamePakBusUsed = false;
      const uint32_t full = size == 1   ? GBA_MemRead8(a)
                            : size == 2 ? GBA_MemRead16(a & ~1u)
                                        : GBA_MemRead32(a);
      const uint32_t full_reads = GBA_MemReads - reads, full_effects = GBA_MemEffects - effects;
      const bool full_bus = GBA_GamePakBusUsed;
      GBA_GamePakBusUsed = false;
      const uint32_t fast = size == 1   ? GBA_MemRead8Fast(a)
                            : size == 2 ? GBA_MemRead16Fast(a & ~1u)
                                        : GBA_MemRead32Fast(a);
      EXPECT_EQ(fast, full) << std::hex << a << " " << size;
      EXPECT_EQ(GBA_MemReads - reads - full_reads, full_reads) << std::hex << a << " " << size;
      EXPECT_EQ(GBA_MemEffects - effects - full_effects, full_effects) << std::hex << a << " " << size;
      EXPECT_EQ(GBA_GamePakBusUsed, full_bus) << std::hex << a << " " << size;

      // A write through each over the same word: the same bytes (work RAM) and counts.
      const bool ram = (a >> 24) == 2 || (a >> 24) == 3;
      uint32_t word[2], writes[2];
      for (int fast_path = 0; fast_path < 2; fast_path++) {
        if (ram) GBA_MemPoke32(a & ~3u, 0x5A5A5A5Au);
        const uint32_t before = GBA_MemEffects;
        if (size == 1) (fast_path ? GBA_MemWrite8Fast : GBA_MemWrite8)(a, (uint8_t)value);
        if (size == 2) (fast_path ? GBA_MemWrite16Fast : GBA_MemWrite16)(a, (uint16_t)value);
        if (size == 4) (fast_path ? GBA_MemWrite32Fast : GBA_MemWrite32)(a, value);
        writes[fast_path] = GBA_MemEffects - before;
        word[fast_path] = GBA_MemPeek32(a & ~3u);
      }
      EXPECT_EQ(writes[1], writes[0]) << std::hex << a << " " << size;
      if (ram) {
        EXPECT_EQ(word[1], word[0]) << std::hex << a << " " << size;
      }
    }
  }
}

}  // namespace
