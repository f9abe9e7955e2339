#!/usr/bin/env python3
"""Checks the last frame of the home-button menu over the stand-in canvas's game picture
(tests/src/shell/hbmGame): the picture's green band, magenta block and blue ground still show
around the menu, the pointed "Menu" button is drawn in its highlight colour with white label
dots, the "Reset" button in its plain colour, and the pointer's white square sits on "Menu".

    checkMenuShot.py SHOT.png
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shotPoints import check_points  # noqa: E402

TOLERANCE = 20  # RGB565 copy of the picture, alpha-blended buttons, YUV 4:2:2 video buffer


def blend(top, alpha, under):
    return tuple((t * alpha + u * (255 - alpha)) // 255 for t, u in zip(top, under))


def main():
    ground = (26, 26, 102)
    wanted = [
        ((320, 40), (26, 204, 26), "game picture: green band"),
        ((60, 420), (204, 26, 204), "game picture: magenta block"),
        ((320, 330), ground, "game picture: ground"),
        ((70, 206), blend((90, 170, 250), 240, ground), "pointed Menu button"),
        ((570, 206), blend((40, 110, 200), 230, ground), "Reset button"),
        ((176, 240), (255, 255, 255), "pointer on Menu"),
    ]
    im, failures = check_points(sys.argv[1], wanted, TOLERANCE)
    for f in failures:
        print(f)
    failed = bool(failures)
    w, h = im.size
    # Label dots: some white pixels inside the Reset button besides the pointer.
    white = sum(1 for x in range(360, 570) for y in range(225 * h // 480, 255 * h // 480)
                if min(im.getpixel((x, y))) > 220)
    if white < 50:
        print("Reset label: expected white dots, got %d white pixels" % white)
        failed = True
    if failed:
        sys.exit(1)
    print("menu frame over the frozen picture: %dx%d" % (w, h))


if __name__ == "__main__":
    main()
