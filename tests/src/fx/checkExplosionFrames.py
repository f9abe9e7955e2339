#!/usr/bin/env python3
"""Runs the real program headless on explosionDisc and checks the frames of one explosion.

checkExplosionFrames.py PROGRAM DISC WORKDIR

The disc is copied to WORKDIR with a case.cs per run (640 x 480, ntsc-progressive, on black):
the view from the origin along +y, and a burst of 60 bright additive particles (yellow-white,
size 0.6, alive 400 ms, within half a unit of the explosion) 5 units ahead, projected at the
frame's centre.
  soon   the burst goes off about 100 ms before the last frame: at least 200 lit pixels (red and
         green above 100), none outside 100 pixels of the centre;
  late   the burst goes off at the start, 2 s before the last frame: no lit pixel at all.
A splash on the ground there instead, 300 ms before the last frame (opaque-textured rings rising
and spreading, each drawn as a strip to the next ring):
  rings  20 rings a second: lit pixels, none outside 100 pixels of the centre;
  ring   one ring in 10 s (the first frame's): one ring draws nothing, not a pixel off black.
"""
import os
import shutil
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import discShot  # noqa: E402

FRAMES = 150  # 2.5 s of the virtual clock


def run(program, work, name, frame_at, splash_freq=0):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write("$frameAt = %d;\n$splashFreq = %g;\n" % (frame_at, splash_freq))
    shot = os.path.join(work, name + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    status, log = discShot.run(program, work, shot, FRAMES)
    if status != 0 or not os.path.exists(shot):
        return None, log, "%s: run failed, status %d" % (name, status)
    return Image.open(shot).convert("RGB"), log, None


def lit_pixels(image):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640)
            if px[x, y][0] > 100 and px[x, y][1] > 100]


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    faults = []
    last_log = []

    frame, log, error = run(program, work, "soon", 2400)
    last_log = log
    if error:
        faults.append(error)
    else:
        lit = lit_pixels(frame)
        if len(lit) < 200:
            faults.append("soon: expected at least 200 lit pixels round the centre, got %d"
                          % len(lit))
        stray = [p for p in lit if abs(p[0] - 320) > 100 or abs(p[1] - 240) > 100]
        if stray:
            faults.append("soon: %d lit pixels outside 100 of the centre, the first at %s"
                          % (len(stray), stray[0]))

    frame, log, error = run(program, work, "late", 400)
    if error:
        faults.append(error)
        last_log = log
    else:
        lit = lit_pixels(frame)
        if lit:
            faults.append("late: expected no lit pixel 2 s after the burst, got %d, the first at %s"
                          % (len(lit), lit[0]))
            last_log = log

    frame, log, error = run(program, work, "rings", 2200, 20)
    if error:
        faults.append(error)
        last_log = log
    else:
        lit = lit_pixels(frame)
        stray = [p for p in lit if abs(p[0] - 320) > 100 or abs(p[1] - 240) > 100]
        if len(lit) < 50 or stray:
            faults.append("rings: expected at least 50 lit pixels within 100 of the centre, got "
                          "%d, %d outside" % (len(lit), len(stray)))
            last_log = log

    frame, log, error = run(program, work, "ring", 2200, 0.1)
    if error:
        faults.append(error)
        last_log = log
    else:
        drawn = [p for p in frame.getdata() if p != (0, 0, 0)]
        if drawn:
            faults.append("ring: expected a black frame from a single ring, got %d pixels drawn"
                          % len(drawn))
            last_log = log
    return discShot.report("explosion frames", faults, last_log, 0)


if __name__ == "__main__":
    sys.exit(main())
