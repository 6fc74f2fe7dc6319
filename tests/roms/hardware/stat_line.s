; stat_line.gb: the STAT interrupt line is one OR of its selected sources, and only its
; rising edge requests the interrupt. With modes 0 and 1 selected the line stays high
; from line 143's mode 0 into V-blank: no request when V-blank begins (mode 1 alone
; gives one). On monochrome hardware (MONO_QUIRK, the DMG build) a STAT write acts as
; 0xFF for a moment: it raises the line in mode 0 even with no source selected, but
; not while the line is already high, nor in mode 3 without a coincidence; colour
; hardware has no such write. RESULT = the step that failed.
	.include "common.inc"

wait_ly:                        ; waits for LY = B
	ldh a, (LY)
	cp b
	jr nz, wait_ly
	ret

wait_mode:                      ; waits for STAT mode B
	ldh a, (STAT)
	and #3
	cp b
	jr nz, wait_mode
	ret

; Clears IF in line 143's mode 3, then waits until 16 lines of V-blank... no: until
; line 145; returns A = IF's STAT bit as requested from line 144 on.
vblank_requests:
	ld b, #143
	call wait_ly
	ld b, #3
	call wait_mode
	ld b, #0
	call wait_mode              ; line 143's mode 0
	xor a
	ldh (IF), a                 ; what mode 0 requested is gone; V-blank comes next
	ld b, #145
	call wait_ly
	ldh a, (IF)
	and #0x02
	ret

test:
	di
	xor a
	ldh (IE), a
	ld a, #200                  ; no coincidence anywhere
	ldh (LYC), a
	ld c, #1
	ld a, #0x10                 ; mode 1 alone: V-blank requests
	ldh (STAT), a
	call vblank_requests
	jr z, fail
	inc c
	ld a, #0x18                 ; modes 0 and 1: the line never falls
	ldh (STAT), a
	call vblank_requests
	jr nz, fail
	inc c
	; STAT writes.
	ld b, #60
	call wait_ly
	ld b, #3
	call wait_mode
	xor a
	ldh (STAT), a               ; no source selected
	ldh (IF), a
	ldh (STAT), a               ; mode 3, no coincidence: nothing on any model
	ldh a, (IF)
	and #0x02
	jr nz, fail
	inc c
	ld b, #0
	call wait_mode
	xor a
	ldh (IF), a
	ldh (STAT), a               ; mode 0: only monochrome hardware requests
	ldh a, (IF)
	and #0x02
	.if MONO_QUIRK
	jr z, fail
	.else
	jr nz, fail
	.endif
	inc c
	ld b, #70
	call wait_ly
	ld b, #0
	call wait_mode
	ld a, #0x08                 ; mode 0 selected: the line is high already
	ldh (STAT), a
	xor a
	ldh (IF), a
	ld a, #0x08
	ldh (STAT), a
	ldh a, (IF)
	and #0x02
	jr nz, fail
	xor a
	ret
fail:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
