// ARM and Thumb disassembler: old-style syntax with lower-case mnemonics, the condition
// before the S and size suffixes, registers as r0-r15 and hexadecimal numbers. "[!]"
// marks coprocessor instructions, which the machine does not support.
#include "gba/disassembler.h"

#include <cstdarg>
#include <cstdio>

#include "gba/cpu.h"
#include "gba/memory.h"

namespace {

// Indexed by the top four opcode bits in ARM and by bits 8-11 of a Thumb conditional branch.
// "Always" (14) is empty so that an unconditional mnemonic gets no suffix.
const char* const kCondition[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                    "hi", "ls", "ge", "lt", "gt", "le", "",   "nv[!]"};
const char* const kShift[4] = {"lsl", "lsr", "asr", "ror"};
// Indexed by opcode bits 21-24. Entries 8-11 only set flags and entries 13 and 15 take no first
// operand, which ArmDataProcessing relies on when it chooses the operands to print.
const char* const kDataOp[16] = {"and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc",
                                 "tst", "teq", "cmp", "cmn", "orr", "mov", "bic", "mvn"};
const char* const kThumbAlu[16] = {"and", "eor", "lsl", "lsr", "asr", "adc", "sbc", "ror",
                                   "tst", "neg", "cmp", "cmn", "orr", "mul", "bic", "mvn"};
// Indexed by bits 9-11 of the Thumb register-offset transfers, so the order follows the encoding
// and mixes stores with loads.
const char* const kThumbRegOffset[8] = {"str", "strh", "strb", "ldsb", "ldr", "ldrh", "ldrb", "ldsh"};

// A small bounded writer: every piece of a line goes through it, so no line can run
// past the caller's buffer.
struct Line {
  char* text;
  size_t size;
  // Characters written so far, without the terminating zero. Put keeps it below size.
  size_t length;
};

// The attribute lets the compiler check the arguments against the format string, with the format
// as parameter 2 and the values from parameter 3.
void Put(Line& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends at text + length. vsnprintf returns the length the whole piece would have had, even when
// it cut the piece, so length is clamped afterwards. With size 8 and length 5, a piece of six
// characters gives 11, which becomes 7, the index of the terminator. Later calls then return at
// once.
void Put(Line& line, const char* format, ...) {
  if (line.length + 1 >= line.size) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line.text + line.length, line.size - line.length, format, args);
  va_end(args);
  if (n < 0) return;
  line.length += static_cast<size_t>(n);
  if (line.length >= line.size) line.length = line.size - 1;
}

// Takes count bits starting at bit low. count must stay below 32, since the mask is built by
// shifting 1u by it.
uint32_t Bits(uint32_t value, int low, int count) { return (value >> low) & ((1u << count) - 1); }
bool Bit(uint32_t value, int n) { return (value >> n) & 1; }
uint32_t RotateRight(uint32_t value, unsigned amount) {
  // The amount wraps at 32, and zero is handled apart because a shift by 32 - 0 would be
  // undefined.
  amount &= 31;
  return amount ? (value >> amount) | (value << (32 - amount)) : value;
}

// "{r0-r3,r5}": runs of three or more consecutive registers are joined by a dash.
void PutRegisterList(Line& line, uint32_t mask) {
  Put(line, "{");
  bool first = true;
  for (int r = 0; r < 16; r++) {
    if (!Bit(mask, r)) continue;
    int last = r;
    while (last < 15 && Bit(mask, last + 1)) last++;
    if (!first) Put(line, ",");
    first = false;
    // A run of two is left to the single-register branch, which prints its members one per pass.
    // Mask 0x002F finds the run 0 to 3, prints "r0-r3" and moves r to 3, so the loop goes on at r4
    // and then prints ",r5".
    if (last - r >= 2) {
      Put(line, "r%d-r%d", r, last);
      r = last;
    } else {
      Put(line, "r%d", r);
    }
  }
  Put(line, "}");
}

// The word a load from `address` yields: a misaligned word comes rotated, as on the bus.
uint32_t PeekLoadWord(uint32_t address) {
  // Reads the aligned word and rotates it right by 8 bits per byte of misalignment: if the word is
  // 0x11223344, an address ending in 2 yields 0x33441122.
  return RotateRight(GBA_MemPeek32(address & ~3u), (address & 3) * 8);
}

// ---------------------------------------------------------------------------------
// ARM

void ArmShiftText(Line& line, uint32_t op) {
  uint32_t type = Bits(op, 5, 2);
  uint32_t amount = Bits(op, 7, 5);
  // An amount of zero is a special encoding for three of the four types: LSL #0 is no shift and
  // prints nothing, ROR #0 is RRX, and LSR or ASR #0 means 32.
  if (amount == 0) {
    if (type == 0) return;
    if (type == 3) {
      Put(line, ", rrx");
      return;
    }
    amount = 32;
  }
  Put(line, ", %s #0x%02X", kShift[type], amount);
}

// Data processing in all three operand forms; the caller has ruled out the test
// slots with S = 0.
void ArmDataProcessing(Line& line, uint32_t op, const char* c) {
  uint32_t opcode = Bits(op, 21, 4);
  const char* s = Bit(op, 20) ? "s" : "";
  uint32_t rd = Bits(op, 12, 4), rn = Bits(op, 16, 4), rm = Bits(op, 0, 4);
  // Tests have no destination, so only rn is printed, and without the S suffix they always imply.
  // Moves have no first operand, so only rd is printed. The other operations print both.
  bool test = opcode >= 8 && opcode <= 11;
  bool move = opcode == 13 || opcode == 15;
  const char* name = kDataOp[opcode];
  if (test)
    Put(line, "%s%s r%u", name, c, rn);
  else if (move)
    Put(line, "%s%s%s r%u", name, c, s, rd);
  else
    Put(line, "%s%s%s r%u, r%u", name, c, s, rd, rn);

  if (Bit(op, 25)) {
    // An 8-bit value rotated right by twice the 4-bit field. In 0xE3A01C05 the field is 0xC, so 5
    // is rotated by 24 and the line reads "mov r1, #0x00000500".
    uint32_t value = RotateRight(Bits(op, 0, 8), Bits(op, 8, 4) * 2);
    Put(line, ", #0x%08X", value);
  } else if (Bit(op, 4)) {
    // Bit 4 selects a shift by register, with the amount in the register named by bits 8-11. Bit 7
    // is clear here, because ArmDisassemble sends opcodes with both bits set to the multiply and
    // halfword decoders first.
    Put(line, ", r%u, %s r%u", rm, kShift[Bits(op, 5, 2)], Bits(op, 8, 4));
  } else {
    Put(line, ", r%u", rm);
    ArmShiftText(line, op);
  }
}

// Letters of the PSR fields an MSR writes, taken from bits 19 down to 16. The result lies in a
// static buffer of four letters and a terminator, so it holds only until the next call; the
// callers pass it straight to Put.
const char* PsrFields(uint32_t op) {
  static char fields[5];
  int n = 0;
  if (Bit(op, 19)) fields[n++] = 'f';
  if (Bit(op, 18)) fields[n++] = 's';
  if (Bit(op, 17)) fields[n++] = 'x';
  if (Bit(op, 16)) fields[n++] = 'c';
  fields[n] = 0;
  return fields;
}

// Multiply space (bits 4-7 = 1001 in class 000): multiplies and swaps.
void ArmMultiplySpace(Line& line, uint32_t op, const char* c) {
  const char* s = Bit(op, 20) ? "s" : "";
  uint32_t rm = Bits(op, 0, 4), rs = Bits(op, 8, 4);
  // Named by bit position because the role changes with the instruction: mul and mla have their
  // destination in bits 16-19, the long multiplies keep the low word's register in bits 12-15 and
  // the high word's in 16-19, and swp loads into bits 12-15.
  uint32_t r12 = Bits(op, 12, 4), r16 = Bits(op, 16, 4);
  if (Bit(op, 24)) {
    // A swap needs bits 23, 20-21 and 8-11 all zero. Bit 22 stays out of the test because it
    // selects the byte form.
    if (Bit(op, 23) || Bits(op, 8, 4) || Bits(op, 20, 2)) {
      Put(line, "Undefined Instruction #0-1");
      return;
    }
    Put(line, "swp%s%s r%u, r%u, [r%u]", c, Bit(op, 22) ? "b" : "", r12, rm, r16);
    return;
  }
  switch (Bits(op, 21, 3)) {
    case 0:
      Put(line, "mul%s%s r%u, r%u, r%u", c, s, r16, rm, rs);
      return;
    case 1:
      Put(line, "mla%s%s r%u, r%u, r%u, r%u", c, s, r16, rm, rs, r12);
      return;
    case 4:
      Put(line, "umull%s%s r%u, r%u, r%u, r%u", c, s, r12, r16, rm, rs);
      return;
    case 5:
      Put(line, "umlal%s%s r%u, r%u, r%u, r%u", c, s, r12, r16, rm, rs);
      return;
    case 6:
      Put(line, "smull%s%s r%u, r%u, r%u, r%u", c, s, r12, r16, rm, rs);
      return;
    case 7:
      Put(line, "smlal%s%s r%u, r%u, r%u, r%u", c, s, r12, r16, rm, rs);
      return;
    default:
      Put(line, "Undefined Instruction #0-2");
      return;
  }
}

// Halfword and signed transfers (bit 7 and bit 4 set, bits 5-6 not 00, class 000).
void ArmHalfwordTransfer(Line& line, uint32_t op, uint32_t address, const char* c) {
  bool load = Bit(op, 20), pre = Bit(op, 24), up = Bit(op, 23), writeback = Bit(op, 21);
  bool immediate = Bit(op, 22);
  uint32_t rd = Bits(op, 12, 4), rn = Bits(op, 16, 4), rm = Bits(op, 0, 4);
  uint32_t sh = Bits(op, 5, 2);  // 1 = H, 2 = SB, 3 = SH
  // Signed transfers exist only as loads, so a store with the sign bit of sh set has no meaning
  // here.
  if (!load && (sh & 2)) {
    Put(line, "Undefined Instruction #0-4");
    return;
  }
  const char* form = !load     ? "str%sh r%u, "
                     : sh == 1 ? "ldr%sh r%u, "
                     : sh == 2 ? "ldr%ssb r%u, "
                               : "ldr%ssh r%u, ";
  // The immediate is split in the opcode: bits 8-11 are its high nibble and bits 0-3, otherwise
  // rm, the low one.
  uint32_t offset = (Bits(op, 8, 4) << 4) | Bits(op, 0, 4);
  const char* sign = up ? "+" : "-";

  // A PC-relative load shows the value instead of the operands. The program counter reads as the
  // instruction's address plus 8, so at 0x08000000 an offset of +0x10 reads 0x08000018. The value
  // is what memory holds at the time of disassembly.
  if (load && immediate && rn == 15) {
    uint32_t target = address + 8;
    if (pre) target = up ? target + offset : target - offset;
    // Widened as the load would do it: the plain halfword with zeros, the two signed forms with
    // their sign bit. Halfword reads clear address bit 0.
    uint32_t value;
    if (sh == 1)
      value = GBA_MemPeek16(target & ~1u);
    else if (sh == 3)
      value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(GBA_MemPeek16(target & ~1u))));
    else
      value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(GBA_MemPeek8(target))));
    Put(line, form, c, rd);
    Put(line, "=0x%08X", value);
    return;
  }
  Put(line, form, c, rd);
  if (immediate) {
    if (pre) {
      if (offset == 0)
        Put(line, "[r%u]%s", rn, writeback ? "!" : "");
      else
        Put(line, "[r%u, #%s0x%08X]%s", rn, sign, offset, writeback ? "!" : "");
    } else {
      if (offset == 0)
        Put(line, "[r%u]", rn);
      else
        Put(line, "[r%u], #%s0x%08X", rn, sign, offset);
    }
  } else {
    if (pre)
      Put(line, "[r%u, %sr%u]%s", rn, sign, rm, writeback ? "!" : "");
    else
      Put(line, "[r%u], %sr%u", rn, sign, rm);
  }
}

