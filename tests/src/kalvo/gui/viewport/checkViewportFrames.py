#!/usr/bin/python3
"""The game viewport's frames: the viewport disc run twice headless (640 x 480), once looking
through its camera and once with its Camera field naming the wall after the first frames.
Through the camera the wall (grey, unlit) fills the middle of the picture; without a camera the
view draws no world, so the same pixels keep the black of the screen behind.

    checkViewportFrames.py KALVO DISC OUTDIR"""
import os
import shutil
import subprocess
import sys

from PIL import Image

# Inside the wall's projection (x 214..426, y 155..325 from the camera), away from the brush.
PROBES = [(250, 180), (380, 300), (320, 300)]


def run(kalvo, disc, out, case):
    folder = os.path.join(out, case)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(disc, folder)
    with open(os.path.join(folder, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(folder, "shot.png")
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="150",
               KALVO_TV="ntsc-progressive", KALVO_DISC=folder, KALVO_SCREENSHOT=shot,
               KALVO_INPUT=os.path.join(folder, "input.txt"))
    subprocess.run([kalvo], env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    return Image.open(shot).convert("RGB")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    kalvo, disc, out = argv
    failures = []
    for case, want in (("camera", lambda p: min(p) >= 40), ("nocamera", lambda p: max(p) <= 10)):
        image = run(kalvo, disc, out, case)
        for xy in PROBES:
            pixel = image.getpixel(xy)
            if not want(pixel):
                failures.append("%s: pixel %s is %s" % (case, xy, pixel))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
