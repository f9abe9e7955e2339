#!/usr/bin/env python3
"""Writes the data of the demo disc's first screen (small, committed):

    makeDemoScreen.py DISC

DISC/demo/logo_n.png and logo_h.png (128 x 128 RGB: a ring on a band, the highlight brighter),
DISC/demo/cursor.png (16 x 16 RGBA arrow, hot spot at its top-left pixel), DISC/demo/checkbox.png
(the check box's bitmap array: four 20 x 20 pieces in one row, off, on, off pressed or inactive,
on pressed, between separator rows and columns of the colour of the top-left pixel),
DISC/demo/strip.png (32 x 16 RGBA: the title strip's tile, slanted bands that meet across the
tile's edges), DISC/ui/messageFrame.png (16 x 32 RGB: the message boxes' frame, a dark blue
panel, lighter toward its top; stretched over the box) and the
language files DISC/lang/demo_en.lang and demo_de.lang from the lists beside them (with
langfile.py). Only the standard library (PNG files by pngWriter.py).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import langfile  # noqa: E402
import pngWriter  # noqa: E402

SEP = (255, 0, 255, 255)


def logo(bright):
    def px(x, y):
        d2 = (x - 64) ** 2 + (y - 64) ** 2
        if 36 ** 2 <= d2 <= 52 ** 2:
            c = (250, 200, 60) if bright else (210, 150, 30)
        elif 54 <= y <= 74:
            c = (90, 160, 230) if bright else (50, 110, 190)
        else:
            c = (40, 60, 100) if bright else (20, 30, 60)
        return c + (255,)
    return px


def cursor(x, y):
    # An arrow: the filled triangle x <= y below row 12 with a dark outline, and a short stem.
    inside = x <= y and y < 12 and x < 8 or (3 <= x <= 5 and 8 <= y <= 15 and x <= y - 4)
    if not inside:
        return (0, 0, 0, 0)
    edge = x == 0 or x == y or y == 11 or x == 3 or x == 5 or y == 15
    return (20, 20, 20, 255) if edge else (255, 255, 255, 255)


def checkbox(x, y):
    if y == 0 or y == 21 or x % 21 == 20:
        return SEP
    piece, px, py = x // 21, x % 21, y - 1
    on, down = piece in (1, 3), piece >= 2
    if px in (0, 19) or py in (0, 19):
        return (230, 230, 230, 255)
    if on and 5 <= px <= 14 and 5 <= py <= 14:
        return (60, 200, 90, 255)
    return (110, 110, 120, 255) if down else (30, 30, 40, 255)


def strip(x, y):
    # Bands 16 pixels apart along x + y, so 32 x 16 tiles seamlessly. The pictures stay small:
    # the demo runs on the smallest arenas the settings accept.
    band = (x + y) % 16 < 6
    return (70, 110, 170, 150) if band else (40, 64, 110, 90)


def message_frame(x, y):
    shade = 72 - 2 * y
    return (16 + shade // 4, 24 + shade // 3, 64 + shade)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: makeDemoScreen.py DISC\n")
        return 1
    disc = argv[1]
    demo = os.path.join(disc, "demo")
    os.makedirs(demo, exist_ok=True)
    pngWriter.write(os.path.join(demo, "logo_n.png"), 128, 128, logo(False))
    pngWriter.write(os.path.join(demo, "logo_h.png"), 128, 128, logo(True))
    pngWriter.write(os.path.join(demo, "cursor.png"), 16, 16, cursor)
    pngWriter.write(os.path.join(demo, "checkbox.png"), 4 * 21 - 1, 22, checkbox)
    pngWriter.write(os.path.join(demo, "strip.png"), 32, 16, strip)
    os.makedirs(os.path.join(disc, "ui"), exist_ok=True)
    pngWriter.write(os.path.join(disc, "ui", "messageFrame.png"), 16, 32, message_frame, alpha=False)
    lang = os.path.join(disc, "lang")
    for name in ("demo_en", "demo_de"):
        langfile.write(os.path.join(lang, name + ".txt"), os.path.join(lang, name + ".lang"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
