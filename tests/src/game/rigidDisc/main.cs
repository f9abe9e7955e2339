// Rigid shapes in the running program on the demo ground, over a local connection pair: the
// datablock's repairs, a crate dropped from z = 5 that lands once with an impact and rests, one
// whose landing stays below its impact speed, one frozen in mid-fall for a second, reset, and
// the client copy of the resting crate. Every failed check adds its name to $failed; the one
// RESULT line comes at the end. The warnings are checked by check.sh (KALVO_CONSOLE=stderr).
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// ---- The datablock's repairs ----
datablock RigidShapeData(Repaired) { shapeFile = "world/crate.dts"; dragForce = 0; vertFactor = 2;
  massCenter = "1 2 3"; };
check(Repaired.dragForce == 0.01, "dragForce: " @ Repaired.dragForce);
check(Repaired.vertFactor == 1, "vertFactor: " @ Repaired.vertFactor);
check(Repaired.massCenter $= "0 0 0", "massCenter: " @ Repaired.massCenter);

// ---- The crates ----
datablock RigidShapeData(DiscCrate) { shapeFile = "world/crate.dts"; mass = 10;
  bodyRestitution = 0.3; bodyFriction = 0.5; dragForce = 0.02; minImpactSpeed = 5; };
datablock RigidShapeData(SoftCrate : DiscCrate) { minImpactSpeed = 100; };
datablock RigidShapeData(FrozenCrate : DiscCrate) { minImpactSpeed = 1000; };
function DiscCrate::onImpact(%db, %obj, %other, %vec, %len)
{
  $impacts++;
  check(%len > 5, "the impact's speed: " @ %len);
}
function SoftCrate::onImpact(%db, %obj, %other, %vec, %len)
{
  $softImpacts++;
}
$impacts = 0;
$softImpacts = 0;
new TSStatic(Ground) { shapeName = "world/ground.dts"; };
new RigidShape(Crate) { dataBlock = DiscCrate; position = "0 0 5"; };
new RigidShape(Soft) { dataBlock = SoftCrate; position = "6 0 5"; };
new RigidShape(Frozen) { dataBlock = FrozenCrate; position = "-6 0 15"; };
Crate.setScopeAlways();

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
LocalClientConnection.activateGhosting();

function freeze()
{
  Frozen.freezeSim(1);
  $frozenAt = Frozen.getPosition();
  $frozenVelocity = Frozen.getVelocity();
  check(getWord($frozenVelocity, 2) < -1, "falling when frozen: " @ $frozenVelocity);
  schedule(1000, 0, thaw);
}
function thaw()
{
  check(Frozen.getPosition() $= $frozenAt, "held in place: " @ Frozen.getPosition() @ " from "
        @ $frozenAt);
  check(Frozen.getVelocity() $= $frozenVelocity, "velocity kept: " @ Frozen.getVelocity());
  Frozen.freezeSim(0);
  schedule(100, 0, fellOn);
}
function fellOn()
{
  check(getWord(Frozen.getPosition(), 2) < getWord($frozenAt, 2), "falls on: "
        @ Frozen.getPosition());
}
function finish()
{
  %v = Crate.getVelocity();
  check(VectorLen(%v) < 0.01, "at rest: " @ %v);
  check(mAbs(getWord(Crate.getPosition(), 2)) <= 0.1, "on the ground: " @ Crate.getPosition());
  check($impacts == 1, "impacts: " @ $impacts);
  check($softImpacts == 0, "soft impacts: " @ $softImpacts);
  %copy = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Crate));
  check(%copy != 0 && %copy != Crate.getId(), "the crate's client copy: " @ %copy);
  if (%copy != 0)
    check(VectorLen(VectorSub(%copy.getPosition(), Crate.getPosition())) <= 0.01,
          "the copy's position: " @ %copy.getPosition() @ " against " @ Crate.getPosition());
  Soft.reset();
  check(Soft.getVelocity() $= "0 0 0", "reset: " @ Soft.getVelocity());
  if ($failed $= "")
    echo("RESULT rigid shapes: ok");
  else
    echo("RESULT rigid shapes: failed" @ $failed);
}
schedule(300, 0, freeze);
schedule(3500, 0, finish);
