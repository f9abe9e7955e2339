// The server browser's client side through the Net double: answers built with the bit stream's
// own strings drive the compatibility checks, the filters, the status bits, the ping and info
// windows, retries, sessions, stopping and cancelling, favourites, the results' variables and
// the game and mission type lists; short and oversized packets change nothing they must not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/bitStream.h"
#include "net/serverQuery.h"
#include "net/serverQuery_local.h"
#include "math/mRandom.h"
#include "netTestEnv.h"
#include "serverQueryFuzzDriver.h"
#include "platform/platform.h"

namespace {

// The key field of a query datagram (bytes 2-5, least significant first), 0 when too short.
U32 keyFieldOf(const NetDouble::Datagram& d) {
  // The bytes are widened to U32 before shifting, so a top byte of 0x80 or more does not pass
  // through a signed int. Bytes 4, 3, 2, 1 give 0x01020304.
  const std::vector<U8>& b = d.bytes;
  return b.size() < 6 ? 0 : U32(b[2]) | U32(b[3]) << 8 | U32(b[4]) << 16 | U32(b[5]) << 24;
}

// Each call empties the capture, so a second call sees just what was sent since the first. A test
// that needs two keys from one batch must keep the returned vector.
std::vector<NetDouble::Datagram> takeSent() { return NetDouble::takeDatagrams(); }

// What a game server sends: the fields of a ping or info answer.
struct PingAnswer {
  // The defaults describe a compatible server, so a test changes one field to provoke one refusal.
  // The version text is compared with case: "ver1" is refused.
  const char* version = "VER1";
  U32 protocol = 12;
  U32 minProtocol = 12;
  U32 programVersion = 1500;
  const char* name = "Server";
};

struct InfoAnswer {
  const char* gameType = "CTF";
  const char* missionType = "Flag";
  const char* missionName = "lake.mis";
  // Bit 0 marks a dedicated server and bit 1 a password, so 3 means both. The remaining defaults
  // lie inside the limits that masterQueryListing sets.
  U8 status = 1;
  U8 players = 4;
  U8 maxPlayers = 8;
  U8 bots = 0;
  U16 cpu = 350;
  const char* info = "info";
  std::string state = "state";
};

class ServerQueryTest : public NetTest {
protected:
  // Query state and console variables outlive a single test, so everything a test reads is reset
  // here, including the master and favourite settings that decide who gets asked.
  void SetUp() override {
    NetTest::SetUp();
    cancelServerQuery();
    clearServerList();
    NetDouble::install();
    // The callbacks append instead of overwriting, so a test can check the order of calls as well
    // as their arguments. One status call adds a line such as "done|One server found.|1".
    Con::evaluate("function onServerQueryStatus(%s, %t, %p)"
                  "{ $st = $st @ %s @ \"|\" @ %t @ \"|\" @ %p @ \"\\n\"; }"
                  "function onClearGameTypes() { $types = $types @ \"G;\"; }"
                  "function onAddGameType(%n) { $types = $types @ \"g:\" @ %n @ \";\"; }"
                  "function onClearMissionTypes() { $types = $types @ \"M;\"; }"
                  "function onAddMissionType(%n) { $types = $types @ \"m:\" @ %n @ \";\"; }",
                  false, nullptr);
    Con::setVariable("$st", "");
    Con::setVariable("$types", "");
    for (int i = 0; i < 10; i++)
      Con::setVariable(("Pref::Master" + std::to_string(i)).c_str(), "");
    Con::setVariable("$pref::Client::ServerFavoriteCount", "0");
    netStep(2100);  // past the first retry times, which count from 0
  }
  void TearDown() override {
    cancelServerQuery();
    clearServerList();
    NetTest::TearDown();
  }

  // The packet has been handled when this returns; several tests check the server list straight
  // afterwards without a step.
  static void post(const std::string& from, const std::vector<U8>& bytes) {
    NetAddress a;
    NetDouble::parseAddress(from.c_str(), &a);
    NetDouble::postPacket(&a, bytes.data(), U32(bytes.size()));
  }

  // Copies out just the bytes written, so the static buffers of the callers can be reused by the
  // next answer. buf must be the memory that s writes to.
  static std::vector<U8> finish(BitStream& s, U8* buf) {
    return std::vector<U8>(buf, buf + s.getPosition());
  }

  // These six bytes put the key at offsets 2 to 5, where keyFieldOf reads it.
  static void header(BitStream& s, U8 type, U32 key) {
    s.write(type);
    s.write(U8(0));
    s.write(key);
  }

