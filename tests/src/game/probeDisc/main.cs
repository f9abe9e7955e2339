// The frame step from the first frame on, over a local server and client of GameConnection: a
// path camera made while main.cs runs, on a straight path of knots 0.4 units apart at speed 1
// (1 unit a second), probed every 100 ms of sim time. Sim time and real time advance together
// from the first probe, and the camera passes its second knot, 0.8 units on, at about 800 ms (by
// 900 ms at the latest): no sim event runs ahead of the server's ticks. One RESULT line.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

datablock PathCameraData(ProbeData) { mass = 1; };
$secondKnotAt = "";
function ProbeData::onNode(%db, %obj, %node)
{
  if (%node == 2)
    $secondKnotAt = getSimTime();
}

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
new PathCamera(P) { dataBlock = ProbeData; position = "0 0 1"; };
P.pushBack("0.4 0 1 0 0 1 0", 1, "Normal", "Linear");
P.pushBack("0.8 0 1 0 0 1 0", 1, "Normal", "Linear");
P.setPosition(0);

$probes = 0;
function probe()
{
  %sim = getSimTime();
  %real = getRealTime();
  echo(%sim SPC %real SPC P.getPosition());
  $probes++;
  // Within a frame of each other (the real clock's first reading is taken during start-up).
  check(mAbs(%sim - %real) <= 20, "sim " @ %sim @ " and real " @ %real @ " together");
  %x = getWord(P.getPosition(), 0);
  check(mAbs(%x - %sim / 1000) <= 0.05 || %x == 0.8, "the camera at " @ %x @ " at sim " @ %sim);
  if ($probes < 10)
    schedule(100, 0, probe);
  else
    results();
}
schedule(100, 0, probe);

function results()
{
  check($secondKnotAt !$= "" && $secondKnotAt >= 700 && $secondKnotAt <= 900,
        "the second knot at sim " @ $secondKnotAt);
  if ($failed $= "")
    echo("RESULT probe: ok");
  else
    echo("RESULT probe: failed" @ $failed);
}
