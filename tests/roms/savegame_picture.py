#!/usr/bin/env python3
"""The picture savegame.gb shows, drawn from the built ROM's own tile and palette bytes.

    savegame_picture.py ROM GB|GBC OUT.ppm

Cell (tx, ty) of the 20 x 18 screen holds tile (tx + ty) & 3 of the four tiles at
0x0400; a pixel's colour index is its bit of the tile row's first byte plus twice its
bit of the second. On the GB, BGP 0xE4 maps index c to shade c, and the shades are
those of the default monochrome colour (0xB0, 0xFF, 0xB0): shade 0 = colour / 8,
shade 1 = colour / 12, shade 2 = colour / 24 per 5-bit field, shade 3 black. On the
GBC the cell takes BG palette ((tx >> 2) ^ ty) & 1 of the eight little-endian BGR555
colours at 0x0440. A 5-bit field f shows as f << 3.
"""
import sys

TILES, PALETTES = 0x0400, 0x0440
GB_PALETTE = (0xB0, 0xFF, 0xB0)


def bgr555_to_rgb(c):
    return bytes(((c >> s) & 0x1F) << 3 for s in (0, 5, 10))


def main():
    rom_path, hardware, out_path = sys.argv[1:4]
    rom = open(rom_path, "rb").read()
    if hardware == "GB":
        r, g, b = GB_PALETTE
        shades = [(r // d) | (g // d) << 5 | (b // d) << 10 for d in (8, 12, 24)] + [0]
        colour = lambda cell_x, cell_y, index: bgr555_to_rgb(shades[(0xE4 >> (2 * index)) & 3])
    else:
        words = [rom[PALETTES + 2 * i] | rom[PALETTES + 2 * i + 1] << 8 for i in range(8)]
        colour = lambda cell_x, cell_y, index: bgr555_to_rgb(words[4 * (((cell_x >> 2) ^ cell_y) & 1) + index])
    pixels = bytearray()
    for y in range(144):
        for x in range(160):
            tile = ((x // 8) + (y // 8)) & 3
            row = TILES + tile * 16 + (y % 8) * 2
            bit = 7 - (x % 8)
            index = ((rom[row] >> bit) & 1) | ((rom[row + 1] >> bit) & 1) << 1
            pixels += colour(x // 8, y // 8, index)
    with open(out_path, "wb") as f:
        f.write(b"P6\n160 144\n255\n" + bytes(pixels))


main()
