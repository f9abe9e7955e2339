// Two network connections in one process through the Net double: every datagram one side sends
// is posted back as coming from that side's address.

$clientAddress = "IP:10.0.0.1:28001";
$serverAddress = "IP:10.0.0.2:28000";

// Delivers what was sent until nothing more is; notes the first byte of each datagram.
function pump()
{
   for (%round = 0; %round < 20; %round++)
   {
      %sent = netDoubleSent();
      if (%sent $= "")
         return;
      while (%sent !$= "")
      {
         %nl = strpos(%sent, "\n");
         %line = getSubStr(%sent, 0, %nl);
         %sent = getSubStr(%sent, %nl + 1, 1000000);
         %sp = strpos(%line, " ");
         %to = getSubStr(%line, 0, %sp);
         %hex = getSubStr(%line, %sp + 1, 1000000);
         $pumped = $pumped @ getSubStr(%hex, 0, 2) @ " ";
         %from = %to $= $serverAddress ? $clientAddress : $serverAddress;
         netDoublePost(2, %from, %hex);
      }
   }
}

function step(%ms)
{
   for (%t = 0; %t < %ms; %t += 8)
   {
      netStep(8);
      pump();
   }
}

netDouble(1);
%c = new TestConnection(NetClient);
%c.connect($serverAddress);
$pumped = "";
pump();
expectEq($pumped, "1a 1e 20 24 ", "challenge request, response, connect request, accept");
expectEq(NetClient.getAddress(), $serverAddress, "the client's peer address");
expect(ClientGroup.getCount() == 1, "one server connection");
%server = ClientGroup.getObject(0);
expectEq(%server.getAddress(), $clientAddress, "the server's peer address");

function serverCmdOverNet(%client, %a, %b)
{
   $overNet = %client @ ":" @ %a @ ":" @ %b;
}
commandToServer('OverNet', 7, "eight");
step(64);
expectEq($overNet, %server.getId() @ ":7:eight", "a command over the network pair");

// Ghost-always objects travel as events over a network connection.
function onGhostAlwaysObjectReceived()
{
   $overNetReceived++;
}
$overNetReceived = 0;
%always = new SimpleNetObject(OverNetSimple);
%always.setMessage("over the network");
captureStart();
%server.activateGhosting();
step(128);
%lines = captured();
expectEq($overNetReceived, 1, "the ghost-always event arrived");
%ghost = NetClient.resolveGhostID(4095);
expect(%ghost != 0 && %ghost != %always.getId(), "its ghost is registered on the client");
expect(strstr(%lines, "Got message: over the network") >= 0, "with its state");
expectEq(%server.getGhostID(%always), 4095, "ghosting started once the client was ready");
%always.setMessage("changed");
captureStart();
step(64);
expect(strstr(captured(), "Got message: changed") >= 0, "a change by ghost update");
%server.resetGhosting();
step(64);
expectEq(NetClient.resolveGhostID(4095), 0, "reset over the network");

// A repeated connect request from the same attempt gets another accept and no new connection.
$pumped = "";
netDoublePost(2, $clientAddress, "2000000000");
pump();
expect(strstr($pumped, "24 ") == 0, "the accept again");
expect(ClientGroup.getCount() == 1, "still one server connection");

// Data packets of an unknown address are dropped; a garbage handshake type is ignored.
netDoublePost(2, "IP:10.9.9.9:1", "0500000000");
netDoublePost(2, "IP:10.9.9.9:1", "1c00");
expectEq(netDoubleSent(), "", "no answers");

// With connections not allowed, a challenge request gets no answer.
allowConnections(0);
netDoublePost(2, "IP:10.9.9.9:1", "1a00000000");
expectEq(netDoubleSent(), "", "refused silently");
allowConnections(1);
netDoublePost(2, "IP:10.9.9.9:1", "1a00000000");
expect(strstr(netDoubleSent(), "IP:10.9.9.9:1 1e00000000") == 0, "answered when allowed");

// Socket records reach the game object (nothing handles them without one).
netDoublePost(6, 1, "text");
netDoublePost(7, 1, 2, "IP:1.2.3.4:5");
netDoublePost(8, 2, 4);
expectEq(netDoubleSent(), "", "no sends from socket records");
netDouble(0);
