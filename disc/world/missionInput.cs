// The world's action map on remote 1 (pushed while the world is shown): the Nunchuk stick moves
// and turns, the D-pad UP and DOWN walk forward and back and LEFT and RIGHT turn, A jumps
// (trigger 2 while walking), ONE mounts the buggy when the player stands near it (elsewhere ONE
// and TWO pitch the player's head), Z gets out of it (trigger 2 while mounted; on foot Z switches
// to the player's camera and back), PLUS starts and ends the tour, MINUS works the lamp's
// trigger, C the building's views and B goes back to the first screen.
function missionInputBuild()
{
  new ActionMap(MissionMap);
  MissionMap.bind(wiimote0, rxaxis, missionStickX);
  MissionMap.bind(wiimote0, ryaxis, worldStickY);
  MissionMap.bind(wiimote0, buttonUp, worldForward);
  MissionMap.bind(wiimote0, buttonDown, worldBackward);
  MissionMap.bind(wiimote0, buttonLeft, worldYawLeft);
  MissionMap.bind(wiimote0, buttonRight, worldYawRight);
  MissionMap.bind(wiimote0, buttonA, worldJump);
  MissionMap.bind(wiimote0, buttonOne, missionOne);
  MissionMap.bind(wiimote0, buttonTwo, worldPitchDown);
  MissionMap.bind(wiimote0, buttonZ, missionZ);
  MissionMap.bind(wiimote0, buttonB, worldBack);
  MissionMap.bind(wiimote0, buttonPlus, worldTour);
  MissionMap.bind(wiimote0, buttonMinus, worldLampTrigger);
  MissionMap.bind(wiimote0, buttonC, worldBuildingView);
}

// Radians of steering at the stick's full sideways push while the player drives the buggy: the
// vehicle takes the move's yaw as its steering angle, not as a turn a tick.
$Mission::steerAngle = 0.5;

function missionStickX(%x)
{
  if (WorldPlayer.getState() !$= "Mounted")
  {
    worldStickX(%x);
    return;
  }
  $mvYawRightSpeed = %x > 0 ? %x * $Mission::steerAngle : 0;
  $mvYawLeftSpeed = %x < 0 ? -%x * $Mission::steerAngle : 0;
}

// A press that mounted the buggy keeps its release from pitching the head.
function missionOne(%down)
{
  if (%down && missionMount(WorldPlayer))
    $Mission::oneMounted = true;
  else if (!%down && $Mission::oneMounted)
    $Mission::oneMounted = false;
  else
    worldPitchUp(%down);
}

// Mounted: one step of trigger 2 on the press and one on the release, as the jump (the player's
// datablock gets "doDismount"). On foot: the player's camera.
function missionZ(%down)
{
  if (WorldPlayer.getState() $= "Mounted" || $mvTriggerCount2 % 2)
    $mvTriggerCount2++;
  else
    worldPlayerCamera(%down);
}
