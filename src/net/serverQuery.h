// The server browser: the connectionless query protocol between clients, game servers and master
// servers, the client's list of known servers with its pings and info queries, and the master
// server conversation with the game server's heartbeat.
//
// Packets are single datagrams written into the shared packet stream: a 6-byte header (type 8,
// flags 8, key field 32: session in bits 16-31, key in bits 0-15), then the body of the type.
// 8/16/32-bit fields go least significant byte first through the bit stream. Strings are either
// counted (8-bit length, at most 255 bytes), long counted (16-bit length; the reader keeps 2,047
// bytes and skips the rest) or the bit stream's own coded form.
//    2 game types request   client -> master     header only
//    4 game types response  master -> client     count, names; count, names (counted)
//    6 list request         client -> master     index (255 = all), filter
//    8 list response        master -> client     index, total, count 16, count x (a b c d, port 16)
//   10 master info request  master -> server     header only
//   12 master info response server -> master     counted strings, players, region, version...
//   14 ping request         client -> server     header only
//   16 ping response        server -> client     "VER1", protocols, version, name
//   18 info request         client -> server     header only
//   20 info response        server -> client     types, mission, status, counts, info, state
//   22 heartbeat            server -> master     header only
// ("server" is the game server.) Every reader reads all its fields first and changes nothing
// when the packet ran short.
//
// Timing runs on the virtual millisecond clock and sim events posted on the root group; every
// event carries the session (or heartbeat sequence) it was posted for and does nothing once a
// newer one started. On this console the socket functions are stubs: nothing is sent or
// received, so queries end by their time-outs and master addresses never parse.
//
// Main thread only.
#ifndef KALVO_NET_SERVERQUERY_H
#define KALVO_NET_SERVERQUERY_H

#include "platform/platformNet.h"
#include "platform/types.h"

class BitStream;

// The program's version number, advertised by the ping answer.
enum : U32 {
  kServerQueryProgramVersion = 1500,
};

// The protocol numbers the ping answer advertises and checks belong to the game's connection,
// which hands them over at its class set-up; until then both are 0 (every server incompatible).
void setServerQueryProtocols(U32 current, U32 minRequired);
U32 getServerQueryCurrentProtocol();
U32 getServerQueryMinRequiredProtocol();

// One known game server. Texts are owned (engine allocator) and may be null.
struct ServerInfo {
  enum StatusBits : U32 {
    StatusDedicated = 1u << 0,
    StatusPassworded = 1u << 1,
    StatusQuerying = 1u << 28,
    StatusUpdating = 1u << 29,
    StatusResponded = 1u << 30,
    StatusTimedOut = 1u << 31,
  };
  U8 numPlayers;
  U8 maxPlayers;
  U8 numBots;
  char* name;
  char* gameType;
  char* missionName;
  char* missionType;
  char* statusString;
  char* infoString;
  NetAddress address;
  U32 version;
  U32 ping;
  U32 cpuSpeed;
  bool isFavorite;
  U32 status;

  bool isDedicated() const { return status & StatusDedicated; }
  bool isPassworded() const { return status & StatusPassworded; }
  bool isQuerying() const { return status & StatusQuerying; }
  bool isUpdating() const { return status & StatusUpdating; }
};

// ---- Client side: server list, pings and queries --------------------------------------------

void queryLanServers(U32 port, U8 flags, const char* gameType, const char* missionType,
                     U8 minPlayers, U8 maxPlayers, U8 maxBots, U32 regionMask, U32 maxPing,
                     U16 minCPU, U8 filterFlags);
void querySingleServer(const NetAddress* address, U8 flags);
void queryFavoriteServers(U8 flags);
void cancelServerQuery();
void stopServerQuery();
void clearServerList();
// One pass over the ping and info queues; reschedules itself while work remains.
void processPingsAndQueries(U32 session, bool schedule = true);

U32 getServerCount();
// The record at index, or null.
const ServerInfo* getServerInfo(U32 index);
// Whether a query runs, and the current session (tests and diagnostics).
bool isServerQueryActive();
U32 getServerQuerySession();

// ---- Master servers and heartbeat ------------------------------------------------------------

void queryMasterServer(U8 flags, const char* gameType, const char* missionType, U8 minPlayers,
                       U8 maxPlayers, U8 maxBots, U32 regionMask, U32 maxPing, U16 minCPU,
                       U8 filterFlags, U8 buddyCount, const U32* buddyList);
void queryMasterGameTypes();
void startHeartbeat();
void stopHeartbeat();

#endif
