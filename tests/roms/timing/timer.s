; The timer: TIMA reads 0 for the M-cycle after an overflow, then TMA is loaded and
; the interrupt requested; a TIMA write in that first M-cycle cancels the reload, one
; in the reload's M-cycle is lost, and a TMA write there reaches TIMA. A DIV write or
; a TAC write that lowers the selected counter bit steps TIMA (turning the timer off
; does that only on monochrome hardware). Timings from TIMER_FROM (common.inc): with
; TIMA at FE the overflow is at count 32, the reload at 36; an access k M-cycles after
; the TAC write is at 12 + 4k.
	.include "common.inc"

vblank_handler:
stat_handler:
timer_handler:
serial_handler:
joypad_handler:
	reti

test:
	xor a
	ldh (IE), a
	; TIMA around the overflow, read at M-cycle 2 of ld a,(hl)
	ld hl, #0xFF00 + TIMA
	TIMER_FROM 0xFE, 0x40
	NOPS 2
	ld a, (hl)                ; at 28
	EXPECT 0xFF, 1
	TIMER_FROM 0xFE, 0x40
	NOPS 3
	ld a, (hl)                ; at 32: the overflow's M-cycle
	EXPECT 0x00, 2
	TIMER_FROM 0xFE, 0x40
	NOPS 4
	ld a, (hl)                ; at 36: reloaded
	EXPECT 0x40, 3
	; the interrupt request comes with the reload
	xor a
	ldh (IF), a
	ld hl, #0xFF00 + IF
	TIMER_FROM 0xFE, 0x40
	NOPS 3
	ld a, (hl)                ; at 32
	and #0x04
	EXPECT 0x00, 4
	xor a
	ldh (IF), a
	TIMER_FROM 0xFE, 0x40
	NOPS 4
	ld a, (hl)                ; at 36
	and #0x04
	EXPECT 0x04, 5
	; TIMA written (with B) in the overflow's M-cycle: no reload, no interrupt
	xor a
	ldh (IF), a
	ld b, #0x77
	ld hl, #0xFF00 + TIMA
	TIMER_FROM 0xFE, 0x40
	NOPS 3
	ld (hl), b                ; at 32
	ld a, (hl)
	EXPECT 0x77, 6
	ldh a, (IF)
	and #0x04
	EXPECT 0x00, 7
	; TIMA written in the reload's M-cycle: lost
	TIMER_FROM 0xFE, 0x40
	NOPS 4
	ld (hl), b                ; at 36
	ld a, (hl)
	EXPECT 0x40, 8
	; TMA written in the reload's M-cycle: TIMA gets it too
	ld hl, #0xFF00 + TMA
	TIMER_FROM 0xFE, 0x40
	NOPS 4
	ld (hl), b                ; at 36
	ldh a, (TIMA)             ; at 48, after the next step
	EXPECT 0x78, 9

	; DIV writes: TIMA steps at 16 and 32; a write while bit 3 is 1 steps it once more
	TIMER_START
	ldh (DIV), a              ; at 24: bit 3 is 1
	ldh a, (TIMA)
	EXPECT 2, 10
	TIMER_START
	NOPS 3
	ldh (DIV), a              ; at 36: bit 3 is 0
	ldh a, (TIMA)
	EXPECT 2, 11
	TIMER_START
	NOPS 4
	ldh (DIV), a              ; at 40: bit 3 is 1
	ldh a, (TIMA)
	EXPECT 3, 12

	; TAC writes at 28 (bit 3 is 1, bit 5 is 0)
	ld b, #0x06
	TIMER_START
	ld a, b
	ldh (TAC), a              ; to bit 5: the input falls
	ldh a, (TIMA)
	EXPECT 2, 13
	ld b, #0x05
	TIMER_START
	ld a, b
	ldh (TAC), a              ; the same bit: nothing (the step at 32 counts)
	ldh a, (TIMA)
	EXPECT 2, 14
	ld b, #0x01
	TIMER_START
	ld a, b
	ldh (TAC), a              ; off with bit 3 at 1
	ldh a, (TIMA)
	ld c, a
	ld a, (MODEL)
	cp #0x11
	ld a, c
	jr z, colour
	EXPECT 2, 15              ; monochrome: a step
	; rapid off and on while bit 3 is 1: a step per switch-off
	ld hl, #0xFF00 + TAC
	ld bc, #0x0105            ; B off, C on
	TIMER_START               ; at 12 the counter's bit 3 is 1 until 16
	NOPS 5                    ; 32: bit 3 is 0 until 40
	ld (hl), b                ; 40: bit 3 is 1: off, a step (TIMA 2 -> 3)
	ld (hl), c                ; 48: on, bit 3 is 0 (the step at 48 came while off)
	ld (hl), b                ; 56: bit 3 is 1: a step (4)
	ld (hl), c                ; 64
	ld (hl), b                ; 72: bit 3 is 1: a step (5)
	ldh a, (TIMA)
	EXPECT 5, 16
	xor a
	ret
colour:
	EXPECT 1, 17              ; colour: no step
	xor a
	ret
