// Thumb-state instructions: results and flags, program-counter writes, block transfers,
// software interrupts and undefined encodings, and the clock charges.
#include <algorithm>
#include <string>

#include "gba/backup.h"
#include "gba/cpu_alu.h"
#include "gba_fixture.h"

namespace {

class GBAThumb : public GBAMachine {};

struct AluCase {
  const char* name;
  uint16_t opcode;
  uint32_t r0, r1, r2;
  uint32_t nzcv_in;
  uint32_t r0_out;
  uint32_t nzcv_out;
};

// N=8 Z=4 C=2 V=1
const AluCase kAluCases[] = {
    {"lsls #0 keeps C", 0x0008, 0, 0x80000000, 0, 0x2, 0x80000000, 0xA},
    {"lsrs #32", 0x0808, 0, 0x80000000, 0, 0x0, 0, 0x6},
    {"asrs #32", 0x1008, 0, 0x80000000, 0, 0x0, 0xFFFFFFFF, 0xA},
    {"lsls by register 0 keeps C", 0x4088, 5, 0, 0, 0x2, 5, 0x2},
    {"rors by 32 sets C from bit 31", 0x41C8, 0x80000000, 32, 0, 0x0, 0x80000000, 0xA},
    {"negs 0 sets C", 0x4248, 0, 0, 0, 0x0, 0, 0x6},
    {"negs 0x80000000 sets V", 0x4248, 0, 0x80000000, 0, 0x0, 0x80000000, 0x9},
    {"adds register", 0x1888, 0, 0xFFFFFFFF, 1, 0x0, 0, 0x6},
    {"adcs", 0x4148, 1, 0xFFFFFFFF, 0, 0x2, 1, 0x2},
    {"sbcs", 0x4188, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x8},
    {"muls keeps C and V", 0x4348, 3, 0, 0, 0x3, 0, 0x7},
};

TEST_F(GBAThumb, AluResultsAndFlags) {
  for (const AluCase& c : kAluCases) {
    Thumb(IWRAM, {c.opcode});
    Cpu().R[0] = c.r0;
    Cpu().R[1] = c.r1;
    Cpu().R[2] = c.r2;
    Flags(c.nzcv_in);
    Step();
    EXPECT_EQ(Cpu().R[0], c.r0_out) << c.name;
    EXPECT_EQ(FlagsNow(), c.nzcv_out) << c.name;
  }
}

TEST_F(GBAThumb, ProgramCounterWrites) {
  Thumb(ROM + 0x102, {0x4778});  // bx pc
  Step();
  EXPECT_EQ(Cpu().ThumbState, 0);
  EXPECT_FALSE(Cpu().CPSR & GBA_CPSR_T);
  EXPECT_EQ(Cpu().R[15], ROM + 0x104);

  Thumb(IWRAM, {0x4687});  // mov pc, r0
  Cpu().R[0] = ROM + 0x201;
  Step();
  EXPECT_EQ(Cpu().ThumbState, 1);
  EXPECT_EQ(Cpu().R[15], ROM + 0x200);

  Thumb(IWRAM + 0x10, {0x4487});  // add pc, r0
  Cpu().R[0] = 8;
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x10 + 12);

  GBA_MemWrite32(EWRAM, ROM + 0x301);
  Cpu().R[13] = EWRAM;
  Thumb(IWRAM, {0xBD00});  // pop {pc}
  Step();
  EXPECT_EQ(Cpu().ThumbState, 1);
  EXPECT_EQ(Cpu().R[15], ROM + 0x300);
  EXPECT_EQ(Cpu().R[13], EWRAM + 4);

  Thumb(IWRAM, {0x4700});  // bx r0 to ARM: aligned to a word
  Cpu().R[0] = IWRAM + 0x46;
  Step();
  EXPECT_EQ(Cpu().ThumbState, 0);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x44);
}

TEST_F(GBAThumb, HighRegisterOperationsWithLowRegisters) {
  // H1 = H2 = 0 executes like any register pair.
  Cpu().R[1] = 5;
  Cpu().R[2] = 7;
  Thumb(IWRAM, {0x4611});  // mov r1, r2
  Step();
  EXPECT_EQ(Cpu().R[1], 7u);
  EXPECT_EQ(Cpu().R[15], IWRAM + 2);
  Thumb(IWRAM, {0x4411});  // add r1, r2
  Step();
  EXPECT_EQ(Cpu().R[1], 14u);
  Thumb(IWRAM, {0x4511});  // cmp r1, r2
  Step();
  EXPECT_EQ(FlagsNow(), 0x2u);
  Cpu().R[0] = 0x1234;
  Thumb(IWRAM, {0x4680});  // mov r8, r0
  Step();
  EXPECT_EQ(Cpu().R[8], 0x1234u);
}

TEST_F(GBAThumb, BlockTransfers) {
  const uint32_t b = EWRAM + 0x100;
  GBA_MemWrite32(b, 0xAA);
  GBA_MemWrite32(b + 4, 0xBB);
  Cpu().R[0] = b;
  Thumb(IWRAM, {0xC803});  // ldmia r0!, {r0, r1}: the loaded value stays
  Step();
  EXPECT_EQ(Cpu().R[0], 0xAAu);
  EXPECT_EQ(Cpu().R[1], 0xBBu);

  Cpu().R[0] = 9;
  Cpu().R[1] = b;
  Thumb(IWRAM, {0xC103});  // stmia r1!, {r0, r1}: r1 is not the lowest, the new base
  Step();
  EXPECT_EQ(GBA_MemRead32(b), 9u);
  EXPECT_EQ(GBA_MemRead32(b + 4), b + 8);
  EXPECT_EQ(Cpu().R[1], b + 8);

  Cpu().R[0] = b;
  Thumb(IWRAM, {0xC003});  // stmia r0!, {r0, r1}: the lowest, the old base
  Step();
  EXPECT_EQ(GBA_MemRead32(b), b);

  // An empty list moves the base by 0x40 and transfers R15.
  Cpu().R[0] = b;
  Thumb(IWRAM, {0xC000});
  Step();
  EXPECT_EQ(Cpu().R[0], b + 0x40);
  EXPECT_EQ(GBA_MemRead32(b), IWRAM + 6);
  GBA_MemWrite32(b, IWRAM + 0x81);
  Cpu().R[0] = b;
  Thumb(IWRAM, {0xC800});
  Step();
  EXPECT_EQ(Cpu().R[0], b + 0x40);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x80);
}

