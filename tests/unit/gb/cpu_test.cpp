// The GB processor: flags, DAA, SP arithmetic, instruction times, the EI delay, HALT,
// STOP and the speed switch, unused opcodes and program counter wrap-around.
// Programs are poked into work RAM and run with GB_CPUStep.
#include <string>
#include <vector>

#include "gb_fixture.h"

using namespace gbtest;

namespace {

class CpuTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00))); }
  void poke(std::initializer_list<uint8_t> code, uint16_t at = 0xC000) {
    for (uint8_t b : code) GB_MemWrite8(at++, b);
    GB_CPURegisters.pc = 0xC000;
  }
  GB_CPURegistersState& r = GB_CPURegisters;
};

// One instruction from a given AF (and SP), checked for AF (and SP or HL) after.
struct FlagCase {
  const char* name;
  std::vector<uint8_t> code;
  uint16_t af_in;
  uint16_t sp_in;
  uint16_t af_out;
  int check;  // 0: AF only, 1: also SP, 2: also HL
  uint16_t value_out;
};

TEST_F(CpuTest, FlagTable) {
  const FlagCase cases[] = {
      // DAA after additions: every correction as the hardware applies it.
      {"daa 0x3C", {0x27}, 0x3C00, 0, 0x4200, 0, 0},
      {"daa 0x9A carries", {0x27}, 0x9A00, 0, 0x0090, 0, 0},
      {"daa half carry", {0x27}, 0x0920, 0, 0x0F00, 0, 0},
      {"daa carry in", {0x27}, 0x2010, 0, 0x8010, 0, 0},
      {"daa 0xFF", {0x27}, 0xFF00, 0, 0x6510, 0, 0},
      // DAA after subtractions: N is kept, H always cleared.
      {"daa sub half", {0x27}, 0x2D60, 0, 0x2740, 0, 0},
      {"daa sub carry", {0x27}, 0xF050, 0, 0x9050, 0, 0},
      {"daa sub both", {0x27}, 0xFF70, 0, 0x9950, 0, 0},
      {"daa sub none", {0x27}, 0x0040, 0, 0x00C0, 0, 0},
      // ADD SP,e and LD HL,SP+e: flags from the low byte's carries, Z and N clear.
      {"add sp,-1 from 1", {0xE8, 0xFF}, 0x00C0, 0x0001, 0x0030, 1, 0x0000},
      {"add sp,-1 from 0", {0xE8, 0xFF}, 0x00C0, 0x0000, 0x0000, 1, 0xFFFF},
      {"add sp,+1 from 0x0FFF", {0xE8, 0x01}, 0x0000, 0x0FFF, 0x0030, 1, 0x1000},
      {"add sp,+8 from 0x0008", {0xE8, 0x08}, 0x0000, 0x0008, 0x0020, 1, 0x0010},
      {"ld hl,sp+1 from 0x00FF", {0xF8, 0x01}, 0x0000, 0x00FF, 0x0030, 2, 0x0100},
      {"ld hl,sp-2 from 0x0000", {0xF8, 0xFE}, 0x00F0, 0x0000, 0x0000, 2, 0xFFFE},
      // 8-bit arithmetic and logic.
      {"sub half borrow", {0xD6, 0x01}, 0x1000, 0, 0x0F60, 0, 0},
      {"sub to zero", {0xD6, 0x10}, 0x1000, 0, 0x00C0, 0, 0},
      {"cp borrow keeps a", {0xFE, 0x20}, 0x1000, 0, 0x1050, 0, 0},
      {"adc with carry", {0xCE, 0x0F}, 0x0010, 0, 0x1020, 0, 0},
      {"sbc with carry", {0xDE, 0x00}, 0x0010, 0, 0xFF70, 0, 0},
      {"add overflow", {0xC6, 0x01}, 0xFF00, 0, 0x00B0, 0, 0},
      {"and sets h", {0xE6, 0x0F}, 0xF000, 0, 0x00A0, 0, 0},
      {"inc keeps c", {0x3C}, 0x0F10, 0, 0x1030, 0, 0},
      {"dec to zero", {0x3D}, 0x0100, 0, 0x00C0, 0, 0},
      {"dec half borrow", {0x3D}, 0x1000, 0, 0x0F60, 0, 0},
      {"rlca clears z", {0x07}, 0x8080, 0, 0x0110, 0, 0},
      {"rra through carry", {0x1F}, 0x0110, 0, 0x8010, 0, 0},
      {"cpl", {0x2F}, 0x5A00, 0, 0xA560, 0, 0},
      {"scf", {0x37}, 0x00E0, 0, 0x0090, 0, 0},
      {"ccf", {0x3F}, 0x0010, 0, 0x0000, 0, 0},
      {"swap a", {0xCB, 0x37}, 0xF0F0, 0, 0x0F00, 0, 0},
      {"swap zero", {0xCB, 0x37}, 0x0010, 0, 0x0080, 0, 0},
      {"bit 7,a set", {0xCB, 0x7F}, 0x8010, 0, 0x8030, 0, 0},
      {"bit 0,a clear", {0xCB, 0x47}, 0x8000, 0, 0x80A0, 0, 0},
      {"sra keeps sign", {0xCB, 0x2F}, 0x8100, 0, 0xC010, 0, 0},
      {"srl", {0xCB, 0x3F}, 0x0100, 0, 0x0090, 0, 0},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.code.size(); i++) GB_MemWrite8((uint16_t)(0xC000 + i), c.code[i]);
    r.pc = 0xC000;
    r.af.w = c.af_in;
    r.sp = c.sp_in;
    GB_CPUStep();
    EXPECT_EQ(r.af.w, c.af_out) << std::hex << r.af.w;
    if (c.check == 1) {
      EXPECT_EQ(r.sp, c.value_out);
    }
    if (c.check == 2) {
      EXPECT_EQ(r.hl.w, c.value_out);
    }
    EXPECT_EQ(r.pc, 0xC000 + c.code.size());
  }
}

