// ARM-state instructions: results, flags, the barrel shifter, loads and stores with
// write-back, block transfers, PSR transfers, exceptions and the clock charges.
#include <bit>
#include <string>
#include <vector>

#include "gba/cpu_alu.h"
#include "gba_fixture.h"
#include "shell/console.h"

namespace {

class GBAArm : public GBAMachine {};

struct DataCase {
  const char* name;
  uint32_t opcode;
  uint32_t r1, r2;
  uint32_t nzcv_in;
  uint32_t r0;
  uint32_t nzcv_out;
};

// N=8 Z=4 C=2 V=1
const DataCase kDataCases[] = {
    {"movs lsl #0 keeps C", 0xE1B00001, 0x80000000, 0, 0x2, 0x80000000, 0xA},
    {"lsrs #32", 0xE1B00021, 0x80000001, 0, 0x0, 0, 0x6},
    {"asrs #32", 0xE1B00041, 0x80000000, 0, 0x0, 0xFFFFFFFF, 0xA},
    {"rrxs", 0xE1B00061, 0x00000003, 0, 0x2, 0x80000001, 0xA},
    {"lsls by register 0", 0xE1B00211, 0x00000001, 0, 0x2, 0x00000001, 0x2},
    {"lsls by register 32", 0xE1B00211, 0x00000001, 32, 0x0, 0, 0x6},
    {"lsls by register 33", 0xE1B00211, 0x00000001, 33, 0x2, 0, 0x4},
    {"rors by register 32", 0xE1B00271, 0x80000000, 32, 0x0, 0x80000000, 0xA},
    {"adcs carry in and out", 0xE0B10002, 0xFFFFFFFF, 0, 0x2, 0, 0x6},
    {"sbcs borrows without C", 0xE0D10002, 0, 0, 0x0, 0xFFFFFFFF, 0x8},
    {"rscs", 0xE0F10002, 1, 0, 0x2, 0xFFFFFFFF, 0x8},
    {"adds signed overflow", 0xE0910002, 0x7FFFFFFF, 1, 0x0, 0x80000000, 0x9},
    {"subs signed overflow", 0xE0510002, 0x80000000, 1, 0x0, 0x7FFFFFFF, 0x3},
    {"movs rotated immediate sets C from bit 31", 0xE3B00102, 0, 0, 0x1, 0x80000000, 0xB},
};

TEST_F(GBAArm, DataProcessingResultsAndFlags) {
  for (const DataCase& c : kDataCases) {
    Arm(IWRAM, {c.opcode});
    Cpu().R[0] = 0x5555;
    Cpu().R[1] = c.r1;
    Cpu().R[2] = c.r2;
    Flags(c.nzcv_in);
    Step();
    EXPECT_EQ(Cpu().R[0], c.r0) << c.name;
    EXPECT_EQ(FlagsNow(), c.nzcv_out) << c.name;
    EXPECT_EQ(Cpu().R[15], IWRAM + 4) << c.name;
  }
}

TEST_F(GBAArm, ProgramCounterOperandOffsets) {
  Arm(IWRAM, {0xE28F0000});  // add r0, pc, #0
  Step();
  EXPECT_EQ(Cpu().R[0], IWRAM + 8);
  Arm(IWRAM, {0xE08F0211});  // add r0, pc, r1, lsl r2
  Cpu().R[1] = 0;
  Cpu().R[2] = 0;
  Step();
  EXPECT_EQ(Cpu().R[0], IWRAM + 12);
}

TEST_F(GBAArm, ExceptionReturnInSystemModeUsesLeftOverSpsr) {
  // MOVS PC, R14 in System mode copies the SPSR the last privileged mode left.
  Arm(IWRAM, {0xE1B0F00E});
  Cpu().SPSR = GBA_MODE_USER | 0x40000000;
  Cpu().R[14] = IWRAM + 0x101;  // an odd value is aligned
  Step();
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_USER);
  EXPECT_EQ(Cpu().CPSR, (uint32_t)GBA_MODE_USER | 0x40000000);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x100);
}

TEST_F(GBAArm, ExceptionReturnToThumb) {
  Arm(IWRAM, {0xE1B0F00E});
  GBA_CPUChangeMode(GBA_MODE_IRQ);
  Cpu().CPSR = 0x92;
  Cpu().SPSR = GBA_MODE_SYSTEM | GBA_CPSR_T;
  Cpu().R[14] = IWRAM + 0x203;
  Step();
  EXPECT_EQ(Cpu().ThumbState, 1);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x202);
}

TEST_F(GBAArm, CompareWithPcDestinationCopiesSpsrWithoutJumping) {
  Arm(IWRAM, {0xE15FF000});  // cmp pc, r0 with the Rd field = 15
  GBA_CPUChangeMode(GBA_MODE_FIQ);
  Cpu().CPSR = GBA_MODE_FIQ;
  Cpu().SPSR = GBA_MODE_SYSTEM;
  Cpu().R[8] = 64;  // FIQ's own R8
  Step();
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[8], 0u);  // the User/System bank's R8
  EXPECT_EQ(Cpu().R[15], IWRAM + 4);
}

TEST_F(GBAArm, MsrControlFieldSwitchesBankAndReturnsToRunLoop) {
  GBA_CPUChangeMode(GBA_MODE_SUPERVISOR);
  Cpu().CPSR = GBA_MODE_SUPERVISOR;
  Cpu().R[13] = 0x1234;
  Arm(IWRAM, {0xE321F01F, 0xE3A00007});  // msr cpsr_c, #0x1f; mov r0, #7
  Cpu().R[0] = 0;
  GBA_CPUExitRequest = false;
  EXPECT_EQ(GBA_Execute(100), 99);  // stopped before the second instruction
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
  EXPECT_EQ(Cpu().R[13], 0x03007F00u);
  EXPECT_EQ(Cpu().R[0], 0u);
  EXPECT_EQ(Cpu().SVCBank[0], 0x1234u);
}

TEST_F(GBAArm, MsrInUserModeWritesOnlyTheFlags) {
  GBA_CPUChangeMode(GBA_MODE_USER);
  Cpu().CPSR = GBA_MODE_USER;
  Arm(IWRAM, {0xE12FF001});  // msr cpsr_fsxc, r1
  Cpu().R[1] = 0xF00000DF;
  Step();
  EXPECT_EQ(Cpu().CPSR, 0xF0000000u | GBA_MODE_USER);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_USER);
  EXPECT_FALSE(GBA_CPUExitRequest);
}

TEST_F(GBAArm, MrsSpsrInSystemModeChangesNothingAndTellsTheUser) {
  Config.debug_msg_enable = 1;
  Arm(IWRAM, {0xE14F0000});  // mrs r0, spsr
  Cpu().R[0] = 0xCAFE;
  testing::internal::CaptureStderr();
  Step();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Cpu().R[0], 0xCAFEu);
  EXPECT_NE(out.find("mrs Rd,spsr -- in user/system mode.\npc = 0x03000000"), std::string::npos) << out;
  EXPECT_TRUE(GBA_CPUExitRequest);
}

TEST_F(GBAArm, HalfwordAndSignedLoads) {
  GBA_MemWrite16(EWRAM, 0xBBAA);
  GBA_MemWrite16(EWRAM + 2, 0x80FF);
  Cpu().R[1] = EWRAM + 1;
  Arm(IWRAM, {0xE1D100B0});  // ldrh r0, [r1] at an odd address
  Step();
  EXPECT_EQ(Cpu().R[0], 0xAA0000BBu);
  Arm(IWRAM, {0xE1D100F0});  // ldrsh r0, [r1] at an odd address: the byte, signed
  Step();
  EXPECT_EQ(Cpu().R[0], 0xFFFFFFBBu);
  Cpu().R[1] = EWRAM + 2;
  Arm(IWRAM, {0xE1D100F0});
  Step();
  EXPECT_EQ(Cpu().R[0], 0xFFFF80FFu);
  Cpu().R[1] = EWRAM + 3;
  Arm(IWRAM, {0xE1D100D0});  // ldrsb
  Step();
  EXPECT_EQ(Cpu().R[0], 0xFFFFFF80u);
}

