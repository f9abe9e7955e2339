// Vehicle datablocks and a vehicle blocker in the running program, over a local connection pair.
// Every failed check adds its name to $failed; the one RESULT line comes once the blocker's ghost
// has had its update. The refusals' log lines are checked by check.sh (KALVO_CONSOLE=stderr).
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// ---- Datablocks ----
datablock VehicleData(DiscVehicle) { mass = 200; integration = 4; maxSteeringAngle = 0.5; };
check(isObject(DiscVehicle), "the datablock is added");
check(DiscVehicle.integration == 4, "integration: " @ DiscVehicle.integration);
check(DiscVehicle.bodyRestitution == 1 && DiscVehicle.bodyFriction == 0,
      "body defaults: " @ DiscVehicle.bodyRestitution SPC DiscVehicle.bodyFriction);
check(DiscVehicle.drag == 0.7 && DiscVehicle.density == 4, "changed inherited defaults: "
      @ DiscVehicle.drag SPC DiscVehicle.density);
datablock VehicleData(NegativeSteps) { mass = 10; integration = -3; };
check(isObject(NegativeSteps) && NegativeSteps.integration == 0,
      "a negative integration is clamped: " @ NegativeSteps.integration);
datablock VehicleData(NoMass) { mass = 0; };
check(!isObject(NoMass), "a zero mass is refused");

// ---- The vehicle blocker ----
new VehicleBlocker(DiscBlocker) { dimensions = "2 3 4"; position = "10 0 0"; };
check(isObject(DiscBlocker), "the blocker is added");
check(DiscBlocker.getObjectBox() $= "-2 -3 0 2 3 4", "object box: " @ DiscBlocker.getObjectBox());
check(DiscBlocker.getWorldBox() $= "8 -3 0 12 3 4", "world box: " @ DiscBlocker.getWorldBox());
check(DiscBlocker.getType() == $TypeMasks::VehicleBlockerObjectType,
      "the type is the blocker bit alone: " @ DiscBlocker.getType());

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
LocalClientConnection.activateGhosting();

function ghosts()
{
  %copy = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(DiscBlocker));
  check(%copy != 0 && %copy != DiscBlocker.getId(), "the blocker's client copy: " @ %copy);
  if (%copy != 0)
  {
    check(%copy.getObjectBox() $= "-2 -3 0 2 3 4", "copy's object box: " @ %copy.getObjectBox());
    check(%copy.getWorldBox() $= "8 -3 0 12 3 4", "copy's world box: " @ %copy.getWorldBox());
    check(%copy.getType() == $TypeMasks::VehicleBlockerObjectType, "copy's type: " @ %copy.getType());
  }
  if ($failed $= "")
    echo("RESULT vehicles: ok");
  else
    echo("RESULT vehicles: failed" @ $failed);
}
schedule(500, 0, ghosts);
