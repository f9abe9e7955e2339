#!/usr/bin/python3
"""Shape files of every layout in the running program, on a disc made here by the shape tool:
one red square written at versions 13, 18, 21, 24 and 25 (shapes/square_V.dts), each in an
object view of its own along the top of the screen, and a skinned square whose four vertices are
bound with weight 1 to the node "bone" at (1.5, 0, 0) (shapes/skinned.dts, the shape's centre
given as the origin, so the view's camera looks at the origin) in a wide view below them.

    shapeViewsDisc.py PROGRAM WORKDIR

Checks the frame (Pillow, test-only): the five top views are equal pixel for pixel and show the
square; the skinned square is drawn right of its view's centre, not at the bind pose's place.
Exit status 0 when every check holds."""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import discShot  # noqa: E402
import pngWriter  # noqa: E402
import shapeWriter  # noqa: E402

VERSIONS = (13, 18, 21, 24, 25)

# A unit square in the x-z plane facing the camera, which looks along +y at the orbit centre;
# wound clockwise as seen from the camera, the side the device draws.
SQUARE_MESH = {
    "vertices": [[-0.5, 0, -0.5], [0.5, 0, -0.5], [0.5, 0, 0.5], [-0.5, 0, 0.5]],
    "normals": [[0, -1, 0]] * 4,
    "uvs": [[0, 0], [1, 0], [1, 1], [0, 1]],
    "primitives": [{"type": "triangles", "material": 0, "indices": [0, 2, 1, 0, 3, 2]}],
}

SQUARE = {
    "center": [0, 0, 0],
    "nodes": [{"name": "root", "parent": None}],
    "objects": [{"name": "square", "node": "root", "meshes": ["square"]}],
    "details": [{"name": "d0", "size": 64}],
    "meshes": {"square": SQUARE_MESH},
    "materials": [{"name": "sq_red", "flags": 3}],
}

SKINNED = {
    "center": [0, 0, 0],
    "nodes": [{"name": "root", "parent": None},
              {"name": "bone", "parent": "root", "translation": [1.5, 0, 0]}],
    "objects": [{"name": "skin", "node": None, "meshes": ["skin"]}],
    "details": [{"name": "d0", "size": 64}],
    "meshes": {"skin": dict(SQUARE_MESH, kind="skin", bones=[{"node": "bone"}],
                            weights=[[v, 0, 1] for v in range(4)])},
    "materials": [{"name": "sq_red", "flags": 3}],
}

TOP = 128                       # each top view is TOP x TOP pixels, from x = i * TOP
WIDE = (0, 160, 640, 320)       # the skinned square's view: x, y, width, height

MAIN = r"""
new GuiControlProfile(Black) { opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(GuiDefaultProfile);
createCanvas("Shape versions");
new GuiControl(Screen) { profile = Black; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);
%(views)s
new GuiObjectView(Skinned) { position = "%(wx)d %(wy)d"; extent = "%(ww)d %(wh)d"; };
Screen.add(Skinned);
Skinned.setObject("skinned", "shapes/skinned.dts", "", 0);
Skinned.setCamera(0, 0, 0, 6);
"""

VIEW = r"""
new GuiObjectView(View%(v)d) { position = "%(x)d 0"; extent = "%(size)d %(size)d"; };
Screen.add(View%(v)d);
View%(v)d.setObject("square", "shapes/square_%(v)d.dts", "", 0);
View%(v)d.setCamera(0, 0, 0, 2.5);
"""


def write_disc(disc, work):
    shapes = os.path.join(disc, "shapes")
    os.makedirs(shapes)
    square, skinned = os.path.join(work, "square.json"), os.path.join(work, "skinned.json")
    for path, desc in ((square, SQUARE), (skinned, SKINNED)):
        with open(path, "w") as f:
            json.dump(desc, f)
    for v in VERSIONS:
        if shapeWriter.main(["shape", square, os.path.join(shapes, "square_%d.dts" % v),
                             "--version", str(v)]):
            return False
    if shapeWriter.main(["shape", skinned, os.path.join(shapes, "skinned.dts")]):
        return False
    pngWriter.write(os.path.join(shapes, "sq_red.png"), 4, 4, lambda x, y: (255, 0, 0),
                    alpha=False)
    views = "".join(VIEW % {"v": v, "x": i * TOP, "size": TOP} for i, v in enumerate(VERSIONS))
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write(MAIN % {"views": views, "wx": WIDE[0], "wy": WIDE[1], "ww": WIDE[2],
                        "wh": WIDE[3]})
    return True


def red_columns(im, x0, y0, w, h):
    """The columns (relative to x0) of the box that hold a red pixel."""
    cols = set()
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            r, g, b = im.getpixel((x, y))
            if r > 200 and g < 40 and b < 40:
                cols.add(x - x0)
    return cols


def main(argv):
    program, work = argv[1], argv[2]
    disc = os.path.join(work, "disc")
    shutil.rmtree(disc, ignore_errors=True)
    if not write_disc(disc, work):
        print("the shape tool failed")
        return 1
    shot = os.path.join(work, "shot.png")
    if os.path.exists(shot):
        os.remove(shot)
    status, log = discShot.run(program, disc, shot, 10)
    faults = []
    if not os.path.exists(shot):
        faults.append("no screenshot")
    else:
        from PIL import Image
        im = Image.open(shot).convert("RGB")
        crops = [im.crop((i * TOP, 0, (i + 1) * TOP, TOP)) for i in range(len(VERSIONS))]
        if not red_columns(im, 0, 0, TOP, TOP):
            faults.append("the version-%d view shows no red square" % VERSIONS[0])
        for i, v in enumerate(VERSIONS[1:], 1):
            if crops[i].tobytes() != crops[0].tobytes():
                faults.append("the version-%d view differs from the version-%d view"
                              % (v, VERSIONS[0]))
        x, y, w, h = WIDE
        cols = red_columns(im, x, y, w, h)
        centre = w // 2
        if not cols:
            faults.append("the skinned square is not drawn")
        elif min(cols) <= centre:
            faults.append("the skinned square reaches column %d, not right of the centre %d"
                          % (min(cols), centre))
    return discShot.report("shape views disc", faults, log, status)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