TEST_F(GBAArm, LoadIntoItsOwnBaseKeepsTheLoadedValue) {
  GBA_MemWrite32(EWRAM, 0x11223344);
  Cpu().R[0] = EWRAM;
  Arm(IWRAM, {0xE4900004});  // ldr r0, [r0], #4
  Step();
  EXPECT_EQ(Cpu().R[0], 0x11223344u);
}

TEST_F(GBAArm, StoreHalfwordWithWriteBackStoresTheOldBase) {
  Cpu().R[0] = EWRAM + 0x10;
  Arm(IWRAM, {0xE1E000B4});  // strh r0, [r0, #4]!
  Step();
  EXPECT_EQ(GBA_MemRead16(EWRAM + 0x14), 0x0010u);
  EXPECT_EQ(Cpu().R[0], EWRAM + 0x14);
}

// Each shift of a register offset, by an amount and by 0 (LSR #32, ASR #32, RRX).
TEST_F(GBAArm, RegisterOffsetShiftOfZeroFollowsTheShifter) {
  struct {
    const char* name;
    uint32_t opcode;  // ldr r0, [r1, r2, shift]
    uint32_t r1, r2;
    bool carry;
    uint32_t address;
  } cases[] = {
      {"lsl #2", 0xE7910102, EWRAM + 0x100, 1, false, EWRAM + 0x104},
      {"lsl #0", 0xE7910002, EWRAM + 0x100, 8, false, EWRAM + 0x108},
      {"lsr #1", 0xE79100A2, EWRAM + 0x100, 8, false, EWRAM + 0x104},
      {"lsr #32: offset 0", 0xE7910022, EWRAM + 0x100, 8, false, EWRAM + 0x100},
      {"asr #1", 0xE79100C2, EWRAM + 0x100, 0xFFFFFFF8, false, EWRAM + 0xFC},
      {"asr #32: offset -1, a rotated word", 0xE7910042, EWRAM + 0x100, 0x80000000, false, EWRAM + 0xFF},
      {"ror #4", 0xE7910262, EWRAM + 0x100, 0x80, false, EWRAM + 0x108},
      {"rrx with C clear", 0xE7910062, EWRAM + 0x100, 8, false, EWRAM + 0x104},
      {"rrx with C set", 0xE7910062, EWRAM + 0x100 - 0x80000000u, 8, true, EWRAM + 0x104},
  };
  for (uint32_t i = 0; i < 16; i++) GBA_MemWrite32(EWRAM + 0xF0 + 4 * i, 0xA0 + i);
  for (const auto& c : cases) {
    Cpu().R[1] = c.r1;
    Cpu().R[2] = c.r2;
    Flags(c.carry ? 0x2 : 0);
    Arm(IWRAM, {c.opcode});
    Step();
    EXPECT_EQ(Cpu().R[0], GBA_MemRead32(c.address)) << c.name;
  }
}

// A base write-back into R15 (unpredictable) jumps to the written address when it
// moved R15, and leaves the code running on when it wrote the instruction's own address.
TEST_F(GBAArm, BaseWriteBackIntoPc) {
  struct {
    const char* name;
    uint32_t opcode;
    uint32_t next;
  } cases[] = {
      {"ldr r0, [pc], #4", 0xE49F0004, IWRAM + 0x110},
      {"str r0, [pc], #-8", 0xE40F0008, IWRAM + 0x104},
      {"ldrh r0, [pc], #4", 0xE0DF00B4, IWRAM + 0x110},
      {"strh r0, [pc], #-8", 0xE04F00B8, IWRAM + 0x104},
  };
  for (const auto& c : cases) {
    Arm(IWRAM + 0x100, {c.opcode, 0xE1A00000, 0xE1A00000, 0xE1A00000, 0xE1A00000});
    Step();
    EXPECT_EQ(Cpu().R[15], c.next) << c.name;
  }
}

TEST_F(GBAArm, LoadIntoPcIsAlignedAndStaysInArm) {
  GBA_MemWrite32(EWRAM, IWRAM + 0x43);
  Cpu().R[1] = EWRAM;
  Arm(IWRAM, {0xE591F000});  // ldr pc, [r1]
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x40);
  EXPECT_EQ(Cpu().ThumbState, 0);
}

struct BlockCase {
  const char* name;
  uint32_t opcode;
  uint32_t base_reg;
  uint32_t base_after;  // as an offset from the block's base
  uint32_t reg0, reg1;  // expected R0, R1 afterwards
};

TEST_F(GBAArm, BlockTransfersWithTheBaseInTheList) {
  const uint32_t b = EWRAM + 0x100;
  const BlockCase cases[] = {
      // Loads keep the loaded value in the base.
      {"ldmia r0!, {r0, r1}", 0xE8B00003, 0, 0xAA, 0xAA, 0xBB},
      {"ldmdb r0!, {r0, r1}", 0xE9300003, 0, 0x11, 0x11, 0x22},
      {"ldmib r0!, {r0, r1}", 0xE9B00003, 0, 0xBB, 0xBB, 0xCC},
  };
  for (const BlockCase& c : cases) {
    GBA_MemWrite32(b - 8, 0x11);
    GBA_MemWrite32(b - 4, 0x22);
    GBA_MemWrite32(b, 0xAA);
    GBA_MemWrite32(b + 4, 0xBB);
    GBA_MemWrite32(b + 8, 0xCC);
    Cpu().R[0] = b;
    Cpu().R[1] = 0;
    Arm(IWRAM, {c.opcode});
    Step();
    EXPECT_EQ(Cpu().R[0], c.reg0) << c.name;
    EXPECT_EQ(Cpu().R[1], c.reg1) << c.name;
  }
  // Stores: the old base when it is the lowest register, else the written-back one.
  Cpu().R[0] = b;
  Arm(IWRAM, {0xE8A00001});  // stmia r0!, {r0}
  Step();
  EXPECT_EQ(GBA_MemRead32(b), b);
  EXPECT_EQ(Cpu().R[0], b + 4);
  Cpu().R[0] = b;
  Arm(IWRAM, {0xE9200001});  // stmdb r0!, {r0}
  Step();
  EXPECT_EQ(GBA_MemRead32(b - 4), b);
  EXPECT_EQ(Cpu().R[0], b - 4);
  Cpu().R[0] = 7;
  Cpu().R[1] = b;
  Arm(IWRAM, {0xE8A10003});  // stmia r1!, {r0, r1}
  Step();
  EXPECT_EQ(GBA_MemRead32(b), 7u);
  EXPECT_EQ(GBA_MemRead32(b + 4), b + 8);
}

TEST_F(GBAArm, EmptyListTransfersPcAndMovesTheBaseBy0x40) {
  const uint32_t b = EWRAM + 0x100;
  Cpu().R[0] = b;
  Arm(IWRAM, {0xE8A00000});  // stmia r0!, {}
  Step();
  EXPECT_EQ(GBA_MemRead32(b), IWRAM + 12);
  EXPECT_EQ(Cpu().R[0], b + 0x40);
  GBA_MemWrite32(b, IWRAM + 0x80);
  Cpu().R[0] = b;
  Arm(IWRAM, {0xE8B00000});  // ldmia r0!, {}
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x80);
  EXPECT_EQ(Cpu().R[0], b + 0x40);
  Cpu().R[0] = b;
  Arm(IWRAM, {0xE9200000});  // stmdb r0!, {}
  Step();
  EXPECT_EQ(Cpu().R[0], b - 0x40);
  EXPECT_EQ(GBA_MemRead32(b - 0x40), IWRAM + 12);
}

TEST_F(GBAArm, StmWithSBitStoresTheUserBank) {
  GBA_CPUChangeMode(GBA_MODE_IRQ);
  Cpu().CPSR = 0x92;
  Cpu().R[13] = 0xAAAA;        // IRQ's R13
  Cpu().UserBank[5] = 0x5555;  // User R13
  Cpu().R[0] = EWRAM;
  Arm(IWRAM, {0xE8C02000});  // stmia r0, {r13}^
  Step();
  EXPECT_EQ(GBA_MemRead32(EWRAM), 0x5555u);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_IRQ);
  EXPECT_EQ(Cpu().R[13], 0xAAAAu);
}

