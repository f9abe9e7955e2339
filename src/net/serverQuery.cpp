// The client side of the server browser: the list of known servers, the LAN, favourite and
// single-server queries, the ping and info passes with their retries, the answers' compatibility
// checks and filters, and the script functions that start queries and read the results.
//
// A query runs as passes one sim step apart (ProcessPingEvent, carrying its session). At most 10
// ping entries and 2 info entries are served at a time; each request is sent at most 4 times
// (a broadcast once), more than 800 ms apart, and given up 800 ms after its last send. Every
// script callback may start, stop or cancel a query, so a pass stops as soon as its session is
// no longer current.
#include <string.h>

#include "console/console.h"
#include "console/stringStack.h"
#include "core/bitStream.h"
#include "net/serverQuery_local.h"
#include "platform/platform.h"

namespace ServerQueryLocal {

// Finds game servers by moving addresses through lists: a ping request waits in gPingList, a good
// answer moves it to gQueryList, and the info answer completes its record in gServerList.
// gFinishedList holds addresses whose ping has ended, so they are not pinged again in the same
// session. processPingsAndQueries sends, repeats and gives up requests, then posts itself for the
// next step until both lists are empty. clearServerList starts a new session, which makes passes
// of the old one stop. Because queryStatus can run scripts that start another query, callers save
// the session first and compare it afterwards.
Vector<ServerInfo> gServerList;
Vector<NetAddress> gFinishedList;
Vector<Ping> gPingList;
Vector<Ping> gQueryList;
U32 gPingSession = 0;
U32 gKey = 0;
// The two counts are the totals behind the progress share; they grow as requests are added and do
// not shrink as these finish.
U32 gServerPingCount = 0;
U32 gServerQueryCount = 0;
bool gServerQueryActive = false;
bool gServerBrowserDirty = false;
ServerFilter sActiveFilter;

}  // namespace ServerQueryLocal

using namespace ServerQueryLocal;

