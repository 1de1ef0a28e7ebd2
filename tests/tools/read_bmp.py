#!/usr/bin/python3
"""Reads an 8-bit BMP with Pillow and prints what the tests compare:
   size <width> <height>
   palette <768 numbers: red green blue of each of the 256 entries>
   pixels <hex of the palette indices, top row first>"""
import sys
from PIL import Image

with Image.open(sys.argv[1]) as image:
    image.load()
    if image.mode != "P":
        sys.exit("mode " + image.mode)
    palette = image.getpalette() or []
    palette += [0] * (768 - len(palette))
    print("size", image.width, image.height)
    print("palette", " ".join(str(v) for v in palette[:768]))
    print("pixels", image.tobytes().hex())
