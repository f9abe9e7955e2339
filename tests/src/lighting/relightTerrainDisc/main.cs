// The relight in the running program over a flat terrain (every sample at 10 units, written by
// tools/terWriter.py when the test starts) under a sun of elevation 35 and azimuth 0, colour
// "0.7 0.5 0.2 1" and ambient "0.2 0.3 0.1 1", on a local server and client: lightScene starts a
// stepped relight, its callback runs once with the progress at 1, and the cache file
// ("world/bar.ml") cannot be kept on the disc, or, when the disc holds one that fits, is loaded
// instead of relighting. Prints "RESULT name: value" lines; the frame limit
// ends the run after the last check.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onDeviceConnected() {}

function lit()
{
  $calls++;
  echo("RESULT callback: " @ $calls SPC $SceneLighting::lightingProgress);
}

function startLighting()
{
  echo("RESULT lightScene: " @ lightScene("lit"));
}

function afterFrames()
{
  echo("RESULT after frames: " @ $calls SPC $SceneLighting::lightingProgress);
}

new GuiControlProfile(GuiDefaultProfile) { };
createCanvas("Relight");
new GuiControl(Screen) { profile = GuiDefaultProfile; extent = "640 480"; };
Canvas.setContent(Screen);

$calls = 0;
$Client::MissionFile = "world/bar.mis";
datablock CameraData(ObserverData) { mass = 1; };
new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new TerrainBlock(Terrain) { terrainFile = "terrain/flat.ter"; squareSize = 8; };
new Sun(TheSun) { azimuth = 0; elevation = 35; color = "0.7 0.5 0.2 1";
  ambient = "0.2 0.3 0.1 1"; };
$camera = new Camera(Observer) { dataBlock = ObserverData; };
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();
// The client's copies arrive with the first ghost packets.
schedule(200, 0, startLighting);
schedule(3000, 0, afterFrames);
