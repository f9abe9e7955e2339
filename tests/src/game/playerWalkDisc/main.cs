// A player walking in the running program, on the demo ground (40 x 40, its top at z = 0) with
// the demo crate (2 x 2 x 2 round its origin) ahead: it falls from z = 5 and rests on the ground
// (0.02 above it: the swept contact comes 0.01 early and the move backs off 0.01), walks
// along +y with $mvForwardAction through the local connection up to maxForwardSpeed, leaves the
// mission area on the way (one "onLeaveMissionArea"; it starts inside, which calls nothing) and
// stops with its box against the crate's face. Every failed check adds its name to $failed; the
// one RESULT line comes at the end.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// The connection's and the shell's callbacks (the ghost-always ones are global functions), so
// that the run prints no warning of its own.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onDeviceConnected(%device) {}

datablock PlayerData(WalkData)
{
  shapeFile = "world/player.dts";
  mass = 9;
  maxForwardSpeed = 10;
};
$entered = 0;
$left = 0;
function WalkData::onEnterMissionArea(%db, %obj) { $entered++; }
function WalkData::onLeaveMissionArea(%db, %obj) { $left++; }

new TSStatic(Ground) { shapeName = "world/ground.dts"; };
datablock StaticShapeData(WalkCrate) { shapeFile = "world/crate.dts"; };
new StaticShape(Crate) { dataBlock = WalkCrate; position = "0 10 0"; };
// x from -10 to 10, y from -20 to 0: the walk leaves it at y = 0.
new MissionArea(MissionArea) { area = "-10 -20 20 20"; };

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "the local connection");
new Player(Walker) { dataBlock = WalkData; position = "0 -16 5"; };
LocalClientConnection.setControlObject(Walker);
LocalClientConnection.activateGhosting();

function landed()
{
  %z = getWord(Walker.getPosition(), 2);
  check(mAbs(%z - 0.02) < 0.005, "rests on the ground: " @ Walker.getPosition());
  check(VectorLen(Walker.getVelocity()) < 0.01, "at rest: " @ Walker.getVelocity());
  check($entered == 0 && $left == 0, "inside from the start: " @ $entered SPC $left);
  $mvForwardAction = 1;
  schedule(2000, 0, atSpeed);
}

function atSpeed()
{
  %v = Walker.getVelocity();
  check(mAbs(VectorLen(%v) - WalkData.maxForwardSpeed) < 0.05, "at top speed: " @ %v);
  check(getWord(%v, 1) > 9.9, "along +y: " @ %v);
  check($left == 1 && $entered == 0, "left the mission area once: " @ $entered SPC $left);
  schedule(2500, 0, atCrate);
}

function atCrate()
{
  $mvForwardAction = 0;
  // The crate's face at y = 9; the box reaches 0.5 ahead of the position, backed off by 0.01.
  %pos = Walker.getPosition();
  check(VectorDist(%pos, "0 8.49 0.02") < 0.05, "stopped at the crate: " @ %pos);
  check($left == 1 && $entered == 0, "no further area callbacks: " @ $entered SPC $left);
  %up = VectorAdd(%pos, "0 0 0.1");
  check(Walker.checkDismountPoint(%up, VectorAdd(%up, "-2 0 0")) == 1, "dismount to open ground");
  check(Walker.checkDismountPoint(%up, VectorAdd(%up, "0 1 0")) == 0, "dismount into the crate");
  if ($failed $= "")
    echo("RESULT player walk: ok");
  else
    echo("RESULT player walk: failed" @ $failed);
}
schedule(1500, 0, landed);
