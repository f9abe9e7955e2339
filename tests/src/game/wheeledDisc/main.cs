// A wheeled vehicle in the running program on the demo ground, over a local connection pair: the
// datablocks' hub count and tire radius, the script methods' refusals, a buggy dropped from one
// unit up settling on its springs, driven by the connection's throttle and stopped by trigger 2,
// and a DRUV vehicle answering through the wheeled vehicle's methods. Every failed check adds
// its name to $failed; the one RESULT line comes at the end. The warnings are checked by
// check.sh (KALVO_CONSOLE=stderr).
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

datablock WheeledVehicleTire(DiscTire) { shapeFile = "world/tire.dts"; radius = 1.0;
  staticFriction = 1; kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 800;
  longitudinalForce = 6000; longitudinalDamping = 800; };
datablock WheeledVehicleSpring(DiscSpring) { length = 0.5; force = 3000; damping = 500;
  antiSwayForce = 100; };
datablock WheeledVehicleData(DiscBuggy) { shapeFile = "world/buggy.dts"; mass = 200;
  maxSteeringAngle = 0.6; engineTorque = 300; engineBrake = 100; brakeTorque = 2000;
  maxWheelSpeed = 30; };
datablock DRUVVehicleData(DiscDruv) { shapeFile = "world/buggy.dts"; mass = 200;
  maxSteeringAngle = 0.6; engineTorque = 300; engineBrake = 100; brakeTorque = 2000;
  maxWheelSpeed = 30; };
check(DiscTire.radius == 0.4, "the tire's radius from its shape: " @ DiscTire.radius);

new TSStatic(Ground) { shapeName = "world/ground.dts"; };
new WheeledVehicle(Buggy) { dataBlock = DiscBuggy; position = "0 0 1.33"; };
check(Buggy.getWheelCount() == 4, "wheel count: " @ Buggy.getWheelCount());
check(Buggy.setWheelTire(4, DiscTire) == 0, "wheel 4");
check(Buggy.setWheelTire(0, NoSuchTire) == 0, "no such tire");
check(Buggy.setWheelSteering(0, 2.5) == 1, "steering 2.5");
for (%i = 0; %i < 4; %i++) {
  check(Buggy.setWheelTire(%i, DiscTire) == 1, "tire " @ %i);
  check(Buggy.setWheelSpring(%i, DiscSpring) == 1, "spring " @ %i);
  check(Buggy.setWheelPowered(%i, %i >= 2) == 1, "powered " @ %i);
}
new DRUVVehicle(Druv) { dataBlock = DiscDruv; position = "10 0 1.33"; };
check(Druv.getWheelCount() == 4, "the DRUV's wheel count: " @ Druv.getWheelCount());
check(Druv.getClassName() $= "DRUVVehicle", "the DRUV's class: " @ Druv.getClassName());

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
LocalClientConnection.activateGhosting();
LocalClientConnection.setControlObject(Buggy);

function settled()
{
  %v = Buggy.getVelocity();
  check(mAbs(getWord(%v, 2)) < 0.01, "settled: " @ %v);
  %z = getWord(Buggy.getPosition(), 2);
  check(%z > 0 && %z < 0.5, "on its springs: " @ %z);
  $startY = getWord(Buggy.getPosition(), 1);
  $mvForwardAction = 1;
  schedule(3000, 0, driven);
}
function driven()
{
  %speed = VectorLen(Buggy.getVelocity());
  check(getWord(Buggy.getPosition(), 1) > $startY + 1, "forward: " @ Buggy.getPosition());
  check(%speed > 1 && %speed < DiscBuggy.maxWheelSpeed, "speed: " @ %speed);
  $mvTriggerCount2++;
  schedule(3000, 0, braked);
}
function braked()
{
  %speed = VectorLen(Buggy.getVelocity());
  check(%speed < 0.1, "stopped: " @ %speed);
  if ($failed $= "")
    echo("RESULT wheeled vehicles: ok");
  else
    echo("RESULT wheeled vehicles: failed" @ $failed);
}
schedule(2000, 0, settled);
