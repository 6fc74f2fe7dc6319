// The built-in BIOS program and the BIOS functions carried out in host code when no
// BIOS image was supplied.
#pragma once
#include <cstdint>

enum { GBA_BUILTIN_BIOS_WORDS = 63 };

// What BIOS reads from code outside the BIOS return: the real BIOS leaves the opcode
// after the one it last ran in the read latch (bios.gba 1-4). Its values after the
// start-up code, after a function's return, and after an IRQ handler's return.
enum : uint32_t {
  GBA_BIOS_OPCODE_AFTER_STARTUP = 0xE129F000u,
  GBA_BIOS_OPCODE_AFTER_SWI = 0xE3A02004u,
  GBA_BIOS_OPCODE_AFTER_IRQ = 0xE55EC002u,
};
extern const uint32_t GBA_BuiltinBios[GBA_BUILTIN_BIOS_WORDS];

// Carries out BIOS function `number` on the CPU registers.
void GBA_SWI(int number);
