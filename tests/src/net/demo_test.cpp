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

  TempDisc* disc = nullptr;
};

// A session started mid-way (ghosts, string mappings, ordered events waiting behind a lost one,
// three unacknowledged packets) and recorded to its end plays back into a fresh connection with
// the same ghosts and values, the same commands in the same order and the same mapping lines.
TEST_F(DemoPlayback, MidSessionRecordingPlaysBackAsTheLiveClient) {
  DemoConnection* client = fresh();
  ASSERT_STREQ(client->connectLocal(), "");
  DemoConnection* server = static_cast<DemoConnection*>(client->getRemoteConnection());
  Con::evaluate("$log = \"\"; function clientCmdLog(%a, %b) { $log = $log @ %a @ \"=\" @ %b @ \";\"; }");

  std::vector<TestGhost*> objs;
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

  // One ordered event lost, two behind it waiting (their tags are new: their mapping events wait
  // too); then three data packets the server has not acknowledged yet.
  Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'early', 2);");
  DemoConnection::dropToClient = 1;
  netStep(8);
  Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'wait', 3);"
                "commandToClient(LocalClientConnection, 'Log', 'wait2', 4);");
  Platform::advanceTime(8);
  GNet->processServer();
  const U32 waiting = client->getWaitingEventCount();
  ASSERT_GE(waiting, 2u) << "ordered events wait behind the lost one";
  for (U32 i = 0; i < 3; i++)
    client->checkPacketSend(true);
  ASSERT_EQ(client->getNotifyCount(), 3u);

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

}  // namespace
