#!/usr/bin/env python3
"""Checks the last frame of the controls disc (ctrlsDisc/main.cs) pixel by pixel with Pillow:
the bitmap control's state images (normal and inactive show the red "_n" image, over and on the
green "_h" image) and the tiling of a 64-pixel image over 100 pixels from start point 32, whose
third column (i = 2) shows at the control's right end.

    checkCtrlsFrame.py SHOT
"""
import sys

from PIL import Image

RED, GREEN, BLUE = (200, 40, 40), (40, 200, 40), (40, 40, 200)
CASES = [
    ((36, 316), RED, "normal state: the normal image"),
    ((76, 316), GREEN, "over state: the highlight image"),
    ((116, 316), GREEN, "on state: the on image"),
    ((156, 316), RED, "inactive state without its own image: the current (normal) image"),
    ((210, 316), BLUE, "tile 0 from x = -32: the image's right half"),
    ((240, 316), RED, "tile 1 from x = 32: the image's left half"),
    ((280, 316), BLUE, "tile 1: the image's right half"),
    ((298, 316), RED, "tile 2 from x = 96: the third column is drawn"),
]


def near(a, b):
    return all(abs(x - y) <= 8 for x, y in zip(a, b))


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = 0
    for at, want, what in CASES:
        got = im.getpixel(at)
        if not near(got, want):
            print("FAIL %s at %s: expected %s, got %s" % (what, at, want, got))
            failed += 1
    print("frame checks: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
