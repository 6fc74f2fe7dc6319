; gbc_stat_dma.gb: a benchmark program for colour hardware in double speed. A STAT
; interrupt at every line's HBlank moves the background, 40 sprites are shown and
; refreshed by OAM DMA each frame, a general video RAM DMA copies 512 bytes of tiles
; each frame, and between the interrupts the CPU runs a busy loop (it never halts).
LCDC  = 0x40
STAT  = 0x41
SCX   = 0x43
DMA   = 0x46
BGP   = 0x47
OBP0  = 0x48
KEY1  = 0x4D
HDMA1 = 0x51
HDMA2 = 0x52
HDMA3 = 0x53
HDMA4 = 0x54
HDMA5 = 0x55
BCPS  = 0x68
BCPD  = 0x69
OCPS  = 0x6A
OCPD  = 0x6B
IF    = 0x0F
IE    = 0xFF
OAMBUF = 0xC100
HRAM_DMA = 0xFF80

	.area CODE (ABS)
	.org 0x40
	jp vblank
	.org 0x48
	jp stat

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFE
	; double speed
	ld a, #0x01
	ldh (KEY1), a
	stop
	nop
	; palettes: a background and a sprite palette of four colours
	ld a, #0x80
	ldh (BCPS), a
	ldh (OCPS), a
	ld hl, #colours
	ld b, #8
4$:
	ld a, (hl+)
	ldh (BCPD), a
	ldh (OCPD), a
	dec b
	jr nz, 4$
	; 40 sprites in a grid in the OAM buffer
	ld hl, #OAMBUF
	ld b, #40
	ld c, #16
5$:
	ld a, c
	ld (hl+), a      ; Y
	add a, #20
	ld (hl+), a      ; X
	ld a, b
	and #3
	ld (hl+), a      ; tile
	xor a
	ld (hl+), a      ; attributes
	ld a, c
	add a, #3
	ld c, a
	dec b
	jr nz, 5$
	; the DMA routine in high RAM
	ld hl, #dma_routine
	ld de, #HRAM_DMA
	ld b, #dma_routine_end - dma_routine
6$:
	ld a, (hl+)
	ld (de), a
	inc de
	dec b
	jr nz, 6$
	; tile source data in work RAM
	ld hl, #0xC400
	ld b, #0
7$:
	ld a, b
	ld (hl+), a
	ld (hl+), a
	inc b
	jr nz, 7$
	ld a, #0x93 | 0x02
	ldh (LCDC), a
	ld a, #0x08      ; HBlank STAT interrupt
	ldh (STAT), a
	ld a, #0x03
	ldh (IE), a
	xor a
	ldh (IF), a
	ei
busy:
	ld hl, #0xC800
	ld b, #0
8$:
	ld a, (hl)
	add a, b
	rrca
	ld (hl+), a
	dec b
	jr nz, 8$
	jr busy

stat:
	push af
	ldh a, (SCX)
	inc a
	ldh (SCX), a
	pop af
	reti

vblank:
	push af
	push hl
	call HRAM_DMA
	; 512 bytes from 0xC400 to tiles 0-31 at 0x8000
	ld a, #0xC4
	ldh (HDMA1), a
	xor a
	ldh (HDMA2), a
	ldh (HDMA3), a
	xor a
	ldh (HDMA4), a
	ld a, #0x1F
	ldh (HDMA5), a
	; sprites move down a line
	ld hl, #OAMBUF
	inc (hl)
	pop hl
	pop af
	reti

dma_routine:
	ld a, #OAMBUF >> 8
	ldh (DMA), a
	ld a, #40
9$:
	dec a
	jr nz, 9$
	ret
dma_routine_end:

colours:
	.dw 0x7FFF, 0x5294, 0x294A, 0x0000
