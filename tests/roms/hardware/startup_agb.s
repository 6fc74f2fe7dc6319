; startup_agb.gb: the start-up state of the GBA running a colour cartridge without a boot ROM
; (tests/roms/hardware/startup.inc).
EXP_AF = 0x1100
EXP_BC = 0x0100
EXP_DE = 0xFF56
EXP_HL = 0x000D
SGB = 0
COLOUR_HW = 1
COLOUR_MODE = 1
DMG_TIMING = 0
	.include "startup.inc"
