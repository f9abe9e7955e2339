// Master servers: reading them from the preferences, choosing one by region, the list request
// with its retries and the switch to another master, the list packets (missing ones asked for
// again), the game and mission type lists, and the game server's heartbeat.
//
// Timing: a master gets 3 list requests 2,000 ms apart and is dropped 2,000 ms after the third;
// a missing list packet is asked for up to 4 times, 1,000 ms apart, checked every 30 ms; the
// heartbeat goes to every master every 120,000 ms. Events carry their session (heartbeat
// sequence) and do nothing once it is no longer current.
#include <string.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "net/serverQuery_local.h"
#include "platform/platform.h"

namespace ServerQueryLocal {
// Set by the first list packet accepted for a query. It stops processMasterServerQuery and makes
// the response handler look up keys packet by packet.
bool gGotFirstListPacket = false;
// True from the choice of a master until its first list packet arrives or no master is left to
// try.
bool gMasterQueryPending = false;
}  // namespace ServerQueryLocal

using namespace ServerQueryLocal;

namespace {

enum : U32 {
  MaxMasterServers = 10,
  MasterRetryTime = 2000,
  MasterRetryCount = 3,
  ListPacketRetryTime = 1000,
  ListPacketRetryCount = 4,
  ListPacketCheckInterval = 30,
  HeartbeatInterval = 120000,
  // Sent in place of a packet index to ask for the full list; other values name one packet to
  // repeat.
  WholeList = 255,
};

// One list packet still awaited: the key its answer must carry, when it was last asked for and how
// many requests are left.
struct PacketStatus {
  U8 index;
  S32 key;
  U32 time;
  U32 tryCount;
};

// Refilled from the preferences by every getMasterServerList call, so its contents last only until
// the next one.
Vector<MasterInfo> sMasterPreferences;
// The running query's own copy; masters that do not answer are erased from it.
Vector<MasterInfo> gMasterServerList;
// The master being asked: its address, the key and time of the last request and the tries left.
Ping gMasterServerPing = {};
// The master whose first list packet was accepted; repeat requests for single packets go there.
NetAddress gMasterServerQueryAddress = {};
Vector<PacketStatus> gPacketStatusList;
// Number of the current heartbeat chain. Raising it turns the event already posted into a no-op.
U32 gHeartbeatSeq = 0;

// Declared ahead because the event types below take these functions as template arguments.
void processMasterServerQuery(U32 session);
void processServerListPackets(U32 session);
void processHeartbeat(U32 sequence);

typedef NumberEvent<processMasterServerQuery> ProcessMasterQueryEvent;
typedef NumberEvent<processServerListPackets> ProcessPacketEvent;
typedef NumberEvent<processHeartbeat> HeartbeatEvent;

// "N:" at the start of a master value: N, else 1.
U32 masterRegion(const char* text) {
  const char* p = text;
  if (*p == '-' || *p == '+')
    p++;
  const char* digits = p;
  while (*p >= '0' && *p <= '9')
    p++;
  // The digits must be followed directly by a colon: "7:" before an address gives 7, while an
  // address that merely starts with digits and a dot gives 1.
  return p > digits && *p == ':' ? U32(dAtoi(text)) : 1;
}

// Makes one master current with a full set of tries. Returns false only when the list is empty.
bool pickMasterServer() {
  gMasterServerPing.session = S32(gPingSession);
  gMasterServerPing.key = 0;
  // Time 0 makes the first request due at once, provided the virtual clock is already past 2,000
  // ms.
  gMasterServerPing.time = 0;
  gMasterServerPing.tryCount = MasterRetryCount;
  const U32 count = gMasterServerList.size();
  if (!count)
    return false;
  const U32 region = U32(Con::getIntVariable("$pref::Net::RegionMask", 0));
  // The clock picks the starting entry, and the search wraps round from there: with 3 masters at
  // time 1000 it starts at 1000 % 3 = 1 and looks at 1, 2, 0. Without a region match the starting
  // entry itself is used.
  const U32 start = Sim::getCurrentTime() % count;
  char text[256];
  for (U32 n = 0; n < count; n++) {
    const MasterInfo& m = gMasterServerList[(start + n) % count];
    if (m.region == region) {
      gMasterServerPing.address = m.address;
      addressText(&m.address, text);
      Con::printf("Found master server %s in same region.", text);
      return true;
    }
  }
  gMasterServerPing.address = gMasterServerList[start].address;
  addressText(&gMasterServerPing.address, text);
  Con::printf("No master servers found in this region, trying %s.", text);
  return true;
}

// Only fills the shared packet stream; the caller has to send it before another packet is started.
// The order of the writes is the wire format. Without the filter the same fields are written from
// an empty one, so the layout stays the same.
void writeListRequest(U8 index, bool withFilter, U32 key) {
  BitStream* out = startPacket(MasterServerListRequest, sActiveFilter.queryFlags,
                               keyField(gPingSession, key));
  out->write(index);
  const ServerFilter empty{.maxPlayers = 0, .maxBots = 0, .regionMask = 0};
  const ServerFilter& f = withFilter ? sActiveFilter : empty;
  writeCString(out, withFilter ? f.gameType : nullptr);
  writeCString(out, withFilter ? f.missionType : nullptr);
  out->write(f.minPlayers);
  out->write(f.maxPlayers);
  out->write(f.regionMask);
  // Version 0 is written unless the filter asks for servers of the current version.
  const bool sameVersion = withFilter && (f.filterFlags & FilterCurrentVersion);
  out->write(sameVersion ? U32(kServerQueryProgramVersion) : U32(0));
  out->write(f.filterFlags);
  out->write(f.maxBots);
  out->write(f.minCPU);
  out->write(f.buddyCount);
  for (U32 i = 0; withFilter && i < f.buddyCount && f.buddyList; i++)
    out->write(f.buddyList[i]);
}

// Reposts itself one tick ahead for as long as it waits. The chain ends when the session changes,
// the query is stopped, the first list packet arrives or the masters run out.
void processMasterServerQuery(U32 session) {
  if (session != gPingSession || !gServerQueryActive || gGotFirstListPacket)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  bool available = true;
  char text[256];
  if (gMasterServerPing.time + MasterRetryTime < now) {
    // No tries are left and another 2,000 ms have passed since the last request: this master is
    // given up. It is found by address, because the ping record holds no list index.
    if (gMasterServerPing.tryCount == 0) {
      addressText(&gMasterServerPing.address, text);
      Con::printf("Server list request to %s timed out.", text);
      for (U32 i = 0; i < gMasterServerList.size(); i++)
        if (sameAddress(&gMasterServerList[i].address, &gMasterServerPing.address)) {
          gMasterServerList.erase(i);
          break;
        }
      available = pickMasterServer();
      if (available) {
        queryStatus("update", "Switching master servers...", "0");
        // The status callback can start another query; this chain must then stop before it changes
        // the new query's state.
        if (session != gPingSession)
          return;
      }
    }
    if (available) {
      gMasterServerPing.time = now;
      gMasterServerPing.tryCount--;
      // Each request gets a new key, and the response handler compares answers with the latest
      // one.
      gMasterServerPing.key = S32(gKey++);
      writeListRequest(WholeList, true, U32(gMasterServerPing.key));
      BitStream::sendPacketStream(&gMasterServerPing.address);
      addressText(&gMasterServerPing.address, text);
      Con::printf("Requesting the server list from master server %s (%d tries left)...", text,
                  S32(gMasterServerPing.tryCount));
      // The count was lowered above: it is 2 after the first request, 1 and 0 after the second and
      // third, so only repeats are announced.
      if (gMasterServerPing.tryCount < 2) {
        queryStatus("update", "Retrying the master server...", "0");
        if (session != gPingSession)
          return;
      }
    }
  }
  if (available) {
    Sim::postEvent(Sim::getRootGroup(), new ProcessMasterQueryEvent(session),
                   Sim::getTargetTime() + 1);
    return;
  }
  gMasterQueryPending = false;
  Con::errorf("There are no more master servers to try!");
  queryStatus("done", "No master servers found.", "0");
}

// Repeats requests for overdue packets and starts the pings once nothing is awaited. A packet that
// was given up no longer holds them back.
void processServerListPackets(U32 session) {
  if (session != gPingSession || !gServerQueryActive)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  for (U32 i = 0; i < gPacketStatusList.size();) {
    PacketStatus& p = gPacketStatusList[i];
    if (p.time + ListPacketRetryTime >= now) {
      i++;
      continue;
    }
    // An entry starts with 4 tries, so it is asked for again after about 1, 2, 3 and 4 seconds and
    // dropped after about 5. The log line comes before the erase because p refers into the list,
    // and i stays put so that no entry is skipped.
    if (p.tryCount == 0) {
      Con::printf("Server list packet #%d timed out.", S32(p.index) + 1);
      gPacketStatusList.erase(i);
      continue;
    }
    Con::printf("Rerequesting server list packet #%d...", S32(p.index) + 1);
    p.tryCount--;
    p.time = now;
    // The entry takes the new key, so an answer to the earlier request for this packet is no
    // longer expected.
    p.key = S32(gKey++);
    writeListRequest(p.index, false, U32(p.key));
    BitStream::sendPacketStream(&gMasterServerQueryAddress);
    i++;
  }
  if (gPacketStatusList.size())
    Sim::postEvent(Sim::getRootGroup(), new ProcessPacketEvent(session),
                   Sim::getCurrentTime() + ListPacketCheckInterval);
  else
    processPingsAndQueries(gPingSession, true);
}

void sendHeartbeat(U8 flags) {
  // The preferences are read again for each heartbeat, so a changed master list takes effect
  // without a restart.
  Vector<MasterInfo>* masters = getMasterServerList();
  char text[256];
  for (U32 i = 0; i < masters->size(); i++) {
    addressText(&(*masters)[i].address, text);
    Con::printf("Sending heartbeat to master server [%s]", text);
    sendPacket(GameHeartbeat, &(*masters)[i].address, 0, gPingSession, flags);
  }
}

void processHeartbeat(U32 sequence) {
  // An event of an older chain ends here without posting a successor.
  if (sequence != gHeartbeatSeq)
    return;
  sendHeartbeat(0);
  Sim::postEvent(Sim::getRootGroup(), new HeartbeatEvent(sequence),
                 Sim::getCurrentTime() + HeartbeatInterval);
}

void freeTexts(Vector<char*>& texts) {
  for (U32 i = 0; i < texts.size(); i++)
    dFree(texts[i]);
  texts.clear();
}

// A count and that many counted strings, copied.
void readNames(BitStream* stream, Vector<char*>& names) {
  U8 count = 0;
  stream->read(&count);
  char name[CStringBufferSize];
  // The error test also covers a failed read of the count. A name read as the stream fails may
  // still be added, so callers check the stream before using the list and free it either way.
  for (U32 i = 0; i < count && !stream->getError(); i++) {
    readCString(stream, name);
    names.push_back(dStrdup(name));
  }
}

}  // namespace