TEST_F(GBAThumb, LongBranchWithLink) {
  Thumb(IWRAM, {0xF000, 0xF9FE});  // bl .+0x400
  Step();
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x400);
  EXPECT_EQ(Cpu().R[14], (IWRAM + 4) | 1);
}

TEST_F(GBAThumb, SoftwareInterruptsLeaveTheInterpreter) {
  Cpu().CPSR = GBA_MODE_SYSTEM | GBA_CPSR_T;
  Thumb(ROM + 0x100, {0xDF05, 0x2001});  // swi 5; movs r0, #1
  Cpu().R[0] = 0;
  int left = GBA_Execute(1000);
  EXPECT_GT(left, 900);  // returned at once
  EXPECT_EQ(Cpu().R[0], 1u);
  EXPECT_EQ(Cpu().R[1], 1u);
  EXPECT_EQ(Cpu().ThumbState, 0);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SUPERVISOR);
  EXPECT_EQ(Cpu().R[14], ROM + 0x102);
  EXPECT_EQ(Cpu().SPSR & GBA_CPSR_T, GBA_CPSR_T);
  EXPECT_EQ(Cpu().R[15], 0x08u);

  GBA_CPUChangeMode(GBA_MODE_SYSTEM);
  Cpu().CPSR = GBA_MODE_SYSTEM | GBA_CPSR_T;
  Thumb(ROM + 0x200, {0xDF06, 0x2001});  // swi 6 (Div); movs r0, #1
  Cpu().R[0] = 9;
  Cpu().R[1] = 3;
  EXPECT_EQ(GBA_Execute(1000), 1000 - GBA_SWI_HLE_CLOCKS);
  EXPECT_EQ(Cpu().R[0], 3u);
  EXPECT_EQ(Cpu().R[15], ROM + 0x202);
  EXPECT_EQ(Cpu().ThumbState, 1);
}

TEST_F(GBAThumb, UndefinedAndStall) {
  Thumb(IWRAM, {0xDE00});
  Step();
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_UNDEFINED);
  EXPECT_EQ(Cpu().R[14], IWRAM + 2);
  EXPECT_EQ(Cpu().R[15], 0x04u);
  EXPECT_EQ(Cpu().ThumbState, 0);
  GBA_CPUChangeMode(GBA_MODE_SYSTEM);
  Thumb(IWRAM, {0xBE00});
  EXPECT_EQ(Step(), GBA_STALL_CLOCKS);
  EXPECT_EQ(Cpu().R[15], IWRAM);
}

TEST_F(GBAThumb, SwitchingLoopRunsInOneDispatcher) {
  // ARM bx to Thumb, Thumb bx back, forever: a long budget must come back whole.
  Arm(IWRAM, {0xE28F0009, 0xE12FFF10});  // add r0, pc, #9 (Thumb at +0x10); bx r0
  GBA_MemPoke16(IWRAM + 0x10, 0x4678);   // mov r0, pc (= +0x14)
  GBA_MemPoke16(IWRAM + 0x12, 0x380C);   // subs r0, #12 (= IWRAM + 8)
  GBA_MemPoke16(IWRAM + 0x14, 0x4700);   // bx r0 (to ARM at IWRAM + 8)
  GBA_MemPoke32(IWRAM + 8, 0xEAFFFFFC);  // b IWRAM
  int left = GBA_Execute(2000000);
  EXPECT_LE(left, 0);
  EXPECT_GT(left, -10);
}

TEST_F(GBAThumb, ClockCharges) {
  struct {
    const char* name;
    uint16_t opcode;
    int clocks;
  } cases[] = {
      {"add", 0x1888, 3},
      {"b to ROM", 0xE00E, 3 + 5 + 3},
      // 1S+1N+1I, the ROM word a first access; with the prefetch buffer off a load's
      // fetch from ROM is a first access too.
      {"ldr pc-relative", 0x4801, 5 + 8 + 1},
      {"push {r4-r7, lr} to IWRAM", 0xB5F0, 5 + 1 + 4 * 1},
  };
  for (const auto& c : cases) {
    Thumb(ROM + 0x100, {c.opcode});
    Sequential(true);
    Cpu().R[13] = IWRAM + 0x100;
    EXPECT_EQ(Step(), c.clocks) << c.name;
  }
  struct {
    uint32_t rd;
    int m;
  } mul[] = {{0xFF, 1}, {0x12345, 3}, {0xFFFFFF00, 1}};
  for (const auto& c : mul) {
    Thumb(IWRAM, {0x4348});  // muls r0, r1: timed by r0, the value before
    Sequential(true);
    Cpu().R[0] = c.rd;
    Cpu().R[1] = 0x10000;
    EXPECT_EQ(Step(), 1 + c.m) << std::hex << c.rd;
  }
}

}  // namespace

namespace {

// A data access to the cartridge between two instructions (a DMA from ROM) moves the
// cartridge's address: the next opcode fetch from ROM is a first access.
TEST_F(GBAThumb, CartridgeDataAccessMakesTheNextRomFetchAFirstAccess) {
  Thumb(ROM + 0x100, {0x46C0, 0x46C0});  // mov r8, r8
  Sequential(true);
  EXPECT_EQ(Step(), 3);
  GBA_MemRead16(ROM + 0x800);
  EXPECT_EQ(Step(), 5);
}

}  // namespace

namespace {

// The cartridge takes a first access at the start of each 128 KB block, also in the
// middle of straight code.
TEST_F(GBAThumb, RomFetchAtA128KBlockStartIsAFirstAccess) {
  Thumb(ROM + 0x1FFFC, {0x46C0, 0x46C0, 0x46C0});
  Sequential(true);
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(Cpu().R[15], ROM + 0x20000);
  EXPECT_EQ(Step(), 5);
}

}  // namespace

