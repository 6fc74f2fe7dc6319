; mbc5.gb (8 MB, 128 KB RAM): MBC5's 9-bit ROM bank from 0x2000 (bits 0-7) and 0x3000
; (bit 8), bank 0 allowed at 0x4000, and 16 RAM banks. Each bank holds its number at
; 0x2000-0x3FFF. RESULT = the step that failed.
	.include "common.inc"

; Fails unless 0x6000-0x6001 show bank DE.
expect_bank:
	ld a, (0x6000)
	cp e
	jr nz, 1$
	ld a, (0x6001)
	cp d
	jr nz, 1$
	inc c
	ret
1$:
	pop hl
	jr fail

test:
	ld c, #1
	xor a
	ld (0x2000), a
	ld de, #0x0000
	call expect_bank
	ld a, #0xAB
	ld (0x2000), a
	ld a, #1
	ld (0x3000), a
	ld de, #0x01AB
	call expect_bank
	xor a
	ld (0x3000), a
	ld de, #0x00AB
	call expect_bank
	ld a, #0x0A
	ld (0x0000), a
	ld b, #15               ; a different byte in each of the 16 RAM banks
1$:
	ld a, b
	ld (0x4000), a
	add a, #0x40
	ld (0xA123), a
	dec b
	bit 7, b
	jr z, 1$
	ld b, #15
2$:
	ld a, b
	ld (0x4000), a
	add a, #0x40
	ld hl, #0xA123
	cp (hl)
	jr nz, fail
	dec b
	bit 7, b
	jr z, 2$
	xor a
	ret
fail:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
