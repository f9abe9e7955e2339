#!/usr/bin/env python3
"""The blocking disc-error screen end to end: kalvo headless on the error-screen disc, the drive
changed by a recorded input script at frame 30, the frame limit's power press at frame 60, and
the exit screenshot.

    checkErrorScreen.py PROGRAM DISC WORKDIR GOLDENDIR [--write-golden]

For each case: the exit status, whether the host had to end the process itself (its guard's
line and status: only on the fatal error, where the game must serve neither power nor reset), the picture light
on black with its text block centred, and the picture equal to the golden PNG of the case on
every pixel (the program's own output is bit-exact). --write-golden writes the golden PNGs from
this run instead (look at them before committing; tools/remakeGoldens.sh remakes every golden).
Pillow (Debian's) reads the PNGs; the program never uses it.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
import goldenImage  # noqa: E402

# name, KALVO_LANGUAGE, the drive command (and further commands), the exit status, whether the
# game serves the press (power at the frame limit, or reset), and where
# the centre of the ink lies from the picture's centre: the multi-line texts start their lines
# with three spaces (12 px right), and the fatal text is measured one row short (its blank row
# adds none), so it is drawn half a row (8 px) lower than exact centring.
CASES = [
    ("insert_en", "1", "eject", 0, True, (0, 0)),
    ("insert_de", "2", "eject", 0, True, (0, 0)),
    ("wrong_it", "5", "wrong", 0, True, (0, 0)),
    ("retry_fr", "3", "retry", 0, True, (12, 0)),
    ("fatal_en", "1", "fatal", 6, False, (12, 8)),
    # Reset is served inside the drive loop (a restart, status 3), except on the fatal screen.
    ("insert_en", "1", "eject\n40 console reset", 3, True, (0, 0)),
    ("fatal_en", "1", "fatal\n40 console reset", 6, False, (12, 8)),
]
HOST_ENDS = "the game has not acted on the power press of KALVO_FRAMES=60"


def ink_box(image):
    """Bounding box of every pixel that is not black, and whether every pixel is black or grey."""
    pixels = image.load()
    w, h = image.size
    box = None
    grey = True
    for y in range(h):
        for x in range(w):
            r, g, b = pixels[x, y]
            if (r, g, b) == (0, 0, 0):
                continue
            grey = grey and r == g == b
            if box is None:
                box = [x, y, x, y]
            else:
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    return box, grey


def run(program, disc, work, name, language, drive):
    script = os.path.join(work, "%s_%d.txt" % (name, len(drive)))
    with open(script, "w") as f:
        f.write("0 1 connect\n30 console disc %s\n" % drive)
    shot = os.path.join(work, "%s_%d.png" % (name, len(drive)))
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="60",
               KALVO_DISC=disc, KALVO_INPUT=script, KALVO_SCREENSHOT=shot,
               KALVO_LANGUAGE=language, KALVO_TV="eurgb60",
               KALVO_NAND=os.path.join(work, "nand"))
    done = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60)
    return done, shot


def main():
    args = [a for a in sys.argv[1:] if a != "--write-golden"]
    write = "--write-golden" in sys.argv
    program, disc, work, golden_dir = args
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    widths = {}
    for name, language, drive, status, served, (dx, dy) in CASES:
        done, shot = run(program, disc, work, name, language, drive)
        if done.returncode != status:
            failures.append("%s (%s): expected status %d, got %d" % (
                name, drive, status, done.returncode))
            continue
        host_ended = HOST_ENDS in done.stderr
        if host_ended == served:
            failures.append("%s: expected the power press %s, got it %s" % (
                name, "served by the game" if served else "left to the host",
                "left to the host" if host_ended else "served by the game"))
        image = Image.open(shot).convert("RGB")
        w, h = image.size
        box, grey = ink_box(image)
        if box is None:
            failures.append("%s: expected a text, got a black picture" % name)
            continue
        if not grey:
            failures.append("%s: expected white text on black, got coloured pixels" % name)
        # Ink lies inside its cells: its centre is within 4 px of the cells' centre.
        cx, cy = (box[0] + box[2] + 1) / 2, (box[1] + box[3] + 1) / 2
        if abs(cx - w / 2 - dx) > 4 or abs(cy - h / 2 - dy) > 4:
            failures.append("%s: expected the ink centred on %d x %d moved by %s, got its box %s"
                            % (name, w, h, (dx, dy), box))
        widths[name] = box[2] - box[0] + 1
        golden = os.path.join(golden_dir, name + ".png")
        if write:
            image.save(golden)
            continue
        fault = goldenImage.mismatch(shot, golden)
        if fault:
            failures.append("%s: %s" % (name, fault))
    if widths.get("insert_de", 0) <= widths.get("insert_en", 0):
        failures.append("expected the German insert text (with Kalvo Party) wider than the "
                        "English one, got %s" % widths)
    for f in failures:
        print(f)
    print("%d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