// LDR, STR, LDRB, STRB (classes 010 and 011).
void ArmSingleTransfer(Line& line, uint32_t op, uint32_t address, const char* c) {
  bool reg = Bit(op, 25), pre = Bit(op, 24), up = Bit(op, 23), byte = Bit(op, 22);
  bool writeback = Bit(op, 21), load = Bit(op, 20);
  uint32_t rd = Bits(op, 12, 4), rn = Bits(op, 16, 4), rm = Bits(op, 0, 4);
  uint32_t offset = Bits(op, 0, 12);
  const char* sign = up ? "+" : "-";
  // The writeback bit means something else in post-indexed form, which always updates the base:
  // there it marks the user-mode access, printed as "t".
  Put(line, "%s%s%s%s r%u, ", load ? "ldr" : "str", c, byte ? "b" : "", (!pre && writeback) ? "t" : "", rd);

  // Only the immediate form can be resolved from the opcode and its address alone; a register
  // offset falls through and is printed as operands.
  if (load && !reg && rn == 15) {
    uint32_t target = address + 8;
    if (pre) target = up ? target + offset : target - offset;
    uint32_t value = byte ? GBA_MemPeek8(target) : PeekLoadWord(target);
    Put(line, "=0x%08X", value);
    return;
  }
  if (!reg) {
    if (pre) {
      if (offset == 0)
        Put(line, "[r%u]%s", rn, writeback ? "!" : "");
      else
        Put(line, "[r%u, #%s0x%03X]%s", rn, sign, offset, writeback ? "!" : "");
    } else {
      if (offset == 0)
        Put(line, "[r%u]", rn);
      else
        Put(line, "[r%u], #%s0x%03X", rn, sign, offset);
    }
    return;
  }
  // The offset is built apart because the sign goes before it and the closing bracket after or
  // before it, depending on the indexing mode. The longest text is of the kind "r15, lsr #1F",
  // well within the buffer.
  char regtext[32];
  uint32_t type = Bits(op, 5, 2), amount = Bits(op, 7, 5);
  if (amount == 0 && type == 0)
    snprintf(regtext, sizeof regtext, "r%u", rm);
  else if (amount == 0 && type == 3)
    snprintf(regtext, sizeof regtext, "r%u, rrx", rm);
  else
    snprintf(regtext, sizeof regtext, "r%u, %s #%02X", rm, kShift[type], amount == 0 ? 32u : amount);
  if (pre)
    Put(line, "[r%u, %s%s]%s", rn, sign, regtext, writeback ? "!" : "");
  else
    Put(line, "[r%u], %s%s", rn, sign, regtext);
}