namespace {

void runPingPass(U32 session) { processPingsAndQueries(session, true); }
typedef NumberEvent<runPingPass> ProcessPingEvent;

// The field owns its heap copy. The old text is freed before the new one is copied, so text must
// not point into the field itself.
void setText(char*& field, const char* text) {
  if (field)
    dFree(field);
  field = text ? dStrdup(text) : nullptr;
}

// Call this before a record leaves gServerList, because the record owns these six texts.
void freeServerInfo(ServerInfo& info) {
  char** texts[] = {&info.name,         &info.gameType,   &info.missionName,
                    &info.missionType,  &info.statusString, &info.infoString};
  for (char** t : texts)
    setText(*t, nullptr);
}

bool isEmpty(const char* text) { return !text || !text[0]; }

S32 findServerIndex(const NetAddress* address) {
  for (U32 i = 0; i < gServerList.size(); i++)
    if (sameAddress(&gServerList[i].address, address))
      return S32(i);
  return -1;
}

// The pointer goes into the list's own storage, so adding or removing a record can make it stale.
ServerInfo* findServerInfo(const NetAddress* address) {
  const S32 i = findServerIndex(address);
  return i < 0 ? nullptr : &gServerList[U32(i)];
}

ServerInfo* findOrCreateServerInfo(const NetAddress* address) {
  if (ServerInfo* info = findServerInfo(address))
    return info;
  gServerList.increment();
  ServerInfo& info = gServerList.last();
  // Zeroing makes the text pointers null, which setText relies on when it decides whether there is
  // something to free.
  memset(&info, 0, sizeof(info));
  info.address = *address;
  return &info;
}

void removeServerInfo(const NetAddress* address) {
  // The index moves on only when nothing was erased, because an erase brings the next record to
  // the same place.
  for (U32 i = 0; i < gServerList.size();) {
    if (sameAddress(&gServerList[i].address, address)) {
      freeServerInfo(gServerList[i]);
      gServerList.erase(i);
    } else {
      i++;
    }
  }
  gServerBrowserDirty = true;
}

void markTimedOut(const NetAddress* address) {
  if (ServerInfo* info = findServerInfo(address)) {
    // Assigned, not added as a flag, so whatever the status held before is gone.
    info->status = ServerInfo::StatusTimedOut;
    gServerBrowserDirty = true;
  }
}

S32 findPingEntry(Vector<Ping>& list, const NetAddress* address) {
  for (U32 i = 0; i < list.size(); i++)
    if (sameAddress(&list[i].address, address))
      return S32(i);
  return -1;
}

bool addressFinished(const NetAddress* address) {
  for (U32 i = 0; i < gFinishedList.size(); i++)
    if (sameAddress(&gFinishedList[i], address))
      return true;
  return false;
}

void pushPingBroadcast(const NetAddress* address) {
  if (addressFinished(address))
    return;
  // One try only, and gServerPingCount is left alone: a broadcast stands for no particular server
  // and would distort the progress.
  gPingList.push_back(Ping{*address, S32(gPingSession), 0, 0, 1, true});
}

U32 countPingRequests() {
  U32 count = 0;
  for (U32 i = 0; i < gPingList.size(); i++)
    if (!gPingList[i].broadcast)
      count++;
  return count;
}

// Progress share of what is done: (count - left) / (2 count), 0 with no count.
const char* progress(F64 base, U32 count, U32 left) {
  // Pings fill the first half of the bar and info queries the second. With 8 servers and 2 left
  // the share is 6/16 = 0.375, shown as 0.375 for pings and 0.875 for queries.
  const F64 share = count ? (F64(count) - F64(left)) / (2.0 * F64(count)) : 0.0;
  return Con::getFloatArg(base + share);
}

void updateQueryProgress() {
  // Query progress is held back while pings remain, since the bar is then still in its first half.
  if (gPingList.size())
    return;
  char text[StatusTextSize];
  dSprintf(text, sizeof(text), "Querying servers: %d left...", S32(gQueryList.size()));
  queryStatus("query", text, progress(0.5, gServerQueryCount, gQueryList.size()));
}

void updatePingProgress() {
  if (!gPingList.size()) {
    updateQueryProgress();
    return;
  }
  const U32 left = countPingRequests();
  char text[StatusTextSize];
  // Only broadcasts are left in the list, so there is no number of servers to show.
  if (left == 0)
    dSprintf(text, sizeof(text), "Waiting for lan servers...");
  else
    dSprintf(text, sizeof(text), "Pinging servers: %d left...", S32(left));
  queryStatus("ping", text, progress(0.0, gServerPingCount, left));
}

void pushServerFavorites() {
  const S32 count = Con::getIntVariable("$pref::Client::ServerFavoriteCount", 0);
  // A negative count is written back as 0 and no favourite is read.
  if (count < 0) {
    Con::setIntVariable("$pref::Client::ServerFavoriteCount", 0);
    return;
  }
  for (S32 i = 0; i < count; i++) {
    char var[64];
    dSprintf(var, sizeof(var), "Pref::Client::ServerFavorite%d", i);
    const char* entry = Con::getVariable(var);
    const char* tab = entry ? strchr(entry, '\t') : nullptr;
    // An entry is a name, a tab and an address. One without a tab or with nothing before it is
    // skipped.
    if (isEmpty(entry) || entry[0] == '\t' || !tab)
      continue;
    char name[ServerNameLength + 1] = {};
    // A longer name is cut to ServerNameLength; the zeroed buffer has one more byte for the
    // terminator.
    const size_t nameLen = size_t(tab - entry) < ServerNameLength ? size_t(tab - entry)
                                                                  : size_t(ServerNameLength);
    memcpy(name, entry, nameLen);
    char addressString[256] = {};
    dStrncpy(addressString, tab + 1, sizeof(addressString) - 1);
    NetAddress address;
    parseAddress(addressString, &address);
    // The record exists before the server answers, so a favourite stays listed even when its ping
    // times out.
    ServerInfo* info = findOrCreateServerInfo(&address);
    setText(info->name, name);
    info->isFavorite = true;
    pushPingRequest(&address);
  }
}

// Waiting for the master's list: the pass keeps running without pings while it is awaited.
bool waitingForMaster() {
  return sActiveFilter.type == QueryNormal && !gGotFirstListPacket && gMasterQueryPending;
}

// A server whose ping ended: never pinged again this session; its record marked or removed.
void finishPing(U32 index, bool removeRecord, bool waiting) {
  // A copy, because the erase below removes the entry that a reference would point to.
  const NetAddress address = gPingList[index].address;
  gFinishedList.push_back(address);
  gPingList.erase(index);
  if (removeRecord)
    removeServerInfo(&address);
  else
    markTimedOut(&address);
  // May run a script through queryStatus, so callers that go on afterwards have to compare the
  // session again.
  if (!waiting)
    updatePingProgress();
}

void replaceFilterText(char*& field, const char* text) {
  // Compared without case, so a stored "any" is kept when "Any" is asked for.
  if (field && dStricmp(field, text) == 0)
    return;
  setText(field, text);
}

}  // namespace

