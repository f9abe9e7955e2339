#!/usr/bin/python3
"""The object view and the shape constructor in the running program, on a disc made here:
shapes/q.dts and shapes/q2.dts (a red box on the node "arm"), shapes/q_turn.seq (the sequence
"turn": arm at x -1, then +1) by the shape tool, shapes/q_red.png, and a main.cs that declares the
constructors and shows q in an object view with the renamed sequence held at its start.

    objectViewDisc.py PROGRAM WORKDIR

Checks the log (the missing file's constructor is gone, the second constructor imported nothing:
"turn" stays renamed) and the frame (Pillow, test-only): the box stands at keyframe 0's place, left
of the centre, not at the rest pose's. Exit status 0 when every check holds."""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import discShot  # noqa: E402
import pngWriter  # noqa: E402
import shapeWriter  # noqa: E402

SHAPE = {
    "nodes": [{"name": "root", "parent": None}, {"name": "arm", "parent": "root"}],
    "objects": [{"name": "box", "node": "arm", "meshes": ["box"]}],
    "details": [{"name": "d0", "size": 64}],
    "meshes": {"box": {"generator": "box", "size": [0.5, 0.5, 0.5], "material": 0}},
    "materials": [{"name": "q_red", "flags": 3}],
    "fileSequences": [{"name": "turn", "keyframes": 2, "duration": 1,
                       "translations": {"arm": [[-1, 0, 0], [1, 0, 0]]}}],
}

MAIN = r"""
new GuiControlProfile(Black) { opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(GuiDefaultProfile);
createCanvas("Object view");
new GuiControl(Screen) { profile = Black; extent = "640 480";
  new GuiObjectView(View) { position = "0 0"; extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);
new TSShapeConstructor(QMissing) { baseShape = "shapes/q2.dts"; sequence0 = "shapes/nothing.seq"; };
echo("check missing " @ isObject(QMissing));
new TSShapeConstructor(QCon) { baseShape = "shapes/q.dts"; sequence0 = "shapes/q_turn.seq   Slide"; };
echo("check constructed " @ isObject(QCon));
new TSShapeConstructor(QAgain) { baseShape = "shapes/q.dts"; sequence0 = "shapes/q_turn.seq"; };
echo("check again " @ isObject(QAgain));
View.setObject("q", "shapes/q.dts", "", 0);
View.setCamera(0, 0, 0, 4);
View.setSequence("q", "Slide", 0);
View.setSequence("q", "turn", 0);
"""


def main(argv):
    program, work = argv[1], argv[2]
    disc = os.path.join(work, "disc")
    shutil.rmtree(disc, ignore_errors=True)
    os.makedirs(os.path.join(disc, "shapes"))
    desc = os.path.join(work, "q.json")
    with open(desc, "w") as f:
        json.dump(SHAPE, f)
    for args in (["shape", desc, os.path.join(disc, "shapes", "q.dts")],
                 ["shape", desc, os.path.join(disc, "shapes", "q2.dts")],
                 ["sequences", desc, os.path.join(disc, "shapes", "q_turn.seq")]):
        if shapeWriter.main(args):
            return 1
    pngWriter.write(os.path.join(disc, "shapes", "q_red.png"), 4, 4, lambda x, y: (255, 0, 0),
                    alpha=False)
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write(MAIN)
    shot = os.path.join(work, "shot.png")
    status, log = discShot.run(program, disc, shot, 10)
    faults = []
    for line in ("check missing 0", "check constructed 1", "check again 1",
                 "Loading sequence Slide", "Error: Could not locate sequence turn"):
        if line not in log:
            faults.append("the log has no line %r" % line)
    from PIL import Image
    im = Image.open(shot).convert("RGB")

    def red(x, y):
        r, g, b = im.getpixel((x, y))
        return r > 200 and g < 40 and b < 40

    # Camera 4 from the centre, 0.8976 rad across 640 pixels: x = -1 lands near 154.
    if not red(154, 240):
        faults.append("keyframe 0's place (154, 240) is not the box's red: %s"
                      % (im.getpixel((154, 240)),))
    if red(320, 240):
        faults.append("the rest pose's place (320, 240) is red")
    return discShot.report("object view disc", faults, log, status)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