void ServerQueryLocal::clearPacketStatusList() { gPacketStatusList.clear(); }

// Returns the shared list, empty but never null when no preference is usable. Callers that keep it
// must copy it.
Vector<MasterInfo>* ServerQueryLocal::getMasterServerList() {
  sMasterPreferences.clear();
  for (U32 i = 0; i < MaxMasterServers; i++) {
    char var[32];
    dSprintf(var, sizeof(var), "Pref::Master%d", S32(i));
    const char* value = Con::getVariable(var);
    if (!value || !value[0])
      continue;
    // The first colon ends the region prefix, and the address is parsed from behind it. Values
    // without a colon, with region 0 or with an unreadable address are logged and skipped; the
    // others still count.
    const char* colon = strchr(value, ':');
    const U32 region = masterRegion(value);
    MasterInfo info = {};
    info.region = region;
    if (!colon || region == 0 || !parseAddress(colon + 1, &info.address)) {
      Con::errorf("Bad master server address: %s", value);
      continue;
    }
    sMasterPreferences.push_back(info);
  }
  if (!sMasterPreferences.size())
    Con::errorf("No master servers found");
  return &sMasterPreferences;
}

void queryMasterServer(U8 flags, const char* gameType, const char* missionType, U8 minPlayers,
                       U8 maxPlayers, U8 maxBots, U32 regionMask, U32 maxPing, U16 minCPU,
                       U8 filterFlags, U8 buddyCount, const U32* buddyList) {
  gGotFirstListPacket = false;
  gMasterQueryPending = false;
  gServerQueryActive = true;
  clearServerList();
  const U32 session = gPingSession;
  queryStatus("start", "Querying master server", "0");
  // The "start" callback may have begun a query of its own, whose filter and masters must not be
  // overwritten.
  if (session != gPingSession)
    return;

  ServerFilter& f = sActiveFilter;
  if (buddyCount == 0) {
    f.type = QueryNormal;
    // An equal text is kept. That also covers a caller passing the filter's own pointer, which
    // would otherwise be freed before it is copied. A null text clears the field.
    auto replace = [](char*& field, const char* text) {
      if (field && text && strcmp(field, text) == 0)
        return;
      if (field)
        dFree(field);
      field = text ? dStrdup(text) : nullptr;
    };
    replace(f.gameType, gameType);
    replace(f.missionType, missionType);
    f.queryFlags = flags;
    f.minPlayers = minPlayers;
    f.maxPlayers = maxPlayers;
    f.maxBots = maxBots;
    f.regionMask = regionMask;
    f.maxPing = maxPing;
    f.minCPU = minCPU;
    f.filterFlags = filterFlags;
    f.buddyCount = 0;
    if (f.buddyList)
      dFree(f.buddyList);
    f.buddyList = nullptr;
  } else {
    // A buddy query replaces only the type and the buddy list; the other filter fields keep the
    // values of the last normal query.
    f.type = QueryBuddy;
    if (f.buddyList)
      dFree(f.buddyList);
    f.buddyCount = buddyCount;
    f.buddyList = static_cast<U32*>(dMalloc(buddyCount * sizeof(U32)));
    memcpy(f.buddyList, buddyList, buddyCount * sizeof(U32));
  }

  // Copied, since a heartbeat refills the shared list while this query may still be erasing
  // masters from its own.
  gMasterServerList = *getMasterServerList();
  gMasterServerPing.time = 0;
  gMasterServerPing.tryCount = MasterRetryCount;
  if (!pickMasterServer()) {
    Con::errorf("No master servers found!");
    return;
  }
  // Set before the first step, because that step may already clear it.
  gMasterQueryPending = true;
  processMasterServerQuery(gPingSession);
}

