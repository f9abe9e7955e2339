// The brush map object in the running program: the demo disc's shed (world/shed.map, a brick box
// 4 x 4 x 3 from its origin, copied beside this file) placed at (-12, 8, 0) on a local server and
// client of GameConnection, a Camera at (-10, 0, 1.5) looking along +y at the middle of its south
// face, and a full-screen GameTSCtrl on black. The checks run at once; the RESULT line comes after
// 30 frames, once the client's copy has drawn (checkMapFrame.py reads it and the exit screenshot).
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

function onDeviceConnected() {}
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Map");
datablock CameraData(ObserverData) { mass = 1; };
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new GameTSCtrl(View) { extent = "640 480";
    new GuiControl(Ticker) { position = "0 0"; extent = "1 1"; };
  };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
new InteriorMap(Shed) { File = "world/shed.map"; position = "-12 8 0"; };
check(isObject(Shed), "the shed is added");
check(Shed.getWorldBox() $= "-12 8 0 -8 12 3", "the shed's box: " @ Shed.getWorldBox());
%hit = containerRayCast("-10 0 1.5", "-10 20 1.5", 256);
%want = Shed.getId() SPC "-10 8 1.5 0 -1 0";
check(%hit $= %want, "the ray onto the south face: " @ %hit);
%hit = containerRayCast("-10 0 1.5", "-10 8 1.5", 256);
check(%hit $= "0", "a ray ending on the face misses: " @ %hit);
%hit = containerRayCast("-10 0 1.5", "-10 20 1.5", 8);
check(%hit $= "0", "other type masks miss: " @ %hit);

new InteriorMap(NoFile) { File = "world/none.map"; };
check(!isObject(NoFile), "a missing file is not added");
new InteriorMap(Quake3) { File = "world/quake3.map"; };
check(!isObject(Quake3), "a Quake 3 file is not added");

$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("-10 0 1.5 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

$frame = 0;
function Ticker::onPreRender(%this)
{
  $frame++;
  if ($frame != 30)
    return;
  %ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Shed));
  check(isObject(%ghost) && %ghost.File $= "world/shed.map", "the client's copy: " @ %ghost);
  echo("RESULT map: " @ ($failed $= "" ? "ok" : $failed));
}
