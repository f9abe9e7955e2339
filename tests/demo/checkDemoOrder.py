#!/usr/bin/env python3
"""The demo disc's playable order from the real program headless (480 lines, ntsc-progressive),
each run on a fresh internal-flash folder (KALVO_NAND), the shots compared exactly with golden
frames (Pillow, test-only):

    checkDemoOrder.py PROGRAM DISC WORKDIR GOLDENDIR [--write-golden]

"order_dialog": paint_order.input to frame 70, the first monologue of the opening talk dialog.
"order_painted": paint_order.input to frame 520, the play screen after the step with its result
below the wall. Besides its golden: every pixel of the paint wall more than 2 pixels inside its
edges is red, except where the brush, its label or the clock lie (their boxes come from the
brush's last place, the pointer's last point on the wall, through the camera); prof01.dat holds
the score 980 at file offset 48 (big-endian: 98 % of the texels above 127, times 10), the rank
3 at 52 and the order visited at 42. A second run gives the same frame and the same save files.
"idle_order": idle_order.input, the same without A on the play screen: score 0 and rank 0.
--write-golden stores the shots as the goldens instead (look at them before committing);
tools/remakeGoldens.sh does that for every golden of the project.
"""
import filecmp
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import goldenImage  # noqa: E402
from checkDemoScreen import golden_fault, parse_args, shoot, write_golden  # noqa: E402

TV = "ntsc-progressive"
SAVES = os.path.join("title", "00010000", "4b414c56", "data")
SCORE_AT, RANK_AT, VISITED_AT = 48, 52, 42

# The scene in the order's own frame (disc/kalvo.game/order.cs, the marker at the origin): the
# camera at the marker's "cam" node (0, -30, 8) looks along +y with a focal length of 320 pixels
# at 640 x 480; the wall spans x -8 .. 8, z 0 .. 16 at y = 0; the brush is a 4-unit cube centred
# 1 unit in front of the pointer's point on the wall; its label (80 x 20) is centred above the
# point 3 units over the brush's centre, its bottom edge there; the clock's box.
EYE = (0.0, -30.0, 8.0)
WALL = (-8.0, 8.0, 0.0, 16.0)
BRUSH_HALF = 2.0
LABEL = (80, 20, 3.0)
CLOCK = (280, 16, 360, 46)
EDGE = 2


def project(x, y, z):
    d = y - EYE[1]
    return (320 + 320 * (x - EYE[0]) / d, 240 - 320 * (z - EYE[2]) / d)


def last_wall_point(script):
    """The wall point (x, z) under the input script's last pointer command."""
    x = y = None
    with open(script) as f:
        for line in f:
            words = line.split("#")[0].split()
            if len(words) == 5 and words[2] == "pointer":
                x, y = float(words[3]), float(words[4])
    return 30.0 * x, 8.0 - 22.5 * y


def excluded_boxes(script):
    bx, bz = last_wall_point(script)
    corners = [project(bx + dx, -1.0 + dy, bz + dz) for dx in (-BRUSH_HALF, BRUSH_HALF)
               for dy in (-BRUSH_HALF, BRUSH_HALF) for dz in (-BRUSH_HALF, BRUSH_HALF)]
    brush = (min(p[0] for p in corners), min(p[1] for p in corners),
             max(p[0] for p in corners), max(p[1] for p in corners))
    w, h, up = LABEL
    lx, ly = (int(v + 0.5) for v in project(bx, -1.0, bz + up))
    label = (lx - w // 2, ly - h, lx - w // 2 + w, ly)
    return [brush, label, CLOCK]


def red_faults(shot, script):
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    px = im.load()
    x0, z0 = project(WALL[0], 0.0, WALL[3])
    x1, z1 = project(WALL[1], 0.0, WALL[2])
    boxes = excluded_boxes(script)
    bad = []
    checked = 0
    for y in range(int(z0) + EDGE + 1, int(z1) - EDGE):
        for x in range(int(x0) + EDGE + 1, int(x1) - EDGE):
            if any(b[0] - EDGE <= x <= b[2] + EDGE and b[1] - EDGE <= y <= b[3] + EDGE
                   for b in boxes):
                continue
            checked += 1
            r, g, b = px[x, y]
            if not (r > 200 and g < 40 and b < 40):
                bad.append((x, y, px[x, y]))
    if checked < 20000 or bad:
        return ["%s: %d of %d wall pixels are not red, the first %s" % (shot, len(bad), checked,
                                                                       bad[:5])]
    return []


def save_faults(nand, what, score, rank):
    path = os.path.join(nand, SAVES, "prof01.dat")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return ["%s: no saved profile (%s)" % (what, e)]
    got = (struct.unpack(">i", data[SCORE_AT:SCORE_AT + 4])[0], data[RANK_AT], data[VISITED_AT])
    if got != (score, rank, 1):
        return ["%s: expected score, rank and visited %s in prof01.dat, got %s"
                % (what, (score, rank, 1), got)]
    return []


def same_saves(a, b):
    files = sorted(os.listdir(os.path.join(a, SAVES)))
    if files != sorted(os.listdir(os.path.join(b, SAVES))):
        return False
    _, mismatch, errors = filecmp.cmpfiles(os.path.join(a, SAVES), os.path.join(b, SAVES), files,
                                           shallow=False)
    return not mismatch and not errors


def run(program, disc, work, name, script, frames):
    """One run on a fresh flash folder: (shot, nand, fault)."""
    shot, nand = os.path.join(work, name + ".png"), os.path.join(work, name + "_nand")
    for old in (shot, nand):
        if os.path.isdir(old):
            shutil.rmtree(old)
        elif os.path.exists(old):
            os.remove(old)
    return shot, nand, shoot(program, disc, shot, TV, os.path.join(HERE, script), frames,
                             nand=nand)


def main(argv):
    args = parse_args(argv, __doc__)
    if args is None:
        return 2
    program, disc, work, golden_dir, write = args
    failures = []
    shots = {}
    for name, script, frames in (("order_dialog", "paint_order.input", 70),
                                 ("order_painted", "paint_order.input", 520)):
        shot, nand, fault = run(program, disc, work, name, script, frames)
        if fault:
            failures.append(fault)
            continue
        shots[name] = (shot, nand)
        if write:
            write_golden(shot, golden_dir, name)
            continue
        fault = golden_fault(shot, golden_dir, name, TV)
        if fault:
            failures.append(fault)
    if "order_painted" in shots and not write:
        shot, nand = shots["order_painted"]
        failures += red_faults(shot, os.path.join(HERE, "paint_order.input"))
        failures += save_faults(nand, "order_painted", 980, 3)
        again, again_nand, fault = run(program, disc, work, "order_painted_again",
                                       "paint_order.input", 520)
        if fault:
            failures.append(fault)
        else:
            if goldenImage.mismatch(again, shot):
                failures.append("%s: a second run gave another frame than %s" % (again, shot))
            if not same_saves(nand, again_nand):
                failures.append("%s: a second run saved other files than %s" % (again_nand, nand))
    if not write:
        _, nand, fault = run(program, disc, work, "idle_order", "idle_order.input", 520)
        failures += [fault] if fault else save_faults(nand, "idle_order", 0, 0)
    for fault in failures:
        print(fault)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
