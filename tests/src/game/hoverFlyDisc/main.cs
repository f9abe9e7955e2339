// Hover and flying vehicles in the running program over a flat terrain 10 units up, on the
// hovercraft shape, over a local connection pair: a flying vehicle without drag falling from
// z = 100 in open air at a tenth of its weight, one with the default drag, the create height
// switched on and the ghost following the falling vehicle, and a hover vehicle with the default
// datablock (the repaired dragForce) staying finite on the terrain. Every failed check adds its
// name to $failed; the one RESULT line comes at the end. The warning is checked by check.sh.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

new TerrainBlock(Terrain) { terrainFile = "world/flat.ter"; squareSize = 8; };
datablock FlyingVehicleData(Flyer) { shapeFile = "world/hovercraft.dts"; };
datablock FlyingVehicleData(Glider) { shapeFile = "world/hovercraft.dts"; drag = 0; };
datablock HoverVehicleData(Skimmer) { shapeFile = "world/hovercraft.dts"; };
check(mAbs(Flyer.maxSteeringAngle - 3.1415927) < 0.0001, "maxSteeringAngle: " @ Flyer.maxSteeringAngle);

new FlyingVehicle(Plane) { dataBlock = Glider; position = "0 0 100"; };
new FlyingVehicle(Dragged) { dataBlock = Flyer; position = "40 0 100"; };
new HoverVehicle(Hover) { dataBlock = Skimmer; position = "-40 0 12"; };
Plane.setScopeAlways();
Hover.setScopeAlways();
Plane.useCreateHeight(1);
$start = getSimTime();

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
LocalClientConnection.activateGhosting();

function falling()
{
  %t = (getSimTime() - $start) / 1000;
  check(%t >= 0.99 && %t <= 1.01, "one second: " @ %t);
  // No drag: gravity -20 less the hover jet's 90 % of the weight.
  %vz = getWord(Plane.getVelocity(), 2);
  check(mAbs(%vz + 2 * %t) <= 0.05, "the glider's vertical speed: " @ %vz);
  // The default drag of 0.7 on a mass of 1: v = -(2 / 0.7) (1 - e^(-0.7 t)).
  %want = -(2 / 0.7) * (1 - mPow(2.718281828, -0.7 * %t));
  %vz = getWord(Dragged.getVelocity(), 2);
  check(mAbs(%vz - %want) <= 0.05, "the dragged vertical speed: " @ %vz @ " for " @ %want);
  %copy = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Plane));
  check(%copy != 0 && %copy != Plane.getId(), "the glider's client copy: " @ %copy);
  if (%copy != 0)
    check(VectorLen(VectorSub(%copy.getPosition(), Plane.getPosition())) <= 0.5,
          "the copy's position: " @ %copy.getPosition() @ " against " @ Plane.getPosition());
}
function finish()
{
  %p = Hover.getPosition();
  check(strstr(%p, "nan") == -1 && strstr(%p, "inf") == -1, "the hover's position: " @ %p);
  check(getWord(%p, 2) > 9 && getWord(%p, 2) < 14, "the hover over the terrain: " @ %p);
  %copy = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Hover));
  check(%copy != 0 && %copy != Hover.getId(), "the hover's client copy: " @ %copy);
  if ($failed $= "")
    echo("RESULT hover and flying vehicles: ok");
  else
    echo("RESULT hover and flying vehicles: failed" @ $failed);
}
schedule(1000, 0, falling);
schedule(2000, 0, finish);