void ServerQueryLocal::handleMasterServerListResponse(BitStream* stream, U32 key, U8) {
  U8 index = 0, total = 0;
  U16 count = 0;
  stream->read(&index);
  // Until the first packet is accepted, an answer must carry the key of the whole-list request.
  // After that, a packet still awaited must carry the key of its own entry.
  S32 expected = gMasterServerPing.key;
  S32 missing = -1;
  if (gGotFirstListPacket)
    for (U32 i = 0; i < gPacketStatusList.size(); i++)
      if (gPacketStatusList[i].index == index) {
        expected = gPacketStatusList[i].key;
        missing = S32(i);
        break;
      }
  if (key != keyField(gPingSession, U32(expected)))
    return;
  stream->read(&total);
  stream->read(&count);
  if (stream->getError())
    return;
  Con::printf("Received server list packet %d of %d from the master server (%d servers).",
              S32(index) + 1, S32(total), S32(count));
  // Entries are read while the packet's bytes last, whatever its count says.
  for (U32 i = 0; i < count; i++) {
    U8 a = 0, b = 0, c = 0, d = 0;
    U16 port = 0;
    stream->read(&a);
    stream->read(&b);
    stream->read(&c);
    stream->read(&d);
    stream->read(&port);
    // An entry is four address bytes and a two-byte port. One cut off by the end of the packet is
    // dropped; those before it stay, and the packet still counts as received.
    if (stream->getError())
      break;
    char text[64];
    dSprintf(text, sizeof(text), "IP:%d.%d.%d.%d:%d", a, b, c, d, port);
    NetAddress address;
    parseAddress(text, &address);
    pushPingRequest(&address);
  }

  if (!gGotFirstListPacket) {
    gGotFirstListPacket = true;
    gMasterQueryPending = false;
    gMasterServerQueryAddress = gMasterServerPing.address;
    const U32 now = Platform::getVirtualMilliseconds();
    // All other packets are now awaited: with 4 in total and index 1 first, these are 0, 2 and 3.
    // They start with the whole-list key, because they answer that same request.
    for (U32 i = 0; i < total; i++)
      if (i != index)
        gPacketStatusList.push_back(
            PacketStatus{U8(i), gMasterServerPing.key, now, ListPacketRetryCount});
    // With a single packet nothing is awaited, so this call starts the pings at once; otherwise it
    // posts the regular checks.
    processServerListPackets(gPingSession);
  } else if (missing >= 0) {
    // Nothing else to start here: the next check finds the shorter list and begins the pings when
    // it is empty.
    gPacketStatusList.erase(U32(missing));
  }
}

