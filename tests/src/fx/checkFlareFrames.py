#!/usr/bin/env python3
"""Runs the real program headless on flareDisc and checks frames of an fx light's flare and of
the sun flare.

checkFlareFrames.py PROGRAM DISC DEMODISC WORKDIR

The disc is copied to WORKDIR with the crate of the demo disc (its texture made plain blue), the
flare pictures (discs of full alpha on a clear 64 x 64 square) and a case.cs per run; runs are
640 x 480 (ntsc-progressive, one frame a retrace of the virtual clock), on black.
  Size  the light 20 units ahead, half-size 2 from the ramp: a white disc of radius 32 pixels
        (the view is 90 degrees wide, 16 pixels a unit at 20 units) +- 2 at the centre;
  Fade  with a crate on the line of sight from 4 s, the disc is whole just before, smaller one
        second later, gone two seconds later, and whole again two seconds after the crate left
        at 8 s;
  Sun   the local flare (green) is drawn over the crate, the remote flare (red) is hidden by it:
        over the crate green without red, beside it both (yellow).
"""
import os
import shutil
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import discShot  # noqa: E402

FRAME_MS = 1000.0 / 59.94


def disc_picture(path, colour):
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    ImageDraw.Draw(image).ellipse((0, 0, 63, 63), fill=colour + (255,))
    image.save(path)


def prepare(disc, demo, work):
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "world"))
    shutil.copy(os.path.join(demo, "world", "crate.dts"), os.path.join(work, "world"))
    Image.new("RGB", (8, 8), (0, 0, 255)).save(os.path.join(work, "world", "crate_wood.png"))
    disc_picture(os.path.join(work, "flare_white.png"), (255, 255, 255))
    disc_picture(os.path.join(work, "flare_green.png"), (0, 255, 0))
    disc_picture(os.path.join(work, "flare_red.png"), (255, 0, 0))


def run(program, work, case, ms):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    frames = int(ms / FRAME_MS)
    shot = os.path.join(work, "%s_%d.png" % (case, frames))
    if os.path.exists(shot):
        os.remove(shot)
    status, log = discShot.run(program, work, shot, frames)
    if status != 0 or not os.path.exists(shot):
        return None, "%s at %d ms: run failed, status %d:\n%s" % (case, ms, status,
                                                                 "\n".join(log[-20:]))
    return Image.open(shot).convert("RGB"), None


def white_extent(image):
    """The columns and rows of the white pixels: (x0, x1, y0, y1), or None."""
    px = image.load()
    pts = [(x, y) for y in range(480) for x in range(640) if min(px[x, y]) > 160]
    if not pts:
        return None
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return min(xs), max(xs), min(ys), max(ys)


def radius(extent):
    return 0 if extent is None else (extent[1] - extent[0] + 1) / 2.0


def main():
    program, disc, demo, work = sys.argv[1:5]
    prepare(disc, demo, work)
    faults = []
    log = []

    frame, error = run(program, work, "Size", 1500)
    if error:
        faults.append(error)
    else:
        e = white_extent(frame)
        if e is None:
            faults.append("Size: no white pixel")
        else:
            cx, cy = (e[0] + e[1]) / 2.0, (e[2] + e[3]) / 2.0
            if abs(radius(e) - 32) > 2 or abs((e[3] - e[2] + 1) / 2.0 - 32) > 2:
                faults.append("Size: expected a disc of radius 32 +- 2, got columns %d..%d rows "
                              "%d..%d" % e)
            if abs(cx - 319.5) > 2 or abs(cy - 239.5) > 2:
                faults.append("Size: expected the disc at the centre, got (%.1f, %.1f)" % (cx, cy))

    radii = {}
    for label, ms in (("before", 3950), ("half", 5000), ("hidden", 6100), ("back", 10100)):
        frame, error = run(program, work, "Fade", ms)
        if error:
            faults.append(error)
            continue
        radii[label] = radius(white_extent(frame))
    if len(radii) == 4:
        if abs(radii["before"] - 32) > 2:
            faults.append("Fade: expected the whole disc (radius 32) before the crate, got %.1f"
                          % radii["before"])
        if not 8 <= radii["half"] <= 24:
            faults.append("Fade: expected about half the radius a second after the crate came, "
                          "got %.1f" % radii["half"])
        if radii["hidden"] != 0:
            faults.append("Fade: expected no flare two seconds after the crate came, got radius "
                          "%.1f" % radii["hidden"])
        if abs(radii["back"] - 32) > 2:
            faults.append("Fade: expected the whole disc again after the crate left, got %.1f"
                          % radii["back"])

    frame, error = run(program, work, "Sun", 1500)
    if error:
        faults.append(error)
    else:
        px = frame.load()
        over = [px[x, 240] for x in range(290, 306)]
        beside = [px[x, 240] for x in range(334, 350)]
        if not all(g > 200 and r < 60 for r, g, b in over):
            faults.append("Sun: over the crate expected green without red, got %s" % over[:4])
        if not all(g > 200 and r > 200 for r, g, b in beside):
            faults.append("Sun: beside the crate expected green and red, got %s" % beside[:4])

    return discShot.report("checkFlareFrames", faults, log, 0)


if __name__ == "__main__":
    sys.exit(main())