TEST_F(GBAArm, MultipliesAndSwaps) {
  Cpu().R[2] = 0xFFFFFFFE;  // -2
  Cpu().R[3] = 3;
  Arm(IWRAM, {0xE0810392});  // umull r0, r1, r2, r3
  Step();
  EXPECT_EQ(Cpu().R[1], 2u);
  EXPECT_EQ(Cpu().R[0], 0xFFFFFFFAu);
  Arm(IWRAM, {0xE0C10392});  // smull
  Step();
  EXPECT_EQ(Cpu().R[1], 0xFFFFFFFFu);
  EXPECT_EQ(Cpu().R[0], 0xFFFFFFFAu);
  Cpu().R[0] = 10;
  Cpu().R[1] = 0;
  Arm(IWRAM, {0xE0E10392});  // smlal: -6 + 10
  Step();
  EXPECT_EQ(Cpu().R[1], 0u);
  EXPECT_EQ(Cpu().R[0], 4u);
  Cpu().R[1] = 0;
  Cpu().R[2] = 0;
  Flags(0x3);
  Arm(IWRAM, {0xE0100291});  // muls r0, r1, r2: Z set, C and V kept
  Step();
  EXPECT_EQ(FlagsNow(), 0x7u);

  GBA_MemWrite32(EWRAM, 0x12345678);
  Cpu().R[1] = 0xCAFEBABE;
  Cpu().R[2] = EWRAM;
  Arm(IWRAM, {0xE1020091});  // swp r0, r1, [r2]
  Step();
  EXPECT_EQ(Cpu().R[0], 0x12345678u);
  EXPECT_EQ(GBA_MemRead32(EWRAM), 0xCAFEBABEu);
  Arm(IWRAM, {0xE1420091});  // swpb r0, r1, [r2]
  Step();
  EXPECT_EQ(Cpu().R[0], 0xBEu);
  EXPECT_EQ(GBA_MemRead32(EWRAM), 0xCAFEBABEu);
}

TEST_F(GBAArm, BranchesAndExchange) {
  Arm(IWRAM, {0xEB00003E});  // bl .+0x100
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x100);
  EXPECT_EQ(Cpu().R[14], IWRAM + 4);
  Cpu().R[0] = IWRAM + 0x201;
  Arm(IWRAM, {0xE12FFF10});  // bx r0
  Step();
  EXPECT_EQ(Cpu().ThumbState, 1);
  EXPECT_TRUE(Cpu().CPSR & GBA_CPSR_T);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x200);
  Cpu().R[0] = IWRAM + 0x302;
  Arm(IWRAM, {0xE12FFF10});
  Step();
  EXPECT_EQ(Cpu().ThumbState, 0);
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x300);
  EXPECT_FALSE(GBA_IdleLoopReached());
  Arm(IWRAM, {0xEAFFFFFE});  // b .
  Step();
  EXPECT_TRUE(GBA_IdleLoopReached());
}

TEST_F(GBAArm, DataProcessingWriteOfPcIsAligned) {
  Cpu().R[0] = IWRAM + 0x81;
  Arm(IWRAM, {0xE1A0F000});  // mov pc, r0
  Step();
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x80);
}

TEST_F(GBAArm, SoftwareInterruptsWithoutBios) {
  // IntrWait and VBlankIntrWait run the built-in BIOS program.
  Cpu().CPSR = GBA_MODE_SYSTEM | 0x40000000;
  Arm(ROM + 0x100, {0xEF050000});  // swi 0x05
  Step();
  EXPECT_EQ(Cpu().R[0], 1u);
  EXPECT_EQ(Cpu().R[1], 1u);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SUPERVISOR);
  EXPECT_EQ(Cpu().CPSR & 0xFF, 0x93u);
  EXPECT_EQ(Cpu().SPSR, (uint32_t)GBA_MODE_SYSTEM | 0x40000000);
  EXPECT_EQ(Cpu().R[14], ROM + 0x104);
  EXPECT_EQ(Cpu().R[15], 0x08u);
  // Everything else is carried out at once for 50 clocks.
  GBA_CPUChangeMode(GBA_MODE_SYSTEM);
  Cpu().CPSR = GBA_MODE_SYSTEM;
  Cpu().R[0] = 100;
  Cpu().R[1] = 7;
  Arm(ROM + 0x200, {0xEF060000});  // swi 0x06: Div
  EXPECT_EQ(Step(), GBA_SWI_HLE_CLOCKS);
  EXPECT_EQ(Cpu().R[0], 14u);
  EXPECT_EQ(Cpu().R[15], ROM + 0x204);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SYSTEM);
}

TEST_F(GBAArm, StallsAndUndefinedInstructions) {
  Arm(IWRAM, {0xE1200070});  // bkpt: stays on itself
  EXPECT_EQ(Step(), GBA_STALL_CLOCKS);
  EXPECT_EQ(Cpu().R[15], IWRAM);
  Arm(IWRAM, {0xE7F000F0});  // class 011 with bit 4 set
  Step();
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_UNDEFINED);
  EXPECT_EQ(Cpu().R[14], IWRAM + 4);
  EXPECT_EQ(Cpu().R[15], 0x04u);
  EXPECT_TRUE(GBA_CPUExitRequest);
}

// Clock charges with WAITCNT = 0.
// Several instructions in one slice keep the sequence rules of single steps: the
// cartridge's first access at a 128 KB block start, and after a data access to it.
TEST_F(GBAArm, SequenceRulesHoldWithinASlice) {
  const uint32_t nop = 0xE1A00000, ldr = 0xE5910000;  // mov r0, r0; ldr r0, [r1]
  struct {
    const char* name;
    uint32_t at, r1;
    uint32_t first;
    int budget;  // the clocks of three instructions
  } cases[] = {
      {"across a block start: S, N, S", ROM + 0x1FFFC, 0, nop, 6 + 8 + 6},
      {"after a load from ROM: ldr, N, S", ROM + 0x100, ROM + 0x800, ldr, 17 + 8 + 6},
      {"after a load from EWRAM: ldr, S, S", ROM + 0x100, EWRAM, ldr, 15 + 6 + 6},
      {"IWRAM code loading from ROM", IWRAM + 0x100, ROM + 0x800, ldr, 1 + 8 + 1 + 1 + 1},
  };
  for (const auto& c : cases) {
    Arm(c.at, {c.first, nop, nop, nop, nop});
    Sequential(true);
    Cpu().R[1] = c.r1;
    EXPECT_EQ(GBA_Execute(c.budget), 0) << c.name;
    EXPECT_EQ(Cpu().R[15], c.at + 12) << c.name;
  }
}

TEST_F(GBAArm, ClockCharges) {
  struct {
    const char* name;
    uint32_t at;
    bool sequential;
    uint32_t opcode;
    int clocks;
  } cases[] = {
      {"failed condition in IWRAM", IWRAM, true, 0x03A00000, 1},
      {"failed condition in ROM, non-sequential", ROM, false, 0x03A00000, 8},
      {"failed condition in ROM, sequential", ROM, true, 0x03A00000, 6},
      {"cmp r0, #1 charges its fetch", IWRAM, true, 0xE3500001, 1},
      {"cmp r0, r1", IWRAM, true, 0xE1500001, 1},
      // With the prefetch buffer off, a load's fetch from ROM is a first access: 8 + 6 + 1.
      {"ldr from EWRAM, fetched sequentially in ROM", ROM, true, 0xE5910000, 15},
      {"branch in IWRAM", IWRAM, true, 0xEA000000, 3},
      {"mul with a 17-bit multiplier", IWRAM, true, 0xE0000291, 4},
  };
  for (const auto& c : cases) {
    Arm(c.at + 0x100, {c.opcode});
    Sequential(c.sequential);
    Flags(0);
    Cpu().R[1] = EWRAM;
    Cpu().R[2] = 0x12345;
    EXPECT_EQ(Step(), c.clocks) << c.name;
  }
}

