; vblank_input.gb: at the start of every V-blank reads button A and makes the whole
; picture black while it is held (BGP = 0xFF), white otherwise (BGP = 0x00). A press
; must show in the frame that follows the V-blank which read it, the first frame the
; runner hands out with the button held.
;
; Build: sdasgb, sdldgb, makebin -Z (tests/roms/frames.cmake).

P1   = 0x00
IF   = 0x0F
LCDC = 0x40
BGP  = 0x47
IE   = 0xFF

	.area CODE (ABS)

	.org 0x40
	jp vblank

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
	xor a
	ldh (BGP), a            ; white until a V-blank has read the buttons
	ld a, #0x91             ; LCD and background on, tiles at 0x8000
	ldh (LCDC), a
	xor a
	ldh (IF), a
	ld a, #0x01             ; the V-blank interrupt only
	ldh (IE), a
	ei
idle:
	halt
	nop
	jr idle

vblank:
	ld a, #0x10             ; select the action buttons (P1 bit 5 low)
	ldh (P1), a
	ldh a, (P1)
	ldh a, (P1)
	ld b, #0x00
	bit 0, a                ; A reads 0 while held
	jr nz, 1$
	ld b, #0xFF
1$:
	ld a, b
	ldh (BGP), a
	ld a, #0x30             ; deselect
	ldh (P1), a
	reti
