// Shared state and helpers of the server browser (serverQuery.h), used by its three files:
// serverQueryPackets.cpp (packet helpers, the dispatcher and the game server's answers),
// serverQuery.cpp (server list, pings and info queries) and masterServer.cpp (master servers and
// heartbeat). Module globals, main thread only.
#ifndef KALVO_NET_SERVERQUERY_LOCAL_H
#define KALVO_NET_SERVERQUERY_LOCAL_H

#include "console/simBase.h"
#include "console/simEvents.h"
#include "core/tVector.h"
#include "net/serverQuery.h"

class BitStream;

namespace ServerQueryLocal {

enum PacketType : U8 {
  MasterServerGameTypesRequest = 2,
  MasterServerGameTypesResponse = 4,
  MasterServerListRequest = 6,
  MasterServerListResponse = 8,
  GameMasterInfoRequest = 10,
  GameMasterInfoResponse = 12,
  GamePingRequest = 14,
  GamePingResponse = 16,
  GameInfoRequest = 18,
  GameInfoResponse = 20,
  GameHeartbeat = 22,
};

enum : U32 {
  CStringBufferSize = 256,       // a counted string and its terminator
  LongCStringBufferSize = 2048,  // a long counted string and its terminator
  StatusTextSize = 64,           // texts of "onServerQueryStatus"
  ServerNameLength = 24,         // characters of a server name kept or sent
  PingRetryTime = 800,           // ms between sends of one ping or info request
  PingRetryCount = 4,
  MaxConcurrentPings = 10,
  MaxConcurrentQueries = 2,
};

enum FilterFlags : U8 { FilterDedicated = 1, FilterNoPassword = 2, FilterCurrentVersion = 128 };
enum QueryType : S32 { QueryNormal = 0, QueryBuddy = 1, QueryLan = 2, QueryFavorites = 3 };

// One outstanding ping or info request, or the master list request.
struct Ping {
  NetAddress address;
  S32 session;
  S32 key;
  U32 time;  // virtual ms of the latest send, 0 before the first
  U32 tryCount;
  bool broadcast;
};

struct ServerFilter {
  S32 type = QueryNormal;
  char* gameType = nullptr;
  char* missionType = nullptr;
  U8 queryFlags = 0;
  U8 minPlayers = 0;
  U8 maxPlayers = 255;
  U8 maxBots = 16;
  U32 regionMask = 0xFFFFFFFFu;
  U32 maxPing = 0;
  U8 filterFlags = 0;
  U16 minCPU = 0;
  U8 buddyCount = 0;
  U32* buddyList = nullptr;
};

// A sim event that runs one job with the number it was posted with (a session or a heartbeat
// sequence); the job itself ignores a number that is no longer current.
template <void (*Run)(U32)> class NumberEvent : public SimEvent {
public:
  explicit NumberEvent(U32 number) : mNumber(number) {}
  void process(SimObject*) override { Run(mNumber); }

private:
  U32 mNumber;
};

// ---- State ----------------------------------------------------------------------------------

extern Vector<ServerInfo> gServerList;
extern Vector<NetAddress> gFinishedList;
extern Vector<Ping> gPingList;
extern Vector<Ping> gQueryList;
extern U32 gPingSession;
extern U32 gKey;
extern U32 gServerPingCount;
extern U32 gServerQueryCount;
extern bool gServerQueryActive;
extern bool gServerBrowserDirty;
extern ServerFilter sActiveFilter;
// Master query state shared with the ping pass.
extern bool gGotFirstListPacket;
// A master list request is outstanding: the ping pass waits for the list only while it is.
extern bool gMasterQueryPending;

// ---- Packet helpers (serverQueryPackets.cpp) ----------------------------------------------------

// The key field of a request: session in bits 16-31, key in bits 0-15.
inline U32 keyField(U32 session, U32 key) { return session << 16 | (key & 0xFFFF); }
// Starts a packet in the shared packet stream with its header.
BitStream* startPacket(U8 type, U8 flags, U32 keyFieldValue);
// A header-only packet to one address.
void sendPacket(U8 type, const NetAddress* address, U32 key, U32 session, U8 flags);
// Counted string: at most its first 255 bytes; null as empty. The reader fills 256 bytes.
void writeCString(BitStream* stream, const char* text);
void readCString(BitStream* stream, char buffer[CStringBufferSize]);
// Long counted string: a 16-bit length, at most what the stream still holds; the reader keeps
// 2,047 bytes and skips the rest.
void writeLongCString(BitStream* stream, const char* text);
void readLongCString(BitStream* stream, char buffer[LongCStringBufferSize]);

// The address text of an address (empty when the platform writes nothing).
void addressText(const NetAddress* address, char text[256]);
// Parses with the platform, the address zeroed first; false when it does not parse.
bool parseAddress(const char* text, NetAddress* address);
bool sameAddress(const NetAddress* a, const NetAddress* b);

// "onServerQueryStatus"(state, text, progress).
void queryStatus(const char* state, const char* text, const char* progress);

// ---- Client side (serverQuery.cpp) ------------------------------------------------------------

void pushPingRequest(const NetAddress* address);
void handleGamePingResponse(const NetAddress* address, BitStream* stream, U32 key, U8 flags);
void handleGameInfoResponse(const NetAddress* address, BitStream* stream, U32 key, U8 flags);
// Empties the list of missing master list packets (masterServer.cpp).
void clearPacketStatusList();

// ---- Master side (masterServer.cpp) -------------------------------------------------------------

struct MasterInfo {
  NetAddress address;
  U32 region;
};
// The masters of "Pref::Master0" .. "Pref::Master9"; rebuilt by every call.
Vector<MasterInfo>* getMasterServerList();
void handleMasterServerListResponse(BitStream* stream, U32 key, U8 flags);
void handleMasterServerGameTypesResponse(BitStream* stream, U32 key, U8 flags);

}  // namespace ServerQueryLocal

#endif
