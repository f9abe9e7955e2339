#!/usr/bin/env python3
"""Checks a screenshot of the wrist-strap reminder's hold against the picture tools/
makeStrapPictures.py draws: the red band at the top, the blue band at the bottom, the white
remote in the middle and the language's background colour beside it.

    checkStrapShot.py SHOT.png R G B
"""
import sys

from PIL import Image

TOLERANCE = 12  # the video buffer's YUV 4:2:2 round trip


def main():
    shot, background = sys.argv[1], tuple(int(v) for v in sys.argv[2:5])
    im = Image.open(shot).convert("RGB")
    w, h = im.size
    # Points in the picture's 640 x 480 layout, scaled to the frame's height.
    wanted = [((20, 20), (200, 30, 30), "top band"), ((20, 460), (30, 30, 200), "bottom band"),
              ((20, 240), background, "background"), ((300, 250), (240, 240, 240), "remote")]
    failed = False
    for (x, y), colour, what in wanted:
        got = im.getpixel((x * w // 640, y * h // 480))
        if any(abs(a - b) > TOLERANCE for a, b in zip(got, colour)):
            print("%s: expected %s, got %s at (%d, %d) of %s" % (what, colour, got, x, y, shot))
            failed = True
    if failed:
        sys.exit(1)
    print("strap picture as drawn: %dx%d" % (w, h))


if __name__ == "__main__":
    main()
