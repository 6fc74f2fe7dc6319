; mode3_length.gb: mode 3 lasts 172 clocks plus its stalls, and mode 0 begins that much
; later: SCX % 8 clocks, 6 for the window, and per object 6 for its fetch plus, once
; per background tile, the pixels of that tile right of its leftmost pixel less 2
; (11 in all for an object at X = 0). Each case is measured on line 64 against the
; plain line: the program wakes from HALT at the line's start (LYC interrupt), waits
; d M-cycles and reads STAT; a binary search finds the first d that reads mode 0.
; Every case's extra stall is a whole number of M-cycles, so the shift is exact.
; RESULT = the case that failed, RESULT+1 the shift it measured.
	.include "common.inc"

WY   = 0x4A
WX   = 0x4B
OAM  = 0xFE00
LINE = 64
SHIFTS = 0xC010         ; the measured first d of each case

test:
	di
	ld a, #LINE
	ldh (LYC), a
	ld a, #0x40             ; the LYC source only
	ldh (STAT), a
	ld a, #0x02
	ldh (IE), a
	ld hl, #cases
	ld de, #SHIFTS
1$:
	ld a, (hl)
	cp #0xFF
	jr z, 2$
	push de
	call set_up             ; HL past the case's set-up
	push hl
	call search             ; A = the first d reading mode 0
	pop hl
	pop de
	ld (de), a
	inc de
	jr 1$
2$:
	; Each case's shift from the plain line (case 0) must be what it costs.
	ld hl, #SHIFTS
	ld a, (hl+)
	ld b, a
	ld de, #expected
	ld c, #0
3$:
	ld a, (de)
	cp #0xFF
	jr z, 5$
	ld a, (hl+)
	sub b
	ld (RESULT + 1), a
	push hl
	ld h, d
	ld l, e
	cp (hl)
	pop hl
	jr nz, 4$
	inc de
	inc c
	jr 3$
4$:
	ld a, c
	inc a                   ; cases counted from 1 after the plain one
	ld (RESULT), a
	ld a, #1
	ret
5$:
	xor a
	ret

; A case: SCX, LCDC, WX, object count, then (X) for each object (on lines 64-71).
; Sets it up with the LCD off; returns HL past it.
set_up:
	call lcd_off
	ld a, (hl+)
	ldh (SCX), a
	ld a, (hl+)
	ld c, a                 ; LCDC to switch on with
	xor a
	ldh (WY), a
	ld a, (hl+)
	ldh (WX), a
	push hl
	ld hl, #OAM             ; every object off the screen
	ld b, #160
	xor a
1$:
	ld (hl+), a
	dec b
	jr nz, 1$
	pop hl
	ld a, (hl+)
	ld b, a
	ld de, #OAM
	or a
	jr z, 3$
2$:
	ld a, #LINE + 16
	ld (de), a
	inc de
	ld a, (hl+)
	ld (de), a
	inc de
	inc de
	inc de
	dec b
	jr nz, 2$
3$:
	ld a, c
	ldh (LCDC), a
	ret

lcd_off:
	ldh a, (LY)
	cp #144
	jr nz, lcd_off
	xor a
	ldh (LCDC), a
	ret

; Binary search over d in [0, 96) for the first that reads mode 0 on line 64.
search:
	ld b, #0                ; lowest d that may read mode 0
	ld c, #96               ; one past the highest
1$:
	ld a, b
	cp c
	jr z, 3$
	add a, c
	rra                     ; middle (no carry in: both below 128)
	push bc
	ld d, a
	push de
	call probe
	pop de
	pop bc
	or a
	jr z, 2$
	ld b, d                 ; not yet mode 0: the first lies above
	inc b
	jr 1$
2$:
	ld c, d                 ; mode 0: the first is d or below
	jr 1$
3$:
	ld a, b
	ret

; A = d: wakes at the start of line 64, waits d M-cycles more than the least, and
; returns the mode STAT shows then.
probe:
	ld e, a
	ld hl, #slide_end
	ld a, l
	sub e
	ld l, a
	ld a, h
	sbc a, #0
	ld h, a
	xor a
	ldh (IF), a
	halt
	nop
	jp (hl)
slide:
	.rept 96
	nop
	.endm
slide_end:
	ldh a, (STAT)
	and #3
	ret

cases:
	.db 0, 0x93, 0xFF, 0                ; plain line (objects on, none there)
	.db 4, 0x93, 0xFF, 0                ; SCX 4: 4 clocks
	.db 0, 0x93, 0xFF, 4, 0, 0, 0, 0    ; four objects at X = 0: 44
	.db 0, 0x93, 0xFF, 2, 9, 9          ; two in one tile, 7 pixels right: 4 + 6 + 6
	.db 2, 0x93, 0xFF, 2, 8, 16         ; two tiles, SCX 2: 2 + (3 + 6) x 2
	.db 2, 0xB3, 87, 0                  ; window from column 80, SCX 2: 6 + 2
	.db 0xFF
; the shift of each case after the plain one, in M-cycles
expected:
	.db 1, 11, 4, 5, 2
	.db 0xFF
