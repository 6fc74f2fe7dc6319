; lcd_on.gb: switching the LCD on starts line 0 without its mode 2: STAT shows mode 0
; for 80 clocks, then mode 3 and mode 0 as usual, and line 1 begins one line length
; after the switch, with mode 2. The reads below start 10, 30, 80, 84, 120 and 124
; M-cycles after the instruction that switches the LCD on, well inside each part.
; RESULT = the read that failed, RESULT+1 its value.
	.include "common.inc"

test:
	di
	call lcd_off
	ld a, #0x91
	ldh (LCDC), a           ; M-cycle 0
	.rept 7
	nop                     ; 3-9
	.endm
	ldh a, (STAT)           ; 10: mode 0 where mode 2 would be
	ld b, a
	.rept 16
	nop                     ; 14-29
	.endm
	ldh a, (STAT)           ; 30: mode 3
	ld c, a
	.rept 46
	nop                     ; 34-79
	.endm
	ldh a, (STAT)           ; 80: mode 0
	ld d, a
	ldh a, (LY)             ; 84: line 0
	ld e, a
	.rept 32
	nop                     ; 88-119
	.endm
	ldh a, (STAT)           ; 120: mode 2 of line 1
	ld h, a
	ldh a, (LY)             ; 124: line 1
	ld l, a
	ld a, b
	and #3
	ld b, a
	ld a, c
	and #3
	ld c, a
	ld a, d
	and #3
	ld d, a
	ld a, h
	and #3
	ld h, a
	push hl
	push de
	push bc
	ld hl, #0               ; the six reads as pushed: C B E D L H
	add hl, sp
	ld d, h
	ld e, l
	ld hl, #expected
	ld b, #6
	ld c, #1
1$:
	ld a, (de)
	ld (RESULT + 1), a
	cp (hl)
	jr nz, 2$
	inc de
	inc hl
	inc c
	dec b
	jr nz, 1$
	add sp, #6
	xor a
	ret
2$:
	add sp, #6
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret

lcd_off:
	ldh a, (LY)
	cp #144
	jr nz, lcd_off
	xor a
	ldh (LCDC), a
	ret

; C, B, E, D, L, H as they lie on the stack: modes at 30 and 10, LY and mode at 84 and
; 80, LY and mode at 124 and 120.
expected:
	.db 3, 0, 0, 0, 1, 2