namespace {

// Within one slice, a store into the two halfwords after the executing one (also
// through a mirror, and by every store form) leaves their old opcodes to execute;
// the halfword after them is fetched later and executes as stored.
TEST_F(GBAThumb, StoresIntoTheFetchedCodeKeepItsOldOpcodes) {
  const uint16_t kMovs2 = 0x2202, kMovs3 = 0x2303, kMovs4 = 0x2404;  // movs r2/r3/r4, #n
  const uint16_t kNew2 = 0x2255, kNew3 = 0x2355, kNew4 = 0x2455;    // the same, #0x55
  struct {
    const char* name;
    uint32_t code;
    uint16_t store;     // the first instruction; r0 = address, r1 = value, sp = r0 + 4
    uint32_t offset;    // r0 - code
    uint32_t value;
    uint32_t r2, r3, r4;
  } cases[] = {
      {"strh into the next", IWRAM + 0x100, 0x8001, 2, kNew2, 2, 3, 4},
      {"strh into the second", IWRAM + 0x100, 0x8001, 4, kNew3, 2, 3, 4},
      {"strh into the third executes it", IWRAM + 0x100, 0x8001, 6, kNew4, 2, 3, 0x55},
      {"strh through a mirror", IWRAM + 0x100, 0x8001, 0x8002, kNew2, 2, 3, 4},
      {"strh in EWRAM", EWRAM + 0x100, 0x8001, 2, kNew2, 2, 3, 4},
      {"strb into the second", IWRAM + 0x100, 0x7001, 4, 0x55, 2, 3, 4},
      {"str over the second and third", IWRAM + 0x100, 0x6001, 4, kNew3 | (uint32_t)kNew4 << 16, 2, 3, 0x55},
      {"stmia over the second and third", IWRAM + 0x100, 0xC002, 4, kNew3 | (uint32_t)kNew4 << 16, 2, 3,
       0x55},
      {"push over the second and third", IWRAM + 0x100, 0xB402, 4, kNew3 | (uint32_t)kNew4 << 16, 2, 3, 0x55},
  };
  for (const auto& c : cases) {
    Thumb(c.code, {c.store, kMovs2, kMovs3, kMovs4, 0xE7FE});
    Cpu().R[0] = c.code + c.offset;
    Cpu().R[1] = c.value;
    Cpu().R[2] = Cpu().R[3] = Cpu().R[4] = 0;
    Cpu().R[13] = c.code + c.offset + 4;
    GBA_Execute(200);
    EXPECT_EQ(Cpu().R[2], c.r2) << c.name;
    EXPECT_EQ(Cpu().R[3], c.r3) << c.name;
    EXPECT_EQ(Cpu().R[4], c.r4) << c.name;
    EXPECT_EQ(Cpu().R[15], c.code + 8) << c.name;
  }
}

// Straight code in one slice is charged as single steps are: a cartridge data access
// makes the next fetch a first access, so does the start of a 128 KB block, and the
// code after each goes on in sequence (S 3, N 5 clocks; ldrb 1S+1N+1I with the
// buffer off, the fetch itself a first access).
TEST_F(GBAThumb, StraightCodeInOneSliceIsChargedAsSingleSteps) {
  // ldrb r0, [r1]; then mov r8, r8 across ROM + 0x20000.
  Thumb(ROM + 0x1FFF8, {0x7808, 0x46C0, 0x46C0, 0x46C0, 0x46C0, 0x46C0, 0x46C0});
  Sequential(true);
  Cpu().R[1] = ROM + 0x800;
  const int clocks = (3 + 2 + 5 + 1) + 5 + 3 + 3 + 5 + 3;  // the sixth instruction at 0x20002
  EXPECT_EQ(GBA_Execute(clocks), 0);
  EXPECT_EQ(Cpu().R[15], ROM + 0x20004);
  EXPECT_EQ(GBA_Execute(3), 0);  // and in sequence after it
  EXPECT_EQ(Cpu().R[15], ROM + 0x20006);
}

// ROM code with WAITCNT = 0x4317 (ROM N 4, S 2 clocks a halfword, the prefetch buffer
// on), charged in one slice as the buffer's rules charge each instruction: it reads on
// while the code leaves the cartridge bus idle, held halfwords take 1 clock, the rest
// of one being read is waited for, a cartridge data access or a 128 KB block start
// makes the next fetch a first access, and a jump's refill leaves it empty at the
// target. The buffer as the slice leaves it (what a state saves) is checked too, and
// where a case gives a split, the same code runs as two slices (split in straight
// code), the buffer carried between them.
TEST_F(GBAThumb, PrefetchBufferCostsInOneSliceFollowTheBuffersRules) {
  constexpr uint16_t kLdrR3 = 0x6818, kNop = 0x46C0;  // ldr r0, [r3]; mov r8, r8
  struct Piece {
    uint32_t at;
    std::vector<uint16_t> ops;
  };
  struct Case {
    const char* name;
    std::vector<Piece> code;  // the first piece is where the CPU starts, out of sequence
    int clocks;               // the whole run
    uint32_t end;             // R15 after it
    GBA_PrefetchBuffer left;  // the buffer after it
    int first;                // 0, or the first of two slices
    uint32_t split;           // R15 after it
  };
  const Case cases[] = {
      // 4+2 (N fetch, IWRAM load: 2 clocks read ahead), 1+2 (held), 1, 1, 1 (the
      // rest), 2: 14.
      {"loads from IWRAM let it read ahead",
       {{ROM + 0x100, {kLdrR3, kLdrR3, kNop, kNop, kNop, kNop}}},
       14,
       ROM + 0x10C,
       {ROM + 0x10C, 0, 0, 2, true},
       6,
       ROM + 0x102},
      // ldr r0, [pc] (4+6+1: a ROM word), 4 (a first access), 2, ldr r0, [pc] (2+6+1):
      // 26, the buffer stopped.
      {"a ROM data access ends its run",
       {{ROM + 0x200, {0x4800, kNop, kNop, 0x4800}}},
       26,
       ROM + 0x208,
       {ROM + 0x208, 0, 0, 2, false},
       15,
       ROM + 0x204},
      // movs r0, #2; loop: ldr r1, [r3]; subs r0, #1; bne loop; then mov r8, r8 twice:
      // 4, 2+2, 1, 1+4+2 (the rest, the refill), 2+2, 1, 1, 2, 2: 26.
      {"a taken branch empties it",
       {{ROM + 0x300, {0x2002, 0x6819, 0x3801, 0xD1FC, kNop, kNop}}},
       26,
       ROM + 0x30C,
       {ROM + 0x30C, 0, 0, 2, true},
       20,
       ROM + 0x304},
      // 6, 3, 1, 1, then at 0x08020000 a first access 4, and 2: 17.
      {"a 128 KB block start is a first access",
       {{ROM + 0x1FFF8, {kLdrR3, kLdrR3, kNop, kNop, kNop, kNop}}},
       17,
       ROM + 0x20004,
       {ROM + 0x20004, 0, 0, 2, true},
       11,
       ROM + 0x20000},
      // ldmia r3!, {r0-r2, r4-r7} (4+8, then 1+8 twice): it stops at eight halfwords.
      {"a full buffer stops reading",
       {{ROM + 0x800, {0xCBF7, 0xCBF7, 0xCBF7}}},
       30,
       ROM + 0x806,
       {ROM + 0x806, 8, 0, 0, true},
       12,
       ROM + 0x802},
      // bl to 0x480 (4, 2+4+2), bx lr (2+4+2): 20, the slice ending on the refill.
      {"bl and bx lr refill it",
       {{ROM + 0x400, {0xF000, 0xF83E, kNop}}, {ROM + 0x480, {0x4770}}},
       20,
       ROM + 0x404,
       {ROM + 0x404, 0, 0, 2, true},
       4,
       ROM + 0x402},
      // ldr r1, [r3] (6), bx r2 into IWRAM (1+1+1): it read on over the bx and stays.
      {"a jump out of ROM leaves it as it read on",
       {{ROM + 0x500, {0x6819, 0x4710}}},
       9,
       IWRAM + 0x80,
       {ROM + 0x504, 1, 1, 0, true},
       0,
       0},
      // ldr r1, [r3] (6), bx r5 into ARM code (1+1+1): the same as it leaves Thumb.
      {"a change to ARM leaves it as it read on",
       {{ROM + 0x700, {0x6819, 0x4728}}},
       9,
       IWRAM + 0x100,
       {ROM + 0x704, 1, 1, 0, true},
       0,
       0},
      // strh r1, [r4] writing WAITCNT (1N + 1N I/O) empties it and ends the slice.
      {"a WAITCNT write empties it",
       {{ROM + 0x600, {0x8021, kNop}}},
       5,
       ROM + 0x602,
       {ROM + 0x602, 0, 0, 4, false},
       0,
       0},
  };
  for (const Case& c : cases) {
    for (int split = 0; split < (c.first ? 2 : 1); split++) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", two slices" : ", one slice"));
      GBA_MemWrite16(0x04000204, 0x4317);
      GBA_CPUExitRequest = false;
      for (const Piece& p : c.code) {
        uint32_t a = p.at;
        for (uint16_t op : p.ops) GBA_MemPoke16(a, op), a += 2;
      }
      Thumb(c.code[0].at, {});
      Sequential(false);
      Cpu().R[1] = 0x4317;
      Cpu().R[2] = IWRAM + 0x81;
      Cpu().R[3] = IWRAM + 0x40;
      Cpu().R[4] = 0x04000204;
      Cpu().R[5] = IWRAM + 0x100;
      if (split) {
        EXPECT_EQ(GBA_Execute(c.first), 0);
        EXPECT_EQ(Cpu().R[15], c.split);
        EXPECT_EQ(GBA_Execute(c.clocks - c.first), 0);
      } else {
        EXPECT_EQ(GBA_Execute(c.clocks), 0);
      }
      EXPECT_EQ(Cpu().R[15], c.end);
      const GBA_PrefetchBuffer& b = GBA_Prefetch;
      EXPECT_EQ(b.next, c.left.next);
      EXPECT_EQ(b.count, c.left.count);
      EXPECT_EQ(b.progress, c.left.progress);
      EXPECT_EQ(b.busy, c.left.busy);
      EXPECT_EQ(b.valid, c.left.valid);
    }
  }
}

