// The GBA cartridge loader: clamping the image, the header report, power-on order.
#pragma once
#include <cstddef>
#include <cstdint>

// True when the user supplied a BIOS image: SWIs then run the BIOS code.
extern bool GBA_BiosPresent;
// True between a successful GBA_RomLoad and GBA_RomClose.
extern bool GBA_RomLoaded;

// Prints the header report of `rom` (any size; missing bytes count as zero) and
// returns the number of problems found.
int GBA_CheckHeader(const uint8_t* rom, size_t size);
