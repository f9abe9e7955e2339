// Recorded sessions played back: a local pair with two crates and a flying camera as control
// object, recorded on the client (1) by a test-only build of the program into a host file and
// played by the real program headless, (2) into memory in this process and played here.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/resManager.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/objects/staticShape.h"
#include "connectionTestWorld.h"
#include "gameTestEnv.h"
#include "net/netInterface.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "../net/demoTestSupport.h"
#include "../net/netTestSupport.h"

// A client connection that records into memory (the console cannot write a file).
class MemoryRecordConnection : public GameConnection {
public:
  typedef GameConnection Parent;
  DECLARE_CONOBJECT(MemoryRecordConnection);
  bool recordInto(std::vector<U8>* out) { return beginDemoRecord(new VectorStream(out)); }
};
IMPLEMENT_CONOBJECT(MemoryRecordConnection);

namespace {

class GameDemoTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    Con::setVariable("Pref::Server::Password", "");
    Con::evaluate("datablock StaticShapeData(DemoCrate) { shapeFile = \"base/world/crate.dts\"; };"
                  "datablock CameraData(DemoCam) { mass = 1; };");
  }
  void TearDown() override {
    MoveManager::reset();
    GameTest::TearDown();
    ResManager::destroy();
  }

  // Records the session; the client's camera position at the end into *end.
  std::vector<U8> record(Point3F* end) {
    std::vector<U8> bytes;
    MemoryRecordConnection* client = new MemoryRecordConnection;
    client->registerObject();
    EXPECT_STREQ(client->connectLocal(), "");
    GameConnection* server = GameConnection::getLocalClientConnection();
    for (F32 x : {0.0f, 6.0f}) {
      StaticShape* crate = new StaticShape;
      crate->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject("DemoCrate")));
      MatrixF m(true);
      m.setPosition(Point3F(x, 0, 0));
      crate->setTransform(m);
      adopt(crate);
    }
    Camera* cam = new Camera;
    cam->setDataBlock(dynamic_cast<CameraData*>(Sim::findObject("DemoCam")));
    adopt(cam);
    cam->setPosition(Point3F(0, -10, 1), Point3F(0, 0, 0));
    server->setControlObject(cam);
    server->transmitDataBlocks(1);
    server->activateGhosting();
    gameStep(400);

    client->setDataField(StringTable->insert("DemoLevel"), nullptr, "seven");
    client->setDataField(StringTable->insert("dem"), nullptr, "short");
    client->setDataField(StringTable->insert("other"), nullptr, "kept out");
    Con::setVariable("$Client::MissionFile", "base/world/tour.mis");
    // Moves queued before the recording starts travel in the start block.
    MoveManager::mForwardAction = 1;
    EXPECT_TRUE(client->recordInto(&bytes));
    gameStep(600);
    MoveManager::mForwardAction = 0;
    MoveManager::mYaw = 0.5f;
    gameStep(8);
    gameStep(400);
    ShapeBase* copy = client->getControlObject();
    EXPECT_NE(copy, nullptr);
    if (copy)
      *end = copy->getTransform().getPosition();
    client->stopRecording();
    client->deleteObject();
    return bytes;
  }
};


// Runs a program on a disc folder; its whole output, and the line starting with `prefix`.
std::string runProgram(const std::string& program, const std::string& disc, const char* prefix,
                       std::string* found) {
  const std::string cmd = "env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_FRAMES=400 "
                          "KALVO_DISC=" + disc + " " + program + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string output;
  if (!p)
    return output;
  char line[1024];
  while (fgets(line, sizeof(line), p)) {
    output += line;
    if (!strncmp(line, prefix, strlen(prefix)))
      *found = std::string(line + strlen(prefix), strcspn(line + strlen(prefix), "\n"));
  }
  pclose(p);
  return output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
}

// A disc folder with the demo crate and its texture under world/.
std::string crateDisc() {
  char tmpl[] = "/tmp/kalvo_gamedemo_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/world");
  std::filesystem::create_directories(root + "/demo");
  std::filesystem::copy_file(std::string(KALVO_SOURCE_DIR) + "/disc/world/crate.dts",
                             root + "/world/crate.dts");
  std::filesystem::copy_file(std::string(KALVO_SOURCE_DIR) + "/disc/world/crate_wood.png",
                             root + "/world/crate_wood.png");
  return root;
}

