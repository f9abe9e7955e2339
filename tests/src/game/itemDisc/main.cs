// Items and mission markers in the running program over a local connection pair, on the demo
// ground (world/ground.dts, its top at z = 0) with the demo crate as the items' shape (its box
// 2 x 2 x 2 standing on z = 0). Every failed check adds its name to $failed; the one RESULT line
// comes once the falling item has had 2.5 s of sim time to land.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");

new TSStatic(Ground) { shapeName = "world/ground.dts"; };
datablock ItemData(DropData) { shapeFile = "world/crate.dts"; elasticity = 0; };
datablock ItemData(RestData) { shapeFile = "world/crate.dts"; };
check(DropData.drag == 0.5 && DropData.density == 2, "the item defaults: " @ DropData.drag SPC
      DropData.density);
check(DropData.pickUpName $= "an item", "pickUpName: " @ DropData.pickUpName);

check($Item::minWarpTicks == 0.5 && $Item::maxWarpTicks == 3, "the warp variables: " @
      $Item::minWarpTicks SPC $Item::maxWarpTicks);
new Item(Drop) { dataBlock = DropData; position = "-6 0 5"; };
check(isObject(Drop), "the item is added");
check(Drop.isStatic() == 0 && Drop.isRotating() == 0, "plain item flags: " @ Drop.isStatic()
      SPC Drop.isRotating());
// setTransform wakes it: it falls from here.
Drop.setTransform("-6 0 5 1 0 0 0");
new Item(Still) { dataBlock = RestData; position = "6 0 5"; static = true; };
check(Still.isStatic() == 1, "the static item's flag");
Still.setVelocity("0 0 -10");
new Item(Spin) { dataBlock = RestData; position = "0 8 5"; rotate = true; };
Spin.setTransform("0 8 5 1 0 0 0.7");
check(getWords(Spin.getTransform(), 0, 2) $= "0 8 5", "the rotating item's position: " @
      Spin.getTransform());
check(getWord(Spin.getTransform(), 6) == 0, "the rotating item keeps no rotation: " @
      Spin.getTransform());
check(Spin.isRotating() == 1, "the rotating item's flag");
check(Drop.setCollisionTimeout(Ground.getId()) == 0, "a timeout on a static mesh is refused");
check(Drop.setCollisionTimeout(123456) == 0, "a timeout on no object is refused");
check(Drop.setCollisionTimeout(Still.getId()) == 1, "a timeout on a shape is taken");
check(Drop.getLastStickyPos() $= "0 0 0", "no stick yet: " @ Drop.getLastStickyPos());

datablock MissionMarkerData(MarkerData) { shapeFile = "world/crate.dts"; };
new SpawnSphere(Spawn) { dataBlock = MarkerData; position = "0 -8 0"; };
check(Spawn.radius == 100 && Spawn.sphereWeight == 100 && Spawn.indoorWeight == 100 &&
      Spawn.outdoorWeight == 100, "the spawn sphere's defaults: " @ Spawn.radius SPC
      Spawn.sphereWeight SPC Spawn.indoorWeight SPC Spawn.outdoorWeight);
new WayPoint(WayA) { dataBlock = MarkerData; position = "10 10 0"; name = "Alpha"; team = 2; };
new WayPoint(WayB) { dataBlock = MarkerData; position = "-10 10 0"; };
check(WayA.team == 2 && WayA.name $= "Alpha", "the way point's fields: " @ WayA.team SPC
      WayA.name);
WayB.team = "3";
check(WayB.team == 3, "the team from text: " @ WayB.team);
new WayPoint(NoData) {};
check(!isObject(NoData), "a way point without a datablock is not added");
%hit = containerRayCast("10 10 5", "10 10 -5", $TypeMasks::StaticShapeObjectType);
check(%hit $= "0", "a marker is not in the scene outside the editor: " @ %hit);

// The client's control object, so that the items (ghosted by scope) reach it.
datablock CameraData(ViewData) { mass = 1; };
new Camera(View) { dataBlock = ViewData; position = "0 -20 5"; };
LocalClientConnection.setControlObject(View);
LocalClientConnection.activateGhosting();

function clientOf(%obj)
{
  return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%obj));
}

function finish()
{
  %z = getWord(Drop.getPosition(), 2);
  check(%z >= -0.05 && %z <= 0.05, "the dropped item rests on the ground: " @ Drop.getPosition());
  check(getWord(Still.getPosition(), 2) == 5, "the static item stays: " @ Still.getPosition());
  %ghost = clientOf(Drop);
  check(%ghost != 0 && %ghost != Drop.getId(), "the item's client copy: " @ %ghost);
  if (%ghost != 0)
  {
    check(%ghost.getLastStickyPos() $= "0 0 0", "a ghost's sticky position: " @
          %ghost.getLastStickyPos());
    check(%ghost.getLastStickyNormal() $= "0 0 0", "a ghost's sticky normal");
    %gz = getWord(%ghost.getPosition(), 2);
    check(%gz >= -0.05 && %gz <= 0.05, "the ghost rests too: " @ %ghost.getPosition());
  }
  %spawn = clientOf(Spawn);
  check(%spawn != 0 && %spawn.radius == 100, "the spawn sphere's copy: " @ %spawn);
  %count = WayPointSet.getCount();
  check(%count == 2, "the client's way points: " @ %count);
  for (%i = 0; %i < %count; %i++)
  {
    %wp = WayPointSet.getObject(%i);
    check(%wp != WayA.getId() && %wp != WayB.getId(), "a client copy in the set: " @ %wp);
  }
  %a = clientOf(WayA);
  check(%a != 0 && %a.name $= "Alpha" && %a.team == 2, "WayA's copy: " @ %a.name SPC %a.team);
  %b = clientOf(WayB);
  check(%b != 0 && %b.team == 3, "WayB's copy: " @ %b.team);
  if ($failed $= "")
    echo("RESULT items: ok");
  else
    echo("RESULT items: failed" @ $failed);
}
schedule(2500, 0, finish);
