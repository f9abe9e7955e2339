#!/usr/bin/env python3
"""The terrain drawn by the real program headless over a pure magenta fill (drawDisc/main.cs):
wherever the terrain leaves a crack or a hole, magenta shows (Pillow reads the shots; test-only).

    checkTerrainFrames.py PROGRAM DRAWDISC REPODIR WORKDIR

The disc gets field.ter from tools/terWriter.py ("ripple": heights 1-7 units, one material
"rock" with its alpha map 255 everywhere; "hills" for the grazing view) and rock.png, one solid
colour. Views, all through the 90 degree game view (a focal length of 320 pixels):
  - over the ripples at heights 20, 60 and 150, pitched down 1.4 rad (tile on): no pixel is
    magenta, and at 20 the centre pixel is the rock's colour (the 16-bit square texture moves a
    channel by up to 8 levels);
  - the same with $pref::Terrain::texDetail 4 (the coarsest square textures): the same frames;
  - a grazing view (pitch 0.1 rad down) towards a hill of "hills": no magenta below the rows whose
    rays meet the ground nearer than the far distance;
  - "tile" false, the camera above the block's corner (-1024, -1024): a pixel whose ray meets the
    ground plane clearly inside the block is not magenta, one clearly outside it is;
  - a point light (radius 20) 5 units over a flat field (the ripple's material at 4 units),
    seen from 56 units above: the frame minus the unlit one is a round brighter disc centred on
    the light's ground point (its centroid, taken on the ground, within two pixels' width) and
    nothing beyond the radius it reaches on the ground; with $pref::Terrain::dynamicLights false
    the frame is the unlit one.
"""
import math
import os
import shutil
import subprocess
import sys

from PIL import Image

ROCK = (200, 120, 40)


def magenta(p):
    return p[0] > 200 and p[1] < 60 and p[2] > 200


def shoot(program, work, name, field, case):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write(case)
    shutil.copy(os.path.join(work, field + ".ter"), os.path.join(work, "field.ter"))
    out = os.path.join(work, name + ".png")
    env = dict(os.environ, KALVO_DISC=work, KALVO_TV="ntsc-progressive", KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_FRAMES="40", KALVO_SCREENSHOT=out,
               KALVO_CONSOLE="stderr")
    env.pop("KALVO_INPUT", None)
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100, cwd=work)
    # The terrain's own complaints (a test disc has no home menu or script device commands).
    bad = [l for l in r.stderr.splitlines()
           if ("WARNING" in l or "rror" in l) and ("errain" in l or "exture" in l)]
    if r.returncode != 0 or not os.path.exists(out):
        sys.exit("%s: the run failed (%d)\n%s" % (name, r.returncode, r.stderr[-2000:]))
    if bad:
        sys.exit("%s: the run printed\n%s" % (name, "\n".join(bad)))
    return Image.open(out).convert("RGB")


def ray(px, py, pitch):
    """The ray of pixel (px, py) for a camera pitched by `pitch` (negative: down), yaw 0."""
    dx = (px + 0.5 - 320.0) / 320.0
    dy = (240.0 - (py + 0.5)) / 320.0
    c, s = math.cos(pitch), math.sin(pitch)
    # right (1, 0, 0), forward (0, c, s), up (0, -s, c)
    return (dx, c - s * dy, s + c * dy)


