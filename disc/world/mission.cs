// The demo mission over the 3D world (world.cs builds the world, then calls missionBuild): the
// building's entrance and first room watched by triggers, the trophy to pick up in room 1, the
// buggy to mount and drive, and the guide walking to its marker. Every step is logged with a
// "Mission:" line (tests/demo/checkDemoMission.py reads them).

// Where the buggy parks (its springs two thirds extended, facing -x: the rigid crate rests north
// of it), where the guide starts and
// the marker it walks to, and how near the player must stand to mount the buggy (units).
$Mission::buggyPark = "6 -6 0.333";
// Axis and angle (radians) of the parked buggy's turn from +y.
$Mission::buggyTurn = "0 0 1 -1.5707963";
$Mission::guideStart = "-8 -4 0";
$Mission::guideMarker = "-8 6 0";
$Mission::mountReach = 4;

function missionBuild()
{
  // The triggers take a box corner (x min, y max, z min) and its size: the entrance spans
  // (12, 10.5, 0)-(14, 12.5, 3); the hall fills room 1 (world x 8 .. 17.75, y 12 .. 22) from
  // y 15 on, so that a walking player leaves the entrance before it enters the hall (a trigger
  // notices a leaving object only at its tick, every 100 ms).
  datablock TriggerData(MissionTriggerData) { tickPeriodMS = 100; };
  new Trigger(EntranceTrigger) { dataBlock = MissionTriggerData; position = "12 12.5 0";
    scale = "2 2 3"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
  new Trigger(HallTrigger) { dataBlock = MissionTriggerData; position = "8 22 0.05";
    scale = "9.75 7 4"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
  datablock ItemData(MissionTrophyData) { shapeFile = "shapes/trophy.dts";
    pickUpName = "the trophy"; };
  new Item(MissionTrophy) { dataBlock = MissionTrophyData; position = "13 17 0.05";
    rotate = true; static = true; };
  new WayPoint(GuideMarker) { dataBlock = WorldMarkerData; position = $Mission::guideMarker;
    name = "Guide"; team = 1; };
}

// Each visit: the buggy back on its parking place, the player on foot, the guide at its start
// walking to the marker at half speed, slowing down on its last units.
function missionStart()
{
  if (WorldPlayer.getState() $= "Mounted")
    missionLeaveBuggy(WorldPlayer);
  WorldBuggy.setTransform($Mission::buggyPark SPC $Mission::buggyTurn);
  WorldBuggy.setVelocity("0 0 0");
  WorldGuide.setTransform($Mission::guideStart SPC "1 0 0 0");
  WorldGuide.setVelocity("0 0 0");
  WorldGuide.setMoveSpeed(0.5);
  WorldGuide.setMoveDestination($Mission::guideMarker, true);
}

function MissionTriggerData::onEnterTrigger(%db, %trigger, %obj)
{
  if (%obj == WorldPlayer.getId())
    echo("Mission: enter " @ %trigger.getName());
}

function MissionTriggerData::onLeaveTrigger(%db, %trigger, %obj)
{
  if (%obj == WorldPlayer.getId())
    echo("Mission: leave " @ %trigger.getName());
}

// The player walks over the trophy: it is taken (deleted here, inside the player's tick; its
// ghost goes on the next update).
function WorldPlayerData::onCollision(%db, %player, %col, %vec, %speed)
{
  if (%col.getDataBlock() == MissionTrophyData.getId())
  {
    echo("Mission: picked up the trophy");
    %col.delete();
  }
}

// ONE beside the buggy: the player sits in it and its moves drive the buggy. Refused without a
// word (false) when the player already rides or stands too far.
function missionMount(%player)
{
  if (%player.getState() !$= "Move")
    return false;
  if (VectorDist(%player.getPosition(), WorldBuggy.getPosition()) > $Mission::mountReach)
    return false;
  worldStopMoving();
  WorldBuggy.mountObject(%player, 0);
  %player.setControlObject(WorldBuggy);
  echo("Mission: mounted the buggy");
  return true;
}

// Trigger 2 while mounted (Z): the player gets out beside the buggy, on its right (north of it
// as it leaves its parking place, away from the start camera).
function WorldPlayerData::doDismount(%db, %player)
{
  if (%player.getState() !$= "Mounted")
    return;
  missionLeaveBuggy(%player);
  echo("Mission: dismounted, the buggy moved " @
    mFloor(VectorDist(WorldBuggy.getPosition(), $Mission::buggyPark)) @ " units");
}

function missionLeaveBuggy(%player)
{
  %player.clearControlObject();
  %player.unmount();
  %t = WorldBuggy.getTransform();
  %pos = VectorAdd(getWords(%t, 0, 2), MatrixMulVector(%t, "2.2 0 0"));
  %player.setTransform(getWord(%pos, 0) SPC getWord(%pos, 1) SPC "0" SPC getWords(%t, 3, 6));
  %player.setVelocity("0 0 0");
  // Trigger 2 released, so that the held Z does not make the player jump as it lands.
  worldStopMoving();
}

function WorldGuideData::onReachDestination(%db, %guide)
{
  echo("Mission: the guide reached the marker");
}
