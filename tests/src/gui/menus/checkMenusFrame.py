#!/usr/bin/env python3
"""Checks the last frame of the menus disc (menusDisc/main.cs) with Pillow: the closed plain menu
"Top" at (100, 100), 150 x 20 (its frame in borderColorHL filled with fillColor, the button
(232, 102, 16 x 16) filled with fillColorNA, the text "Gamma" in fontColor); the closed extended
menu "Ex" at (350, 100) on fillColorNA with a borderColorNA outline, the red colour box of "Red"
at (350 + 4, 100 + (20 - 10) / 2), 15 x 10, outlined in black, and its text after it in
fontColorNA; and the list box at (450, 250) with item 5 (rows 345-363) in fillColor.

    checkMenusFrame.py SHOT
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from pixelCases import check_cases, near  # noqa: E402

WHITE, FILL, FILL_NA = (255, 255, 255), (30, 40, 90), (60, 60, 60)
FONT, FONT_NA, BORDER_NA = (230, 230, 230), (200, 200, 200), (250, 250, 250)
BOX_FILL, BLACK, RED = (200, 40, 40), (0, 0, 0), (255, 0, 0)
CASES = [
    ((100, 110), WHITE, None, "plain menu: left edge of the frame"),
    ((200, 119), WHITE, None, "plain menu: bottom edge of the frame"),
    ((105, 102), FILL, None, "plain menu: fillColor"),
    ((232, 110), WHITE, None, "plain menu: button outline"),
    ((240, 110), FILL_NA, None, "plain menu: button fill"),
    ((350, 110), BORDER_NA, None, "extended menu: borderColorNA outline"),
    ((352, 102), FILL_NA, None, "extended menu: fillColorNA"),
    ((360, 105), BLACK, None, "extended menu: the colour box's outline, top"),
    ((360, 108), RED, None, "extended menu: the colour box"),
    ((366, 113), RED, None, "extended menu: the colour box, lower right"),
    ((370, 110), FILL_NA, None, "extended menu: right of the colour box"),
    ((453, 347), BOX_FILL, None, "list box: item 5 in fillColor"),
    ((453, 340), None, BOX_FILL, "list box: item 4 not filled"),
    ((453, 366), None, BOX_FILL, "list box: item 6 not filled"),
]


def any_near(im, colour, xs, ys):
    return any(near(im.getpixel((x, y)), colour) for x in xs for y in ys)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    checks = len(CASES)
    for what, colour, xs, ys in [
            ("plain menu: text in fontColor", FONT, range(104, 150), range(102, 118)),
            ("extended menu: text after the box in fontColorNA", FONT_NA, range(373, 400),
             range(102, 118)),
            ("list box: text of item 5", WHITE, range(452, 500), range(345, 363))]:
        checks += 1
        if not any_near(im, colour, xs, ys):
            print("FAIL %s: expected %s, got none" % (what, colour))
            failed += 1
    # The text of the extended menu starts after the box: nothing of it left of x 373.
    checks += 1
    if any_near(im, FONT_NA, range(352, 372), range(102, 118)):
        print("FAIL extended menu: expected no text left of 373")
        failed += 1
    print("frame checks: %d passed, %d failed" % (checks - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
