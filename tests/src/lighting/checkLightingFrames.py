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
  decals  (the log, with KALVO_CONSOLE=stderr) over empty space, _qvDropDecal with a decal
        datablock logs "Error in _qvDropDecal: no drop object found." once, with an unknown
        datablock nothing; a qvDecalProjector pointing up logs the same error once.
  shadow, noshadow  a crate on the ground under a sun from +y, with dynamic shadows on and off:
        with them at least 300 pixels below the crate (its -y side, toward the camera) are darker
        by 20 or more in every channel, and no pixel anywhere is lighter (in luma: the TV frame's
        pixel pairs share their chroma, so a channel may rise beside a darkened neighbour).
"""
import os
import shutil
import subprocess
import sys

from frameRuns import run


def luma(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


NO_DROP = "Error in _qvDropDecal: no drop object found."


def check_decal_log(program, work):
    """The decals run's log between its step markers; a list of failures."""
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "decals";\n')
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="120",
               KALVO_DISC=work, KALVO_CONSOLE="stderr")
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    steps, step = {}, None
    for line in (r.stdout + r.stderr).splitlines():
        if line.startswith("RESULT step: "):
            step = line[len("RESULT step: "):]
            steps[step] = []
        elif step and not line.startswith("MEM"):
            steps[step].append(line)
    failures = []
    want = {"drop": [NO_DROP], "unknown": [], "projector": [NO_DROP]}
    for name, lines in want.items():
        # Errors and warnings reach standard error as "** ERROR - text" and "** WARNING - text".
        got = [l.split(" - ", 1)[1] for l in steps.get(name, [])
               if l.startswith("** ERROR - ") or l.startswith("** WARNING - ")]
        if name not in steps or got != lines:
            failures.append("decals: step %s: expected %s, got %s" % (name, lines, got))
    if "end" not in steps:
        failures.append("decals: the run did not reach its end (status %d)" % r.returncode)
    return failures


def main():
    program, disc, world, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    # The start both lighting discs exec, kept beside this script.
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "discStage.cs"), work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    for name in ("crate.dts", "crate_wood.png", "lamp.dts", "lamp_glow.png", "ground.dts",
                 "ground_grass.png"):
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

    failures.extend(check_decal_log(program, work))

    shadow, error = run(program, work, "shadow")
    plain, error2 = run(program, work, "noshadow")
    if error or error2:
        failures.extend(e for e in (error, error2) if e)
    else:
        a, b = shadow.load(), plain.load()
        darker = lighter = 0
        for y in range(480):
            for x in range(640):
                p, q = a[x, y], b[x, y]
                if all(q[c] - p[c] >= 20 for c in range(3)):
                    darker += y >= 240  # below the crate's middle: its -y side on the ground
                if luma(p) > luma(q) + 1.0:
                    lighter += 1
        if darker < 300:
            failures.append("shadow: expected at least 300 pixels darker by 20 on the crate's -y "
                            "side, got %d" % darker)
        if lighter:
            failures.append("shadow: expected no pixel lighter than without shadows, got %d"
                            % lighter)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
