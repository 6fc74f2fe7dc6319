#!/usr/bin/env python3
"""The picture savegame.gb shows, drawn from the built ROM's own tile and palette bytes.

    savegame_picture.py ROM GB|GBC|GB-MAP|GBC-MAP|TILES|PALETTES OUT.ppm

GB and GBC: the screen. GB-MAP and GBC-MAP: the whole 32 x 32 map as the debugger's
map viewer shows it (cells the program leaves alone hold tile 0 with attribute 0,
as VRAM starts zeroed), the GB one in the viewers' greys by raw colour index (255,
168, 80, 0). TILES: bank 0 of the tile viewer, 16 x 24 tiles in those greys.
PALETTES: the GBC's BG palettes 0 and 1, one pixel per colour (4 x 2).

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


VIEWER_GREYS = (255, 168, 80, 0)


def main():
    rom_path, mode, out_path = sys.argv[1:4]
    rom = open(rom_path, "rb").read()
    words = [rom[PALETTES + 2 * i] | rom[PALETTES + 2 * i + 1] << 8 for i in range(8)]
    r, g, b = GB_PALETTE
    shades = [(r // d) | (g // d) << 5 | (b // d) << 10 for d in (8, 12, 24)] + [0]

    def tile_index(tile, x, y):
        if tile > 3:
            return 0  # tiles the program leaves zero
        row = TILES + tile * 16 + (y % 8) * 2
        bit = 7 - (x % 8)
        return ((rom[row] >> bit) & 1) | ((rom[row + 1] >> bit) & 1) << 1

    def grey(index):
        return bytes((VIEWER_GREYS[index],) * 3)

    def map_cell(cx, cy):  # (tile, palette)
        if cx < 20 and cy < 18:
            return (cx + cy) & 3, ((cx >> 2) ^ cy) & 1
        return 0, 0

    if mode == "PALETTES":
        width, height = 4, 2
        pixel = lambda x, y: bgr555_to_rgb(words[4 * y + x])
    elif mode == "TILES":
        width, height = 128, 192
        pixel = lambda x, y: grey(tile_index((y // 8) * 16 + x // 8, x, y))
    else:
        width, height = (160, 144) if mode in ("GB", "GBC") else (256, 256)

        def pixel(x, y):
            tile, palette = map_cell(x // 8, y // 8)
            index = tile_index(tile, x, y)
            if mode == "GB-MAP":
                return grey(index)
            if mode == "GB":
                return bgr555_to_rgb(shades[(0xE4 >> (2 * index)) & 3])
            return bgr555_to_rgb(words[4 * palette + index])

    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += pixel(x, y)
    with open(out_path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


main()
