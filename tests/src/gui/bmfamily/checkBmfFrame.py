#!/usr/bin/env python3
"""Checks the last frame of the bitmap family disc (bmfDisc/main.cs) pixel by pixel with Pillow.

    checkBmfFrame.py SHOT
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelCases import check_cases  # noqa: E402

RED, GREEN, BLUE = (200, 20, 20), (20, 200, 20), (20, 20, 200)
TL, TR, T, L, R, BL, B, BR = [(250, 0, 0), (0, 250, 0), (0, 0, 250), (250, 250, 0),
                              (0, 250, 250), (250, 130, 0), (130, 0, 250), (250, 250, 250)]
CR, CG, CB = (220, 30, 30), (30, 220, 30), (30, 30, 220)
YELLOW = (230, 230, 20)
CASES = [
    ((12, 12), None, RED, "background: no fill from its profile"),
    ((30, 30), GREEN, None, "background: its child"),
    ((221, 11), TL, None, "border: top-left piece"),
    ((298, 11), TR, None, "border: top-right piece"),
    ((260, 11), T, None, "border: top edge"),
    ((221, 40), L, None, "border: left edge"),
    ((298, 40), R, None, "border: right edge"),
    ((221, 68), BL, None, "border: bottom-left piece"),
    ((260, 68), B, None, "border: bottom edge"),
    ((298, 68), BR, None, "border: bottom-right piece"),
    ((250, 40), BLUE, None, "border: the opaque fill lies over the child"),
    ((330, 20), GREEN, None, "border without 8 pieces: its child"),
    ((322, 12), None, BLUE, "border without 8 pieces: no fill"),
    ((100, 50), YELLOW, None, "tiled: top-left"),
    ((189, 89), YELLOW, None, "tiled: bottom-right corner covered"),
    ((145, 79), YELLOW, None, "tiled: inside"),
    ((200, 150), CR, None, "stretched: first chunk column"),
    ((327, 220), CR, None, "stretched: first column ends at 128"),
    ((328, 220), CG, None, "stretched: second column starts at 128"),
    ((499, 299), CB, None, "stretched: the last column ends at 300"),
    ((500, 220), None, CB, "stretched: nothing past 300"),
    ((20, 310), RED, None, "chunked without a picture: a plain control"),
    ((20, 160), (20, 200, 20), None, "fade-in with fadeinTime 0: the picture at once"),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    print("frame checks: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
