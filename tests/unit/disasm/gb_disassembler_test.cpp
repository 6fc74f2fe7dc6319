// GB disassembly lines over a plain 64 KB picture of memory: every opcode class with
// the exact text and length, the code/data classification and the window's walk.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "gb/disassembler.h"

namespace {

// Feeds bytes to GB_DisassembleWith and GB_InstructionLengthWith through a read callback, so no
// machine has to run. The tests write opcodes into one shared 64 KB array, and Peek hands those
// bytes back to the disassembler. Line returns the formatted text together with the instruction's
// length. The fixture clears the array before each test, but rows of a table run on the same
// array, so a row either supplies its own operand bytes or has the array cleared first.
uint8_t g_memory[0x10000];
// A 16-bit address covers exactly the 0x10000 elements, so the index needs no range check.
uint8_t Peek(uint16_t address) { return g_memory[address]; }

// The 16-bit address wraps after 0xFFFF, so a list that reaches the top of memory goes on at
// 0x0000 instead of leaving the array.
void Put(uint16_t address, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) g_memory[address++] = b;
}

// The default pc of 0x10000 equals no 16-bit address. The choice between code and data then
// depends on the address alone, unless a test passes a real pc.
std::string Line(uint16_t address, int* length, uint32_t pc = 0x10000) {
  return GB_DisassembleWith(address, pc, Peek, length);
}

// The initializer_list only refers to its bytes. They live as long as a table that is
// brace-initialised in place; a Case copied out of the test function would be left with a dangling
// list.
struct Case {
  std::initializer_list<uint8_t> bytes;
  const char* line;
  int length;
};

class GbDisasm : public ::testing::Test {
 protected:
  // The array is global, so without this the bytes of one test, such as the 0xC3 fill further
  // down, would show up in the next.
  void SetUp() override { memset(g_memory, 0, sizeof g_memory); }
};