void ServerQueryLocal::pushPingRequest(const NetAddress* address) {
  // An address already waiting (a favourite also on the master's list, a list packet that came
  // twice) keeps its one entry: a second one would be answered, queried and timed out on its own.
  if (addressFinished(address) || findPingEntry(gPingList, address) >= 0)
    return;
  gPingList.push_back(Ping{*address, S32(gPingSession), 0, 0, PingRetryCount, false});
  // Reached only for a new entry, so an address offered twice counts once in the progress.
  gServerPingCount++;
}

// ---- Queries ------------------------------------------------------------------------------------

void clearServerList() {
  clearPacketStatusList();
  // The texts are freed while the records still exist; clearing the list first would lose the
  // pointers to them.
  for (U32 i = 0; i < gServerList.size(); i++)
    freeServerInfo(gServerList[i]);
  gServerList.clear();
  gFinishedList.clear();
  gPingList.clear();
  gQueryList.clear();
  gServerPingCount = 0;
  gServerQueryCount = 0;
  // Ends the old session: a pass still posted for it returns at its first test. Requests must be
  // pushed after this call to carry the new number.
  gPingSession++;
}

void queryLanServers(U32 port, U8, const char*, const char*, U8 minPlayers, U8 maxPlayers,
                     U8 maxBots, U32 regionMask, U32 maxPing, U16 minCPU, U8 filterFlags) {
  gServerQueryActive = true;
  gMasterQueryPending = false;
  clearServerList();
  // Has to follow clearServerList, which would otherwise throw the favourites away again.
  pushServerFavorites();

  // The limits below are stored, but the answer handlers apply filters only for QueryNormal, so a
  // LAN query lists servers whatever their values.
  sActiveFilter.type = QueryLan;
  replaceFilterText(sActiveFilter.gameType, "Any");
  replaceFilterText(sActiveFilter.missionType, "Any");
  sActiveFilter.queryFlags = 0;
  sActiveFilter.minPlayers = minPlayers;
  sActiveFilter.maxPlayers = maxPlayers;
  sActiveFilter.maxBots = maxBots;
  sActiveFilter.regionMask = regionMask;
  sActiveFilter.maxPing = maxPing;
  sActiveFilter.minCPU = minCPU;
  sActiveFilter.filterFlags = filterFlags;

  char text[64];
  dSprintf(text, sizeof(text), "IP:BROADCAST:%d", S32(port));
  NetAddress broadcast;
  parseAddress(text, &broadcast);
  pushPingBroadcast(&broadcast);
  // Saved before the callback. If a script starts another query there, the number no longer
  // matches and the pass below returns at once.
  const U32 session = gPingSession;
  queryStatus("start", "Querying LAN servers", "0");
  processPingsAndQueries(session, true);
}

