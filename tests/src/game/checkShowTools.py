#!/usr/bin/env python3
"""Runs the real program headless on showDisc and checks the viewer tools' frame.

checkShowTools.py PROGRAM DISC SOURCE_DISC WORKDIR

The disc is copied to WORKDIR/disc with the demo disc's crate, lamp, environment map and fonts
(from SOURCE_DISC), and an "escape.cs" is put beside it, outside the disc (a shape name reaching
it must not run it). Two runs at 640 x 480 (ntsc-progressive):
  checks  the script checks of main.cs: its one RESULT line must say ok;
  frame   the ShowTSCtrl draws the crate over black: lit pixels around the screen centre, the
          corners black; the DebugView's line 0 "abc" red at its top-left, line 2 white two font
          heights (2 x 17 pixels) lower and line 1 empty; the speedometer (control object a
          camera) leaves its rectangle black; the player view holds the crate (wood) with the
          lamp (far more red than blue) above it, at its mount node on the lid; the game view
          with "Collision::renderAlways" alone draws the wire cube around its camera: blue and
          green edge pixels, which nothing else in the frame has.
Pillow (Debian's, test-only) reads the shot.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def run(program, work, case, frames, shot=None):
    disc = os.path.join(work, "disc")
    with open(os.path.join(disc, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_TV="ntsc-progressive", KALVO_DISC=disc, KALVO_CONSOLE="stderr")
    if shot:
        env["KALVO_SCREENSHOT"] = shot
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100, cwd=work)
    return r


FONT_HEIGHT = 17  # the disc's "Kalvo Sans" at size 14


def lit(c):
    return max(c) > 40


def main():
    program, disc, source, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, os.path.join(work, "disc"))
    os.makedirs(os.path.join(work, "disc", "world"), exist_ok=True)
    for name in ("crate.dts", "crate_wood.png", "lamp.dts", "lamp_glow.png"):
        shutil.copy(os.path.join(source, "world", name), os.path.join(work, "disc", "world", name))
    shutil.copy(os.path.join(source, "emap.bmp"), os.path.join(work, "disc", "emap.bmp"))
    shutil.copytree(os.path.join(source, "fonts"), os.path.join(work, "disc", "fonts"))
    with open(os.path.join(work, "escape.cs"), "w") as f:
        f.write("$companion = 1;\n")
    failures = []

    r = run(program, work, "checks", 100)
    lines = (r.stdout + r.stderr).splitlines()
    if r.returncode != 0 or "RESULT show: ok" not in lines:
        failures.append("checks: status %d:\n%s" % (r.returncode, "\n".join(
            l for l in lines if "RESULT" in l or "ERROR" in l)))

    shot = os.path.join(work, "frame.png")
    r = run(program, work, "frame", 60, shot)
    if r.returncode != 0 or not os.path.exists(shot):
        failures.append("frame: run failed, status %d" % r.returncode)
    else:
        im = Image.open(shot).convert("RGB")
        px = im.load()
        w, h = im.size

        def region(x0, y0, x1, y1, test):
            return [(x, y) for y in range(y0, y1) for x in range(x0, x1) if test(px[x, y])]

        centre = region(300, 220, 340, 260, lit)
        if len(centre) < 600:
            failures.append("the viewer's crate: %d lit pixels around the centre" % len(centre))
        for x0, y0 in ((600, 440), (600, 100), (250, 440)):
            if region(x0, y0, x0 + 40, y0 + 40, lit):
                failures.append("the viewer's background at (%d, %d) is not black" % (x0, y0))

        def red(c):
            return c[0] > 150 and c[1] < 60 and c[2] < 60

        def white(c):
            return min(c) > 150
        fh = FONT_HEIGHT
        line0 = region(0, 0, 60, fh, red)
        line1 = region(0, fh, 60, 2 * fh, lit)
        line2 = region(0, 2 * fh, 60, 3 * fh, white)
        if len(line0) < 20 or region(0, 0, 60, fh, white):
            failures.append("debug view line 0: %d red pixels" % len(line0))
        if line1:
            failures.append("debug view line 1 is not empty")
        if len(line2) < 15 or region(0, 2 * fh, 60, 3 * fh, red):
            failures.append("debug view line 2: %d white pixels" % len(line2))
        if line0 and line2 and min(y for _, y in line2) - min(y for _, y in line0) != 2 * fh:
            failures.append("debug view line 2 is %d pixels below line 0" %
                            (min(y for _, y in line2) - min(y for _, y in line0)))

        if region(480, 16, 608, 80, lit):
            failures.append("the speedometer drew with a camera as control object")

        def wood(c):
            return c[0] > 150 and c[1] > 100 and c[2] > 60

        # The lamp's orange keeps little blue where the exposure stage doubles it (the crate's
        # wood keeps more than 110).
        def lamp(c):
            return c[0] > 150 and c[0] > c[2] + 100 and c[2] < 110
        crate = region(16, 270, 176, 470, wood)
        lamps = region(16, 270, 176, 470, lamp)
        if len(crate) < 2000:
            failures.append("player view: %d crate pixels" % len(crate))
        if len(lamps) < 50:
            failures.append("player view: %d lamp pixels" % len(lamps))
        else:
            # Below the lamp's lowest pixel in each of its columns the crate's wood follows: it
            # stands on the lid.
            bottoms = {}
            for x, y in lamps:
                bottoms[x] = max(y, bottoms.get(x, y))
            standing = [x for x, y in bottoms.items() if y + 1 < 470 and wood(px[x, y + 1])]
            if len(standing) * 2 < len(bottoms):
                failures.append("player view: the lamp is not on the crate's lid")
        def edge(c):
            return (c[2] > 120 or c[1] > 120) and c[0] < 80
        if len(region(400, 300, 600, 450, edge)) < 100:
            failures.append("the collision test's wire cube is not drawn")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