void ArmCoprocessorTransfer(Line& line, uint32_t op, const char* c) {
  bool pre = Bit(op, 24), up = Bit(op, 23), writeback = Bit(op, 21);
  // The 8-bit offset counts words, hence the factor 4, for a reach of 0x3FC bytes.
  uint32_t rn = Bits(op, 16, 4), offset = Bits(op, 0, 8) * 4;
  const char* sign = up ? "+" : "-";
  Put(line, "[!]%s%s%s p%u, c%u, ", Bit(op, 20) ? "ldc" : "stc", c, Bit(op, 22) ? "l" : "", Bits(op, 8, 4),
      Bits(op, 12, 4));
  if (pre) {
    if (offset == 0)
      Put(line, "[r%u]%s", rn, writeback ? "!" : "");
    else
      Put(line, "[r%u, #%s0x%03X]%s", rn, sign, offset, writeback ? "!" : "");
  } else {
    if (offset == 0)
      Put(line, "[r%u]", rn);
    else
      Put(line, "[r%u], #%s0x%03X", rn, sign, offset);
  }
}

// Dispatches on bits 25-27. Within class 0 the order of the checks matters, because bx, the
// multiplies, the halfword transfers and the PSR transfers all occupy encodings that would
// otherwise read as data processing.
void ArmDisassemble(Line& line, uint32_t op, uint32_t address) {
  const char* c = kCondition[op >> 28];
  uint32_t cls = Bits(op, 25, 3);
  uint32_t opcode = Bits(op, 21, 4);
  // A test that does not set flags would do nothing, so the instruction set uses these slots for
  // PSR transfers and bx.
  bool test_slot = opcode >= 8 && opcode <= 11 && !Bit(op, 20);

  switch (cls) {
    case 0:
      // Bits 4-24 must match in full. The check comes before the test slots, since bx lies among
      // them and has bit 4 set, which would print it as undefined. The switch note looks at the
      // register's present value, so it is dependable only for the instruction about to run.
      if (Bits(op, 4, 21) == 0x12FFF1) {
        uint32_t rm = Bits(op, 0, 4);
        Put(line, "bx%s r%u%s", c, rm, (GBA_CPUState.R[rm] & 1) ? " (Switch to THUMB)" : "");
        return;
      }
      // With a register-specified shift bit 7 is clear, so both bits set means this is not data
      // processing. Bits 5-6 then separate multiplies and swaps (00) from halfword and signed
      // transfers.
      if (Bit(op, 4) && Bit(op, 7)) {
        if (Bits(op, 5, 2) == 0)
          ArmMultiplySpace(line, op, c);
        else
          ArmHalfwordTransfer(line, op, address, c);
        return;
      }
      if (test_slot) {
        if (Bit(op, 4)) {
          Put(line, "Undefined Instruction #0-3");
        } else if ((op & 0x0FBF0FFF) == 0x010F0000) {
          Put(line, "mrs%s r%u,%s", c, Bits(op, 12, 4), Bit(op, 22) ? "spsr" : "cpsr");
        } else if (Bits(op, 20, 5) == 0x12 || Bits(op, 20, 5) == 0x16) {
          Put(line, "msr%s %s_%s, r%u", c, Bit(op, 22) ? "spsr" : "cpsr", PsrFields(op), Bits(op, 0, 4));
        } else {
          Put(line, "Undefined Instruction #1");
        }
        return;
      }
      if ((op & 0x0FFFFFFF) == 0x01A00000) {  // mov r0, r0
        Put(line, "nop%s", c);
        return;
      }
      ArmDataProcessing(line, op, c);
      return;
    case 1:
      if (test_slot) {
        // The mask leaves out bit 22, which selects SPSR or CPSR, so one comparison covers both.
        if ((op & 0x01B00000) == 0x01200000) {
          uint32_t value = RotateRight(Bits(op, 0, 8), Bits(op, 8, 4) * 2);
          Put(line, "msr%s %s_%s, #0x%08X", c, Bit(op, 22) ? "spsr" : "cpsr", PsrFields(op), value);
        } else {
          Put(line, "Undefined Instruction #1");
        }
        return;
      }
      ArmDataProcessing(line, op, c);
      return;
    case 2:
      ArmSingleTransfer(line, op, address, c);
      return;
    case 3:
      if (Bit(op, 4)) {
        Put(line, "Undefined Instruction");
        return;
      }
      ArmSingleTransfer(line, op, address, c);
      return;
    case 4:
      Put(line, "%s%s%s%s r%u%s, ", Bit(op, 20) ? "ldm" : "stm", c, Bit(op, 23) ? "i" : "d",
          Bit(op, 24) ? "b" : "a", Bits(op, 16, 4), Bit(op, 21) ? "!" : "");
      PutRegisterList(line, Bits(op, 0, 16));
      if (Bit(op, 22)) Put(line, "^");
      return;
    case 5: {
      // Shifting left by 8 puts bit 23 in the sign position, and the arithmetic shift back by 6
      // leaves the factor 4. For 0xEAFFFFFE the field is -2 and the offset -8, which cancels the +
      // 8 below: a branch to itself.
      int32_t offset = static_cast<int32_t>(op << 8) >> 6;  // bits 0-23 sign-extended, times 4
      Put(line, "%s%s #0x%08X", Bit(op, 24) ? "bl" : "b", c, address + 8 + static_cast<uint32_t>(offset));
      return;
    }
    case 6:
      ArmCoprocessorTransfer(line, op, c);
      return;
    case 7:
      // Bit 24 must be looked at first: in a swi the lower 24 bits are all comment field, so bit 4
      // separates cdp from mrc and mcr only when bit 24 is clear.
      if (Bit(op, 24)) {
        Put(line, "swi%s #0x%06X", c, Bits(op, 0, 24));
      } else if (!Bit(op, 4)) {
        Put(line, "[!]cdp%s p%u, #0x%01X, c%u, c%u, c%u, #0x%01X", c, Bits(op, 8, 4), Bits(op, 20, 4),
            Bits(op, 12, 4), Bits(op, 16, 4), Bits(op, 0, 4), Bits(op, 5, 3));
      } else {
        Put(line, "[!]%s%s p%u, #0x%01X, r%u, c%u, c%u, #0x%01X", Bit(op, 20) ? "mrc" : "mcr", c,
            Bits(op, 8, 4), Bits(op, 21, 3), Bits(op, 12, 4), Bits(op, 16, 4), Bits(op, 0, 4),
            Bits(op, 5, 3));
      }
      return;
  }
  Put(line, "Unknown Opcode.");
}

