; sgb_border.gb: sends Super Game Boy packets the way a game does and then shows a
; still picture. Freezes the screen (MASK_EN 1), loads border tiles (CHR_TRN) and the
; border map with its palettes (PCT_TRN) through VRAM, sets the four game palettes
; (PAL01, PAL23), colours the screen with a three-set ATTR_BLK that takes two packets,
; and unfreezes (MASK_EN 0). The final frame is compared with a reference picture.
;
; Build: sdasgb, sdldgb, makebin -Z -ys (tests/roms/sgb.cmake).

P1   = 0x00
LCDC = 0x40
LY   = 0x44
BGP  = 0x47

	.area CODE (ABS)

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
	call lcd_off

	ld hl, #pkt_mask_freeze
	call send_packet

	; Border tiles: the four tiles at 0x8000, the rest of the 4 KB cleared, and a
	; background map that shows VRAM 0x8000-0x8FFF in order.
	call clear_tiles
	ld hl, #border_tiles
	ld de, #0x8000
	ld bc, #border_tiles_end - border_tiles
	call copy
	call map_in_order
	call show_and_send_chr
	call lcd_off

	; Border map (32 x 32 entries) and the border palettes at 0x8800.
	call clear_tiles
	ld hl, #map_rows
	ld de, #0x8000
	ld c, #32
1$:
	push bc
	ld a, (hl+)          ; template number of this row
	push hl
	ld l, a
	ld h, #0
	add hl, hl           ; x64 bytes per template
	add hl, hl
	add hl, hl
	add hl, hl
	add hl, hl
	add hl, hl
	ld bc, #templates
	add hl, bc
	ld bc, #64
	call copy
	pop hl
	pop bc
	dec c
	jr nz, 1$
	ld hl, #border_palettes
	ld de, #0x8800
	ld bc, #border_palettes_end - border_palettes
	call copy
	call map_in_order
	ld hl, #pkt_pct_trn
	call show_and_send
	call lcd_off

	; The game picture: tiles 0-3 solid colours 0-3, tile 4 four stripes.
	call clear_tiles
	ld hl, #game_tiles
	ld de, #0x8000
	ld bc, #game_tiles_end - game_tiles
	call copy
	ld de, #0x9800
	ld b, #18
2$:
	ld hl, #row_top
	ld a, b
	cp a, #10
	jr nc, 3$
	ld hl, #row_bottom
3$:
	push bc
	ld bc, #20
	call copy
	ld hl, #12           ; to the next map row
	add hl, de
	ld d, h
	ld e, l
	pop bc
	dec b
	jr nz, 2$

	ld hl, #pkt_pal01
	call send_packet
	ld hl, #pkt_pal23
	call send_packet
	ld hl, #pkt_attr_blk
	call send_packet
	ld hl, #pkt_attr_blk + 16
	call send_packet

	ld a, #0x91
	ldh (LCDC), a
	ld hl, #pkt_mask_off
	call send_packet
done:
	jr done

; ---------------------------------------------------------------------------

; Turns the LCD on with BGP = E4 (the transfer palette), waits, sends the CHR_TRN
; packet (or the packet at HL for show_and_send) and waits again.
show_and_send_chr:
	ld hl, #pkt_chr_trn
show_and_send:
	ld a, #0xE4
	ldh (BGP), a
	ld a, #0x91          ; LCD on, tiles at 0x8000, map at 0x9800, background on
	ldh (LCDC), a
	push hl
	call delay
	pop hl
	call send_packet
	ret

; Waits for VBlank, then switches the LCD off.
lcd_off:
	ldh a, (LCDC)
	bit 7, a
	ret z
1$:
	ldh a, (LY)
	cp a, #144
	jr nz, 1$
	xor a
	ldh (LCDC), a
	ret

; Clears 0x8000-0x9FFF (tiles and both maps).
clear_tiles:
	ld hl, #0x8000
	ld bc, #0x2000
1$:
	xor a
	ld (hl+), a
	dec bc
	ld a, b
	or a, c
	jr nz, 1$
	ret

; Map 0x9800 rows 0-17, columns 0-19 = row * 20 + column (mod 256).
map_in_order:
	ld hl, #0x9800
	ld d, #0             ; tile number
	ld b, #18
1$:
	ld c, #20
2$:
	ld a, d
	ld (hl+), a
	inc d
	dec c
	jr nz, 2$
	ld a, l
	add a, #12
	ld l, a
	jr nc, 3$
	inc h
3$:
	dec b
	jr nz, 1$
	ret

; Copies BC bytes from HL to DE.
copy:
	ld a, b
	or a, c
	ret z
	ld a, (hl+)
	ld (de), a
	inc de
	dec bc
	jr copy

; Sends the 16-byte packet at HL: reset pulse, 128 bits low bit first (P15 low = 1,
; P14 low = 0, each followed by both lines high), a 0 stop bit, then about four
; frames of rest as the hardware needs between packets.
send_packet:
	xor a
	ldh (P1), a
	ld a, #0x30
	ldh (P1), a
	ld b, #16
1$:
	ld a, (hl+)
	ld d, a
	ld c, #8
2$:
	ld a, #0x10
	srl d
	jr c, 3$
	ld a, #0x20
3$:
	ldh (P1), a
	ld a, #0x30
	ldh (P1), a
	dec c
	jr nz, 2$
	dec b
	jr nz, 1$
	ld a, #0x20
	ldh (P1), a
	ld a, #0x30
	ldh (P1), a
delay:
	ld bc, #10000
1$:
	dec bc
	ld a, b
	or a, c
	jr nz, 1$
	ret