// The session recorded by the recorder program (the shipped program's classes, so the shipped
// program can play it) and played by the program: the camera's last position while playing is
// where the recording left it, "demoPlaybackComplete" runs once, the "demo" fields (any case of
// the prefix) and the mission file are back, other fields are not.
TEST(GameDemoProgram, ARecordedSessionPlaysBackInTheProgram) {
  const std::string rec = crateDisc();
  std::filesystem::copy_file(std::string(KALVO_SOURCE_DIR) + "/tests/src/game/demoRecorder/main.cs",
                             rec + "/main.cs");
  const std::string play = crateDisc();
  const std::string demo = play + "/demo/session.dem";
  std::ofstream(rec + "/case.cs") << "$demoPath = \"" << demo << "\";\n";
  std::string end;
  std::string out = runProgram(KALVO_RECORDER_PATH, rec, "RECORDED ", &end);
  ASSERT_FALSE(end.empty()) << out;
  ASSERT_GT(std::filesystem::file_size(demo), 200u) << out;
  EXPECT_NE(end, "0 -10 1") << "the camera flew";

  std::ofstream(play + "/main.cs")
      << "$failed = \"\";\n"
         "function check(%ok, %name) { if (!%ok) $failed = $failed @ \" [\" @ %name @ \"]\"; }\n"
         "function demoPlaybackComplete() { $completed++; schedule(200, 0, finish); }\n"
         "function watch() {\n"
         "  if (isObject(Player) && isObject(Player.getControlObject()))\n"
         "    $lastPos = Player.getControlObject().getPosition();\n"
         "  if (isObject(Player)) schedule(8, 0, watch);\n"
         "}\n"
         "function finish() {\n"
         "  check($completed == 1, \"demoPlaybackComplete once: \" @ $completed);\n"
         "  check($lastPos $= \"" + end + "\", \"the camera's last position: \" @ $lastPos);\n"
         "  if ($failed $= \"\") echo(\"RESULT demo: ok\");\n"
         "  else echo(\"RESULT demo: failed\" @ $failed);\n"
         "}\n"
         "new GameConnection(Player);\n"
         "check(Player.playDemo(\"demo/session.dem\"), \"playDemo\");\n"
         "check(Player.isDemoPlaying(), \"isDemoPlaying\");\n"
         "check(Player.demoLevel $= \"seven\" && Player.demomode $= \"tour\", \"the demo fields: \" @ "
         "Player.demoLevel @ \",\" @ Player.demomode);\n"
         "check(Player.dem $= \"\" && Player.other $= \"\", \"other fields not saved\");\n"
         "check($Client::MissionFile $= \"world/tour.mis\", \"mission file: \" @ "
         "$Client::MissionFile);\n"
         "watch();\n";
  std::string result;
  out = runProgram(KALVO_TRACED_PATH, play, "RESULT demo: ", &result);
  EXPECT_EQ(result, "ok") << out;
  std::error_code ec;
  std::filesystem::remove_all(rec, ec);
  std::filesystem::remove_all(play, ec);
}

