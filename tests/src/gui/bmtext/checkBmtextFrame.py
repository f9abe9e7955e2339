#!/usr/bin/env python3
"""Checks the last frame of the bitmap text disc (bmtextDisc/main.cs) with Pillow: the columns
and rows that each box's glyphs light, white on black.

    checkBmtextFrame.py SHOT
"""
import sys

from PIL import Image


def lit(im, x, y):
    return sum(im.getpixel((x, y))) > 3 * 128


# (what, x range, y range, lit): every pixel of the rectangle (inclusive) must be lit, or dark.
SPANS = [
    ("centred \"AB A\": 33 + [0, 15]", (133, 148), (20, 35), True),
    ("centred \"AB A\": 33 + [24, 31]", (157, 164), (20, 35), True),
    ("centred \"AB A\": dark left of it", (100, 132), (20, 35), False),
    ("centred \"AB A\": the blank", (149, 156), (20, 35), False),
    ("centred \"AB A\": dark right of it", (165, 199), (20, 35), False),
    ("centred \"AB A\": 16 rows", (133, 164), (36, 40), False),
    ("20 wide: \"AB\" on the first line", (100, 115), (60, 75), True),
    ("20 wide: \"A\" one line height lower", (100, 107), (80, 95), True),
    ("20 wide: nothing beside the second A", (108, 119), (76, 99), False),
    ("e-acute: glyph 233 at its offset", (302, 309), (23, 38), True),
    ("e-acute: nothing above or left of it", (300, 311), (20, 22), False),
    ("e-acute: nothing left of it", (300, 301), (20, 39), False),
    ("right: at x + w - L", (382, 397), (60, 75), True),
    ("right: dark before it", (300, 381), (60, 75), False),
    ("justify: first A", (100, 107), (120, 135), True),
    ("justify: the gap of 6 + 4", (108, 119), (120, 135), False),
    ("justify: second A at the box's right edge", (120, 127), (120, 135), True),
    ("justify: the last line at the left", (100, 107), (140, 155), True),
    ("justify: the last line not stretched", (108, 129), (140, 155), False),
    ("middle: half a line down, centred", (315, 322), (130, 145), True),
    ("middle: the second line", (315, 322), (150, 165), True),
    ("middle: the top half line empty", (300, 339), (120, 129), False),
    ("lines 6..9 shown: the first", (500, 507), (20, 35), True),
    ("lines 6..9 shown: the last", (500, 507), (80, 95), True),
    ("lines: 4 px between lines", (500, 507), (36, 39), False),
    ("lines: nothing past the box", (500, 539), (100, 119), False),
    ("up arrow shown", (560, 569), (20, 29), None),
    ("down arrow hidden", (560, 569), (90, 99), False),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = 0
    for what, (x0, x1), (y0, y1), want in SPANS:
        bad = []
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px = im.getpixel((x, y))
                if want is None:
                    ok = abs(px[0] - 40) <= 8 and abs(px[1] - 200) <= 8 and abs(px[2] - 40) <= 8
                else:
                    ok = lit(im, x, y) == want
                if not ok:
                    bad.append((x, y, px))
        if bad:
            failed += 1
            print("FAIL %s: %d pixels, first %s" % (what, len(bad), bad[0]))
    print("frame checks: %d passed, %d failed" % (len(SPANS) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
