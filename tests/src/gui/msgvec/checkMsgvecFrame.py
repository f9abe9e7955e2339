#!/usr/bin/env python3
"""Checks the last frame of the message view's disc (msgvecDisc/main.cs) with Pillow: the view at
(40, 40) in a 200 x 100 scroll control scrolled to the top, Kalvo Mono 14 (8 px a character,
lines 17 high, baseline 13). Line 0 is "see link://a/b now": "see " in fontColor at x 40-71, the
match in matchColor at x 72-151 with its underline on row 40 + 13 + 1 = 54, " now" in fontColor.
Nothing is drawn outside the scroll control's content (x 40-239, y 40-139), though the view is
221 high.

    checkMsgvecFrame.py SHOT
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelCases import check_cases, near  # noqa: E402

FONT, MATCH, BLACK = (230, 230, 230), (255, 60, 60), (0, 0, 0)


def any_near(im, box, colour):
    x0, y0, x1, y1 = box
    return any(near(im.getpixel((x, y)), colour) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))


def all_near(im, box, colour):
    x0, y0, x1, y1 = box
    return all(near(im.getpixel((x, y)), colour) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, [
        ((76, 54), MATCH, None, "the underline under the match's first character"),
        ((110, 54), MATCH, None, "the underline in the middle of the match"),
        ((148, 54), MATCH, None, "the underline under the match's last character"),
        ((60, 54), None, MATCH, "no underline under the plain text"),
        ((170, 54), None, MATCH, "no underline under the plain rest"),
        ((110, 53), None, MATCH, "the underline is one row"),
    ])
    areas = [
        ((40, 40, 71, 53), FONT, True, "\"see \" in fontColor"),
        ((72, 40, 151, 53), MATCH, True, "the match in matchColor"),
        ((72, 40, 151, 53), FONT, False, "no fontColor inside the match"),
        ((152, 40, 191, 53), FONT, True, "\" now\" in fontColor"),
        ((40, 57, 71, 70), FONT, True, "line 1's \"SEE \" in fontColor"),
    ]
    for box, colour, want, what in areas:
        if any_near(im, box, colour) != want:
            print("FAIL %s: box %s" % (what, box))
            failed += 1
    for box, what in [((40, 140, 239, 240), "below the scroll control's content"),
                      ((240, 40, 299, 139), "right of the scroll control's content")]:
        if not all_near(im, box, BLACK):
            print("FAIL nothing drawn %s: box %s" % (what, box))
            failed += 1
    if failed:
        return 1
    print("message view frame: all probes pass")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