  static std::vector<U8> pingAnswer(U32 key, const PingAnswer& a = {}) {
    static U8 buf[2048];
    BitStream s(buf, sizeof(buf));
    header(s, 16, key);
    s.writeString(a.version);
    s.write(a.protocol);
    s.write(a.minProtocol);
    s.write(a.programVersion);
    s.writeString(a.name);
    return finish(s, buf);
  }

  static std::vector<U8> infoAnswer(U32 key, const InfoAnswer& a = {}) {
    static U8 buf[8192];
    BitStream s(buf, sizeof(buf));
    header(s, 20, key);
    s.writeString(a.gameType);
    s.writeString(a.missionType);
    s.writeString(a.missionName);
    s.write(a.status);
    s.write(a.players);
    s.write(a.maxPlayers);
    s.write(a.bots);
    s.write(a.cpu);
    s.writeString(a.info);
    // The state text goes with a 16-bit length and raw bytes rather than through writeString, so
    // it can be longer than 255 characters.
    s.write(U16(a.state.size()));
    s._write(U32(a.state.size()), a.state.data());
    return finish(s, buf);
  }

  // The key field of the latest request of `type` sent to `to` (0 when none).
  static U32 lastKey(const std::vector<NetDouble::Datagram>& sent, const std::string& to,
                     U8 type) {
    // Later matches overwrite earlier ones, because a repeated request carries a new key and the
    // old one is no longer the one to answer. Zero doubles as "not found", so callers check for it
    // before using the key.
    U32 key = 0;
    for (const NetDouble::Datagram& d : sent)
      if (d.to == to && !d.bytes.empty() && d.bytes[0] == type)
        key = keyFieldOf(d);
    return key;
  }

  // Steps until a request of `type` goes to `to`; its key field.
  static U32 awaitRequest(const std::string& to, U8 type, U32 maxMs = 2000) {
    // Each step drains the whole capture, including requests to other addresses, which a later
    // takeSent will not see. The default limit allows 250 steps of 8 ms, enough for a retry to
    // appear.
    for (U32 t = 0; t < maxMs; t += 8) {
      netStep(8);
      if (U32 key = lastKey(takeSent(), to, type))
        return key;
    }
    return 0;
  }

  // A master query over one master whose first list packet names `servers`; the ping pass
  // starts at once.
  void masterQueryListing(const std::vector<std::string>& servers, U8 filterFlags = 0,
                          U32 maxPing = 0, const char* gameType = "Any",
                          const char* missionType = "Any") {
    Con::setVariable("Pref::Master0", "1:IP:10.0.0.5:28002");
    Con::setVariable("$pref::Net::RegionMask", "1");
    // The limits that the filter tests lean on are 2 to 10 players, at most 3 bots and a CPU speed
    // of at least 300.
    queryMasterServer(0, gameType, missionType, 2, 10, 3, 0xFFFFFFFFu, maxPing, 300, filterFlags,
                      0, nullptr);
    const U32 key = lastKey(takeSent(), "IP:10.0.0.5:28002", 6);
    // A failed ASSERT leaves this helper but not the calling test, which then fails on its own
    // checks because no list was posted.
    ASSERT_NE(key, 0u);
    U8 buf[1024];
    BitStream s(buf, sizeof(buf));
    header(s, 8, key);
    // Index 0 of a total of 1 makes the list complete with this packet, so no other list packet
    // has to be waited for.
    s.write(U8(0));
    s.write(U8(1));
    s.write(U16(servers.size()));
    for (const std::string& text : servers) {
      NetAddress a;
      NetDouble::parseAddress(text.c_str(), &a);
      // An entry is four address bytes and a 16-bit port. After 10 bytes of header and counts, the
      // 1024-byte buffer has room for 169 entries.
      for (U8 b : a.netNum)
        s.write(b);
      s.write(a.port);
    }
    post("IP:10.0.0.5:28002", finish(s, buf));
  }

  // Pings `server` to an accepted answer and returns the key of its info request.
  static U32 answerPing(const std::string& server, const PingAnswer& a = {}) {
    // Waits for a ping that has not been captured yet. When a test has already taken the ping with
    // takeSent, it must use lastKey on that batch, or this call waits for a retry.
    const U32 key = awaitRequest(server, 14);
    EXPECT_NE(key, 0u) << "no ping to " << server;
    post(server, pingAnswer(key, a));
    return awaitRequest(server, 18);
  }

