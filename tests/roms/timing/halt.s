; HALT: with IME 0 it waits for IE AND IF and goes on without a dispatch; with IME 1
; the interrupt is taken, one M-cycle after the wake-up; with IME 0 and an interrupt
; already pending it does not halt and the next byte is read twice (the halt bug),
; and after EI such an interrupt returns to the HALT itself.
	.include "common.inc"

COUNT = 0xC004   ; timer handlers run

vblank_handler:
stat_handler:
serial_handler:
joypad_handler:
	reti

; The timer handler counts, then goes on at HL (a case's own tail, which returns).
timer_handler:
	jp (hl)

count_handler:
	ld a, (COUNT)
	inc a
	ld (COUNT), a
	reti

; From TIMER_FROM FE, 40: the overflow is at count 32, the interrupt at 36. The
; halted CPU wakes there, spends an M-cycle, then the dispatch (5), the vector's jp
; (4) and the jp (hl) (1): a tail reads TIMA 3 M-cycles after its n NOPs, at 92 + 4n;
; TIMA is 0x40 from 36 and steps at 48, 64, 80, 96.
wake_0:
	ldh a, (TIMA)
	reti
wake_1:
	nop
	ldh a, (TIMA)
	reti

test:
	ld a, #0x04
	ldh (IE), a
	xor a
	ldh (IF), a
	ld (COUNT), a
	; wake-up timing with IME 1
	ld hl, #wake_0
	TIMER_FROM 0xFE, 0x40
	ei
	halt
	di
	EXPECT 0x43, 1
	xor a
	ldh (IF), a
	ld hl, #wake_1
	TIMER_FROM 0xFE, 0x40
	ei
	halt
	di
	EXPECT 0x44, 2

	; IME 0: the CPU waits for the request and goes on without a dispatch
	xor a
	ldh (IF), a
	ld (COUNT), a
	ld hl, #count_handler
	TIMER_FROM 0xFE, 0x40
	halt
	nop
	ldh a, (IF)
	and #0x04
	EXPECT 0x04, 3
	ld a, (COUNT)
	EXPECT 0, 4

	; the halt bug: IME 0 and the timer's request pending; INC B runs twice
	ld b, #0
	halt
	inc b
	ld a, b
	EXPECT 2, 5

	; EI, then a bugged HALT: the interrupt returns to the HALT, which then waits for
	; the next one (the timer overflows every 16 steps from TMA F0, 64 M-cycles: the
	; handler is done long before)
	xor a
	ld (COUNT), a
	ld a, #0xF0
	ldh (TMA), a
	ldh (TIMA), a
	ld a, #0x04
	ldh (IF), a
	ei
	halt
	di
	ld a, (COUNT)
	EXPECT 2, 6
	xor a
	ldh (TAC), a
	ldh (IE), a
	ret
