; Each read and write happens at its own M-cycle of the instruction. With the timer
; started from a known phase (TIMER_START), an access n M-cycles after it sees TIMA
; step at n = 1, 5, 9 ...; each case runs twice, with the access placed one M-cycle
; before and right at such a step, which pins it to its M-cycle.
	.include "common.inc"

vblank_handler:
stat_handler:
timer_handler:
serial_handler:
joypad_handler:
	reti


test:
	; ld a,(hl): read at M-cycle 2
	ld hl, #0xFF00 + TIMA
	TIMER_START
	NOPS 2
	ld a, (hl)
	EXPECT 1, 1
	TIMER_START
	NOPS 3
	ld a, (hl)
	EXPECT 2, 2
	; ld a,(c): M-cycle 2
	ld c, #TIMA
	TIMER_START
	NOPS 2
	ldh a, (c)
	EXPECT 1, 3
	TIMER_START
	NOPS 3
	ldh a, (c)
	EXPECT 2, 4
	; ldh a,(n): M-cycle 3
	TIMER_START
	NOPS 1
	ldh a, (TIMA)
	EXPECT 1, 5
	TIMER_START
	NOPS 2
	ldh a, (TIMA)
	EXPECT 2, 6
	; ld a,(nn): M-cycle 4
	TIMER_START
	ld a, (0xFF00 + TIMA)
	EXPECT 1, 7
	TIMER_START
	NOPS 1
	ld a, (0xFF00 + TIMA)
	EXPECT 2, 8
	; pop bc from FF04: C (DIV) at M-cycle 2, B (TIMA) at M-cycle 3
	ld sp, #0xFF00 + DIV
	TIMER_START
	NOPS 1
	pop bc
	ld sp, #0xDFFC
	ld a, b
	EXPECT 1, 9
	ld sp, #0xFF00 + DIV
	TIMER_START
	NOPS 2
	pop bc
	ld sp, #0xDFFC
	ld a, b
	EXPECT 2, 10

	; Writes of 5 (A after TIMER_START) to TIMA at M-cycle k, n NOPs after the start:
	; at n + k = 4 the write comes before the step at 32 and TIMA reads 6 at the
	; ldh a,(TIMA) after the writing instruction; at n + k = 5 it lands on the step
	; and replaces it: 5.
	ld hl, #0xFF00 + TIMA
	TIMER_START
	NOPS 2
	ld (hl), a
	ldh a, (TIMA)
	EXPECT 6, 11
	TIMER_START
	NOPS 3
	ld (hl), a
	ldh a, (TIMA)
	EXPECT 5, 12
	ld c, #TIMA
	TIMER_START
	NOPS 2
	ldh (c), a
	ldh a, (TIMA)
	EXPECT 6, 13
	TIMER_START
	NOPS 3
	ldh (c), a
	ldh a, (TIMA)
	EXPECT 5, 14
	TIMER_START
	NOPS 1
	ldh (TIMA), a
	ldh a, (TIMA)
	EXPECT 6, 15
	TIMER_START
	NOPS 2
	ldh (TIMA), a
	ldh a, (TIMA)
	EXPECT 5, 16
	TIMER_START
	ld (0xFF00 + TIMA), a
	ldh a, (TIMA)
	EXPECT 6, 17
	TIMER_START
	NOPS 1
	ld (0xFF00 + TIMA), a
	ldh a, (TIMA)
	EXPECT 5, 18
	; push bc onto FF07: B to TMA at M-cycle 3, C to TIMA at M-cycle 4 (the ld sp
	; after it delays the read by 3 M-cycles: one more step)
	ld bc, #0x0005
	ld sp, #0xFF00 + TAC
	TIMER_START
	push bc
	ld sp, #0xDFFC
	ldh a, (TIMA)
	EXPECT 7, 19
	ld sp, #0xFF00 + TAC
	TIMER_START
	NOPS 1
	push bc
	ld sp, #0xDFFC
	ldh a, (TIMA)
	EXPECT 6, 20

	; inc (hl) reads at M-cycle 2 and writes at 3: with one NOP it reads 1 at 24 and
	; writes 2 at 28, before the step at 32 (3 at the next read); with two it reads 1
	; at 28 and its 2 replaces the step at 32.
	ld hl, #0xFF00 + TIMA
	TIMER_START
	NOPS 1
	inc (hl)
	ldh a, (TIMA)
	EXPECT 3, 21
	TIMER_START
	NOPS 2
	inc (hl)
	ldh a, (TIMA)
	EXPECT 2, 22
	xor a
	ret
