// The game connection in the running program: a local server and client of GameConnection on
// the demo disc's crate shape (world/crate.dts, copied beside this file by the build). Every
// failed check adds its name to $failed; the one RESULT line comes after the trigger checks.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// Exactly 40 datablocks: the transmission's total is the datablock group's size.
for (%i = 0; %i < 40; %i++)
  eval("datablock StaticShapeData(Crate" @ %i @ ") { shapeFile = \"world/crate.dts\"; };");
check(DataBlockGroup.getCount() == 40, "40 datablocks: " @ DataBlockGroup.getCount());

function GameConnection::onConnectRequest(%client, %address, %a0, %a1)
{
  $requestAddress = %address;
  if (%a0 $= "refuse")
    return "NO_ROOM";
  return "";
}

function GameConnection::onConnect(%client, %a0, %a1)
{
  $connectArgs = %a0 @ "," @ %a1;
}

function GameConnection::onConnectionAccepted(%this)
{
  $accepted++;
}

function onDataBlockObjectReceived(%index, %total)
{
  if (%index != $received || %total != 40)
    $badReceive = $badReceive @ " " @ %index @ "/" @ %total;
  $received++;
}

function GameConnection::onDataBlocksDone(%this, %sequence)
{
  $doneCount++;
  $doneSequence = %sequence;
}

function GameConnection::initialControlSet(%this)
{
  $initialControl++;
}

function Crate0::onTrigger(%db, %obj, %index, %value)
{
  $triggers = $triggers @ "[" @ %index @ " " @ %value @ "]";
}

// A join password that differs from the server's.
$Pref::Server::Password = "secret";
new GameConnection(Refused);
Refused.setJoinPassword("wrong");
check(Refused.connectLocal() $= "CHR_PASSWORD", "wrong password refused");
check(!isObject(Refused), "a refused connection is gone");

// The script's own reason.
new GameConnection(Refused);
Refused.setJoinPassword("secret");
Refused.setConnectArgs("refuse");
check(Refused.connectLocal() $= "NO_ROOM", "the script's reason");

new GameConnection(ServerConnection);
ServerConnection.setJoinPassword("secret");
ServerConnection.setConnectArgs("alpha", "beta");
check(ServerConnection.connectLocal() $= "", "accepted");
check($requestAddress $= "local", "request address: " @ $requestAddress);
check($connectArgs $= "alpha,beta", "onConnect arguments: " @ $connectArgs);
check($accepted == 1, "onConnectionAccepted");
check(GameConnection::getServerConnection() == ServerConnection.getId(),
      "getServerConnection: " @ GameConnection::getServerConnection());
check(isObject(LocalClientConnection), "the server's end");

new StaticShape(Box) { dataBlock = Crate0; position = "0 0 0"; };
check(LocalClientConnection.setControlObject(Box) == 1, "setControlObject");
check(LocalClientConnection.setControlObject(Crate1) == 0, "a datablock is no control object");
check(LocalClientConnection.getControlObject() == Box.getId(), "getControlObject");
LocalClientConnection.setControlCameraFov(200);
check(LocalClientConnection.getControlCameraFov() == 120,
      "fov clamped by the datablock: " @ LocalClientConnection.getControlCameraFov());
check(LocalClientConnection.chaseCam(0) == 0, "chaseCam(0)");
LocalClientConnection.transmitDataBlocks(7);
LocalClientConnection.activateGhosting();

function afterTransmission()
{
  check($received == 40, "received: " @ $received);
  check($badReceive $= "", "index and total:" @ $badReceive);
  check($doneCount == 1 && $doneSequence == 7, "onDataBlocksDone: " @ $doneCount @ " " @ $doneSequence);
  check($initialControl == 1, "initialControlSet: " @ $initialControl);
  %ghost = ServerConnection.getControlObject();
  check(%ghost != 0 && %ghost != Box.getId() && %ghost.getClassName() $= "StaticShape",
        "the client's control object: " @ %ghost);
  $mvTriggerCount0++;
  schedule(200, 0, releaseTrigger);
}

function releaseTrigger()
{
  check($triggers $= "[0 1]", "pressed: " @ $triggers);
  $mvTriggerCount0++;
  schedule(200, 0, finish);
}

function finish()
{
  check($triggers $= "[0 1][0 0]", "released: " @ $triggers);
  if ($failed $= "")
    echo("RESULT connection: ok");
  else
    echo("RESULT connection: failed" @ $failed);
}
// Once the datablocks have gone over.
schedule(500, 0, afterTransmission);
