; lcd_interrupts.gb: when the LCD's interrupts come, measured against each other. Each
; case waits for a line, halts (IME 0) until its interrupt, waits d M-cycles more
; and reads a register; a binary search finds the first d at which the register
; shows what the case looks for. Wake-up and read take the same time in every case,
; so the differences between cases are the hardware's:
; - the mode 2 interrupt comes as the line begins, with LY's change (LYC);
; - the mode 0 interrupt comes when mode 3 ends, one M-cycle later with SCX = 4;
; - the V-blank interrupt comes as V-blank begins, with the mode 1 STAT interrupt and
;   the mode 2 one that line 144 also raises;
; - line 153 shows LY = 153 for 8 clocks, then LY = 0 (LYC = 0 matches there).
; RESULT = the check that failed, RESULT+1 the difference it measured.
	.include "common.inc"

FIRST = 0xC010          ; the first d of each case

test:
	di
	ld hl, #cases
	ld de, #FIRST
1$:
	ld a, (hl)
	cp #0xFF
	jr z, 2$
	push de
	call run_case           ; A = first d; HL past the case
	pop de
	ld (de), a
	inc de
	jr 1$
2$:
	ld hl, #checks
	ld c, #1
3$:
	ld a, (hl+)             ; case i
	cp #0xFF
	jr z, 5$
	ld e, a
	ld d, #0
	push hl
	ld hl, #FIRST
	add hl, de
	ld b, (hl)              ; first d of case i
	pop hl
	ld a, (hl+)             ; case j
	ld e, a
	push hl
	ld hl, #FIRST
	add hl, de
	ld a, (hl)
	sub b                   ; first d of j - first d of i
	pop hl
	ld (RESULT + 1), a
	cp (hl)
	jr nz, 4$
	inc hl
	inc c
	jr 3$
4$:
	ld a, c
	ld (RESULT), a
	ld a, #1
	ret
5$:
	xor a
	ret

; A case: line to wait for, IE, STAT, LYC, SCX, register (0x41 or 0x44), mask,
; value, 1 if the register must differ from the value (else equal).
CASE_WAIT = 0xC020
CASE_REG  = 0xC021
CASE_MASK = 0xC022
CASE_WANT = 0xC023
CASE_NE   = 0xC024

run_case:
	ld a, (hl+)
	ld (CASE_WAIT), a
	ld a, (hl+)
	ldh (IE), a
	ld a, (hl+)
	ldh (STAT), a
	ld a, (hl+)
	ldh (LYC), a
	ld a, (hl+)
	ldh (SCX), a
	ld a, (hl+)
	ld (CASE_REG), a
	ld a, (hl+)
	ld (CASE_MASK), a
	ld a, (hl+)
	ld (CASE_WANT), a
	ld a, (hl+)
	ld (CASE_NE), a
	push hl
	ld b, #0                ; lowest d that may hold
	ld c, #128              ; one past the highest
1$:
	ld a, b
	cp c
	jr z, 3$
	add a, c
	rra
	ld d, a
	push bc
	push de
	call probe              ; Z when the case holds at d
	pop de
	pop bc
	jr z, 2$
	ld b, d
	inc b
	jr 1$
2$:
	ld c, d
	jr 1$
3$:
	pop hl
	ld a, b
	ret

; D = d. Returns Z when the register holds what the case looks for.
probe:
	ld hl, #slide_end
	ld a, l
	sub d
	ld l, a
	ld a, h
	sbc a, #0
	ld h, a
	ld a, (CASE_WAIT)
	ld b, a
1$:
	ldh a, (LY)
	cp b
	jr nz, 1$
	ld a, (CASE_REG)
	ld c, a
	xor a
	ldh (IF), a
	halt
	nop
	jp (hl)
slide:
	.rept 128
	nop
	.endm
slide_end:
	ldh a, (c)
	ld b, a
	ld a, (CASE_MASK)
	and b
	ld b, a
	ld a, (CASE_WANT)
	cp b
	ld a, (CASE_NE)
	jr z, 2$
	or a                    ; differs: holds if the case wants it to differ
	jr z, 3$
	xor a
	ret
2$:
	or a                    ; equal: holds unless the case wants it to differ
	ret
3$:
	inc a                   ; clear Z
	ret

cases:
	.db 63, 0x02, 0x40, 64, 0, 0x41, 0x03, 0x02, 1    ; 0: LYC 64, mode 2 over
	.db 63, 0x02, 0x20, 200, 0, 0x41, 0x03, 0x02, 1   ; 1: mode 2 interrupt, mode 2 over
	.db 63, 0x02, 0x08, 200, 0, 0x44, 0xFF, 64, 0     ; 2: mode 0 interrupt, LY 64
	.db 63, 0x02, 0x08, 200, 4, 0x44, 0xFF, 64, 0     ; 3: the same with SCX 4
	.db 143, 0x01, 0x00, 200, 0, 0x44, 0xFF, 145, 0   ; 4: V-blank interrupt, LY 145
	.db 143, 0x02, 0x10, 200, 0, 0x44, 0xFF, 145, 0   ; 5: mode 1 STAT interrupt, LY 145
	.db 143, 0x02, 0x20, 200, 0, 0x44, 0xFF, 145, 0   ; 6: mode 2 STAT interrupt at 144
	.db 152, 0x02, 0x40, 153, 0, 0x41, 0x03, 0x01, 1  ; 7: LYC 153, V-blank over
	.db 152, 0x02, 0x40, 0, 0, 0x41, 0x03, 0x01, 1    ; 8: LYC 0, V-blank over
	.db 0xFF
; case i, case j, first d of j minus first d of i
checks:
	.db 0, 1, 0
	.db 3, 2, 1
	.db 4, 5, 0
	.db 4, 6, 0
	.db 8, 7, 2
	.db 0xFF
