// The server browser over the console's socket stubs: nothing is sent or received, so every
// query ends by its time-outs and no master address parses.
netDouble(0);

function onServerQueryStatus(%state, %text, %progress)
{
   $status = $status @ %state @ "|" @ %text @ "|" @ %progress @ "\n";
}

expectEq(getServerCount(), 0, "no servers before a query");
$ServerInfo::Name = "untouched";
expectEq(setServerInfo(-1), 0, "setServerInfo(-1)");
expectEq($ServerInfo::Name, "untouched", "setServerInfo(-1) changes no variable");

// A LAN query: the broadcast is sent once and given up without a time-out line.
$status = "";
captureStart();
queryLanServers(28000, 0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
expectEq($status, "start|Querying LAN servers|0\n", "the LAN query starts");
netStep(2500);
%log = captured();
expectEq($status, "start|Querying LAN servers|0\nquery|Querying servers: 0 left...|0.5\n" @
         "done|No servers found.|1\n", "the LAN query ends with no server");
expectEq(%log, "LAN server ping: ...\n", "the broadcast's one line");
expectEq(getServerCount(), 0, "no servers after the LAN query");

// One server: four pings, then its time-out.
$status = "";
captureStart();
querySingleServer("IP:10.0.0.9:28000", 0);
netStep(5000);
%log = captured();
expectEq(%log, "Pinging Server  (3)...\nPinging Server  (2)...\nPinging Server  (1)...\n" @
         "Pinging Server  (0)...\nPing to server  timed out.\n", "four pings and the time-out");
expectEq($status, "start|Refreshing server...|0\nquery|Querying servers: 0 left...|0.5\n" @
         "done|No servers found.|1\n", "the refresh ends");

// A master query: the address does not parse, so it stops after "start" and stays active.
$Pref::Master0 = "2:IP:10.0.0.5:28002";
$status = "";
captureStart();
queryMasterServer(0, "Any", "Any", 0, 255, 16, -1, 0, 0, 0);
netStep(5000);
%log = captured();
expectEq($status, "start|Querying master server|0\n", "the master query calls back start only");
expectEq(%log, "Bad master server address: 2:IP:10.0.0.5:28002\nNo master servers found\n" @
         "No master servers found!\n", "the master errors");
expectEq(getServerCount(), 0, "no servers after the master query");

// A refresh after that failed master query does not wait for a list that never comes.
$status = "";
querySingleServer("IP:10.0.0.9:28000", 0);
netStep(5000);
expect(strstr($status, "done|No servers found.|1\n") > 0, "the refresh after it ends: " @ $status);
$Pref::Master0 = "";
