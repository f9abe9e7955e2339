#!/usr/bin/env python3
"""Writes the tree view's glyph bitmap of the tree disc with Pillow (a zlib PNG), and the scroll
bitmap of the lists disc (tests/src/gui/lists/makePictures.py), under DISC:

    tree/glyphs.png   13 pieces of 16 x 20 in one row, each in its own colour (glyph_colour(k)),
                      between separator rows and columns of magenta (the top-left pixel):
                      piece 0 unused by the tree, 1-10 the expander glyphs, 11 the connecting
                      line, 12 the hover marker.
    lists/scroll.png  the scroll control's 37 pieces.

    makePictures.py DISC
"""
import importlib.util
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
# The lists disc's writer, loaded under its own name (both files are makePictures.py).
_spec = importlib.util.spec_from_file_location(
    "listsPictures", os.path.join(HERE, "..", "lists", "makePictures.py"))
listsPictures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(listsPictures)

SEP = (255, 0, 255)
PIECES, W, H = 13, 16, 20


def glyph_colour(k):
    return (30 + 17 * k, 200 - 13 * k, 60 + 45 * (k % 4))


def write_glyphs(path, pieces=PIECES):
    im = Image.new("RGB", (pieces * (W + 1) - 1, H + 2), SEP)
    for k in range(pieces):
        x = k * (W + 1)
        im.paste(glyph_colour(k), (x, 1, x + W, 1 + H))
    im.save(path)


def main(argv):
    out = os.path.join(argv[1], "tree")
    os.makedirs(out, exist_ok=True)
    write_glyphs(os.path.join(out, "glyphs.png"))
    listsPictures.main(argv)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
