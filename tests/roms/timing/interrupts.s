; Interrupt dispatch takes 5 M-cycles; IME turns on after the instruction that follows
; EI, DI in that place keeps it off, RETI turns it on at once; the vector is chosen
; after the high byte of PC is pushed, so a push onto IE can change or cancel it.
	.include "common.inc"

SEEN_TIMA   = 0xC002   ; TIMA as the serial handler's first instruction read it
SEEN_C      = 0xC003   ; C as the last handler saw it
COUNT       = 0xC004   ; handlers run
VECTOR      = 0xC005   ; the last handler's vector

vblank_handler:
stat_handler:
joypad_handler:
	reti

serial_handler:
	ldh a, (TIMA)
	ld (SEEN_TIMA), a
	ld a, #0x58
	jr record
timer_handler:
	ld a, #0x50
record:
	ld (VECTOR), a
	ld a, c
	ld (SEEN_C), a
	ld a, (COUNT)
	inc a
	ld (COUNT), a
	reti

; Requests the serial interrupt with an IF write n NOPs after the timer start: the
; write is at count 12 + 4 (n + 4), the dispatch's 5 M-cycles follow, then the
; vector's jp (4), and the handler reads TIMA 3 M-cycles into it: at 76 + 4n.
.macro DISPATCH_CASE nops
	ld a, #0x08
	ldh (IE), a
	xor a
	ldh (IF), a
	ei
	nop
	ld b, #0x08
	TIMER_START
	NOPS nops
	ld a, b
	ldh (IF), a
	di
.endm

; Clears the records, sets IE and IF (IME is off).
.macro PREPARE ie, if
	xor a
	ld (COUNT), a
	ld (VECTOR), a
	ld a, #0xFF
	ld (SEEN_C), a
	ld a, #ie
	ldh (IE), a
	ld a, #if
	ldh (IF), a
.endm

test:
	DISPATCH_CASE 0
	ld a, (SEEN_TIMA)
	EXPECT 4, 1
	DISPATCH_CASE 1
	ld a, (SEEN_TIMA)
	EXPECT 5, 2

	; EI: the next instruction runs before the dispatch
	PREPARE 0x04, 0x04
	ld c, #0
	ei
	inc c
	inc c
	di
	ld a, (SEEN_C)
	EXPECT 1, 3
	; EI then DI: no dispatch
	PREPARE 0x04, 0x04
	ei
	di
	nop
	ld a, (COUNT)
	EXPECT 0, 4
	; RETI: the second interrupt is taken before the instruction after the first one's
	; return point
	PREPARE 0x0C, 0x0C
	ld c, #0
	ei
	nop
	inc c
	di
	ld a, (COUNT)
	EXPECT 2, 5
	ld a, (VECTOR)
	EXPECT 0x58, 6
	ld a, (SEEN_C)
	EXPECT 0, 7

	; The push onto IE (SP = 0): PC is 0x0802 at the dispatch, so IE becomes 0x08.
	; Only the timer requested: the dispatch is cancelled and goes to 0x0000.
	PREPARE 0x04, 0x04
	ld sp, #0x0000
	jp ie_push
after_cancel:
	ld sp, #0xDFFC
	ldh a, (IF)
	and #0x04
	EXPECT 0x04, 8            ; not acknowledged
	ld a, (COUNT)
	EXPECT 0, 9
	ldh a, (0xFE)
	EXPECT 0x02, 10           ; the low byte was pushed
	; Timer and serial requested: IE 0x08 leaves the serial one to be taken.
	PREPARE 0x0C, 0x0C
	ld sp, #0x0000
	jp ie_push
after_serial:
	ld sp, #0xDFFC
	ld a, (VECTOR)
	EXPECT 0x58, 11
	ldh a, (IF)
	and #0x0C
	EXPECT 0x04, 12           ; the timer's request stays
	xor a
	ldh (IE), a
	ret

	.org 0x0000
	jp after_cancel

	.org 0x0800
ie_push:
	ei
	nop                       ; the dispatch comes after it, PC = 0x0802
	; the serial handler returns here
	di
	jp after_serial
