// The demo crate (world/crate.dts, copied beside this file) without its texture file: the client's
// copy loads the shape and builds its display lists before any canvas exists (the graphics
// device not started), then draws in a game view once the canvas is made. Each load reports the
// missing texture; the program carries on and prints one RESULT line.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(BareCrate) { shapeFile = "world/crate.dts"; };

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
new StaticShape(Crate) { dataBlock = BareCrate; position = "0 0 0"; };
new StaticShape(Crate2) { dataBlock = BareCrate; position = "6 0 0"; };
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 -10 1 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

// Once the ghosting has settled.
schedule(500, 0, showView);
function showView()
{
  // The two crates and the camera on the client.
  check(ServerConnection.getGhostsActive() >= 3, "ghosts: " @ ServerConnection.getGhostsActive());
  new GuiControlProfile(GuiDefaultProfile) { };
  createCanvas("NoTexture");
  Canvas.setContent(new GameTSCtrl(View) { profile = GuiDefaultProfile; extent = "640 480"; });
  schedule(500, 0, finish);
}
function finish()
{
  if ($failed $= "")
    echo("RESULT notexture: ok");
  else
    echo("RESULT notexture: failed" @ $failed);
}
