#!/usr/bin/env python3
"""Runs the real program headless on viewDisc and checks the game view's frames.

checkGameView.py PROGRAM DISC CRATE_DIR WORKDIR GOLDEN.png [--write-golden]

The disc is copied to WORKDIR with the crate shape and texture of CRATE_DIR (the demo disc's
world folder) and a case.cs per run; every run is 640 x 480 (ntsc-progressive). The camera at
(0, -10, 1) looks along +y with a field of view of 90 degrees across 640 pixels (focal length
320), so the crate's front face (y = -1, x and z within 1 of the view axis) covers x 284.4 ..
355.6 and y 204.4 .. 275.6.
  plain     every pixel inside that box shows the crate, every pixel outside it the black
            background, and the frame equals its golden exactly;
  blackout  the whole view black;
  whiteout  the whole view (255, 255, 235) within 3 (the white-out filter over a skipped world);
  noconn    the view draws nothing: the whole frame the background;
  tinted    a green child control (0, 0, extent 40 x 40) drawn before a damage flash of 0.5
            ("applyFilterToChildren" set): red blended over it, within 8;
  untinted  the same child drawn after the filter: pure green, within 3;
  shots     screenShot and panoramaScreenShot: no file is written (the disc is read-only), each
            call prints "Failed to open file '<name>'." once for its first file (base-0.png for a
            panorama) and stops, a panorama of count 0 or below prints nothing, and the view is
            left at the panorama's first angle: -(integer count / 2) steps of 0.75 x 90 degrees.
"""
import math
import os
import shutil
import subprocess
import sys

from PIL import Image

BOX = (284, 204, 356, 276)  # x0, y0, x1, y1 (exclusive)
BACKGROUND = (0, 0, 0)
WHITE_OUT = (255, 255, 235)


def run(program, work, case, frames):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(work, case + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    if r.returncode != 0 or not os.path.exists(shot):
        lines = r.stdout.splitlines() + r.stderr.splitlines()
        return None, "%s: run failed, status %d:\n%s" % (case, r.returncode, "\n".join(lines[-20:]))
    return Image.open(shot).convert("RGB"), None


def run_text(program, work, case, frames):
    """The printed lines of a run without a screenshot."""
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_TV="ntsc-progressive", KALVO_DISC=work)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    return r.returncode, r.stdout.splitlines() + r.stderr.splitlines()


# The panoramas' counts in viewDisc/main.cs and the yaw each leaves (radians, before wrapping).
PANORAMAS = (("3", -1), ("4", -2), ("5.9", -2), ("1", 0), ("0", 0), ("-2", 0))


def check_shots(program, work):
    before = sorted(os.listdir(work))
    status, lines = run_text(program, work, "shots", 120)
    failures = []
    if status != 0:
        return ["shots: run failed, status %d" % status]
    opened = [l for l in lines if l.startswith("Failed to open file")]
    want = ["Failed to open file '%s'." % n for n in ["shot.png", "shot.jpg"] + [
        "pano%d-0.png" % i for i, (count, _) in enumerate(PANORAMAS) if int(float(count)) > 0]]
    if opened != want:
        failures.append("shots: failed opens %s, expected %s" % (opened, want))
    after = sorted(n for n in os.listdir(work) if n != "case.cs")
    if after != [n for n in before if n != "case.cs"]:
        failures.append("shots: files appeared on the disc: %s" % sorted(set(after) - set(before)))
    yaws = [l.split()[1:] for l in lines if l.startswith("SHOTS")]
    if len(yaws) != 1 or len(yaws[0]) != len(PANORAMAS):
        return failures + ["shots: no SHOTS line with %d yaws: %s" % (len(PANORAMAS), yaws)]
    step = math.radians(90) * 0.75
    for (count, steps), got in zip(PANORAMAS, yaws[0]):
        off = (float(got) - steps * step) % (2 * math.pi)
        if min(off, 2 * math.pi - off) > 1e-3:
            failures.append("shots: count %s left the yaw at %s, expected %d steps of %.4f" % (
                count, got, steps, step))
    return failures


def pixels_not(im, want, tolerance, where=lambda x, y: True):
    w, h = im.size
    px = im.load()
    return [(x, y) for y in range(h) for x in range(w) if where(x, y)
            and any(abs(a - b) > tolerance for a, b in zip(px[x, y], want))]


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

    plain, error = run(program, work, "plain", 120)
    if error:
        failures.append(error)
    else:
        outside = pixels_not(plain, BACKGROUND, 0, lambda x, y: not inside(x, y))
        holes = [p for p in pixels_not(plain, (-999, -999, -999), 0, inside)
                 if plain.getpixel(p) == BACKGROUND]
        if outside:
            failures.append("plain: %d pixels outside the front face differ from the background, "
                            "the first at %s" % (len(outside), outside[0]))
        if holes:
            failures.append("plain: %d pixels of the front face show the background, the first "
                            "at %s" % (len(holes), holes[0]))
        if write:
            plain.save(golden)
            print("wrote", golden)
        else:
            want = Image.open(golden).convert("RGB")
            if want.size != plain.size or want.tobytes() != plain.tobytes():
                plain.save(os.path.join(work, "plain.actual.png"))
                failures.append("plain: the frame differs from %s (after an intended change "
                                "remake the goldens with tools/remakeGoldens.sh)" % golden)

    for case, colour, tolerance, frames in (("blackout", BACKGROUND, 0, 120),
                                            ("whiteout", WHITE_OUT, 3, 120),
                                            ("noconn", BACKGROUND, 0, 60)):
        im, error = run(program, work, case, frames)
        if error:
            failures.append(error)
            continue
        wrong = pixels_not(im, colour, tolerance)
        if wrong:
            failures.append("%s: %d pixels are not %s, the first at %s: %s" % (
                case, len(wrong), colour, wrong[0], im.getpixel(wrong[0])))

    # Damage flash 0.5 (0.496 after its 7 bits on the wire) over green, and green alone.
    for case, colour, tolerance in (("tinted", (127, 128, 0), 8), ("untinted", (0, 255, 0), 3)):
        im, error = run(program, work, case, 120)
        if error:
            failures.append(error)
            continue
        got = im.getpixel((20, 20))
        if any(abs(a - b) > tolerance for a, b in zip(got, colour)):
            failures.append("%s: the child control at (20, 20) is %s, expected %s within %d" % (
                case, got, colour, tolerance))

    failures += check_shots(program, work)

    for f in failures:
        print(f)
    print("game view frames: %s" % ("ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
