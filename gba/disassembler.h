// One line of assembler text per ARM or Thumb opcode, for the debugger's disassembly
// window and the headless runner. Memory behind PC-relative loads and the other half of
// a Thumb BL pair is read through the side-effect-free peek accessors, so disassembling
// never changes the machine (no EEPROM protocol step, no save-type decision).
#pragma once
#include <cstddef>
#include <cstdint>

// Every line fits in 64 characters; the buffer is larger to be safe.
enum { GBA_DISASM_TEXT_SIZE = 128 };

// Writes one NUL-terminated line into `text` (at most `size` bytes) and returns the
// number of characters written. `address` is the opcode's own address.
int GBA_ARMDisassemble(uint32_t opcode, uint32_t address, char* text, size_t size);
int GBA_ThumbDisassemble(uint16_t opcode, uint32_t address, char* text, size_t size);
