// The GB cartridge loader: header report, hardware type, boot ROM, controller and the
// memory the machine runs on.
#pragma once
#include <cstddef>
#include <cstdint>

// The hardware type's configuration text, boot ROM file name and console line.
const char* GB_HardwareName(int type);
// Publisher name for a two-character licensee code, "Unknown" when absent.
const char* GB_LicenseeName(char c0, char c1);
// Cartridge type name for header byte 0x147 ("Unknown" for unlisted codes).
const char* GB_CartridgeTypeName(uint8_t code);
extern const uint8_t GB_NintendoLogo[48];

// Releases the ROM, the external RAM and the boot ROM image.
void GB_CartridgeFree();