TEST_F(CpuTest, DaaAfterAddingBcdNumbers) {
  poke({0x3E, 0x15, 0xC6, 0x27, 0x27});  // LD A,15; ADD A,27; DAA
  r.af.w = 0;
  for (int i = 0; i < 3; i++) GB_CPUStep();
  EXPECT_EQ(r.af.b.hi, 0x42);
}

TEST_F(CpuTest, PopAfClearsTheLowNibble) {
  r.sp = 0xD000;
  GB_MemWrite16(0xD000, 0x12FF);
  poke({0xF1});
  GB_CPUStep();
  EXPECT_EQ(r.af.w, 0x12F0);
}

// Clocks of one instruction, taken and not taken for the conditional ones.
struct TimingCase {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t flags;
  uint32_t clocks;
};

TEST_F(CpuTest, InstructionClocks) {
  const TimingCase cases[] = {
      {"nop", {0x00}, 0, 4},
      {"ld bc,nn", {0x01, 0, 0}, 0, 12},
      {"ld (nn),sp", {0x08, 0x00, 0xD0}, 0, 20},
      {"jr", {0x18, 0x00}, 0, 12},
      {"jr nz taken", {0x20, 0x00}, 0, 12},
      {"jr nz not taken", {0x20, 0x00}, GB_FLAG_Z, 8},
      {"jp nc taken", {0xD2, 0x00, 0xC1}, 0, 16},
      {"jp nc not taken", {0xD2, 0x00, 0xC1}, GB_FLAG_C, 12},
      {"jp z taken", {0xCA, 0x00, 0xC1}, GB_FLAG_Z, 16},
      {"call nz taken", {0xC4, 0x00, 0xC1}, 0, 24},
      {"call nz not taken", {0xC4, 0x00, 0xC1}, GB_FLAG_Z, 12},
      {"ret c taken", {0xD8}, GB_FLAG_C, 20},
      {"ret c not taken", {0xD8}, 0, 8},
      {"ret", {0xC9}, 0, 16},
      {"rst", {0xFF}, 0, 16},
      {"inc (hl)", {0x34}, 0, 12},
      {"cb rlc b", {0xCB, 0x00}, 0, 8},
      {"cb rlc (hl)", {0xCB, 0x06}, 0, 16},
      {"cb bit 0,(hl)", {0xCB, 0x46}, 0, 12},
      {"cb set 0,(hl)", {0xCB, 0xC6}, 0, 16},
      {"add sp,e", {0xE8, 0x00}, 0, 16},
      {"ld hl,sp+e", {0xF8, 0x00}, 0, 12},
      {"ldh (n),a", {0xE0, 0x80}, 0, 12},
      {"push bc", {0xC5}, 0, 16},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.code.size(); i++) GB_MemWrite8((uint16_t)(0xC000 + i), c.code[i]);
    r.pc = 0xC000;
    r.sp = 0xD000;
    r.hl.w = 0xD100;
    r.af.b.lo = c.flags;
    uint32_t before = clock_stamp();
    GB_CPUStep();
    EXPECT_EQ(clock_stamp() - before, c.clocks);
  }
}