// Loads from ROM in a slice: the lean loop reads plain ROM in line and breaks the
// sequence itself. Each budget must stop the slice after the same instruction, with the
// same clocks left, registers and prefetch buffer as running one instruction per
// slice (where every such load takes the general path), with the buffer on and off,
// code in ROM and in IWRAM. The GPIO window and the EEPROM window (a value the ROM does
// not hold) keep to the full accessors.
TEST_F(GBAThumb, RomDataReadsInOneSliceAreChargedAsPerInstruction) {
  const std::vector<uint16_t> forms = {
      0x4810,  // ldr r0, [pc, #0x40]
      0x1809,  // adds r1, r1, r0
      0x46C0,  // mov r8, r8
      0x5D62,  // ldrb r2, [r4, r5]
      0x46C0,  // mov r8, r8
      0x46C0,  // mov r8, r8
      0x480D,  // ldr r0, [pc, #0x34] (the same literal)
      0x5962,  // ldr r2, [r4, r5] (misaligned: rotated)
      0x1889,  // adds r1, r1, r2
      0x46C0,  // mov r8, r8
      0x5B62,  // ldrh r2, [r4, r5] (odd)
      0x1889,  // adds r1, r1, r2
      0x5762,  // ldrsb r2, [r4, r5]
      0x5F2A,  // ldrsh r2, [r5, r4] (odd: a signed byte)
      0x1889,  // adds r1, r1, r2
      0x6862,  // ldr r2, [r4, #4]
      0x78E2,  // ldrb r2, [r4, #3]
      0x8862,  // ldrh r2, [r4, #2]
      0x1889,  // adds r1, r1, r2
      0x46C0,  // mov r8, r8
      0x46C0,  // mov r8, r8
      0x6832,  // ldr r2, [r6] (the GPIO window)
      0x1889,  // adds r1, r1, r2
      0x883A,  // ldrh r2, [r7] (the EEPROM window)
      0x1889,  // adds r1, r1, r2
      0x6019,  // str r1, [r3]
      0x46C0,  // mov r8, r8
  };
  // Multiplies of four internal cycles after a load fill the buffer to its cap; a load
  // right before the branch back.
  const std::vector<uint16_t> filling = {
      0x4810,                                                  // ldr r0, [pc, #0x40]
      0x4368, 0x4368, 0x4368, 0x4368, 0x4368, 0x4368, 0x4368,  // muls r0, r5
      0x5D62,                                                  // ldrb r2, [r4, r5]
  };
  // A read of unmapped memory (the open bus: the opcodes fetched ahead of R15) after
  // forms that leave R15 to the loop.
  const std::vector<uint16_t> open_bus = {
      0x2201,  // movs r2, #1
      0x0712,  // lsls r2, r2, #28
      0x1809,  // adds r1, r1, r0
      0x6811,  // ldr r1, [r2]
      0x5D62,  // ldrb r2, [r4, r5]
      0x1889,  // adds r1, r1, r2
  };
  struct State {
    uint32_t r[8], pc;
    GBA_PrefetchBuffer buffer;
    bool sequential;
    int left;
  };
  auto now = [](int left) {
    State st{};
    for (int i = 0; i < 8; i++) st.r[i] = Cpu().R[i];
    st.pc = Cpu().R[15];
    st.buffer = GBA_Prefetch;
    st.sequential = GBA_SequentialFetch;
    st.left = left;
    return st;
  };
  auto expect_same = [](const State& a, const State& b) {
    for (int i = 0; i < 8; i++) EXPECT_EQ(a.r[i], b.r[i]) << "r" << i;
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.sequential, b.sequential);
    EXPECT_EQ(a.buffer.valid, b.buffer.valid);
    if (a.buffer.valid && b.buffer.valid) {
      EXPECT_EQ(a.buffer.next, b.buffer.next);
    }
    EXPECT_EQ(a.buffer.count, b.buffer.count);
    EXPECT_EQ(a.buffer.progress, b.buffer.progress);
    EXPECT_EQ(a.buffer.busy, b.buffer.busy);
  };
  // Which reads the loop may take in line: plain ROM in wait-state regions 0-2, not
  // the GPIO window's bytes 0xC4-0xC9, the EEPROM window's region or the backup.
  const struct {
    uint32_t address, align;
    bool in_line;
  } windows[] = {{0x080000C2, 2, true},  {0x080000C4, 4, false}, {0x080000C8, 2, false},
                 {0x080000C9, 1, false}, {0x080000CA, 2, true},  {0x080000C7, 4, false},
                 {0x09000000, 4, true},  {0x0CFFFFFC, 4, true},  {0x0D000000, 2, false},
                 {0x0E000000, 1, false}, {0x03000000, 4, false}};
  for (const auto& w : windows)
    EXPECT_EQ(GBA_RomData(w.address, w.align) != nullptr, w.in_line) << std::hex << w.address;
  constexpr uint32_t kTable = ROM + 0x3000;
  for (uint32_t a = 0; a < 16; a += 2) GBA_MemPoke16(kTable + a, (uint16_t)(0x8181 + a * 0x1357));
  GBA_SaveType = SAVE_EEPROM;
  for (const std::vector<uint16_t>* body : {&forms, &filling, &open_bus}) {
    for (uint16_t waitcnt : {0x4317, 0x0317}) {
      // The second over a 128 KB block start; the last across IWRAM's mirror end, with
      // the filling's last load on the mirror's last halfword.
      for (uint32_t at : {ROM + 0x1000, ROM + 0x1FFE0, IWRAM + 0x1000, IWRAM + 0x7FEE}) {
        SCOPED_TRACE("WAITCNT " + std::to_string(waitcnt) + ", code at " + std::to_string(at) +
                     (body == &forms ? "" : body == &filling ? ", filling" : ", open bus"));
        std::vector<uint16_t> code = *body;
        const int n = (int)code.size();
        code.push_back((uint16_t)(0xE000 | ((uint32_t)(-(2 * n + 4) / 2) & 0x7FF)));  // b to the start
        for (int i = 0; i < n + 1; i++) GBA_MemPoke16(at + 2 * i, code[i]);
        GBA_MemPoke32(at + 0x44, 0x12345678u);  // the literals of both PC-relative loads
        auto start = [&] {
          GBA_MemWrite16(0x04000204, waitcnt);
          GBA_Prefetch = {};
          GBA_GamePakBusUsed = false;
          GBA_CPUExitRequest = false;
          Thumb(at, {});
          Sequential(false);
          for (int i = 0; i < 8; i++) Cpu().R[i] = 0;
          Cpu().R[3] = IWRAM + 0x40;
          Cpu().R[4] = kTable;
          Cpu().R[5] = 5;
          Cpu().R[6] = 0x080000C4;
          Cpu().R[7] = 0x0D000000;
        };
        // One instruction per slice: the clocks so far and the state after each.
        start();
        std::vector<int> total;
        std::vector<State> after;
        int sum = 0;
        for (int k = 0; k < 3 * (n + 1); k++) {
          sum += Step();
          total.push_back(sum);
          after.push_back(now(0));
        }
        if (body == &forms) {
          EXPECT_NE(after.back().r[1], 0u);
        }
        if (body == &filling && at < IWRAM && (waitcnt & 0x4000)) {
          int most = 0;
          for (const State& st : after) most = std::max(most, st.buffer.count);
          EXPECT_EQ(most, GBA_PREFETCH_HALFWORDS);
        }
        if (body == &forms && at == ROM + 0x1000) {
          // ROM 3/1: ldr [pc] 4+6+1 (a first access), adds 4 (a first access), 2,
          // ldrb 4+4+1 with the buffer off (the fetch before a load's internal cycle is
          // a first access), 2+4+1 with it on, then 4 and 2.
          const int want[] = {11, 4, 2, waitcnt & 0x4000 ? 7 : 9, 4, 2};
          for (int k = 0; k < 6; k++)
            EXPECT_EQ(total[k] - (k ? total[k - 1] : 0), want[k]) << "instruction " << k;
        }
        // The literal, read from the ROM copy or from IWRAM.
        if (body != &open_bus) {
          EXPECT_EQ(after[0].r[0], 0x12345678u);
        }
        // One slice of each budget: it ends after instruction k.
        for (size_t k = 0; k < total.size(); k++) {
          for (int budget : {total[k], k ? total[k - 1] + 1 : 1}) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", instruction " + std::to_string(k));
            start();
            const int left = GBA_Execute(budget);
            State want = after[k];
            want.left = budget - total[k];
            expect_same(now(left), want);
          }
        }
      }
    }
  }
}

