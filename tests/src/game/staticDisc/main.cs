// Static three-space objects and the shadow detail level in the running program, on the demo
// disc's ground and crate (world/ground.dts, world/crate.dts, copied beside this file by the
// build). Every failed check adds its name to $failed; the one RESULT line comes last.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

datablock StaticShapeData(Crate) { shapeFile = "world/crate.dts"; };

new TSStatic(Ground) { shapeName = "world/ground.dts"; position = "5000 5000 0";
  receiveShadows = true; };
check(isObject(Ground), "the ground is added");
check((Ground.getType() & 0x15000001) == 0x15000001, "type bits 0, 24, 26, 28: " @ Ground.getType());
new TSStatic(Nameless) {};
check(!isObject(Nameless), "a static without shapeName is not added");
new TSStatic(Missing) { shapeName = "world/nosuch.dts"; };
check(!isObject(Missing), "a static naming a missing file is not added");
new TSStatic(Outside) { shapeName = "../world/ground.dts"; };
check(!isObject(Outside), "a static naming a path outside the disc is not added");

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
// The control object at the origin; a crate as far away as the ground is out of its scope.
new StaticShape(Eye) { dataBlock = Crate; position = "0 0 0"; };
new StaticShape(FarCrate) { dataBlock = Crate; position = "5000 5000 0"; };
LocalClientConnection.setControlObject(Eye);
LocalClientConnection.transmitDataBlocks(1);
LocalClientConnection.activateGhosting();

// The global shadow detail: clamped to 0 .. 1 and mirrored in $pref::Shadows; a change below
// 0.001 changes nothing.
setShadowDetailLevel(-1);
check($pref::Shadows $= "0", "setShadowDetailLevel(-1): " @ $pref::Shadows);
setShadowDetailLevel(2);
check($pref::Shadows == 1, "setShadowDetailLevel(2): " @ $pref::Shadows);
$pref::Shadows = "marker";
setShadowDetailLevel(0.9995);
check($pref::Shadows $= "marker", "a change below 0.001: " @ $pref::Shadows);
setShadowDetailLevel(0.5);
check($pref::Shadows == 0.5, "setShadowDetailLevel(0.5): " @ $pref::Shadows);
setShadowDetailLevel(1);

function ghosts()
{
  %ghost = LocalClientConnection.getGhostID(Ground);
  %client = ServerConnection.resolveGhostID(%ghost);
  check(%ghost >= 0 && %client != 0 && %client != Ground.getId(), "the ground's client copy: " @ %client);
  if (%client != 0)
  {
    check(%client.getClassName() $= "TSStatic", "the copy is a TSStatic: " @ %client.getClassName());
    check(%client.shapeName $= "world/ground.dts", "the copy's shape name: " @ %client.shapeName);
    check(getWords(%client.getTransform(), 0, 2) $= "5000 5000 0",
          "the copy's position: " @ %client.getTransform());
    check(%client.receiveShadows == 1, "the copy receives shadows");
  }
  check(LocalClientConnection.getGhostID(FarCrate) == -1, "the far crate is out of scope");
  if ($failed $= "")
    echo("RESULT statics: ok");
  else
    echo("RESULT statics: failed" @ $failed);
}
schedule(1500, 0, ghosts);
