// GB disassembler: one text line per instruction for the debugger's disassembly window
// and the headless runner. Memory is read through a side-effect-free peek, so listing
// never changes the machine (no joypad latch, no cartridge controller access).
#pragma once
#include <cstdint>

// Reads the byte the CPU would see at a 16-bit address, without any side effect.
typedef uint8_t (*GB_PeekFn)(uint16_t address);

// The line for `address` with memory read through `peek` and the program counter `pc`
// (the address under the PC is always listed as code). Writes into the shared buffer
// returned, overwritten by the next call; *length is 1-3.
const char* GB_DisassembleWith(uint16_t address, uint32_t pc, GB_PeekFn peek, int* length);

// The length the disassembly window walks by: 1 in the header and data areas and
// above 0xFFFF, else the opcode's length.
int GB_InstructionLengthWith(uint32_t address, GB_PeekFn peek);

// The same on the running GB machine: its memory and program counter.
const char* GB_DisassembleLine(uint16_t address, int* length);
int GB_InstructionLength(uint32_t address);
