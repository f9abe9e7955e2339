#!/usr/bin/env python3
"""Runs kalvo_scenetest headless on frameDisc and checks the frame (see frameDisc/main.cs).

checkScene.py PROGRAM DISC SHOT.png

The RESULT lines give the drawing order and the clamped preference; the exit screenshot's pixels
are probed at the centres of the boxes' front faces, projected as the view does (camera at the
origin looking along +y, 90 degrees across 640 pixels: focal length 320, y down on the screen).
"""
import os
import subprocess
import sys

from PIL import Image


def project(x, y, z):
    return (round(320 + 320 * x / y), round(240 - 320 * z / y))


def main():
    program, disc, shot = sys.argv[1:4]
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="45",
               KALVO_TV="ntsc-progressive", KALVO_DISC=disc, KALVO_SCREENSHOT=shot)
    run = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    lines = run.stdout.splitlines() + run.stderr.splitlines()
    failures = []

    def result(name):
        prefix = "RESULT %s: " % name
        for line in lines:
            if line.startswith(prefix):
                return line[len(prefix):]
        return None

    expected = {
        "drawn": "o0 o2 o3a white o3b o5 t7 red blue t6",
        "visibleDistanceMod": "1",
    }
    for name, want in expected.items():
        got = result(name)
        if got != want:
            failures.append("%s: expected %r, got %r" % (name, want, got))
    if run.returncode != 0:
        failures.append("exit status: expected 0, got %d" % run.returncode)
    if not os.path.exists(shot):
        failures.append("no screenshot")
        print("\n".join(failures + lines[-30:]))
        return 1

    image = Image.open(shot).convert("RGB")
    # (name, screen point, expected colour, tolerance per channel)
    probes = [
        ("o0 red", project(-15, 28, 8), (255, 0, 0), 2),
        ("o2 green", project(-5, 28, 8), (0, 255, 0), 2),
        ("o3a blue", project(5, 28, 8), (0, 0, 255), 2),
        ("o3b yellow", project(15, 28, 8), (255, 255, 0), 2),
        ("o5 cyan", project(25, 38, 8), (0, 255, 255), 2),
        ("white in the haze", project(0, 72, 0), (159, 159, 159), 3),
        ("red over black", (315, 345), (128, 0, 0), 3),
        ("blue over black", (262, 345), (0, 0, 128), 3),
        ("blue over red", (287, 345), (64, 0, 128), 3),
        ("far box not drawn", project(30, 98, -20), (0, 0, 0), 0),
        ("background", (600, 20), (0, 0, 0), 0),
    ]
    for name, point, want, tolerance in probes:
        got = image.getpixel(point)
        if any(abs(g - w) > tolerance for g, w in zip(got, want)):
            failures.append("%s at %s: expected about %s, got %s" % (name, point, want, got))
    if failures:
        print("\n".join(failures))
        return 1
    print("scene frame: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