void queryFavoriteServers(U8) {
  gServerQueryActive = true;
  gMasterQueryPending = false;
  clearServerList();
  // Only the type changes; the other filter fields keep the values of the previous query.
  sActiveFilter.type = QueryFavorites;
  pushServerFavorites();
  const U32 session = gPingSession;
  queryStatus("start", "Query favorites...", "0");
  processPingsAndQueries(session, true);
}

// Refreshes one server inside the current session: the list and the other records stay.
void querySingleServer(const NetAddress* address, U8) {
  gServerQueryActive = true;
  if (ServerInfo* info = findServerInfo(address)) {
    // The updating status makes the answer handlers skip the filters and replace the info and
    // state texts that are already stored.
    info->status = ServerInfo::StatusUpdating;
    gServerBrowserDirty = true;
  }
  // Without this the address would count as finished and pushPingRequest would ignore it.
  for (U32 i = 0; i < gFinishedList.size();) {
    if (sameAddress(&gFinishedList[i], address))
      gFinishedList.erase(i);
    else
      i++;
  }
  const U32 session = gPingSession;
  queryStatus("start", "Refreshing server...", "0");
  // Tested here and not left to the pass, because the lines below would reset the counts of the
  // query that a script has just started.
  if (session != gPingSession)
    return;
  gServerPingCount = 0;
  gServerQueryCount = 0;
  pushPingRequest(address);
  processPingsAndQueries(session, true);
}

// The session number does not change, so a pass already posted still runs, finds both lists empty
// and reports "done".
void cancelServerQuery() {
  if (!gServerQueryActive)
    return;
  Con::printf("Server query canceled.");
  clearPacketStatusList();
  gMasterQueryPending = false;
  while (gPingList.size() || gQueryList.size()) {
    // Pings are drained first, then info queries.
    Vector<Ping>& list = gPingList.size() ? gPingList : gQueryList;
    // Copied before pop_front removes the entry it comes from.
    const NetAddress address = list[0].address;
    list.pop_front();
    if (ServerInfo* info = findServerInfo(&address))
      if (!(info->status & ServerInfo::StatusResponded))
        info->status = ServerInfo::StatusTimedOut;
  }
  gServerQueryActive = false;
  gServerBrowserDirty = true;
}

void stopServerQuery() {
  if (!gServerQueryActive)
    return;
  clearPacketStatusList();
  // With no pings left, stopping is the same as cancelling and the info queries are dropped too.
  if (!gPingList.size()) {
    cancelServerQuery();
    return;
  }
  // Gives up the remaining pings only. Their addresses count as finished, and the next pass goes
  // on with the info queries of the servers that did answer.
  for (U32 i = 0; i < gPingList.size(); i++)
    gFinishedList.push_back(gPingList[i].address);
  gPingList.clear();
}

// ---- The pass -----------------------------------------------------------------------------------