// Recorded and played in this process, where the moves' indices are visible: the start block's
// moves and the move blocks' moves get consecutive indices from the restored list base index.
TEST_F(GameDemoTest, PlayedMovesContinueFromTheRestoredBaseIndex) {
  Point3F end(0, 0, 0);
  const std::vector<U8> bytes = record(&end);
  ASSERT_GT(bytes.size(), 200u);
  std::error_code ec;

  const std::string disc = hostSettings()->disc;
  std::filesystem::create_directories(disc + "/base/demo");
  std::ofstream(disc + "/base/demo/session.dem", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  hostDvdRescan();
  ResourceManager->searchPath("base");
  GameConnection* player = new GameConnection;
  player->registerObject();
  const U32 playerId = player->getId();
  ASSERT_TRUE(player->playDemo("base/demo/session.dem"));
  const U32 base = player->getFirstMoveIndex();
  const U32 startMoves = player->getMoves().size();
  EXPECT_GT(startMoves, 0u);
  EXPECT_STREQ(player->getDataField(StringTable->insert("demoLevel"), nullptr), "seven");
  U32 pushed = 0;
  while (Sim::findObject(playerId) && pushed < 2000) {
    const U32 before = player->getMoves().size();
    if (!player->processNextBlock())
      break;
    if (player->getMoves().size() > before) {
      pushed++;
      const Vector<Move>& moves = player->getMoves();
      EXPECT_EQ(moves.last().id, player->getFirstMoveIndex() + moves.size() - 1);
    }
  }
  EXPECT_GT(pushed, 50u);
  for (U32 i = 0; Sim::findObject(playerId) && i < startMoves; i++)
    EXPECT_EQ(player->getMoves()[i].id, base + i);
  std::filesystem::remove_all(disc + "/base/demo", ec);
}

// The move block as bytes: big-endian words and floats, one byte a flag, the pad byte 0; the
// decoder reads those bytes back. A recorded session's move blocks keep that layout behind their
// little-endian 16-bit headers (type 2 in the top four bits, size 64).
TEST_F(GameDemoTest, MoveBlocksAreBigEndianBehindLittleEndianHeaders) {
  Move move;
  move.px = -3;
  move.py = 0x01020304;
  move.pz = 16;
  move.pyaw = 0xA1B2C3D4u;
  move.ppitch = 7;
  move.proll = 0x00FF0000u;
  move.x = 1.0f;
  move.y = -2.5f;
  move.z = 0.0f;
  move.yaw = 0.15625f;
  move.pitch = -0.0f;
  move.roll = 1024.0f;
  move.id = 0x0A0B0C0Du;
  move.sendCount = 4;
  move.freeLook = true;
  const bool triggers[Move::MaxTriggerKeys] = {true, false, true, false, false, true};
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    move.trigger[i] = triggers[i];
  const U8 expected[GameConnection::DemoMoveBlockSize] = {
      0xFF, 0xFF, 0xFF, 0xFD, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x10,  // px py pz
      0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00, 0x00, 0x07, 0x00, 0xFF, 0x00, 0x00,  // pyaw ppitch proll
      0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // x y z
      0x3E, 0x20, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x44, 0x80, 0x00, 0x00,  // yaw pitch roll
      0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x00, 0x04,                          // id sendCount
      0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00};  // freeLook, triggers 0-5, pad
  U8 out[GameConnection::DemoMoveBlockSize];
  memset(out, 0xEE, sizeof(out));
  GameConnection::encodeDemoMove(move, out);
  for (U32 i = 0; i < sizeof(out); i++)
    EXPECT_EQ(out[i], expected[i]) << "byte " << i;

  Move back;
  GameConnection::decodeDemoMove(expected, &back);
  EXPECT_EQ(back.px, -3);
  EXPECT_EQ(back.py, 0x01020304);
  EXPECT_EQ(back.pyaw, 0xA1B2C3D4u);
  EXPECT_EQ(back.proll, 0x00FF0000u);
  EXPECT_EQ(back.y, -2.5f);
  EXPECT_EQ(back.yaw, 0.15625f);
  EXPECT_TRUE(std::signbit(back.pitch));
  EXPECT_EQ(back.roll, 1024.0f);
  EXPECT_EQ(back.id, 0x0A0B0C0Du);
  EXPECT_EQ(back.sendCount, 4u);
  EXPECT_TRUE(back.freeLook);
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    EXPECT_EQ(back.trigger[i], triggers[i]) << "trigger " << i;

  // A recording: protocol (U32), S (U32), S bytes of start block, then the blocks.
  Point3F end(0, 0, 0);
  const std::vector<U8> bytes = record(&end);
  auto le32 = [&](size_t at) {
    return U32(bytes[at]) | U32(bytes[at + 1]) << 8 | U32(bytes[at + 2]) << 16 |
           U32(bytes[at + 3]) << 24;
  };
  auto be32 = [&](size_t at) {
    return U32(bytes[at]) << 24 | U32(bytes[at + 1]) << 16 | U32(bytes[at + 2]) << 8 |
           U32(bytes[at + 3]);
  };
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(le32(0), 12u) << "the protocol version, little-endian";
  size_t at = 8 + size_t(le32(4));
  U32 moves = 0, lastId = 0;
  while (at + 2 <= bytes.size()) {
    const U32 header = U32(bytes[at]) | U32(bytes[at + 1]) << 8;
    const U32 type = header >> 12, size = header & 0xFFFu;
    at += 2;
    ASSERT_LE(at + size, bytes.size()) << "a block past the end";
    if (type == GameConnection::DemoMoveBlock) {
      ASSERT_EQ(size, GameConnection::DemoMoveBlockSize);
      EXPECT_EQ(be32(at + 0), 16u) << "px of a move without sideways motion";
      EXPECT_EQ(be32(at + 8), 16u) << "pz";
      EXPECT_EQ(bytes[at + 63], 0u);
      const U32 id = be32(at + 48);
      if (moves) {
        EXPECT_EQ(id, lastId + 1) << "consecutive move ids";
      }
      lastId = id;
      moves++;
    }
    at += size;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_GT(moves, 50u);
}

}  // namespace

namespace {

// A demo file of a start block: protocol version, S (the block's bytes plus one), the block.
void writeDemoFile(const std::string& name, const U8* block, U32 bytes) {
  const std::string disc = hostSettings()->disc;
  std::filesystem::create_directories(disc + "/base/demo");
  std::ofstream f(disc + "/base/demo/" + name, std::ios::binary);
  const U32 head[2] = {12, bytes + 1};  // little-endian host
  f.write(reinterpret_cast<const char*>(head), sizeof(head));
  f.write(reinterpret_cast<const char*>(block), bytes);
  f.put(0);
  f.close();
  hostDvdRescan();
  ResourceManager->searchPath("base");
}

// Whether playDemo refuses the file and deletes its connection.
bool refused(const char* file) {
  GameConnection* c = new GameConnection;
  c->registerObject();
  const U32 id = c->getId();
  const bool played = c->playDemo(file);
  const bool gone = !Sim::findObject(id);
  if (!gone)
    c->deleteObject();
  return !played && gone;
}

}  // namespace

// A start block whose move count exceeds what its bits can hold, whose control or camera ghost
// index names no shape, or whose datablock id names an object of another kind, is refused like an
// unreadable file; the same block without the fault plays.
TEST_F(GameDemoTest, StartBlocksWithImpossibleMoveCountsOrGhostsAreRefused) {
  // Prefix up to the move count: no datablocks, first person, blend, speed, three indices, the
  // mission file, then the count and nothing more.
  {
    U8 buf[256] = {};
    BitStream w(buf, sizeof(buf));
    w.writeFlag(false);
    w.write(U8(1));
    w.write(0.0f);
    w.write(10.0f);
    w.write(U32(0));
    w.write(U32(0));
    w.write(U32(0));
    w.writeString("");
    w.write(U32(0xFFFFFFFFu));  // without the bound: four billion moves read
    writeDemoFile("moves.dem", buf, w.getPosition());
    EXPECT_TRUE(refused("base/demo/moves.dem"));
  }
  // A whole block of a connection without control or camera object ends with -1 twice.
  GameConnection* source = new GameConnection;
  source->registerObject();
  ResizeBitStream block(NetConnection::DemoStartBlockMinFree, NetConnection::DemoStartBlockInitial);
  source->writeDemoStartBlock(&block);
  source->deleteObject();
  const S32 end = block.getBitPosition();
  const U32 bytes = block.getPosition();
  std::vector<U8> good(block.getBuffer(), block.getBuffer() + bytes);
  writeDemoFile("good.dem", good.data(), bytes);
  EXPECT_FALSE(refused("base/demo/good.dem")) << "the sound block plays";
  for (const S32 slot : {0, 1}) {  // the control index, then the camera index
    std::vector<U8> bad = good;
    BitStream patch(bad.data(), S32(bad.size()));
    patch.setBitPosition(end - 64 + slot * 32);
    patch.write(S32(5));
    writeDemoFile("ghost.dem", bad.data(), bytes);
    EXPECT_TRUE(refused("base/demo/ghost.dem")) << slot;
  }
  // The block's id of DemoCam naming an object that is no datablock: refused, the object kept.
  SimDataBlock* cam = nullptr;
  ASSERT_TRUE(Sim::findObject("DemoCam", cam));
  const U32 camId = cam->getId();
  cam->deleteObject();
  SimObject* plain = new SimObject;
  ASSERT_TRUE(plain->registerObject(camId));
  writeDemoFile("plain.dem", good.data(), bytes);
  EXPECT_TRUE(refused("base/demo/plain.dem")) << "a datablock id naming a plain object";
  EXPECT_EQ(Sim::findObject(camId), plain) << "neither replaced nor used as a datablock";
  plain->deleteObject();
  std::error_code ec;
  std::filesystem::remove_all(std::string(hostSettings()->disc) + "/base/demo", ec);
}
