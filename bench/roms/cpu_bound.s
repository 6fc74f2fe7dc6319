; cpu_bound.gb: a benchmark program that never halts. With the LCD showing a
; background, it copies blocks of work RAM, adds and rotates, calls and returns, and
; tests bits in a loop, as a busy game's main loop would.
LCDC = 0x40
BGP  = 0x47
LY   = 0x44

	.area CODE (ABS)
	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFE
	ld a, #0xE4
	ldh (BGP), a
	ld a, #0x91
	ldh (LCDC), a
loop:
	ld hl, #0xC000
	ld de, #0xC800
	ld bc, #0x0100
copy:
	ld a, (hl+)
	ld (de), a
	inc de
	dec bc
	ld a, b
	or c
	jr nz, copy
	call math
	call bits
	ld hl, #0xC000
	inc (hl)
	jr loop

math:
	ld b, #64
	xor a
1$:
	add a, b
	adc a, #3
	rlca
	swap a
	sub b
	daa
	push af
	pop af
	dec b
	jr nz, 1$
	ld (0xC900), a
	ret

bits:
	ld hl, #0xC000
	ld c, #32
2$:
	ld a, (hl)
	bit 3, a
	jr z, 3$
	set 7, (hl)
	res 0, (hl)
3$:
	srl (hl)
	inc l
	dec c
	jr nz, 2$
	ret
