#!/usr/bin/env python3
"""Runs the real program headless on paintDisc and checks the paint projector's answers and frame.

checkPaintDisc.py PROGRAM DISC GAME_DIR WORKDIR

The disc (DISC: paintDisc, its main.cs) is copied to WORKDIR with the demo disc's kalvo.game/shapes
and kalvo.game/paint (GAME_DIR: the demo disc's kalvo.game), and a case.cs per run, at 640 x 480
(ntsc-progressive):
  checks  the script's own checks end in the line "RESULT paint: ok";
  shot    the brush has painted the wall and gone: the camera at (0, -30, 8) looks along +y with
          a focal length of 320 pixels, so the painted square (x -2 .. 2, z 6 .. 10 on the wall
          at y = 0, 30 units away) covers the frame's centre 300 .. 340 x 220 .. 260: red
          there, the wall's own grey beside it (x -6 .. -4 and 4 .. 6 at the same height).
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def run(program, work, case, frames):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(work, case + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot,
               KALVO_CONSOLE="stderr")
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    lines = r.stdout.splitlines() + r.stderr.splitlines()
    if r.returncode != 0 or not os.path.exists(shot):
        return None, lines, "%s: run failed, status %d:\n%s" % (case, r.returncode,
                                                              "\n".join(lines[-20:]))
    return Image.open(shot).convert("RGB"), lines, None


def is_red(p):
    return p[0] > 150 and p[1] < 60 and p[2] < 60


def is_grey(p):
    return p[0] > 80 and max(p) - min(p) <= 6


def main():
    program, disc, game, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    for sub in ("shapes", "paint"):
        shutil.copytree(os.path.join(game, sub), os.path.join(work, "kalvo.game", sub))
    failures = []

    _, lines, error = run(program, work, "checks", 500)
    if error:
        failures.append(error)
    elif "RESULT paint: ok" not in lines:
        results = [l for l in lines if l.startswith("RESULT")]
        failures.append("checks: expected 'RESULT paint: ok', got %s" % (results or lines[-20:]))

    im, _, error = run(program, work, "shot", 300)
    if error:
        failures.append(error)
    else:
        px = im.load()
        not_red = [(x, y, px[x, y]) for y in range(222, 259, 4) for x in range(302, 339, 4)
                   if not is_red(px[x, y])]
        if not_red:
            failures.append("shot: expected red inside the painted square, got %s" % not_red[:5])
        not_grey = [(x, y, px[x, y]) for y in range(222, 259, 6)
                    for x in list(range(256, 278, 6)) + list(range(363, 385, 6))
                    if not is_grey(px[x, y])]
        if not_grey:
            failures.append("shot: expected the wall's grey beside the paint, got %s"
                            % not_grey[:5])
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