// A timer read in the middle of a slice sees the clocks charged before it and its own
// fetch's, as the charges of one instruction per slice add up: in IWRAM and in ROM with the buffer on and off, first and after four instructions
// with an internal cycle each (with the buffer on, the load's opcode is then held).
TEST_F(GBAThumb, TimerReadInOneSliceSeesTheClocksBeforeIt) {
  for (uint16_t waitcnt : {0x4317, 0x0317}) {
    for (uint32_t at : {IWRAM + 0x1000, ROM + 0x1000}) {
      for (int before : {0, 4}) {
        SCOPED_TRACE("WAITCNT " + std::to_string(waitcnt) + ", code at " + std::to_string(at) + ", after " +
                     std::to_string(before));
        auto run = [&](bool stepped) {
          std::vector<uint16_t> code(before, 0x409A);  // lsls r2, r3: an internal cycle
          code.push_back(0x8808);                      // ldrh r0, [r1]
          code.push_back(0xE7FE);                      // b .
          for (size_t i = 0; i < code.size(); i++) GBA_MemPoke16(at + 2 * (uint32_t)i, code[i]);
          GBA_MemWrite16(0x04000204, waitcnt);
          GBA_Prefetch = {};
          Thumb(at, {});
          Sequential(false);
          Cpu().R[1] = 0x04000100;  // TM0CNT_L
          Cpu().R[2] = 1;
          Cpu().R[3] = 0;
          GBA_MemWrite16(0x04000102, 0);
          GBA_MemWrite16(0x04000100, 0);
          GBA_MemWrite16(0x04000102, 0x0080);  // on, every clock
          if (stepped) {
            // The clocks before the load, and its fetch's: all of its charge but the
            // I/O access (1) and the internal cycle.
            int clocks = 0;
            for (int i = 0; i < before; i++) clocks += Step();
            return (uint32_t)(clocks + Step() - 2);
          }
          GBA_CPUExitRequest = false;  // the timer's start asked the run loop to look
          GBA_Execute(1000);
          return Cpu().R[0];
        };
        const uint32_t want = run(true);
        EXPECT_GT(want, (uint32_t)before);
        EXPECT_EQ(run(false), want);
      }
    }
  }
}

