; startup_dmg.gb: the start-up state of the DMG without a boot ROM
; (tests/roms/hardware/startup.inc).
EXP_AF = 0x01B0
EXP_BC = 0x0013
EXP_DE = 0x00D8
EXP_HL = 0x014D
SGB = 0
COLOUR_HW = 0
COLOUR_MODE = 0
DMG_TIMING = 1
	.include "startup.inc"