TEST_F(GbDisasm, EveryOpcodeClassAtACodeAddress) {
  // Hex bytes appear in memory order and are padded to nine columns, while a 16-bit operand is
  // printed high byte first: 01 34 12 gives "013412" and #0x1234.
  const Case cases[] = {
      {{0x00}, "00       nop", 1},
      {{0x01, 0x34, 0x12}, "013412   ld bc,#0x1234", 3},
      {{0x31, 0xFE, 0xFF}, "31FEFF   ld sp,#0xFFFE", 3},
      {{0x02}, "02       ld [bc],a", 1},
      {{0x1A}, "1A       ld a,[de]", 1},
      {{0x22}, "22       ld [hl+],a", 1},
      {{0x2A}, "2A       ld a,[hl+]", 1},
      {{0x32}, "32       ld [hl-],a", 1},
      {{0x3A}, "3A       ld a,[hl-]", 1},
      {{0x06, 0xAB}, "06AB     ld b,#0xAB", 2},
      {{0x36, 0x01}, "3601     ld [hl],#0x01", 2},
      {{0x08, 0x00, 0xC0}, "0800C0   ld [#0xC000],sp", 3},
      {{0x03}, "03       inc bc", 1},
      {{0x35}, "35       dec [hl]", 1},
      {{0x39}, "39       add hl,sp", 1},
      {{0x07}, "07       rlca", 1},
      {{0x0F}, "0F       rrca", 1},
      {{0x17}, "17       rla", 1},
      {{0x1F}, "1F       rra", 1},
      {{0x27}, "27       daa", 1},
      {{0x2F}, "2F       cpl", 1},
      {{0x37}, "37       scf", 1},
      {{0x3F}, "3F       ccf", 1},
      {{0x41}, "41       ld b,c", 1},
      {{0x70}, "70       ld [hl],b", 1},
      {{0x7E}, "7E       ld a,[hl]", 1},
      {{0x76}, "76       halt", 1},
      {{0x80}, "80       add a,b", 1},
      {{0x8E}, "8E       adc a,[hl]", 1},
      {{0x96}, "96       sub [hl]", 1},
      {{0x98}, "98       sbc a,b", 1},
      {{0xA0}, "A0       and b", 1},
      {{0xA8}, "A8       xor b", 1},
      {{0xB7}, "B7       or a", 1},
      {{0xB8}, "B8       cp b", 1},
      {{0xC6, 0x12}, "C612     add a,#0x12", 2},
      {{0xCE, 0x12}, "CE12     adc a,#0x12", 2},
      {{0xD6, 0x12}, "D612     sub #0x12", 2},
      {{0xDE, 0x12}, "DE12     sbc a,#0x12", 2},
      {{0xE6, 0x12}, "E612     and #0x12", 2},
      {{0xEE, 0x12}, "EE12     xor #0x12", 2},
      {{0xF6, 0x12}, "F612     or #0x12", 2},
      {{0xFE, 0x12}, "FE12     cp #0x12", 2},
      {{0xE0, 0x44}, "E044     ldh [#0xFF44],a", 2},
      {{0xF0, 0x44}, "F044     ldh a,[#0xFF44]", 2},
      {{0xE2}, "E2       ldh [#0xFF00+c],a", 1},
      {{0xF2}, "F2       ldh a,[#0xFF00+c]", 1},
      {{0xE8, 0xFE}, "E8FE     add sp,#0xFE ", 2},  // immediate shown unsigned, trailing space
      {{0xF8, 0xFE}, "F8FE     ld hl,sp+#0xFE", 2},
      {{0xF9}, "F9       ld sp,hl", 1},
      {{0xEA, 0x00, 0xC0}, "EA00C0   ld [#0xC000],a", 3},
      {{0xFA, 0x34, 0x12}, "FA3412   ld a,[#0x1234]", 3},
      {{0xF3}, "F3       di", 1},
      {{0xFB}, "FB       ei", 1},
      {{0xC3, 0x50, 0x01}, "C35001   jp #0x0150", 3},
      {{0xCA, 0x00, 0x40}, "CA0040   jp z,#0x4000", 3},
      {{0xE9}, "E9       jp hl", 1},
      {{0xCD, 0x00, 0x20}, "CD0020   call #0x2000", 3},
      {{0xD4, 0x00, 0x20}, "D40020   call nc,#0x2000", 3},
      {{0xC9}, "C9       ret", 1},
      {{0xD8}, "D8       ret c", 1},
      {{0xC0}, "C0       ret nz", 1},
      {{0xD9}, "D9       reti", 1},
      {{0xC7}, "C7       rst #0x00", 1},
      {{0xFF}, "FF       rst #0x38", 1},
      {{0xF5}, "F5       push af", 1},
      {{0xE1}, "E1       pop hl", 1},
      {{0x10, 0x00}, "1000     stop", 2},
      {{0x10, 0x01}, "1001     stop (corrupted)", 2},
      {{0xCB, 0x4F}, "CB4F     bit 1,a", 2},
      {{0xCB, 0x36}, "CB36     swap [hl]", 2},
      {{0xCB, 0x00}, "CB00     rlc b", 2},
      {{0xCB, 0x1D}, "CB1D     rr l", 2},
      {{0xCB, 0x3F}, "CB3F     srl a", 2},
      {{0xCB, 0x86}, "CB86     res 0,[hl]", 2},
      {{0xCB, 0xFE}, "CBFE     set 7,[hl]", 2},
  };
  for (const Case& c : cases) {
    // 0x0200 lies in a code area, past the data range that ends at 0x014F, so the bytes decode
    // without a matching pc.
    Put(0x0200, c.bytes);
    int length = 0;
    EXPECT_EQ(Line(0x0200, &length), c.line);
    EXPECT_EQ(length, c.length) << c.line;
    // The length function is called on its own, without formatting a line, and has to agree with
    // the length that came with the text.
    EXPECT_EQ(GB_InstructionLengthWith(0x0200, Peek), c.length) << c.line;
  }
}

TEST_F(GbDisasm, UnusedOpcodesAreOneByteDashes) {
  // The loop variable is uint8_t because a plain int variable in the braced byte list below would
  // be a narrowing error.
  for (uint8_t o : {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD}) {
    // The two bytes after the opcode are not zero, so taking them as operands would change the
    // text.
    Put(0x1000, {o, 0x12, 0x34});
    int length = 0;
    char expected[32];
    // The dashes start one column further right than a mnemonic does, and the line ends in a
    // space; both are part of the expected text.
    snprintf(expected, sizeof expected, "%02X        --- ", o);
    EXPECT_EQ(Line(0x1000, &length), expected);
    EXPECT_EQ(length, 1);
  }
}

TEST_F(GbDisasm, RelativeJumpsShowTheTargetKeptToSixteenBits) {
  struct Jump {
    uint16_t address;
    std::initializer_list<uint8_t> bytes;
    const char* line;
  };
  // The target is the address plus 2 plus the signed offset. At 0x0200, offset 0x80 is -128,
  // giving 0x0182; at 0x0000 it gives -126, kept as 0xFF82; at 0xFFFE, offset 1 passes the top and
  // gives 0x0001.
  const Jump jumps[] = {
      {0x0200, {0x18, 0xFE}, "18FE     jr #0x0200"},   {0x0200, {0x20, 0x10}, "2010     jr nz,#0x0212"},
      {0x0200, {0x28, 0x80}, "2880     jr z,#0x0182"}, {0x0200, {0x30, 0x7F}, "307F     jr nc,#0x0281"},
      {0x0200, {0x38, 0x00}, "3800     jr c,#0x0202"}, {0x0000, {0x18, 0x80}, "1880     jr #0xFF82"},
      {0xFFFE, {0x18, 0x01}, "1801     jr #0x0001"},
  };
  for (const Jump& j : jumps) {
    Put(j.address, j.bytes);
    int length = 0;
    EXPECT_EQ(Line(j.address, &length), j.line);
    EXPECT_EQ(length, 2);
  }
}

