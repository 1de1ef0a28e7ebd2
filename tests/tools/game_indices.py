#!/usr/bin/python3
"""The game palette indices an edited picture should come back as, worked out
with Pillow from the picture and the game palette, apart from the program:

  game_indices.py PALETTE_BMP PICTURE [keep]

PALETTE_BMP is a BMP the program exported: its colour table is the game
palette. Prints the indices in hex, top row first, then a line with the
number of distinct colours the palette does not hold.

The rules, as the import's documentation gives them:
  - an indexed picture whose used indices all have the game's colour (and no
    transparent index but 0) keeps its indices; so does any indexed picture
    with "keep";
  - a transparent pixel (a GIF's transparent index, a PNG's tRNS entry or
    alpha below 128) becomes 0;
  - a colour at the pixel's own index in the game palette keeps that index;
  - index 0's colour: the lowest other index holding it when the picture
    has transparent pixels (they say where its background is), else 0; 0
    too when no other index holds it;
  - else the lowest index holding the colour;
  - else the nearest colour by the redmean distance, never index 0, the
    lower index on a tie; only these count as not in the palette."""
import sys
from PIL import Image


def game_palette(path):
    with Image.open(path) as bmp:
        flat = list(bmp.getpalette() or [])[:768]
    flat += [0] * (768 - len(flat))
    return [tuple(flat[3 * i:3 * i + 3]) for i in range(256)]


def redmean(a, b):
    reds = a[0] + b[0]
    dr, dg, db = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return (1024 + reds) * dr * dr + 2048 * dg * dg + (1534 - reds) * db * db


def pixels(path):
    """(colour, own index or None, clear) for each pixel, and whether the
    picture is indexed, with its indices."""
    with Image.open(path) as image:
        image.load()
        if image.mode == "P":
            flat = list(image.getpalette() or [])[:768]
            flat += [0] * (768 - len(flat))
            alpha = [255] * 256
            transparency = image.info.get("transparency")
            if isinstance(transparency, int):
                alpha[transparency] = 0
            elif transparency is not None:
                for i, a in enumerate(transparency[:256]):
                    alpha[i] = a
            indices = list(image.getdata())
            out = [(tuple(flat[3 * i:3 * i + 3]), i, alpha[i] < 128) for i in indices]
            return out, indices
        rgba = image.convert("RGBA")
        return [((r, g, b), None, a < 128) for r, g, b, a in rgba.getdata()], None


def main():
    game = game_palette(sys.argv[1])
    picture, indices = pixels(sys.argv[2])
    keep = len(sys.argv) > 3 and sys.argv[3] == "keep"
    if indices is not None:
        used = set(indices)
        clear = {own for _, own, is_clear in picture if is_clear}
        agrees = all((i == 0) if i in clear else picture[indices.index(i)][0] == game[i] for i in used)
        if keep or agrees:
            print(bytes(indices).hex())
            print(0)
            return
    any_clear = any(is_clear for _, _, is_clear in picture)
    lowest = {}
    for i in range(255, 0, -1):
        lowest[game[i]] = i
    missing = set()
    out = []
    for colour, own, is_clear in picture:
        if is_clear:
            out.append(0)
        elif own is not None and game[own] == colour:
            out.append(own)
        elif colour == game[0]:
            out.append(lowest[colour] if any_clear and colour in lowest else 0)
        elif colour in lowest:
            out.append(lowest[colour])
        else:
            missing.add(colour)
            out.append(min(range(1, 256), key=lambda i: (redmean(colour, game[i]), i)))
    print(bytes(out).hex())
    print(len(missing))


main()
