// The script function lightScene in the running program: before any connection (no relight, no
// callback), then on a local server and client with no lights and no objects to light, where it
// finishes at once and calls back exactly once a call, with the progress left at 0. Prints
// "RESULT name: value" lines; the frame limit ends the run after the last check.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onDeviceConnected() {}

function relightDone()
{
  $calls++;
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
echo("RESULT before a connection: " @ lightScene("relightDone") SPC $calls);

datablock CameraData(ObserverData) { mass = 1; };
new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
LocalClientConnection.setControlObject($camera);

echo("RESULT local pair: " @ lightScene("relightDone") SPC $calls SPC
     $SceneLighting::lightingProgress);
echo("RESULT forceWritable: " @ lightScene("relightDone", "forceWritable") SPC $calls SPC
     $SceneLighting::lightingProgress);
schedule(64, 0, afterFrames);