void processPingsAndQueries(U32 session, bool schedule) {
  // A pass left over from an earlier session ends here and posts no successor, so its chain dies
  // out.
  if (session != gPingSession)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  const bool waiting = waitingForMaster() && gServerQueryActive;
  char text[256];

  // Only the front of the list is served. The index stays put when an entry is removed, so the
  // next waiting address moves into the window.
  for (U32 i = 0; i < gPingList.size() && i < MaxConcurrentPings;) {
    Ping& ping = gPingList[i];
    // An entry is due only after more than PingRetryTime: with 800 ms, one sent at 1000 is left
    // alone until 1801. A new entry has time 0 and is due as soon as the clock itself has passed
    // that span.
    if (ping.time + PingRetryTime >= now) {
      i++;
      continue;
    }
    addressText(&ping.address, text);
    // Tested only once the entry is due, so the last send also gets its full waiting time.
    if (ping.tryCount == 0) {
      if (!ping.broadcast)
        Con::printf("Ping to server %s timed out.", text);
      finishPing(i, false, waiting);
      // finishPing may have run a script that started another query; the list then belongs to that
      // one.
      if (session != gPingSession)
        return;
      continue;  // the entry at i is the next one now
    }
    ping.tryCount--;
    ping.time = now;
    // Every send gets a new key, and the answer is compared with the latest, so the ping time is
    // measured from the send that was answered.
    ping.key = S32(gKey++);
    if (ping.broadcast)
      Con::printf("LAN server ping: %s...", text);
    else
      Con::printf("Pinging Server %s (%d)...", text, S32(ping.tryCount));
    sendPacket(GamePingRequest, &ping.address, U32(ping.key), U32(ping.session), 0);
    i++;
  }

  // Info requests start only when no ping is left and the master's list is not awaited.
  if (!gPingList.size() && !waiting) {
    for (U32 i = 0; i < gQueryList.size() && i < MaxConcurrentQueries;) {
      Ping& query = gQueryList[i];
      if (query.time + PingRetryTime >= now) {
        i++;
        continue;
      }
      ServerInfo* info = findServerInfo(&query.address);
      // The record can be removed while its query waits; there is then nothing to fill in and the
      // query is dropped.
      if (!info) {
        gQueryList.erase(i);
        gServerBrowserDirty = true;
        continue;
      }
      addressText(&query.address, text);
      if (query.tryCount == 0) {
        Con::printf("Query to server %s timed out.", text);
        // The address is already in gFinishedList from its ping answer, so only the status and the
        // query entry need changing.
        info->status = ServerInfo::StatusTimedOut;
        gQueryList.erase(i);
        gServerBrowserDirty = true;
        continue;
      }
      query.tryCount--;
      query.time = now;
      query.key = S32(gKey++);
      Con::printf("Querying Server %s (%d)...", text, S32(query.tryCount));
      sendPacket(GameInfoRequest, &query.address, U32(query.key), U32(query.session), 0);
      // Retries find the flag already set and do not mark the browser dirty again.
      if (!info->isQuerying()) {
        info->status |= ServerInfo::StatusQuerying;
        gServerBrowserDirty = true;
      }
      i++;
    }
  }

  if (gPingList.size() || gQueryList.size() || waiting) {
    // With schedule false the pass runs once and posts nothing.
    if (schedule)
      Sim::postEvent(Sim::getRootGroup(), new ProcessPingEvent(session), Sim::getTargetTime() + 1);
    return;
  }
  // Nothing is posted from here on, so the chain of passes ends. The number counts the records in
  // the list, timed-out favourites included.
  char done[StatusTextSize];
  if (gServerList.size() == 0)
    dSprintf(done, sizeof(done), "No servers found.");
  else if (gServerList.size() == 1)
    dSprintf(done, sizeof(done), "One server found.");
  else
    dSprintf(done, sizeof(done), "%d servers found.", S32(gServerList.size()));
  queryStatus("done", done, "1");
}

// ---- Answers ------------------------------------------------------------------------------------

