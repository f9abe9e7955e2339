#!/usr/bin/env python3
"""Checks the last frame of the tree disc (treeDisc/main.cs) pixel by pixel with Pillow.

    checkTreeFrame.py SHOT

Left tree, rows from (41, 41), 20 high: a (collapsed first root with a sibling: glyph 8), g (a
leaf with a next sibling: 2) and the selected d (the last leaf: 1); d's highlight starts
"textOffset" (2) after its 16-pixel glyph, at x 59, in "fillColorHL", its text in
"fontColorSEL". Right tree, rows from (341, 41): BarGroup (expanded first root alone: 3), Sub
(another expanded parent, last: 5) at the indent 16, and the selected Obj1 at depth 2 (x + 32).
The display copy shares chroma between neighbouring columns, so the probes stay a few pixels
inside each piece across a row.
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from makePictures import glyph_colour as glyph  # noqa: E402
from pixelCases import check_cases, near  # noqa: E402

FILL, FILL_HL, SEL = (16, 28, 52), (90, 200, 240), (20, 20, 20)
CASES = [
    ((49, 51), glyph(8), None, "a: collapsed first root with a sibling"),
    ((49, 71), glyph(2), None, "g: leaf with a next sibling"),
    ((49, 91), glyph(1), None, "d: last leaf"),
    ((49, 111), FILL, None, "no fourth row"),
    ((65, 51), None, FILL_HL, "a: not highlighted"),
    ((349, 51), glyph(3), None, "BarGroup: expanded first root without a sibling"),
    ((357 + 4, 71), glyph(5), None, "Sub: expanded parent, last, at the indent"),
    ((349, 71), FILL, None, "Sub: nothing in BarGroup's column (it has no next sibling)"),
    ((373 + 8, 91), glyph(1), None, "Obj1: last leaf at depth 2"),
    ((369, 91), FILL, None, "Obj1: nothing left of its indent"),
    ((361, 91), FILL, None, "Obj1: no line for Sub (it has no next sibling)"),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    checks = len(CASES) + 3
    # d's highlight: from x 59 (after the glyph and textOffset), none at 56.
    if not near(im.getpixel((61, 83)), FILL_HL) or near(im.getpixel((56, 83)), FILL_HL):
        print("FAIL d: expected the highlight from x 59, got %s at 61 and %s at 56"
              % (im.getpixel((61, 83)), im.getpixel((56, 83))))
        failed += 1
    # d's text in fontColorSEL inside the highlight.
    if not any(near(im.getpixel((x, y)), SEL) for x in range(61, 72) for y in range(81, 101)):
        print("FAIL d: expected text in %s" % (SEL,))
        failed += 1
    # Obj1's highlight at depth 2: x + 32 + 16 + 2 = 391 on.
    if not near(im.getpixel((394, 83)), FILL_HL) or near(im.getpixel((386, 83)), FILL_HL):
        print("FAIL Obj1: expected the highlight from x 391, got %s" % (im.getpixel((394, 83)),))
        failed += 1
    print("frame checks: %d passed, %d failed" % (checks - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
