#!/usr/bin/env python3
"""Runs kalvo_scenetest headless on decalDisc and checks the decal in the exit screenshots.

checkDecal.py PROGRAM DISC WORKDIR

The disc is copied to WORKDIR with the decal picture written by tools/pngWriter.py. Three runs end
at about 1000, 4375 and 5100 ms of the decal's age (the last "RESULT age" line says exactly): full
colour, about half blended over the grey wall, and gone. Points are projected as the view does
(camera at the origin looking along +y, 90 degrees across 640 pixels: focal length 320, y down).
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools"))
import pngWriter  # noqa: E402

RED, BLUE, GREY = (255, 0, 0), (0, 0, 255), (128, 128, 128)
# Frames after the decal's frame (5) for each check, at 59.94 frames a second.
RUNS = [("full colour", 62), ("half blended", 264), ("gone", 310)]


def project(x, y, z):
    return (round(320 + 320 * x / y), round(240 - 320 * z / y))


def fade(age, life=5000):
    """The decal's alpha byte at an age: 255 until 3/4 of the life, then down to 0."""
    start, quarter = (3 * life) >> 2, life >> 2
    if age > life:
        return None
    if age <= start:
        return 255
    return int(255 * (1 - (age - start) / quarter))


def mix(colour, alpha):
    return tuple(round(c * alpha / 255 + g * (1 - alpha / 255)) for c, g in zip(colour, GREY))


def main():
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "decals"), exist_ok=True)
    pngWriter.write(os.path.join(work, "decals", "mark.png"), 32, 32,
                    lambda x, y: (255, 0, 0, 255) if y < 16 else (0, 0, 255, 255))
    failures = []
    for name, frames in RUNS:
        shot = os.path.join(work, "shot.png")
        if os.path.exists(shot):
            os.remove(shot)
        env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual",
                   KALVO_FRAMES=str(frames + 5), KALVO_TV="ntsc-progressive", KALVO_DISC=work,
                   KALVO_SCREENSHOT=shot)
        run = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
        lines = run.stdout.splitlines() + run.stderr.splitlines()
        ages = [l.split(": ", 1)[1].split() for l in lines if l.startswith("RESULT age: ")]
        if run.returncode != 0 or "RESULT added: 1" not in lines or not ages or \
                not os.path.exists(shot):
            failures.append("%s: the run failed (status %d)\n%s" % (name, run.returncode,
                                                                    "\n".join(lines[-20:])))
            continue
        age, count = int(ages[-1][0]), int(ages[-1][1])
        alpha = fade(age)
        image = Image.open(shot).convert("RGB")
        wall = image.getpixel(project(8, 20, 0))
        top = image.getpixel(project(0, 20, 2))
        bottom = image.getpixel(project(0, 20, -2))
        want_top = mix(RED, alpha) if alpha is not None else GREY
        want_bottom = mix(BLUE, alpha) if alpha is not None else GREY
        checks = [("the wall beside the decal", wall, GREY, 3),
                  ("the decal's top half", top, want_top, 6),
                  ("the decal's bottom half", bottom, want_bottom, 6)]
        for what, got, want, tolerance in checks:
            if any(abs(g - w) > tolerance for g, w in zip(got, want)):
                failures.append("%s (age %d ms, alpha %s): %s: expected about %s, got %s"
                                % (name, age, alpha, what, want, got))
        if alpha is None and count != 0:
            failures.append("%s: the decal is still queued at age %d" % (name, age))
        print("%s: age %d ms, alpha %s, top %s, bottom %s" % (name, age, alpha, top, bottom))
    if failures:
        print("\n".join(failures))
        return 1
    print("decal frames: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
