; sound_busy.gb: a benchmark program that keeps all four sound channels playing while
; it never halts: the squares at about 870 Hz and 2.7 kHz, the wave channel at 440 Hz,
; noise clocked at 131 kHz, a new pitch for channel 2 on every pass of the loop and a
; retrigger of channel 1 every 256 passes, as a game's music driver would keep the unit
; busy; the rest of the loop is cpu_bound.gb's work.
LCDC = 0x40
BGP  = 0x47
NR10 = 0x10
NR11 = 0x11
NR12 = 0x12
NR13 = 0x13
NR14 = 0x14
NR21 = 0x16
NR22 = 0x17
NR23 = 0x18
NR24 = 0x19
NR30 = 0x1A
NR32 = 0x1C
NR33 = 0x1D
NR34 = 0x1E
NR42 = 0x21
NR43 = 0x22
NR44 = 0x23
NR50 = 0x24
NR51 = 0x25
NR52 = 0x26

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

	ld a, #0x80
	ldh (NR52), a
	ld a, #0x77
	ldh (NR50), a
	ld a, #0xFF
	ldh (NR51), a
	; wave RAM: a ramp
	ld hl, #0xFF30
	ld a, #0x01
	ld b, #16
1$:
	ld (hl+), a
	add a, #0x22
	dec b
	jr nz, 1$
	xor a
	ldh (NR10), a
	ld a, #0x80             ; duty 2
	ldh (NR11), a
	ld a, #0xF0
	ldh (NR12), a
	ld a, #0x6C             ; 1900 = 0x76C
	ldh (NR13), a
	ld a, #0x87
	ldh (NR14), a
	ld a, #0x40             ; duty 1
	ldh (NR21), a
	ld a, #0xF0
	ldh (NR22), a
	ld a, #0xD0             ; 2000 = 0x7D0
	ldh (NR23), a
	ld a, #0x87
	ldh (NR24), a
	ld a, #0x80
	ldh (NR30), a
	ld a, #0x20
	ldh (NR32), a
	ld a, #0x6C
	ldh (NR33), a
	ld a, #0x87
	ldh (NR34), a
	ld a, #0xF0
	ldh (NR42), a
	ld a, #0x11             ; shift 1, divisor 16: 131072 Hz
	ldh (NR43), a
	ld a, #0x80
	ldh (NR44), a
	ld e, #0
loop:
	ld a, e
	or #0x80
	ldh (NR23), a           ; channel 2's pitch moves with every pass
	inc e
	jr nz, 3$
	ld a, #0x87             ; and channel 1 starts again every 256
	ldh (NR14), a
3$:
	ld hl, #0xC000
	ld bc, #0x0100
copy:
	ld a, (hl+)
	ld (0xC800), a
	dec bc
	ld a, b
	or c
	jr nz, copy
	call math
	jr loop

math:
	ld b, #64
	xor a
2$:
	add a, b
	adc a, #3
	rlca
	swap a
	sub b
	daa
	push af
	pop af
	dec b
	jr nz, 2$
	ld (0xC900), a
	ret