// A store from code in RAM into the two words already fetched after it leaves them to
// execute as they were, to its last byte; the word after them executes as stored.
TEST_F(GBAArm, StoresIntoTheFetchedWordsKeepWhatExecutes) {
  struct {
    const char* name;
    uint32_t opcode;  // stores r2 at r1 + offset; r1 = the store's own address
    uint32_t value;
    int reg;  // the register the word it reaches sets to 1 as fetched
    uint32_t result;
  } cases[] = {
      {"strb at the next word", 0xE5C12004, 7, 3, 1},
      {"strb at the second word", 0xE5C12008, 7, 4, 1},
      {"strb at the second word's last byte", 0xE5C1200B, 0x03, 4, 1},  // would be moveq
      {"strb at the third word", 0xE5C1200C, 7, 5, 7},
      {"strb at the third word's last byte", 0xE5C1200F, 0x03, 5, 0},
      {"strh at the second word", 0xE1C120BA, 0x0300, 4, 1},
      {"str at the second word", 0xE5812008, 0xE3A04007, 4, 1},
      {"str at the third word", 0xE581200C, 0xE3A05007, 5, 7},
  };
  for (const auto& c : cases) {
    // mov r3, #1; mov r4, #1; mov r5, #1; b .
    Arm(IWRAM + 0x100, {c.opcode, 0xE3A03001, 0xE3A04001, 0xE3A05001, 0xEAFFFFFE});
    Sequential(true);
    Flags(0);  // Z clear: a moveq does not execute
    Cpu().R[1] = IWRAM + 0x100;
    Cpu().R[2] = c.value;
    Cpu().R[3] = Cpu().R[4] = Cpu().R[5] = 0;
    GBA_CPUExitRequest = false;
    GBA_Execute(40);
    EXPECT_EQ(Cpu().R[15], IWRAM + 0x110) << c.name;
    EXPECT_EQ(Cpu().R[c.reg], c.result) << c.name;
  }
}

// Work RAM is taken in line; every other area through the full accessors. Both give
// the same values, write-backs and access counts (VRAM has no quirk for these widths).
// A block that runs from one area into another takes the full accessors throughout.
TEST_F(GBAArm, TransfersGiveTheSameInWorkRamAndElsewhere) {
  struct {
    const char* name;
    uint32_t opcode;  // r0 = destination, r1 = base + at, r2 = value to store
    uint32_t at;
  } cases[] = {
      {"ldrh at an odd address", 0xE1D100B0, 1}, {"ldrsh at an odd address", 0xE1D100F0, 1},
      {"ldrsh", 0xE1D100F0, 2},                  {"ldrsb", 0xE1D100D0, 3},
      {"ldrb", 0xE5D10000, 3},                   {"ldr misaligned", 0xE5910000, 1},
      {"ldr with post-index write-back", 0xE4910004, 4},
      {"strh", 0xE1C120B0, 2},                   {"str with pre-index write-back", 0xE5A12004, 0},
      {"ldmia r1!, {r0, r3}", 0xE8B10009, 0},    {"stmdb r1!, {r2, r3}", 0xE921000C, 8},
  };
  struct Outcome {
    uint32_t r0, r1, r3, words[3], reads, effects;
  };
  auto run = [&](uint32_t base, uint32_t opcode, uint32_t at) {
    GBA_MemWrite32(base, 0x11223344);
    GBA_MemWrite32(base + 4, 0x8899AABB);
    GBA_MemWrite32(base + 8, 0x55667788);
    Cpu().R[0] = 0;
    Cpu().R[1] = base + at;
    Cpu().R[2] = 0xCAFEF00D;
    Cpu().R[3] = 0x0BADBEEF;
    Arm(IWRAM + 0x100, {opcode});
    const uint32_t reads = GBA_MemReads, effects = GBA_MemEffects;
    Step();
    return Outcome{Cpu().R[0],
                   Cpu().R[1] - base,
                   Cpu().R[3],
                   {GBA_MemRead32(base), GBA_MemRead32(base + 4), GBA_MemRead32(base + 8)},
                   GBA_MemReads - reads,
                   GBA_MemEffects - effects};
  };
  for (const auto& c : cases) {
    const Outcome ram = run(EWRAM + 0x200, c.opcode, c.at), vram = run(0x06000200, c.opcode, c.at);
    EXPECT_EQ(ram.r0, vram.r0) << c.name;
    EXPECT_EQ(ram.r1, vram.r1) << c.name;
    EXPECT_EQ(ram.r3, vram.r3) << c.name;
    for (int i = 0; i < 3; i++) EXPECT_EQ(ram.words[i], vram.words[i]) << c.name << " word " << i;
    EXPECT_EQ(ram.reads, vram.reads) << c.name;
    EXPECT_EQ(ram.effects, vram.effects) << c.name;
  }
}

// Loads from the cartridge ROM, from ARM code in IWRAM and in the cartridge itself
// (prefetch buffer off): the values, write-backs, read counts and clocks of each, the
// next fetch a first access after it (a slice that stops right after the load leaves
// it so), and the same in one slice as in single steps. The GPIO window, the EEPROM's
// region and LDRSB take the full accessors: guards. WAITCNT 0: WS0 words
// N 8 and S 6, halfwords N 5; WS1 words N 10, WS2 14.
TEST_F(GBAArm, CartridgeLoadsAreChargedAlikeInOneSliceAndInSteps) {
  enum Kind { WORD, BYTE, HALF, SIGNED_BYTE };
  const struct {
    const char* name;
    uint32_t opcode;  // r0 = loaded, r1 = base, r2 = 1
    uint32_t base;
    Kind kind;
    uint32_t address;  // of the data
    uint32_t r1;       // after
    int data;          // the data access's clocks
  } cases[] = {
      {"ldr", 0xE5910000, ROM + 0x800, WORD, ROM + 0x800, ROM + 0x800, 8},
      {"ldr misaligned", 0xE5910000, ROM + 0x803, WORD, ROM + 0x803, ROM + 0x803, 8},
      {"ldr post-indexed", 0xE4910004, ROM + 0x808, WORD, ROM + 0x808, ROM + 0x80C, 8},
      {"ldr register offset, pre-indexed with write-back", 0xE7B10102, ROM + 0x800, WORD, ROM + 0x804,
       ROM + 0x804, 8},
      {"ldrb", 0xE5D10003, ROM + 0x800, BYTE, ROM + 0x803, ROM + 0x800, 5},
      {"ldrb register offset", 0xE7D10002, ROM + 0x810, BYTE, ROM + 0x811, ROM + 0x810, 5},
      {"ldrh", 0xE1D100B2, ROM + 0x800, HALF, ROM + 0x802, ROM + 0x800, 5},
      {"ldrh at an odd address", 0xE1D100B1, ROM + 0x800, HALF, ROM + 0x801, ROM + 0x800, 5},
      {"ldr from WS1's mirror", 0xE5910000, 0x0A000820, WORD, ROM + 0x820, 0x0A000820, 10},
      {"ldr from the last word of the 32 MB", 0xE5910000, 0x09FFFFFC, WORD, 0x09FFFFFC, 0x09FFFFFC, 8},
      {"ldrb from the last byte of the 32 MB", 0xE5D10000, 0x09FFFFFF, BYTE, 0x09FFFFFF, 0x09FFFFFF, 5},
      {"ldr from the GPIO window (full accessor)", 0xE5910000, ROM + 0xC4, WORD, ROM + 0xC4, ROM + 0xC4, 8},
      {"ldr from WS2's second 16 MB, the EEPROM's region (full accessor)", 0xE5910000, 0x0D000840, WORD,
       0x0D000840, 0x0D000840, 14},
      {"ldrsb (full accessor)", 0xE1D100D3, ROM + 0x800, SIGNED_BYTE, ROM + 0x803, ROM + 0x800, 5},
  };
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 7 + 0x85);
  Load();
  auto byte_at = [&](uint32_t a) -> uint32_t {
    const uint32_t o = a & 0x1FFFFFF;
    return o < rom.size() ? rom[o] : 0;  // zero beyond the image
  };
  auto expected = [&](Kind kind, uint32_t a) -> uint32_t {
    switch (kind) {
      case WORD: {
        const uint32_t w = a & ~3u;
        const uint32_t v = byte_at(w) | byte_at(w + 1) << 8 | byte_at(w + 2) << 16 | byte_at(w + 3) << 24;
        return std::rotr(v, (int)(8 * (a & 3)));
      }
      case BYTE:
        return byte_at(a);
      case HALF: {
        const uint32_t h = byte_at(a & ~1u) | byte_at((a & ~1u) + 1) << 8;
        return std::rotr(h, (int)(8 * (a & 1)));
      }
      default:
        return (uint32_t)(int32_t)(int8_t)byte_at(a);
    }
  };
  const uint32_t nop = 0xE1A00000;
  const struct {
    const char* name;
    uint32_t at;
    int fetch, next, after;  // the load's fetch, the next one's (N), the one after (S)
  } places[] = {{"IWRAM", IWRAM + 0x100, 1, 1, 1}, {"cartridge", ROM + 0x100, 8, 8, 6}};
  for (const auto& where : places) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + " from code in " + where.name;
      const int load = where.fetch + c.data + 1;
      auto start = [&] {
        Arm(where.at, {c.opcode, nop, nop, nop});
        Sequential(true);
        Cpu().R[0] = 0;
        Cpu().R[1] = c.base;
        Cpu().R[2] = 1;
      };
      // Steps: the load alone, its slice stopping right after it.
      start();
      const uint32_t reads = GBA_MemReads;
      GBA_CPUExitRequest = false;
      EXPECT_EQ(GBA_Execute(load), 0) << name;
      EXPECT_EQ(Cpu().R[15], where.at + 4) << name;
      EXPECT_EQ(Cpu().R[0], expected(c.kind, c.address)) << name;
      EXPECT_EQ(Cpu().R[1], c.r1) << name;
      EXPECT_EQ(GBA_MemReads - reads, 1u) << name;
      EXPECT_EQ(Step(), where.next) << name << ": the next fetch is a first access";
      EXPECT_EQ(Step(), where.after) << name;
      const GBA_CPURegisters stepped = Cpu();
      // One slice.
      start();
      GBA_CPUExitRequest = false;
      EXPECT_EQ(GBA_Execute(load + where.next + where.after), 0) << name;
      for (int r = 0; r < 16; r++) EXPECT_EQ(Cpu().R[r], stepped.R[r]) << name << " r" << r;
    }
  }
}

