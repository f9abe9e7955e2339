// Ghosting over the local pair: ghost-always objects, the test message objects, scoping by a
// scope object and by scopeToClient, kills, and stopping and restarting ghosting.

function onGhostAlwaysStarted(%count)
{
   $started = $started @ %count @ " ";
}
function onGhostAlwaysObjectReceived()
{
   $objectReceived++;
}
function TestConnection::onGhostAlwaysObjectsReceived(%this)
{
   $allReceived = $allReceived @ %this.getId() @ " ";
}

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");

$first = new SimpleNetObject(FirstSimple);
$second = new SimpleNetObject(SecondSimple);

captureStart();
LocalClientConnection.activateGhosting();
netStep(64);
%lines = captured();

expectEq($started, "2 ", "onGhostAlwaysStarted with the size of the ghost-always set");
expectEq($objectReceived, 2, "onGhostAlwaysObjectReceived per object");
expectEq($allReceived, LocalClientConnection.getId() @ " ", "onGhostAlwaysObjectsReceived once, on the server half");
expectEq(LocalClientConnection.getGhostID($first), 4094, "first ghost-always object");
expectEq(LocalClientConnection.getGhostID($second), 4095, "second ghost-always object");
expect(strstr(%lines, "Got message: Hello World!") >= 0, "the ghost logs its first message");
%ghost = ServerConnection.resolveGhostID(4095);
expect(%ghost != 0 && %ghost != $second.getId(), "the client copy is another object");
expectEq(%ghost.getGhostID(), 4095, "a ghost knows its index");
expectEq($second.getGhostID(), -1, "a server object is no ghost");
expectEq(ServerConnection.getGhostsActive(), 0, "ghost-always objects are not counted");
expectEq(ServerConnection.resolveGhostID(4096), 0, "index beyond the table");
expectEq(ServerConnection.resolveGhostID(-1), 0, "negative index");
expectEq(LocalClientConnection.resolveObjectFromGhostIndex(4094), $first.getId(), "server object of an index");

%long = "";
for (%i = 0; %i < 30; %i++)
   %long = %long @ "0123456789";
captureStart();
$first.setMessage(%long);
netStep(64);
%lines = captured();
expect(strstr(%lines, "Got message: " @ getSubStr(%long, 0, 255) @ "\n") >= 0, "300 characters arrive as their first 255");

captureStart();
msg(ServerConnection, "one");
msg(ServerConnection, "two");
msg(ServerConnection, "three");
msg(FirstSimple, "not a connection");
msg(NoSuchObject, "nothing");
netStep(64);
%lines = captured();
%id = LocalClientConnection.getId();
%expected = "RMSG " @ %id @ "  one\nRMSG " @ %id @ "  two\nRMSG " @ %id @ "  three\n";
expect(strstr(%lines, %expected) >= 0, "msg lines in order, received by the server half");
expectEq(strstr(%lines, "not a connection"), -1, "msg to a non-connection posts nothing");

// ---- Scoping by the scope object: every TestGhost is in scope ----

for (%i = 0; %i < 5; %i++)
{
   $g[%i] = new TestGhost();
   $g[%i].setValue("v" @ %i);
}
LocalClientConnection.setScopeObject($g[0]);
netStep(64);
%all = true;
for (%i = 0; %i < 5; %i++)
{
   %index = LocalClientConnection.getGhostID($g[%i]);
   %want = "v" @ %i;
   if (%index != %i || ServerConnection.resolveGhostID(%index).value !$= %want)
      %all = false;
}
expect(%all, "TestGhosts ghosted from index 0 with their values");
expectEq(ServerConnection.getGhostsActive(), 5, "five ghosts active");

$g[2].setValue("changed");
netStep(64);
expectEq(ServerConnection.resolveGhostID(LocalClientConnection.getGhostID($g[2])).value, "changed", "a change arrives");

%ghost3 = ServerConnection.resolveGhostID(3);
$g[3].delete();
netStep(64);
expect(!isObject(%ghost3), "a deleted object's ghost goes");
expectEq(ServerConnection.getGhostsActive(), 4, "four ghosts active");

// ---- Without a scope object: scopeToClient ----

LocalClientConnection.resetGhosting();
netStep(64);
expectEq(ServerConnection.resolveGhostID(4095), 0, "resetGhosting empties the client");
expectEq(ServerConnection.resolveGhostID(0), 0, "ordinary ghosts too");
LocalClientConnection.setScopeObject(0);
LocalClientConnection.activateGhosting();
netStep(64);
expect(ServerConnection.resolveGhostID(4095) != 0, "a second activateGhosting refills it");
expectEq(LocalClientConnection.getGhostID($g[1]), -1, "nothing ghosted without a scope object");

$g[1].scopeToClient(LocalClientConnection);
netStep(64);
%index = LocalClientConnection.getGhostID($g[1]);
expectEq(%index, 0, "scopeToClient ghosts it");
%ghost1 = ServerConnection.resolveGhostID(%index);
expectEq(%ghost1.value, "v1", "with its value");

$g[1].clearScopeToClient(LocalClientConnection);
netStep(64);
expect(isObject(%ghost1), "after clearScopeToClient the idle ghost stays");
$g[1].setValue("gone");
netStep(64);
expect(!isObject(%ghost1), "killed at its next change");
expectEq(LocalClientConnection.getGhostID($g[1]), -1, "no index any more");

captureStart();
$g[1].scopeToClient(NoSuchConnection);
%lines = captured();
expect(strstr(%lines, "NetObject::scopeToClient: Couldn't find connection NoSuchConnection") >= 0, "unknown connection");

// ---- A ghost-always object made while the client loads the ghost-always set ----

LocalClientConnection.resetGhosting();
netStep(64);
LocalClientConnection.activateGhosting();
$late = new SimpleNetObject(LateSimple);
expectEq(LocalClientConnection.getGhostID($late), -1, "not ghosted before the client is ready");
netStep(64);
%index = LocalClientConnection.getGhostID($late);
expect(%index != -1, "ghosted once the client is ready");
%ghost = ServerConnection.resolveGhostID(%index);
expect(%ghost != 0 && %ghost != $late.getId(), "the client holds its copy");
expect(ServerConnection.resolveGhostID(4095) != 0, "the set loaded before it is there too");