  static std::string status() { return Con::getVariable("$st"); }
};

const char* const kA = "IP:10.0.0.20:28000";
const char* const kB = "IP:10.0.0.21:28000";

}  // namespace

TEST_F(ServerQueryTest, LanAnswerBecomesAServerWithEveryVariable) {
  queryLanServers(28000, 0, "x", "y", 0, 255, 16, 0xFFFFFFFFu, 0, 0, 0);
  std::vector<NetDouble::Datagram> sent = takeSent();
  // The broadcast leaves inside queryLanServers itself, so its key is there without a step.
  const U32 broadcastKey = lastKey(sent, "IP:BROADCAST:28000", 14);
  ASSERT_NE(broadcastKey, 0u);
  // A LAN server answers the broadcast: it becomes a ping entry of its own.
  post(kA, pingAnswer(broadcastKey));
  // The answer to the broadcast merely introduces the address. The server then gets a ping with a
  // key of its own, and the answer to that one creates the record.
  const U32 infoKey = answerPing(kA, PingAnswer{.name = "Lan box"});
  ASSERT_NE(infoKey, 0u);
  ASSERT_EQ(getServerCount(), 1u);
  EXPECT_TRUE(getServerInfo(0)->isQuerying()) << "the info request is out";
  InfoAnswer info;
  info.status = 3;
  post(kA, infoAnswer(infoKey, info));
  netStep(1700);
  EXPECT_NE(status().find("done|One server found.|1\n"), std::string::npos) << status();

  ASSERT_EQ(getServerCount(), 1u);
  ASSERT_STREQ(Con::executef(2, "setServerInfo", "0"), "1");
  // Status is 1073741827, which is 2^30 for "responded" plus 3 for the dedicated and password bits
  // sent above. The mission name loses its ".mis" ending.
  const std::pair<const char*, const char*> vars[] = {
      {"Status", "1073741827"}, {"Address", kA},        {"Name", "Lan box"},
      {"GameType", "CTF"},      {"MissionName", "lake"}, {"MissionType", "Flag"},
      {"State", "state"},       {"Info", "info"},       {"PlayerCount", "4"},
      {"MaxPlayers", "8"},      {"BotCount", "0"},      {"Version", "1500"},
      {"CPUSpeed", "350"},      {"Favorite", "0"},      {"Dedicated", "1"},
      {"Password", "1"}};
  for (const auto& [name, value] : vars)
    EXPECT_STREQ(Con::getVariable((std::string("ServerInfo::") + name).c_str()), value) << name;
  // Virtual time moves only in the 8 ms steps of awaitRequest between the ping and its answer, so
  // the measured ping stays small.
  EXPECT_LT(atoi(Con::getVariable("ServerInfo::Ping")), 100);
  EXPECT_STREQ(Con::executef(2, "setServerInfo", "1"), "0");
}

TEST_F(ServerQueryTest, AnswersNeedTheirRequestsKeyField) {
  NetAddress a;
  NetDouble::parseAddress(kA, &a);
  querySingleServer(&a, 0);
  const U32 key = awaitRequest(kA, 14);
  ASSERT_NE(key, 0u);
  // No broadcast is outstanding: a stray answer from another address makes no ping entry.
  post(kB, pingAnswer(key));
  post(kA, pingAnswer(key ^ 1));
  // Runs past the 800 ms retry interval, so a ping entry wrongly made for the stray address would
  // show up among the datagrams sent.
  netStep(900);
  for (const NetDouble::Datagram& d : takeSent())
    EXPECT_NE(d.to, kB) << "a stray answer was pinged";
  EXPECT_EQ(getServerCount(), 0u) << "a wrong key was accepted";

  const U32 infoKey = answerPing(kA);
  ASSERT_NE(infoKey, 0u);
  // Flips a bit in the upper half of the key and leaves the lower 16 bits right, which shows that
  // both halves are compared. The request stays open, so the correct key still works below.
  post(kA, infoAnswer(infoKey ^ 0x10000));
  EXPECT_EQ(getServerInfo(0)->gameType, nullptr) << "an info answer of another session";
  post(kA, infoAnswer(infoKey));
  EXPECT_STREQ(getServerInfo(0)->gameType, "CTF");
}

