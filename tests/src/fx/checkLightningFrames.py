#!/usr/bin/env python3
"""Runs the real program headless on lightningDisc and checks the frames of the two storms.

checkLightningFrames.py PROGRAM DISC WORKDIR

The disc is copied to WORKDIR with a white strike texture (tools/pngWriter.py) and a case.cs per
run; every run is 640 x 480 (ntsc-progressive), 120 frames (the shot 1.5 s after the view
shows), on black, and logs no error or warning of its own (the test disc's missing home-menu
files and ghost callbacks aside). The storm box (centre 0 40 0, 24 x 8 x 8) projects to about
x 213 .. 427 and y 205 .. 275 (a focal length of 320 pixels).
  none             no storm: the reference frame
  Lightning 0      0 strikes a minute: the reference frame exactly
  Lightning -1     a strike every tick: bright pixels spread over the box's width between its
                   top and the ground line (strikes end at height 0), none outside the box's
                   projection widened by the bolts' wander, branches and half width (2 units a
                   side; the branches below the ground line stay above the box bottom)
  Lightning calls  0 a minute, then (once ghosted) strikeObject(99999), warningFlashes() and
                   strikeRandomPoint(): no error, and the strikes are drawn
  WeatherLightning 0: the reference frame exactly; -1: bright pixels over the box's width, none
                   outside its projection widened by the glow and the flash square (half the
                   box's height a side)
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

FOCAL = 320.0
# What the test disc lacks, printed by every run of it.
KNOWN = ("homemenuInit: cannot read", "onGhostAlwaysObjectReceived: Unknown command",
         "onGhostAlwaysStarted: Unknown command")


def project(x, depth, z):
    return 320 + FOCAL * x / depth, 240 - FOCAL * z / depth


def run(program, work, name, storm, per_minute, calls=False):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$storm = "%s";\n$perMinute = %d;\n$calls = %s;\n'
                % (storm, per_minute, "true" if calls else "false"))
    shot = os.path.join(work, name + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    os.environ["KALVO_CONSOLE"] = "stderr"
    status, log = discShot.run(program, work, shot, 120)
    faults = []
    if status != 0 or not os.path.exists(shot):
        return None, ["%s: run failed, status %d" % (name, status)], log
    noisy = [line for line in log if ("error" in line.lower() or "warning" in line.lower())
             and not any(known in line for known in KNOWN)]
    if noisy:
        faults.append("%s: %d error or warning lines, the first: %s" % (name, len(noisy), noisy[0]))
    return Image.open(shot).convert("RGB"), faults, log


def bright(image):
    px = image.load()
    return [(x, y) for y in range(480) for x in range(640) if min(px[x, y]) > 60]


def check_band(name, frame, side, floor):
    """Bright pixels spread over at least half the box's projected width; none outside the box's
    projection widened by `side` units a side (also toward the camera) or below `floor` (a
    height)."""
    faults = []
    lit = bright(frame)
    if len(lit) < 200:
        return ["%s: expected at least 200 bright pixels, got %d" % (name, len(lit))]
    near = 36 - side
    left = project(-12 - side, near, 0)[0]
    right = project(12 + side, near, 0)[0]
    top = project(0, near, 4 + 0.5)[1]
    bottom = project(0, near, floor)[1]
    stray = [p for p in lit if not (left <= p[0] <= right and top <= p[1] <= bottom)]
    if stray:
        faults.append("%s: %d bright pixels outside x %.0f .. %.0f, y %.0f .. %.0f, the first at %s"
                      % (name, len(stray), left, right, top, bottom, stray[0]))
    xs = [p[0] for p in lit]
    width = project(12, 36, 0)[0] - project(-12, 36, 0)[0]
    if max(xs) - min(xs) < width / 2:
        faults.append("%s: the bright pixels span %d columns, expected at least %.0f"
                      % (name, max(xs) - min(xs), width / 2))
    return faults


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    pngWriter.write(os.path.join(work, "white.png"), 16, 16, lambda x, y: (255, 255, 255, 255))
    faults = []
    logs = []

    def shot(name, storm, per_minute, calls=False):
        frame, more, log = run(program, work, name, storm, per_minute, calls)
        faults.extend(more)
        logs.append(log)
        return frame

    reference = shot("none", "", 0)
    if reference is not None and bright(reference):
        faults.append("none: the frame without a storm has bright pixels")
    for storm in ("Lightning", "WeatherLightning"):
        quiet = shot(storm + "0", storm, 0)
        if quiet is not None and reference is not None and quiet.tobytes() != reference.tobytes():
            faults.append("%s 0: the frame differs from the one without a storm" % storm)
    frame = shot("Lightning-1", "Lightning", -1)
    if frame is not None:
        faults.extend(check_band("Lightning -1", frame, 2, -4))
    frame = shot("LightningCalls", "Lightning", 0, True)
    if frame is not None and len(bright(frame)) < 20:
        faults.append("Lightning calls: the flashes and the strike are not drawn")
    frame = shot("WeatherLightning-1", "WeatherLightning", -1)
    if frame is not None:
        faults.extend(check_band("WeatherLightning -1", frame, 4, -4))
    return discShot.report("lightning frames", faults, logs[-1] if logs else [], 0)


if __name__ == "__main__":
    sys.exit(main())
