#!/usr/bin/env python3
"""Runs the real program headless on skyDisc and checks the sky's frames and lines.

checkSkyFrame.py PROGRAM DISC ROOT WORKDIR

The disc is copied to WORKDIR with sky/faces.dml (the text form) and seven solid 16 x 16 faces
written by ROOT/tools/pngWriter.py; every run is 640 x 480 with a field of view of 90 degrees
across 640 pixels, so the top-centre pixel looks 36.9 degrees up, into the +y side (face 2),
and the bottom-centre pixel as far down, below the box clipped at the horizon. The screenshot
is the display copy (4:2:2 luma and chroma, as the console shows it), which moves a colour by
a few units, so colours match within TOLERANCE, and the faces differ by far more than that.
  box    top-centre face 2's colour, bottom-centre the fog colour (128, 64, 192), each across
         the whole row; getWindVelocity "1 0 0", then "2 3 0" after setWindVelocity(2, 3, 0);
         no error or warning line;
  solid  top-centre SkySolidColor x 255 truncated (76, 153, 229);
  clouds1, clouds2, clouds5  sky/clouds.dml adds two solid cloud materials (red, green) after
         the faces: with one layer the top-centre pixel is a blend of red over face 2, with two
         it changes (green over that), and "pref::NumCloudLayers" 5 draws the same two;
  missing  a list naming a face without a picture: the client's add fails, saying so once
         naming the list;
  far    the server's visibleDistance reads 2000 once the visibility block was sent, with the
         three error lines once each.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

FACES = [(200, 30, 30), (30, 200, 30), (230, 200, 20), (20, 120, 220), (240, 240, 240),
         (90, 60, 30), (10, 10, 10)]
FOG = (128, 64, 192)
SOLID = (76, 153, 229)
TOLERANCE = 6


def near(a, b):
    return max(abs(x - y) for x, y in zip(a, b)) <= TOLERANCE


def run(program, work, case):
    with open(os.path.join(work, "case.cs"), "w") as f:
        f.write('$case = "%s";\n' % case)
    shot = os.path.join(work, case + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES="90",
               KALVO_TV="ntsc-progressive", KALVO_DISC=work, KALVO_SCREENSHOT=shot,
               KALVO_CONSOLE="stderr")
    r = subprocess.run([program], env=env, capture_output=True, text=True, timeout=100)
    # The console's lines go to standard error (KALVO_CONSOLE=stderr); the program's own to
    # standard output.
    lines = r.stderr.splitlines() + [l for l in r.stdout.splitlines() if l.startswith("RESULT")]
    if r.returncode != 0 or not os.path.exists(shot):
        print("%s: run failed, status %d:\n%s" % (case, r.returncode, "\n".join(lines[-20:])))
        return None, lines
    return Image.open(shot).convert("RGB"), lines


def main():
    program, disc, root, work = sys.argv[1:5]
    sys.path.insert(0, os.path.join(root, "tools"))
    import pngWriter
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(disc, work)
    os.makedirs(os.path.join(work, "sky"), exist_ok=True)
    names = []
    for i, colour in enumerate(FACES):
        name = "face%d" % i
        pngWriter.write(os.path.join(work, "sky", name + ".png"), 16, 16,
                        lambda x, y, c=colour: c, alpha=False)
        names.append(name)
    with open(os.path.join(work, "sky", "faces.dml"), "wb") as f:
        f.write(b"".join(n.encode() + b"\r\n" for n in names) + b"\r\n")
    for name, colour in (("cloud0", (255, 0, 0, 255)), ("cloud1", (0, 255, 0, 255))):
        pngWriter.write(os.path.join(work, "sky", name + ".png"), 16, 16,
                        lambda x, y, c=colour: c)
    with open(os.path.join(work, "sky", "clouds.dml"), "wb") as f:
        f.write(b"".join(n.encode() + b"\r\n" for n in names + ["cloud0", "cloud1"]) + b"\r\n")

    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    image, lines = run(program, work, "box")
    if image:
        for x in (0, 320, 639):
            top = image.getpixel((x, 0))
            bottom = image.getpixel((x, 479))
            expect(near(top, FACES[2]), "box: top %d %s, not face 2 %s" % (x, top, FACES[2]))
            expect(near(bottom, FOG), "box: bottom %d %s, not the fog %s" % (x, bottom, FOG))
    expect("RESULT wind: 1 0 0" in lines, "box: no 'RESULT wind: 1 0 0'")
    expect("RESULT wind set: 2 3 0" in lines, "box: no 'RESULT wind set: 2 3 0'")
    expect(not any("rror" in l or "arning" in l for l in lines), "box: an error or warning")

    image, lines = run(program, work, "solid")
    if image:
        top = image.getpixel((320, 0))
        expect(near(top, SOLID), "solid: top-centre %s, not %s" % (top, SOLID))

    with open(os.path.join(work, "sky", "missing.dml"), "wb") as f:
        f.write(b"face0\r\nnothere\r\n\r\n")
    image, lines = run(program, work, "missing")
    expect(sum(l.endswith("Sky: a texture is missing from the material list sky/missing.dml")
               for l in lines) == 1, "missing: the refusal not said once")

    tops = {}
    for case in ("clouds1", "clouds2", "clouds5"):
        image, lines = run(program, work, case)
        tops[case] = image.getpixel((320, 0)) if image else None
    expect(tops["clouds1"] and not near(tops["clouds1"], FACES[2])
           and tops["clouds1"][0] > tops["clouds1"][1], "clouds1: no red layer %s" % (tops["clouds1"],))
    expect(tops["clouds2"] and tops["clouds2"] != tops["clouds1"]
           and tops["clouds2"][1] > tops["clouds1"][1], "clouds2: no second layer %s" % (tops["clouds2"],))
    expect(tops["clouds5"] == tops["clouds2"], "clouds5: %s, not the two layers' %s"
           % (tops["clouds5"], tops["clouds2"]))

    image, lines = run(program, work, "far")
    expect("RESULT visible: 2000" in lines, "far: no 'RESULT visible: 2000'")
    expect(sum(l.endswith("visibleDistance is capped at 2000.") for l in lines) == 1,
           "far: the cap's first line not once")
    expect(sum("change of the program" in l for l in lines) == 1, "far: second line not once")
    expect(sum("top of the sky's source file" in l for l in lines) == 1,
           "far: third line not once")

    for f in failures:
        print("FAIL " + f)
    print("sky frames: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
