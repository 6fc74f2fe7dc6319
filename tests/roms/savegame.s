; savegame.gb: a game of our own that keeps battery RAM (and, built as an MBC3 with a
; clock, sets its clock), and shows one still picture on the GB and on the GBC.
;
; Saves. At start the RAM is enabled and bank 0 chosen. When the 16-byte signature
; "BRINDLECAST SAVE" is at 0xA000, the boot count at 0xA010 goes up by one; otherwise
; the signature is written and the count starts at 1. Either way 0xA100-0xA1FF get
; the bytes 0-255. On a cartridge of type 0x10 the clock is then halted and set to
; day 259, 07:42:21 (halted, so the clock file holds exactly that).
;
; Picture. The four tiles at TILES (16 bytes each, the usual two bit planes) are
; copied to 0x8000; map cell (tx, ty) of the 20 x 18 screen is tile (tx + ty) & 3;
; BGP is 0xE4, the scroll is 0. On the GBC (A = 0x11 at start) cell (tx, ty) also
; takes BG palette ((tx >> 2) ^ ty) & 1, and BG palettes 0 and 1 are the eight
; colours at PALETTES (little-endian BGR555). tests/roms/savegame_picture.py draws
; the expected picture from these bytes of the built ROM.
;
; Build: sdasgb, sdldgb, makebin -Z (tests/roms/savegame.cmake).

LCDC = 0x40
LY   = 0x44
BGP  = 0x47
VBK  = 0x4F
BCPS = 0x68
BCPD = 0x69
SCY  = 0x42
SCX  = 0x43
is_gbc = 0x80           ; HRAM: 1 on the GBC

	.area CODE (ABS)

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
	cp a, #0x11
	ld a, #0
	jr nz, 1$
	inc a
1$:
	ldh (is_gbc), a

	call save_ram
	ld a, (0x0147)       ; cartridge type
	cp a, #0x10
	call z, set_clock

	; The picture is drawn with the LCD off, which may only happen in vertical blank.
2$:
	ldh a, (LY)
	cp a, #144
	jr nz, 2$
	xor a
	ldh (LCDC), a

	ld hl, #0x8000
	ld de, #TILES
	ld bc, #64
	call copy

	ld hl, #0x9800       ; tile numbers: (tx + ty) & 3
	ld d, #0
3$:
	ld e, #0
4$:
	ld a, d
	add a, e
	and a, #3
	ld (hl+), a
	inc e
	ld a, e
	cp a, #20
	jr nz, 4$
	ld bc, #12
	add hl, bc
	inc d
	ld a, d
	cp a, #18
	jr nz, 3$

	ldh a, (is_gbc)
	or a, a
	jr z, 8$
	ld a, #1             ; attributes in VRAM bank 1: palette ((tx >> 2) ^ ty) & 1
	ldh (VBK), a
	ld hl, #0x9800
	ld d, #0
5$:
	ld e, #0
6$:
	ld a, e
	srl a
	srl a
	xor a, d
	and a, #1
	ld (hl+), a
	inc e
	ld a, e
	cp a, #20
	jr nz, 6$
	ld bc, #12
	add hl, bc
	inc d
	ld a, d
	cp a, #18
	jr nz, 5$
	xor a
	ldh (VBK), a
	ld a, #0x80          ; BG palette index 0, counting up
	ldh (BCPS), a
	ld hl, #PALETTES
	ld b, #16
7$:
	ld a, (hl+)
	ldh (BCPD), a
	dec b
	jr nz, 7$
8$:
	ld a, #0xE4
	ldh (BGP), a
	xor a
	ldh (SCY), a
	ldh (SCX), a
	ld a, #0x91          ; LCD on, tiles at 0x8000, map at 0x9800, background on
	ldh (LCDC), a
done:
	jr done

; ---------------------------------------------------------------------------

save_ram:
	ld a, #0x0A
	ld (0x0000), a       ; RAM on
	xor a
	ld (0x4000), a       ; RAM bank 0 (on an MBC3 this also leaves the clock registers)
	ld hl, #0xA000
	ld de, #SIGNATURE
	ld b, #16
1$:
	ld a, (de)
	cp a, (hl)
	jr nz, 2$
	inc hl
	inc de
	dec b
	jr nz, 1$
	ld hl, #0xA010       ; a save of ours: one more boot
	inc (hl)
	jr 3$
2$:
	ld hl, #0xA000       ; no save yet
	ld de, #SIGNATURE
	ld bc, #16
	call copy
	ld a, #1
	ld (0xA010), a
3$:
	ld hl, #0xA100
	xor a
4$:
	ld (hl+), a
	inc a
	jr nz, 4$
	ret

; Halts the clock, sets it, and selects RAM bank 0 again.
set_clock:
	ld hl, #clock_values
	ld b, #6
1$:
	ld a, (hl+)
	ld (0x4000), a       ; clock register
	ld a, (hl+)
	ld (0xA000), a
	dec b
	jr nz, 1$
	xor a
	ld (0x4000), a
	ret

clock_values:
	.db 0x0C, 0x40       ; day high: halt
	.db 0x08, 21         ; seconds
	.db 0x09, 42         ; minutes
	.db 0x0A, 7          ; hours
	.db 0x0B, 0x03       ; day low
	.db 0x0C, 0x41       ; day high: halt, day bit 8 (day 259)

; Copies BC bytes from DE to HL.
copy:
	ld a, (de)
	ld (hl+), a
	inc de
	dec bc
	ld a, b
	or a, c
	jr nz, copy
	ret

	.org 0x0400
TILES:
	; tile 0: colour 0
	.db 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
	.db 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
	; tile 1: colour 1 crossed by a diagonal of colour 3 from the top left
	.db 0xFF, 0x80, 0xFF, 0x40, 0xFF, 0x20, 0xFF, 0x10
	.db 0xFF, 0x08, 0xFF, 0x04, 0xFF, 0x02, 0xFF, 0x01
	; tile 2: left half colour 2, right half colour 3, top row colour 1
	.db 0xFF, 0x00, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF
	.db 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF
	; tile 3: rows of colour 1 and 2 in turn, the left column colour 3
	.db 0xFF, 0x80, 0x80, 0xFF, 0xFF, 0x80, 0x80, 0xFF
	.db 0xFF, 0x80, 0x80, 0xFF, 0xFF, 0x80, 0x80, 0xFF

	.org 0x0440
PALETTES:
	.dw 0x7FFF, 0x001F, 0x03E0, 0x7C00   ; white, red, green, blue
	.dw 0x0000, 0x2D4A, 0x56B5, 0x7E1F   ; black, a blue-grey, light grey, pink

	.org 0x0460
SIGNATURE:
	.ascii "BRINDLECAST SAVE"