// ARM code in the cartridge with the prefetch buffer on: each opcode fetch takes two
// halfwords from the buffer, which reads ahead while an instruction leaves the bus
// idle. A program of loads from IWRAM and multiplies (the buffer gains, to its eight
// halfwords), a load from the cartridge (its run ends), a jump over one word, a store,
// loads of a halfword and of a literal and a jump back is run one instruction per
// slice and, for every instruction's end, as slices of that budget: each must stop
// after the same instruction with the same registers, clocks and buffer. The clocks
// and the buffer (count/progress/busy/valid) after each of the first instructions are
// those of the per-instruction loop (GBA_PrefetchFetch, GBA_PrefetchAfter), written
// out here. Places: WS0 at 0x4317 (halfwords N 4, S 2); code over a 128 KB block start
// (a first access there; the jump back leaves the window); WS2 at 0x4217 (N 3, S 9),
// where a store's N fetch is shorter than the two halfwords it waited for; a WAITCNT
// write in the run; and jumps out to Thumb and to ARM code in IWRAM and back.
TEST_F(GBAArm, PrefetchBufferCostsInOneSliceAsInSteps) {
  const uint32_t nop = 0xE1A00000, ldr_iwram = 0xE5930000, mul_long = 0xE0000995, add = 0xE0822001;
  auto body = [&](bool waitcnt, uint32_t out) {
    std::vector<uint32_t> code = {ldr_iwram,  ldr_iwram,  ldr_iwram,  // ldr r0, [r3]
                                  mul_long,   mul_long,   mul_long,   // mul r0, r5, r9 (4 internal)
                                  mul_long,   mul_long,   mul_long,  mul_long, mul_long, nop,
                                  0xE08CC511,              // add r12, r12, r1, lsl r5 (through the table)
                                  0xE5941000,              // ldr r1, [r4] (the cartridge)
                                  add,                     // add r2, r2, r1
                                  0xE0000695,              // mul r0, r5, r6
                                  0xEA000000,              // b over the next word
                                  0xE3A02000,              // mov r2, #0 (jumped over)
                                  nop,        0xE5832004,  // str r2, [r3, #4]
                                  0xE1D410B2,              // ldrh r1, [r4, #2]
                                  add};
    const size_t literal_load = code.size();
    code.push_back(0);  // ldr r1, [pc, #...] (the literal below)
    code.push_back(add);
    if (waitcnt) code.push_back(0xE1C780B0);  // strh r8, [r7] (WAITCNT, unchanged)
    code.push_back(nop);
    const int n = (int)code.size();
    if (out)
      code.push_back(0xE12FFF1A);  // bx r10: code in IWRAM, which comes back with bx r11
    else
      code.push_back(0xEA000000 | ((uint32_t)(-(n + 2)) & 0xFFFFFF));  // b to the start
    code.push_back(0x11223344);                                        // the literal
    code[literal_load] = 0xE59F1000 | (uint32_t)(4 * (code.size() - 1 - literal_load - 2));
    return code;
  };
  const struct {
    const char* name;
    uint16_t waitcnt;
    uint32_t at;
    bool write_waitcnt;
    uint32_t out;             // the IWRAM code the run jumps out to (r10), or 0
    std::vector<int> clocks;  // of the first instructions, one after another
    const char* buffer;       // after each of them: count/progress/busy/valid@next - at
  } cases[] = {
      {"WS0",
       0x4317,
       ROM + 0x100,
       false,
       0,
       {8, 5, 4, 6, 6, 6, 6, 6, 6, 6, 6, 2, 3, 9, 6, 7, 12, 4, 7, 7, 6, 11, 6, 4, 14, 6, 5, 4},
       "1/0/6/1@4 1/1/2/1@8 1/1/1/1@12 2/1/1/1@16 3/1/0/1@20 4/1/0/1@24 5/1/0/1@28 "
       "6/1/0/1@32 7/1/0/1@36 8/0/0/1@40 8/0/0/1@44 7/0/0/1@48 6/1/0/1@52 4/1/0/0@56 "
       "0/0/6/1@60 1/1/4/1@64 0/0/1/1@72 0/0/4/1@76 1/1/4/1@80 0/0/1/0@84 0/0/6/1@88 "
       "0/0/4/0@92 0/0/6/1@96 0/0/4/1@100 0/0/4/1@0 1/0/4/1@4 1/1/2/1@8 1/1/1/1@12"},
      {"over a 128 KB block start",
       0x4317,
       ROM + 0x20000 - 16,
       false,
       0,
       {8, 5, 4, 6, 10, 6, 6, 6, 6, 6, 6, 2, 3, 9, 6, 7, 12, 4, 7, 7, 6, 11, 6, 4, 14, 6, 5, 4},
       "1/0/6/1@4 1/1/2/1@8 1/1/1/1@12 2/1/1/1@16 2/0/6/1@20 3/0/0/1@24 4/0/0/1@28 "
       "5/0/0/1@32 6/0/0/1@36 7/0/0/1@40 8/0/0/1@44 7/0/0/1@48 6/1/0/1@52 4/1/0/0@56 "
       "0/0/6/1@60 1/1/4/1@64 0/0/1/1@72 0/0/4/1@76 1/1/4/1@80 0/0/1/0@84 0/0/6/1@88 "
       "0/0/4/0@92 0/0/6/1@96 0/0/4/1@100 0/0/4/1@0 1/0/4/1@4 1/1/2/1@8 1/1/1/1@12"},
      {"WS2 with slow sequential reads",
       0x4217,
       0x0C000100,
       false,
       0,
       {14, 18, 18, 20, 18, 18, 18, 18, 18, 18, 18, 14, 19, 24,
        12, 21, 45, 18, 13, 23, 12, 31, 12, 18, 48, 20, 18, 18},
       "0/2/12/1@4 0/2/16/1@8 0/2/16/1@12 0/4/16/1@16 0/4/14/1@20 0/4/14/1@24 0/4/14/1@28 "
       "0/4/14/1@32 0/4/14/1@36 0/4/14/1@40 0/4/14/1@44 0/0/14/1@48 0/1/18/1@52 0/0/17/0@56 "
       "0/0/12/1@60 0/3/18/1@64 0/0/15/1@72 0/0/18/1@76 0/-5/18/1@80 0/0/18/0@84 0/0/12/1@88 "
       "0/0/18/0@92 0/0/12/1@96 0/0/18/1@100 0/0/18/1@0 0/2/18/1@4 0/2/16/1@8 0/2/16/1@12"},
      {"a WAITCNT write",
       0x4317,
       ROM + 0x100,
       true,
       0,
       {8, 5, 4, 6, 6, 6, 6, 6, 6, 6, 6, 2, 3, 9, 6, 7, 12, 4, 7, 7, 6, 11, 6, 7, 4, 14, 6, 5},
       "1/0/6/1@4 1/1/2/1@8 1/1/1/1@12 2/1/1/1@16 3/1/0/1@20 4/1/0/1@24 5/1/0/1@28 "
       "6/1/0/1@32 7/1/0/1@36 8/0/0/1@40 8/0/0/1@44 7/0/0/1@48 6/1/0/1@52 4/1/0/0@56 "
       "0/0/6/1@60 1/1/4/1@64 0/0/1/1@72 0/0/4/1@76 1/1/4/1@80 0/0/1/0@84 0/0/6/1@88 "
       "0/0/4/0@92 0/0/6/1@96 0/0/4/0@100 0/0/4/1@104 0/0/4/1@0 1/0/4/1@4 1/1/2/1@8"},
      {"a jump out to Thumb in IWRAM and back",
       0x4317,
       ROM + 0x100,
       false,
       IWRAM + 0x201,
       {8, 5, 4, 6, 6, 6, 6, 6, 6, 6, 6, 2, 3, 9, 6, 7, 12, 4, 7, 7, 6, 11, 6, 4, 6, 1, 11, 6},
       "1/0/6/1@4 1/1/2/1@8 1/1/1/1@12 2/1/1/1@16 3/1/0/1@20 4/1/0/1@24 5/1/0/1@28 "
       "6/1/0/1@32 7/1/0/1@36 8/0/0/1@40 8/0/0/1@44 7/0/0/1@48 6/1/0/1@52 4/1/0/0@56 "
       "0/0/6/1@60 1/1/4/1@64 0/0/1/1@72 0/0/4/1@76 1/1/4/1@80 0/0/1/0@84 0/0/6/1@88 "
       "0/0/4/0@92 0/0/6/1@96 0/0/4/1@100 1/0/4/1@104 1/0/4/1@104 1/0/4/1@104 1/0/4/1@4"},
      {"a jump out to ARM in IWRAM and back",
       0x4317,
       ROM + 0x100,
       false,
       IWRAM + 0x300,
       {8, 5, 4, 6, 6, 6, 6, 6, 6, 6, 6, 2, 3, 9, 6, 7, 12, 4, 7, 7, 6, 11, 6, 4, 6, 1, 11, 6},
       "1/0/6/1@4 1/1/2/1@8 1/1/1/1@12 2/1/1/1@16 3/1/0/1@20 4/1/0/1@24 5/1/0/1@28 "
       "6/1/0/1@32 7/1/0/1@36 8/0/0/1@40 8/0/0/1@44 7/0/0/1@48 6/1/0/1@52 4/1/0/0@56 "
       "0/0/6/1@60 1/1/4/1@64 0/0/1/1@72 0/0/4/1@76 1/1/4/1@80 0/0/1/0@84 0/0/6/1@88 "
       "0/0/4/0@92 0/0/6/1@96 0/0/4/1@100 1/0/4/1@104 1/0/4/1@104 0/0/4/1@0 1/0/4/1@4"},
  };
  struct State {
    uint32_t r[16];
    GBA_PrefetchBuffer buffer;
    bool sequential;
  };
  auto now = [] {
    State st{};
    for (int i = 0; i < 16; i++) st.r[i] = Cpu().R[i];
    st.buffer = GBA_Prefetch;
    st.sequential = GBA_SequentialFetch;
    return st;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> code = body(c.write_waitcnt, c.out);
    auto start = [&] {
      GBA_MemWrite16(0x04000204, c.waitcnt);
      GBA_Prefetch = {};
      GBA_GamePakBusUsed = false;
      GBA_CPUExitRequest = false;
      for (size_t i = 0; i < code.size(); i++) GBA_MemPoke32(c.at + 4 * (uint32_t)i, code[i]);
      GBA_MemPoke32(ROM + 0x800, 0x55667788);
      GBA_MemPoke16(IWRAM + 0x200, 0x46C0);  // mov r8, r8
      GBA_MemPoke16(IWRAM + 0x202, 0x4758);  // bx r11
      GBA_MemPoke32(IWRAM + 0x300, nop);
      GBA_MemPoke32(IWRAM + 0x304, 0xE12FFF1B);  // bx r11
      Arm(c.at, {});
      Sequential(false);
      for (int i = 0; i < 15; i++) Cpu().R[i] = 0;
      Cpu().R[3] = IWRAM + 0x40;
      Cpu().R[4] = ROM + 0x800;
      Cpu().R[5] = 3;
      Cpu().R[6] = 0x12345;
      Cpu().R[7] = 0x04000204;
      Cpu().R[8] = c.waitcnt;
      Cpu().R[9] = 0x80000000u;
      Cpu().R[10] = c.out;
      Cpu().R[11] = c.at;
    };
    // One instruction per slice.
    start();
    const int steps = 3 * (int)code.size();
    std::vector<int> total, each;
    std::vector<State> after;
    std::string buffer;
    int sum = 0;
    for (int k = 0; k < steps; k++) {
      const int used = Step();
      each.push_back(used);
      sum += used;
      total.push_back(sum);
      after.push_back(now());
      const GBA_PrefetchBuffer& b = GBA_Prefetch;
      if ((size_t)k < c.clocks.size()) {
        char fields[64];
        snprintf(fields, sizeof fields, "%s%d/%d/%d/%d@%d", k ? " " : "", b.count, b.progress, b.busy,
                 (int)b.valid, (int)(b.next - c.at));
        buffer += fields;
      }
    }
    const std::vector<int> first(each.begin(), each.begin() + (ptrdiff_t)c.clocks.size());
    EXPECT_EQ(first, c.clocks);
    EXPECT_EQ(buffer, c.buffer);
    // Slices of each budget (an exit request ends one early: the rest runs on).
    for (int k = 0; k < steps; k++) {
      SCOPED_TRACE("budget of " + std::to_string(k + 1) + " instructions");
      start();
      int left = total[k];
      while (left > 0) {
        GBA_CPUExitRequest = false;
        left = GBA_Execute(left);
      }
      EXPECT_EQ(left, 0);
      const State& a = after[k];
      const State b = now();
      for (int i = 0; i < 16; i++) EXPECT_EQ(b.r[i], a.r[i]) << "r" << i;
      EXPECT_EQ(b.sequential, a.sequential);
      EXPECT_EQ(b.buffer.valid, a.buffer.valid);
      EXPECT_EQ(b.buffer.next, a.buffer.next);
      EXPECT_EQ(b.buffer.count, a.buffer.count);
      EXPECT_EQ(b.buffer.progress, a.buffer.progress);
      EXPECT_EQ(b.buffer.busy, a.buffer.busy);
    }
  }
}

