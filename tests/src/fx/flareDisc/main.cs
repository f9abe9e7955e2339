// Flares in the running program, drawn on black: the camera at the origin looks along +y. A
// case.cs beside this file (written by checkFlareFrames.py, which also writes the pictures:
// flare_white, flare_green and flare_red are discs of full alpha on a clear square, and the
// crate's texture becomes plain blue) sets $case:
//   "Size"  an fx light 20 units ahead whose flare ramps from 3 at 10 units to 1 at 30, with no
//           fade time: a white disc of half-size 2 at its projection;
//   "Fade"  the same light with a fade time of 2 s; at 4 s a crate moves onto the line of sight,
//           at 8 s it moves away again;
//   "Sun"   a sun flare on the horizon straight ahead, its local flare green and its remote flare
//           red (additive, so yellow where both show), with a crate 10 units ahead that covers
//           the left part of the flare but not the line of sight.
// The frame limit ends each run.
$case = "Size";
if (isFile("case.cs"))
  exec("case.cs");

$fadeTime = 0;
if ($case $= "Fade")
  $fadeTime = 2;

function onDeviceConnected() {}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Flares");
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(CrateData) { shapeFile = "world/crate.dts"; };
datablock fxLightData(WhiteFlare)
{
  FlareOn = true;
  FlareBitmap = "flare_white";
  LinkFlare = false;
  FlareColour = "1 1 1 1";
  NearDistance = 10;
  FarDistance = 30;
  NearSize = 3;
  FarSize = 1;
  FadeTime = $fadeTime;
};

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 0 1 0 0 0");
LocalClientConnection.setControlObject($camera);

if ($case $= "Sun")
{
  new fxSunLight(SunFlare) { LockToRealSun = false; SunAzimuth = 0; SunElevation = 0;
    LocalFlareBitmap = "flare_green"; RemoteFlareBitmap = "flare_red"; FlareSize = 0.25;
    FadeTime = 0; };
  new StaticShape(Crate) { dataBlock = CrateData; position = "-1.28 10 -1"; };
}
else
{
  new fxLight(Lamp) { dataBlock = WhiteFlare; position = "0 20 0"; };
  // Out of sight below the camera until it is needed.
  new StaticShape(Crate) { dataBlock = CrateData; position = "0 10 -50"; };
  if ($case $= "Fade")
  {
    schedule(4000, 0, moveCrate, "0 10 -1");
    schedule(8000, 0, moveCrate, "0 10 -50");
  }
}
LocalClientConnection.activateGhosting();
schedule(500, 0, showView);

function moveCrate(%position)
{
  Crate.setTransform(%position @ " 1 0 0 0");
}

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
