; startup_mgb.gb: the start-up state of the Pocket without a boot ROM
; (tests/roms/hardware/startup.inc).
EXP_AF = 0xFFB0
EXP_BC = 0x0013
EXP_DE = 0x00D8
EXP_HL = 0x014D
SGB = 0
COLOUR_HW = 0
COLOUR_MODE = 0
DMG_TIMING = 1
	.include "startup.inc"
