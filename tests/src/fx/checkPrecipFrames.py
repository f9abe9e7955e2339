#!/usr/bin/env python3
"""Runs the real program headless on precipFrameDisc and checks the frames of precipitation.

checkPrecipFrames.py PROGRAM DISC WORKDIR DEMODISC

The disc is copied to WORKDIR with the demo ground and crate (from DEMODISC), pictures written
by tools/pngWriter.py (pure white, fully clear and pure green) and a case.cs per run; every run
is 640 x 480 (ntsc-progressive), 120 frames, on black, and logs no error or warning of its own
(the test disc's missing home-menu files and ghost callbacks aside). The camera at (0, -15, 5)
looks along +y: the horizon is row 240.
  white   pure white drops, true billboards, no collision: white pixels spread over the view
          (both halves across and down)
  none    the same at percentage 0: no white pixel (the ground and the crate only)
  splash  clear drops, a pure green splash atlas, collision on: green pixels on the ground and
          the crate's lid, none above the horizon (no splash in the air above the crate's top)
"""
import os
import shutil
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import discShot  # noqa: E402
import pngWriter  # noqa: E402

KNOWN = ("homemenuInit: cannot read", "onGhostAlwaysObjectReceived: Unknown command",
         "onGhostAlwaysStarted: Unknown command")


def run(program, work, name, case):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write(case)
    shot = os.path.join(work, "shot_" + name + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    os.environ["KALVO_CONSOLE"] = "stderr"
    status, log = discShot.run(program, work, shot, 120)
    if status != 0 or not os.path.exists(shot):
        return None, ["%s: run failed, status %d" % (name, status)], log
    noisy = [line for line in log if ("error" in line.lower() or "warning" in line.lower())
             and not any(known in line for known in KNOWN)]
    faults = []
    if noisy:
        faults.append("%s: %d error or warning lines, the first: %s" % (name, len(noisy), noisy[0]))
    return Image.open(shot).convert("RGB"), faults, log


def pixels(image, test):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640) if test(px[x, y])]


def white(c):
    return min(c) > 235


def green(c):
    return c[1] > 200 and c[0] < 90 and c[2] < 90


def main():
    program, disc, work, demo = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    for f in ("ground.dts", "ground_grass.png", "crate.dts", "crate_wood.png"):
        shutil.copy(os.path.join(demo, "world", f), os.path.join(work, "world", f))
    pngWriter.write(os.path.join(work, "white.png"), 16, 16, lambda x, y: (255, 255, 255, 255))
    pngWriter.write(os.path.join(work, "clear.png"), 16, 16, lambda x, y: (255, 255, 255, 0))
    pngWriter.write(os.path.join(work, "green.png"), 16, 16, lambda x, y: (0, 255, 0, 255))
    faults, logs = [], []

    def shot(name, case):
        frame, more, log = run(program, work, name, case)
        faults.extend(more)
        logs.append(log)
        return frame

    frame = shot("white", '$percentage = 1; $drops = "white";')
    if frame is not None:
        lit = pixels(frame, white)
        quarters = [sum(1 for x, y in lit if (x < 320) == left and (y < 240) == top)
                    for left in (True, False) for top in (True, False)]
        if len(lit) < 2000 or min(quarters) < 100:
            faults.append("white: expected white pixels over the whole view, got %d (by quarter %s)"
                          % (len(lit), quarters))
    frame = shot("none", '$percentage = 0; $drops = "white";')
    if frame is not None and pixels(frame, white):
        faults.append("none: %d white pixels at percentage 0" % len(pixels(frame, white)))
    frame = shot("splash", '$drops = "clear"; $splash = "green"; $collision = true;'
                           ' $billboards = false;')
    if frame is not None:
        splashes = pixels(frame, green)
        above = [p for p in splashes if p[1] < 240]
        if len(splashes) < 200:
            faults.append("splash: expected green splashes on the ground, got %d pixels"
                          % len(splashes))
        if above:
            faults.append("splash: %d green pixels above the horizon, the first at %s"
                          % (len(above), above[0]))
    return discShot.report("precipitation frames", faults, logs[-1] if logs else [], 0)


if __name__ == "__main__":
    sys.exit(main())
