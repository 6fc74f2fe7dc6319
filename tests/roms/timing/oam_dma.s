; OAM DMA: after the DMA write's M-cycle one M-cycle of set-up, then 160 M-cycles of
; transfer in which the CPU reads 0xFF from OAM and from the bus the transfer reads
; (video RAM; work RAM, which on monochrome hardware is the cartridge's bus too), a
; second write restarts it, and sources from 0xE000 up read work RAM. The routines
; run from high RAM with the LCD off.
	.include "common.inc"

HRAM = 0xFF80

vblank_handler:
stat_handler:
timer_handler:
serial_handler:
joypad_handler:
	reti

; Copied to high RAM. Each starts a transfer from A * 0x100, waits B loops (4 M-cycles
; each, 3 for the last) and reads (HL) into A: M-cycle 4B + 1 after the write
; (dma_read_late: 4B + 2); then it stays in high RAM until the transfer is over.
hram_code:
dma_read:
	ldh (DMA), a
1$:
	dec b
	jr nz, 1$
	ld a, (hl)
	jr wait_end
dma_read_late:
	ldh (DMA), a
2$:
	dec b
	jr nz, 2$
	nop
	ld a, (hl)
	jr wait_end
; The same from a second write (source C) 4 M-cycles after the first.
dma_restart_read:
	ldh (DMA), a
	ld a, c
	ldh (DMA), a
3$:
	dec b
	jr nz, 3$
	ld a, (hl)
	jr wait_end
wait_end:
	ld e, a
	ld b, #45
7$:
	dec b
	jr nz, 7$
	ld a, e
	ret
hram_code_end:

DMA_READ = HRAM + (dma_read - hram_code)
DMA_READ_LATE = HRAM + (dma_read_late - hram_code)
DMA_RESTART_READ = HRAM + (dma_restart_read - hram_code)

; Fills 160 bytes from HL with E, E + 1, ...
fill:
	ld b, #160
4$:
	ld (hl), e
	inc hl
	inc e
	dec b
	jr nz, 4$
	ret

test:
	call lcd_off
	ld hl, #hram_code
	ld de, #HRAM
	ld b, #hram_code_end - hram_code
5$:
	ld a, (hl+)
	ld (de), a
	inc de
	dec b
	jr nz, 5$
	ld hl, #0xC100
	ld e, #0x01
	call fill
	ld hl, #0xC200
	ld e, #0x80
	call fill
	ld hl, #0xDE00
	ld e, #0x40
	call fill
	ld a, #0x77
	ld (0x8000), a

	; the end: M-cycle 161 after the write is the transfer's last, 162 is free
	ld a, #0xC1
	ld b, #40
	ld hl, #0xFE00
	call DMA_READ
	EXPECT 0xFF, 1
	ld a, #0xC1
	ld b, #40
	call DMA_READ_LATE
	EXPECT 0x01, 2
	ld a, (0xFE9F)
	EXPECT 0xA0, 3
	; the bus conflict at M-cycle 9, from work RAM
	ld a, #0xC1
	ld b, #2
	ld hl, #0x0104            ; the cartridge: 0xCE there
	call DMA_READ
	ld c, a
	ld a, (MODEL)
	cp #0x11
	ld a, c
	jr z, 8$
	EXPECT 0xFF, 4            ; monochrome: work RAM's bus is the cartridge's
	jr 9$
8$:
	EXPECT 0xCE, 14           ; colour: a bus of its own
9$:
	ld a, #0xC1
	ld b, #2
	ld hl, #0xC105
	call DMA_READ
	EXPECT 0xFF, 5
	ld a, #0xC1
	ld b, #2
	ld hl, #0x8000            ; video RAM is another bus
	call DMA_READ
	EXPECT 0x77, 6
	; from video RAM: work RAM can be read, video RAM not
	ld a, #0x80
	ld b, #2
	ld hl, #0xC105
	call DMA_READ
	EXPECT 0x06, 7
	ld a, #0x80
	ld b, #2
	ld hl, #0x8000
	call DMA_READ
	EXPECT 0xFF, 8

	; a restart: the second transfer runs its whole length and its data arrives
	ld a, #0xC1
	ld c, #0xC2
	ld b, #40
	ld hl, #0xFE00
	call DMA_RESTART_READ
	EXPECT 0xFF, 9
	ld a, (0xFE00)
	EXPECT 0x80, 10
	ld a, (0xFE9F)
	EXPECT 0x1F, 11

	; sources from 0xE000 up: 0xFE00 reads 0xDE00, 0xE100 reads 0xC100
	ld a, #0xFE
	ld b, #41
	ld hl, #0xFE00
	call DMA_READ
	EXPECT 0x40, 12
	ld a, #0xE1
	ld b, #41
	call DMA_READ
	EXPECT 0x01, 13
	xor a
	ret
