; mbc1_multicart.gb (1 MB with a second logo at bank 0x10): a multicart wires four
; bits of BANK1, so BANK2 lands on ROM bank bits 4-5, and BANK1 = 0x10 maps a game's
; bank 0 at 0x4000. Each bank holds its number at 0x2000-0x3FFF. RESULT = the case
; that failed.
	.include "common.inc"

test:
	ld hl, #cases
	ld c, #1
1$:
	ld a, (hl+)
	cp #0xFF
	jr z, 3$
	ld (0x6000), a          ; mode
	ld a, (hl+)
	ld (0x4000), a          ; BANK2
	ld a, (hl+)
	ld (0x2000), a          ; BANK1
	ld a, (0x2000)
	cp (hl)
	jr nz, 2$
	inc hl
	ld a, (0x6000)
	cp (hl)
	jr nz, 2$
	inc hl
	inc c
	jr 1$
2$:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
3$:
	xor a
	ret

; mode, BANK2, BANK1, then the banks at 0x0000 and 0x4000
cases:
	.db 0, 0, 0x01, 0x00, 0x01
	.db 0, 1, 0x05, 0x00, 0x15
	.db 0, 2, 0x0F, 0x00, 0x2F
	.db 0, 3, 0x10, 0x00, 0x30
	.db 1, 1, 0x02, 0x10, 0x12
	.db 1, 3, 0x1F, 0x30, 0x3F
	.db 0xFF