// The flags of every flag-setting form, as the conditional branches after it see them in
// one slice and in single steps, as the CPSR holds them where the slice ends (what a
// state saves), and as an interrupt taken after the form saves them. The reference is
// the shared ALU helpers on a CPSR word. Each of the 14 conditions is probed before the
// form (the flags as the slice found them, N and Z both set among them) and after it:
// `add r6, r6` (no flags), then a branch on the opposite condition over `add r6, r7`.
namespace {
struct FlagForm {
  const char* name;
  uint16_t opcode;  // on r0 (rd), r1, r2; the high-register compare on r8, r9
  // The result into r0 (if any) and the flags, from the operands and the CPSR word.
  uint32_t (*reference)(uint32_t a, uint32_t b, uint32_t& p);
};
uint32_t ShiftImm(uint32_t type, uint32_t amount, uint32_t v, uint32_t& p) {
  bool c = CarryFlag(p);
  const uint32_t r = ShiftByImmediate(type, v, amount, c);
  SetNZC(p, r, c);
  return r;
}
uint32_t ShiftReg(uint32_t type, uint32_t v, uint32_t amount, uint32_t& p) {
  bool c = CarryFlag(p);
  const uint32_t r = ShiftByRegister(type, v, amount & 0xFF, c);
  SetNZC(p, r, c);
  return r;
}
uint32_t Logical(uint32_t r, uint32_t& p) {
  SetNZ(p, r);
  return r;
}
const FlagForm kFlagForms[] = {
    {"lsls #0", 0x0008, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(0, 0, b, p); }},
    {"lsls #1", 0x0048, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(0, 1, b, p); }},
    {"lsrs #32", 0x0808, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(1, 0, b, p); }},
    {"lsrs #1", 0x0848, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(1, 1, b, p); }},
    {"asrs #32", 0x1008, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(2, 0, b, p); }},
    {"asrs #5", 0x1148, [](uint32_t, uint32_t b, uint32_t& p) { return ShiftImm(2, 5, b, p); }},
    {"adds r0, r1, r2", 0x1888, [](uint32_t, uint32_t b, uint32_t& p) { return AddWithFlags(p, b, b ^ 0x5A5A5A5A, 0, true); }},
    {"subs r0, r1, r2", 0x1A88, [](uint32_t, uint32_t b, uint32_t& p) { return SubWithFlags(p, b, b ^ 0x5A5A5A5A, 1, true); }},
    {"adds r0, r1, #3", 0x1CC8, [](uint32_t, uint32_t b, uint32_t& p) { return AddWithFlags(p, b, 3, 0, true); }},
    {"subs r0, r1, #3", 0x1EC8, [](uint32_t, uint32_t b, uint32_t& p) { return SubWithFlags(p, b, 3, 1, true); }},
    {"movs #0", 0x2000, [](uint32_t, uint32_t, uint32_t& p) { return Logical(0, p); }},
    {"movs #0x80", 0x2080, [](uint32_t, uint32_t, uint32_t& p) { return Logical(0x80, p); }},
    {"cmp #1", 0x2801, [](uint32_t a, uint32_t, uint32_t& p) { return SubWithFlags(p, a, 1, 1, true), a; }},
    {"adds #0xFF", 0x30FF, [](uint32_t a, uint32_t, uint32_t& p) { return AddWithFlags(p, a, 0xFF, 0, true); }},
    {"subs #1", 0x3801, [](uint32_t a, uint32_t, uint32_t& p) { return SubWithFlags(p, a, 1, 1, true); }},
    {"ands", 0x4008, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a & b, p); }},
    {"eors", 0x4048, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a ^ b, p); }},
    {"lsls reg", 0x4088, [](uint32_t a, uint32_t b, uint32_t& p) { return ShiftReg(0, a, b, p); }},
    {"lsrs reg", 0x40C8, [](uint32_t a, uint32_t b, uint32_t& p) { return ShiftReg(1, a, b, p); }},
    {"asrs reg", 0x4108, [](uint32_t a, uint32_t b, uint32_t& p) { return ShiftReg(2, a, b, p); }},
    {"adcs", 0x4148, [](uint32_t a, uint32_t b, uint32_t& p) { return AddWithFlags(p, a, b, CarryFlag(p), true); }},
    {"sbcs", 0x4188, [](uint32_t a, uint32_t b, uint32_t& p) { return SubWithFlags(p, a, b, CarryFlag(p), true); }},
    {"rors reg", 0x41C8, [](uint32_t a, uint32_t b, uint32_t& p) { return ShiftReg(3, a, b, p); }},
    {"tst", 0x4208, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a & b, p), a; }},
    {"negs", 0x4248, [](uint32_t, uint32_t b, uint32_t& p) { return SubWithFlags(p, 0, b, 1, true); }},
    {"cmp reg", 0x4288, [](uint32_t a, uint32_t b, uint32_t& p) { return SubWithFlags(p, a, b, 1, true), a; }},
    {"cmn reg", 0x42C8, [](uint32_t a, uint32_t b, uint32_t& p) { return AddWithFlags(p, a, b, 0, true), a; }},
    {"orrs", 0x4308, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a | b, p); }},
    {"muls", 0x4348, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a * b, p); }},
    {"bics", 0x4388, [](uint32_t a, uint32_t b, uint32_t& p) { return Logical(a & ~b, p); }},
    {"mvns", 0x43C8, [](uint32_t, uint32_t b, uint32_t& p) { return Logical(~b, p); }},
    {"cmp r8, r9", 0x45C8, [](uint32_t a, uint32_t b, uint32_t& p) { return SubWithFlags(p, a, b, 1, true), a; }},
};
}  // namespace

