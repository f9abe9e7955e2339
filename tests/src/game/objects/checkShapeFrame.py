#!/usr/bin/env python3
"""Runs kalvo_scenetest headless on frameDisc and checks the shape objects' frames.

checkShapeFrame.py PROGRAM DISC CRATE_DIR WORKDIR GOLDEN.png [--write-golden]

The disc is copied to WORKDIR with the crate shape and texture of CRATE_DIR (the demo disc's
world folder) and a case.cs per run. The view at (0, -10, 1) looks along +y with fov 90 across
640 pixels (focal length 320): the crate's front face y = -1, x and z within 1 of the view axis,
projects to x 284.4 .. 355.6 and y 204.4 .. 275.6. Plain: every pixel inside that box shows the
crate, every pixel outside it the black background, and the frame equals its golden exactly.
Cloaked: drawn at the cloak's alpha of 0.125 over the background, so no pixel differs from the
background by more than an eighth, some do, and nothing outside the box does. Bounding boxes
shown: the object and world boxes (both the crate's box) as wire cubes coloured by corner, so
the front face's top edge runs from red to magenta and its bottom edge from black to yellow.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

BOX = (284, 204, 356, 276)  # x0, y0, x1, y1 (exclusive): the pixels whose centres it covers
BACKGROUND = (0, 0, 0)


def run(program, work, cloak, shot, boxes=0):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write("$cloak = %d;\n$boxes = %d;\n" % (cloak, boxes))
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="45",
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    lines = r.stdout.splitlines() + r.stderr.splitlines()
    want = "RESULT crate: StaticShape %d" % cloak
    if r.returncode != 0 or want not in lines or not os.path.exists(shot):
        return None, "run (cloak %d) failed, status %d, expected %r:\n%s" % (
            cloak, r.returncode, want, "\n".join(lines[-20:]))
    return Image.open(shot).convert("RGB"), None


def inside(x, y):
    return BOX[0] <= x < BOX[2] and BOX[1] <= y < BOX[3]


def main():
    args = [a for a in sys.argv[1:] if a != "--write-golden"]
    write = "--write-golden" in sys.argv[1:]
    program, disc, crates, work, golden = args
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"), exist_ok=True)
    for name in ("crate.dts", "crate_wood.png"):
        shutil.copy(os.path.join(crates, name), os.path.join(work, "world", name))
    failures = []

    plain, error = run(program, work, 0, os.path.join(work, "plain.png"))
    if error:
        print(error)
        return 1
    w, h = plain.size
    px = plain.load()
    outside = [(x, y) for y in range(h) for x in range(w) if not inside(x, y) and px[x, y] != BACKGROUND]
    holes = [(x, y) for y in range(BOX[1], BOX[3]) for x in range(BOX[0], BOX[2])
             if px[x, y] == BACKGROUND]
    if outside:
        failures.append("plain: %d pixels outside the front face differ from the background, "
                        "the first at %s" % (len(outside), outside[0]))
    if holes:
        failures.append("plain: %d pixels of the front face show the background, the first at %s"
                        % (len(holes), holes[0]))
    if write:
        plain.save(golden)
        print("wrote", golden)
    else:
        want = Image.open(golden).convert("RGB")
        if want.size != plain.size or want.tobytes() != plain.tobytes():
            keep = os.path.join(work, "plain.actual.png")
            plain.save(keep)
            failures.append("plain: the frame differs from %s (the shot is %s; after an intended "
                            "change remake the goldens with tools/remakeGoldens.sh and look at "
                            "them)" % (golden, keep))

    cloaked, error = run(program, work, 1, os.path.join(work, "cloaked.png"))
    if error:
        print("\n".join(failures + [error]))
        return 1
    cx = cloaked.load()
    drawn = 0
    for y in range(h):
        for x in range(w):
            diff = max(abs(a - b) for a, b in zip(cx[x, y], BACKGROUND))
            if not inside(x, y) and diff:
                failures.append("cloaked: the pixel %s outside the front face is %s"
                                % ((x, y), cx[x, y]))
                break
            if diff > 255 // 8 + 1:
                failures.append("cloaked: the pixel %s is %s: more than the cloak's alpha over "
                                "the background" % ((x, y), cx[x, y]))
                break
            drawn += diff > 0
    if not drawn:
        failures.append("cloaked: nothing of the crate is drawn")

    boxed, error = run(program, work, 0, os.path.join(work, "boxes.png"), boxes=1)
    if error:
        print("\n".join(failures + [error]))
        return 1
    bx = boxed.load()
    # The edges' middles: red + magenta, black + yellow (each channel within 40 of the mix).
    for what, point, want in (("top edge", (320, BOX[1]), (255, 0, 128)),
                              ("bottom edge", (320, BOX[3] - 1), (128, 128, 0))):
        got = bx[point]
        if any(abs(g - w) > 40 for g, w in zip(got, want)):
            failures.append("boxes: the %s at %s is %s, expected about %s" % (what, point, got, want))
    if any(bx[x, y] != BACKGROUND for y in range(h) for x in range(w) if not inside(x, y)):
        failures.append("boxes: a wire box is drawn outside the crate's front face")
    if failures:
        print("\n".join(failures[:10]))
        return 1
    print("shape frames: ok (cloaked: %d pixels blended)" % drawn)
    return 0


if __name__ == "__main__":
    sys.exit(main())
