// Physical zones: the settings' clamps, the zones' effect on a static shape of the demo crate
// through the shape objects' container refresh (the hook the zones install), activation, and
// the ghost update through a real bit stream. The crate (disc/world/crate.dts, 2 x 2 x 2 on
// z = 0 round the origin) is read from a temporary disc.
#include <string>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "game/mission/physicalZone.h"
#include "game/objects/effectData.h"
#include "game/objects/staticShape.h"
#include "net/netConnection.h"
#include "sdk/dvd/dvd.h"
#include "shapes/tsShape.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "platform/platform.h"
#include "../shapeDiscFolder.h"

namespace {

// Sets the ghost flag in the constructor, so the zone counts as a client copy without any
// connection and before it is registered.
struct ClientZone : PhysicalZone {
  ClientZone() { mNetworkFlags = GhostFlag; }
};

// The disc folder with the crate is shared by the whole suite, while the resource manager and the
// zones' hook table are set up afresh for each test.
class PhysicalZoneTest : public GameTest {
protected:
  static void SetUpTestSuite() {
    // The allocator is global to the process, so it is started only if nothing has used it yet.
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    sDisc = new ShapeDiscFolder({"crate.dts"});
    // Comes after the folder is made, so that the scan can find the crate in it.
    hostDvdRescan();
  }
  static void TearDownTestSuite() {
    delete sDisc;
    sDisc = nullptr;
  }
  void SetUp() override {
    GameTest::SetUp();
    // The manager has to exist before the shape constructor and the search path are given to it.
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    PhysicalZone::installHooks();
  }
  void TearDown() override {
    PhysicalZoneHooks::install(nullptr);
    // Runs while the resource manager still exists, because the crate's shape was loaded through
    // it.
    GameTest::TearDown();
    ResManager::destroy();
  }
  // The counter runs on across tests, giving Z0, Z1 and so on, so a lookup cannot meet an earlier
  // zone. It is raised only in the lookup, after the declaration has used the same number.
  static PhysicalZone* zone(const char* fields) {
    Con::evaluatef("new PhysicalZone(Z%u) { %s };", sCount, fields);
    PhysicalZone* z = nullptr;
    Sim::findObject(("Z" + std::to_string(sCount++)).c_str(), z);
    return z;
  }
  static StaticShape* crate() {
    Con::evaluate("datablock StaticShapeData(ZoneCrate) { shapeFile = \"base/world/crate.dts\"; };"
                  "new StaticShape(ZoneBox) { dataBlock = ZoneCrate; };");
    StaticShape* s = nullptr;
    Sim::findObject("ZoneBox", s);
    return s;
  }
  static ShapeDiscFolder* sDisc;
  static U32 sCount;
};

ShapeDiscFolder* PhysicalZoneTest::sDisc = nullptr;
U32 PhysicalZoneTest::sCount = 0;

// Round the crate: x and y -2 .. 2, z -1 .. 3.
const char* const kRound = "polyhedron = \"-2 2 -1 4 0 0 0 -4 0 0 0 4\";";

// The limits are 40 either way for both modifiers and 40000 either way for each force component on
// its own. The second case sits exactly on the limits and must pass unchanged.
TEST_F(PhysicalZoneTest, OnAddClampsEachSettingToItsRange) {
  struct Case {
    const char* fields;
    F32 velocity, gravity;
    Point3F force;
  } cases[] = {
      {"velocityMod = 41; gravityMod = 50; appliedForce = \"0 50000 -50000\";", 40, 40,
       Point3F(0, 40000, -40000)},
      {"velocityMod = -40; gravityMod = -40; appliedForce = \"-40000 40000 1\";", -40, -40,
       Point3F(-40000, 40000, 1)},
      {"velocityMod = -99; gravityMod = -41; appliedForce = \"-40001 0 0\";", -40, -40,
       Point3F(-40000, 0, 0)},
  };
  for (const Case& c : cases) {
    PhysicalZone* z = zone(c.fields);
    ASSERT_NE(z, nullptr) << c.fields;
    EXPECT_EQ(z->getVelocityMod(), c.velocity) << c.fields;
    EXPECT_EQ(z->getGravityMod(), c.gravity) << c.fields;
    EXPECT_EQ(z->getForce(), c.force) << c.fields;
    EXPECT_TRUE(z->isActive());
    EXPECT_TRUE(z->isGhostAlways());
  }
}

TEST_F(PhysicalZoneTest, ActiveZonesContainingTheCrateCompoundOnItsContainerRefresh) {
  StaticShape* box = crate();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->getShape(), nullptr);
  PhysicalZone* a = zone((std::string(kRound) + "gravityMod = 0.5; appliedForce = \"1 2 3\";").c_str());
  // The numbers are a corner and three edge vectors: x -1.5 to 2.5, y 1.5 down to -2.5, z 0 to 4,
  // which holds the whole crate.
  PhysicalZone* b = zone("polyhedron = \"-1.5 1.5 0 4 0 0 0 -4 0 0 0 4\"; gravityMod = 0.5; "
                         "appliedForce = \"10 20 30\";");
  PhysicalZone* off = zone((std::string(kRound) + "gravityMod = 3; appliedForce = \"100 0 0\";").c_str());
  off->deactivate();
  // Sheared so that its box overlaps the crate's while the volume passes beside it: at height z
  // it spans x from 4 - z to 4.5 - z, clear of the crate (x <= 1) below its top (z = 2).
  PhysicalZone* beside = zone("polyhedron = \"4 2 0 0.5 0 0 0 -4 0 -3.5 0 3.5\"; gravityMod = 7; "
                              "appliedForce = \"0 0 1000\";");
  ASSERT_TRUE(a && b && off && beside);
  // Guards the premise: the boxes share x 0.5 to 1, so only the test against the volume itself can
  // rule this zone out.
  EXPECT_TRUE(beside->getWorldBox().isOverlapped(box->getWorldBox()));
  EXPECT_FALSE(beside->testObject(box));
  EXPECT_TRUE(off->testObject(box)) << "an inactive zone still answers";

