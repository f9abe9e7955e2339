#!/usr/bin/env python3
"""Runs the real program headless on paintDisc and checks the painted frame.

checkPaintFrame.py PROGRAM DISC WORKDIR

DISC is the paint disc as the build lays it out (main.cs with the demo disc's kalvo.game/shapes
and kalvo.game/paint); it is copied to WORKDIR with a case.cs choosing the run "shot" (the
brush paints, painting stops and the brush leaves the picture), run at 640 x 480 by the game
view test's runner (tests/src/game/checkGameView.py). The camera at (0, -30, 8) looks along +y
with a focal length of 320 pixels, so the painted square (x -2 .. 2, z 6 .. 10 on the wall at
y = 0, 30 units away) covers the frame's centre 299 .. 341 x 219 .. 261: red there, and the
wall's own grey beside it (x -6 .. -4 and 4 .. 6 at the same height).
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game"))
from checkGameView import run  # noqa: E402


def is_red(p):
    return p[0] > 150 and p[1] < 60 and p[2] < 60


def is_grey(p):
    return p[0] > 80 and max(p) - min(p) <= 6


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    im, error = run(program, work, "shot", 300)
    if error:
        print(error)
        return 1
    px = im.load()
    failures = []
    not_red = [(x, y, px[x, y]) for y in range(222, 259, 4) for x in range(302, 339, 4)
               if not is_red(px[x, y])]
    if not_red:
        failures.append("expected red inside the painted square, got %s" % not_red[:5])
    not_grey = [(x, y, px[x, y]) for y in range(222, 259, 6)
                for x in list(range(256, 278, 6)) + list(range(363, 385, 6))
                if not is_grey(px[x, y])]
    if not_grey:
        failures.append("expected the wall's grey beside the paint, got %s" % not_grey[:5])
    for f in failures:
        print("shot: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
