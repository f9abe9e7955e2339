// The mission's action map on remote 1, pushed over the world's (WorldMap) while the world is
// shown: the Nunchuk stick moves and turns, the D-pad walks and turns, A jumps (trigger 2 while
// walking), ONE mounts the buggy near it, Z gets out of it (trigger 2 while mounted). PLUS, B,
// MINUS and C stay the world's.
function missionInputBuild()
{
  new ActionMap(MissionMap);
  MissionMap.bind(wiimote0, rxaxis, worldStickX);
  MissionMap.bind(wiimote0, ryaxis, worldStickY);
  MissionMap.bind(wiimote0, buttonUp, worldForward);
  MissionMap.bind(wiimote0, buttonDown, worldBackward);
  MissionMap.bind(wiimote0, buttonLeft, worldYawLeft);
  MissionMap.bind(wiimote0, buttonRight, worldYawRight);
  MissionMap.bind(wiimote0, buttonA, worldJump);
  MissionMap.bind(wiimote0, buttonOne, missionMountButton);
  MissionMap.bind(wiimote0, buttonZ, missionDismountButton);
}

function missionMountButton(%down)
{
  if (%down)
    missionMount(WorldPlayer);
}

// One step of trigger 2 on the press and one on the release, as the jump; only while mounted,
// so that Z on foot does not jump.
function missionDismountButton(%down)
{
  if (WorldPlayer.getState() $= "Mounted" || $mvTriggerCount2 % 2)
    $mvTriggerCount2++;
}
