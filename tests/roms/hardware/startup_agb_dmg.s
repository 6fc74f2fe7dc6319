; startup_agb_dmg.gb: the start-up state of the GBA running a monochrome cartridge without a
; boot ROM (tests/roms/hardware/startup.inc). The cartridge says Nintendo (licensee
; 0x33, "01"), so B holds the colour boot ROM's title hash: "HWCOMPAT" sums to 0x63
; (the GBA's boot ROM adds one).
EXP_AF = 0x1100
EXP_BC = 0x6400
EXP_DE = 0x0008
EXP_HL = 0x007C
SGB = 0
COLOUR_HW = 1
COLOUR_MODE = 0
DMG_TIMING = 0
	.include "startup.inc"