// A jump's refill is charged in the target's region (N at the target, S after it),
// also when the target is the first word of a region; the jump's own fetch is the
// code's. EWRAM 6 clocks a word, IWRAM 1, ROM 8 N and 6 S a word, 5 and 3 a halfword
// (WAITCNT = 0).
TEST_F(GBAArm, JumpRefillIsChargedInTheTargetsRegion) {
  struct {
    const char* name;
    uint32_t at;
    uint32_t opcode;
    uint32_t r0;  // the target of bx, mov pc and ldr pc (through r1)
    int clocks;
    uint32_t pc;  // R15 after it
  } cases[] = {
      {"b from EWRAM to IWRAM's first word", EWRAM + 0x100, 0xEA3FFFBE, 0, 6 + 1 + 1, IWRAM},
      {"bl from EWRAM to IWRAM's first word", EWRAM + 0x100, 0xEB3FFFBE, 0, 6 + 1 + 1, IWRAM},
      {"bx from EWRAM to IWRAM's first word", EWRAM + 0x100, 0xE12FFF10, IWRAM, 6 + 1 + 1, IWRAM},
      {"bx from EWRAM to Thumb at IWRAM's first word", EWRAM + 0x100, 0xE12FFF10, IWRAM + 1, 6 + 1 + 1,
       IWRAM},
      {"mov pc from EWRAM to IWRAM's first word", EWRAM + 0x100, 0xE1A0F000, IWRAM, 6 + 1 + 1, IWRAM},
      {"ldr pc from EWRAM to IWRAM's first word", EWRAM + 0x100, 0xE591F000, IWRAM, 6 + 1 + 1 + 1 + 1, IWRAM},
      {"b within IWRAM to its first word", IWRAM + 0x100, 0xEAFFFFBE, 0, 1 + 1 + 1, IWRAM},
      {"bx from IWRAM to the cartridge's first word", IWRAM + 0x100, 0xE12FFF10, ROM, 1 + 8 + 6, ROM},
      {"bx from IWRAM to Thumb in the cartridge: halfwords", IWRAM + 0x100, 0xE12FFF10, ROM + 0x201,
       1 + 5 + 3, ROM + 0x200},
      {"mov pc from IWRAM to EWRAM", IWRAM + 0x100, 0xE1A0F000, EWRAM + 0x200, 1 + 6 + 6, EWRAM + 0x200},
  };
  for (const auto& c : cases) {
    Arm(c.at, {c.opcode});
    Sequential(true);
    Cpu().R[0] = c.r0;
    Cpu().R[1] = IWRAM + 0x400;
    GBA_MemPoke32(IWRAM + 0x400, c.r0);
    EXPECT_EQ(Step(), c.clocks) << c.name;
    EXPECT_EQ(Cpu().R[15], c.pc) << c.name;
  }
}

