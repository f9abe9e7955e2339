#!/usr/bin/env python3
"""Runs the real program headless on lightingDisc and checks two frames of the light manager.

checkLightingFrames.py PROGRAM DISC WORLD_DIR WORKDIR

The disc is copied to WORKDIR with the crate and lamp shapes of WORLD_DIR (the demo disc's world
folder) and a case.cs per run; both runs are 640 x 480 (ntsc-progressive), 120 frames, on black.
  dark  a crate whose custom ambient light is black, no other light: every pixel stays black
        (no channel above 16);
  lit   the same crate with a constant white image light of radius 10 on a crate 4 units away
        on -x: the crate's face toward the light is drawn lit (at least 2,000 pixels with a
        channel above 160), and only it: every such pixel lies left of x = 300, where the face
        toward -x projects (the face toward the camera, right of it, stays black).
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def run(program, work, case):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(work, case + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="120",
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot)
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    if r.returncode != 0 or not os.path.exists(shot):
        lines = r.stdout.splitlines() + r.stderr.splitlines()
        return None, "%s: run failed, status %d:\n%s" % (case, r.returncode, "\n".join(lines[-20:]))
    return Image.open(shot).convert("RGB"), None


def main():
    program, disc, world, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    for name in ("crate.dts", "crate_wood.png", "lamp.dts", "lamp_glow.png"):
        shutil.copy(os.path.join(world, name), os.path.join(work, "world", name))
    failures = []

    dark, error = run(program, work, "dark")
    if error:
        failures.append(error)
    else:
        px = dark.load()
        lit = [(x, y) for y in range(480) for x in range(640) if max(px[x, y]) > 16]
        if lit:
            failures.append("dark: expected a black frame, got %d pixels above 16, the first at %s"
                            % (len(lit), lit[0]))

    frame, error = run(program, work, "lit")
    if error:
        failures.append(error)
    else:
        px = frame.load()
        bright = [(x, y) for y in range(480) for x in range(640) if max(px[x, y]) > 160]
        if len(bright) < 2000:
            failures.append("lit: expected at least 2000 lit pixels of the face toward the light, "
                            "got %d" % len(bright))
        stray = [p for p in bright if p[0] >= 300]
        if stray:
            failures.append("lit: expected lit pixels only left of x = 300, got %d, the first at %s"
                            % (len(stray), stray[0]))

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