def main():
    program, draw_disc, repo, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(draw_disc, work)
    shutil.copytree(os.path.join(repo, "disc", "common", "lighting"),
                    os.path.join(work, "common", "lighting"))
    sys.path.insert(0, os.path.join(repo, "tools"))
    import pngWriter
    import terWriter
    pngWriter.write(os.path.join(work, "rock.png"), 64, 64, lambda x, y: ROCK, alpha=False)
    for field in ("ripple", "hills"):
        subprocess.run(["/usr/bin/python3", os.path.join(repo, "tools", "terWriter.py"), field,
                        os.path.join(work, field + ".ter")], check=True)
    failures = []

    first = {}
    for detail in (0, 4):
        for h in (20, 60, 150):
            name = "ripple_%d_detail%d" % (h, detail)
            im = shoot(program, work, name, "ripple",
                       '$position = "0 0 %d"; $pitch = -1.4; $texDetail = %d;\n' % (h, detail))
            px = im.load()
            holes = sum(1 for y in range(480) for x in range(640) if magenta(px[x, y]))
            if holes:
                failures.append("%s: %d magenta pixels" % (name, holes))
            if h == 20 and any(abs(a - b) > 8 for a, b in zip(px[320, 240], ROCK)):
                failures.append("%s: centre %s, not the rock's colour" % (name, px[320, 240]))
            if detail == 0:
                first[h] = im.tobytes()
            elif im.tobytes() != first[h]:
                failures.append("%s: differs from the frame with texDetail 0" % name)

    # Grazing: the camera 150 above the ground, 588 units before the hill at (-512, -512).
    height = 150.0
    im = shoot(program, work, "hills_grazing", "hills",
               '$position = "-512 -1100 %g"; $pitch = -0.1;\n' % height)
    px = im.load()
    for y in range(480):
        d = ray(320, y, -0.1)
        # Rows whose rays meet the flat ground (or the hill before it) within 420 units.
        if d[2] >= 0 or height / -d[2] * math.hypot(1.0, d[1]) > 420.0:
            continue
        holes = [x for x in range(640) if magenta(px[x, y])]
        if holes:
            failures.append("hills_grazing: row %d has %d magenta pixels" % (y, len(holes)))
            break
    if not any(not magenta(px[x, 470]) for x in range(640)):
        failures.append("hills_grazing: no terrain drawn")

    # Untiled, over the block's corner: inside it terrain, outside it the fill.
    cam = (-1000.0, -1030.0, 60.0)
    im = shoot(program, work, "corner_untiled", "ripple",
               '$position = "%g %g %g"; $pitch = -1.4; $tile = false;\n' % cam)
    px = im.load()
    wrong_in = wrong_out = outside = 0
    for y in range(0, 480, 2):
        for x in range(0, 640, 2):
            d = ray(x, y, -1.4)
            if d[2] >= -1e-6:
                continue
            t = (cam[2] - 4.0) / -d[2]
            gx, gy = cam[0] + d[0] * t, cam[1] + d[1] * t
            margin = 16.0
            if gx > -1024.0 + margin and gy > -1024.0 + margin:
                wrong_in += magenta(px[x, y])
            elif gx < -1024.0 - margin or gy < -1024.0 - margin:
                outside += 1
                wrong_out += not magenta(px[x, y])
    if wrong_in or wrong_out or not outside:
        failures.append("corner_untiled: %d magenta inside, %d drawn outside (of %d)" %
                        (wrong_in, wrong_out, outside))

    # A point light over flat ground.
    flat = terWriter.ripple()
    flat["heights"][:] = 4 * 32
    with open(os.path.join(work, "flat.ter"), "wb") as f:
        f.write(terWriter.encode(flat, 3))
    cam, light, radius = (0.0, 0.0, 60.0), (10.0, 5.0, 9.0), 20.0
    view = '$position = "%g %g %g"; $pitch = -1.4;' % cam
    lamp = ' $light = "%g %g %g %g";' % (light + (radius,))
    unlit = shoot(program, work, "light_none", "flat", view + "\n")
    lit = shoot(program, work, "light_on", "flat", view + lamp + "\n")
    off = shoot(program, work, "light_off", "flat", view + lamp + " $dynamicLights = false;\n")
    if off.tobytes() != unlit.tobytes():
        failures.append("light_off: differs from the frame without the light")
    pu, pl = unlit.load(), lit.load()
    reach = math.sqrt(radius * radius - (light[2] - 4.0) ** 2)
    sx = sy = total = 0.0
    beyond = inner_dark = 0
    def ground(x, y):
        d = ray(x, y, -1.4)
        t = (cam[2] - 4.0) / -d[2]
        return cam[0] + d[0] * t - light[0], cam[1] + d[1] * t - light[1]

    for y in range(480):
        for x in range(640):
            gx, gy = ground(x, y)
            gain = sum(pl[x, y]) - sum(pu[x, y])
            r = math.hypot(gx, gy)
            if r > reach + 0.5 and gain:
                beyond += 1
            if r < 0.5 * reach and gain <= 0:
                inner_dark += 1
            if gain > 0:
                # Weighted by the pixel's area on the ground (the view is not straight down).
                ax, ay = ground(x + 1, y)
                bx, by = ground(x, y + 1)
                w = gain * abs((ax - gx) * (by - gy) - (ay - gy) * (bx - gx))
                sx, sy, total = sx + gx * w, sy + gy * w, total + w
    # Two pixels' ground size at the light's ground point (0.2 units there).
    pixel = (cam[2] - 4.0) / 320.0 / math.sin(1.4) ** 2
    if not total or math.hypot(sx / total, sy / total) > 2 * pixel or beyond or inner_dark:
        failures.append("light_on: centroid %s, %d brighter pixels beyond the reach, %d unlit "
                        "inside" % ((sx / total, sy / total) if total else None, beyond,
                                    inner_dark))

    if failures:
        sys.exit("\n".join(failures))
    print("terrain frames: ok")


if __name__ == "__main__":
    main()
