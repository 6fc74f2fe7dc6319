// GB disassembler. Lines read "<bytes padded to 9 columns><text>", for example
// "C35001   jp #0x0150"; areas that hold no code (header, RAM, I/O) list one byte per
// line as "- DATA -".
#include "gb/disassembler.h"

#include <cstdio>

#include "gb/cpu.h"
#include "gb/memory.h"

namespace {

// nullptr marks the two opcodes formatted specially: 0x10 (stop) and 0xCB (prefix).
// clang-format off
const char* const kMnemonic[256] = {
    // 0x00
    "nop", "ld bc,#0x%04X", "ld [bc],a", "inc bc", "inc b", "dec b", "ld b,#0x%02X", "rlca",
    "ld [#0x%04X],sp", "add hl,bc", "ld a,[bc]", "dec bc", "inc c", "dec c", "ld c,#0x%02X", "rrca",
    // 0x10
    nullptr, "ld de,#0x%04X", "ld [de],a", "inc de", "inc d", "dec d", "ld d,#0x%02X", "rla",
    "jr #0x%04X", "add hl,de", "ld a,[de]", "dec de", "inc e", "dec e", "ld e,#0x%02X", "rra",
    // 0x20
    "jr nz,#0x%04X", "ld hl,#0x%04X", "ld [hl+],a", "inc hl", "inc h", "dec h", "ld h,#0x%02X", "daa",
    "jr z,#0x%04X", "add hl,hl", "ld a,[hl+]", "dec hl", "inc l", "dec l", "ld l,#0x%02X", "cpl",
    // 0x30
    "jr nc,#0x%04X", "ld sp,#0x%04X", "ld [hl-],a", "inc sp", "inc [hl]", "dec [hl]", "ld [hl],#0x%02X", "scf",
    "jr c,#0x%04X", "add hl,sp", "ld a,[hl-]", "dec sp", "inc a", "dec a", "ld a,#0x%02X", "ccf",
    // 0x40
    "ld b,b", "ld b,c", "ld b,d", "ld b,e", "ld b,h", "ld b,l", "ld b,[hl]", "ld b,a",
    "ld c,b", "ld c,c", "ld c,d", "ld c,e", "ld c,h", "ld c,l", "ld c,[hl]", "ld c,a",
    // 0x50
    "ld d,b", "ld d,c", "ld d,d", "ld d,e", "ld d,h", "ld d,l", "ld d,[hl]", "ld d,a",
    "ld e,b", "ld e,c", "ld e,d", "ld e,e", "ld e,h", "ld e,l", "ld e,[hl]", "ld e,a",
    // 0x60
    "ld h,b", "ld h,c", "ld h,d", "ld h,e", "ld h,h", "ld h,l", "ld h,[hl]", "ld h,a",
    "ld l,b", "ld l,c", "ld l,d", "ld l,e", "ld l,h", "ld l,l", "ld l,[hl]", "ld l,a",
    // 0x70
    "ld [hl],b", "ld [hl],c", "ld [hl],d", "ld [hl],e", "ld [hl],h", "ld [hl],l", "halt", "ld [hl],a",
    "ld a,b", "ld a,c", "ld a,d", "ld a,e", "ld a,h", "ld a,l", "ld a,[hl]", "ld a,a",
    // 0x80
    "add a,b", "add a,c", "add a,d", "add a,e", "add a,h", "add a,l", "add a,[hl]", "add a,a",
    "adc a,b", "adc a,c", "adc a,d", "adc a,e", "adc a,h", "adc a,l", "adc a,[hl]", "adc a,a",
    // 0x90
    "sub b", "sub c", "sub d", "sub e", "sub h", "sub l", "sub [hl]", "sub a",
    "sbc a,b", "sbc a,c", "sbc a,d", "sbc a,e", "sbc a,h", "sbc a,l", "sbc a,[hl]", "sbc a,a",
    // 0xA0
    "and b", "and c", "and d", "and e", "and h", "and l", "and [hl]", "and a",
    "xor b", "xor c", "xor d", "xor e", "xor h", "xor l", "xor [hl]", "xor a",
    // 0xB0
    "or b", "or c", "or d", "or e", "or h", "or l", "or [hl]", "or a",
    "cp b", "cp c", "cp d", "cp e", "cp h", "cp l", "cp [hl]", "cp a",
    // 0xC0
    "ret nz", "pop bc", "jp nz,#0x%04X", "jp #0x%04X", "call nz,#0x%04X", "push bc", "add a,#0x%02X", "rst #0x00",
    "ret z", "ret", "jp z,#0x%04X", nullptr, "call z,#0x%04X", "call #0x%04X", "adc a,#0x%02X", "rst #0x08",
    // 0xD0
    "ret nc", "pop de", "jp nc,#0x%04X", " --- ", "call nc,#0x%04X", "push de", "sub #0x%02X", "rst #0x10",
    "ret c", "reti", "jp c,#0x%04X", " --- ", "call c,#0x%04X", " --- ", "sbc a,#0x%02X", "rst #0x18",
    // 0xE0
    "ldh [#0xFF%02X],a", "pop hl", "ldh [#0xFF00+c],a", " --- ", " --- ", "push hl", "and #0x%02X", "rst #0x20",
    "add sp,#0x%02X ", "jp hl", "ld [#0x%04X],a", " --- ", " --- ", " --- ", "xor #0x%02X", "rst #0x28",
    // 0xF0
    "ldh a,[#0xFF%02X]", "pop af", "ldh a,[#0xFF00+c]", "di", " --- ", "push af", "or #0x%02X", "rst #0x30",
    "ld hl,sp+#0x%02X", "ld sp,hl", "ld a,[#0x%04X]", "ei", " --- ", " --- ", "cp #0x%02X", "rst #0x38",
};

// Operand kinds: 0 none (1 byte), 1 immediate byte (2 bytes), 2 immediate word, low
// byte first (3 bytes), 3 signed relative byte (2 bytes).
const uint8_t kOperandKind[256] = {
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    0, 2, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 1, 0,  // 0x00
    1, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0,  // 0x10
    3, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0,  // 0x20
    3, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0,  // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
    0, 0, 2, 2, 2, 0, 1, 0, 0, 0, 2, 1, 2, 2, 1, 0,  // 0xC0
    0, 0, 2, 0, 2, 0, 1, 0, 0, 0, 2, 0, 2, 0, 1, 0,  // 0xD0
    1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 1, 0,  // 0xE0
    1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 1, 0,  // 0xF0
};
// clang-format on

const char* const kCBOperation[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "swap", "srl"};
// Indexed by the top two bits of the second byte minus one, since the value 0 there belongs to the
// rotate and shift group.
const char* const kCBBitOperation[3] = {"bit", "res", "set"};
// The order is the opcode's own three-bit operand encoding, so the low bits index it directly; 6
// is the byte in memory at hl, not a register.
const char* const kRegister[8] = {"b", "c", "d", "e", "h", "l", "[hl]", "a"};

// Which 4 KB regions list as code. Regions 0x0 and 0xF have holes (the cartridge
// header, the I/O registers) handled in IsCodeAddress.
const bool kCodeRegion[16] = {true,  true,  true,  true,  true,  true,  true,  true,
                              false, false, false, false, false, false, false, true};

// The top four address bits pick the region first, then the two holes are cut out of regions that
// otherwise count as code.
bool IsCodeAddress(uint16_t address) {
  if (!kCodeRegion[address >> 12]) return false;
  // The entry point at 0x0100-0x0103 sits just below this hole and still lists as code.
  if (address >= 0x0104 && address <= 0x014F) return false;
  // Addresses from 0xFF80 up pass this test, so routines copied into high RAM are disassembled.
  if (address >= 0xFF00 && address <= 0xFF7F) return false;
  return true;
}

// Decodes the byte after 0xCB: bits 7-6 choose the group, bits 5-3 the operation or the bit
// number, bits 2-0 the operand. 0x7C gives group 1, bit 7, operand 4: "bit 7,h".
void CBText(uint8_t n, char* out, size_t size) {
  // Below 0x40 the shift leaves 0-7, so the index needs no mask: 0x37 gives 6 and 7, "swap a".
  if (n < 0x40)
    snprintf(out, size, "%s %s", kCBOperation[n >> 3], kRegister[n & 7]);
  else
    snprintf(out, size, "%s %d,%s", kCBBitOperation[(n >> 6) - 1], (n >> 3) & 7, kRegister[n & 7]);
}

// Nine columns of bytes plus at most 31 characters of operand text fit with room to spare.
char g_line[64];

}  // namespace