// Every handler counts its own M-cycles; each total must be the table's time (the
// conditional ones, whose entry is 0, are in InstructionClocks).
TEST_F(CpuTest, EveryOpcodeTakesItsTableTime) {
  const auto run = [&](uint8_t op, uint8_t op2) {
    GB_MemWrite8(0xC000, op);
    GB_MemWrite8(0xC001, op2);
    GB_MemWrite8(0xC002, 0xD1);
    r.pc = 0xC000;
    r.sp = 0xD000;
    r.bc.w = r.de.w = r.hl.w = 0xD180;  // memory operands in work and high RAM
    r.ime = 0;
    r.ei_pending = 0;
    r.state = CPU_RUNNING;
    uint32_t before = clock_stamp();
    GB_CPUStep();
    return clock_stamp() - before;
  };
  for (int op = 0; op < 256; op++) {
    if (GB_INSTR_CYCLES[op] == 0 || op == 0x10 || op == 0x76) continue;  // STOP, HALT wait
    SCOPED_TRACE(op);
    EXPECT_EQ(run((uint8_t)op, 0x80), GB_INSTR_CYCLES[op]);
  }
  for (int op = 0; op < 256; op++) {
    SCOPED_TRACE(0xCB00 + op);
    EXPECT_EQ(run(0xCB, (uint8_t)op), GB_CB_CYCLES[op]);
  }
}

TEST_F(CpuTest, EiTakesEffectAfterTheNextInstruction) {
  GB_Memory.hram[GB_HRAM_IE] = GB_INT_VBLANK;
  GB_Memory.io[GB_IO_IF] = 0xE0 | GB_INT_VBLANK;
  r.sp = 0xD000;
  poke({0xFB, 0x00, 0x00});  // EI; NOP; NOP
  GB_CPUStep();              // EI
  EXPECT_EQ(r.pc, 0xC001);
  GB_CPUStep();              // the NOP still runs
  EXPECT_EQ(r.pc, 0xC002);
  EXPECT_EQ(r.sp, 0xD000);
  uint32_t before = clock_stamp();
  GB_CPUStep();  // the dispatch: 5 M-cycles
  EXPECT_EQ(r.sp, 0xCFFE);
  EXPECT_EQ(GB_MemRead16(0xCFFE), 0xC002);
  EXPECT_EQ(r.pc, 0x0040);
  EXPECT_EQ(r.ime, 0);
  EXPECT_EQ(GB_Memory.io[GB_IO_IF] & GB_INT_VBLANK, 0);
  EXPECT_EQ(clock_stamp() - before, 20u);
}

// The vector is chosen after the high byte of PC is pushed: a push onto IE can take
// the interrupt away (PC 0x0000, IF kept) or leave another one to be taken.
TEST_F(CpuTest, DispatchPushOntoIeChoosesTheVectorAfterTheHighByte) {
  const struct {
    const char* name;
    uint16_t pc;  // its high byte lands on IE
    uint8_t if_bits;
    uint16_t vector;
    uint8_t if_after;
  } cases[] = {
      {"IE cleared: cancelled", 0x0200, GB_INT_TIMER, 0x0000, GB_INT_TIMER},
      {"IE keeps the timer: taken", 0x0400, GB_INT_TIMER, 0x0050, 0},
      {"IE now allows only the serial one", 0x0800, GB_INT_TIMER | GB_INT_SERIAL, 0x0058, GB_INT_TIMER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GB_Memory.hram[GB_HRAM_IE] = GB_INT_TIMER | GB_INT_SERIAL;
    GB_Memory.io[GB_IO_IF] = 0xE0 | c.if_bits;
    r.ime = 1;
    r.sp = 0x0000;
    r.pc = c.pc;
    GB_CPUStep();
    EXPECT_EQ(r.pc, c.vector);
    EXPECT_EQ(GB_Memory.hram[GB_HRAM_IE], c.pc >> 8);
    EXPECT_EQ(GB_Memory.io[GB_IO_IF] & GB_INT_MASK, c.if_after);
    EXPECT_EQ(r.sp, 0xFFFE);
  }
}

TEST_F(CpuTest, DiCancelsAPendingEi) {
  GB_Memory.hram[GB_HRAM_IE] = GB_INT_VBLANK;
  GB_Memory.io[GB_IO_IF] = 0xE0 | GB_INT_VBLANK;
  poke({0xFB, 0xF3, 0x00, 0x00});  // EI; DI; NOP; NOP
  for (int i = 0; i < 4; i++) GB_CPUStep();
  EXPECT_EQ(r.pc, 0xC004);
  EXPECT_EQ(r.ime, 0);
}

// HALT waits for an enabled interrupt whatever IME is; with IME 0 it then goes on
// without dispatching.
TEST_F(CpuTest, HaltWithImeClearWakesWithoutDispatch) {
  GB_Memory.hram[GB_HRAM_IE] = GB_INT_TIMER;
  GB_MemWrite8(0xFF00 + GB_IO_TIMA, 0xFF);
  GB_MemWrite8(0xFF00 + GB_IO_TAC, 0x05);  // 16 clocks per step
  r.ime = 0;
  r.sp = 0xD000;
  poke({0x76, 0x00});  // HALT; NOP
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_HALTED);
  int steps = 0;
  while (r.state == CPU_HALTED && steps < 100) {
    GB_CPUStep();
    steps++;
  }
  EXPECT_LE(steps, 5);
  EXPECT_EQ(r.sp, 0xD000);  // no dispatch
  EXPECT_NE(GB_Memory.io[GB_IO_IF] & GB_INT_TIMER, 0);
  GB_CPUStep();
  EXPECT_EQ(r.pc, 0xC002);
}

