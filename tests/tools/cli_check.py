#!/usr/bin/python3
"""Reads what the command line wrote with outside parsers and prints it in a
plain form for the tests to compare:

  cli_check.py json FILE            the document parsed by Python's json module
                                    (strict UTF-8), printed back with sorted keys
                                    and \\u escapes for everything beyond ASCII
  cli_check.py name HEX             the text a name's raw bytes stand for: valid
                                    UTF-8 as it is, every other byte as its code
                                    page 437 character, printed as above
  cli_check.py gpl|pal|act FILE     a palette read by GIMP's rules (gpl), the JASC
                                    layout (pal) or Pillow, as an image's palette
                                    (act), printed as its numbers
"""
import codecs
import json
import sys


def cp437_fallback(error):
    bad = error.object[error.start:error.start + 1]
    return bad.decode("cp437"), error.start + 1


codecs.register_error("cp437fallback", cp437_fallback)


def palette_numbers(kind, path):
    if kind == "gpl":
        # GIMP's rules: the magic line, then optional "Name:" and "Columns:"
        # lines, comments from "#", and one colour a line: three decimal
        # numbers 0-255 separated by blanks or tabs, then an optional name.
        # (Pillow's own reader counts the header lines as colours.)
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8").split("\n")
        assert lines[0] == "GIMP Palette", lines[0]
        numbers = []
        for line in lines[1:]:
            if line.startswith("Name:") or line.startswith("Columns:") or line.startswith("#") or not line.strip():
                continue
            fields = line.split(None, 3)
            values = [int(v) for v in fields[:3]]
            assert all(0 <= v <= 255 for v in values), line
            numbers += values
        return numbers
    if kind == "act":
        from PIL import Image
        with open(path, "rb") as f:
            raw = f.read()
        assert len(raw) == 768, len(raw)
        image = Image.new("P", (1, 1))
        image.putpalette(raw, "RGB")
        return image.getpalette("RGB")
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    assert lines[0] == "JASC-PAL" and lines[1] == "0100", lines[:2]
    count = int(lines[2])
    numbers = []
    for line in lines[3:3 + count]:
        r, g, b = (int(v) for v in line.split(" "))
        numbers += [r, g, b]
    assert lines[3 + count:] == [""], lines[3 + count:]
    return numbers


def main():
    kind, arg = sys.argv[1], sys.argv[2]
    if kind == "json":
        with open(arg, "rb") as f:
            document = json.loads(f.read().decode("utf-8", "strict"))
        print(json.dumps(document, sort_keys=True, ensure_ascii=True))
    elif kind == "name":
        print(json.dumps(bytes.fromhex(arg).decode("utf-8", "cp437fallback"), ensure_ascii=True))
    else:
        print(" ".join(str(v) for v in palette_numbers(kind, arg)))


main()