TEST_F(ServerQueryTest, IncompatibleServersAreFinishedAndMarked) {
  struct Case {
    PingAnswer answer;
    const char* line;
  } cases[] = {
      {{.version = "ver1"}, "Server IP:10.0.0.20:28000 is a different version."},
      {{.protocol = 11}, "Protocol for server IP:10.0.0.20:28000 does not meet minimum protocol."},
      {{.minProtocol = 13}, "You do not meet the minimum protocol for server IP:10.0.0.20:28000."},
  };
  for (const Case& c : cases) {
    // A favourite has its record as soon as the query starts, so the status of a refused server
    // can be read from the list.
    Con::setVariable("$pref::Client::ServerFavoriteCount", "1");
    Con::setVariable("Pref::Client::ServerFavorite0", (std::string("Fav\t") + kA).c_str());
    queryFavoriteServers(0);
    const U32 key = awaitRequest(kA, 14);
    PrintCapture log;
    post(kA, pingAnswer(key, c.answer));
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    ASSERT_EQ(getServerCount(), 1u);
    EXPECT_EQ(getServerInfo(0)->status, U32(ServerInfo::StatusTimedOut)) << c.line;
    // Four tries a little over 800 ms apart would fit in this time, so an entry left in the ping
    // list would be caught.
    netStep(4000);
    for (const NetDouble::Datagram& d : takeSent())
      EXPECT_NE(d.to, kA) << "pinged again after " << c.line;
  }
}