// A halted CPU passes the time up to the next device event in one step; waking up
// for the dispatch takes one M-cycle more than the dispatch itself.
TEST_F(CpuTest, HaltSkipsToTheInterruptAndWakesOneMCycleLater) {
  GB_Memory.hram[GB_HRAM_IE] = GB_INT_TIMER;
  GB_MemWrite8(0xFF07, 0x00);
  GB_MemWrite8(0xFF04, 0x00);
  GB_MemWrite8(0xFF05, 0xF0);
  GB_MemWrite8(0xFF07, 0x05);  // overflow after 16 steps of 16 clocks, interrupt 4 later
  GB_Memory.io[GB_IO_IF] = 0xE0;
  r.ime = 1;
  r.sp = 0xD000;
  poke({0x76, 0x00});
  uint32_t start = clock_stamp();
  GB_CPUStep();  // HALT
  EXPECT_EQ(r.state, CPU_HALTED);
  while (r.state == CPU_HALTED && !(GB_Memory.io[GB_IO_IF] & GB_INT_TIMER)) GB_CPUStep();
  EXPECT_EQ(clock_stamp() - start, 16u * 16u + 4u);
  GB_CPUStep();  // wake-up M-cycle and dispatch
  EXPECT_EQ(clock_stamp() - start, 16u * 16u + 4u + 4u + 20u);
  EXPECT_EQ(GB_MemRead16(0xCFFE), 0xC001);
  EXPECT_EQ(r.pc, 0x0050);
}

// HALT with IME 0 and an interrupt pending does not halt, and the byte after it is
// read twice; after EI the interrupt returns to the HALT.
TEST_F(CpuTest, HaltBugReadsTheNextByteTwice) {
  GB_Memory.hram[GB_HRAM_IE] = GB_INT_SERIAL;
  GB_Memory.io[GB_IO_IF] = 0xE0 | GB_INT_SERIAL;
  r.ime = 0;
  r.af.b.hi = 0;
  poke({0x76, 0x3C, 0x00});  // HALT; INC A; NOP
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_HALT_BUG);
  GB_CPUStep();
  GB_CPUStep();
  EXPECT_EQ(r.af.b.hi, 2);
  EXPECT_EQ(r.pc, 0xC002);

  r.sp = 0xD000;
  poke({0xFB, 0x76, 0x00});  // EI; HALT
  GB_CPUStep();
  GB_CPUStep();
  EXPECT_EQ(r.ime, 1);
  GB_CPUStep();  // the dispatch
  EXPECT_EQ(r.pc, 0x0058);
  EXPECT_EQ(GB_MemRead16(0xCFFE), 0xC001);  // the HALT itself
}

TEST_F(CpuTest, StopWithoutSwitchWaitsForAKey) {
  GB_Memory.io[GB_IO_P1] = 0x10;  // buttons selected
  poke({0x10, 0x00, 0x00});
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_STOPPED);
  GB_FrameDone = 0;
  uint32_t before = clock_stamp();
  GB_CPUStep();
  EXPECT_EQ(GB_FrameDone, 1);  // each stopped step shows a frame
  EXPECT_EQ(clock_stamp(), before);
  Input_KeyState[0] = GB_KEY_UP;  // a direction: not selected
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_STOPPED);
  Input_KeyState[0] = GB_KEY_START;
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_RUNNING);
}

