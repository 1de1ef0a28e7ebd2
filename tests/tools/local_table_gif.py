#!/usr/bin/python3
"""Writes a picture as a GIF89a as some hand-made files are: one image whose
colour table is its own (a local table, no global one), pixels with alpha
below 128 at the table's transparent index.

  local_table_gif.py PICTURE OUT.gif

Pillow writes the GIF; its global table is then moved behind the image
descriptor, byte for byte."""
import io
import sys
from PIL import Image

with Image.open(sys.argv[1]) as picture:
    rgba = picture.convert("RGBA")
clear = [a < 128 for *_, a in rgba.getdata()]
indexed = rgba.convert("RGB").quantize(255, method=Image.Quantize.MEDIANCUT)
# Index 255 stands for "no pixel"; the quantized colours take 0 to 254.
indexed.putdata([255 if c else v for v, c in zip(indexed.getdata(), clear)])
palette = indexed.getpalette()[:255 * 3] + [255, 0, 255]
palette += [0] * (768 - len(palette))
indexed.putpalette(palette)
buffer = io.BytesIO()
indexed.save(buffer, "GIF", transparency=255, optimize=False)
gif = bytearray(buffer.getvalue())

assert gif[:6] == b"GIF89a" and gif[10] & 0x80
size_bits = gif[10] & 7
table_size = 3 << (size_bits + 1)
table = gif[13:13 + table_size]
out = gif[:13]
out[10] &= 0x78
at = 13 + table_size
while gif[at] == 0x21:  # extensions, copied as they are
    end = at + 2
    while gif[end]:
        end += gif[end] + 1
    out += gif[at:end + 1]
    at = end + 1
assert gif[at] == 0x2C
descriptor = gif[at:at + 10]
descriptor[9] = (descriptor[9] & 0x40) | 0x80 | size_bits
out += descriptor + table + gif[at + 10:]
open(sys.argv[2], "wb").write(bytes(out))
