// Demo recording and playback. The console cannot write a file, so a demo is recorded by the
// connection's own writer into a memory stream (DemoConnection::recordInto), then put on a
// temporary disc and played back through the resource manager into a fresh connection.
//
// DemoConnection plays the game connection's part: every data packet it writes is preceded by a
// type-2 block (its "move"), and playing a type-2 block writes the data packet again, so the
// played-back connection acknowledges what the live one did.
#include <map>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stream.h"
#include "netTestEnv.h"
#include "platform/platform.h"

namespace {

// Appends everything written to a vector the test owns; reads nothing.
class VectorStream : public Stream {
public:
  explicit VectorStream(std::vector<U8>* out) : mOut(out) { setStatus(Ok); }
  bool _read(U32, void*) override { return false; }
  bool _write(U32 size, const void* data) override {
    const U8* b = static_cast<const U8*>(data);
    mOut->insert(mOut->end(), b, b + size);
    return true;
  }
  bool hasCapability(Capability c) const override { return c == WriteCapability; }
  U32 getPosition() const override { return U32(mOut->size()); }
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return U32(mOut->size()); }

private:
  std::vector<U8>* mOut;
};

// Every ghost of a receiving connection as "index class value a b" (TestGhost) or
// "index class" (others), by index.
std::vector<std::string> ghostsOf(NetConnection* c) {
  std::vector<std::string> out;
  for (S32 i = 0; i < NetConnection::MaxGhostCount; i++) {
    NetObject* g = c->resolveGhost(i);
    if (!g)
      continue;
    std::string line = std::to_string(i) + " " + g->getClassName();
    if (TestGhost* t = dynamic_cast<TestGhost*>(g))
      line += std::string(" ") + t->mValue + " " + std::to_string(t->mA) + " " +
              std::to_string(t->mB);
    out.push_back(line);
  }
  return out;
}

}  // namespace

class DemoConnection : public TestConnection {
public:
  typedef TestConnection Parent;
  DECLARE_CONOBJECT(DemoConnection);
  bool recordInto(std::vector<U8>* out) { return beginDemoRecord(new VectorStream(out)); }
  void writePacket(BitStream* stream, PacketNotify* note) override {
    recordBlock(2, 0, nullptr);
    Parent::writePacket(stream, note);
  }
  void sendPacket(BitStream* stream) override {
    if (!isConnectionToServer() && dropToClient) {
      dropToClient--;
      return;
    }
    Parent::sendPacket(stream);
  }
  void handleRecordedBlock(U32 type, U32 size, void* data) override {
    blocks.push_back(std::to_string(type) + ":" + std::to_string(size));
    if (type == 2)
      checkPacketSend(true);
    else if (passBlocks)
      Parent::handleRecordedBlock(type, size, data);
  }
  void demoPlaybackComplete() override {
    completed++;
    finalGhosts = ghostsOf(this);
  }

  bool passBlocks = true;
  static std::vector<std::string> blocks;  // "type:size" of every block handled
  static U32 dropToClient;          // data packets the server half loses next
  static U32 completed;
  static std::vector<std::string> finalGhosts;
};

IMPLEMENT_CONOBJECT(DemoConnection);
std::vector<std::string> DemoConnection::blocks;
U32 DemoConnection::dropToClient = 0;
U32 DemoConnection::completed = 0;
std::vector<std::string> DemoConnection::finalGhosts;

namespace {

// A connection whose start block is five 32-bit values (20 bytes).
class TwentyByteConnection : public DemoConnection {
public:
  typedef DemoConnection Parent;
  DECLARE_CONOBJECT(TwentyByteConnection);
  void writeDemoStartBlock(ResizeBitStream* s) override {
    for (U32 i = 0; i < 5; i++)
      s->write(U32(0x01010101u * (i + 1)));
  }
  bool readDemoStartBlock(BitStream* s) override {
    for (U32 i = 0; i < 5; i++) {
      U32 v = 0;
      s->read(&v);
      if (v != 0x01010101u * (i + 1))
        return false;
    }
    return !s->getError();
  }
};

}  // namespace

IMPLEMENT_CONOBJECT(TwentyByteConnection);

