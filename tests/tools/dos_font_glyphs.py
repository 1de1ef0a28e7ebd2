#!/usr/bin/python3
"""Prints the 256 glyphs of an 8 x 16 code page 437 PCF font as Pillow reads
it: one line per character, 16 rows of two hex digits (bit 7 leftmost), or
"-" where the font has no glyph. Usage: dos_font_glyphs.py FONT.pcf[.gz]"""
import gzip
import io
import sys

from PIL import PcfFontFile

path = sys.argv[1]
data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
font = PcfFontFile.PcfFontFile(io.BytesIO(data))
for code in range(256):
    glyph = font.glyph[code] if code < len(font.glyph) else None
    if not glyph:
        print("-")
        continue
    _advance, (x0, y0, x1, y1), _source, image = glyph
    rows = [0] * 16
    # The box is relative to the baseline, which lies below row 11 of the cell.
    for y in range(y1 - y0):
        for x in range(x1 - x0):
            if image.getpixel((x, y)):
                cell_y, cell_x = 12 + y0 + y, x0 + x
                if 0 <= cell_y < 16 and 0 <= cell_x < 8:
                    rows[cell_y] |= 0x80 >> cell_x
    print("".join("%02X" % r for r in rows))