TEST_F(GBAThumb, ConditionsAfterEveryFlagSettingFormInOneSliceAndInSteps) {
  const uint32_t kValues[] = {0, 1, 32, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
  for (const FlagForm& form : kFlagForms) {
    for (uint32_t at : {IWRAM + 0x400, ROM + 0x400}) {
      // The buffer on in ROM (ThumbFast's build with it); IWRAM runs the other.
      GBA_MemWrite16(0x04000204, at == ROM + 0x400 ? 0x4317 : 0);
      std::vector<uint16_t> code;
      auto probes = [&] {
        for (uint16_t k = 0; k < 14; k++) {
          code.push_back(0x4436);                           // add r6, r6
          code.push_back((uint16_t)(0xD000 | (k ^ 1) << 8));  // b<not k> over the next
          code.push_back(0x443E);                           // add r6, r7
        }
      };
      probes();
      code.push_back(form.opcode);
      probes();
      const uint32_t spin = at + 2 * (uint32_t)code.size();
      code.push_back(0x8025);  // strh r5, [r4]: IE, which ends the slice
      code.push_back(0xE7FE);  // b .
      for (size_t i = 0; i < code.size(); i++) GBA_MemPoke16(at + 2 * (uint32_t)i, code[i]);
      for (uint32_t a : kValues) {
        for (uint32_t b : kValues) {
          for (uint32_t nzcv = 0; nzcv < 16; nzcv++) {
            uint32_t p = nzcv << 28, mask = 0;
            for (uint32_t k = 0; k < 14; k++) mask = mask * 2 + ConditionPassed(k, p);
            const uint32_t r0 = form.reference(a, b, p);
            for (uint32_t k = 0; k < 14; k++) mask = mask * 2 + ConditionPassed(k, p);
            for (int mode = 0; mode < 3; mode++) {  // one slice, single steps, an interrupt
              SCOPED_TRACE(std::string(form.name) + " at " + std::to_string(at) + " a=" + std::to_string(a) +
                           " b=" + std::to_string(b) + " nzcv=" + std::to_string(nzcv) + " mode " +
                           std::to_string(mode));
              GBA_Prefetch = {};
              Thumb(at, {});
              Sequential(false);
              Cpu().CPSR = (Cpu().CPSR & 0x0FFFFFFFu & ~GBA_CPSR_I) | nzcv << 28;
              for (int i = 0; i < 15; i++) Cpu().R[i] = 0;
              Cpu().R[0] = Cpu().R[8] = a;
              Cpu().R[1] = Cpu().R[9] = b;
              Cpu().R[2] = b ^ 0x5A5A5A5A;
              Cpu().R[4] = 0x04000200;
              Cpu().R[5] = mode == 2 ? 1 : 0;  // the interrupt enabled (pending in IF)
              Cpu().R[7] = 1;
              GBA_IOReg(GBA_IO_IE) = 0;
              GBA_IOReg(GBA_IO_IF) = 1;
              GBA_IOReg(GBA_IO_IME) = 1;
              if (mode == 1) {
                for (int i = 0; i < 200 && Cpu().R[15] != spin; i++) Step();
              } else {
                GBA_CPUExitRequest = false;
                GBA_Execute(100000);
              }
              if (mode == 2) {
                ASSERT_EQ(Cpu().R[15], spin + 2);  // the store ended the slice
                ASSERT_TRUE(GBA_InterruptCheck());
                EXPECT_EQ(Cpu().SPSR >> 28, p >> 28);
                continue;
              }
              EXPECT_EQ(Cpu().R[6], mask);
              EXPECT_EQ(FlagsNow(), p >> 28);
              EXPECT_EQ(Cpu().R[0], r0);
              if (HasFailure()) return;
            }
          }
        }
      }
    }
  }
}

// A store that asks the run loop to look (IE) ends the slice after it, with the
// clocks left returned.
TEST_F(GBAThumb, StoreThatNeedsTheRunLoopEndsTheSlice) {
  Thumb(IWRAM + 0x100, {0x8001, 0x46C0, 0x46C0, 0xE7FE});  // strh r1, [r0]; mov r8, r8
  Cpu().R[0] = 0x04000200;
  Cpu().R[1] = 1;
  // IE = 1 with the flag pending and IME on: the interrupt can be taken at once.
  GBA_IOReg(GBA_IO_IF) = 1;
  GBA_IOReg(GBA_IO_IME) = 1;
  Cpu().CPSR &= ~GBA_CPSR_I;
  const int left = GBA_Execute(1000);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x102);
  EXPECT_EQ(left, 1000 - 2);  // 1N code + 1N I/O
  EXPECT_FALSE(GBA_CPUExitRequest);
}

}  // namespace