namespace {

std::string bytesOf(const std::vector<U8>& v) { return std::string(v.begin(), v.end()); }

void putU32(std::vector<U8>& v, size_t at, U32 x) {
  for (U32 i = 0; i < 4; i++)
    v[at + i] = U8(x >> (8 * i));
}

U32 getU32(const std::vector<U8>& v, size_t at) {
  return U32(v[at]) | U32(v[at + 1]) << 8 | U32(v[at + 2]) << 16 | U32(v[at + 3]) << 24;
}

class DemoPlayback : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    disc = new TempDisc;
    ResManager::create();
    ResourceManager->searchPath("base");
    DemoConnection::dropToClient = 0;
    DemoConnection::completed = 0;
    DemoConnection::finalGhosts.clear();
  }
  void TearDown() override {
    NetConnection::setDemoPathHooks(nullptr);
    NetTest::TearDown();
    ResManager::destroy();
    delete disc;
  }
  template <class T = DemoConnection> T* fresh() {
    T* c = new T;
    EXPECT_TRUE(c->registerObject());
    Sim::getRootGroup()->addObject(c);
    return c;
  }
  // A connection's demo with no blocks, as recorded at once.
  std::vector<U8> emptyDemo(DemoConnection* c) {
    std::vector<U8> file;
    EXPECT_TRUE(c->recordInto(&file));
    c->stopRecording();
    return file;
  }
  // Plays a file into a fresh connection: false when replayDemoRecord refuses it (the
  // connection is then deleted, as the game connection does).
  bool play(const std::vector<U8>& file, DemoConnection** out = nullptr) {
    disc->add("base/test.dem", bytesOf(file));
    DemoConnection* c = fresh();
    c->setIsConnectionToServer();
    const U32 id = c->getId();
    if (!c->replayDemoRecord("base/test.dem")) {
      c->deleteObject();
      return false;
    }
    if (out)
      *out = c;
    else
      drain(c, id);
    return true;
  }
  // Plays every block; the connection is gone afterwards.
  void drain(DemoConnection* c, U32 id) {
    for (U32 guard = 0; guard < 100000 && c->processNextBlock(); guard++) {
    }
    EXPECT_EQ(Sim::findObject(id), nullptr) << "the played-back connection is deleted";
  }

  // A live pair mid-session: three TestGhosts and a SimpleNetObject ghosted, strings mapped, one
  // ordered event lost with four waiting behind it (two commands with new tags and their mapping
  // events), and three data packets of the client not acknowledged yet. The client half is
  // `client`; scripts log every clientCmdLog into $log.
  void startSession() {
    client = fresh();
    ASSERT_STREQ(client->connectLocal(), "");
    server = static_cast<DemoConnection*>(client->getRemoteConnection());
    Con::evaluate("$log = \"\"; function clientCmdLog(%a, %b) { $log = $log @ %a @ \"=\" @ %b @ \";\"; }");
    for (const char* v : {"one", "two", "three"}) {
      TestGhost* g = new TestGhost;
      adopt(g);
      g->setValue(v);
      objs.push_back(g);
    }
    Con::evaluate("new SimpleNetObject(DemoSimple);");
    server->activateGhosting();
    netStep(64);
    for (TestGhost* g : objs)
      server->objectLocalScopeAlways(g);
    Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'early', 1);");
    netStep(64);
    objs[1]->setA(5);
    netStep(32);

    Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'early', 2);");
    DemoConnection::dropToClient = 1;
    netStep(8);
    Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'wait', 3);"
                  "commandToClient(LocalClientConnection, 'Log', 'wait2', 4);");
    Platform::advanceTime(8);
    GNet->processServer();
    ASSERT_GE(client->getWaitingEventCount(), 2u) << "ordered events wait behind the lost one";
    for (U32 i = 0; i < 3; i++)
      client->checkPacketSend(true);
    ASSERT_EQ(client->getNotifyCount(), 3u);
  }

  TempDisc* disc = nullptr;
  DemoConnection* client = nullptr;
  DemoConnection* server = nullptr;
  std::vector<TestGhost*> objs;
};

