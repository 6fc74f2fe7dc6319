// ARM and Thumb disassembly: a table of opcodes per instruction class with the exact
// text, plus the cases that read memory or the live registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gba/cpu.h"
#include "gba/disassembler.h"
#include "gba/memory.h"

namespace {

// Compares the text of GBA_ARMDisassemble and GBA_ThumbDisassemble with exact strings. Arm and
// Thumb each make one call, check that the returned count equals the length of the text, and
// return that text. Most lines follow from the opcode and address alone, but PC-relative loads and
// BL halves also read memory, and BX reads a live register. The fixture therefore sets up a small
// ROM and zeroed registers, and the tests that need other values write them before they
// disassemble.
std::string Arm(uint32_t opcode, uint32_t address = 0x08000000) {
  char text[GBA_DISASM_TEXT_SIZE];
  int n = GBA_ARMDisassemble(opcode, address, text, sizeof text);
  EXPECT_EQ(n, static_cast<int>(strlen(text)));
  return text;
}

// The default address is the start of the ROM. Thumb code sees R15 four bytes ahead of the
// instruction, where ARM code sees it eight ahead, so the same address leads to different targets
// in the two sets.
std::string Thumb(uint16_t opcode, uint32_t address = 0x08000000) {
  char text[GBA_DISASM_TEXT_SIZE];
  int n = GBA_ThumbDisassemble(opcode, address, text, sizeof text);
  EXPECT_EQ(n, static_cast<int>(strlen(text)));
  return text;
}

// A machine with a small ROM so PC-relative loads and BL halves find their data.
class GbaDisasm : public ::testing::Test {
 protected:
  // The ROM spans 0x08000000 to 0x080001FF, and the values the tests poke lie inside it. The
  // registers are global and keep their values between tests. Zeroing them gives "bx r14" in the
  // ARM table an even target, so that line carries no note about a switch.
  void SetUp() override {
    std::vector<uint8_t> rom(0x200, 0);
    GBA_MemoryInit(nullptr, 0, rom.data(), rom.size());
    memset(GBA_CPUState.R, 0, sizeof GBA_CPUState.R);
  }
  void TearDown() override { GBA_MemoryFree(); }
};

struct ArmCase {
  uint32_t opcode;
  const char* text;
};

// The top four opcode bits give the condition: 0xE prints nothing, 0 prints eq, 1 prints ne and
// 0xF prints nv[!]. The condition comes before the size, mode or S suffix, as in streqh, ldmeqda
// and subgts.
TEST_F(GbaDisasm, ArmTable) {
  // A shift amount of 0 has special meanings: lsl prints no shift, lsr and asr mean 32 (0x20), and
  // ror becomes rrx. An immediate is rotated right by twice its four-bit field, so 0xC01 is 1
  // rotated by 24, or 0x100. A branch adds its signed word offset to the address plus 8: offset 1
  // from 0x08000000 gives 0x0800000C, and -2 gives the instruction's own address.
  const ArmCase cases[] = {
      // data processing, immediate shift
      {0xE1A00000, "nop"},
      {0x11A00000, "nopne"},
      {0xF1A00000, "nopnv[!]"},
      {0xF1A00001, "movnv[!] r0, r1"},
      {0xE1B00000, "movs r0, r0"},
      {0xE0812003, "add r2, r1, r3"},
      {0xE0912103, "adds r2, r1, r3, lsl #0x02"},
      {0x00412FA3, "subeq r2, r1, r3, lsr #0x1F"},
      {0xE0612023, "rsb r2, r1, r3, lsr #0x20"},
      {0xE0A12043, "adc r2, r1, r3, asr #0x20"},
      {0xE0C12063, "sbc r2, r1, r3, rrx"},
      {0xE0E120E3, "rsc r2, r1, r3, ror #0x01"},
      {0xE0012003, "and r2, r1, r3"},
      {0xE0212003, "eor r2, r1, r3"},
      {0xE1812003, "orr r2, r1, r3"},
      {0xE1C12003, "bic r2, r1, r3"},
      {0xE1E02003, "mvn r2, r3"},
      {0xE1110003, "tst r1, r3"},
      {0xE1310083, "teq r1, r3, lsl #0x01"},
      {0xE1510003, "cmp r1, r3"},
      {0xE1710003, "cmn r1, r3"},
      // data processing, register shift
      {0xE0812413, "add r2, r1, r3, lsl r4"},
      {0xE1A02453, "mov r2, r3, asr r4"},
      {0xE1B02473, "movs r2, r3, ror r4"},
      {0xE1510433, "cmp r1, r3, lsr r4"},
      // rotated immediate
      {0xE3A00C01, "mov r0, #0x00000100"},
      {0xE2810001, "add r0, r1, #0x00000001"},
      {0xE3E004FF, "mvn r0, #0xFF000000"},
      {0xE3510010, "cmp r1, #0x00000010"},
      {0xC2511001, "subgts r1, r1, #0x00000001"},
      // status registers
      {0xE10F0000, "mrs r0,cpsr"},
      {0xE14F1000, "mrs r1,spsr"},
      {0xE129F002, "msr cpsr_fc, r2"},
      {0xE169F003, "msr spsr_fc, r3"},
      {0xE128F004, "msr cpsr_f, r4"},
      {0xE321F01F, "msr cpsr_c, #0x0000001F"},
      {0xE36BF20F, "msr spsr_fxc, #0xF0000000"},
      // BX
      {0xE12FFF1E, "bx r14"},
      // multiplies
      {0xE0000291, "mul r0, r1, r2"},
      {0xE0130291, "muls r3, r1, r2"},
      {0xE0203291, "mla r0, r1, r2, r3"},
      {0xE0810392, "umull r0, r1, r2, r3"},
      {0xE0A10392, "umlal r0, r1, r2, r3"},
      {0xE0C10392, "smull r0, r1, r2, r3"},
      {0x10F10392, "smlalnes r0, r1, r2, r3"},
      {0xE1010092, "swp r0, r2, [r1]"},
      {0xE1410092, "swpb r0, r2, [r1]"},
      // halfword and signed transfers
      {0xE1C100B4, "strh r0, [r1, #+0x00000004]"},
      {0xE1D100B0, "ldrh r0, [r1]"},
      {0xE1F100F2, "ldrsh r0, [r1, #+0x00000002]!"},
      {0xE05100D1, "ldrsb r0, [r1], #-0x00000001"},
      {0xE19100B2, "ldrh r0, [r1, +r2]"},
      {0xE13100B2, "ldrh r0, [r1, -r2]!"},
      {0xE01100B2, "ldrh r0, [r1], -r2"},
      {0x01C100B0, "streqh r0, [r1]"},
      // LDR, STR
      {0xE5910000, "ldr r0, [r1]"},
      {0xE5910004, "ldr r0, [r1, #+0x004]"},
      {0xE5310FFF, "ldr r0, [r1, #-0xFFF]!"},
      {0xE4910004, "ldr r0, [r1], #+0x004"},
      {0xE4B10004, "ldrt r0, [r1], #+0x004"},
      {0xE4F10001, "ldrbt r0, [r1], #+0x001"},
      {0xE5C10000, "strb r0, [r1]"},
      {0x15810008, "strne r0, [r1, #+0x008]"},
      {0xE7910002, "ldr r0, [r1, +r2]"},
      {0xE7910102, "ldr r0, [r1, +r2, lsl #02]"},
      {0xE7110022, "ldr r0, [r1, -r2, lsr #20]"},
      {0xE7B10042, "ldr r0, [r1, +r2, asr #20]!"},
      {0xE6910062, "ldr r0, [r1], +r2, rrx"},
      {0xE6810FE2, "str r0, [r1], +r2, ror #1F"},
      // block transfers
      {0xE8BD400F, "ldmia r13!, {r0-r3,r14}"},
      {0xE92D4030, "stmdb r13!, {r4,r5,r14}"},
      {0xE9D18001, "ldmib r1, {r0,r15}^"},
      {0x08110000, "ldmeqda r1, {}"},
      // branches and SWI
      {0xEAFFFFFE, "b #0x08000000"},
      {0xEB000001, "bl #0x0800000C"},
      {0x0A000000, "beq #0x08000008"},
      {0xEF000010, "swi #0x000010"},
      {0xEFABCDEF, "swi #0xABCDEF"},
      // coprocessor
      {0xED912101, "[!]ldc p1, c2, [r1, #+0x004]"},
      {0xED412101, "[!]stcl p1, c2, [r1, #-0x004]"},
      {0xECB12100, "[!]ldc p1, c2, [r1]"},
      {0xEC312101, "[!]ldc p1, c2, [r1], #-0x004"},
      {0xEE312142, "[!]cdp p1, #0x3, c2, c1, c2, #0x2"},
      {0xEE512150, "[!]mrc p1, #0x2, r2, c1, c0, #0x2"},
      {0xEE412150, "[!]mcr p1, #0x2, r2, c1, c0, #0x2"},
      // encodings without a meaning
      {0xE1010013, "Undefined Instruction #0-3"},
      {0xE1810092, "Undefined Instruction #0-1"},
      {0xE1010192, "Undefined Instruction #0-1"},
      {0xE1110092, "Undefined Instruction #0-1"},
      {0xE0400291, "Undefined Instruction #0-2"},
      {0xE1C100D0, "Undefined Instruction #0-4"},
      {0xE1C100F0, "Undefined Instruction #0-4"},
      {0xE1010003, "Undefined Instruction #1"},
      {0xE3010001, "Undefined Instruction #1"},
      {0xE7910012, "Undefined Instruction"},
  };
  // The opcode is added to the message because several rows expect the same "Undefined
  // Instruction" text, which alone would not show which row failed.
  for (const ArmCase& c : cases) EXPECT_EQ(Arm(c.opcode), c.text) << std::hex << c.opcode;
}

TEST_F(GbaDisasm, ArmPcRelativeLoadsShowTheValueBehindThem) {
  // Each poked value sits where a load below lands, counted from R15, which reads as 0x08000008
  // for an instruction at 0x08000000.
  GBA_MemPoke32(0x0800000C, 0x12345678);
  GBA_MemPoke32(0x08000004, 0xCAFEBABE);
  GBA_MemPoke16(0x08000010, 0x8001);
  GBA_MemPoke8(0x08000014, 0x80);
  // 0x08000008 plus 4 is 0x0800000C, which holds the first poked word.
  EXPECT_EQ(Arm(0xE59F0004), "ldr r0, =0x12345678");     // pre-indexed, plus
  // 0x08000008 minus 4 is 0x08000004, which holds the second word.
  EXPECT_EQ(Arm(0xE51F0004), "ldr r0, =0xCAFEBABE");     // pre-indexed, minus
  EXPECT_EQ(Arm(0xE49F0004), "ldr r0, =0x00000000");     // post-indexed: the word at +8
  // 0x08000008 plus 0x0C is 0x08000014, the poked byte 0x80.
  EXPECT_EQ(Arm(0x05DF100C), "ldreqb r1, =0x00000080");  // byte, zero-extended
  EXPECT_EQ(Arm(0xE1DF20B8), "ldrh r2, =0x00008001");    // halfword zero-extended
  EXPECT_EQ(Arm(0xE1DF20F8), "ldrsh r2, =0xFFFF8001");   // halfword sign-extended
  // Memory is little-endian, so the byte at 0x08000010 is 0x01, the low half of 0x8001. Its bit 7
  // is clear and the result stays positive; the next line reads 0x80 and gets the upper bits set.
  EXPECT_EQ(Arm(0xE1DF20D8), "ldrsb r2, =0x00000001");   // byte, sign-extended
  EXPECT_EQ(Arm(0xE1DF20DC), "ldrsb r2, =0xFFFFFF80");
  EXPECT_EQ(Arm(0xE1DF20B9), "ldrh r2, =0x00008001");  // odd address: bit 0 cleared
  // A misaligned word load yields the aligned word rotated, as on the bus.
  EXPECT_EQ(Arm(0xE59F0005), "ldr r0, =0x78123456");
  // Stores and register offsets keep the address text.
  EXPECT_EQ(Arm(0xE58F0004), "str r0, [r15, #+0x004]");
  // The offset register is shown by name, although its value is known to be 0 here.
  EXPECT_EQ(Arm(0xE79F0001), "ldr r0, [r15, +r1]");
}

// Bit 0 of the target register selects the set: 1 for Thumb, 0 for ARM. The note appears only when
// that differs from the set being disassembled, so the same value can give a note in one set and
// none in the other. The register is read during the call, so it has to be set beforehand.
TEST_F(GbaDisasm, BxTellsWhetherItSwitchesTheInstructionSet) {
  GBA_CPUState.R[0] = 0x08000101;
  EXPECT_EQ(Arm(0xE12FFF10), "bx r0 (Switch to THUMB)");
  GBA_CPUState.R[0] = 0x08000100;
  EXPECT_EQ(Arm(0xE12FFF10), "bx r0");
  GBA_CPUState.R[3] = 0x08000100;
  EXPECT_EQ(Arm(0x112FFF13), "bxne r3");
  EXPECT_EQ(Thumb(0x4718), "bx r3 (Switch to ARM)");
  GBA_CPUState.R[3] = 0x08000101;
  EXPECT_EQ(Thumb(0x4718), "bx r3");
  GBA_CPUState.R[9] = 0;
  // Bit 6 of this opcode adds 8 to the register number, which turns r1 into r9.
  EXPECT_EQ(Thumb(0x4748), "bx r9 (Switch to ARM)");
}

struct ThumbCase {
  uint16_t opcode;
  const char* text;
};

TEST_F(GbaDisasm, ThumbTable) {
  // Offsets are scaled by the transfer size: a field of 1 prints 0x04 for words, 0x02 for
  // halfwords and 0x01 for bytes. In register lists, two neighbours are joined by a comma and
  // three or more by a dash. Branches add twice the signed offset to the address plus 4: 0xDD80
  // gives 4 - 256, or 0x07FFFF04. An add of zero to a low register, PC or SP is shown as mov.
  const ThumbCase cases[] = {
      {0x0000, "lsl r0, r0, #0x00"},
      {0x0108, "lsl r0, r1, #0x04"},
      {0x0808, "lsr r0, r1, #0x20"},
      {0x17CA, "asr r2, r1, #0x1F"},
      {0x1888, "add r0, r1, r2"},
      {0x1A88, "sub r0, r1, r2"},
      {0x1C08, "mov r0, r1"},
      {0x1C48, "add r0, r1, #0x1"},
      {0x1FC8, "sub r0, r1, #0x7"},
      {0x2012, "mov r0, #0x12"},
      {0x29FF, "cmp r1, #0xFF"},
      {0x3201, "add r2, #0x01"},
      {0x3B80, "sub r3, #0x80"},
      {0x4008, "and r0, r1"},
      {0x4048, "eor r0, r1"},
      {0x4248, "neg r0, r1"},
      {0x4348, "mul r0, r1"},
      {0x43C8, "mvn r0, r1"},
      {0x4401, "Undefined Opcode #4-0"},
      {0x4501, "Undefined Opcode #4-1"},
      {0x4601, "Undefined Opcode #4-2"},
      {0x4441, "add r1, r8"},
      {0x4581, "cmp r9, r0"},
      {0x46F7, "mov r15, r14"},
      {0x46C0, "nop"},
      {0x4704, "Undefined Opcode #4-3"},
      {0x4780, "Undefined Opcode #4-4"},
      {0x5088, "str r0, [r1, r2]"},
      {0x5288, "strh r0, [r1, r2]"},
      {0x5488, "strb r0, [r1, r2]"},
      {0x5688, "ldsb r0, [r1, r2]"},
      {0x5888, "ldr r0, [r1, r2]"},
      {0x5A88, "ldrh r0, [r1, r2]"},
      {0x5C88, "ldrb r0, [r1, r2]"},
      {0x5E88, "ldsh r0, [r1, r2]"},
      {0x6008, "str r0, [r1]"},
      {0x6048, "str r0, [r1, #0x04]"},
      {0x6FC8, "ldr r0, [r1, #0x7C]"},
      {0x7048, "strb r0, [r1, #0x01]"},
      {0x7FC8, "ldrb r0, [r1, #0x1F]"},
      {0x8048, "strh r0, [r1, #0x02]"},
      {0x8808, "ldrh r0, [r1]"},
      {0x9000, "str r0, [sp]"},
      {0x9101, "str r1, [sp, #0x04]"},
      {0x9FFF, "ldr r7, [sp, #0x3FC]"},
      {0xA000, "mov r0, pc"},
      {0xA101, "add r1, pc, #0x004"},
      {0xA800, "mov r0, sp"},
      {0xAFFF, "add r7, sp, #0x3FC"},
      {0xB001, "add sp, #0x04"},
      {0xB081, "add sp, #-0x04"},
      {0xB5F0, "push {r4-r7,r14}"},
      {0xB403, "push {r0,r1}"},
      {0xBD07, "pop {r0-r2,r15}"},
      {0xBC00, "pop {}"},
      {0xBE00, "Undefined Opcode #B"},
      {0xB100, "Unused Opcode #B"},
      {0xB600, "Unused Opcode #B"},
      {0xBB00, "Unused Opcode #B"},
      {0xBF00, "Unused Opcode #B"},
      {0xC107, "stmia r1!,{r0-r2}"},
      {0xCA81, "ldmia r2!,{r0,r7}"},
      {0xD0FE, "beq #0x08000000"},
      {0xD100, "bne #0x08000004"},
      {0xDC7F, "bgt #0x08000102"},
      {0xDD80, "ble #0x07FFFF04"},
      {0xDE00, "Unused Opcode #D"},
      {0xDF05, "swi #0x05"},
      {0xE7FE, "b #0x08000000"},
      {0xE400, "b #0x07FFF804"},
      {0xE800, "Undefined Opcode #E"},
  };
  for (const ThumbCase& c : cases) EXPECT_EQ(Thumb(c.opcode), c.text) << std::hex << c.opcode;
}

// A Thumb instruction can start at an address that is not a multiple of 4, so R15 is rounded down
// to a word before the offset is added. That is why two neighbouring instructions with the same
// offset reach the same word.
TEST_F(GbaDisasm, ThumbPcRelativeLoadReadsTheWordFromTheAlignedPc) {
  GBA_MemPoke32(0x08000008, 0x11223344);
  // At 0x08000002: (0x08000006 AND NOT 2) + 4 = 0x08000008; at 0x08000000: 4 + 4.
  EXPECT_EQ(Thumb(0x4801, 0x08000002), "ldr r0, =0x11223344");
  EXPECT_EQ(Thumb(0x4D01, 0x08000000), "ldr r5, =0x11223344");
}

// A BL is two halfwords, each holding 11 bits of the offset. The first half looks at the halfword
// after it and prints the full target; the second looks at the one before it and only reports that
// it belongs to a pair.
TEST_F(GbaDisasm, ThumbBlPairsAndCorruptedHalves) {
  GBA_MemPoke16(0x08000000, 0xF000);
  GBA_MemPoke16(0x08000002, 0xF800);
  EXPECT_EQ(Thumb(0xF000, 0x08000000), "bl #0x08000004");
  EXPECT_EQ(Thumb(0xF800, 0x08000002), "bl (2nd part)");
  // Backwards call: high part -1 (x 4096), low part 0x7FF (x 2).
  GBA_MemPoke16(0x08000102, 0xFFFF);
  // From R15 at 0x08000104, the offset is -4096 + 4094 = -2, which gives 0x08000102.
  EXPECT_EQ(Thumb(0xF7FF, 0x08000100), "bl #0x08000102");
  // Halves without their partner.
  GBA_MemPoke16(0x08000012, 0x0000);
  EXPECT_EQ(Thumb(0xF000, 0x08000010), "bl (1st part) -- corrupted!");
  // A nop stands where the first half should be, so the second half at 0x08000022 has no partner.
  GBA_MemPoke16(0x08000020, 0x46C0);
  EXPECT_EQ(Thumb(0xF800, 0x08000022), "bl (2nd part) -- corrupted!");
}

TEST_F(GbaDisasm, EveryLineFitsInSixtyFourCharacters) {
  // A spread of ARM opcodes and every Thumb opcode.
  char text[GBA_DISASM_TEXT_SIZE];
  // 65536 rounds cover the whole 16-bit Thumb range, while ARM opcodes can only be sampled.
  for (uint32_t i = 0; i < 0x10000; i++) {
    // The unsigned product wraps at 32 bits. Since the multiplier is odd, no two values of i give
    // the same opcode, and the samples reach the upper bits that select condition and class.
    uint32_t arm = i * 0x9E3779B1u;
    // A count below 64 leaves room for the terminating null in 64 bytes.
    EXPECT_LT(GBA_ARMDisassemble(arm, 0x03000000, text, sizeof text), 64) << std::hex << arm;
    EXPECT_LT(GBA_ThumbDisassemble(static_cast<uint16_t>(i), 0x03000000, text, sizeof text), 64);
  }
  // A small buffer is cut, never overrun.
  char small[8];
  // The filler makes a write past the allowed size visible.
  memset(small, 'x', sizeof small);
  // The call is told 6 bytes although the array has 8. Five characters and the null fit, so the
  // text stops after "ldmia" and the byte at index 6 has to keep its filler.
  GBA_ARMDisassemble(0xE8BD400F, 0, small, 6);
  EXPECT_STREQ(small, "ldmia");
  EXPECT_EQ(small[6], 'x');
}

}  // namespace
