// Foliage in the running program, drawn: billboards 1 unit high of a pure green texture
// (green.png, written by checkFoliageFrames.py) in a ring round a point 20 units in front of the
// camera on the demo ground (world/ground.dts, copied beside this file by the check). A case.cs
// beside this file sets $seed, $start (StartFoliageReplication is called), $viewDistance and
// $fadeIn. The camera 1.7 units above the ground looks along +y; the frame limit ends the run.
$seed = 1;
$start = 1;
$viewDistance = 100;
$fadeIn = 10;
if (isFile("case.cs"))
  exec("case.cs");

function onDeviceConnected() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Foliage");
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
new TSStatic(Ground) { shapeName = "world/ground.dts"; position = "0 0 0"; };
%ground = getWord(containerRayCast("0 20 2000", "0 20 -2000", 0x1000000), 3);

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 " @ (%ground + 1.7) @ " 1 0 0 0");
LocalClientConnection.setControlObject($camera);
new fxFoliageReplicator(Grass)
{
  FoliageFile = "green.png";
  Seed = $seed;
  FoliageCount = 400;
  InnerRadiusX = 2;
  InnerRadiusY = 2;
  OuterRadiusX = 16;
  OuterRadiusY = 16;
  CullResolution = 8;
  FixSizeToMax = true;
  MaxHeight = 1;
  MaxWidth = 1;
  ViewClosest = 1;
  FadeOutRegion = 1;
  ViewDistance = $viewDistance;
  FadeInRegion = $fadeIn;
  AlphaCutoff = 0.2;
  position = "0 20 0";
};
LocalClientConnection.activateGhosting();
schedule(500, 0, showView);

function showView()
{
  if ($start)
    StartFoliageReplication();
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
