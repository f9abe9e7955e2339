#!/usr/bin/env python3
"""Runs the real program headless on objectsDisc and checks the frames of the light objects.

checkLightObjectFrames.py PROGRAM DISC DEMO_DISC WORKDIR

The disc is copied to WORKDIR with the crate of the demo disc's world folder, its light icon and
its white texture (as white.png), and a case.cs per run; every run is 640 x 480
(ntsc-progressive), 120 frames, on black.
  red        a crate with black custom ambient light beside a dynamic light object coloured
             "1 0.2 0.2 1" of radius 10: at least 2,000 pixels are lit (red above 100) and
             reddish (red above twice green and twice blue);
  off        the same light with LightOn false, and
  bakedonly  the same light static without EffectsDTSObjects: every pixel stays black (no
             channel above 16);
  shaft      a volume light with a white texture facing the camera: bright pixels round its foot;
  foot       the same with SubdivideU 0: only the foot quad is drawn, so fewer lit pixels, a filled
             rectangle (the foot faces the camera) with nothing lit outside it, while the shaft
             run lights pixels outside that rectangle.
"""
import os
import shutil
import sys

from frameRuns import run


def lit_pixels(image, threshold):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640) if max(px[x, y]) > threshold]


def main():
    program, disc, demo, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    # The start both lighting discs exec, kept beside this script.
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "discStage.cs"), work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    os.makedirs(os.path.join(work, "common", "lighting"), exist_ok=True)
    for name in ("crate.dts", "crate_wood.png"):
        shutil.copy(os.path.join(demo, "world", name), os.path.join(work, "world", name))
    shutil.copy(os.path.join(demo, "common", "lighting", "fxlighticon.png"),
                os.path.join(work, "common", "lighting", "fxlighticon.png"))
    shutil.copy(os.path.join(demo, "common", "lighting", "whiteNoAlpha.png"),
                os.path.join(work, "white.png"))
    failures = []

    frame, error = run(program, work, "red")
    if error:
        failures.append(error)
    else:
        px = frame.load()
        red = [(x, y) for y in range(480) for x in range(640)
               if px[x, y][0] > 100 and px[x, y][0] > 2 * px[x, y][1]
               and px[x, y][0] > 2 * px[x, y][2]]
        if len(red) < 2000:
            failures.append("red: expected at least 2000 reddish lit pixels, got %d" % len(red))

    for case in ("off", "bakedonly"):
        frame, error = run(program, work, case)
        if error:
            failures.append(error)
            continue
        lit = lit_pixels(frame, 16)
        if lit:
            failures.append("%s: expected a black frame, got %d pixels above 16, the first at %s"
                            % (case, len(lit), lit[0]))

    shaft, error = run(program, work, "shaft")
    foot, error2 = run(program, work, "foot")
    if error or error2:
        failures.extend(e for e in (error, error2) if e)
    else:
        a, b = lit_pixels(shaft, 48), lit_pixels(foot, 48)
        if len(b) < 200:
            failures.append("foot: expected the foot quad drawn (200 lit pixels), got %d" % len(b))
        elif len(a) <= len(b):
            failures.append("shaft: expected more lit pixels than the foot alone, got %d against "
                            "%d" % (len(a), len(b)))
        else:
            x0, x1 = min(p[0] for p in b), max(p[0] for p in b)
            y0, y1 = min(p[1] for p in b), max(p[1] for p in b)
            area = (x1 - x0 + 1) * (y1 - y0 + 1)
            if len(b) < 0.9 * area:
                failures.append("foot: expected a filled rectangle, got %d of %d pixels of "
                                "(%d, %d)-(%d, %d)" % (len(b), area, x0, y0, x1, y1))
            outside = [p for p in a if not (x0 <= p[0] <= x1 and y0 <= p[1] <= y1)]
            if len(outside) < 100:
                failures.append("shaft: expected lit pixels beyond the foot's rectangle, got %d"
                                % len(outside))

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