void queryMasterGameTypes() {
  Vector<MasterInfo>* masters = getMasterServerList();
  if (!masters->size())
    return;
  // The clock picks the master; regions play no part in this request.
  const MasterInfo& m = (*masters)[Sim::getCurrentTime() % masters->size()];
  Con::printf("Requesting game types from the master server...");
  sendPacket(MasterServerGameTypesRequest, &m.address, gKey, gPingSession, 0);
}

void ServerQueryLocal::handleMasterServerGameTypesResponse(BitStream* stream, U32, U8) {
  Con::printf("Received game type list from the master server.");
  // Both lists are read whole before any callback: a short packet changes nothing.
  Vector<char*> gameTypes, missionTypes;
  readNames(stream, gameTypes);
  readNames(stream, missionTypes);
  if (!stream->getError()) {
    Con::executef(1, "onClearGameTypes");
    for (U32 i = 0; i < gameTypes.size(); i++)
      Con::executef(2, "onAddGameType", gameTypes[i]);
    Con::executef(1, "onClearMissionTypes");
    for (U32 i = 0; i < missionTypes.size(); i++)
      Con::executef(2, "onAddMissionType", missionTypes[i]);
  }
  // Freed whether or not the packet was complete, and only after the callbacks that use the texts.
  freeTexts(gameTypes);
  freeTexts(missionTypes);
}

