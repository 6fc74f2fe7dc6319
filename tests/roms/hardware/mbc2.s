; mbc2.gb (256 KB, MBC2's 512 x 4-bit RAM): one register range 0x0000-0x3FFF, chosen
; by address bit 8 alone (clear: RAM enable, set: ROM bank, four bits, 0 counts as
; 1), and RAM cells that read back with the upper nibble set. Each bank holds its
; number at 0x2000-0x3FFF. RESULT = the step that failed.
	.include "common.inc"

test:
	ld c, #1
	ld a, #5
	ld (0x0100), a          ; bit 8 set below 0x2000: ROM bank 5
	ld a, (0x6000)
	cp #5
	jr nz, fail
	inc c
	ld a, #0x0A
	ld (0x3EFF), a          ; bit 8 clear above 0x2000: the RAM enable
	ld a, (0x6000)
	cp #5
	jr nz, fail
	inc c
	ld a, #0x37
	ld (0xA000), a
	ld a, (0xA000)
	cp #0xF7                ; four bits kept, the upper half reads 1
	jr nz, fail
	inc c
	ld a, (0xA200)          ; 512 cells repeat through the window
	cp #0xF7
	jr nz, fail
	inc c
	ld a, #0x19
	ld (0x3F00), a          ; four bits: bank 9
	ld a, (0x6000)
	cp #9
	jr nz, fail
	inc c
	xor a
	ld (0x2100), a          ; bank 0 counts as 1
	ld a, (0x6000)
	cp #1
	jr nz, fail
	inc c
	xor a
	ld (0x2000), a          ; RAM off
	ld a, (0xA000)
	cp #0xFF
	jr nz, fail
	xor a
	ret
fail:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
