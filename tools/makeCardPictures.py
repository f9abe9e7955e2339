#!/usr/bin/env python3
"""Writes the demo disc's three test-card pictures (small, committed):

    makeCardPictures.py DIR

DIR/ramp.png (40 x 30 RGB colour ramp), DIR/stripes.bmp (30 x 20 24-bit, bottom-up rows padded
to 4 bytes: diagonal red, green and blue stripes) and DIR/tiles.tpl (tplWriter.py's file, whose
first texture is RGB565 16 x 8). Only the standard library: PNG by pngWriter.py, BMP by hand.
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngWriter  # noqa: E402
import tplWriter  # noqa: E402


def ramp(x, y):
    return (x * 6, y * 8, 200 - x * 3)


def stripes(x, y):
    return ((255, 40, 40), (40, 255, 40), (40, 40, 255))[(x // 6 + y // 4) % 3]


def bmp(path, w, h, rgb):
    stride = (w * 3 + 3) & ~3
    pixels = b"".join(bytes(c for x in range(w) for c in reversed(rgb(x, y))).ljust(stride, b"\0")
                      for y in reversed(range(h)))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0))
        f.write(pixels)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    pngWriter.write(os.path.join(argv[1], "ramp.png"), 40, 30, ramp, alpha=False)
    bmp(os.path.join(argv[1], "stripes.bmp"), 30, 20, stripes)
    data, _ = tplWriter.build(random.Random(3124))
    with open(os.path.join(argv[1], "tiles.tpl"), "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