// A session started mid-way (ghosts, string mappings, ordered events waiting behind a lost one,
// three unacknowledged packets) and recorded to its end plays back into a fresh connection with
// the same ghosts and values, the same commands in the same order and the same mapping lines.
TEST_F(DemoPlayback, MidSessionRecordingPlaysBackAsTheLiveClient) {
  startSession();
  if (HasFatalFailure())
    return;
  DemoConnection* client = this->client;
  const U32 waiting = client->getWaitingEventCount();

  std::vector<U8> file;
  std::vector<std::string> liveMappings;
  {
    PrintCapture capture;
    ASSERT_TRUE(client->recordInto(&file));
    Con::evaluate("$log = \"\";");
    Sim::advanceTime(8);
    GNet->processClient();
    netStep(64);
    objs[0]->setValue("changed");
    objs[2]->setB(-9);
    Con::evaluate("DemoSimple.setMessage(\"late\");"
                  "commandToClient(LocalClientConnection, 'Log', 'late', 5);");
    netStep(64);
    objs[1]->deleteObject();
    TestGhost* added = new TestGhost;
    adopt(added);
    added->setValue("added");
    server->objectLocalScopeAlways(added);
    netStep(128);
    client->stopRecording();
    client->stopRecording();
    for (const std::string& l : capture.lines)
      if (l.rfind("Mapping string", 0) == 0)
        liveMappings.push_back(l);
  }
  const std::string liveLog = Con::getVariable("$log");
  const std::vector<std::string> liveGhosts = ghostsOf(client);
  EXPECT_NE(liveLog.find("wait=3;"), std::string::npos) << liveLog;
  EXPECT_NE(liveLog.find("late=5;"), std::string::npos) << liveLog;
  EXPECT_FALSE(liveMappings.empty());
  ASSERT_EQ(liveGhosts.size(), 4u);  // three TestGhosts (one gone, one added) and the simple one

  Con::evaluate("$log = \"\";");
  PrintCapture capture;
  DemoConnection* played = nullptr;
  ASSERT_TRUE(play(file, &played));
  EXPECT_EQ(played->getNotifyCount(), 3u) << "three empty records for the outstanding notifies";
  EXPECT_EQ(played->getWaitingEventCount(), waiting);
  drain(played, played->getId());
  std::vector<std::string> playedMappings;
  for (const std::string& l : capture.lines)
    if (l.rfind("Mapping string", 0) == 0)
      playedMappings.push_back(l);

  EXPECT_EQ(DemoConnection::completed, 1u);
  EXPECT_EQ(DemoConnection::finalGhosts, liveGhosts);
  EXPECT_EQ(std::string(Con::getVariable("$log")), liveLog);
  EXPECT_EQ(playedMappings, liveMappings);
}

// The file's framing: S for a 20-byte start block, the block words 0x1000 and 0x0123, blocks
// refused by recordBlock, a file without blocks, a cut last block.
TEST_F(DemoPlayback, FileFramingAndBlockWords) {
  TwentyByteConnection* c = fresh<TwentyByteConnection>();
  c->setProtocolVersion(0x0A0B0C0D);
  std::vector<U8> file;
  ASSERT_TRUE(c->recordInto(&file));
  ASSERT_EQ(file.size(), 4u + 4u + 21u);
  EXPECT_EQ(getU32(file, 0), 0x0A0B0C0Du);
  EXPECT_EQ(getU32(file, 4), 21u) << "S is the start block's 20 bytes plus 1";

  std::vector<U8> packet(291);
  for (U32 i = 0; i < packet.size(); i++)
    packet[i] = U8(i);
  c->recordBlock(1, 0, nullptr);
  c->recordBlock(0, 291, packet.data());
  const size_t framed = file.size();
  c->recordBlock(16, 0, nullptr);
  c->recordBlock(0, 4096, packet.data());
  EXPECT_EQ(file.size(), framed) << "a type of 16 or a size of 4,096 writes nothing";
  c->stopRecording();
  c->stopRecording();
  c->recordBlock(0, 1, packet.data());
  EXPECT_EQ(file.size(), framed) << "nothing is written once recording stopped";
  EXPECT_EQ(file[29], 0x00);
  EXPECT_EQ(file[30], 0x10);
  EXPECT_EQ(file[31], 0x23);
  EXPECT_EQ(file[32], 0x01);

  struct Case {
    const char* name;
    size_t cut;  // bytes of the file kept
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"both blocks", framed, {"1:0", "0:291"}},
      {"no blocks", 29, {}},
      {"cut inside the first word", 30, {}},
      {"cut last block", framed - 100, {"1:0"}},
      {"cut after the last word", 33, {"1:0"}},
  };
  for (const Case& k : cases) {
    disc->add("base/t.dem", bytesOf(std::vector<U8>(file.begin(), file.begin() + long(k.cut))));
    TwentyByteConnection* p = fresh<TwentyByteConnection>();
    p->passBlocks = false;
    const U32 id = p->getId();
    const U32 done = DemoConnection::completed;
    ASSERT_TRUE(p->replayDemoRecord("base/t.dem")) << k.name;
    EXPECT_EQ(p->getProtocolVersion(), 0x0A0B0C0Du) << k.name;
    DemoConnection::blocks.clear();
    while (p->processNextBlock()) {
    }
    EXPECT_EQ(DemoConnection::blocks, k.blocks) << k.name;
    EXPECT_EQ(DemoConnection::completed, done + 1) << k.name;
    EXPECT_EQ(Sim::findObject(id), nullptr) << k.name;
  }
}