// An exception return refills in the width of the state it returns to: halfwords into
// Thumb code (the cartridge at WAITCNT 0: N 5 and S 3 a halfword, 8 and 6 a word). The
// code is in IWRAM (1 clock a fetch); ldm's two words come from IWRAM's stack.
TEST_F(GBAArm, ExceptionReturnRefillsInTheTargetsWidth) {
  const struct {
    const char* name;
    uint32_t opcode;
    uint32_t spsr;
    uint32_t target;  // r14 and the word ldm loads into pc
    int clocks;
    uint32_t pc;
  } cases[] = {
      {"movs pc, lr into Thumb in the cartridge", 0xE1B0F00E, GBA_MODE_SYSTEM | GBA_CPSR_T, ROM + 0x201,
       1 + 5 + 3, ROM + 0x200},
      {"subs pc, lr, #4 into Thumb in the cartridge", 0xE25EF004, GBA_MODE_SYSTEM | GBA_CPSR_T, ROM + 0x205,
       1 + 5 + 3, ROM + 0x200},
      {"ldmfd sp!, {r0, pc}^ into Thumb in the cartridge", 0xE8FD8001, GBA_MODE_SYSTEM | GBA_CPSR_T,
       ROM + 0x201, 1 + 1 + 1 + 1 + 5 + 3, ROM + 0x200},
      {"movs pc, lr into ARM in the cartridge: words", 0xE1B0F00E, GBA_MODE_SYSTEM, ROM + 0x200, 1 + 8 + 6,
       ROM + 0x200},
      {"ldmfd sp!, {r0, pc}^ into ARM in the cartridge: words", 0xE8FD8001, GBA_MODE_SYSTEM, ROM + 0x200,
       1 + 1 + 1 + 1 + 8 + 6, ROM + 0x200},
      {"ldmfd sp!, {r0, pc} without ^ stays in ARM: words", 0xE8BD8001, GBA_MODE_SYSTEM | GBA_CPSR_T,
       ROM + 0x200, 1 + 1 + 1 + 1 + 8 + 6, ROM + 0x200},
  };
  for (const auto& c : cases) {
    Arm(IWRAM + 0x100, {c.opcode});
    GBA_CPUChangeMode(GBA_MODE_IRQ);
    Cpu().CPSR = GBA_MODE_IRQ | 0x80;
    Cpu().SPSR = c.spsr;
    Cpu().R[14] = c.target;
    Cpu().R[13] = IWRAM + 0x400;
    GBA_MemPoke32(IWRAM + 0x400, 7);
    GBA_MemPoke32(IWRAM + 0x404, c.target);
    Sequential(true);
    EXPECT_EQ(Step(), c.clocks) << c.name;
    EXPECT_EQ(Cpu().R[15], c.pc) << c.name;
  }
}

