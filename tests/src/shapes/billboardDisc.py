#!/usr/bin/python3
"""A billboard detail in the running program, on a disc made here: shapes/cross.dts (a red cross
of two upright squares, both sides, as detail 0 and a billboard of it as detail 1) by the shape
tool, shapes/cross_red.png, and a main.cs that shows detail 1 in an object view.

    billboardDisc.py PROGRAM WORKDIR

Checks the frame (Pillow, test-only): the billboard's picture is drawn at the centre (the cross's
red) and the background shows around it, also inside the billboard's square where the picture
is empty. Exit status 0 when every check holds."""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pngWriter  # noqa: E402
import shapeWriter  # noqa: E402

SHAPE = {
    "nodes": [{"name": "root", "parent": None}],
    "objects": [{"name": "cross", "node": "root", "meshes": ["cross"]}],
    "meshes": {"cross": {
        "kind": "standard",
        "vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1],
                     [0, -1, -1], [0, 1, -1], [0, 1, 1], [0, -1, 1]],
        "normals": [[0, -1, 0]] * 4 + [[-1, 0, 0]] * 4,
        "uvs": [[0, 0], [1, 0], [1, 1], [0, 1]] * 2,
        "primitives": [{"type": "triangles", "material": 0,
                        "indices": [0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7,
                                    0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6]}]}},
    "details": [{"name": "near", "size": 64},
                {"name": "far", "size": 8,
                 "billboard": {"equator": 8, "polar": 0, "detail": 0, "dim": 64}}],
    "materials": [{"name": "cross_red", "flags": 35}],
}

MAIN = r"""
new GuiControlProfile(Black) { opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(GuiDefaultProfile);
createCanvas("Billboard");
new GuiControl(Screen) { profile = Black; extent = "640 480";
  new GuiObjectView(View) { position = "0 0"; extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);
View.setObject("cross", "shapes/cross.dts", "", 1);
View.setCamera(0, 0, 0, 8);
"""


def main(argv):
    program, work = argv[1], argv[2]
    disc = os.path.join(work, "disc")
    shutil.rmtree(disc, ignore_errors=True)
    os.makedirs(os.path.join(disc, "shapes"))
    desc = os.path.join(work, "cross.json")
    with open(desc, "w") as f:
        json.dump(SHAPE, f)
    if shapeWriter.main(["shape", desc, os.path.join(disc, "shapes", "cross.dts")]):
        return 1
    pngWriter.write(os.path.join(disc, "shapes", "cross_red.png"), 4, 4,
                    lambda x, y: (255, 0, 0), alpha=False)
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write(MAIN)
    shot = os.path.join(work, "shot.png")
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV="ntsc-progressive", KALVO_VIDEO="headless",
               KALVO_CLOCK="virtual", KALVO_FRAMES="10", KALVO_SCREENSHOT=shot)
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=120)
    log = run.stdout.decode("utf-8", "replace").splitlines()
    faults = []
    from PIL import Image
    im = Image.open(shot).convert("RGB")

    def red(x, y):
        r, g, b = im.getpixel((x, y))
        return r > 200 and g < 40 and b < 40

    def background(x, y):
        return max(im.getpixel((x, y))) < 16

    # The camera 8 from the centre, 0.8976 rad across 640 pixels: about 83 pixels a unit. The
    # cross spans +-1 (wider seen at an angle); the billboard's square +-1.73 (the radius).
    if not red(320, 240):
        faults.append("the centre is not the picture's red: %s" % (im.getpixel((320, 240)),))
    for x, y in ((320 + 125, 240 - 125), (320 - 125, 240 + 125), (40, 40), (600, 440)):
        if not background(x, y):
            faults.append("(%d, %d) is not the background: %s" % (x, y, im.getpixel((x, y))))
    for fault in faults:
        print(fault)
    if faults:
        print("\n".join(log[-40:]))
    print("billboard disc: %d faults" % len(faults))
    return 1 if faults or run.returncode else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
