// Precipitation in the running program, drawn: a camera at (0, -15, 5) looking along +y over
// the demo ground (world/ground.dts, 40 x 40 at z = 0) with a demo crate at the origin, on black.
// A case.cs beside this file (written by checkPrecipFrames.py) sets $percentage, $collision,
// $billboards and the two textures $drops and $splash (pictures the check writes). The frame
// limit ends the run.
$percentage = 1;
$collision = false;
$billboards = true;
$drops = "white";
$splash = "";
if (isFile("case.cs"))
  exec("case.cs");

function onDeviceConnected() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Precipitation");
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(CrateData) { shapeFile = "world/crate.dts"; };
datablock PrecipitationData(TestRain) { dropTexture = $drops; splashTexture = $splash;
  dropSize = 0.3; splashSize = 0.4; splashMS = 400; useTrueBillboards = $billboards; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 -15 5 1 0 0 0");
LocalClientConnection.setControlObject($camera);
new TSStatic(Ground) { shapeName = "world/ground.dts"; };
new StaticShape(Crate) { dataBlock = CrateData; position = "0 0 0"; };
new Precipitation(Rain) { dataBlock = TestRain; numDrops = 4000; boxWidth = 40;
  boxHeight = 20; minSpeed = 0.2; maxSpeed = 0.3; doCollision = $collision;
  rotateWithCamVel = false; };
Rain.setPercentage($percentage);
LocalClientConnection.activateGhosting();
schedule(500, 0, showView);

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
