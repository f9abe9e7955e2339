// Triggers, physical zones and the mission area in the running program, over a local connection
// pair. Every failed check adds its name to $failed; the one RESULT line comes once the mission
// area's ghost has had its update. The refusals' log lines are checked by the test itself
// (KALVO_CONSOLE=stderr).
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// ---- Triggers ----
datablock TriggerData(DiscTriggerData) { tickPeriodMS = 100; };
check(DiscTriggerData.tickPeriodMS == 100, "tickPeriodMS: " @ DiscTriggerData.tickPeriodMS);
new Trigger(DiscTrigger) { dataBlock = DiscTriggerData; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1";
  position = "10 10 0"; scale = "2 2 2"; };
check(isObject(DiscTrigger), "the trigger is added");
%seven = "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 0.0000000 -1.0000000 "
       @ "0.0000000 0.0000000 0.0000000 1.0000000";
check(DiscTrigger.polyhedron $= %seven, "the polyhedron reads back: " @ DiscTrigger.polyhedron);
DiscTrigger.polyhedron = "0 0 0 1 0 0 0 -1 0 0 0";
check(DiscTrigger.polyhedron $= %seven, "eleven numbers change nothing: " @ DiscTrigger.polyhedron);
check(DiscTrigger.getNumObjects() == 0, "no objects: " @ DiscTrigger.getNumObjects());
check(DiscTrigger.getObject(-1) == -1, "getObject(-1): " @ DiscTrigger.getObject(-1));
check(DiscTrigger.getObject(0) == -1, "getObject(0): " @ DiscTrigger.getObject(0));
check((DiscTrigger.getType() & $TypeMasks::TriggerObjectType) != 0, "the trigger type bit");
// The box is x 10..12, y 8..10, z 0..2 in the world: a ray along x through its middle.
%hit = containerRayCast("5 9 1", "15 9 1", $TypeMasks::TriggerObjectType);
check(firstWord(%hit) == DiscTrigger.getId(), "the ray meets the trigger: " @ %hit);
check(getWords(%hit, 1, 3) $= "10 9 1", "where the ray enters: " @ %hit);
%miss = containerRayCast("5 20 1", "15 20 1", $TypeMasks::TriggerObjectType);
check(%miss $= "0", "a ray beside the box: " @ %miss);
new Trigger(NoData) { polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
check(!isObject(NoData), "a trigger without a datablock is not added");

// ---- Physical zones ----
new PhysicalZone(DiscZone) { polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; gravityMod = 50;
  appliedForce = "0 50000 -50000"; velocityMod = -40; };
check(isObject(DiscZone), "the zone is added");
check(DiscZone.gravityMod == 40, "gravityMod clamped: " @ DiscZone.gravityMod);
check(DiscZone.appliedForce $= "0 40000 -40000", "appliedForce clamped: " @ DiscZone.appliedForce);
check(DiscZone.velocityMod == -40, "velocityMod at its bound: " @ DiscZone.velocityMod);
check((DiscZone.getType() & $TypeMasks::PhysicalZoneObjectType) != 0, "the zone type bit");
DiscZone.deactivate();
DiscZone.activate();

// ---- The mission area ----
new MissionArea(MissionArea) {};
check(isObject(MissionArea), "the mission area is added");
check(MissionArea.getArea() $= "768 768 512 512", "the first area: " @ MissionArea.getArea());
check(MissionArea.flightCeiling == 2000 && MissionArea.flightCeilingRange == 50,
      "the ceiling: " @ MissionArea.flightCeiling SPC MissionArea.flightCeilingRange);
MissionArea.setArea(0, 0, 100, 200);
check(MissionArea.getArea() $= "0 0 100 200", "after setArea: " @ MissionArea.getArea());
new MissionArea(SecondArea) {};
check(!isObject(SecondArea), "a second mission area is refused");
check(MissionArea.getArea() $= "0 0 100 200", "the first stays: " @ MissionArea.getArea());

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
LocalClientConnection.activateGhosting();

function ghosts()
{
  %area = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(MissionArea));
  check(%area != 0 && %area != MissionArea.getId(), "the area's client copy: " @ %area);
  if (%area != 0)
  {
    check(%area.getArea() $= "0 0 100 200", "the copy's area: " @ %area.getArea());
    check(%area.flightCeiling == 2000, "the copy's ceiling: " @ %area.flightCeiling);
    %area.setArea(1, 2, 3, 4);
    check(%area.getArea() $= "0 0 100 200", "a client copy refuses setArea: " @ %area.getArea());
  }
  %zone = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(DiscZone));
  check(%zone != 0 && %zone != DiscZone.getId(), "the zone's client copy: " @ %zone);
  if (%zone != 0)
  {
    check(%zone.gravityMod == 40 && %zone.appliedForce $= "0 40000 -40000",
          "the copy's settings: " @ %zone.gravityMod SPC %zone.appliedForce);
    check(%zone.polyhedron $= DiscZone.polyhedron, "the copy's volume: " @ %zone.polyhedron);
  }
  check(LocalClientConnection.getGhostID(DiscTrigger) == -1, "no trigger ghost outside the editor");
  if ($failed $= "")
    echo("RESULT mission: ok");
  else
    echo("RESULT mission: failed" @ $failed);
}
schedule(500, 0, ghosts);