// Path tables a scene layer might write, read back by the skipping reader.
U32 gPathWords[8];
U32 gPathWordCount = 0;
bool writePathWords(BitStream* s) {
  for (U32 i = 0; i < gPathWordCount; i++)
    s->write(gPathWords[i]);
  return true;
}

// Files that are missing, cut anywhere, or whose sizes and counts are out of range are refused
// by replayDemoRecord without a crash, and the refused connection deletes cleanly.
TEST_F(DemoPlayback, BadFilesAreRefused) {
  DemoConnection* c = fresh();
  EXPECT_FALSE(c->startDemoRecord("base/rec.dem")) << "the console cannot write a file";
  EXPECT_FALSE(c->isRecording());
  EXPECT_FALSE(c->replayDemoRecord("base/missing.dem"));
  EXPECT_FALSE(c->isPlayingBack());
  c->deleteObject();

  // A start block with ghosts, strings and waiting events, cut at every byte: S beyond the file,
  // or S shortened to what is kept (only the last, padding byte may go).
  startSession();
  if (HasFatalFailure())
    return;
  std::vector<U8> whole;
  ASSERT_TRUE(client->recordInto(&whole));
  client->stopRecording();
  const U32 S = getU32(whole, 4);
  ASSERT_EQ(whole.size(), 8u + S);
  ASSERT_TRUE(play(whole));
  for (U32 keep = 0; keep + 1 < 8 + S; keep++) {
    std::vector<U8> cut(whole.begin(), whole.begin() + keep);
    EXPECT_FALSE(play(cut)) << "file cut to " << keep << " bytes";
  }
  for (U32 blockBytes = 1; blockBytes + 1 < S; blockBytes++) {
    std::vector<U8> cut(whole.begin(), whole.begin() + 8 + blockBytes);
    putU32(cut, 4, blockBytes);
    EXPECT_FALSE(play(cut)) << "start block cut to " << blockBytes << " bytes";
  }

  // Sizes and counts of a fresh connection's start block: S, and the notify count at byte 169 of
  // the block (after the protocol's 153 bytes, two floats, an empty path table and 32 flags).
  DemoConnection* plain = fresh();
  const std::vector<U8> base = emptyDemo(plain);
  plain->deleteObject();
  struct Patch {
    const char* name;
    size_t at;
    U32 value;
    bool plays;
  };
  const U32 notifyAt = 8 + 169;
  const Patch patches[] = {
      {"S of 0", 4, 0, false},
      {"S past the file", 4, U32(base.size()), false},
      {"S of 4 GiB", 4, 0xFFFFFFFFu, false},
      {"30 notifies", notifyAt, 30, true},
      {"31 notifies", notifyAt, 31, false},
      {"2^32 - 1 notifies", notifyAt, 0xFFFFFFFFu, false},
      {"path count 2^32 - 1", 8 + 161, 0xFFFFFFFFu, false},
  };
  for (const Patch& p : patches) {
    std::vector<U8> file = base;
    putU32(file, p.at, p.value);
    DemoConnection* played = nullptr;
    const bool ok = play(file, &played);
    EXPECT_EQ(ok, p.plays) << p.name;
    if (ok) {
      EXPECT_EQ(played->getNotifyCount(), p.value) << p.name;
      drain(played, played->getId());
    }
  }

  // Path tables (count, then per path total time, waypoint count and 16 bytes a waypoint).
  struct Paths {
    const char* name;
    std::vector<U32> words;
    bool plays;
  };
  const Paths tables[] = {
      {"two paths", {2, 100, 1, 0, 0, 0, 50, 7, 0}, true},
      {"waypoints beyond the block", {1, 100, 0x10000000u}, false},
      {"paths beyond the block", {0x01000000u}, false},
  };
  static const NetConnection::DemoPathHooks hooks = {writePathWords, nullptr};
  for (const Paths& t : tables) {
    gPathWordCount = U32(t.words.size());
    for (U32 i = 0; i < gPathWordCount; i++)
      gPathWords[i] = t.words[i];
    NetConnection::setDemoPathHooks(&hooks);
    DemoConnection* w = fresh();
    const std::vector<U8> file = emptyDemo(w);
    w->deleteObject();
    NetConnection::setDemoPathHooks(nullptr);
    EXPECT_EQ(play(file), t.plays) << t.name;
  }
}

}  // namespace
