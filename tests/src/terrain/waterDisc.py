#!/usr/bin/python3
"""The water block in the running program, on a disc made here: the "hills" terrain of
tools/terWriter.py (valleys at 0, peaks at 625) under a block from (-1024, -1024, 0) with scale
(2048, 2048, 100), so its surface at 100 lies over the valleys and below the peaks.

    waterDisc.py PROGRAM WORKDIR

Checks the answers the script prints (ray casts over a valley and over a peak, the origin
snapped to the square grid, the wire-frame switch) and the last frame (Pillow, test-only): a
camera 60 units above the surface of the valley round world (0, 0), pitched down, sees blocks of
every level of detail (full detail under it, coarse ones far off) and only wet blocks, so no
pixel of the frame may show the background fill: a crack between two blocks would.
Exit status 0 when every check holds."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))
import discShot  # noqa: E402

FILL = (255, 0, 255)

MAIN = r"""
new GuiControlProfile(Fill) { opaque = true; fillColor = "255 0 255 255"; };
new GuiControlProfile(GuiDefaultProfile);
createCanvas("Water");
Canvas.showCursor(0);

function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
new GameConnection(ServerConnection);
ServerConnection.connectLocal();

new TerrainBlock(Terrain) { terrainFile = "hills.ter"; squareSize = 8; tile = true; };
new WaterBlock(Water) { position = "-1024 -1024 0"; scale = "2048 2048 100"; };

%hit = containerRayCast("-1020 -1020 200", "-1020 -1020 -10", $TypeMasks::WaterObjectType);
echo("RESULT valley object: " @ (getWord(%hit, 0) == Water.getId()));
echo("RESULT valley point: " @ getWords(%hit, 1, 3));
echo("RESULT valley normal: " @ getWords(%hit, 4, 6));
echo("RESULT peak: " @ containerRayCast("-512 -512 200", "-512 -512 -10",
                                        $TypeMasks::WaterObjectType));
Water.setTransform("-1020 -1021 0 1 0 0 0");
echo("RESULT snapped: " @ Water.getPosition());
Water.setTransform("-1024 -1024 0 1 0 0 0");
Water.toggleWireFrame();
Water.toggleWireFrame();

datablock CameraData(ViewCameraData) { mass = 1; };
new Camera(ViewCamera) { dataBlock = ViewCameraData; };
%t = MatrixCreateFromEuler("%(pitch)s 0 0");
ViewCamera.setTransform("0 -60 160 " @ getWords(%t, 3, 6));
LocalClientConnection.setControlObject(ViewCamera);
LocalClientConnection.activateGhosting();

new GuiControl(Screen) { profile = Fill; extent = "640 480";
  new GameTSCtrl(View) { profile = Fill; position = "0 0"; extent = "640 480"; };
};
Canvas.setContent(Screen);
"""


def expect(log, name, value, faults):
    line = "RESULT %s: %s" % (name, value)
    if line not in log:
        got = [l for l in log if l.startswith("RESULT %s:" % name)]
        faults.append("expected %r, got %r" % (line, got))


def main(argv):
    program, work = argv[1], argv[2]
    pitch = argv[3] if len(argv) > 3 else "-1.0"
    disc = os.path.join(work, "disc")
    shutil.rmtree(disc, ignore_errors=True)
    os.makedirs(disc)
    if subprocess.call(["/usr/bin/python3", os.path.join(ROOT, "tools", "terWriter.py"), "hills",
                        os.path.join(disc, "hills.ter")]):
        print("the terrain writer failed")
        return 1
    with open(os.path.join(disc, "main.cs"), "w") as f:
        f.write(MAIN.replace("%(pitch)s", pitch))
    shot = os.path.join(work, "shot.png")
    if os.path.exists(shot):
        os.remove(shot)
    os.environ["KALVO_CONSOLE"] = "stderr"  # the script's echo lines
    status, log = discShot.run(program, disc, shot, 12)
    faults = []
    expect(log, "valley object", "1", faults)
    expect(log, "valley point", "-1020 -1020 100", faults)
    expect(log, "valley normal", "0 0 1", faults)
    expect(log, "peak", "0", faults)
    expect(log, "snapped", "-1016 -1024 0", faults)
    for state in ("DISABLED", "ENABLED"):
        if "WaterBlock wire frame %s" % state not in log:
            faults.append("the wire-frame switch did not print %s" % state)
    if not os.path.exists(shot):
        faults.append("no screenshot")
    else:
        from PIL import Image
        im = Image.open(shot).convert("RGB")
        w, h = im.size
        holes = [(x, y) for y in range(h) for x in range(w) if im.getpixel((x, y)) == FILL]
        if holes:
            faults.append("%d pixels of the background fill, the first at %s"
                          % (len(holes), holes[0]))
    return discShot.report("water disc", faults, log, status)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
