#!/usr/bin/env python3
"""Checks the demo screen's last frame after the window test's clicks: the swatch green (Green
was clicked) and the logo's place showing the screen's background (the check box hides it).

    checkWindowShot.py SHOT.png
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shotPoints import check_points  # noqa: E402

TOLERANCE = 12  # the video buffer's YUV 4:2:2 round trip


def main():
    shot = sys.argv[1]
    # Points inside the swatch and the logo both where the screen's 480-line layout puts them
    # and scaled to a 448-line frame.
    wanted = [((510, 185), (40, 200, 40), "swatch"), ((104, 140), (24, 40, 72), "logo's place")]
    _, failures = check_points(shot, wanted, TOLERANCE)
    for f in failures:
        print(f)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
