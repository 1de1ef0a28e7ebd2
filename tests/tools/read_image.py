#!/usr/bin/python3
"""Reads an image file with Pillow and prints what the tests compare, a line each:
   mode <mode as opened>
   size <width> <height>
   rgba <hex of the picture converted to RGBA, top row first>
 and for a palette image (mode P) also
   palette <768 numbers: red green blue of each of the 256 entries, 0 past the table>
   alpha <256 numbers: the alpha of each entry, 255 where the file gives none>
   indices <hex of the palette indices, top row first>"""
import sys
from PIL import Image

with Image.open(sys.argv[1]) as image:
    image.load()
    print("mode", image.mode)
    print("size", image.width, image.height)
    print("rgba", image.convert("RGBA").tobytes().hex())
    if image.mode == "P":
        palette = list(image.getpalette() or [])[:768]
        palette += [0] * (768 - len(palette))
        alpha = [255] * 256
        transparency = image.info.get("transparency")
        if isinstance(transparency, int):
            alpha[transparency] = 0
        elif transparency is not None:
            for i, a in enumerate(transparency[:256]):
                alpha[i] = a
        print("palette", " ".join(str(v) for v in palette))
        print("alpha", " ".join(str(v) for v in alpha))
        print("indices", image.tobytes().hex())
