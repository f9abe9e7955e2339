// Computer-driven input in the running program, on the demo ground (40 x 40, its top at z = 0):
// an AI connection's arguments and move fields, a player that an AI connection drives along +y,
// AI players walking to a destination and at a clamped speed, and an AI wheeled vehicle (the
// demo buggy) driving to a destination 20 units ahead. Every failed check adds its
// name to $failed; the one RESULT line comes at the end.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

function onDeviceConnected(%device) {}

datablock PlayerData(DriveData)
{
  shapeFile = "world/player.dts";
  mass = 9;
  maxForwardSpeed = 10;
};
datablock PlayerData(GuideData : DriveData) { mass = 9; };
new TSStatic(Ground) { shapeName = "world/ground.dts"; };

// ---- The AI connection ----
function AIConnection::onConnect(%this, %a1, %a2, %a3, %a4, %a5, %a6, %a7, %a8, %a9, %a10,
                                 %a11, %a12, %a13, %a14, %a15, %a16, %a17, %a18, %a19)
{
  $connected = %this;
  %all = %a1;
  for (%i = 2; %i <= 19; %i++)
    %all = %all SPC %a[%i];
  echo("AIConnection::onConnect " @ %all);
}

%conn = aiConnect("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
                  "q", "r", "s");
check(%conn == $connected && %conn.getGroup() == ClientGroup.getId(), "aiConnect's connection");
check(%conn.isAIControlled(), "AI controlled");
check(%conn.getAddress() $= "ai:local", "address " @ %conn.getAddress());
%conn.setMove("YAW", -1.5707963);
check(%conn.getMove("yaw") $= "4.71239", "yaw wraps up: " @ %conn.getMove("yaw"));
%conn.setMove("yaw", 10);
check(%conn.getMove("yaw") $= "3.14159", "yaw clamped: " @ %conn.getMove("yaw"));
%conn.setMove("x", 2);
check(%conn.getMove("x") $= "1", "x clamped: " @ %conn.getMove("x"));
%conn.setMove("yaw", 0);
%conn.setMove("x", 0);
%conn.setTrigger(6, 1);
check(%conn.getTrigger(6) == 0, "trigger 6 ignored");

new Player(Driven) { dataBlock = DriveData; position = "-10 -18 0"; };
%conn.setControlObject(Driven);

// ---- AI players ----
$reached = 0;
function GuideData::onReachDestination(%db, %obj)
{
  $reached++;
  $reachedAt = getSimTime();
}
new AIPlayer(Guide) { dataBlock = GuideData; position = "0 0 0"; };
Guide.setMoveDestination("0 10 0");
$guideStart = getSimTime();
// A speed of 2 walks as fast as 1: the speed is clamped.
new AIPlayer(Runner) { dataBlock = DriveData; position = "10 -18 0"; };
Runner.setMoveSpeed(2);
Runner.setMoveDestination("10 18 0", false);
Runner.setAimObject(Guide);
Runner.clearAim();
check(Runner.getAimObject() == -1, "no aim object after clearAim");

// ---- An AI wheeled vehicle ----
datablock WheeledVehicleTire(CarTire) { shapeFile = "world/tire.dts"; staticFriction = 1;
  kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 800; longitudinalForce = 6000;
  longitudinalDamping = 800; };
datablock WheeledVehicleSpring(CarSpring) { length = 0.5; force = 3000; damping = 500;
  antiSwayForce = 100; };
// The AI only lets the throttle go on arrival: a strong engine brake stops the car after it.
datablock WheeledVehicleData(CarData) { shapeFile = "world/buggy.dts"; mass = 200;
  maxSteeringAngle = 0.6; engineTorque = 300; engineBrake = 2000; brakeTorque = 2000;
  maxWheelSpeed = 30; };
$carReached = 0;
function CarData::onReachDestination(%db, %obj)
{
  $carReached++;
  $carReachedAt = getSimTime();
}
function CarData::onMoveStuck(%db, %obj)
{
  check(false, "the car stuck at " @ %obj.getPosition());
}
new AIWheeledVehicle(Car) { dataBlock = CarData; position = "15 -12 1.33"; };
for (%i = 0; %i < Car.getWheelCount(); %i++) {
  Car.setWheelTire(%i, CarTire);
  Car.setWheelSpring(%i, CarSpring);
  Car.setWheelPowered(%i, %i >= 2);
}
check(Car.getMoveDestination() $= "0.000000 0.000000 0.000000",
      "no destination yet: " @ Car.getMoveDestination());
// At half speed and with a square of half-width 1 the car rolls to rest inside it.
Car.setMoveSpeed(0.5);
Car.setMoveTolerance(1);
Car.setMoveDestination("15 8");
check(Car.getMoveDestination() $= "15.000000 8.000000 0.000000",
      "the car's destination: " @ Car.getMoveDestination());

// The driven player reaches its top speed within a few ticks; from then on it covers
// maxForwardSpeed for every second it runs.
function drive()
{
  $conn.setMove("y", 1);
  schedule(500, 0, driveFrom);
}
function driveFrom()
{
  $driveY = getWord(Driven.getPosition(), 1);
  $driveT = getSimTime();
  schedule(1000, 0, driveTo);
}
function driveTo()
{
  %ran = (getSimTime() - $driveT) / 1000;
  %moved = getWord(Driven.getPosition(), 1) - $driveY;
  check(mAbs(%moved - DriveData.maxForwardSpeed * %ran) < 0.1,
        "driven 1 s: " @ %moved @ " in " @ %ran @ " s");
  %v = Runner.getVelocity();
  check(mAbs(VectorLen(%v) - DriveData.maxForwardSpeed) < 0.05, "runner at speed 1: " @ %v);
  schedule(1500, 0, finish);
}
$conn = %conn;
schedule(100, 0, drive);

function finish()
{
  check($reached == 1, "reached once: " @ $reached);
  check($reachedAt - $guideStart <= 3000, "within 3 s: " @ ($reachedAt - $guideStart));
  %eye = Guide.getEyePoint();
  check(mAbs(getWord(%eye, 0)) < 0.25 && mAbs(getWord(%eye, 1) - 10) < 0.25, "at the marker: " @ %eye);
  check(VectorLen(Guide.getVelocity()) < 0.01, "the guide stands: " @ Guide.getVelocity());
  check(Guide.getMoveDestination() $= "0 10 0", "destination " @ Guide.getMoveDestination());
  carWait();
}

// The car arrives after some seconds; once it has, it must come to rest inside the square.
function carWait()
{
  if ($carReached == 0 && getSimTime() < 20000) {
    schedule(500, 0, carWait);
    return;
  }
  check($carReached == 1, "the car reached once: " @ $carReached);
  schedule(2000, 0, carStopped);
}
function carStopped()
{
  check($carReached == 1, "the car reached once, then stopped: " @ $carReached);
  %p = Car.getPosition();
  check(mAbs(getWord(%p, 0) - 15) < 1 && mAbs(getWord(%p, 1) - 8) < 1,
        "the car inside the square: " @ %p);
  check(VectorLen(Car.getVelocity()) < 0.1, "the car stands: " @ Car.getVelocity());
  if ($failed $= "")
    echo("RESULT ai: ok");
  else
    echo("RESULT ai: failed" @ $failed);
}