// Each refused case breaks one limit, most by the smallest step: 1 or 11 players against 2 to 10,
// 4 bots against 3, CPU speed 299 against 300. Type names match without regard to case, "Any"
// admits every type, and a maximum ping of 0 sets no limit.
TEST_F(ServerQueryTest, FiltersOfAMasterQuery) {
  struct Case {
    U8 filterFlags;
    U32 maxPing;
    PingAnswer ping;
    InfoAnswer info;
    const char* gameType;
    const char* missionType;
    U32 pingDelay;
    const char* line;  // null: the server passes
  } cases[] = {
      {0, 0, {}, {}, "Any", "Any", 0, nullptr},
      {0, 0, {}, {}, "ANY", "any", 0, nullptr},
      {0, 0, {}, {.gameType = "Race"}, "ctf", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by rules set. (ctf:Race)"},
      {0, 0, {}, {}, "Any", "FLAG", 0, nullptr},
      {0, 0, {}, {.missionType = "Hunt"}, "Any", "Lake", 0,
       "Server IP:10.0.0.20:28000 filtered out by mission type. (Lake:Hunt)"},
      {1, 0, {}, {.status = 0}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by dedicated flag."},
      {2, 0, {}, {.status = 3}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by no-password flag."},
      {0, 0, {}, {.players = 1}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by player count."},
      {0, 0, {}, {.players = 11}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by player count."},
      {0, 0, {}, {.bots = 4}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by maximum bot count."},
      {0, 0, {}, {.cpu = 299}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by minimum CPU speed."},
      {128, 0, {.programVersion = 1499}, {}, "Any", "Any", 0,
       "Server IP:10.0.0.20:28000 filtered out by version number."},
      {0, 1000, {}, {}, "Any", "Any", 1200,
       "Server IP:10.0.0.20:28000 filtered out by maximum ping."},
      {0, 1000, {}, {}, "Any", "Any", 400, nullptr},
  };
  for (const Case& c : cases) {
    const std::string what = c.line ? c.line : "passes";
    masterQueryListing({kA}, c.filterFlags, c.maxPing, c.gameType, c.missionType);
    const U32 key = lastKey(takeSent(), kA, 14);
    ASSERT_NE(key, 0u) << what;
    // The answer arrives later on the platform clock with no pass in between (a pass would have
    // sent the ping again under a new key).
    Platform::advanceTime(c.pingDelay);
    PrintCapture log;
    post(kA, pingAnswer(key, c.ping));
    // A server refused on its ping answer gets no info request; awaitRequest then returns 0 after
    // a second and the case goes on to check the log line.
    if (U32 infoKey = awaitRequest(kA, 18, 1000))
      post(kA, infoAnswer(infoKey, c.info));
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << what;
      EXPECT_EQ(getServerCount(), 0u) << what;
    } else {
      ASSERT_EQ(getServerCount(), 1u) << what;
      EXPECT_TRUE(getServerInfo(0)->status & ServerInfo::StatusResponded) << what;
    }
    cancelServerQuery();
  }
}

TEST_F(ServerQueryTest, LanQueriesKeepTheFilterButAdmitEveryServer) {
  // The server below breaks each of these limits: 1 player against 9, 5 bots against 0, CPU speed
  // 1 against 999, a ping of over 1000, a password, and no dedicated bit. It must be listed all
  // the same.
  queryLanServers(28000, 0, "x", "y", 9, 9, 0, 0, 1000, 999, 3);
  const U32 key = lastKey(takeSent(), "IP:BROADCAST:28000", 14);
  post(kA, pingAnswer(key));
  const U32 pingKey = awaitRequest(kA, 14);
  Platform::advanceTime(1200);
  post(kA, pingAnswer(pingKey));
  const U32 infoKey = awaitRequest(kA, 18);
  post(kA, infoAnswer(infoKey, InfoAnswer{.status = 2, .players = 1, .bots = 5, .cpu = 1}));
  ASSERT_EQ(getServerCount(), 1u);
  EXPECT_GT(getServerInfo(0)->ping, 1000u);
  EXPECT_EQ(getServerInfo(0)->numBots, 5);
}

TEST_F(ServerQueryTest, TenPingsAndTwoQueriesAtATime) {
  std::vector<std::string> servers;
  for (int i = 0; i < 12; i++)
    servers.push_back("IP:10.0.1." + std::to_string(i + 1) + ":28000");
  masterQueryListing(servers);
  std::vector<NetDouble::Datagram> sent = takeSent();
  EXPECT_EQ(sent.size(), 10u) << "ten pings at once";
  EXPECT_EQ(lastKey(sent, servers[10], 14), 0u) << "the eleventh waits";
  // One answer frees one of the ten places, so the eleventh server is pinged and the twelfth still
  // waits.
  post(servers[0], pingAnswer(lastKey(sent, servers[0], 14)));
  netStep(8);
  sent = takeSent();
  EXPECT_NE(lastKey(sent, servers[10], 14), 0u) << "the eleventh goes once one finished";
  EXPECT_EQ(lastKey(sent, servers[11], 14), 0u);

  // Retries: each entry at most 4 times, the sends more than 800 ms apart.
  U32 sends = 1, lastTime = Platform::getVirtualMilliseconds();
  for (U32 t = 0; t < 5000; t += 8) {
    netStep(8);
    std::vector<NetDouble::Datagram> s = takeSent();
    if (lastKey(s, servers[10], 14)) {
      EXPECT_GT(Platform::getVirtualMilliseconds() - lastTime, 800u);
      lastTime = Platform::getVirtualMilliseconds();
      sends++;
    }
  }
  EXPECT_EQ(sends, 4u);
  // The pings ended (one answer, eleven time-outs); the one info request is under way.
  cancelServerQuery();

  masterQueryListing({servers[0], servers[1], servers[2]});
  sent = takeSent();
  // All three must be answered before the step, because info requests wait until no ping is
  // outstanding.
  for (int i = 0; i < 3; i++)
    post(servers[i], pingAnswer(lastKey(sent, servers[i], 14)));
  netStep(8);
  sent = takeSent();
  U32 queries = 0;
  // The comparison adds 1 for each info request and 0 for anything else.
  for (const NetDouble::Datagram& d : sent)
    queries += d.bytes[0] == 18;
  EXPECT_EQ(queries, 2u) << "two info requests at once";
  post(servers[0], infoAnswer(lastKey(sent, servers[0], 18)));
  netStep(8);
  EXPECT_NE(lastKey(takeSent(), servers[2], 18), 0u) << "the third once one answered";
}

TEST_F(ServerQueryTest, StaleSessionsDoNothing) {
  NetAddress a;
  NetDouble::parseAddress(kA, &a);
  querySingleServer(&a, 0);
  const U32 oldKey = awaitRequest(kA, 14);
  // Starting another query ends the first session, and with it the keys handed out so far. The old
  // answer must not pass as an answer to the new broadcast either.
  queryLanServers(28000, 0, "", "", 0, 255, 16, 0, 0, 0, 0);
  takeSent();
  post(kA, pingAnswer(oldKey));
  EXPECT_EQ(getServerCount(), 0u);
  // Longer than the retry interval, so an entry surviving from the old session would have been
  // pinged again by now.
  netStep(900);
  EXPECT_EQ(lastKey(takeSent(), kA, 14), 0u) << "the old session's entry is gone";
}

TEST_F(ServerQueryTest, StopGoesOnWithQueriesAndCancelMarksRecords) {
  masterQueryListing({kA, kB});
  std::vector<NetDouble::Datagram> sent = takeSent();
  post(kA, pingAnswer(lastKey(sent, kA, 14)));
  // Stopping drops the ping still open to B. That is why A's info request can leave on the next
  // step instead of waiting for B to time out.
  stopServerQuery();
  EXPECT_TRUE(isServerQueryActive());
  netStep(8);
  sent = takeSent();
  EXPECT_NE(lastKey(sent, kA, 18), 0u) << "the info request goes on";
  netStep(2000);
  EXPECT_EQ(lastKey(takeSent(), kB, 14), 0u) << "no more pings";

  PrintCapture log;
  cancelServerQuery();
  EXPECT_TRUE(log.contains("Server query canceled."));
  EXPECT_FALSE(isServerQueryActive());
  ASSERT_EQ(getServerCount(), 1u);
  // A had answered the ping but not the info request, so cancelling marks its record as timed out
  // instead of leaving it in the querying state.
  EXPECT_EQ(getServerInfo(0)->status, U32(ServerInfo::StatusTimedOut));
  // An answered record keeps its status.
  masterQueryListing({kA, kB});
  sent = takeSent();
  post(kA, pingAnswer(lastKey(sent, kA, 14)));
  // Info requests wait until no ping is left (B times out).
  post(kA, infoAnswer(awaitRequest(kA, 18, 5000)));
  cancelServerQuery();
  ASSERT_EQ(getServerCount(), 1u);
  EXPECT_TRUE(getServerInfo(0)->status & ServerInfo::StatusResponded);
}

TEST_F(ServerQueryTest, RefreshReplacesOnlyWhatChanged) {
  masterQueryListing({kA});
  post(kA, pingAnswer(lastKey(takeSent(), kA, 14)));
  post(kA, infoAnswer(awaitRequest(kA, 18)));
  ASSERT_EQ(getServerCount(), 1u);
  // Keeps the pointer, not the text: the check at the end compares addresses, so it fails if an
  // equal string is allocated anew.
  const char* stateBefore = getServerInfo(0)->statusString;
  NetAddress a;
  NetDouble::parseAddress(kA, &a);
  querySingleServer(&a, 0);
  EXPECT_EQ(getServerInfo(0)->status, U32(ServerInfo::StatusUpdating));
  // A refresh is never filtered: a server with no players passes the master filter (2-10).
  const U32 infoKey = answerPing(kA);
  InfoAnswer changed;
  changed.info = "new info";
  changed.players = 0;
  // With no status bits from the server, the final status must equal the responded bit alone,
  // which also proves that the updating bit was cleared.
  changed.status = 0;
  post(kA, infoAnswer(infoKey, changed));
  ASSERT_EQ(getServerCount(), 1u);
  EXPECT_STREQ(getServerInfo(0)->infoString, "new info");
  EXPECT_EQ(getServerInfo(0)->statusString, stateBefore) << "an unchanged state text is kept";
  EXPECT_EQ(getServerInfo(0)->status, U32(ServerInfo::StatusResponded));
}

TEST_F(ServerQueryTest, Favourites) {
  const char* entries[] = {
      "NoTab IP:10.0.0.30:1",
      "\tIP:10.0.0.31:1",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234\tIP:10.0.0.32:1",
      "",
      "Short\tIP:10.0.0.33:1",
  };
  Con::setVariable("$pref::Client::ServerFavoriteCount", "5");
  for (int i = 0; i < 5; i++)
    Con::setVariable(("Pref::Client::ServerFavorite" + std::to_string(i)).c_str(), entries[i]);
  queryFavoriteServers(0);
  // Of five entries three are skipped: one has no tab, one has an empty name and one is empty. The
  // 30-character name is cut to 24.
  ASSERT_EQ(getServerCount(), 2u);
  EXPECT_STREQ(getServerInfo(0)->name, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_STREQ(getServerInfo(1)->name, "Short");
  EXPECT_TRUE(getServerInfo(1)->isFavorite);
  std::vector<NetDouble::Datagram> sent = takeSent();
  EXPECT_EQ(sent.size(), 2u);
  // The favourite keeps its own name when the server answers with another.
  post("IP:10.0.0.33:1", pingAnswer(lastKey(sent, "IP:10.0.0.33:1", 14)));
  EXPECT_STREQ(getServerInfo(1)->name, "Short");

  Con::setVariable("$pref::Client::ServerFavoriteCount", "-3");
  // The negative count is written back as 0, and the new query clears the records of the previous
  // one.
  queryFavoriteServers(0);
  EXPECT_STREQ(Con::getVariable("$pref::Client::ServerFavoriteCount"), "0");
  EXPECT_EQ(getServerCount(), 0u);
}

TEST_F(ServerQueryTest, ShortInfoAnswersChangeNothing) {
  masterQueryListing({kA});
  post(kA, pingAnswer(lastKey(takeSent(), kA, 14)));
  const U32 infoKey = awaitRequest(kA, 18);
  InfoAnswer answer;
  answer.state = std::string(1000, 's');
  const std::vector<U8> packet = infoAnswer(infoKey, answer);
  // The cuts end one byte before the end of the state text, in its middle, and after 7 bytes,
  // where just the first string's length is left. In the first two the game type is readable, yet
  // it must not be stored until the whole packet has been read.
  for (size_t cut : {size_t(1), size_t(500), packet.size() - 7}) {
    post(kA, std::vector<U8>(packet.begin(), packet.end() - cut));
    EXPECT_EQ(getServerInfo(0)->gameType, nullptr) << "cut by " << cut;
    EXPECT_FALSE(getServerInfo(0)->status & ServerInfo::StatusResponded) << "cut by " << cut;
  }
  // The whole answer is still taken afterwards.
  post(kA, packet);
  ASSERT_NE(getServerInfo(0)->statusString, nullptr);
  // No time has passed since the request, and the cut answers did not use up its key, so the same
  // key is accepted.
  EXPECT_EQ(strlen(getServerInfo(0)->statusString), 1000u);
  EXPECT_STREQ(getServerInfo(0)->gameType, "CTF");
}

TEST_F(ServerQueryTest, LongCountedStringsAreCutAndSkipped) {
  // 3,000 bytes of text then a byte that must be read after it.
  static U8 buf[4096];
  BitStream w(buf, sizeof(buf));
  const std::string text(3000, 'L');
  w.write(U16(text.size()));
  w._write(U32(text.size()), text.data());
  w.write(U8(77));
  BitStream r(buf, S32(w.getPosition()));
  char out[ServerQueryLocal::LongCStringBufferSize];
  // The text is cut to 2047 characters and a terminator, but the reader must still move past the
  // other 953 bytes. Otherwise the 77 below would be read from the middle of the text.
  ServerQueryLocal::readLongCString(&r, out);
  EXPECT_EQ(strlen(out), 2047u);
  U8 after = 0;
  r.read(&after);
  EXPECT_EQ(after, 77);
  EXPECT_FALSE(r.getError());
  // A length past the end: an empty text and the error flag.
  BitStream shortStream(buf, 100);
  ServerQueryLocal::readLongCString(&shortStream, out);
  // The length says 3000 while 98 bytes remain, so nothing is copied and the caller learns of it
  // from the error flag.
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(shortStream.getError());
}

TEST_F(ServerQueryTest, ServerWritesLongTextsWhole) {
  // A counted string of 300 characters goes as its first 255; the next field follows it.
  Con::setVariable("Server::GameType", std::string(300, 'g').c_str());
  Con::setVariable("Server::MissionType", "M");
  post(kA, {10, 0, 1, 2, 3, 4});
  std::vector<NetDouble::Datagram> sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<U8>& b = sent[0].bytes;
  // Six header bytes, a length byte with 255 characters, then the length and text of the mission
  // type. This check keeps the indexes below inside the packet.
  ASSERT_GT(b.size(), 6u + 256u + 2u);
  EXPECT_EQ(b[6], 255);
  EXPECT_EQ(b[6 + 255], 'g');
  EXPECT_EQ(b[6 + 256], 1) << "the mission type's length after 255 bytes";
  EXPECT_EQ(b[6 + 257], 'M');

  // A state text longer than a packet goes as much as fits, and the packet stays whole.
  Con::setVariable("Server::GameType", "CTF");
  // The function called here is defined in the next statement, which works because its name is
  // looked up when the request arrives.
  Con::evaluate("function onServerInfoQuery() { return strrepeat(\"x\", 12000); }", false,
                nullptr);
  Con::evaluate("function strrepeat(%s, %n) { %r = \"\"; for (%i = 0; %i < %n; %i++) %r = %r @ %s;"
                " return %r; }",
                false, nullptr);
  post(kA, {18, 0, 1, 2, 3, 4});
  sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_LE(sent[0].bytes.size(), size_t(BitStream::PacketBufferSize));
  EXPECT_GT(sent[0].bytes.size(), size_t(9000));
  // Script functions stay defined after the test, so the long text is replaced by an empty one for
  // the tests that follow.
  Con::evaluate("function onServerInfoQuery() { return \"\"; }", false, nullptr);
}

TEST_F(ServerQueryTest, GameAndMissionTypes) {
  Con::setVariable("Pref::Master0", "1:IP:10.0.0.5:28002");
  queryMasterGameTypes();
  std::vector<NetDouble::Datagram> sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "IP:10.0.0.5:28002");
  EXPECT_EQ(sent[0].bytes.size(), 6u);
  EXPECT_EQ(sent[0].bytes[0], 2);
  // After the six header bytes come the count 2 with two length-prefixed game types, then the
  // count 1 with one mission type.
  const std::vector<U8> answer = {4, 0, 9, 9, 9, 9, 2, 3, 'C', 'T', 'F', 4, 'R', 'a', 'c', 'e',
                                  1, 4, 'L', 'a', 'k', 'e'};
  // Cuts the last name to "La". The game types before it are complete, yet no callback may run, so
  // the whole list has to be checked before the script hears of it.
  post("IP:10.0.0.5:28002", std::vector<U8>(answer.begin(), answer.end() - 2));
  EXPECT_STREQ(Con::getVariable("$types"), "") << "a short list calls nothing";
  post("IP:10.0.0.5:28002", answer);
  EXPECT_STREQ(Con::getVariable("$types"), "G;g:CTF;g:Race;M;m:Lake;");
}

// ---- Fuzzing with fixed seeds ----------------------------------------------------------------

namespace {

// Builds on NetTest directly, because the fuzz driver installs and removes the Net double around
// each input.
class NetFuzzServerQuery : public NetTest {};

// The generator is seeded with a fixed number, so the seed and the input index in a failure
// message are enough to repeat it. Input i depends on the draws before it, so a replay has to
// start from input 0.
void fuzzRun(U32 seed, U32 count, const std::vector<std::vector<U8>>& seeds) {
  MRandomLCG r{S32(seed)};
  for (U32 i = 0; i < count; i++) {
    std::vector<U8> in;
    if (seeds.empty()) {
      // Three bytes are the least that the driver feeds to the browser; shorter inputs return at
      // once.
      in.resize(r.randI(3, 90));
      for (U8& b : in)
        b = U8(r.randI(0, 255));
    } else {
      in = seeds[r.randI(0, S32(seeds.size()) - 1)];
      in[0] = U8(r.randI(0, 5));  // every answer meets every state
      for (S32 n = r.randI(0, 4); n > 0; n--) {
        // Positions start at 3, so the query state, the address and key flags, and the packet type
        // survive and the changes land in the packet itself.
        const S32 at = r.randI(3, S32(in.size()) - 1);
        switch (r.randI(0, 3)) {
        case 0: in[at] ^= U8(1 << r.randI(0, 7)); break;
        case 1: in[at] = U8(r.randI(0, 255)); break;
        case 2: in.resize(at); break;
        default: in.insert(in.begin() + at, U8(r.randI(0, 255))); break;
        }
        // A cut can leave three bytes, and the next draw from 3 to size - 1 would then have an
        // empty range.
        if (in.size() < 4)
          break;
      }
    }
    std::string why;
    ASSERT_TRUE(ServerQueryFuzzDriver::feed(in.data(), in.size(), &why))
        << "seed " << seed << ", input " << i << ": " << why;
  }
}

}  // namespace

TEST_F(NetFuzzServerQuery, RandomPacketsInEveryState) { fuzzRun(11, 6000, {}); }

TEST_F(NetFuzzServerQuery, MutatedAnswersInEveryState) {
  const std::vector<std::vector<U8>> seeds = ServerQueryFuzzDriver::seeds();
  ASSERT_GE(seeds.size(), 9u);
  // The counter runs for the whole process and is never reset, so the test compares against its
  // value from before the run.
  const U32 before = ServerQueryFuzzDriver::recordsSeen();
  fuzzRun(12, 12000, seeds);
  // Guards the test itself: if nearly every input were turned away early, the run would pass
  // without reaching the code that fills records.
  EXPECT_GT(ServerQueryFuzzDriver::recordsSeen() - before, 500u) << "answers accepted";
}

// Writes the fuzz target's seeds (tests/fuzz/corpus/server_query). Run by hand:
// test_net --gtest_also_run_disabled_tests --gtest_filter=*ServerQuery*Seeds*
TEST_F(NetFuzzServerQuery, DISABLED_WriteSeeds) {
  const std::vector<std::vector<U8>> seeds = ServerQueryFuzzDriver::seeds();
  for (size_t i = 0; i < seeds.size(); i++) {
    // The path is relative to the working directory, and fopen does not create missing folders, so
    // the corpus directory must exist. Binary mode keeps the bytes unchanged.
    FILE* f = fopen(("tests/fuzz/corpus/server_query/answer-" + std::to_string(i)).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    fclose(f);
  }
}