// Code is charged the same whether it runs in one slice or one instruction a slice: a
// slice that ends after a jump leaves the target's fetch in sequence (the refill was
// charged), one that ends after a cartridge data access leaves it a first access. ROM
// code, 8 clocks N and 6 S; the run ends at R15 = end.
TEST_F(GBAArm, ChargesDoNotDependOnWhereSlicesEnd) {
  const uint32_t nop = 0xE1A00000;
  struct {
    const char* name;
    uint32_t first, r0;
    uint32_t end;
    int clocks;
  } cases[] = {
      {"b over a word: 20, S, S", 0xEA000000, 0, ROM + 0x110, 20 + 6 + 6},
      {"mov pc to a 128 KB block start: 20, S, S", 0xE1A0F000, ROM + 0x20000, ROM + 0x20008, 20 + 6 + 6},
      {"ldr from ROM: 17, N, S", 0xE5910000, 0, ROM + 0x10C, 17 + 8 + 6},
  };
  rom.resize(0x20100);
  Load();
  for (const auto& c : cases) {
    int sliced = 0, steps = 0;
    for (int whole = 0; whole < 2; whole++) {
      Arm(ROM + 0x20000, {nop, nop, nop});
      Arm(ROM + 0x100, {c.first, nop, nop, nop, nop});
      Sequential(true);
      Cpu().R[0] = c.r0;
      Cpu().R[1] = ROM + 0x800;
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

// A store that writes WAITCNT pays its own fetch at the old wait states (the opcode was
// fetched before the write); the next instruction is fetched at the new ones. ROM code:
// N 8 at WAITCNT 0; 0x0014 makes ROM S 2 (a word 4).
TEST_F(GBAArm, StoreToWaitcntPaysItsOwnFetchAtTheOldWaitStates) {
  const struct {
    const char* name;
    uint32_t opcode;
  } cases[] = {
      {"str", 0xE5801000},    // str r1, [r0]
      {"strh", 0xE1C010B0},   // strh r1, [r0]
      {"stmia", 0xE8800002},  // stmia r0, {r1}
  };
  for (const auto& c : cases) {
    GBA_MemWrite16(0x04000204, 0);
    Arm(ROM + 0x100, {c.opcode, 0xE1A00000});
    Sequential(true);
    Cpu().R[0] = 0x04000204;
    Cpu().R[1] = 0x0014;
    EXPECT_EQ(Step(), 8 + 1) << c.name;
    EXPECT_EQ(GBA_MemRead16(0x04000204), 0x0014u) << c.name;
    EXPECT_EQ(Step(), 4) << c.name;
  }
}

// Code in the cartridge entered again after WAITCNT changed while other code ran (as
// around an interrupt handler in IWRAM) is charged at the new wait states: N then S of
// ROM words, 8 and 6 at WAITCNT 0, 6 and 4 at 0x0014 (WS0 3/1).
TEST_F(GBAArm, CodeEnteredAgainAfterAWaitcntChangeHasTheNewCosts) {
  const struct {
    uint16_t waitcnt;
    int n, s;
  } rounds[] = {{0x0000, 8, 6}, {0x0014, 6, 4}, {0x0000, 8, 6}, {0x0014, 6, 4}};
  for (const auto& r : rounds) {
    Arm(IWRAM + 0x100, {0xE1A00000});  // mov r0, r0
    Step();
    GBA_MemWrite16(0x04000204, r.waitcnt);
    GBA_CPUExitRequest = false;
    Arm(ROM + 0x100, {0xE1A00000, 0xE1A00000});
    Sequential(false);
    EXPECT_EQ(Step(), r.n) << std::hex << r.waitcnt;
    EXPECT_EQ(Step(), r.s) << std::hex << r.waitcnt;
  }
}

// A block transfer that runs from one area into the next reaches each in its own way.
TEST_F(GBAArm, BlockTransferAcrossTwoAreas) {
  struct {
    const char* name;
    uint32_t start;  // the last word of an area's last mirror
    uint32_t first, second;
  } cases[] = {
      {"EWRAM into IWRAM", 0x02FFFFFC, EWRAM + 0x3FFFC, IWRAM},
      {"IWRAM into I/O", 0x03FFFFFC, IWRAM + 0x7FFC, 0x04000000},  // DISPCNT
  };
  for (const auto& c : cases) {
    Cpu().R[1] = c.start;
    Cpu().R[2] = 0x11111111;
    Cpu().R[3] = 0x0403;
    Arm(IWRAM + 0x100, {0xE881000C});  // stmia r1, {r2, r3}
    Step();
    EXPECT_EQ(GBA_MemRead32(c.first), 0x11111111u) << c.name;
    EXPECT_EQ(GBA_MemRead16(c.second), 0x0403u) << c.name;
    Arm(IWRAM + 0x100, {0xE8910030});  // ldmia r1, {r4, r5}
    Step();
    EXPECT_EQ(Cpu().R[4], 0x11111111u) << c.name;
    EXPECT_EQ(Cpu().R[5] & 0xFFFF, 0x0403u) << c.name;
  }
}

}  // namespace

// A run of data-processing instructions keeps the flags to itself between them; MRS, a
// software interrupt, an interrupt taken after a store and a state saved at the end
// of the slice must all see the flags the last of them set.
TEST_F(GBAArm, FlagsSetWithinASliceAreSeenOutsideIt) {
  const uint32_t movs0 = 0xE3B00000, cmp12 = 0xE1510002;  // movs r0, #0; cmp r1, r2 (1 - 2: N)
  auto start = [&](std::initializer_list<uint32_t> code) {
    GBA_CPUChangeMode(GBA_MODE_SYSTEM);
    Cpu().CPSR = GBA_MODE_SYSTEM | 0x60000000;  // Z C before
    Arm(IWRAM + 0x100, code);
    Sequential(true);
    Cpu().R[1] = 1;
    Cpu().R[2] = 2;
    GBA_CPUExitRequest = false;
  };

  start({movs0, cmp12, 0xE10F3000});  // ...; mrs r3, cpsr
  Cpu().R[3] = 0;
  GBA_Execute(3);
  EXPECT_EQ(Cpu().R[3], (uint32_t)GBA_MODE_SYSTEM | 0x80000000) << "mrs";

  start({movs0, cmp12, 0xEF050000});  // ...; swi 0x05 (IntrWait)
  GBA_Execute(3);
  EXPECT_EQ(Cpu().ModeIndex, GBA_MODEINDEX_SUPERVISOR) << "swi";
  EXPECT_EQ(Cpu().SPSR, (uint32_t)GBA_MODE_SYSTEM | 0x80000000) << "swi";

  start({movs0, cmp12, 0xE1C430B0, movs0});  // ...; strh r3, [r4] (IME = 1); movs r0, #0
  GBA_IOReg(GBA_IO_IE) = GBA_IRQ_VBLANK;
  GBA_IOReg(GBA_IO_IF) = GBA_IRQ_VBLANK;
  Cpu().R[3] = 1;
  Cpu().R[4] = 0x04000208;
  GBA_Execute(100);  // the write of IME ends the slice
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x10C) << "irq";
  ASSERT_TRUE(GBA_InterruptCheck()) << "irq";
  EXPECT_EQ(Cpu().SPSR, (uint32_t)GBA_MODE_SYSTEM | 0x80000000) << "irq";
  GBA_IOReg(GBA_IO_IME) = 0;

  start({movs0, cmp12, movs0});
  EXPECT_EQ(GBA_Execute(2), 0);  // the slice ends after the compare
  std::vector<uint8_t> state;
  GBA_StateSave(state);
  Cpu().CPSR = GBA_MODE_SYSTEM;
  std::string error;
  ASSERT_EQ(GBA_StateLoad(state.data(), state.size(), error), 1) << error;
  EXPECT_EQ(Cpu().CPSR, (uint32_t)GBA_MODE_SYSTEM | 0x80000000) << "state";
  EXPECT_EQ(Cpu().R[15], IWRAM + 0x108) << "state";
}

// Within one slice the in-line forms read R15 and the flags as single steps do: the
// same registers, stores and clocks either way, for operands and bases in R15 and for
// conditions on flags set just before.
TEST_F(GBAArm, OneSliceAndSingleStepsAgree) {
  const uint32_t at = IWRAM + 0x100, end = at + 0x40;
  const std::initializer_list<uint32_t> code = {
      0xE1A00000,  // mov r0, r0
      0xE28F2000,  // add r2, pc, #0
      0xE51F3008,  // ldr r3, [pc, #-8]
      0xE584F000,  // str pc, [r4]
      0xE1DF70B0,  // ldrh r7, [pc]
      0xE7D9800F,  // ldrb r8, [r9, pc]
      0xE00B0C9F,  // mul r11, pc, r12
      0xE1C4F0B4,  // strh pc, [r4, #4]
      0xEA000000,  // b +8
      0xE3A0A001,  // mov r10, #1 (jumped over)
      0xEB000000,  // bl +8
      0xE3A0A002,  // mov r10, #2 (jumped over)
      0xE1A0A00F,  // mov r10, pc
      0xE3B01000,  // movs r1, #0
      0x15941000,  // ldrne r1, [r4]
      0x05946000,  // ldreq r6, [r4]
      0xEAFFFFFE,  // b . (at `end`)
  };
  auto start = [&] {
    GBA_CPUChangeMode(GBA_MODE_SYSTEM);
    Cpu().CPSR = GBA_MODE_SYSTEM;
    Arm(at, code);
    Sequential(true);
    for (int i = 0; i < 15; i++) Cpu().R[i] = 0;
    Cpu().R[4] = EWRAM;
    Cpu().R[12] = 1;
    GBA_MemPoke32(EWRAM, 0);
    GBA_MemPoke32(EWRAM + 4, 0);
  };
  start();
  int clocks = 0, steps = 0;
  while (Cpu().R[15] != end && steps++ < 32) clocks += Step();
  ASSERT_EQ(Cpu().R[15], end);
  const GBA_CPURegisters stepped = Cpu();
  const uint32_t stored[2] = {GBA_MemPeek32(EWRAM), GBA_MemPeek32(EWRAM + 4)};

  start();
  GBA_CPUExitRequest = false;
  EXPECT_EQ(GBA_Execute(clocks), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(Cpu().R[i], stepped.R[i]) << "r" << i;
  EXPECT_EQ(Cpu().CPSR, stepped.CPSR);
  EXPECT_EQ(GBA_MemPeek32(EWRAM), stored[0]);
  EXPECT_EQ(GBA_MemPeek32(EWRAM + 4), stored[1]);
  EXPECT_EQ(stepped.R[6], stored[0]) << "ldreq ran after movs";
  EXPECT_EQ(stepped.R[1], 0u) << "ldrne did not";
}
