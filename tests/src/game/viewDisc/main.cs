// The observer camera and the game view in the running program: a local server and client of
// GameConnection, the demo disc's crate (world/crate.dts, 2 x 2 x 2 standing on z = 0, copied
// beside this file) at the origin, a Camera at (0, -10, 1) looking along +y as the client's
// control object, and a full-screen GameTSCtrl on black. A case.cs beside this file (written by
// checkGameView.py) picks what the run does:
//   $case = "checks"    the moves, modes and script functions; one RESULT line
//   $case = "plain"     the view as it starts (the crate's front face)
//   $case = "blackout"  the client's connection blacked out at once
//   $case = "whiteout"  the camera's white-out set to 1.5 on the server
//   $case = "noconn"    the view without any connection
//   $case = "tinted"    a green child control with applyFilterToChildren set, under a damage
//                       flash of 0.5
//   $case = "untinted"  the same with applyFilterToChildren clear
//   $case = "shots"     screenShot and panoramaScreenShot calls; one SHOTS line with the view's
//                       yaw after each panorama
$case = "checks";
if (isFile("case.cs"))
  exec("case.cs");

$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("View");

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(ViewCrate) { shapeFile = "world/crate.dts"; };

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new GameTSCtrl(View) { extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);
if ($case $= "tinted" || $case $= "untinted")
{
  new GuiControlProfile(GreenProfile) { opaque = true; fillColor = "0 255 0 255"; };
  View.applyFilterToChildren = ($case $= "tinted");
  View.add(new GuiControl(Patch) { profile = GreenProfile; position = "0 0"; extent = "40 40"; });
}

