#!/usr/bin/env python3
"""Checks the last frame of the picture button disc (picbtnDisc/main.cs) pixel by pixel with
Pillow: the bitmap buttons' state pictures, the push-button look without pictures, the icon at
the bottom-right less the margin with no label, and the chosen tool button lowered.

    checkPicbtnFrame.py SHOT
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelCases import check_cases, near  # noqa: E402

OK_N, OK_H, PUSH = (200, 40, 40), (40, 200, 40), (20, 20, 200)
ICON, LOW, GREY, WHITE = (230, 230, 20), (200, 40, 200), (100, 100, 100), (255, 255, 255)
CASES = [
    ((40, 35), OK_N, None, "bitmap button: normal shows ok_n"),
    ((120, 35), OK_H, None, "bitmap button under the pointer: ok_h"),
    ((200, 35), OK_N, None, "inactive bitmap button without ok_i: ok_n"),
    ((280, 35), PUSH, None, "bitmap button with no picture: the push button's look"),
    ((345, 25), OK_N, None, "bitmap button with text: the picture"),
    ((124, 100), ICON, None, "icon at Right with margin 4: left edge at x 104 of the control"),
    ((123, 110), None, ICON, "icon: nothing left of x 104"),
    ((155, 125), ICON, None, "icon: bottom-right corner at (136, 26) of the control"),
    ((156, 125), None, ICON, "icon: nothing right of it"),
    ((155, 126), None, ICON, "icon: nothing below it"),
    ((44, 224), None, LOW, "the first tool is off"),
    ((104, 224), LOW, None, "the chosen tool shows its lowered picture"),
    ((164, 224), None, LOW, "the third tool is off"),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    # The default text location draws no label: no white pixel left of the icon.
    label = [im.getpixel((x, y)) for x in range(22, 122) for y in range(102, 128)]
    if any(near(p, WHITE) for p in label):
        print("FAIL the icon button's default text location drew a label")
        failed += 1
    # The centred label of the second icon button is drawn.
    mid = [im.getpixel((x, y)) for x in range(202, 338) for y in range(102, 128)]
    if not any(near(p, WHITE) for p in mid):
        print("FAIL the centred label is missing")
        failed += 1
    print("frame checks: %d passed, %d failed" % (len(CASES) + 2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
