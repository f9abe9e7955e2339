#!/usr/bin/env python3
"""Checks a screenshot of the wrist-strap reminder's hold against the picture tools/
makeStrapPictures.py draws: the red band at the top, the blue band at the bottom, the white
remote in the middle and the language's background colour beside it.

    checkStrapShot.py SHOT.png R G B
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shotPoints import check_points  # noqa: E402

TOLERANCE = 12  # the video buffer's YUV 4:2:2 round trip


def main():
    shot, background = sys.argv[1], tuple(int(v) for v in sys.argv[2:5])
    wanted = [((20, 20), (200, 30, 30), "top band"), ((20, 460), (30, 30, 200), "bottom band"),
              ((20, 240), background, "background"), ((300, 250), (240, 240, 240), "remote")]
    im, failures = check_points(shot, wanted, TOLERANCE)
    for f in failures:
        print(f)
    if failures:
        sys.exit(1)
    w, h = im.size
    print("strap picture as drawn: %dx%d" % (w, h))


if __name__ == "__main__":
    main()
