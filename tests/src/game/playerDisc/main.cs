// The player in the running program: a PlayerData on the demo disc's player shape
// (world/player.dts, copied beside this file by the build) and a Player on a local server and
// client pair. Every failed check adds its name to $failed; the one RESULT line comes once the
// client has the player's ghost.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// Out-of-range values, read back as preload leaves them: the recover delay is cut to its 7 bits
// (with its message), the pickup radius to twice the box's width, the jump speeds and energy
// put in order.
datablock PlayerData(TestPlayerData)
{
  shapeFile = "world/player.dts";
  recoverDelay = 200;
  jumpDelay = 127;
  pickupRadius = 5;
  minJumpSpeed = 500;
  maxJumpSpeed = 400;
  jumpEnergyDrain = 10;
  minJumpEnergy = 5;
};
check(isObject(TestPlayerData), "the datablock preloads");
check(TestPlayerData.recoverDelay == 127, "recoverDelay: " @ TestPlayerData.recoverDelay);
check(TestPlayerData.jumpDelay == 127, "jumpDelay: " @ TestPlayerData.jumpDelay);
check(TestPlayerData.pickupRadius == 2, "pickupRadius: " @ TestPlayerData.pickupRadius);
check(TestPlayerData.maxJumpSpeed $= "500.1", "maxJumpSpeed: " @ TestPlayerData.maxJumpSpeed);
check(TestPlayerData.minJumpEnergy == 10, "minJumpEnergy: " @ TestPlayerData.minJumpEnergy);

check($Player::minWarpTicks == 0.5, "minWarpTicks: " @ $Player::minWarpTicks);
check($Player::maxWarpTicks == 3, "maxWarpTicks: " @ $Player::maxWarpTicks);
check($Player::maxPredictionTicks == 30, "maxPredictionTicks: " @ $Player::maxPredictionTicks);
check($pref::Player::renderMyPlayer == 1, "renderMyPlayer: " @ $pref::Player::renderMyPlayer);
check($pref::Player::renderMyItems == 1, "renderMyItems: " @ $pref::Player::renderMyItems);

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "the local connection");

new Player(Walker) { dataBlock = TestPlayerData; position = "3 4 0"; };
new Player(Other) { dataBlock = TestPlayerData; position = "-3 4 0"; };
check(Walker.getState() $= "Move", "state: " @ Walker.getState());

// 0.55 of the 2.3 high box is still the legs; x > 0 and y >= 0 the front right.
%legs = Walker.getDamageLocation("3.2 4 1.265");
check(%legs $= "legs front_right", "at 0.55 x h: " @ %legs);
%torso = Walker.getDamageLocation("2.8 3.9 1.27");
check(%torso $= "torso back_left", "just above: " @ %torso);
%head = Walker.getDamageLocation("3.1 4.1 2.2");
check(%head $= "head middle_middle", "head: " @ %head);

check(Walker.getControlObject() $= "0", "no control object: " @ Walker.getControlObject());
check(Walker.setControlObject(12345) == 0, "a missing object");
check(Walker.getControlObject() $= "0", "still none: " @ Walker.getControlObject());
check(Walker.setControlObject(Other) == 1, "another player");
check(Walker.getControlObject() == Other.getId(), "controls the other player");
check(Walker.setControlObject(Walker) == 1 && Walker.getControlObject() $= "0",
      "itself clears: " @ Walker.getControlObject());
Walker.setControlObject(Other);
Walker.clearControlObject();
check(Walker.getControlObject() $= "0", "clearControlObject");

// Actions by name from index 1 on, ignoring case: "root" (action 0) never matches. The arm
// thread plays the look action from the start, so "look" counts only after another pose.
check(Walker.setActionThread("root") == 0, "setActionThread root");
check(Walker.setActionThread("RUN") == 1, "setActionThread RUN");
check(Walker.setActionThread("look", 1, 0) == 1, "setActionThread look held");
check(Walker.setActionThread("nosuch") == 0, "setActionThread nosuch");
check(Walker.setArmThread("look") == 0, "setArmThread look while playing it");
check(Walker.setArmThread("death1") == 1, "setArmThread death1");
check(Walker.setArmThread("look") == 1, "setArmThread look");
check(Walker.setArmThread("nosuch") == 0, "setArmThread nosuch");

// The eye: the shape's "eye" node, 0.1 ahead and 2.1 up, at the player's place.
new Player(Eyed) { dataBlock = TestPlayerData; position = "0 0 0"; };
%eye = getWords(Eyed.getEyeTransform(), 0, 2);
check(VectorDist(%eye, "0 0.1 2.1") < 0.001, "the eye: " @ %eye);
Eyed.delete();

// A script action started with wait ends once on the server; a held one never does.
$animationDone[Actor] = 0;
$animationDone[Holder] = 0;
function PlayerData::animationDone(%data, %obj)
{
  echo("PlayerData::animationDone " @ %obj.getName());
  $animationDone[%obj.getName()]++;
}
new Player(Actor) { dataBlock = TestPlayerData; position = "0 10 0"; };
new Player(Holder) { dataBlock = TestPlayerData; position = "0 -10 0"; };
check(Actor.setActionThread("look") == 1, "Actor look");
check(Holder.setActionThread("death1", 1) == 1, "Holder death1 held");

// The other player is the client's control object: the walker is in its scope.
LocalClientConnection.setControlObject(Other);
LocalClientConnection.activateGhosting();

function clientOf(%obj)
{
  return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%obj));
}

function afterGhosting()
{
  %ghost = clientOf(Walker);
  check(%ghost > 0 && %ghost != Walker.getId() && %ghost.getClassName() $= "Player",
        "the client's ghost: " @ %ghost);
  check(%ghost.getDataBlock() == TestPlayerData.getId(), "the ghost's datablock");
  // Without ground under it the walker falls: its x and y are the placement's.
  check(VectorDist(getWords(%ghost.getPosition(), 0, 1) SPC "0", "3 4 0") < 0.001,
        "the ghost's place: " @ %ghost.getPosition());
  Walker.setDamageState("Disabled");
  check(Walker.getState() $= "Dead", "disabled: " @ Walker.getState());
  schedule(1500, 0, afterActions);
}

// The look sequence lasts one second: the actor's action ended by now, the holder's never.
function afterActions()
{
  check($animationDone[Actor] == 1, "animationDone of the waited action: " @ $animationDone[Actor]);
  check($animationDone[Holder] == 0, "animationDone of the held action: " @ $animationDone[Holder]);
  if ($failed $= "")
    echo("RESULT player: ok");
  else
    echo("RESULT player: failed" @ $failed);
}
schedule(500, 0, afterGhosting);
