#!/usr/bin/python3
"""Reads a PIX file by its chunks, as the game's own loader does, apart
from the program's walk:

  pix_chunks.py FILE

Prints one JSON object a pixelmap: type, row bytes, width, height, origin,
name, the pixel chunk's unit count and unit size, and the pixels in hex.
A chunk that runs past the end of the file, or a pixel chunk whose length
disagrees with its count and unit size, is an error (exit 1)."""
import json
import struct
import sys

data = open(sys.argv[1], "rb").read()
at = 0
frames = []
while at < len(data):
    if at + 8 > len(data):
        sys.exit("a chunk head cut short at %d" % at)
    chunk, length = struct.unpack(">II", data[at:at + 8])
    payload = data[at + 8:at + 8 + length]
    if len(payload) != length:
        sys.exit("chunk %#x at %d runs past the end" % (chunk, at))
    at += 8 + length
    if chunk == 0x03:
        kind, row, width, height, x, y = struct.unpack(">BHHHHH", payload[:11])
        name = payload[11:payload.index(0, 11)].decode("ascii")
        frames.append({"type": kind, "row": row, "width": width, "height": height, "x": x, "y": y, "name": name})
    elif chunk == 0x21:
        units, size = struct.unpack(">II", payload[:8])
        if 8 + units * size != length:
            sys.exit("pixel chunk at %d: length %d for %d units of %d" % (at, length, units, size))
        frames[-1].update({"units": units, "unit": size, "pixels": payload[8:].hex()})
for frame in frames:
    print(json.dumps(frame, sort_keys=True))