TEST_F(GbDisasm, OperandsPastTheTopOfMemoryWrapToZero) {
  Put(0xFFFF, {0xC3});
  Put(0x0000, {0x34, 0x12});
  int length = 0;
  EXPECT_EQ(Line(0xFFFF, &length), "C33412   jp #0x1234");
  EXPECT_EQ(length, 3);
}

TEST_F(GbDisasm, DataAreasListOneBytePerLineUnlessThePcIsThere) {
  struct Where {
    uint16_t address;
    bool code;
  };
  // The addresses sit on both sides of the borders between code and data, for instance 0x0103 and
  // 0x0104, or 0xFF7F and 0xFF80.
  const Where places[] = {
      {0x0000, true}, {0x0103, true},  {0x0104, false}, {0x0134, false}, {0x014F, false}, {0x0150, true},
      {0x7FFF, true}, {0x8000, false}, {0xA000, false}, {0xC000, false}, {0xEFFF, false}, {0xF000, true},
      {0xFE00, true}, {0xFF00, false}, {0xFF40, false}, {0xFF7F, false}, {0xFF80, true},  {0xFFFF, true},
  };
  for (const Where& w : places) {
    // Without clearing, the last row would fail: the operand of 0xFFFF is read from 0x0000, where
    // the first row left 0xCE.
    memset(g_memory, 0, sizeof g_memory);
    // 0xCE takes one operand byte, so the length alone tells code (2) from data (1).
    Put(w.address, {0xCE});
    int length = 0;
    std::string line = Line(w.address, &length);
    if (w.code)
      EXPECT_EQ(line.substr(0, 2), "CE") << std::hex << w.address << " " << line;
    else
      EXPECT_EQ(line, "CE       - DATA -") << std::hex << w.address;
    EXPECT_EQ(length, w.code ? 2 : 1) << std::hex << w.address;
    // Under the program counter every address is code.
    EXPECT_EQ(Line(w.address, &length, w.address), "CE00     adc a,#0x00");
  }
}

TEST_F(GbDisasm, InstructionLengthWalksDataAreasByteByByte) {
  // Three-byte opcodes everywhere: only code areas below 0x8000 and high RAM use them.
  memset(g_memory, 0xC3, sizeof g_memory);
  EXPECT_EQ(GB_InstructionLengthWith(0x0000, Peek), 3);
  // The start address decides: this instruction counts as three bytes although its operands lie in
  // the data range from 0x0104.
  EXPECT_EQ(GB_InstructionLengthWith(0x0103, Peek), 3);
  EXPECT_EQ(GB_InstructionLengthWith(0x0104, Peek), 1);
  EXPECT_EQ(GB_InstructionLengthWith(0x014F, Peek), 1);
  EXPECT_EQ(GB_InstructionLengthWith(0x0150, Peek), 3);
  EXPECT_EQ(GB_InstructionLengthWith(0x7FFF, Peek), 3);
  EXPECT_EQ(GB_InstructionLengthWith(0x8000, Peek), 1);
  EXPECT_EQ(GB_InstructionLengthWith(0xF000, Peek), 1);  // unlike the line classifier
  EXPECT_EQ(GB_InstructionLengthWith(0xFF7F, Peek), 1);
  EXPECT_EQ(GB_InstructionLengthWith(0xFF80, Peek), 3);
  EXPECT_EQ(GB_InstructionLengthWith(0xFFFF, Peek), 3);
  // An address past the top is not wrapped; wrapping to 0x0000 would find 0xC3 there and give 3.
  EXPECT_EQ(GB_InstructionLengthWith(0x10000, Peek), 1);
  // In a code area the opcode sets the length: 0x18 takes an offset byte, and the unused 0xD3
  // stands alone.
  g_memory[0x0200] = 0x18;
  EXPECT_EQ(GB_InstructionLengthWith(0x0200, Peek), 2);
  g_memory[0x0200] = 0xD3;
  EXPECT_EQ(GB_InstructionLengthWith(0x0200, Peek), 1);
}

}  // namespace
