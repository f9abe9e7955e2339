// Shape objects in one frame of the running program (checkShapeFrame.py reads the RESULT lines
// and the exit screenshot): static crates (world/crate.dts, 2 x 2 x 2 standing on z = 0) made on
// the server reach the client through a TestConnection pair, scoped by the "Eye" box; a
// full-screen TestSceneView at (0, -10, 1) looking along +y (fov 90) draws the client scene
// graph on black without fog. $cloaked (from the checker's KALVO_ARGS... see below) picks the
// case: the crate at the origin drawn plainly, or cloaked.
new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Shapes");
sceneSetFog("0 0 0", 500, 1000);

datablock StaticShapeData(FrameCrate) { shapeFile = "world/crate.dts"; };

$c = new TestConnection(ServerConnection);
$c.connectLocal();
new TestSceneBox(Eye) { position = "0 -10 1"; typeMask = 256; scopeRange = 1000; label = "eye"; };
$crate = new StaticShape(Crate) { dataBlock = FrameCrate; position = "0 0 0"; };
LocalClientConnection.setScopeObject(Eye);
LocalClientConnection.activateGhosting();

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new TestSceneView(View) { extent = "640 480"; cameraPos = "0 -10 1"; cameraYaw = 0; fov = 90;
                            nearPlane = 0.5; farPlane = 1000; renderMask = -1;
    new GuiControl(Ticker) { position = "0 0"; extent = "1 1"; };
  };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

$frame = 0;
function Ticker::onPreRender(%this)
{
  $frame++;
  if ($frame == 30)
  {
    echo("RESULT ghosts: " @ ServerConnection.getGhostsActive());
  }
}