void ServerQueryLocal::handleGamePingResponse(const NetAddress* address, BitStream* stream,
                                              U32 key, U8) {
  if (!gPingList.size())
    return;
  const S32 index = findPingEntry(gPingList, address);
  if (index < 0) {
    // An answer to this session's LAN broadcast (sent, not yet given up) names a server to ping.
    for (U32 i = 0; i < gPingList.size(); i++) {
      const Ping& b = gPingList[i];
      if (b.broadcast && U32(b.session) == gPingSession && b.tryCount == 0 &&
          key == keyField(U32(b.session), U32(b.key))) {
        // Only the sender's address is used; its name and versions come with the answer to its own
        // ping. The loop ends right after the push, which may move the storage that b refers to.
        pushPingRequest(address);
        break;
      }
    }
    return;
  }
  // A copy, since it is still needed for the info query when the list has changed.
  const Ping entry = gPingList[U32(index)];
  if (key != keyField(U32(entry.session), U32(entry.key)))
    return;

  char versionString[BitStream::StringBufferSize];
  char name[BitStream::StringBufferSize];
  U32 protocol = 0, minProtocol = 0, version = 0;
  stream->readString(versionString);
  stream->read(&protocol);
  stream->read(&minProtocol);
  stream->read(&version);
  stream->readString(name);
  // A packet that ran short leaves the entry waiting, so the request is repeated or times out as
  // usual.
  if (stream->getError())
    return;

  ServerInfo* info = findServerInfo(address);
  // A server being refreshed by querySingleServer is not filtered. This is decided before a record
  // is created below.
  const bool applyFilter = sActiveFilter.type == QueryNormal && (!info || !info->isUpdating());
  const bool waiting = waitingForMaster();
  char text[256];
  addressText(address, text);

  const char* incompatible = nullptr;
  if (strcmp(versionString, "VER1") != 0)
    incompatible = "Server %s is a different version.";
  else if (protocol < getServerQueryMinRequiredProtocol())
    incompatible = "Protocol for server %s does not meet minimum protocol.";
  else if (minProtocol > getServerQueryCurrentProtocol())
    incompatible = "You do not meet the minimum protocol for server %s.";
  if (incompatible) {
    Con::printf(incompatible, text);
    // An incompatible server gets no new record; one it already has, such as a favourite's, stays
    // and is marked as timed out.
    finishPing(U32(index), false, waiting);
    return;
  }

  // The signed difference turns a clock reading below the send time into a ping of 0 instead of a
  // huge number.
  const S32 elapsed = S32(Platform::getVirtualMilliseconds() - entry.time);
  const U32 pingTime = elapsed > 0 ? U32(elapsed) : 0;
  // A maximum of 0 means no limit. Unlike an incompatible server, a filtered one loses its record.
  if (applyFilter && sActiveFilter.maxPing && pingTime > sActiveFilter.maxPing) {
    Con::printf("Server %s filtered out by maximum ping.", text);
    finishPing(U32(index), true, waiting);
    return;
  }
  if (applyFilter && (sActiveFilter.filterFlags & FilterCurrentVersion) &&
      version != kServerQueryProgramVersion) {
    Con::printf("Server %s filtered out by version number.", text);
    finishPing(U32(index), true, waiting);
    return;
  }

  // The record is created only here, after the checks, so rejected servers never enter the list.
  info = findOrCreateServerInfo(address);
  info->ping = pingTime;
  info->version = version;
  // A favourite keeps the name it was stored under.
  if (!info->name)
    setText(info->name, name);
  gFinishedList.push_back(*address);
  // The copy keeps address and session; time 0 and a full try count make it a fresh request for
  // the info pass.
  Ping query = entry;
  query.key = 0;
  query.time = 0;
  query.tryCount = PingRetryCount;
  gQueryList.push_back(query);
  gServerQueryCount++;
  gPingList.erase(U32(index));
  gServerBrowserDirty = true;
  if (!waiting)
    updatePingProgress();
}

