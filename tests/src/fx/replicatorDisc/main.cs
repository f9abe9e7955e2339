// The replicators in the running program over the local connection, on the demo disc's ground
// and crate (world/ground.dts, world/crate.dts and world/ground_grass.png, copied beside this file
// by the build). Every failed check adds its name to $failed; the RESULT lines come last.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// The first object straight down at %x %y among the statics (0x1000000): "id x y z".
function downAt(%x, %y)
{
  %hit = containerRayCast(%x SPC %y SPC 2000, %x SPC %y SPC -2000, 0x1000000);
  return %hit;
}

datablock StaticShapeData(Crate) { shapeFile = "world/crate.dts"; };
new TSStatic(Ground) { shapeName = "world/ground.dts"; position = "0 0 0"; };
%ground = downAt(3, 4);
check(getWord(%ground, 0) == Ground.getId(), "the ground under 3 4: " @ %ground);
$groundZ = getWord(%ground, 3);
%ground = downAt(-6, 2);
$groundZ2 = getWord(%ground, 3);

// All four radii 0: every copy at the replicator's own x, y (the later ones on the earlier).
new fxShapeReplicator(R) { ShapeFile = "world/crate.dts"; ShapeCount = 3; Interactions = true;
  InnerRadiusX = 0; InnerRadiusY = 0; OuterRadiusX = 0; OuterRadiusY = 0; Seed = 5;
  ShapeScaleMin = "0.3 0.3 0.3"; ShapeScaleMax = "0.5 0.5 0.5"; position = "3 4 0"; };
%hit = downAt(3, 4);
%copy = getWord(%hit, 0);
check(%copy.getClassName() $= "fxShapeReplicatedStatic", "the hit at 3 4: " @ %copy.getClassName());
check(getWords(%copy.getTransform(), 0, 1) $= "3 4", "the copy's x y: " @ %copy.getTransform());
// One copy with OffsetZ 2: at the ground's height + 2.
new fxShapeReplicator(Lifted) { ShapeFile = "world/crate.dts"; ShapeCount = 1; OffsetZ = 2;
  InnerRadiusX = 0; InnerRadiusY = 0; OuterRadiusX = 0; OuterRadiusY = 0;
  position = "-6 2 0"; };
%copy = getWord(downAt(-6, 2), 0);
check(%copy.getClassName() $= "fxShapeReplicatedStatic", "the hit at -6 2: " @ %copy.getClassName());
check(mAbs(getWord(%copy.getTransform(), 2) - ($groundZ2 + 2)) < 0.001,
      "the lifted copy's z: " @ %copy.getTransform() @ " over " @ $groundZ2);
// Without Interactions the server keeps none.
new fxShapeReplicator(Quiet) { ShapeFile = "world/crate.dts"; ShapeCount = 2; Interactions = false;
  InnerRadiusX = 0; InnerRadiusY = 0; OuterRadiusX = 0; OuterRadiusY = 0; position = "8 -8 0"; };
check(getWord(downAt(8, -8), 0) == Ground.getId(), "no server copies without Interactions");

// The refusals, each said once with the replicator's name.
R.delete();
new fxShapeReplicator(R) { ShapeFile = "world/crate.dts"; AllowOnTerrain = false;
  AllowOnInteriors = false; AllowOnStatics = false; AllowOnWater = false; position = "20 0 0"; };
R.delete();
new fxShapeReplicator(R) { ShapeFile = "world/nosuch.dts"; position = "20 0 0"; };

// Foliage whose culling resolution is larger than its ring: the two warnings on the client.
new fxFoliageReplicator(Grass) { FoliageFile = "world/ground_grass.png"; FoliageCount = 5;
  CullResolution = 8; InnerRadiusX = 0; InnerRadiusY = 0; OuterRadiusX = 4; OuterRadiusY = 4;
  position = "0 0 0"; };

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
new StaticShape(Eye) { dataBlock = Crate; position = "0 0 -50"; };
LocalClientConnection.setControlObject(Eye);
LocalClientConnection.transmitDataBlocks(1);
LocalClientConnection.activateGhosting();

function started()
{
  %ghost = LocalClientConnection.getGhostID(Lifted);
  %client = ServerConnection.resolveGhostID(%ghost);
  check(%ghost >= 0 && %client != 0, "the replicator's client copy: " @ %client);
  StartClientReplication();
  StartFoliageReplication();
  if ($failed $= "")
    echo("RESULT replicators: ok");
  else
    echo("RESULT replicators: failed" @ $failed);
}
schedule(1500, 0, started);
