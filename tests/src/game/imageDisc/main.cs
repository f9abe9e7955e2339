// Mounted images in the running program: a lamp image (world/lamp.dts, copied beside this file by
// the build) on a static crate over the local GameConnection pair. Every failed check adds its
// name to $failed; the one RESULT line comes last.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

datablock StaticShapeData(Crate) { shapeFile = "world/crate.dts"; maxEnergy = 10; };

datablock ShapeBaseImageData(Lamp)
{
  shapeFile = "world/lamp.dts";
  mountPoint = 0;
  lightType = "WeaponFireLight";
  lightColor = "1 0.8 0.3 1";
  lightTime = 300;
  stateName[0] = "Activate";
  stateTimeoutValue[0] = 0.5;
  stateTransitionOnTimeout[0] = "Ready";
  stateName[1] = "Ready";
  stateTransitionOnTriggerDown[1] = "fire";
  stateName[2] = "Fire";
  stateFire[2] = true;
  stateTimeoutValue[2] = 0.2;
  stateTransitionOnTimeout[2] = "Reload";
  stateScript[2] = "onFire";
  stateSequence[2] = "fire";
  stateSequenceRandomFlash[2] = true;
  stateName[3] = "Reload";
  stateTransitionOnTriggerUp[3] = "Ready";
};

// Holds on to itself: an image change waits for a state that allows it.
datablock ShapeBaseImageData(Sticky)
{
  shapeFile = "world/lamp.dts";
  stateName[0] = "Hold";
  stateAllowImageChange[0] = false;
  stateTimeoutValue[0] = 0.3;
  stateTransitionOnTimeout[0] = "Free";
  stateName[1] = "Free";
};

datablock ShapeBaseImageData(Battery)
{
  shapeFile = "world/lamp.dts";
  usesEnergy = true;
  minEnergy = 2;
  stateName[0] = "On";
};

function Lamp::onFire(%db, %obj, %slot)
{
  if (%obj == Box.getId())
    $fired++;
  else
    $eyeFired++;
}

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");

new StaticShape(Box) { dataBlock = Crate; position = "0 0 0"; };
new StaticShape(Other) { dataBlock = Crate; position = "10 0 0"; };
// The control object: its image triggers follow the moves' triggers 0 and 1.
new StaticShape(Eye) { dataBlock = Crate; position = "-10 0 0"; };
LocalClientConnection.setControlObject(Eye);
LocalClientConnection.transmitDataBlocks(1);
LocalClientConnection.activateGhosting();

function GameConnection::onDataBlocksDone(%this, %sequence)
{
  $blocksDone = 1;
}

function start()
{
  check($blocksDone, "datablocks received");
  check(Box.mountImage(Lamp, 0) == 0, "mountImage answers 0");
  check(Box.getImageState(0) $= "Activate", "Activate after mounting: " @ Box.getImageState(0));
  check(Box.getMountedImage(0) == Lamp.getId(), "getMountedImage");
  check(Box.getImageState(2) $= "", "empty slot state: " @ Box.getImageState(2));
  check(Box.getImageState(7) $= "Error", "bad slot state: " @ Box.getImageState(7));
  check(Box.getSlotTransform(5) $= "0 0 0 1 0 0 0", "bad slot transform: " @ Box.getSlotTransform(5));
  Box.mountImage(Sticky, 4);
  Box.mountImage(Sticky, -1);
  check(!Box.isImageMounted(Sticky), "slots 4 and -1 mount nothing");

  Other.mountImage(Sticky, 1);
  Other.mountImage(Sticky, 3);
  check(Other.getMountSlot(Sticky) == 1, "lowest mount slot: " @ Other.getMountSlot(Sticky));
  Other.mountImage(Lamp, 1);
  check(Other.getPendingImage(1) == Lamp.getId(), "pending while Hold: " @ Other.getPendingImage(1));
  check(Other.getMountedImage(1) == Sticky.getId(), "Sticky stays while Hold");

  Eye.mountImage(Lamp, 0);
  Other.setEnergyLevel(2);
  Other.mountImage(Battery, 2);
  schedule(600, 0, ready);
}

