// Script TCP objects over the Net double: tags, sends, lines from socket records, notifications,
// accepted connections, the tag table and the creation arguments.

netDouble(1);
$lines = "";
function TcpA::onLine(%this, %line) { $lines = $lines @ "[" @ %line @ "]"; }
function TcpA::onDisconnect(%this) { $lines = $lines @ "<disc>"; }
function TcpA::onConnected(%this) { $events = $events @ "connected;"; }
function TcpA::onDNSResolved(%this) { $events = $events @ "dns;"; }
function TcpA::onDNSFailed(%this) { $events = $events @ "dnsfail;"; }
function TcpA::onConnectFailed(%this) { $events = $events @ "fail;"; }
function TcpA::onConnectRequest(%this, %addr, %tag) { $events = $events @ "req " @ %addr @ " " @ %tag @ ";"; }

%a = new TCPObject(TcpA);
expect(TCPGroup.isMember(%a), "a TCP object joins TCPGroup");
%a.connect("IP:10.0.0.1:80");
%a.send("ab", "cd");
expectEq(netDoubleSent(), "1 6162\n1 6364\n", "each argument's bytes, nothing between");

netDoublePost(6, 1, "ab\r\ncd");
expectEq($lines, "[ab]", "CRLF ends a line; the rest is held");
netDoublePost(6, 1, "e\n");
expectEq($lines, "[ab][cde]", "a held line completed once");
$lines = "";
netDoublePost(6, 1, "\n");
expectEq($lines, "[]", "a lone LF is an empty line");
$lines = "";
netDoublePost(6, 1, "7879007a0a", "hex");
expectEq($lines, "[xy][z]", "a zero byte ends a line like LF");
$lines = "";
netDoublePost(6, 1, "x\ry\n");
expectEq($lines, "[x\ry]", "a CR inside a line stays");
$lines = "";
netDoublePost(6, 1, "tail");
netDoublePost(8, 1, 4);
expectEq($lines, "[tail]<disc>", "a held partial line before onDisconnect");

$events = "";
netDoublePost(8, 1, 0);
expectEq(%a.getState(), 1, "state after DNS resolved");
netDoublePost(8, 1, 2);
expectEq(%a.getState(), 2, "state connected");
netDoublePost(8, 1, 1);
netDoublePost(8, 1, 3);
netDoublePost(8, 1, 9);
netDoublePost(8, 77, 2);
expectEq($events, "dns;connected;dnsfail;fail;", "notify states 0-3 in order; others ignored");
expectEq(%a.getState(), 0, "state after a failed connect");

%a.listen(23);
expectEq(%a.getState(), 3, "listening");
expectEq(%a.getTag(), 2, "listen takes a new tag");
$events = "";
netDoublePost(7, 2, 9, "IP:1.2.3.4:5000");
expectEq($events, "req IP:1.2.3.4:5000 9;", "onConnectRequest with the address and tag");
netDoublePost(7, 99, 9, "IP:1.2.3.4:5000");
expectEq($events, "req IP:1.2.3.4:5000 9;", "accept for an unknown tag ignored");

// Adopting a connection by tag; two tags 256 apart share a bucket.
function TcpB::onLine(%this, %line) { $bLines = $bLines @ %line; }
function TcpC::onLine(%this, %line) { $cLines = $cLines @ %line; }
%b = new TCPObject(TcpB, 5);
%c = new TCPObject(TcpC, 261);
netDoublePost(6, 5, "five\n");
netDoublePost(6, 261, "more\n");
expectEq($bLines, "five", "tag 5 found");
expectEq($cLines, "more", "tag 261 found");

%bad = new TCPObject(TcpD, 1, 2);
expect(!isObject(%bad) && !isObject(TcpD), "two creation arguments fail");

captureStart();
netDoublePost(6, 4444, "x\n");
expect(strstr(captured(), "Got bad connected receive event.") >= 0, "unknown tag logged");

%b.disconnect();
$bLines = "";
netDoublePost(6, 5, "gone\n");
expectEq($bLines, "", "a disconnected object leaves the table");

// An object deleted by its own onLine: the rest of the record is not delivered.
function TcpE::onLine(%this, %line) { $eLines = $eLines @ %line; %this.delete(); }
%e = new TCPObject(TcpE, 7);
netDoublePost(6, 7, "one\ntwo\n");
expectEq($eLines, "one", "delivery stops when the object goes");

// A long line reaches onLine in 64 KiB pieces.
function TcpF::onLine(%this, %line) { $fCount++; $fLen = $fLen @ strlen(%line) @ ","; }
%f = new TCPObject(TcpF, 8);
%block = "";
for (%i = 0; %i < 1000; %i++)
   %block = %block @ "x";
for (%i = 0; %i < 70; %i++)
   netDoublePost(6, 8, %block);
netDoublePost(6, 8, "\n");
expectEq($fLen, "65536,4464,", "a 70,000-byte line in a 65,536-byte piece and the rest");

netDouble(0);