void ServerQueryLocal::handleGameInfoResponse(const NetAddress* address, BitStream* stream,
                                              U32 key, U8) {
  const S32 index = findPingEntry(gQueryList, address);
  if (index < 0)
    return;
  const Ping& entry = gQueryList[U32(index)];
  if (key != keyField(U32(entry.session), U32(entry.key)))
    return;

  // Every field first: a packet that ran short changes nothing.
  char gameType[BitStream::StringBufferSize], missionType[BitStream::StringBufferSize];
  char missionName[BitStream::StringBufferSize], info[BitStream::StringBufferSize];
  static char state[LongCStringBufferSize];
  U8 status = 0, players = 0, maxPlayers = 0, bots = 0;
  U16 cpu = 0;
  stream->readString(gameType);
  stream->readString(missionType);
  stream->readString(missionName);
  stream->read(&status);
  stream->read(&players);
  stream->read(&maxPlayers);
  stream->read(&bots);
  stream->read(&cpu);
  stream->readString(info);
  readLongCString(stream, state);
  if (stream->getError())
    return;

  // Removed before the progress is reported, so this server is no longer counted as left.
  gQueryList.erase(U32(index));
  const U32 session = gPingSession;
  if (!gPingList.size()) {
    updateQueryProgress();
    if (session != gPingSession)
      return;
  }
  // Looked up only after the callback, since a script may have changed the list.
  ServerInfo* si = findServerInfo(address);
  if (!si)
    return;
  // Has to be read before the status is overwritten with the received byte.
  const bool wasUpdating = si->isUpdating();
  const bool applyFilter = !wasUpdating && sActiveFilter.type == QueryNormal;
  char text[256];
  addressText(address, text);
  const char* filterOut = nullptr;

  if (!si->gameType || dStricmp(si->gameType, gameType) != 0) {
    setText(si->gameType, gameType);
    const char* want = sActiveFilter.gameType;
    // An empty or "any" filter accepts every type.
    if (applyFilter && !isEmpty(want) && dStricmp(want, "any") != 0 &&
        dStricmp(want, si->gameType) != 0) {
      // Logged before the removal, which frees the text being printed and leaves si stale.
      Con::printf("Server %s filtered out by rules set. (%s:%s)", text, want, si->gameType);
      removeServerInfo(address);
      return;
    }
  }
  // Case counts in this comparison, unlike the one for the game type, but not in the filter below.
  if (!si->missionType || strcmp(si->missionType, missionType) != 0) {
    setText(si->missionType, missionType);
    const char* want = sActiveFilter.missionType;
    if (applyFilter && !isEmpty(want) && dStricmp(want, "any") != 0 &&
        dStricmp(want, si->missionType) != 0) {
      Con::printf("Server %s filtered out by mission type. (%s:%s)", text, want, si->missionType);
      removeServerInfo(address);
      return;
    }
  }
  // Cuts the name at the first ".mis", so "desert.mis" is stored as "desert".
  if (char* mis = strstr(missionName, ".mis"))
    *mis = 0;
  if (!si->missionName || strcmp(si->missionName, missionName) != 0)
    setText(si->missionName, missionName);

  si->status = status;
  if (applyFilter && (sActiveFilter.filterFlags & FilterDedicated) && !(status & 1))
    filterOut = "Server %s filtered out by dedicated flag.";
  else if (applyFilter && (sActiveFilter.filterFlags & FilterNoPassword) && (status & 2))
    filterOut = "Server %s filtered out by no-password flag.";
  // Each group of fields is stored and tested only when no earlier filter matched, so the log
  // names the first reason.
  if (!filterOut) {
    si->status |= ServerInfo::StatusResponded;
    si->numPlayers = players;
    // Both limits are inclusive: with 2 and 16, servers with 2 or 16 players pass.
    if (applyFilter && (players < sActiveFilter.minPlayers || players > sActiveFilter.maxPlayers))
      filterOut = "Server %s filtered out by player count.";
  }
  if (!filterOut) {
    si->maxPlayers = maxPlayers;
    si->numBots = bots;
    if (applyFilter && bots > sActiveFilter.maxBots)
      filterOut = "Server %s filtered out by maximum bot count.";
  }
  if (!filterOut) {
    si->cpuSpeed = cpu;
    if (applyFilter && cpu < sActiveFilter.minCPU)
      filterOut = "Server %s filtered out by minimum CPU speed.";
  }
  if (filterOut) {
    Con::printf(filterOut, text);
    removeServerInfo(address);
    return;
  }
  // A text already stored is replaced only on a refresh; an ordinary answer fills in what is
  // empty.
  if (isEmpty(si->infoString) || (wasUpdating && strcmp(si->infoString, info) != 0))
    setText(si->infoString, info);
  if (isEmpty(si->statusString) || (wasUpdating && strcmp(si->statusString, state) != 0))
    setText(si->statusString, state);
  gServerBrowserDirty = true;
}

