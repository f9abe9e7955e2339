#!/usr/bin/env python3
"""The demo disc's first screen, shot from the real program headless and compared with golden
frames (Pillow reads the screenshots; test-only).

    checkDemoScreen.py PROGRAM DISC WORKDIR GOLDENDIR [--write-golden]

Two runs of 90 frames in EURGB60, system language 1: "idle" without input and "pick_blue" with
the recorded input script pick_blue.input beside this file. A frame equals its golden frame when
it has the same size and at most 0.2 % of its pixels differ by more than 8 in some channel.
--write-golden stores the shots as GOLDENDIR/NAME.png instead (check them by eye); the command
that remakes them from a build folder is

    python3 tests/demo/checkDemoScreen.py build/kalvo disc build/demo tests/demo/golden --write-golden
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = [("idle", None), ("pick_blue", os.path.join(HERE, "pick_blue.input"))]
MAX_SHARE = 0.002
TOLERANCE = 8


def shoot(program, disc, out, script):
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV="eurgb60", KALVO_LANGUAGE="1",
               KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="90",
               KALVO_SCREENSHOT=out)
    env.pop("KALVO_INPUT", None)
    if script:
        env["KALVO_INPUT"] = script
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=120)
    if run.returncode != 0:
        sys.stdout.write(run.stdout.decode("utf-8", "replace"))
        raise SystemExit("%s: the program ended with %d" % (out, run.returncode))


def differing(shot, golden):
    a, b = Image.open(shot).convert("RGB"), Image.open(golden).convert("RGB")
    if a.size != b.size:
        raise SystemExit("%s: expected size %s, got %s" % (shot, b.size, a.size))
    bad = sum(1 for p, q in zip(a.getdata(), b.getdata())
              if max(abs(p[0] - q[0]), abs(p[1] - q[1]), abs(p[2] - q[2])) > TOLERANCE)
    return bad, a.size[0] * a.size[1]


def main(argv):
    if len(argv) not in (5, 6) or (len(argv) == 6 and argv[5] != "--write-golden"):
        sys.stderr.write(__doc__)
        return 2
    program, disc, work, golden_dir = argv[1:5]
    write = len(argv) == 6
    os.makedirs(work, exist_ok=True)
    failed = 0
    for name, script in CASES:
        shot = os.path.join(work, name + ".png")
        if os.path.exists(shot):
            os.remove(shot)
        shoot(program, disc, shot, script)
        golden = os.path.join(golden_dir, name + ".png")
        if write:
            os.makedirs(golden_dir, exist_ok=True)
            shutil.copyfile(shot, golden)
            print("%s: written" % golden)
            continue
        bad, total = differing(shot, golden)
        ok = bad <= MAX_SHARE * total
        print("%s: %d of %d pixels differ by more than %d (%s)"
              % (name, bad, total, TOLERANCE, "ok" if ok else "FAIL, at most %.1f %%" % (MAX_SHARE * 100)))
        failed += 0 if ok else 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
