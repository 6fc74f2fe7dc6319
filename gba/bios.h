// The built-in BIOS program and the BIOS functions carried out in host code when no
// BIOS image was supplied.
#pragma once
#include <cstdint>

enum { GBA_BUILTIN_BIOS_WORDS = 63 };
extern const uint32_t GBA_BuiltinBios[GBA_BUILTIN_BIOS_WORDS];

// Carries out BIOS function `number` on the CPU registers.
void GBA_SWI(int number);
