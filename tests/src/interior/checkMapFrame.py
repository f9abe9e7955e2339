#!/usr/bin/env python3
"""Runs the program headless on mapDisc and checks the brush map object's run and frame.

checkMapFrame.py PROGRAM DISC WORLD_DIR WORKDIR

The disc is copied to WORKDIR with the demo disc's shed (WORLD_DIR/shed.map and brick.png), the
white lighting texture and a Quake 3 form of the shed. The run must print "RESULT map: ok", the
two load failures (each once, with the script's note that the objects were not registered) and
no other error or warning. The camera at (-10, 0, 1.5) looks
along +y at the middle of the shed's south face (y = 8, 4 wide and 3 high), which fills the
pixels within 80 of the frame's centre across and 60 up and down: the 11 x 11 pixels round the
centre must be mostly brick red (red above green and blue by 60), and the frame's corners
black.
"""
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

QUAKE3_LINE = "( ( 0.0625 0 0 ) ( 0 0.0625 0 ) ) brick 0 0 0"


def main():
    program, disc, world, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    os.makedirs(os.path.join(work, "common", "lighting"), exist_ok=True)
    for name in ("shed.map", "brick.png"):
        shutil.copy(os.path.join(world, name), os.path.join(work, "world", name))
    shutil.copy(os.path.join(world, "..", "common", "lighting", "whiteAlpha255.png"),
                os.path.join(work, "common", "lighting", "whiteAlpha255.png"))
    shed = open(os.path.join(world, "shed.map")).read()
    start = shed.index(" brick [")
    end = shed.index("\n", start)
    with open(os.path.join(work, "world", "quake3.map"), "w") as f:
        f.write(shed[:start] + " " + QUAKE3_LINE + shed[end:])

    shot = os.path.join(work, "shot.png")
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="40",
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot,
               KALVO_CONSOLE="stderr")
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    lines = [l.replace("** ERROR - ", "").replace("** WARNING - ", "")
             for l in r.stdout.splitlines() + r.stderr.splitlines()]
    failures = []
    if r.returncode != 0 or "RESULT map: ok" not in lines or not os.path.exists(shot):
        print("the run failed, status %d:\n%s" % (r.returncode, "\n".join(lines[-30:])))
        return 1
    expected = ["Unable to load interior: world/none.map",
                "The latest Quake 3 format is incompatible with this version of mapvelt. Please "
                "use an older format.",
                "Unable to load interior: world/quake3.map"]
    for line in expected:
        if lines.count(line) != 1:
            failures.append("expected once: %r (%d times)" % (line, lines.count(line)))
    refused = re.compile(r"^main\.cs \(\d+\): Register object failed for object (NoFile|Quake3) "
                         r"of class InteriorMap\.$")
    others = [l for l in lines if l not in expected and not refused.match(l) and
              any(w in l.lower() for w in ("error", "warning", "unable", "failed"))]
    if others:
        failures.append("other messages: %s" % others[:5])

    image = Image.open(shot).convert("RGB")
    w, h = image.size
    px = image.load()
    cx, cy = w // 2, h // 2
    block = [px[x, y] for y in range(cy - 5, cy + 6) for x in range(cx - 5, cx + 6)]
    red = [p for p in block if p[0] > p[1] + 60 and p[0] > p[2] + 60]
    if len(red) < len(block) * 2 // 3:
        failures.append("the south face's middle is not brick red: %d of %d pixels, e.g. %s"
                        % (len(red), len(block), block[len(block) // 2]))
    for corner in ((2, 2), (w - 3, 2)):
        if px[corner] != (0, 0, 0):
            failures.append("the corner %s is %s, not the black background" % (corner, px[corner]))
    if failures:
        print("\n".join(failures))
        return 1
    print("map frame: ok (%d of %d brick pixels at the centre)" % (len(red), len(block)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
