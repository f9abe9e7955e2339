#!/usr/bin/env python3
"""Writes the bitmap effect disc's pictures with Pillow under DISC/fx:

    quad.png    64 x 64, four 32 x 32 quadrants: top-left red, top-right green, bottom-left
                blue, bottom-right yellow;
    white.png   16 x 16 white.

    makePictures.py DISC
"""
import os
import sys

from PIL import Image

QUADRANTS = [((0, 0), (250, 0, 0)), ((32, 0), (0, 250, 0)), ((0, 32), (0, 0, 250)),
             ((32, 32), (250, 250, 0))]


def main(argv):
    out = os.path.join(argv[1], "fx")
    os.makedirs(out, exist_ok=True)
    quad = Image.new("RGB", (64, 64))
    for (x, y), colour in QUADRANTS:
        quad.paste(colour, (x, y, x + 32, y + 32))
    quad.save(os.path.join(out, "quad.png"))
    Image.new("RGB", (16, 16), (255, 255, 255)).save(os.path.join(out, "white.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