if ($case !$= "noconn")
{
  new GameConnection(ServerConnection);
  check(ServerConnection.connectLocal() $= "", "connected");
  // A grey ambient light of its own (no sun lights the scene): the sides show the texture as it is.
  $crate = new StaticShape(Crate) { dataBlock = ViewCrate; position = "0 0 0";
    useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
  // Behind the camera: inside the box search, outside the picture.
  $crate2 = new StaticShape(Crate2) { dataBlock = ViewCrate; position = "20 -40 0";
    useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
  $camera = new Camera(Observer) { dataBlock = ObserverData; };
  $camera.setTransform("0 -10 1 1 0 0 0");
  LocalClientConnection.setControlObject($camera);
  LocalClientConnection.activateGhosting();
}
if ($case $= "blackout")
  ServerConnection.setBlackOut(true, 0);
// The white-out stays at 1.5 (no decay per tick) until the shot.
if ($case $= "whiteout")
{
  $SB::WODec = 0;
  schedule(1400, 0, whiteOut);
}
function whiteOut() { $camera.setWhiteOut(1.5); }
// The damage flash stays at 0.5 until the shot.
if ($case $= "tinted" || $case $= "untinted")
{
  $SB::DFDec = 0;
  schedule(1400, 0, damageFlash);
}
function damageFlash() { $camera.setDamageFlash(0.5); }

// ---- The checks --------------------------------------------------------------------------------

function clientCamera() { return ServerConnection.getControlObject(); }

// y of a position text.
function yOf(%pos) { return getWord(%pos, 1); }

// Forward for a second, then the step per tick from the distance flown.
function flyForward(%trigger, %next)
{
  $startY = yOf($camera.getPosition());
  $mvTriggerCount0 += %trigger;
  $mvForwardAction = 1;
  schedule(1000, 0, stopForward, %trigger, %next);
}
function stopForward(%trigger, %next)
{
  $mvForwardAction = 0;
  $mvTriggerCount0 += %trigger;
  schedule(400, 0, %next);
}

// Whether the distance is a whole number of steps of `%step` (within float rounding).
function wholeSteps(%distance, %step)
{
  %n = mFloor(%distance / %step + 0.5);
  return %n > 10 && mAbs(%distance - %n * %step) < 0.001;
}

function afterPlain()
{
  $flown = yOf($camera.getPosition()) - $startY;
  check(wholeSteps($flown, 0.32), "forward in steps of 0.32: " @ $flown);
  check(clientCamera().getPosition() $= $camera.getPosition(),
        "the client's copy at the server's position: " @ clientCamera().getPosition() @ " / " @
        $camera.getPosition());
  check(getControlObjectSpeed() $= "0.0", "speed: " @ getControlObjectSpeed());
  check(getControlObjectAltitude() $= "1", "altitude above z = 0: " @ getControlObjectAltitude());
  %first = containerFindFirst($TypeMasks::StaticShapeObjectType, "0 0 0", 50, -50, 50);
  %second = containerFindNext();
  %third = containerFindNext();
  %crates = %first SPC %second;
  %ab = Crate.getId() SPC Crate2.getId();
  %ba = Crate2.getId() SPC Crate.getId();
  check((%crates $= %ab || %crates $= %ba)
        && %third $= "" && containerFindNext() $= "",
        "box search: " @ %first @ "," @ %second @ "," @ %third);
  flyForward(1, afterTrigger);
}

function afterTrigger()
{
  %flown = yOf($camera.getPosition()) - $startY;
  check(wholeSteps(%flown, 0.64) && %flown > $flown * 1.5, "with A in steps of 0.64: " @ %flown);
  $mvPitch = 1.5;
  schedule(300, 0, afterPitch);
}

function afterPitch()
{
  %t = $camera.getTransform();
  check(mAbs(getWord(%t, 6) - 1.3962) < 0.0001 && mAbs(mAbs(getWord(%t, 3)) - 1) < 0.0001,
        "pitch clamped: " @ %t);
  setFov(500);
  schedule(800, 0, afterFov);
}

function afterFov()
{
  check($cameraFov == 120, "cameraFov at the camera's maximum: " @ $cameraFov);
  $camera.setOrbitMode(Crate2, "0 0 0 1 0 0 0", 0, 0, 0);
  schedule(300, 0, afterOrbit);
}

function afterOrbit()
{
  %orbit = $camera.getPosition();
  // The crate's eye point: its eye node sits at (0, -1, 1) in the crate.
  check(%orbit $= "20 -41 1", "orbiting the crate's eye: " @ %orbit);
  Crate2.delete();
  $mvForwardAction = 1;
  schedule(300, 0, afterDelete, %orbit);
}

function afterDelete(%orbit)
{
  $mvForwardAction = 0;
  check($camera.getPosition() $= %orbit, "point orbit after the delete: " @ $camera.getPosition());
  $camera.setOrbitMode(NoSuch, "0 0 0 1 0 0 0", 0, 0, 0);
  $startY = yOf($camera.getPosition());
  $mvForwardAction = 1;
  schedule(300, 0, afterFallback);
}

function afterFallback()
{
  $mvForwardAction = 0;
  check(yOf($camera.getPosition()) != $startY, "fly mode after NoSuch: " @ $camera.getPosition());
  check(strToPlayerName("__  a,b..c  ") $= "abc ", "strToPlayerName");
  check($Camera::movementSpeed == 40, "Camera::movementSpeed: " @ $Camera::movementSpeed);
  if ($failed $= "")
    echo("RESULT view: ok");
  else
    echo("RESULT view: failed" @ $failed);
}

// ---- Screenshots -------------------------------------------------------------------------------

// The yaw of a transform turned about z only, radians (axis z times angle).
function yawOf(%obj)
{
  %t = %obj.getTransform();
  return getWord(%t, 5) * getWord(%t, 6);
}

// Every write fails on this console (the disc cannot be written): each call prints its failure
// once and stops there. A panorama first turns the view to its first angle, so the yaw it leaves
// tells the shot count it read.
function shots()
{
  screenShot("shot.png", "PNG");
  screenShot("shot.jpg", "JPEG");
  %yaws = "";
  %counts = "3 4 5.9 1 0 -2";
  for (%n = 0; %n < getWordCount(%counts); %n++)
  {
    clientCamera().setTransform("0 -10 1 1 0 0 0");
    panoramaScreenShot("pano" @ %n, getWord(%counts, %n));
    %yaws = %yaws SPC yawOf(clientCamera());
  }
  echo("SHOTS" @ %yaws);
}

if ($case $= "shots")
  schedule(476, 0, shots);

// Once the ghosting has settled, about frame 30.
if ($case $= "checks")
  schedule(476, 0, flyForward, 0, afterPlain);