TEST_F(CpuTest, UnusedOpcodeMovesOnByOneAfterItsFetch) {
  poke({0xD3, 0x00});
  uint32_t before = clock_stamp();
  GB_CPUStep();
  EXPECT_EQ(r.pc, 0xC001);
  EXPECT_EQ(clock_stamp() - before, 4u);
}

static int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(CpuTest, UnusedOpcodeInALoopShowsOneBoxThenCounts) {
  poke({0xD3, 0x18, 0xFD});  // D3; JR back to it
  Console_Clear();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2 * 5000; i++) GB_CPUStep();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[Error] Unidentified opcode. D3\nPC: c001\nROM: 1"), 1) << err.substr(0, 400);
  EXPECT_EQ(GB_CPUUnusedOpcodeCount(), 5000u);
  // One line at each power of two from 2 to 4096, in the console and on stderr.
  EXPECT_EQ(count_of(err, "Unidentified opcodes: "), 12);
  EXPECT_NE(err.find("Unidentified opcodes: 4096 so far (last D3, PC: c001, ROM: 1)\n"), std::string::npos);
  EXPECT_EQ(count_of(Console_Text(), "Unidentified opcodes: "), 12);
  EXPECT_EQ(r.pc, 0xC000);  // still running the loop
  // The next loaded ROM shows its first one again.
  ASSERT_TRUE(load(make_rom(0x00)));
  poke({0xD3});
  testing::internal::CaptureStderr();
  GB_CPUStep();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[Error] Unidentified opcode. D3"), 1) << err;
}

TEST_F(CpuTest, ProgramCounterWrapsAtTheTopOfTheAddressSpace) {
  GB_Memory.hram[GB_HRAM_IE] = 0x00;  // IE holds a NOP
  r.pc = 0xFFFF;
  GB_CPUStep();
  EXPECT_EQ(r.pc, 0x0000);
  // A 16-bit read across the top wraps to 0x0000 too.
  r.sp = 0xFFFF;
  GB_Memory.hram[GB_HRAM_IE] = 0x34;
  poke({0xC1});  // POP BC
  GB_CPUStep();
  EXPECT_EQ(r.bc.w, (uint16_t)(GB_MemRead8(0x0000) << 8 | 0x34));
  EXPECT_EQ(r.sp, 0x0001);
}

class CpuGbcTest : public GBTest {
 protected:
  void SetUp() override { ASSERT_TRUE(load(make_rom(0x00, 0, 0, 0x80), HW_GBC)); }
};

TEST_F(CpuGbcTest, StopWithKey1ArmedSwitchesSpeed) {
  GB_CPURegistersState& r = GB_CPURegisters;
  EXPECT_EQ(r.af.b.hi, 0x11);
  GB_MemWrite8(0xFF4D, 0x01);
  GB_MemWrite8(0xC000, 0x10);
  GB_MemWrite8(0xC001, 0x00);
  GB_MemWrite8(0xC002, 0x10);
  GB_MemWrite8(0xC003, 0x00);
  GB_MemWrite8(0xC004, 0x00);
  r.pc = 0xC000;
  GB_CPUStep();
  EXPECT_EQ(r.state, CPU_RUNNING);
  EXPECT_EQ(r.double_speed, 1);
  EXPECT_EQ(GB_MemRead8(0xFF4D), 0xFE);
  GB_MemWrite8(0xFF4D, 0x01);
  GB_CPUStep();
  EXPECT_EQ(r.double_speed, 0);
  EXPECT_EQ(GB_MemRead8(0xFF4D), 0x7E);
}

TEST_F(CpuGbcTest, DoubleSpeedHalvesInstructionTimeForTheDevices) {
  GB_CPURegistersState& r = GB_CPURegisters;
  r.double_speed = 1;
  GB_MemWrite8(0xC000, 0x01);  // LD BC,nn: 12 clocks, 6 for the devices
  r.pc = 0xC000;
  uint32_t before = clock_stamp();
  GB_CPUStep();
  EXPECT_EQ(clock_stamp() - before, 6u);
}

TEST_F(CpuGbcTest, PowerOnRegistersFollowTheHardware) {
  GB_CPURegistersState& r = GB_CPURegisters;
  EXPECT_EQ(r.af.w, 0x1180);
  EXPECT_EQ(r.de.w, 0xFF56);
  EXPECT_EQ(r.hl.w, 0x000D);
  EXPECT_EQ(r.sp, 0xFFFE);
  EXPECT_EQ(r.pc, 0x0100);
}

}  // namespace
