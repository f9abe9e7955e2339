// Shape objects in one frame of the running program (checkShapeFrame.py reads the RESULT lines
// and the exit screenshot): a static crate (world/crate.dts, 2 x 2 x 2 standing on z = 0 at the
// origin) made on the server reaches the client through a TestConnection pair, scoped by the
// "Eye" box; a full-screen TestSceneView at (0, -10, 1) looking along +y (fov 90) draws the
// client scene graph on black, without fog in reach. The checker's case.cs (when present) sets
// $cloak (the crate is then cloaked on the server before the ghost goes out) and $boxes (the
// objects' debug bounding boxes are shown).
new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Shapes");
sceneSetFog("0 0 0", 500, 1000);
$cloak = 0;
$boxes = 0;
if (isFile("case.cs"))
  exec("case.cs");
sceneShowBoundingBoxes($boxes);

datablock StaticShapeData(FrameCrate) { shapeFile = "world/crate.dts"; cloakTexture = "world/crate_wood"; };

$c = new TestConnection(ServerConnection);
$c.connectLocal();
new TestSceneBox(Eye) { position = "0 -10 1"; typeMask = 256; scopeRange = 1000; label = "eye"; };
// A grey ambient light of its own (no sun lights the scene): the sides show the texture as it is.
$crate = new StaticShape(Crate) { dataBlock = FrameCrate; position = "0 0 0";
  useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
if ($cloak)
  $crate.setCloaked(1);
LocalClientConnection.setScopeObject(Eye);
LocalClientConnection.activateGhosting();

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new TestSceneView(View) { extent = "640 480"; cameraPos = "0 -10 1"; cameraYaw = 0; fov = 90;
                            nearPlane = 0.5; farPlane = 1000;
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
    %ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID($crate));
    echo("RESULT crate: " @ (isObject(%ghost) ? %ghost.getClassName() : "none") SPC %ghost.isCloaked());
  }
}