function ready()
{
  check(Box.getImageState(0) $= "Ready", "Ready after 0.6 s: " @ Box.getImageState(0));
  check(Other.getPendingImage(1) == 0, "nothing pending after the change");
  check(Other.getMountedImage(1) == Lamp.getId(), "the pending image mounted");
  check(Other.getImageAmmo(2) == 0, "no ammo at energy exactly minEnergy");
  Other.setImageAmmo(2, 1);
  check(Other.getImageAmmo(2) == 0, "setImageAmmo has no effect on an energy image");

  $client = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Box));
  check($client != 0 && $client != Box.getId(), "the client copy: " @ $client);
  check($client.getImageState(0) $= "Ready", "client Ready: " @ $client.getImageState(0));
  check($client.setImageTrigger(0, 1) == 0, "the client's trigger answers 0");
  // From here on the client copy's entries into Fire are counted against the server's fires.
  $clientFires = 0;
  $clientLast = $client.getImageState(0);
  watchClient();

  check(Box.setImageTrigger(0, 1) == 1, "trigger pressed");
  check(Box.getImageState(0) $= "Fire", "Fire on the trigger: " @ Box.getImageState(0));
  check(Box.isImageFiring(0) == 1, "isImageFiring");
  check($fired == 1, "onFire once: " @ $fired);
  check(Eye.setImageTrigger(0, 1) == 1 && Eye.getImageState(0) $= "Fire", "Eye fires by script");
  schedule(100, 0, clientFires);
}

// Samples the client copy's state every 8 ms (a quarter of a tick; Fire lasts 0.2 s) and counts
// the samples that find it newly in Fire.
function watchClient()
{
  %state = $client.getImageState(0);
  if (%state $= "Fire" && $clientLast !$= "Fire")
    $clientFires++;
  $clientLast = %state;
  $watch = schedule(8, 0, watchClient);
}

function clientFires()
{
  check($client.getImageState(0) $= "Fire", "client Fire: " @ $client.getImageState(0));
  check($clientFires == 1, "the client entered Fire once on the first fire count: " @ $clientFires);
  schedule(400, 0, held);
}

function held()
{
  check(Box.getImageState(0) $= "Reload", "Reload held down: " @ Box.getImageState(0));
  check($fired == 1, "still one onFire: " @ $fired);
  check($client.getImageState(0) $= "Reload", "client Reload: " @ $client.getImageState(0));
  check($clientFires == 1, "held: no second entry into Fire on the client: " @ $clientFires);
  Box.setImageTrigger(0, 0);
  check(Box.getImageState(0) $= "Ready", "Ready released: " @ Box.getImageState(0));
  // The moves' trigger 0 (up) has taken the control object's trigger back.
  check(Eye.getImageState(0) $= "Ready", "the move releases Eye's trigger: " @ Eye.getImageState(0));
  $mvTriggerCount0++;
  schedule(200, 0, released);
}

function released()
{
  check($client.getImageState(0) $= "Ready", "client Ready again: " @ $client.getImageState(0));
  check($eyeFired == 2 && Eye.getImageTrigger(0) == 1, "the move's trigger 0 fires Eye: " @ $eyeFired);
  $mvTriggerCount0++;
  // A second firing: the client copy enters Fire again on the new fire count.
  Box.setImageTrigger(0, 1);
  schedule(100, 0, secondFire);
}

function secondFire()
{
  check($fired == 2, "onFire twice: " @ $fired);
  check($client.getImageState(0) $= "Fire", "client Fire again: " @ $client.getImageState(0));
  check($clientFires == 2, "the client entered Fire once more on the second count: " @ $clientFires);
  schedule(500, 0, secondHeld);
}

// Held down after the second fire: server and client in Reload, still one entry per fire count.
function secondHeld()
{
  cancel($watch);
  check(Box.getImageState(0) $= "Reload", "Reload after the second fire: " @ Box.getImageState(0));
  check($client.getImageState(0) $= "Reload", "client Reload again: " @ $client.getImageState(0));
  check($clientFires == $fired && $fired == 2,
        "client entries into Fire " @ $clientFires @ " for " @ $fired @ " fires");
  if ($failed $= "")
    echo("RESULT images: ok");
  else
    echo("RESULT images: failed" @ $failed);
}
// Once the ghosting has settled.
schedule(500, 0, start);
