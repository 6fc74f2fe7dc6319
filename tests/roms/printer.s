; printer.gb: prints one known page on the Game Boy Printer through the link port.
; The page is 20 x 18 tiles: tile (tx, ty) is filled with colour (tx + ty) & 3 and
; crossed by a diagonal of colour ((tx + ty) & 3) ^ 1; the top tile row is black. It
; goes out as an initialise packet, a compressed data packet (the black row as runs,
; the next tile row as literals), eight plain data packets of 640 bytes, an empty data
; packet and the print command. Each packet's checksum reply must be 0x81; if one is
; not, nothing is printed.
;
; Build: sdasgb, sdldgb, makebin -Z (tests/roms/sgb.cmake).

SB   = 0x01
SC   = 0x02
sum  = 0x80             ; HRAM: checksum of the packet being sent (2 bytes)
fail = 0x82             ; HRAM: set when a checksum reply was not 0x81

IMAGE = 0xC000          ; 5760 bytes: 360 tiles of 16
PACKED = 0xD800         ; the compressed first packet

	.area CODE (ABS)

	.org 0x100
	nop
	jp start

	.org 0x150
start:
	di
	ld sp, #0xDFFF
	xor a
	ldh (fail), a
	call make_image
	call make_packed

	ld b, #0x01          ; initialise
	ld c, #0
	ld de, #0
	call send_packet

	ld b, #0x04          ; data, compressed: tile rows 0-1
	ld c, #1
	ld hl, #PACKED
	ld de, #packed_length
	call send_packet

	ld hl, #IMAGE + 640  ; data: tile rows 2-17, two per packet
	ld a, #8
1$:
	push af
	ld b, #0x04
	ld c, #0
	ld de, #640
	call send_packet     ; HL moves on by 640
	pop af
	dec a
	jr nz, 1$

	ld b, #0x04          ; the empty data packet that ends the page
	ld c, #0
	ld de, #0
	call send_packet

	ldh a, (fail)
	or a, a
	jr nz, done

	ld b, #0x02          ; print: one sheet, margins, palette E4, exposure
	ld c, #0
	ld hl, #print_settings
	ld de, #4
	call send_packet

	ld b, #0x0F          ; status
	ld c, #0
	ld de, #0
	call send_packet
done:
	jr done

print_settings:
	.db 0x01, 0x13, 0xE4, 0x40

; ---------------------------------------------------------------------------

; Sends A over the link with the internal clock; returns the byte received in A.
; Leaves every other register alone.
send_byte:
	ldh (SB), a
	ld a, #0x81
	ldh (SC), a
1$:
	ldh a, (SC)
	bit 7, a
	jr nz, 1$
	ldh a, (SB)
	ret

; Adds A to the 16-bit checksum.
add_sum:
	push hl
	ld hl, #0xFF00 + sum
	add a, (hl)
	ld (hl+), a
	jr nc, 1$
	inc (hl)
1$:
	pop hl
	ret

; Sends A and counts it in the checksum.
send_sum:
	push af
	call add_sum
	pop af
	jp send_byte

; A packet: B = command, C = compression flag, HL = data (advanced past it),
; DE = data length.
send_packet:
	xor a
	ldh (sum), a
	ldh (sum + 1), a
	ld a, #0x88
	call send_byte
	ld a, #0x33
	call send_byte
	ld a, b
	call send_sum
	ld a, c
	call send_sum
	ld a, e
	call send_sum
	ld a, d
	call send_sum
1$:
	ld a, d
	or a, e
	jr z, 2$
	ld a, (hl+)
	call send_sum
	dec de
	jr 1$
2$:
	ldh a, (sum)
	call send_byte
	ldh a, (sum + 1)
	call send_byte
	xor a
	call send_byte       ; answered 0x81 when the checksum matched
	cp a, #0x81
	jr z, 3$
	ld a, #1
	ldh (fail), a
3$:
	xor a
	call send_byte       ; the status byte
	ret

; The page as 2-bit tiles at IMAGE, then the top tile row made black.
make_image:
	ld hl, #IMAGE
	ld d, #0             ; tile row
1$:
	ld e, #0             ; tile column
2$:
	ld a, d
	add a, e
	and a, #3
	ld b, #0
	bit 0, a
	jr z, 3$
	ld b, #0xFF
3$:
	ld c, #0
	bit 1, a
	jr z, 4$
	ld c, #0xFF
4$:
	push de
	ld d, #8
	ld e, #0x80          ; the diagonal pixel of this row
5$:
	ld a, b
	xor a, e
	ld (hl+), a
	ld a, c
	ld (hl+), a
	srl e
	dec d
	jr nz, 5$
	pop de
	inc e
	ld a, e
	cp a, #20
	jr nz, 2$
	inc d
	ld a, d
	cp a, #18
	jr nz, 1$

	ld hl, #IMAGE
	ld bc, #320
6$:
	ld a, #0xFF
	ld (hl+), a
	dec bc
	ld a, b
	or a, c
	jr nz, 6$
	ret

; The first data packet compressed: 320 bytes of 0xFF as runs of 129, 129 and 62,
; then tile row 1 as literals of 128, 128 and 64 bytes.
packed_length = 6 + 129 + 129 + 65

make_packed:
	ld de, #PACKED
	ld hl, #packed_runs
	ld bc, #6
	call copy
	ld hl, #IMAGE + 320
	ld a, #0x7F
	ld (de), a
	inc de
	ld bc, #128
	call copy
	ld a, #0x7F
	ld (de), a
	inc de
	ld bc, #128
	call copy
	ld a, #0x3F
	ld (de), a
	inc de
	ld bc, #64
	call copy
	ret

packed_runs:
	.db 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xFF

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
