// The local pair as a game makes it: connectLocal, remote commands both ways with tagged
// arguments, the tagged-string functions, the rate preferences and the protocol log.

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal of a TestConnection");
expect(isObject(LocalClientConnection), "LocalClientConnection names the server half");
expect(LocalClientConnection.getId() != ServerConnection.getId(), "two halves");
expectEq(ServerConnection.getAddress(), "local", "client half's address");
expectEq(LocalClientConnection.getAddress(), "local", "server half's address");
expect(ClientGroup.isMember(LocalClientConnection), "the server half joins ClientGroup");

%plain = new NetConnection(PlainConnection);
expectEq(%plain.connectLocal(), "Unknown Error", "connectLocal of a plain NetConnection");
expect(!isObject(PlainConnection), "the plain connection is gone");

// ---- Remote commands ----

function serverCmdHello(%client, %a, %b)
{
   $helloClient = %client;
   $helloArgs = %a @ "|" @ %b;
   $helloCount++;
}
$helloCount = 0;
commandToServer(addTaggedString("Hello"), 1, "", "");
netStep(64);
expectEq($helloCount, 1, "serverCmdHello ran once");
expectEq($helloClient, LocalClientConnection.getId(), "first argument: the client's id");
expectEq($helloArgs, "1|", "trailing empty arguments are dropped");

function clientCmdWins(%message, %name)
{
   $winsMessage = %message;
   $winsName = %name;
}
commandToClient(LocalClientConnection, addTaggedString("Wins"), addTaggedString("%1 wins"), "Bob");
netStep(64);
expectEq(getSubStr($winsMessage, 0, 1), "\x01", "a tagged argument arrives in tag form");
expectEq(detag($winsMessage), "Bob wins", "expanded with the argument after it");
expectEq($winsName, "Bob", "the plain argument");

captureStart();
commandToServer("Hello", 1);
%lines = captured();
expect(strstr(%lines, "Remote Command Error - command must be a tag.") >= 0, "plain command refused");
netStep(64);
expectEq($helloCount, 1, "nothing was sent for the plain command");

// Many commands keep their order.
function serverCmdCount(%client, %n)
{
   if (%n == $nextCount)
      $nextCount++;
   else
      $countFault = %n;
}
$nextCount = 0;
$countFault = "";
for (%i = 0; %i < 300; %i++)
   commandToServer('Count', %i);
netStep(2000);
expectEq($nextCount, 300, "300 commands arrived");
expectEq($countFault, "", "in order, each once");

// ---- Tagged strings ----

%t1 = addTaggedString("same text");
%t2 = addTaggedString("same text");
expectEq(%t1, %t2, "the same text gives the same tag");
expectEq(getTaggedString(%t1), "same text", "tag form");
expectEq(getTaggedString(getSubStr(%t1, 1, 10)), "same text", "bare id");
removeTaggedString(%t1);
expectEq(getTaggedString(%t1), "same text", "alive after one removal");
removeTaggedString(%t1);
expectEq(getTaggedString(%t1), "", "gone after the second");
expectEq(getTaggedString("\x0199999999"), "", "an id beyond the table has no text");

%f = addTaggedString("%1 and %2!");
expectEq(buildTaggedString(%f, "x", "y"), "x and y!", "both arguments");
expectEq(buildTaggedString(%f, "x"), "x and ", "a missing argument ends the result");
expectEq(buildTaggedString(%f), "", "no argument at all");
expectEq(buildTaggedString("\x0199999999", "x"), "", "a format beyond the table is empty");
%p = addTaggedString("100%% sure %q");
expectEq(buildTaggedString(%p), "100%% sure %q", "other percent pairs are copied");

// ---- Rates ----

$pref::Net::PacketRateToServer = 100;
$pref::Net::PacketRateToClient = 0;
$pref::Net::PacketSize = 50;
ServerConnection.checkMaxRate();
expectEq($pref::Net::PacketRateToServer, 32, "rate to server clamped down");
expectEq($pref::Net::PacketRateToClient, 1, "rate to client clamped up");
expectEq($pref::Net::PacketSize, 100, "packet size clamped up");
$pref::Net::PacketRateToServer = 2;
$pref::Net::PacketRateToClient = -1;
$pref::Net::PacketSize = -1;
ServerConnection.checkMaxRate();
expectEq($pref::Net::PacketRateToServer, 8, "2 becomes 8");
expectEq($pref::Net::PacketRateToClient, 32, "-1 counts as very large");
expectEq($pref::Net::PacketSize, 450, "-1 counts as very large");
$pref::Net::PacketRateToClient = 1;
ServerConnection.checkMaxRate();
netStep(64);
commandToServer('Hello', 2);
netStep(64);
expectEq($helloArgs, "2|", "a 1,024 ms delay still travels");
$pref::Net::PacketRateToServer = 32;
$pref::Net::PacketRateToClient = 32;
$pref::Net::PacketSize = 450;
ServerConnection.checkMaxRate();

// ---- The protocol log ----

captureStart();
DNetSetLogging(1);
netStep(8);
DNetSetLogging(0);
netStep(8);
%log = captured();
expect(strstr(%log, "build hdr ") >= 0, "header lines");
expect(strstr(%log, " DataPacket\n") >= 0, "receive lines");
expect(strstr(%log, "Ack ") >= 0, "notify lines");

// ---- Misc methods ----

expectEq(ServerConnection.resolveGhostID(4096), 0, "ghost index out of range");
expectEq(ServerConnection.resolveGhostID(-1), 0, "negative ghost index");
expectEq(ServerConnection.resolveObjectFromGhostIndex(3), 0, "no ghost tables yet");
captureStart();
expectEq(ServerConnection.getGhostID(ServerConnection), -1, "not a net object");
expect(strstr(captured(), "could not find specified object") >= 0, "ghost id error line");
captureStart();
ServerConnection.connect("nowhere");
expect(strstr(captured(), "NetConnection::connect: invalid address - nowhere") >= 0,
       "connect without sockets");

// Deleting one half leaves the other alone.
LocalClientConnection.delete();
netStep(64);
commandToServer('Hello', 3);
netStep(64);
expect(isObject(ServerConnection), "the client half survives its partner");
ServerConnection.delete();

// ---- Guarantees on a lossy link ----

$c2 = new TestConnection(LossyClient);
expectEq($c2.connectLocal(), "", "second pair");
$c2.setSimulatedNetParams(0.3, 0);
LocalClientConnection.setSimulatedNetParams(0.3, 0);
$c2.setTestLink(3, 0.1, 0.2, 3);
LocalClientConnection.setTestLink(5, 0.1, 0.2, 3);
$nextCount = 0;
$countFault = "";
for (%i = 0; %i < 300; %i++)
{
   commandToServer('Count', %i);
   if (%i % 20 == 0)
      netStep(8);
}
netStep(20000);
expectEq($nextCount, 300, "300 commands through the lossy link");
expectEq($countFault, "", "in order, each once, through the lossy link");