void startHeartbeat() {
  // Raised first, so calling this twice leaves one chain: with 4 running, the new one is 5 and the
  // event holding 4 does nothing.
  gHeartbeatSeq++;
  sendHeartbeat(0);
  Sim::postEvent(Sim::getRootGroup(), new HeartbeatEvent(gHeartbeatSeq),
                 Sim::getCurrentTime() + HeartbeatInterval);
}

void stopHeartbeat() { gHeartbeatSeq++; }

ConsoleFunction(queryMasterServer, void, 11, 11,
                "(flags, gameType, missionType, minPlayers, maxPlayers, maxBots, regionMask, "
                "maxPing, minCPU, filterFlags)") {
  // Buddy count 0 makes this a normal query every time. The casts keep the low bits only: 300 for
  // a U8 argument becomes 44.
  queryMasterServer(U8(dAtoi(argv[1])), argv[2], argv[3], U8(dAtoi(argv[4])), U8(dAtoi(argv[5])),
                    U8(dAtoi(argv[6])), U32(dAtoi(argv[7])), U32(dAtoi(argv[8])),
                    U16(dAtoi(argv[9])), U8(dAtoi(argv[10])), 0, nullptr);
}

ConsoleFunction(startHeartbeat, void, 1, 1, "()") { startHeartbeat(); }
ConsoleFunction(stopHeartbeat, void, 1, 1, "()") { stopHeartbeat(); }
