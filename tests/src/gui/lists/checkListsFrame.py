#!/usr/bin/env python3
"""Checks the last frame of the lists disc (listsDisc/main.cs) pixel by pixel with Pillow: the
scroll control at (40, 40), 200 x 200, border 1, scrolled to 463 of 768, row 30 selected.

    checkListsFrame.py SHOT

The vertical bar (x 223-238): up arrow 41-56, trough 57-128, the thumb at 89 of the control
(28 long: top cap 129-136, middle 137-148, bottom cap 149-156), trough 157-204 and the down
arrow drawn one pixel early, 205-220. The horizontal bar (y 222-237) is disabled (the list is as
wide as the view): left arrow 20 at 41-56, trough 35 to 206, right arrow 23 at 207-222, and the
corner 36 at x 223-238. The pane at (40, 300), 150 x 100, is expanded with its caption bar
20 high. The display copy shares chroma between neighbouring columns, so the
probes stay a few pixels inside each piece across a row.
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from makePictures import piece_colour as piece  # noqa: E402
from pixelCases import check_cases, near  # noqa: E402

BORDER, FILL = (150, 170, 210), (16, 28, 52)
FILL_HL, BORDER_HL, FONT, FONT_HL = (90, 120, 180), (255, 255, 255), (230, 230, 230), (255, 255, 120)
V, H = 230, 230
CASES = [
    ((V, 40), BORDER, None, "border above the bar"),
    ((V, 41), piece(0), None, "up arrow, top"),
    ((V, 56), piece(0), None, "up arrow, bottom"),
    ((V, 57), piece(15), None, "upper trough, top"),
    ((V, 128), piece(15), None, "upper trough, bottom"),
    ((V, 129), piece(6), None, "thumb top cap"),
    ((V, 136), piece(6), None, "thumb top cap, last row"),
    ((V, 137), piece(9), None, "thumb middle, stretched"),
    ((V, 148), piece(9), None, "thumb middle, last row"),
    ((V, 149), piece(12), None, "thumb bottom cap"),
    ((V, 156), piece(12), None, "thumb bottom cap, last row"),
    ((V, 157), piece(15), None, "lower trough"),
    ((V, 204), piece(15), None, "lower trough, last row"),
    ((V, 205), piece(3), None, "down arrow one pixel early"),
    ((V, 220), piece(3), None, "down arrow, last row"),
    ((V, 221), None, piece(3), "nothing of the arrow at its rectangle's last row"),
    ((48, H), piece(20), None, "disabled left arrow"),
    ((130, H), piece(35), None, "disabled trough"),
    ((203, H), piece(35), None, "disabled trough, near its end"),
    ((214, H), piece(23), None, "disabled right arrow at its rectangle"),
    ((230, 225), piece(36), None, "corner"),
    ((230, 234), piece(36), None, "corner, lower"),
    ((200, 150), FILL_HL, None, "row 30: box fill"),
    ((200, 140), FILL, None, "row 29: not boxed"),
    ((200, 170), FILL, None, "row 31: not boxed"),
    ((39, 100), (0, 0, 0), None, "outside the control"),
    ((100, 321), (40, 160, 60), None, "pane: its child below the 20-pixel bar"),
    ((188, 398), (40, 160, 60), None, "pane: its child to the pane's corner"),
    ((100, 319), (0, 0, 0), None, "pane: no background on the bar"),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    checks = len(CASES) + 4
    # The box's one-pixel sides (the display's shared chroma tints a lone column a little).
    for x in (41, 222):
        if sum(im.getpixel((x, 157))) < 650:
            print("FAIL row 30: expected the outline in %s at (%d, 157), got %s"
                  % (BORDER_HL, x, im.getpixel((x, 157))))
            failed += 1
    # Row 30's text is in fontColorHL; no other row's is.
    if not any(near(im.getpixel((x, y)), FONT_HL) for x in range(42, 222) for y in range(148, 167)):
        print("FAIL row 30: expected text in %s, got none" % (FONT_HL,))
        failed += 1
    # Row 24 (screen rows 34-52) is cut at the border: no text above the content's top (41).
    leaked = [(x, y) for x in range(41, 223) for y in range(34, 41) if near(im.getpixel((x, y)), FONT)]
    if leaked:
        print("FAIL row 24: expected no text above row 41, got some at %s" % (leaked[0],))
        failed += 1
    # The pane's caption at (40 + 20, 300) in fontColorHL: the pointer rests on the bar.
    checks += 1
    if not any(near(im.getpixel((x, y)), FONT_HL) for x in range(60, 100) for y in range(300, 320)):
        print("FAIL pane: expected its caption in %s, got none" % (FONT_HL,))
        failed += 1
    print("frame checks: %d passed, %d failed" % (checks - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
