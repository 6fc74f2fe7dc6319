; The runner's --until-breakpoint, --print-regs and --dump: the program leaves
; 0x5A 0xA5 at RESULT and passes; its handlers are never reached.
	.include "common.inc"

vblank_handler:
stat_handler:
timer_handler:
serial_handler:
joypad_handler:
	ld a, #1
	ret

test:
	ld hl, #RESULT
	ld (hl), #0x5A
	inc hl
	ld (hl), #0xA5
	xor a
	ret