// The opcode's operand kind decides how many further bytes are peeked, how the mnemonic is filled
// in and what length is reported. Every path pads the byte column to the same width so the text
// lines up.
const char* GB_DisassembleWith(uint16_t address, uint32_t pc, GB_PeekFn peek, int* length) {
  int dummy;
  // A caller that doesn't need the length may pass null; the paths below can then store it
  // unconditionally.
  if (!length) length = &dummy;
  if (address != pc && !IsCodeAddress(address)) {
    snprintf(g_line, sizeof g_line, "%02X       - DATA -", peek(address));
    *length = 1;
    return g_line;
  }
  uint8_t o = peek(address);
  char text[32];
  // The kind must agree with the conversion in the mnemonic, because the table entry itself serves
  // as the format string below.
  switch (kOperandKind[o]) {
    case 0:
      // Here the mnemonic is an argument, not a format. The two null entries have kind 1 and never
      // get here.
      snprintf(g_line, sizeof g_line, "%02X       %s", o, kMnemonic[o]);
      *length = 1;
      break;
    case 1: {
      // The cast wraps the operand address, so an instruction at 0xFFFF takes its operand from
      // 0x0000.
      uint8_t n = peek(static_cast<uint16_t>(address + 1));
      // Both null mnemonics have to be caught before the last branch, which would pass them to
      // snprintf as a format.
      if (o == 0x10)
        snprintf(text, sizeof text, "%s", n == 0 ? "stop" : "stop (corrupted)");
      else if (o == 0xCB)
        CBText(n, text, sizeof text);
      else
        snprintf(text, sizeof text, kMnemonic[o], n);
      snprintf(g_line, sizeof g_line, "%02X%02X     %s", o, n, text);
      *length = 2;
      break;
    }
    case 2: {
      uint8_t lo = peek(static_cast<uint16_t>(address + 1));
      uint8_t hi = peek(static_cast<uint16_t>(address + 2));
      // Bytes 50 01 give 0x01 * 256 + 0x50 = 0x0150.
      snprintf(text, sizeof text, kMnemonic[o], hi * 256 + lo);
      snprintf(g_line, sizeof g_line, "%02X%02X%02X   %s", o, lo, hi, text);
      *length = 3;
      break;
    }
    default: {
      uint8_t n = peek(static_cast<uint16_t>(address + 1));
      // The displacement is signed and counts from the next instruction: 20 FE at 0x0150 gives
      // 0x0152 - 2 = 0x0150, a jump to itself. The outer cast keeps the target within 16 bits.
      uint16_t target = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(n));
      snprintf(text, sizeof text, kMnemonic[o], target);
      snprintf(g_line, sizeof g_line, "%02X%02X     %s", o, n, text);
      *length = 2;
      break;
    }
  }
  return g_line;
}

// Peeks at the opcode only, and goes by the address alone without regard to the program counter.
int GB_InstructionLengthWith(uint32_t address, GB_PeekFn peek) {
  // Has to come before the cast below, which would turn 0x10000 into 0x0000 and measure the opcode
  // there.
  if (address > 0xFFFF) return 1;
  if (address >= 0x0104 && address <= 0x014F) return 1;
  if (address >= 0x8000 && address <= 0xFF7F) return 1;
  int kind = kOperandKind[peek(static_cast<uint16_t>(address))];
  // Kinds 0-2 are one less than their length; kind 3 is a relative jump, two bytes like kind 1.
  return kind == 3 ? 2 : kind + 1;
}

const char* GB_DisassembleLine(uint16_t address, int* length) {
  return GB_DisassembleWith(address, GB_CPURegisters.pc, GB_MemPeek8, length);
}

// The address stays 32 bits wide on the way through, so the check for the end of the address space
// still sees values above 0xFFFF.
int GB_InstructionLength(uint32_t address) { return GB_InstructionLengthWith(address, GB_MemPeek8); }
