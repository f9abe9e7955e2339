// Master servers through the Net double: the list request with its filter, missing list packets
// asked for again, a silent master given up, the region choice and the heartbeat.
netDouble(1);
// A first request goes once 2,000 ms of virtual time have passed (its last send counts as 0).
netStep(2100);

function onServerQueryStatus(%state, %text, %progress)
{
   $status = $status @ %state @ "|" @ %text @ "|" @ %progress @ "\n";
}

// The first sent datagram of `%sent` to `%to`: its hex bytes, or "".
function sentTo(%sent, %to)
{
   %at = strstr(%sent, %to @ " ");
   if (%at < 0)
      return "";
   %line = getSubStr(%sent, %at + strlen(%to) + 1, 100000);
   return getSubStr(%line, 0, strpos(%line, "\n"));
}

function countOf(%text, %part)
{
   %n = 0;
   for (%at = strstr(%text, %part); %at >= 0; %at = strstr(%text, %part))
   {
      %n++;
      %text = getSubStr(%text, %at + strlen(%part), 1000000);
   }
   return %n;
}

// ---- The list request and its filter -----------------------------------------------------------

$master = "IP:10.0.0.5:28002";
$Pref::Master0 = "2:" @ $master;
$pref::Net::RegionMask = 2;
$status = "";
captureStart();
queryMasterServer(3, "CTF", "Any", 1, 16, 4, 3, 500, 200, 129);
%log = captured();
%request = sentTo(netDoubleSent(), $master);
$keyField = getSubStr(%request, 4, 8);
expectEq(getSubStr(%request, 0, 4) @ getSubStr(%request, 12, 1000),
         "0603" @ "ff" @ "03435446" @ "03416e79" @ "01" @ "10" @ "03000000" @ "dc050000" @ "81" @
         "04" @ "c800" @ "00", "the list request with the filter (version asked for by bit 7)");
expect(strstr(%log, "Found master server " @ $master @ " in same region.") >= 0, "region 2 chosen");
expect(strstr(%log, "Requesting the server list from master server " @ $master @
                    " (2 tries left)...") >= 0, "first request logged");
expectEq($status, "start|Querying master server|0\n", "the master query starts");

// A first list packet with index 1 of 3 (two servers): packets 0 and 2 are asked for again.
netDoublePost(2, $master, "0800" @ $keyField @ "01" @ "03" @ "0200" @ "0a000063606d" @
              "0a000064606d");
captureStart();
netStep(1000);
expectEq(netDoubleSent(), "", "nothing asked again within 1,000 ms");
netStep(40);
%sent = netDoubleSent();
expectEq(countOf(%sent, $master @ " 0603"), 2, "two re-requests");
%again = sentTo(%sent, $master);
expectEq(strlen(%again), 48, "a re-request is 24 bytes");
expectEq(getSubStr(%again, 12, 1000), "00" @ "0000" @ "000000000000000000000000000000",
         "packet 0 asked for with an empty filter");
netStep(5000);
%log = captured();
expectEq(countOf(%log, "Rerequesting server list packet #1..."), 4, "packet 1 asked four times");
expectEq(countOf(%log, "Rerequesting server list packet #3..."), 4, "packet 3 asked four times");
expect(strstr(%log, "Server list packet #1 timed out.") >= 0, "packet 1 given up");
expect(strstr(%log, "Server list packet #3 timed out.") >= 0, "packet 3 given up");
expect(strstr(%log, "Server list packet #3 timed out.") < strstr(%log, "Pinging Server"),
       "the pings start after the missing packets");
expect(strstr(%log, "Pinging Server IP:10.0.0.99:28000 (3)...") >= 0, "the first listed server");
expect(strstr(%log, "Pinging Server IP:10.0.0.100:28000 (3)...") >= 0, "the second one");
cancelServerQuery();

// A list packet with a wrong key field is dropped; one whose count runs past its bytes lists
// only the entries it holds.
netDoubleSent();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
%request = sentTo(netDoubleSent(), $master);
%keyField = getSubStr(%request, 4, 8);
expectEq(getSubStr(%request, 12, 1000), "ff" @ "03416e79" @ "03416e79" @ "00" @ "ff" @ "ffffffff" @
         "00000000" @ "00" @ "10" @ "0000" @ "00", "version 0 without filter bit 7");
