"""Small pictures for the codec tests, each drawn with Pillow from a formula,
and ImageMagick run on them as a modder would run it."""
import subprocess
from PIL import Image


def picture(mode, width, height, value):
    """A picture whose pixel (x, y) is value(x, y)."""
    image = Image.new(mode, (width, height))
    image.putdata([value(x, y) for y in range(height) for x in range(width)])
    return image


def indexed(colours, width, height):
    """A palette picture using `colours` entries of a table of that size."""
    image = picture("P", width, height, lambda x, y: (x * 5 + y * 3 + x * y) % colours)
    image.putpalette([(i * 37 + c * 91) % 256 for i in range(colours) for c in range(3)])
    return image


def rgb(x, y):
    return ((x * 11) % 256, (y * 29) % 256, (x * y) % 256)


def rgba(x, y):
    return rgb(x, y) + ((x * 40 + y) % 256,)


def magick(folder, source, options, name, form=""):
    """convert folder/source OPTIONS [form:]folder/name"""
    target = (form + ":" if form else "") + folder + "/" + name
    subprocess.run(["/usr/bin/convert", folder + "/" + source] + options + [target], check=True)
