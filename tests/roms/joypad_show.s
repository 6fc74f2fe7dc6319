; joypad_show.gb: shows the joypad on the whole screen, for the window tests. The
; background is tile 0 everywhere (video RAM is clear), so the screen is one colour,
; set through BGP from the buttons held:
;   A held        colour 3 (darkest)
;   B held        colour 2
;   Start held    colour 1
;   none of them  colour 0 (lightest)
; Build: sdasgb, sdldgb, makebin -Z (tests/roms/joypad.cmake).

P1  = 0x00
BGP = 0x47

	.area CODE (ABS)

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
loop:
	ld a, #0x10             ; select the buttons (bit 5 low)
	ldh (P1), a
	ldh a, (P1)
	ldh a, (P1)             ; read again: the lines settle
	ld b, a
	ld a, #0x03
	bit 0, b                ; A, 0 = held
	jr z, show
	ld a, #0x02
	bit 1, b                ; B
	jr z, show
	ld a, #0x01
	bit 3, b                ; Start
	jr z, show
	xor a
show:
	ldh (BGP), a
	jr loop
