#!/usr/bin/env python3
"""Writes the window bitmap of the containers disc with Pillow (a zlib PNG) under DISC/containers:

    window.png   the window's 23 pieces in one row, each in its own colour (piece_colour(k))
                 between separator rows and columns of magenta (the top-left pixel): the buttons
                 0-11 16 x 16 (title height 20), the title pieces 12-17 8 x 20, the side edges
                 18-19 4 x 8, the bottom corners 20 and 22 4 x 4, the bottom edge 21 8 x 4.

    makePictures.py DISC
"""
import os
import sys

from PIL import Image

SEP = (255, 0, 255)


def piece_colour(k):
    return (30 + 9 * k, 200 - 7 * k, 60 + 35 * (k % 4))


def piece_size(k):
    if k < 12:
        return (16, 16)
    if k < 18:
        return (8, 20)
    if k < 20:
        return (4, 8)
    if k == 21:
        return (8, 4)
    return (4, 4)


def main(argv):
    out = os.path.join(argv[1], "containers")
    os.makedirs(out, exist_ok=True)
    width = sum(piece_size(k)[0] + 1 for k in range(23)) - 1
    im = Image.new("RGB", (width, 22), SEP)
    x = 0
    for k in range(23):
        w, h = piece_size(k)
        im.paste(piece_colour(k), (x, 1, x + w, 1 + h))
        x += w + 1
    im.save(os.path.join(out, "window.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
