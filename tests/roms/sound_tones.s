; sound_tones.gb: plays a fixed score through the sound registers so the WAV of a
; headless run can be checked for pitch, level and timing. 59.73 frames a second:
;   frames   0- 29  silence (master on, nothing triggered)
;   frames  30- 89  channel 2, duty 2, volume 15, frequency 1750: 131072 / 298 = 439 Hz
;   frames  90-119  silence (NR52 off, then on again)
;   frames 120-209  channel 1, duty 2, volume 15, frequency 1542 (259 Hz), length 0
;                   with length enable: it stops by itself after 1/4 s (frame 135)
;   frames 210-239  channel 4 noise, volume 15, NR43 = 0x55
;   frames 240-269  silence (NR52 off)
;   frames 270-329  channel 2, duty 2, volume 15, frequency 2016: 131072 / 32 = 4096 Hz,
;                   a square whose partials from the third up lie above 11025 Hz
;   frames 330-     silence (NR52 off), the program halts in a loop
;
; Build: sdasgb, sdldgb, makebin -Z (tests/roms/sound.cmake).

NR10 = 0x10
NR11 = 0x11
NR12 = 0x12
NR13 = 0x13
NR14 = 0x14
NR21 = 0x16
NR22 = 0x17
NR23 = 0x18
NR24 = 0x19
NR42 = 0x21
NR43 = 0x22
NR44 = 0x23
NR50 = 0x24
NR51 = 0x25
NR52 = 0x26
LY   = 0x44

	.area CODE (ABS)

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
	call sound_on
	ld b, #30
	call wait_frames

	ld a, #0x80             ; duty 2, length 0
	ldh (NR21), a
	ld a, #0xF0             ; volume 15, no envelope steps
	ldh (NR22), a
	ld a, #0xD6             ; 1750 = 0x6D6
	ldh (NR23), a
	ld a, #0x86             ; trigger, no length
	ldh (NR24), a
	ld b, #60
	call wait_frames

	xor a
	ldh (NR52), a
	call sound_on
	ld b, #30
	call wait_frames

	xor a                   ; no sweep
	ldh (NR10), a
	ld a, #0x80             ; duty 2, length 0: the longest
	ldh (NR11), a
	ld a, #0xF0
	ldh (NR12), a
	ld a, #0x06             ; 1542 = 0x606
	ldh (NR13), a
	ld a, #0xC6             ; trigger with length enable
	ldh (NR14), a
	ld b, #90
	call wait_frames

	ld a, #0xF0
	ldh (NR42), a
	ld a, #0x55             ; shift 5, 15-bit, ratio 5: 1638 Hz steps
	ldh (NR43), a
	ld a, #0x80
	ldh (NR44), a
	ld b, #30
	call wait_frames

	xor a
	ldh (NR52), a
	ld b, #30
	call wait_frames

	call sound_on
	ld a, #0x80             ; duty 2, length 0
	ldh (NR21), a
	ld a, #0xF0
	ldh (NR22), a
	ld a, #0xE0             ; 2016 = 0x7E0
	ldh (NR23), a
	ld a, #0x87             ; trigger, no length
	ldh (NR24), a
	ld b, #60
	call wait_frames

	xor a
	ldh (NR52), a
done:
	halt
	nop
	jr done

; Master on, both sides at full level, every channel routed to both.
sound_on:
	ld a, #0x80
	ldh (NR52), a
	ld a, #0x77
	ldh (NR50), a
	ld a, #0xFF
	ldh (NR51), a
	ret

; Waits for B frames: each frame ends when LY reaches 144.
wait_frames:
1$:
	ldh a, (LY)
	cp #144
	jr z, 1$
2$:
	ldh a, (LY)
	cp #144
	jr nz, 2$
	dec b
	jr nz, 1$
	ret
