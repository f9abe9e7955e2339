// Game objects and datablocks: the datablock id format, the ghost update over the local pair, the
// update priority, setDataBlock on each kind of object, and the fuzz driver's oracle.
#include <string>

#include "console/console.h"
#include "core/bitStream.h"
#include "gameGhostFuzzDriver.h"
#include "gameTestEnv.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "../net/netTestSupport.h"

namespace {

std::string bits(const U8* data, U32 count) {
  std::string s;
  for (U32 i = 0; i < count; i++)
    s += (data[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
  return s;
}

class GameBaseTest : public GameTest {};

TEST_F(GameBaseTest, DatablockIdsTravelAsFlagAndTenBits) {
  struct Case {
    U32 id;
    bool flag;
    const char* text;  // stream bits, first written first
  };
  const Case cases[] = {
      {3, true, "10000000000"},
      {1026, true, "11111111111"},
      {4, true, "11000000000"},
      {0, false, "0"},
  };
  for (const Case& c : cases) {
    U8 buffer[8] = {};
    BitStream out(buffer, sizeof(buffer));
    EXPECT_EQ(PACK_DB_ID(&out, c.id), c.flag) << "id " << c.id;
    EXPECT_EQ(bits(buffer, U32(out.getBitPosition())), c.text) << "id " << c.id;
    BitStream in(buffer, sizeof(buffer));
    U32 id = 77;
    EXPECT_EQ(UNPACK_DB_ID(&in, id), c.flag) << "id " << c.id;
    EXPECT_EQ(id, c.flag ? c.id : 77u) << "a null reference leaves the id alone";
  }
}

// Ids below the range would wrap onto 1,022 and 1,023: they travel as a null reference, and a
// checked build stops at the caller's fault.
TEST_F(GameBaseTest, IdsOutsideTheRangeAreNotWrapped) {
#if defined(KALVO_RELEASE)
  for (U32 id : {1u, 2u, 1027u}) {
    U8 buffer[8] = {};
    BitStream out(buffer, sizeof(buffer));
    EXPECT_FALSE(PACK_DB_ID(&out, id)) << "id " << id;
    EXPECT_EQ(out.getBitPosition(), 1) << "id " << id;
  }
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        U8 buffer[8] = {};
        BitStream out(buffer, sizeof(buffer));
        PACK_DB_ID(&out, 1);
      },
      "PACK_DB_ID: id outside the datablock range");
#endif
}

TEST_F(GameBaseTest, PreloadResolvesReferencesOnEachSide) {
  SimDataBlock* block = data;
  U32 id = 0;
  EXPECT_TRUE(PRELOAD_DB(id, &block, true, nullptr, "server"));
  EXPECT_EQ(id, data->getId());
  block = nullptr;
  EXPECT_FALSE(PRELOAD_DB(id, &block, true, nullptr, "needs a block"));
  EXPECT_TRUE(PRELOAD_DB(id, &block, true));
  id = data->getId();
  EXPECT_TRUE(PRELOAD_DB(id, &block, false, "client"));
  EXPECT_EQ(block, data);
  id = 999;  // no object
  EXPECT_FALSE(PRELOAD_DB(id, &block, false, "client"));
  EXPECT_EQ(block, nullptr);
  char error[256];
  EXPECT_TRUE(data->preload(false, error, sizeof(error)));
  EXPECT_FALSE(data->packed);
}

TEST_F(GameBaseTest, SetDataBlockBeforeAddOnlyStores) {
  GameBaseData* other = datablock("OtherData");
  TestTicker* t = new TestTicker;
  EXPECT_TRUE(t->setDataBlock(other));
  EXPECT_EQ(t->getDataBlock(), other);
  EXPECT_EQ(t->getDirtyBits() & GameBase::DataBlockMask, 0u) << "no onNewDataBlock yet";
  adopt(t);
  EXPECT_TRUE(t->isProperlyAdded());
  EXPECT_NE(t->getDirtyBits() & GameBase::DataBlockMask, 0u) << "onAdd ran onNewDataBlock";
  EXPECT_EQ(gServerProcessList.first(), t);
  // Added: a new datablock goes through onNewDataBlock; null fails it.
  EXPECT_TRUE(t->setDataBlock(data));
  EXPECT_EQ(t->getDataBlock(), data);
  EXPECT_FALSE(t->setDataBlock(nullptr));
}

TEST_F(GameBaseTest, ObjectWithoutDatablockIsNotAdded) {
  TestTicker* t = new TestTicker;
  EXPECT_FALSE(t->registerObject());
  EXPECT_EQ(gServerProcessList.count(), 0u);
  delete t;
}

// The datablock's script callbacks run for server objects only, with the object's id.
TEST_F(GameBaseTest, ScriptHooksOnServerObjectsOnly) {
  Con::evaluate("$hooks = \"\";"
                "function GameBaseData::onAdd(%db, %obj) { $hooks = $hooks @ \"a\" @ %obj; }"
                "function GameBaseData::onNewDataBlock(%db, %obj) { $hooks = $hooks @ \"n\" @ %obj; }"
                "function GameBaseData::onRemove(%db, %obj) { $hooks = $hooks @ \"r\" @ %obj; }",
                false, nullptr);
  TestTicker* server = ticker(1);
  TestTicker* client = ticker(2, true);
  EXPECT_STREQ(Con::getVariable("$hooks"), "") << "GameBase itself never calls them";
  for (TestTicker* t : {server, client}) {
    t->scriptOnAdd();
    t->scriptOnNewDataBlock();
    t->scriptOnRemove();
  }
  const std::string id = std::to_string(server->getId());
  EXPECT_EQ(std::string(Con::getVariable("$hooks")), "a" + id + "n" + id + "r" + id);
}

// ---- Update priority ---------------------------------------------------------------------------

// A camera at the origin looking along +y, 100 units far.
CameraScopeQuery viewQuery() {
  CameraScopeQuery q;
  q.position.set(0, 0, 0);
  q.direction.set(0, 1, 0);
  q.halfFov = 0.5f;
  q.cosHalfFov = 0.8f;
  q.visibleRange = 100;
  return q;
}

TEST_F(GameBaseTest, UpdatePriority) {
  CameraScopeQuery q = viewQuery();
  struct Case {
    const char* name;
    Point3F pos;
    U32 type;
    S32 skips;
    F32 cosHalfFov;
    F32 want;
  };
  const Case cases[] = {
      // in view at 50: fov 1 + distance 0.5 * 0.4
      {"ahead", Point3F(0, 50, 0), 0, 0, 0.8f, 1.0f + 0.2f},
      {"behind", Point3F(0, -50, 0), 0, 0, 0.8f, 0.2f},
      {"beyond range", Point3F(0, 200, 0), 0, 0, 0.8f, 1.0f},
      {"skips not capped", Point3F(0, -50, 0), 0, 10, 0.8f, 0.2f + 10 * 0.5f * 0.2f},
      {"player", Point3F(0, -50, 0), PlayerObjectType, 0, 0.8f, 0.2f + 0.75f * 0.2f},
      {"item", Point3F(0, -50, 0), ItemObjectType, 0, 0.8f, 0.2f + 0.25f * 0.2f},
      {"projectile at rest", Point3F(0, -50, 0), ProjectileObjectType, 0, 0.8f,
       0.2f + 0.3f * 0.2f},
      // At the camera the direction stays zero: in view only for a negative threshold.
      {"at camera", Point3F(0, 0, 0), 0, 0, 0.8f, 0.4f * (1.0f - 0.001f / 100)},
      {"at camera, wide", Point3F(0, 0, 0), 0, 0, -0.1f, 1.0f + 0.4f * (1.0f - 0.001f / 100)},
  };
  for (const Case& c : cases) {
    TestTicker* t = ticker(1);
    t->setPosition(c.pos);
    t->setTypeBits(c.type);
    q.cosHalfFov = c.cosHalfFov;
    EXPECT_NEAR(t->getUpdatePriority(&q, 0xFFFFFFFF, c.skips), c.want, 1e-5f) << c.name;
    EXPECT_NEAR(t->getUpdatePriority(&q, 0, c.skips), c.want, 1e-5f) << c.name << ": mask";
    t->deleteObject();
  }
}

TEST_F(GameBaseTest, FastProjectileTowardTheCameraOutweighsTheRest) {
  CameraScopeQuery q = viewQuery();
  TestTicker* t = ticker(1);
  t->setPosition(Point3F(0, -50, 0));
  t->setTypeBits(ProjectileObjectType);
  t->velocity.set(0, 100, 0);  // straight at the camera, behind it
  EXPECT_NEAR(t->getUpdatePriority(&q, 0, 0), 0.2f + (0.3f + 0.2f * 100) * 0.2f, 1e-4f);
}

// ---- Over the local pair -----------------------------------------------------------------------

class GameGhostTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    if (!GNet)
      mNet = new DemoNetInterface;
    TestConnection* c = new TestConnection;
    adopt(c);
    const U32 id = c->getId();
    ASSERT_STREQ(c->connectLocal(), "");
    client = dynamic_cast<TestConnection*>(Sim::findObject(id));
    ASSERT_NE(client, nullptr);
    server = client->getRemoteConnection();
  }
  void TearDown() override {
    GameTest::TearDown();
    delete mNet;
  }
  // Ghosts obj (the scope object) and returns its client copy.
  TestTicker* ghostOf(TestTicker* obj) {
    server->setScopeObject(obj);
    server->activateGhosting();
    gameStep(64);
    return dynamic_cast<TestTicker*>(client->resolveGhost(server->getGhostIndex(obj)));
  }
  DemoNetInterface* mNet = nullptr;
  TestConnection* client = nullptr;
  NetConnection* server = nullptr;
};