// ---- Results ------------------------------------------------------------------------------------

U32 getServerCount() { return gServerList.size(); }
// The pointer is good only until the list next changes.
const ServerInfo* getServerInfo(U32 index) {
  return index < gServerList.size() ? &gServerList[index] : nullptr;
}
bool isServerQueryActive() { return gServerQueryActive; }
U32 getServerQuerySession() { return gPingSession; }

namespace {

bool setServerInfo(U32 index) {
  const ServerInfo* info = getServerInfo(index);
  // The script variables keep the values of the last successful call.
  if (!info)
    return false;
  char address[256];
  addressText(&info->address, address);
  auto text = [](const char* t) { return t ? t : ""; };
  Con::setIntVariable("ServerInfo::Status", S32(info->status));
  Con::setVariable("ServerInfo::Address", address);
  Con::setVariable("ServerInfo::Name", text(info->name));
  Con::setVariable("ServerInfo::GameType", text(info->gameType));
  Con::setVariable("ServerInfo::MissionName", text(info->missionName));
  Con::setVariable("ServerInfo::MissionType", text(info->missionType));
  Con::setVariable("ServerInfo::State", text(info->statusString));
  Con::setVariable("ServerInfo::Info", text(info->infoString));
  Con::setIntVariable("ServerInfo::PlayerCount", info->numPlayers);
  Con::setIntVariable("ServerInfo::MaxPlayers", info->maxPlayers);
  Con::setIntVariable("ServerInfo::BotCount", info->numBots);
  Con::setIntVariable("ServerInfo::Version", S32(info->version));
  Con::setIntVariable("ServerInfo::Ping", S32(info->ping));
  Con::setIntVariable("ServerInfo::CPUSpeed", S32(info->cpuSpeed));
  Con::setBoolVariable("ServerInfo::Favorite", info->isFavorite);
  Con::setBoolVariable("ServerInfo::Dedicated", info->isDedicated());
  Con::setBoolVariable("ServerInfo::Password", info->isPassworded());
  return true;
}

}  // namespace

ConsoleFunction(queryLanServers, void, 12, 12,
                "(port, flags, gameType, missionType, minPlayers, maxPlayers, maxBots, "
                "regionMask, maxPing, minCPU, filterFlags)") {
  // The flags and both type texts are accepted but have no effect in queryLanServers. Player and
  // bot limits must fit in 8 bits: 300 would arrive as 44.
  queryLanServers(U32(dAtoi(argv[1])), U8(dAtoi(argv[2])), argv[3], argv[4], U8(dAtoi(argv[5])),
                  U8(dAtoi(argv[6])), U8(dAtoi(argv[7])), U32(dAtoi(argv[8])),
                  U32(dAtoi(argv[9])), U16(dAtoi(argv[10])), U8(dAtoi(argv[11])));
}

ConsoleFunction(querySingleServer, void, 3, 3, "(address, flags)") {
  NetAddress address;
  parseAddress(argv[1], &address);
  querySingleServer(&address, U8(dAtoi(argv[2])));
}

ConsoleFunction(cancelServerQuery, void, 1, 1, "()") { cancelServerQuery(); }
ConsoleFunction(stopServerQuery, void, 1, 1, "()") { stopServerQuery(); }
ConsoleFunction(getServerCount, S32, 1, 1, "()") { return S32(getServerCount()); }
// A negative index becomes a very large unsigned one and fails the range test, so the script gets
// false.
ConsoleFunction(setServerInfo, bool, 2, 2, "(index)") { return setServerInfo(U32(dAtoi(argv[1]))); }
