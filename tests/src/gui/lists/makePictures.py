#!/usr/bin/env python3
"""Writes the scroll bitmap of the lists disc with Pillow (a zlib PNG) under DISC/lists:

    scroll.png   the scroll control's 37 pieces in one row, each in its own colour
                 (piece_colour(k)) between separator rows and columns of magenta (the top-left
                 pixel): 16 x 16 pieces, the vertical thumb's caps (6-8, 12-14) 16 x 8 and the
                 horizontal thumb's caps (24-26, 30-32) 8 x 16.

    makePictures.py DISC
"""
import os
import sys

from PIL import Image

SEP = (255, 0, 255)


def piece_colour(k):
    return (20 + 6 * k, 220 - 5 * k, 40 + 40 * (k % 5))


def piece_size(k):
    if 6 <= k <= 8 or 12 <= k <= 14:
        return (16, 8)
    if 24 <= k <= 26 or 30 <= k <= 32:
        return (8, 16)
    return (16, 16)


def main(argv):
    out = os.path.join(argv[1], "lists")
    os.makedirs(out, exist_ok=True)
    width = sum(piece_size(k)[0] + 1 for k in range(37)) - 1
    im = Image.new("RGB", (width, 18), SEP)
    x = 0
    for k in range(37):
        w, h = piece_size(k)
        im.paste(piece_colour(k), (x, 1, x + w, 1 + h))
        x += w + 1
    im.save(os.path.join(out, "scroll.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