captureStart();
netDoublePost(2, $master, "0800" @ "00000000" @ "00" @ "01" @ "0100" @ "0a000063606d");
expectEq(captured(), "", "a wrong key field: dropped");
captureStart();
netDoublePost(2, $master, "0800" @ %keyField @ "00" @ "01" @ "ffff" @ "0a000063606d" @ "0a00");
netStep(100);
%log = captured();
expect(strstr(%log, "(65535 servers)") >= 0, "the packet's count is logged");
expectEq(countOf(%log, "Pinging Server"), 1, "one whole entry pinged");
cancelServerQuery();

// ---- A silent master, then the next one ---------------------------------------------------------

$Pref::Master0 = "1:IP:10.0.0.5:28002";
$Pref::Master1 = "1:IP:10.0.0.6:28002";
$pref::Net::RegionMask = 1;
$status = "";
captureStart();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
netStep(13000);
%log = captured();
expectEq(countOf(%log, "Requesting the server list from master server"), 6, "3 requests each");
expectEq(countOf(%log, "(2 tries left)"), 2, "2 left");
expectEq(countOf(%log, "(0 tries left)"), 2, "0 left");
expectEq(countOf(%log, "timed out."), 2, "both masters timed out");
expect(strstr(%log, "There are no more master servers to try!") >= 0, "none left");
expectEq($status, "start|Querying master server|0\n" @
         "update|Retrying the master server...|0\nupdate|Retrying the master server...|0\n" @
         "update|Switching master servers...|0\n" @
         "update|Retrying the master server...|0\nupdate|Retrying the master server...|0\n" @
         "done|No master servers found.|0\n", "status of a silent master query");
%first = strstr(%log, "(2 tries left)");
%second = strstr(%log, "(1 tries left)");
expect(%first >= 0 && %second > %first, "the tries in order");
cancelServerQuery();

// ---- Masters from the preferences and the region choice ----------------------------------------

$Pref::Master0 = "1:IP:10.0.0.11:1";
$Pref::Master1 = "2:IP:10.0.0.12:1";
$Pref::Master2 = "3:IP:10.0.0.13:1";
$pref::Net::RegionMask = 2;
captureStart();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
expect(strstr(captured(), "Found master server IP:10.0.0.12:1 in same region.") >= 0,
       "the region-2 master");
cancelServerQuery();
netDoubleSent();
$pref::Net::RegionMask = 4;
%start = getSimTime() % 3;
captureStart();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
expect(strstr(captured(), "No master servers found in this region, trying IP:10.0.0.1" @
              (%start + 1) @ ":1.") >= 0, "the master at the start index");
cancelServerQuery();

$Pref::Master0 = "IP:10.0.0.7:1";
$Pref::Master1 = "0:IP:10.0.0.8:1";
$Pref::Master2 = "";
$pref::Net::RegionMask = 1;
netDoubleSent();
captureStart();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
%log = captured();
expect(strstr(%log, "Found master server IP:10.0.0.7:1 in same region.") >= 0,
       "an address value is region 1 at what follows its first colon");
expect(strstr(%log, "Bad master server address: 0:IP:10.0.0.8:1") >= 0, "region 0 refused");
cancelServerQuery();

// ---- Heartbeat ----------------------------------------------------------------------------------

$Pref::Master1 = "";
netDoubleSent();
startHeartbeat();
%beat = sentTo(netDoubleSent(), "IP:10.0.0.7:1");
expectEq(getSubStr(%beat, 0, 8), "16000000", "a heartbeat: type 22, flags 0, key 0");
expectEq(strlen(%beat), 12, "a heartbeat is its header");
netStep(119992);
expectEq(netDoubleSent(), "", "nothing before two minutes");
netStep(16);
expectEq(countOf(netDoubleSent(), "IP:10.0.0.7:1 16"), 1, "the next heartbeat");
stopHeartbeat();
netStep(60000);
startHeartbeat();
netDoubleSent();
netStep(130000);
expectEq(countOf(netDoubleSent(), "IP:10.0.0.7:1 16"), 1, "one live heartbeat after a restart");
stopHeartbeat();
$Pref::Master0 = "";
netDouble(0);
