// The two lightning storms in the running program, drawn: a storm box 40 units in front of the
// camera (centre 0 40 0, 24 x 8 x 8) with a pure white strike texture (white.png, written by
// checkLightningFrames.py) and white colours, on black. A case.cs beside this file (written by
// the check) sets $storm ("", "Lightning" or "WeatherLightning"), $perMinute and $calls (the
// script methods to try on the lightning storm). The camera at the origin looks along +y; the
// frame limit ends the run.
$storm = "";
$perMinute = 0;
$calls = false;
if (isFile("case.cs"))
  exec("case.cs");

function onDeviceConnected() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Lightning");
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
datablock LightningData(WhiteBolts) { strikeTextures[0] = "white"; };
datablock WeatherLightningData(WhiteWeather)
{
  strikeTextures[0] = "white";
  flashTextures[0] = "white";
  fuzzyTextures[0] = "white";
};

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 0 1 0 0 0");
LocalClientConnection.setControlObject($camera);
if ($storm $= "Lightning")
  new Lightning(Storm)
  {
    dataBlock = WhiteBolts;
    position = "0 40 0";
    scale = "24 8 8";
    strikesPerMinute = $perMinute;
    strikeWidth = 0.5;
    boltStartRadius = 0;
    color = "1 1 1 1";
    fadeColor = "1 1 1 1";
  };
if ($storm $= "WeatherLightning")
  new WeatherLightning(Storm)
  {
    dataBlock = WhiteWeather;
    position = "0 40 0";
    scale = "24 8 8";
    strikesPerMinute = $perMinute;
  };
LocalClientConnection.activateGhosting();
schedule(500, 0, showView);
if ($calls)
  schedule(1000, 0, tryCalls);

// Once the storm is ghosted, so that the strikes reach the client.
function tryCalls()
{
  Storm.strikeObject(99999);
  Storm.warningFlashes();
  Storm.strikeRandomPoint();
}

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
