; startup_sgb.gb: the start-up state of the SGB without a boot ROM
; (tests/roms/hardware/startup.inc).
EXP_AF = 0x0100
EXP_BC = 0x0014
EXP_DE = 0x0000
EXP_HL = 0xC060
SGB = 1
COLOUR_HW = 0
COLOUR_MODE = 0
DMG_TIMING = 0
	.include "startup.inc"