  box->updateContainer();
  // Gravity modifiers multiply, 0.5 * 0.5, and forces add, 1 + 10 for x. The inactive zone would
  // have made these 0.75 and 111, the sheared one 1.75 and a z force of 1033.
  EXPECT_FLOAT_EQ(box->getGravityMod(), 0.25f);
  EXPECT_EQ(box->getAppliedForce(), Point3F(11, 22, 33));

  // Without the hook table no zone acts; a refresh starts from 1 and 0 again.
  PhysicalZoneHooks::install(nullptr);
  box->updateContainer();
  EXPECT_EQ(box->getGravityMod(), 1.0f);
  EXPECT_EQ(box->getAppliedForce(), Point3F(0, 0, 0));
}

TEST_F(PhysicalZoneTest, ActivationMarksOnlyChangesAndAGhostIgnoresTheScriptMethods) {
  PhysicalZone* z = zone(kRound);
  // Drops the bits left from creation, so that what is read next comes from the calls under test
  // alone.
  z->clearMaskBits(0xFFFFFFFFu);
  z->activate();
  EXPECT_EQ(z->getDirtyBits(), 0u) << "already active";
  z->deactivate();
  EXPECT_EQ(z->getDirtyBits(), U32(PhysicalZone::ActiveMask));
  z->clearMaskBits(0xFFFFFFFFu);
  z->deactivate();
  EXPECT_EQ(z->getDirtyBits(), 0u) << "already inactive";
  EXPECT_FALSE(z->isActive());

  ClientZone* ghost = new ClientZone;
  adopt(ghost);
  Con::executef(ghost, 1, "deactivate");
  EXPECT_TRUE(ghost->isActive());
  // The zone is inactive at this point, so the same kind of script call is seen to take effect on
  // the server object.
  Con::executef(z, 1, "activate");
  EXPECT_TRUE(z->isActive());
}

TEST_F(PhysicalZoneTest, GhostUpdateRoundTripsBitForBitWithTheActiveBitAlways) {
  PhysicalZone* server = zone("polyhedron = \"1 2 3 4 0 0 0 -5 0 0 0 6\"; position = \"7 8 9\"; "
                              "scale = \"1 2 3\"; velocityMod = 2; gravityMod = -3; "
                              "appliedForce = \"4 5 6\";");
  server->deactivate();
  U8 first[1024] = {}, second[1024] = {};
  BitStream out(first, sizeof(first));
  EXPECT_EQ(server->packUpdate(nullptr, 0xFFFFFFFFu, &out), 0u);
  const S32 bits = out.getBitPosition();
  // The 99 words of the volume are 3 counts, 8 points of 3, 6 planes of 4 and 12 edges of 4. With
  // 16 for the transform, 3 for the scale and 5 for the modifiers and force, plus two single bits,
  // that makes 3938 bits.
  EXPECT_EQ(bits, 1 + 32 * (16 + 3 + 99 + 5) + 1);

  ClientZone* client = new ClientZone;
  BitStream in(first, sizeof(first));
  client->unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_FALSE(client->isActive());
  EXPECT_EQ(client->getForce(), Point3F(4, 5, 6));
  // The world box depends on transform, scale and volume together: here it runs from (8, 2, 18) to
  // (12, 12, 36).
  EXPECT_EQ(client->getWorldBox().min, server->getWorldBox().min);
  EXPECT_EQ(client->getWorldBox().max, server->getWorldBox().max);
  BitStream again(second, sizeof(second));
  client->packUpdate(nullptr, 0xFFFFFFFFu, &again);
  ASSERT_EQ(again.getBitPosition(), bits);
  // Compares 493 bytes; both buffers start zeroed, so the unused bits of the last byte agree.
  EXPECT_EQ(memcmp(first, second, size_t(bits + 7) / 8), 0);

  // An update of the active state alone: two bits.
  server->activate();
  BitStream small(first, sizeof(first));
  server->packUpdate(nullptr, PhysicalZone::ActiveMask, &small);
  // One bit says that no settings follow, the other is the active state; the client must keep its
  // old force.
  EXPECT_EQ(small.getBitPosition(), 2);
  BitStream smallIn(first, sizeof(first));
  client->unpackUpdate(nullptr, &smallIn);
  EXPECT_TRUE(client->isActive());
  EXPECT_EQ(client->getForce(), Point3F(4, 5, 6));
  // This copy was never registered, so a plain delete is enough.
  delete client;
}

}  // namespace
