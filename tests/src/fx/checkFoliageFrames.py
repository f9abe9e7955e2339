#!/usr/bin/env python3
"""Runs the real program headless on foliageDisc and checks the frames of one foliage ring.

checkFoliageFrames.py PROGRAM DISC WORKDIR

The disc is copied to WORKDIR with the demo ground, a pure green 16 x 16 texture and a case.cs
per run; every run is 640 x 480 (ntsc-progressive), 60 frames. The camera stands 1.7 units
above the ground looking along it; a ground point at distance d projects 320 x 1.7 / d rows
below the horizon (row 240), the top of a 1-unit billboard 320 x 0.7 / d rows below it.
  started    green pixels (green above 150, red and blue below 80), at least 500, none on or
             above the horizon;
  unstarted  no green pixel without StartFoliageReplication;
  again      the same seed gives the identical frame; another seed a different one;
  faded      ViewDistance 10 and FadeInRegion 5: no green above the row of a billboard top
             15 units away (240 + 320 x 0.7 / 15, less one row).
"""
import os
import shutil
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import discShot  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def run(program, work, name, seed=1, start=1, view=100, fade=10):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write("$seed = %d;\n$start = %d;\n$viewDistance = %g;\n$fadeIn = %g;\n"
                % (seed, start, view, fade))
    shot = os.path.join(work, name + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    status, log = discShot.run(program, work, shot, 60)
    if status != 0 or not os.path.exists(shot):
        return None, log, "%s: run failed, status %d" % (name, status)
    return Image.open(shot).convert("RGB"), log, None


def green_pixels(image):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640)
            if px[x, y][1] > 150 and px[x, y][0] < 80 and px[x, y][2] < 80]


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    for name in ("ground.dts", "ground_grass.png"):
        shutil.copy(os.path.join(SOURCE, "disc", "world", name), os.path.join(work, "world", name))
    Image.new("RGBA", (16, 16), (0, 255, 0, 255)).save(os.path.join(work, "green.png"))
    faults = []
    log = []

    started, log, error = run(program, work, "started")
    if error:
        faults.append(error)
    else:
        green = green_pixels(started)
        if len(green) < 500:
            faults.append("started: expected at least 500 green pixels, got %d" % len(green))
        above = [p for p in green if p[1] <= 240]
        if above:
            faults.append("started: %d green pixels on or above the horizon, the first at %s"
                          % (len(above), above[0]))

    frame, log2, error = run(program, work, "unstarted", start=0)
    if error:
        faults.append(error)
    elif green_pixels(frame):
        faults.append("unstarted: %d green pixels before StartFoliageReplication"
                      % len(green_pixels(frame)))

    again, log3, error = run(program, work, "again")
    if error:
        faults.append(error)
    elif started is not None and again.tobytes() != started.tobytes():
        faults.append("again: the same seed gave another frame")
    other, log4, error = run(program, work, "other", seed=2)
    if error:
        faults.append(error)
    elif started is not None and other.tobytes() == started.tobytes():
        faults.append("other: another seed gave the identical frame")

    faded, log5, error = run(program, work, "faded", view=10, fade=5)
    if error:
        faults.append(error)
    else:
        limit = 240 + 320 * 0.7 / 15 - 1
        far = [p for p in green_pixels(faded) if p[1] < limit]
        if far:
            faults.append("faded: %d green pixels above row %.1f, the first at %s"
                          % (len(far), limit, far[0]))
        if not green_pixels(faded):
            faults.append("faded: no green pixel at all")
    return discShot.report("foliage frames", faults, log, 0)


if __name__ == "__main__":
    sys.exit(main())
