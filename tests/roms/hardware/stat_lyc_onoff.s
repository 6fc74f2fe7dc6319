; stat_lyc_onoff.gb: switching the LCD off stops the LY/LYC comparator, so the
; coincidence flag keeps the value it had (LY reads 0 meanwhile); switching it on
; compares LY = 0 with LYC at once, so LYC = 0 with its source selected requests the
; STAT interrupt right away. RESULT = the step that failed, RESULT+1 what STAT read.
	.include "common.inc"

wait_ly:                        ; waits for LY = B
	ldh a, (LY)
	cp b
	jr nz, wait_ly
	ret

test:
	di
	xor a
	ldh (IE), a
	ldh (STAT), a
	ld c, #1
	; Off at line 144 with LYC = 144: the flag stays set although LY reads 0.
	ld a, #144
	ldh (LYC), a
	ld b, #144
	call wait_ly
	xor a
	ldh (LCDC), a
	ldh a, (LY)
	or a
	jr nz, fail
	inc c
	ldh a, (STAT)
	ld (RESULT + 1), a
	and #0x04
	jr z, fail
	inc c
	; On with LYC = 0 and the LYC source: the flag and the interrupt at once.
	xor a
	ldh (LYC), a
	ld a, #0x40
	ldh (STAT), a
	xor a
	ldh (IF), a
	ld a, #0x91
	ldh (LCDC), a
	ldh a, (IF)
	and #0x02
	jr z, fail
	inc c
	ldh a, (STAT)
	ld (RESULT + 1), a
	and #0x04
	jr z, fail
	inc c
	; Off at line 144 with LYC = 0: the flag stays clear although LY reads 0.
	xor a
	ldh (STAT), a
	ld b, #144
	call wait_ly
	xor a
	ldh (LCDC), a
	ldh a, (STAT)
	ld (RESULT + 1), a
	and #0x04
	jr nz, fail
	inc c
	; On again with LYC = 1, no source: flag clear until line 1 begins.
	ld a, #1
	ldh (LYC), a
	xor a
	ldh (IF), a
	ld a, #0x91
	ldh (LCDC), a
	ldh a, (STAT)
	ld (RESULT + 1), a
	and #0x04
	jr nz, fail
	inc c
	ldh a, (IF)
	and #0x02
	jr nz, fail
	inc c
	ld b, #1
	call wait_ly
	ldh a, (STAT)
	ld (RESULT + 1), a
	and #0x04
	jr z, fail
	xor a
	ret
fail:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
