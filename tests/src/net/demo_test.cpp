// Demo recording and playback: demos recorded by the connection's own writer into memory
// (demoTestSupport.h), put on a temporary disc and played back through the resource manager
// into a fresh connection; hand-made and damaged files.
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stream.h"
#include "demoTestSupport.h"
#include "netTestEnv.h"
#include "math/mRandom.h"
#include "platform/platform.h"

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

class DemoPlayback : public NetDiscTest {
protected:
  void SetUp() override {
    NetDiscTest::SetUp();
    DemoConnection::dropToClient = 0;
    DemoConnection::completed = 0;
    DemoConnection::finalGhosts.clear();
  }
  void TearDown() override {
    NetConnection::setDemoPathHooks(nullptr);
    NetDiscTest::TearDown();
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

  void startSession() {
    client = startDemoSession(&objs);
    ASSERT_NE(client, nullptr);
    ASSERT_GE(client->getWaitingEventCount(), 2u) << "ordered events wait behind the lost one";
    ASSERT_EQ(client->getNotifyCount(), 3u);
  }

  DemoConnection* client = nullptr;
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
    finishDemoSession(client, &objs);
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
U32 gPathWords[16];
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

  // Sizes and counts of a fresh connection's start block: S, the protocol's counters, and the
  // notify count at byte 169 of the block (after the protocol's 153 bytes, two floats, an empty
  // path table and 32 flags).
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
      // The protocol's block: last received at 128, highest acknowledged at 132, last sent at 136.
      {"30 packets unacknowledged", 8 + 136, 30, true},
      {"31 packets unacknowledged", 8 + 136, 31, false},
      {"acknowledged beyond sent", 8 + 132, 1, false},
      {"received sequence near 2^32", 8 + 128, 0xFFFFFFE0u, false},
  };
  for (const Patch& p : patches) {
    std::vector<U8> file = base;
    putU32(file, p.at, p.value);
    DemoConnection* played = nullptr;
    const bool ok = play(file, &played);
    EXPECT_EQ(ok, p.plays) << p.name;
    if (ok) {
      if (p.at == notifyAt) {
        EXPECT_EQ(played->getNotifyCount(), p.value) << p.name;
      }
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

class NetFuzzDemo : public DemoPlayback {};

// Random files and mutations of a recorded session (bytes flipped, cut, block words and S
// rewritten, start-block bytes overwritten): no crash or sanitizer report, and every playback
// that starts ends with its connection gone.
TEST_F(NetFuzzDemo, RandomAndMutatedDemoFiles) {
  const std::vector<U8> sample = DemoFuzzDriver::sampleDemo();
  ASSERT_GT(sample.size(), 200u);
  std::string why;
  ASSERT_TRUE(DemoFuzzDriver::feed(sample.data(), sample.size(), &why)) << why;
  const U32 S = getU32(sample, 4);
  MRandomLCG r(20261215);
  for (U32 round = 0; round < 400; round++) {
    std::vector<U8> f = sample;
    switch (round % 5) {
    case 0:  // flipped bytes anywhere
      for (S32 n = r.randI(1, 8); n > 0; n--)
        f[size_t(r.randI(0, S32(f.size()) - 1))] ^= U8(r.randI(1, 255));
      break;
    case 1:  // cut anywhere
      f.resize(size_t(r.randI(0, S32(f.size()))));
      break;
    case 2:  // a block word rewritten (the blocks start after the start block)
      for (S32 n = r.randI(1, 3); n > 0; n--) {
        const size_t at = 8 + S + size_t(r.randI(0, S32(f.size() - 8 - S) - 2));
        f[at] = U8(r.randI(0, 255));
        f[at + 1] = U8(r.randI(0, 255));
      }
      break;
    case 3:  // S rewritten
      putU32(f, 4, r.randI(0, 1) ? U32(r.randI(0, S32(f.size()))) : U32(r.randI(0, 0x7FFFFFFF)));
      break;
    default:  // start-block bytes overwritten
      for (S32 n = r.randI(1, 4); n > 0; n--)
        f[8 + size_t(r.randI(0, S32(S) - 1))] = U8(r.randI(0, 255));
      break;
    }
    ASSERT_TRUE(DemoFuzzDriver::feed(f.data(), f.size(), &why)) << "round " << round << ": " << why;
  }
  for (U32 round = 0; round < 100; round++) {
    std::vector<U8> f(size_t(r.randI(0, 600)));
    for (U8& b : f)
      b = U8(r.randI(0, 255));
    if (f.size() >= 8 && round % 2)
      putU32(f, 4, U32(r.randI(1, S32(f.size()) - 8 + 1)));  // an S that fits
    ASSERT_TRUE(DemoFuzzDriver::feed(f.data(), f.size(), &why)) << "random " << round << ": " << why;
  }
}

// Writes the fuzz target's seeds (tests/fuzz/corpus/demo_file): the recorded session, the same
// cut inside its last block, a demo without blocks and one with the block words 0x1000, 0x0123
// and 0x2000. Run by hand: test_net --gtest_also_run_disabled_tests --gtest_filter=*Seeds*
TEST_F(NetFuzzDemo, DISABLED_WriteSeeds) {
  const std::string dir = "tests/fuzz/corpus/demo_file/";
  auto write = [&](const char* name, const std::vector<U8>& bytes) {
    FILE* f = fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << dir << name;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  const std::vector<U8> session = DemoFuzzDriver::sampleDemo();
  write("session", session);
  write("cut-last-block", std::vector<U8>(session.begin(), session.end() - 7));
  DemoConnection* c = fresh();
  write("no-blocks", emptyDemo(c));
  std::vector<U8> blocks;
  ASSERT_TRUE(c->recordInto(&blocks));
  std::vector<U8> packet(291, 0x5A);
  c->recordBlock(1, 0, nullptr);
  c->recordBlock(0, 291, packet.data());
  c->recordBlock(2, 0, nullptr);
  c->stopRecording();
  write("block-words", blocks);
  c->deleteObject();
}

}  // namespace
