#!/usr/bin/env python3
"""Writes the bitmap family disc's pictures with Pillow (zlib PNGs) under DISC/bmf:

    frame8.png   eight 4 x 4 pieces in one row between separator rows and columns (magenta,
                 the top-left pixel), piece p in PIECES[p] (TL, TR, T, L, R, BL, B, BR);
    plain.png    a picture with no separators: no 8-piece array;
    wide.png     600 x 300 (3 x 2 chunks): chunk columns red, green, blue;
    tile.png     40 x 30 yellow;
    green.png    16 x 16 green.

    makePictures.py DISC
"""
import os
import sys

from PIL import Image

SEP = (255, 0, 255)
PIECES = [(250, 0, 0), (0, 250, 0), (0, 0, 250), (250, 250, 0),
          (0, 250, 250), (250, 130, 0), (130, 0, 250), (250, 250, 250)]


def main(argv):
    out = os.path.join(argv[1], "bmf")
    os.makedirs(out, exist_ok=True)
    im = Image.new("RGB", (8 * 5 - 1, 6), SEP)
    for p, colour in enumerate(PIECES):
        for x in range(5 * p, 5 * p + 4):
            for y in range(1, 5):
                im.putpixel((x, y), colour)
    im.save(os.path.join(out, "frame8.png"))
    Image.new("RGB", (8, 8), (90, 90, 90)).save(os.path.join(out, "plain.png"))
    wide = Image.new("RGB", (600, 300))
    for x0, x1, colour in ((0, 256, (220, 30, 30)), (256, 512, (30, 220, 30)),
                           (512, 600, (30, 30, 220))):
        wide.paste(colour, (x0, 0, x1, 300))
    wide.save(os.path.join(out, "wide.png"))
    Image.new("RGB", (40, 30), (230, 230, 20)).save(os.path.join(out, "tile.png"))
    Image.new("RGB", (16, 16), (20, 200, 20)).save(os.path.join(out, "green.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