// ---------------------------------------------------------------------------------
// Thumb

void ThumbDisassemble(Line& line, uint16_t op, uint32_t address) {
  uint32_t rd = Bits(op, 0, 3), rs = Bits(op, 3, 3);

  if (op < 0x1800) {  // shift by immediate
    uint32_t type = Bits(op, 11, 2), amount = Bits(op, 6, 5);
    // As in ARM code, LSR and ASR by zero encode a shift by 32. ROR cannot occur here, as type 3
    // starts at 0x1800.
    if (amount == 0 && type != 0) amount = 32;
    Put(line, "%s r%u, r%u, #0x%02X", kShift[type], rd, rs, amount);
  } else if (op < 0x2000) {  // add/sub register or 3-bit immediate
    bool immediate = Bit(op, 10), sub = Bit(op, 9);
    uint32_t rn = Bits(op, 6, 3);
    if (!immediate)
      Put(line, "%s r%u, r%u, r%u", sub ? "sub" : "add", rd, rs, rn);
    else if (!sub && rn == 0)
      Put(line, "mov r%u, r%u", rd, rs);
    else
      Put(line, "%s r%u, r%u, #0x%01X", sub ? "sub" : "add", rd, rs, rn);
  } else if (op < 0x4000) {  // mov/cmp/add/sub with 8-bit immediate
    static const char* const names[4] = {"mov", "cmp", "add", "sub"};
    Put(line, "%s r%u, #0x%02X", names[Bits(op, 11, 2)], Bits(op, 8, 3), Bits(op, 0, 8));
  } else if (op < 0x4400) {
    Put(line, "%s r%u, r%u", kThumbAlu[Bits(op, 6, 4)], rd, rs);
  } else if (op < 0x4700) {  // high-register add/cmp/mov
    uint32_t kind = Bits(op, 8, 2);
    // This is mov r8, r8, shown as nop; it has to be picked out before the general form below.
    if (op == 0x46C0) {
      Put(line, "nop");
    } else if (!Bit(op, 7) && !Bit(op, 6)) {
      Put(line, "Undefined Opcode #4-%u", kind);
    } else {
      // Three names are enough: kind 3 starts at 0x4700 and belongs to bx. Bits 7 and 6 each add 8
      // to their register number, and with both clear the branch above has already reported the
      // opcode.
      static const char* const names[3] = {"add", "cmp", "mov"};
      Put(line, "%s r%u, r%u", names[kind], rd + 8 * Bit(op, 7), rs + 8 * Bit(op, 6));
    }
  } else if (op < 0x4800) {  // bx
    // Four bits, so that bit 6 extends the number to r8-r15. The note is the reverse of the ARM
    // one: a target with bit 0 clear leaves Thumb state.
    uint32_t rm = Bits(op, 3, 4);
    if (Bit(op, 2))
      Put(line, "Undefined Opcode #4-3");
    else if (Bit(op, 7))
      Put(line, "Undefined Opcode #4-4");
    else
      Put(line, "bx r%u%s", rm, (GBA_CPUState.R[rm] & 1) ? "" : " (Switch to ARM)");
  } else if (op < 0x5000) {  // PC-relative load
    // The program counter reads as address + 4 with bit 1 cleared, which aligns it to a word. At
    // 0x08000102 with an immediate of 1 this is 0x08000106, then 0x08000104, plus 4: 0x08000108.
    uint32_t target = ((address + 4) & ~2u) + Bits(op, 0, 8) * 4;
    Put(line, "ldr r%u, =0x%08X", Bits(op, 8, 3), PeekLoadWord(target));
  } else if (op < 0x6000) {
    Put(line, "%s r%u, [r%u, r%u]", kThumbRegOffset[Bits(op, 9, 3)], rd, rs, Bits(op, 6, 3));
  } else if (op < 0x9000) {  // immediate-offset transfers
    static const char* const names[6] = {"str", "ldr", "strb", "ldrb", "strh", "ldrh"};
    static const uint32_t scale[6] = {4, 4, 1, 1, 2, 2};
    // The range 0x6000-0x8FFF gives kinds 0 to 5, the size of both tables. The 5-bit offset counts
    // units of the access size: 0x8848 is kind 5 with a field of 1, so it reads "ldrh r0, [r1,
    // #0x02]".
    uint32_t kind = Bits(op, 11, 5) - 0xC;  // 0x6000 >> 11 = 0xC
    uint32_t offset = Bits(op, 6, 5) * scale[kind];
    if (offset == 0)
      Put(line, "%s r%u, [r%u]", names[kind], rd, rs);
    else
      Put(line, "%s r%u, [r%u, #0x%02X]", names[kind], rd, rs, offset);
  } else if (op < 0xA000) {  // SP-relative transfers
    uint32_t offset = Bits(op, 0, 8) * 4;
    const char* name = Bit(op, 11) ? "ldr" : "str";
    if (offset == 0)
      Put(line, "%s r%u, [sp]", name, Bits(op, 8, 3));
    else
      Put(line, "%s r%u, [sp, #0x%02X]", name, Bits(op, 8, 3), offset);
  } else if (op < 0xB000) {  // add rd, pc/sp, #imm
    uint32_t offset = Bits(op, 0, 8) * 4;
    const char* base = Bit(op, 11) ? "sp" : "pc";
    if (offset == 0)
      Put(line, "mov r%u, %s", Bits(op, 8, 3), base);
    else
      Put(line, "add r%u, %s, #0x%03X", Bits(op, 8, 3), base, offset);
  } else if (op < 0xC000) {  // miscellaneous
    // Bits 8-11 select the instruction. In the stack adjustment (0) bit 7 is the sign and the
    // lower seven bits count words.
    uint32_t sub = Bits(op, 8, 4);
    if (sub == 0x0)
      Put(line, Bit(op, 7) ? "add sp, #-0x%02X" : "add sp, #0x%02X", Bits(op, 0, 7) * 4);
    else if (sub == 0x4 || sub == 0x5 || sub == 0xC || sub == 0xD) {
      bool pop = Bit(op, 11);
      uint32_t mask = Bits(op, 0, 8);
      // The opcode lists only r0-r7; bit 8 adds r14 to a push or r15 to a pop. 0xB5F0 therefore
      // prints "push {r4-r7,r14}".
      if (Bit(op, 8)) mask |= pop ? 0x8000 : 0x4000;
      Put(line, "%s ", pop ? "pop" : "push");
      PutRegisterList(line, mask);
    } else if (sub == 0xE) {
      Put(line, "Undefined Opcode #B");
    } else {
      Put(line, "Unused Opcode #B");
    }
  } else if (op < 0xD000) {
    Put(line, "%s r%u!,", Bit(op, 11) ? "ldmia" : "stmia", Bits(op, 8, 3));
    PutRegisterList(line, Bits(op, 0, 8));
  } else if (op < 0xDE00) {
    // The signed byte counts halfwords from address + 4. 0xD0FE holds -2, so its offset is -4 and
    // the branch goes to itself. The condition cannot exceed 13, because the opcodes from 0xDE00
    // up are handled below.
    int32_t offset = static_cast<int8_t>(Bits(op, 0, 8)) * 2;
    Put(line, "b%s #0x%08X", kCondition[Bits(op, 8, 4)], address + 4 + static_cast<uint32_t>(offset));
  } else if (op < 0xDF00) {
    Put(line, "Unused Opcode #D");
  } else if (op < 0xE000) {
    Put(line, "swi #0x%02X", Bits(op, 0, 8));
  } else if (op < 0xE800) {
    // The shift pair copies bit 10, the sign of the 11-bit field, into the upper bits before the
    // halfword count is doubled.
    int32_t offset = (static_cast<int32_t>(Bits(op, 0, 11) << 21) >> 21) * 2;
    Put(line, "b #0x%08X", address + 4 + static_cast<uint32_t>(offset));
  } else if (op < 0xF000) {
    Put(line, "Undefined Opcode #E");
  } else if (op < 0xF800) {
    // A Thumb bl is two halfwords, and neither holds the whole target. The first peeks at the one
    // after it: its own field, sign-extended, counts units of 4096 bytes and the second's counts
    // halfwords. 0xF000 followed by 0xF802 gives address + 4 + 0 + 4. Without a second half (top
    // five bits 0x1F) no target can be given.
    uint16_t next = GBA_MemPeek16(address + 2);
    if ((next >> 11) == 0x1F) {
      int32_t high = (static_cast<int32_t>(Bits(op, 0, 11) << 21) >> 21) * 4096;
      Put(line, "bl #0x%08X", address + 4 + static_cast<uint32_t>(high) + Bits(next, 0, 11) * 2);
    } else {
      Put(line, "bl (1st part) -- corrupted!");
    }
  } else {
    // The second half looks back only to check that a first half (top five bits 0x1E) precedes it;
    // the target stands on that first line.
    uint16_t previous = GBA_MemPeek16(address - 2);
    Put(line, (previous >> 11) == 0x1E ? "bl (2nd part)" : "bl (2nd part) -- corrupted!");
  }
}

}  // namespace

// Writes the text for one ARM opcode and returns its length without the terminator, at most size -
// 1 when the text was cut. A null buffer or a size of zero returns 0 and writes nothing. address
// matters for branch targets and PC-relative loads.
int GBA_ARMDisassemble(uint32_t opcode, uint32_t address, char* text, size_t size) {
  if (!text || size == 0) return 0;
  Line line{text, size, 0};
  text[0] = 0;
  ArmDisassemble(line, opcode, address);
  return static_cast<int>(line.length);
}

int GBA_ThumbDisassemble(uint16_t opcode, uint32_t address, char* text, size_t size) {
  if (!text || size == 0) return 0;
  Line line{text, size, 0};
  // Terminates the buffer up front, because with a size of 1 Put returns before it writes
  // anything.
  text[0] = 0;
  ThumbDisassemble(line, opcode, address);
  return static_cast<int>(line.length);
}