TEST_F(GameGhostTest, ScaleAndDatablockReachTheGhost) {
  TestTicker* t = ticker(1);
  t->setScale(Point3F(2, 0.5f, -3));
  TestTicker* g = ghostOf(t);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->isGhost());
  EXPECT_EQ(g->getDataBlock(), data);
  EXPECT_EQ(g->getScale(), Point3F(2, 0.5f, -3));
  EXPECT_EQ(gClientProcessList.first(), g);
  // A change of datablock reaches the ghost through onNewDataBlock.
  GameBaseData* other = datablock("OtherData");
  EXPECT_TRUE(t->setDataBlock(other));
  gameStep(64);
  EXPECT_EQ(g->getDataBlock(), other);
  // The same datablock again on a ghost changes nothing and succeeds.
  g->clearMaskBits(0xFFFFFFFF);
  EXPECT_TRUE(g->setDataBlock(other));
  EXPECT_EQ(g->getDirtyBits(), 0u);
}

// The scale's bytes sit in the stream as each float's little-endian bytes.
TEST_F(GameBaseTest, ScaleIsWrittenAsLittleEndianFloats) {
  TestTicker* t = ticker(1);
  t->setScale(Point3F(1.0f, -2.0f, 0.5f));
  U8 buffer[64] = {};
  BitStream out(buffer, sizeof(buffer));
  t->packUpdate(nullptr, GameBase::ScaleMask, &out);
  // Flag, then 0x3F800000, 0xC0000000, 0x3F000000 byte by byte, least significant first.
  const U8 want[12] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
  BitStream in(buffer, sizeof(buffer));
  EXPECT_TRUE(in.readFlag());
  U8 got[12];
  in.read(12, got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 12),
            std::string(reinterpret_cast<const char*>(want), 12));
  EXPECT_FALSE(in.readFlag()) << "no datablock bit in the mask";
}

