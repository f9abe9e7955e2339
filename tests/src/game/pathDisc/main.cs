// The path camera in the running program over a local server and client of GameConnection: a
// camera on a straight path of three knots 0.4 units apart at speed 1 (0.008 units a tick) as
// the client's control object. Every failed check adds its name to $failed; one RESULT line.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

function near(%a, %b) { return mAbs(%a - %b) < 0.0001; }
function xOf(%obj) { return getWord(%obj.getPosition(), 0); }

datablock PathCameraData(PathData) { mass = 1; };

$nodes = "";
$wrongObject = "";
function PathData::onNode(%db, %obj, %node)
{
  $nodes = $nodes @ " " @ %node;
  if (%obj != $cam.getId())
    $wrongObject = $wrongObject @ " " @ %obj;
}

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");

// Once the connection is up.
schedule(500, 0, start);

function start()
{
  $cam = new PathCamera(Tour) { dataBlock = PathData; position = "0 0 1"; };
  $cam.pushBack("0.4 0 1 0 0 1 0", 1, "Normal", "Spline");
  $cam.pushBack("0.8 0 1 0 0 1 0", 1, "normal", "spline");
  $cam.setPosition(0);
  LocalClientConnection.setControlObject($cam);
  LocalClientConnection.activateGhosting();
  schedule(1200, 0, atEnd);
}

// 0.8 units take 100 ticks: knot 1 is passed after 50 of them, knot 2 is the end.
function atEnd()
{
  check($nodes $= " 1 2", "onNode at knots 1 and 2: " @ $nodes);
  check($cam.getPosition() $= "0.8 0 1", "halted at the last knot: " @ $cam.getPosition());
  %ghost = ServerConnection.getControlObject();
  check(isObject(%ghost) && %ghost.getId() != $cam.getId(), "the client's copy");
  check(%ghost.getPosition() $= "0.8 0 1", "the copy at the end: " @ %ghost.getPosition());
  // A target at the position (knot 2) stops the camera: a knot pushed now does not move it.
  $cam.setTarget(2);
  $cam.pushBack("1.2 0 1 0 0 1 0", 1, "Normal", "Spline");
  schedule(200, 0, afterTargetHere);
}

function afterTargetHere()
{
  check($cam.getPosition() $= "0.8 0 1", "a target at the position stops: " @ $cam.getPosition());
  $cam.setState("FORWARD");
  schedule(200, 0, afterForward);
}

function afterForward()
{
  %x = xOf($cam);
  check(%x > 0.85 && %x < 1.2, "forward to the fourth knot: " @ %x);
  $cam.setState("x");
  $stopX = xOf($cam);
  schedule(200, 0, afterStop);
}

function afterStop()
{
  check(xOf($cam) == $stopX, "stopped by setState(x): " @ xOf($cam) @ " / " @ $stopX);
  $nodes = "";
  $cam.setTarget(1.5);
  schedule(1000, 0, afterTargetBehind);
}

function afterTargetBehind()
{
  check($nodes $= " 1", "onNode 1 again when crossing back: " @ $nodes);
  check(near(xOf($cam), 0.6), "stopped on the target 1.5: " @ xOf($cam));
  $beforeReset = $cam.getPosition();
  $cam.reset();
  schedule(100, 0, afterReset);
}

function afterReset()
{
  %p = $cam.getPosition();
  check(near(getWord(%p, 0), getWord($beforeReset, 0)) && getWord(%p, 2) == 1,
        "reset keeps the place: " @ %p @ " / " @ $beforeReset);
  $cam.setState("stop");
  // Twenty knots in the window, the camera half-way between the first two.
  for (%i = 0; %i < 19; %i++)
    $cam.pushBack((10 + %i) @ " 0 1 0 0 1 0", 1, "Kink", "Linear");
  $cam.setPosition(0.5);
  $nodes = "";
  $cam.pushBack("29 0 1 0 0 1 0", 1, "Position Only", "Linear");
  schedule(100, 0, afterWindow);
}

function afterWindow()
{
  // Window base 1: position 1 is the window's first knot, the one at x = 10.
  check($cam.getPosition() $= "10 0 1", "moved to the new window base: " @ $cam.getPosition());
  check($nodes $= "", "no knot reached by the window moving: " @ $nodes);
  check($wrongObject $= "", "onNode only for the server object:" @ $wrongObject);

  new GameConnection(Player);
  check(Player.playDemo("nosuch.dem") == 0, "playDemo of a missing file");
  check(!isObject(Player), "the connection of a failed playDemo is gone");
  ServerConnection.startRecording("tour.dem");
  check(ServerConnection.isDemoRecording() == 0, "recording stays off");

  if ($failed $= "")
    echo("RESULT path: ok");
  else
    echo("RESULT path: failed" @ $failed);
}
