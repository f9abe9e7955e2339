// The game server's answers to query packets through the Net double, byte for byte. Requests
// carry the key field 0x12345678 (bytes 78 56 34 12), which every answer echoes.
netDouble(1);
allowConnections(1);
$client = "IP:10.0.0.1:28001";
$key = "78563412";

$Server::ServerType = "MultiPlayer";
$Pref::Server::Name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
$name24 = "4142434445464748494a4b4c4d4e4f505152535455565758";

// Ping with flags 2: counted strings, the name cut to 24 characters.
netDoublePost(2, $client, "0e02" @ $key);
expectEq(netDoubleSent(), $client @ " 1002" @ $key @ "0456455231" @ "0c000000" @ "0c000000" @
         "dc050000" @ "18" @ $name24 @ "\n", "ping answer with counted strings");

// Refused pings: flags bit 0, a single-player server in any case, connections not allowed.
netDoublePost(2, $client, "0e01" @ $key);
expectEq(netDoubleSent(), "", "flags 1: no answer");
$Server::ServerType = "singlePLAYER";
netDoublePost(2, $client, "0e02" @ $key);
expectEq(netDoubleSent(), "", "single player: no answer");
$Server::ServerType = "MultiPlayer";
allowConnections(0);
netDoublePost(2, $client, "0e02" @ $key);
netDoublePost(2, $client, "1202" @ $key);
netDoublePost(2, $client, "0a00" @ $key);
expectEq(netDoubleSent(), "", "connections not allowed: no answers");
allowConnections(1);

// A ping with flags 0 answers in the bit stream's string form: longer than the counted one.
netDoublePost(2, $client, "0e00" @ $key);
%sent = netDoubleSent();
expectEq(getSubStr(%sent, 0, strlen($client) + 13), $client @ " 1000" @ $key, "coded answer header");

// A truncated request (no whole key field) gets nothing.
netDoublePost(2, $client, "0e0278");
expectEq(netDoubleSent(), "", "a short request");

// Info request with flags 2: counted strings and the state text of onServerInfoQuery, run once.
$Server::GameType = "CTF";
$Server::MissionType = "Flag";
$Server::MissionName = "Lake";
$Server::Dedicated = 1;
$Pref::Server::Password = "";
$Server::PlayerCount = 3;
$Pref::Server::MaxPlayers = 8;
$Server::BotCount = 2;
$Pref::Server::Info = "hi";
$infoQueries = 0;
function onServerInfoQuery()
{
   $infoQueries++;
   return "ok";
}
netDoublePost(2, $client, "1202" @ $key);
expectEq(netDoubleSent(), $client @ " 1402" @ $key @ "03435446" @ "04466c6167" @ "044c616b65" @
         "01" @ "03" @ "08" @ "02" @ "5e01" @ "026869" @ "02006f6b" @ "\n", "info answer");
expectEq($infoQueries, 1, "onServerInfoQuery ran once");
netDoublePost(2, $client, "1201" @ $key);
expectEq(netDoubleSent(), "", "info request with flags 1: no answer");
expectEq($infoQueries, 1, "and no state text asked for");

// Master info: counted strings whatever the flags, 32-bit CPU speed, the identifiers 7, 9, 0.
$Pref::Server::RegionMask = 5;
$Server::GuidList = "7\t9";
captureStart();
netDoublePost(2, $client, "0a00" @ $key);
expectEq(netDoubleSent(), $client @ " 0c00" @ $key @ "03435446" @ "04466c6167" @ "08" @
         "05000000" @ "dc050000" @ "01" @ "02" @ "5e010000" @ "03" @ "07000000" @ "09000000" @
         "00000000" @ "\n", "master info answer of a dedicated server");
expectEq(captured(), "No master servers found\n" @
         "Received info request from IP:10.0.0.1:28001 [a machine].\n", "a machine asked");

// With a password and not dedicated the status byte is 2; a master's address is named so.
$Server::Dedicated = 0;
$Pref::Server::Password = "secret";
$Server::PlayerCount = 0;
$Pref::Master0 = "1:IP:10.0.0.1:9999";
captureStart();
netDoublePost(2, $client, "0a00" @ $key);
expectEq(netDoubleSent(), $client @ " 0c00" @ $key @ "03435446" @ "04466c6167" @ "08" @
         "05000000" @ "dc050000" @ "02" @ "02" @ "5e010000" @ "00" @ "\n",
         "master info answer with a password");
expectEq(captured(), "Received info request from IP:10.0.0.1:28001 [a master server].\n",
         "a master asked (ports not compared)");
$Pref::Master0 = "";

// Types the server never answers, and the types beyond 22, give nothing.
%types = "00 02 04 06 08 0c 10 14 16 18 1c 28 fe";
for (%i = 0; %i < getWordCount(%types); %i++)
   netDoublePost(2, $client, getWord(%types, %i) @ "00" @ $key);
expectEq(netDoubleSent(), "", "no answer to other types");
netDouble(0);