TEST_F(GameBaseTest, GhostUpdateNamingNoDatablockFailsTheConnection) {
  const U32 dataId = data->getId();
  struct Case {
    const char* name;
    U32 id;
    const char* error;
  };
  Con::evaluate("datablock AudioProfile(NotGameData) { description = \"\"; };", false, nullptr);
  SimDataBlock* other = dynamic_cast<SimDataBlock*>(Sim::findObject("NotGameData"));
  ASSERT_NE(other, nullptr);
  const Case cases[] = {
      {"the datablock", dataId, ""},
      {"an unused id", 1000, "Invalid packet GameBase::unpackUpdate()"},
      {"a datablock of another class", other->getId(), "Invalid packet GameBase::unpackUpdate()"},
  };
  for (const Case& c : cases) {
    TestTicker* ghost = new TestTicker;
    ghost->makeClientObject();
    U8 buffer[16] = {};
    BitStream out(buffer, sizeof(buffer));
    out.writeFlag(false);
    out.writeFlag(true);
    out.writeInt(S32(c.id - 3), 10);
    BitStream in(buffer, sizeof(buffer));
    NetConnection::setLastError("%s", "");
    ghost->unpackUpdate(nullptr, &in);
    EXPECT_STREQ(NetConnection::getLastError(), c.error) << c.name;
    delete ghost;
  }
}

TEST_F(GameBaseTest, GhostFuzzDriverOracle) {
  const U32 id = 3;  // FuzzData: the first datablock of the driver's fresh datablock group
  SimDataBlock::deleteAll();
  struct Case {
    const char* name;
    std::vector<U8> input;  // class byte, then the update's bits (least significant first)
  };
  // No scale (0), datablock flag (1), then the id - 3: bits 0,1 then ten zero bits.
  const Case cases[] = {
      {"good update", {0x00, 0x02, 0x00}},
      {"no datablock", {0x00, 0x00}},
      {"bad id", {0x00, 0xFE, 0xFF}},
      {"cut short", {0x00, 0x01}},
      {"junk", {0x00, 0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE}},
      // A complete ghost (datablock id 7), then a kill of the empty index 1: the error ends the
      // section and the ghost made before it stays.
      {"a good ghost, then a bad record", {0x00, 0x12, 0x30, 0x5F}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(GameGhostFuzzDriver::feed(c.input.data(), c.input.size(), &why))
        << c.name << ": " << why;
    EXPECT_EQ(GameGhostFuzzDriver::fuzzDataId(), id) << c.name;
  }
}

}  // namespace
