; mbc1_mode1.gb (2 MB, 32 KB RAM): MBC1's BANK2 lands on ROM bank bits 5-6 at
; 0x4000-0x7FFF always, and in mode 1 also at 0x0000-0x3FFF and as the RAM bank; in
; mode 0 the low window is bank 0 and the RAM bank 0. BANK1's zero rule looks at its
; five bits. Each bank holds its number at 0x2000-0x3FFF (tests/roms/hardware/
; bank_image.cpp). RESULT = the step that failed.
	.include "common.inc"

; A = the bank number at 0x2000 (the low window), B = at 0x6000 (the high window).
windows:
	ld a, (0x6000)
	ld b, a
	ld a, (0x2000)
	ret

; Fails unless the windows show D (low) and E (high); C is the step.
expect:
	ld a, c
	ld (RESULT), a
	call windows
	cp d
	jr nz, 1$
	ld a, b
	cp e
	jr nz, 1$
	inc c
	ret
1$:
	pop hl                  ; out of the test with A != 0
	ld a, #1
	ret

test:
	ld c, #1
	ld a, #0x0A
	ld (0x0000), a          ; RAM on
	xor a
	ld (0x4000), a
	ld a, #0x10
	ld (0xA000), a          ; RAM bank 0 holds 0x10
	ld a, #2
	ld (0x4000), a
	ld a, #7
	ld (0x2000), a
	ld de, #0x0047          ; mode 0: bank 0 low, 0x47 high
	call expect
	ld a, (0xA000)
	cp #0x10                ; mode 0 keeps RAM bank 0
	jr nz, fail
	inc c
	ld a, #1
	ld (0x6000), a          ; mode 1
	ld de, #0x4047
	call expect
	ld a, #0x12
	ld (0xA000), a          ; RAM bank 2
	ld a, #3
	ld (0x4000), a
	ld de, #0x6067
	call expect
	ld a, #0x13
	ld (0xA000), a          ; RAM bank 3
	ld a, #2
	ld (0x4000), a
	ld a, (0xA000)
	cp #0x12
	jr nz, fail
	inc c
	ld a, #0x20             ; five bits 0: counts as 1
	ld (0x2000), a
	ld de, #0x4041
	call expect
	xor a
	ld (0x6000), a          ; mode 0 again
	ld de, #0x0041
	call expect
	ld a, (0xA000)
	cp #0x10
	jr nz, fail
	xor a
	ret
fail:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
