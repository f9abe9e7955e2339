#!/usr/bin/env python3
"""The effect canvas disc (effectDisc/main.cs) run twice by the real program, headless on the
virtual clock in 640 x 480: once as it stands (the effect canvas) and once with a file
"plain.txt" on the disc (the ordinary canvas). Both runs must end with status 0 and a RESULT
line without failures, and their last frames must be equal pixel for pixel.

    checkEffectFrames.py PROGRAM DISC WORKDIR
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", ".."))
import goldenImage  # noqa: E402


def run(program, disc, shot):
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV="ntsc-progressive", KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_FRAMES="35", KALVO_SCREENSHOT=shot,
               KALVO_INPUT=os.path.join(disc, "input.txt"))
    out = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=60)
    text = out.stdout.decode("utf-8", "replace")
    if out.returncode != 0 or not re.search(r"^RESULT effect: \d+ passed, 0 failed$", text, re.M):
        sys.stdout.write(text)
        return "%s: status %d, or no clean RESULT line" % (disc, out.returncode)
    return None


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    program, disc, work = argv[1:4]
    faults = []
    shots = []
    for name in ("effect", "plain"):
        copy = os.path.join(work, name)
        shot = os.path.join(work, name + ".png")
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(disc, copy)
        if name == "plain":
            open(os.path.join(copy, "plain.txt"), "w").close()
        if os.path.exists(shot):
            os.remove(shot)
        fault = run(program, copy, shot)
        if fault:
            faults.append(fault)
        shots.append(shot)
    if not faults:
        fault = goldenImage.mismatch(shots[0], shots[1])
        print("effect canvas frame: %s" % (fault or "equal to the ordinary canvas's"))
        if fault:
            faults.append(fault)
    for fault in faults:
        print("FAIL " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