; ---------------------------------------------------------------------------
; Packets

pkt_mask_freeze:
	.db 0xB9, 0x01, 0,0,0,0,0,0,0,0,0,0,0,0,0,0
pkt_mask_off:
	.db 0xB9, 0x00, 0,0,0,0,0,0,0,0,0,0,0,0,0,0
pkt_chr_trn:
	.db 0x99, 0x00, 0,0,0,0,0,0,0,0,0,0,0,0,0,0
pkt_pct_trn:
	.db 0xA1, 0x00, 0,0,0,0,0,0,0,0,0,0,0,0,0,0
pkt_pal01:              ; colour 0 white; palette 0 greens, palette 1 reds
	.db 0x01
	.dw 0x7FFF, 0x2308, 0x11C4, 0x0000, 0x629F, 0x1098, 0x0008
	.db 0
pkt_pal23:              ; palette 2 blues, palette 3 yellows
	.db 0x09
	.dw 0x7FFF, 0x7F10, 0x6104, 0x2800, 0x23FF, 0x021F, 0x00CC
	.db 0
pkt_attr_blk:           ; three data sets over two packets
	.db 0x22, 3
	.db 0x07, 0x1E, 11, 9, 18, 16   ; inside 2, frame 3 (line), corners 1
	.db 0x01, 0x03, 1, 1, 6, 5      ; inside and frame 3
	.db 0x02, 0x28                  ; frame only, palette 2 (continues below)
	.db 13, 1, 17, 5, 0,0,0,0,0,0,0,0,0,0,0,0

; ---------------------------------------------------------------------------
; Border data. Tiles are 4 bit planes: per row, planes 0 and 1 in bytes 2r and 2r+1,
; planes 2 and 3 in bytes 16+2r and 17+2r.

border_tiles:
	; tile 0: colour 1 everywhere
	.db 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
	.db 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
	; tile 1: checker of colours 3 and 2
	.db 0xAA,0xFF, 0x55,0xFF, 0xAA,0xFF, 0x55,0xFF, 0xAA,0xFF, 0x55,0xFF, 0xAA,0xFF, 0x55,0xFF
	.db 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
	; tile 2: a ring of colour 4 round colour 0
	.db 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
	.db 0xFF,0, 0x81,0, 0x81,0, 0x81,0, 0x81,0, 0x81,0, 0x81,0, 0xFF,0
	; tile 3: a diagonal of colour 5 from the top left, thick at the top
	.db 0xF0,0, 0x40,0, 0x20,0, 0x10,0, 0x08,0, 0x04,0, 0x02,0, 0x01,0
	.db 0xF0,0, 0x40,0, 0x20,0, 0x10,0, 0x08,0, 0x04,0, 0x02,0, 0x01,0
border_tiles_end:

; Map entries: tile in bits 0-7, palette in bits 10-12, X flip bit 14, Y flip bit 15.
FILL  = 0x1000          ; tile 0, palette 4
CHECK = 0x1401          ; tile 1, palette 5
RING  = 0x1C02          ; tile 2, palette 7
GAME  = 0x1004          ; an empty tile over the game screen
D     = 0x1803          ; tile 3, palette 6
DY    = 0x9803          ; Y flipped
DX    = 0x5803          ; X flipped
DXY   = 0xD803          ; both

templates:
	; 0: top and bottom rows
	.dw CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK
	.dw CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK,CHECK
	; 1: side rows away from the screen
	.dw D,DY,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL
	.dw FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,FILL,DX,DXY
	; 2: the rows just above and below the screen, with the ring
	.dw D,DY,FILL,FILL,FILL,RING,RING,RING,RING,RING,RING,RING,RING,RING,RING,RING
	.dw RING,RING,RING,RING,RING,RING,RING,RING,RING,RING,RING,FILL,FILL,FILL,DX,DXY
	; 3: rows beside the screen
	.dw D,DY,FILL,FILL,FILL,RING,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME
	.dw GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,RING,FILL,FILL,FILL,DX,DXY
	; 4: the first screen row, with a ring over the screen's top left tile
	.dw D,DY,FILL,FILL,FILL,RING,RING,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME
	.dw GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,GAME,RING,FILL,FILL,FILL,DX,DXY

map_rows:
	.db 0,0,1,1,2, 4,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3, 2,1,1,0,0, 0,0,0,0

border_palettes:        ; palettes 4-7, 16 colours each (colour 0 is PAL01's)
	.dw 0x2800, 0x6104, 0,0,0,0,0,0,0,0,0,0,0,0,0,0
	.dw 0x2800, 0, 0x021F, 0x03FF, 0,0,0,0,0,0,0,0,0,0,0,0
	.dw 0x2800, 0,0,0,0, 0x5014, 0,0,0,0,0,0,0,0,0,0
	.dw 0x2800, 0,0,0, 0x001F, 0,0,0,0,0,0,0,0,0,0,0
border_palettes_end:

; ---------------------------------------------------------------------------
; Game screen tiles and map rows

game_tiles:
	.db 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
	.db 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
	.db 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF
	.db 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF
	.db 0x33,0x0F, 0x33,0x0F, 0x33,0x0F, 0x33,0x0F, 0x33,0x0F, 0x33,0x0F, 0x33,0x0F, 0x33,0x0F
game_tiles_end:

row_top:                ; rows 0-8: four bands of colours 0-3
	.db 0,0,0,0,0, 1,1,1,1,1, 2,2,2,2,2, 3,3,3,3,3
row_bottom:             ; rows 9-17: the striped tile
	.db 4,4,4,4,4, 4,4,4,4,4, 4,4,4,4,4, 4,4,4,4,4