namespace {

// IWRAM repeats every 32 KB: code that runs on across a mirror's end, or jumps into
// another mirror, executes the same memory.
TEST_F(GBAThumb, CodeRunsOnIntoTheNextMirror) {
  GBA_MemPoke16(IWRAM + 0x7FFC, 0x2001);  // movs r0, #1
  GBA_MemPoke16(IWRAM + 0x7FFE, 0x2102);  // movs r1, #2
  GBA_MemPoke16(IWRAM + 0x0000, 0x2203);  // movs r2, #3 (at 0x03008000)
  GBA_MemPoke16(IWRAM + 0x0002, 0x4718);  // bx r3
  GBA_MemPoke16(IWRAM + 0x0200, 0x2405);  // movs r4, #5 (at 0x03010200)
  GBA_MemPoke16(IWRAM + 0x0202, 0xE7FE);  // b .
  Thumb(IWRAM + 0x7FFC, {});
  Cpu().R[3] = IWRAM + 0x10201;
  GBA_Execute(200);
  EXPECT_EQ(Cpu().R[0], 1u);
  EXPECT_EQ(Cpu().R[1], 2u);
  EXPECT_EQ(Cpu().R[2], 3u);
  EXPECT_EQ(Cpu().R[4], 5u);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x10202);
}

}  // namespace

namespace {

// A jump's refill is charged in the target's region (N at the target, S after it),
// also when the target is the first halfword of a region; the jump's own fetch is the
// code's. EWRAM 3 clocks a halfword, IWRAM 1; the stack and r0's words are in IWRAM.
TEST_F(GBAThumb, JumpRefillIsChargedInTheTargetsRegion) {
  struct {
    const char* name;
    uint16_t opcode;
    int clocks;
  } cases[] = {
      {"bx r0", 0x4700, 3 + 1 + 1},
      {"mov pc, r0", 0x4687, 3 + 1 + 1},
      {"pop {pc}", 0xBD00, 3 + 1 + 1 + 1 + 1},
      {"ldmia r0!, {} loads pc", 0xC800, 3 + 1 + 1 + 1 + 1},
  };
  for (const auto& c : cases) {
    Thumb(EWRAM + 0x100, {c.opcode});
    Sequential(true);
    Cpu().R[0] = IWRAM + 0x400;
    Cpu().R[13] = IWRAM + 0x400;
    GBA_MemPoke32(IWRAM + 0x400, IWRAM + 1);
    if (c.opcode == 0x4700 || c.opcode == 0x4687) Cpu().R[0] = IWRAM + 1;
    EXPECT_EQ(Step(), c.clocks) << c.name;
    EXPECT_EQ(Cpu().R[15], IWRAM) << c.name;
    EXPECT_EQ(Cpu().ThumbState, 1) << c.name;
  }
}

}  // namespace

namespace {

// Code is charged the same whether it runs in one slice or one instruction a slice: a
// slice that ends after a jump leaves the target's fetch in sequence (the refill was
// charged), one that ends after a cartridge data access leaves it a first access. ROM
// code, 5 clocks N and 3 S; the stack is in IWRAM; the run ends at R15 = end.
TEST_F(GBAThumb, ChargesDoNotDependOnWhereSlicesEnd) {
  const uint16_t nop = 0x46C0;  // mov r8, r8
  struct {
    const char* name;
    uint16_t first;
    uint32_t r0;
    uint32_t end;
    int clocks;
  } cases[] = {
      {"b over a halfword: 11, S, S", 0xE000, 0, ROM + 0x108, 11 + 3 + 3},
      {"mov pc to a 128 KB block start: 11, S, S", 0x4687, ROM + 0x20000, ROM + 0x20004, 11 + 3 + 3},
      {"pop {pc}: 13, S, S", 0xBD00, 0, ROM + 0x20004, 13 + 3 + 3},
      {"ldrb from ROM: 11, N, S", 0x7808, 0, ROM + 0x106, 11 + 5 + 3},
  };
  rom.resize(0x20100);
  Load();
  for (const auto& c : cases) {
    int sliced = 0, steps = 0;
    for (int whole = 0; whole < 2; whole++) {
      Thumb(ROM + 0x20000, {nop, nop, nop});
      Thumb(ROM + 0x100, {c.first, nop, nop, nop, nop});
      Sequential(true);
      Cpu().R[0] = c.r0;
      Cpu().R[1] = ROM + 0x800;
      Cpu().R[13] = IWRAM + 0x400;
      GBA_MemPoke32(IWRAM + 0x400, ROM + 0x20001);
      if (whole) {
        EXPECT_EQ(GBA_Execute(c.clocks), 0) << c.name;
      } else {
        while (Cpu().R[15] != c.end && steps++ < 10) sliced += Step();
        EXPECT_EQ(sliced, c.clocks) << c.name;
      }
      EXPECT_EQ(Cpu().R[15], c.end) << c.name;
    }
  }
}

}  // namespace

namespace {

// A store that writes WAITCNT pays its own fetch at the old wait states (the opcode was
// fetched before the write); the next instruction is fetched at the new ones. ROM code:
// N 5 at WAITCNT 0; 0x0014 makes ROM S 2.
TEST_F(GBAThumb, StoreToWaitcntPaysItsOwnFetchAtTheOldWaitStates) {
  const struct {
    const char* name;
    uint16_t opcode;
  } cases[] = {
      {"str", 0x6001},    // str r1, [r0]
      {"strh", 0x8001},   // strh r1, [r0]
      {"stmia", 0xC002},  // stmia r0!, {r1}
      {"push", 0xB402},   // push {r1}
  };
  for (const auto& c : cases) {
    GBA_MemWrite16(0x04000204, 0);
    Thumb(ROM + 0x100, {c.opcode, 0x46C0});
    Sequential(true);
    Cpu().R[0] = 0x04000204;
    Cpu().R[1] = 0x0014;
    Cpu().R[13] = 0x04000208;
    EXPECT_EQ(Step(), 5 + 1) << c.name;
    EXPECT_EQ(GBA_MemRead16(0x04000204), 0x0014u) << c.name;
    EXPECT_EQ(Step(), 2) << c.name;
  }
}

}  // namespace
