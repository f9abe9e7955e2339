#!/usr/bin/env python3
"""Runs the real program headless on frameDisc and checks the frames of one emitter node.

checkParticleFrames.py PROGRAM DISC WORKDIR

The disc is copied to WORKDIR with a case.cs per run; both runs are 640 x 480
(ntsc-progressive), 120 frames, on black. The node stands 5 units in front of the camera
(projected at the frame's centre); its particles are pure red and additive.
  Point  red pixels (red above 100, green and blue below 40) round the centre, at least 100, and
         none outside 80 pixels of it (the emitter's box, the particles' spot +- 0.5 units,
         projects within about 50);
  Line   the node's x source of 4 spreads the red over a band about 8 units wide: the red
         pixels span at least 400 columns and stay within 80 rows of the centre.
"""
import os
import shutil
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import discShot  # noqa: E402


def run(program, work, source):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$source = "%s";\n' % source)
    shot = os.path.join(work, source + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    status, log = discShot.run(program, work, shot, 120)
    if status != 0 or not os.path.exists(shot):
        return None, "%s: run failed, status %d:\n%s" % (source, status, "\n".join(log[-20:]))
    return Image.open(shot).convert("RGB"), None


def red_pixels(image):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640)
            if px[x, y][0] > 100 and px[x, y][1] < 40 and px[x, y][2] < 40]


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    failures = []

    frame, error = run(program, work, "Point")
    if error:
        failures.append(error)
    else:
        red = red_pixels(frame)
        if len(red) < 100:
            failures.append("Point: expected at least 100 red pixels round the centre, got %d"
                            % len(red))
        stray = [p for p in red if abs(p[0] - 320) > 80 or abs(p[1] - 240) > 80]
        if stray:
            failures.append("Point: %d red pixels outside 80 of the centre, the first at %s"
                            % (len(stray), stray[0]))

    frame, error = run(program, work, "Line")
    if error:
        failures.append(error)
    else:
        red = red_pixels(frame)
        if not red:
            failures.append("Line: no red pixel")
        else:
            xs = [p[0] for p in red]
            if max(xs) - min(xs) < 400:
                failures.append("Line: the red spans %d columns (%d .. %d), expected at least 400"
                                % (max(xs) - min(xs), min(xs), max(xs)))
            stray = [p for p in red if abs(p[1] - 240) > 80]
            if stray:
                failures.append("Line: %d red pixels outside 80 rows of the centre, the first at %s"
                                % (len(stray), stray[0]))

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
