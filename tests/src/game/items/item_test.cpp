// Items on the demo ground (disc/world/ground.dts, its top at z = 0) with the demo crate
// (2 x 2 x 2 standing on z = 0 round its origin) as the item's shape and as a static shape:
// the moving tick against closed forms, contacts, rest and wake-up, the speed cap, hiding,
// sticking (to the "hills" terrain of tools/terWriter.py, and to anything that carries the terrain
// type bit), gravityMod, the datablock packet as
// bits, the ghost update's snaps and warps, the light record. Ticks are called directly.
#include <math.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/items/item.h"
#include "game/objects/staticShape.h"
#include "game/objects/tsStatic.h"
#include "net/netConnection.h"
#include "shapes/tsShape.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "../shapeDiscFolder.h"

namespace {

constexpr F64 kDt = 0.008;

// An item whose tests may make it a client copy before it is registered and set its container
// values.
class TestItem : public Item {
public:
  void makeClientObject() { mNetworkFlags = GhostFlag; }
  void setContainerValues(F32 drag, F32 buoyancy, F32 zoneGravity) {
    mDrag = drag;
    mBuoyancy = buoyancy;
    mGravityMod = zoneGravity;
  }
  const Point3F& deltaPosVec() const { return mDeltaPosVec; }
};

// The demo ground under another type: the terrain bit is what a sticky item tests.
class TerrainLikeGround : public TSStatic {
public:
  TerrainLikeGround() { mTypeMask |= TerrainObjectType; }
};

class ItemTest : public GameTest {
protected:
  static void SetUpTestSuite() {
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    sDisc = new ShapeDiscFolder({"crate.dts", "crate_wood.png", "ground.dts", "ground_grass.png"});
    hostDvdRescan();
  }
  static void TearDownTestSuite() {
    delete sDisc;
    sDisc = nullptr;
  }
  void SetUp() override {
    GameTest::SetUp();
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    Con::setIntVariable("$stuck", 0);
    Con::setIntVariable("$collided", 0);
  }
  void TearDown() override {
    GameTest::TearDown();
    ResManager::destroy();
  }

  static ItemData* itemData(const char* name, const char* fields = "") {
    Con::evaluatef("datablock ItemData(%s) { shapeFile = \"base/world/crate.dts\"; %s };", name,
                   fields);
    ItemData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A registered item on the datablock at pos (a client copy when client is set), woken by its
  // placement unless static.
  static TestItem* item(ItemData* data, const Point3F& pos, bool client = false,
                        bool isStatic = false) {
    TestItem* it = new TestItem;
    if (client)
      it->makeClientObject();
    it->setDataField(StringTable->insert("static"), nullptr, isStatic ? "1" : "0");
    it->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    it->setTransform(mat);
    adopt(it);
    return it;
  }
  template <class T = TSStatic>
  static T* ground() {
    T* obj = new T;
    obj->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
    EXPECT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
  static StaticShape* crate(const Point3F& pos) {
    Con::evaluate("datablock StaticShapeData(ItemCrate) { shapeFile = \"base/world/crate.dts\"; };");
    StaticShapeData* db = nullptr;
    Sim::findObject("ItemCrate", db);
    StaticShape* s = new StaticShape;
    s->setDataBlock(db);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    s->setTransform(mat);
    adopt(s);
    return s;
  }
  static void ticks(Item* it, U32 n) {
    for (U32 i = 0; i < n; i++)
      it->processTick(nullptr);
  }

  static ShapeDiscFolder* sDisc;
};

ShapeDiscFolder* ItemTest::sDisc = nullptr;

TEST_F(ItemTest, FreeFallFollowsTheClosedFormOfGravityAndDrag) {
  ItemData* db = itemData("FallData");
  ASSERT_NE(db, nullptr);
  TestItem* it = item(db, Point3F(0, 0, 500));
  // v(n) = (v(n-1) + g dt)(1 - k dt): v(n) = v* (1 - a^n) with a = 1 - k dt, v* = g a / k.
  const F64 g = -20.0, k = 0.5, a = 1.0 - k * kDt, vStar = g * a / k;
  F64 z = 500.0;
  for (U32 n = 1; n <= 200; n++) {
    it->processTick(nullptr);
    const F64 v = vStar * (1.0 - pow(a, F64(n)));
    z += v * kDt;
    ASSERT_NEAR(it->getVelocity().z, v, 1e-5 * fabs(v) + 1e-6) << "after tick " << n;
  }
  EXPECT_NEAR(it->getPosition().z, z, 1e-3);
  EXPECT_EQ(it->getVelocity().x, 0.0f);
  EXPECT_FALSE(it->isAtRest());
}

TEST_F(ItemTest, ABounceReflectsTheElasticShareOfTheNormalSpeedPlusThePush) {
  ground();
  struct Case {
    const char* fields;
    F32 elasticity;
    bool rests;
  } cases[] = {
      {"elasticity = 0.5;", 0.5f, false},
      {"elasticity = 1;", 1.0f, false},
      {"elasticity = 0;", 0.0f, true},  // 0.002 left: below 0.15 against a static object
  };
  for (const Case& c : cases) {
    TestItem* it = item(itemData("BounceData", c.fields), Point3F(0, 0, 0.05f));
    it->setVelocity(Point3F(0, 0, -10));
    // The velocity of steps 5.1 to 5.3 before the contact.
    const F32 before = (-10.0f + -20.0f * 0.008f) * (1.0f - 0.5f * 0.008f);
    it->processTick(nullptr);
    SCOPED_TRACE(c.fields);
    if (c.rests) {
      EXPECT_TRUE(it->isAtRest());
      EXPECT_EQ(it->getVelocity().len(), 0.0f);
    } else {
      EXPECT_NEAR(it->getVelocity().z, -before * c.elasticity + 0.002f, 1e-5);
      EXPECT_FALSE(it->isAtRest());
    }
    EXPECT_GE(it->getPosition().z, 0.0f);
    it->deleteObject();
  }
}

TEST_F(ItemTest, FrictionTakesAtMostItsShareOfTheSlidingSpeed) {
  ground();
  struct Case {
    const char* fields;
    F32 slideAfter;  // x speed after the contact of a fall at (4, 0, -10)
  } cases[] = {
      {"friction = 0;", 4.0f},
      {"friction = 0.1;", 0.0f},  // computed below: 4 - 0.1 b
      {"friction = 1;", 0.0f},    // b > 4: the whole slide is taken
  };
  for (const Case& c : cases) {
    ItemData* db = itemData("SlideData", c.fields);
    TestItem* it = item(db, Point3F(0, 0, 0.05f));
    it->setVelocity(Point3F(4, 0, -10));
    const F32 damp = 1.0f - 0.5f * 0.008f;
    const F32 vx = 4.0f * damp, vz = (-10.0f - 0.16f) * damp;
    const F32 b = -vz;
    const F32 expected = b * db->friction < vx ? vx - b * db->friction : 0.0f;
    it->processTick(nullptr);
    SCOPED_TRACE(c.fields);
    EXPECT_NEAR(it->getVelocity().x, expected, 1e-5);
    it->deleteObject();
  }
}

TEST_F(ItemTest, RestWakesOnThe65thTickAndSettlesAgain) {
  ground();
  TestItem* it = item(itemData("WakeData", "elasticity = 0;"), Point3F(0, 0, 0.05f));
  it->setVelocity(Point3F(0, 0, -1));
  for (U32 i = 0; i < 20 && !it->isAtRest(); i++)
    it->processTick(nullptr);
  ASSERT_TRUE(it->isAtRest());
  const F32 restZ = it->getPosition().z;
  EXPECT_NEAR(restZ, 0.0f, 0.01f);
  it->clearMaskBits(0xFFFFFFFFu);
  ticks(it, 64);
  EXPECT_EQ(it->getDirtyBits() & Item::PositionMask, 0u) << "64 ticks at rest mark nothing";
  it->processTick(nullptr);
  EXPECT_NE(it->getDirtyBits() & Item::PositionMask, 0u) << "the 65th wakes it";
  // Woken on the ground it lands within a few ticks: at rest again, where it was.
  for (U32 i = 0; i < 10 && !it->isAtRest(); i++)
    it->processTick(nullptr);
  EXPECT_TRUE(it->isAtRest());
  EXPECT_NEAR(it->getPosition().z, restZ, 0.01f);

  // A static item and a sticky one are never woken.
  TestItem* still = item(itemData("StillData"), Point3F(10, 0, 5), false, true);
  TestItem* sticky = item(itemData("StickyRestData", "sticky = true;"), Point3F(-10, 0, 5));
  sticky->setVelocity(Point3F(0, 0, 0));
  ASSERT_TRUE(still->isAtRest());
  ticks(still, 200);
  EXPECT_TRUE(still->isAtRest());
  EXPECT_EQ(still->getPosition().z, 5.0f);
}

TEST_F(ItemTest, TheSpeedCapLimitsOnlyAboveFivePercentOver) {
  struct Case {
    F32 cap, speed, expected;
  } cases[] = {
      {0.0f, 1000.0f, 1000.0f},    // no cap
      {-1.0f, 1000.0f, 1000.0f},   // the default: no cap
      {10.0f, 10.5f, 10.5f},       // at 1.05 times the cap: not slowed
      {10.0f, 12.0f, 11.8f},       // a tenth of the 2 over
      {10.0f, 5.0f, 5.0f},
  };
  for (const Case& c : cases) {
    std::string fields = "gravityMod = 0; drag = 0; maxVelocity = " + std::to_string(c.cap) + ";";
    TestItem* it = item(itemData("CapData", fields.c_str()), Point3F(0, 0, 100));
    it->setVelocity(Point3F(c.speed, 0, 0));
    it->setContainerValues(0, 0, 1);
    it->updateVelocity(0.008f);
    EXPECT_NEAR(it->getVelocity().x, c.expected, 1e-4) << "cap " << c.cap << ", speed " << c.speed;
    it->deleteObject();
  }
}

TEST_F(ItemTest, GravityModZeroRemovesGravityAndBuoyancy) {
  struct Case {
    const char* fields;
    F32 buoyancy;
    F32 expectedZ;  // after one step from rest, drag 0
  } cases[] = {
      {"gravityMod = 0; drag = 0;", 2.0f, 0.0f},
      {"gravityMod = 1; drag = 0;", 0.0f, -0.16f},
      {"gravityMod = 1; drag = 0;", 2.0f, 0.16f},  // twice the weight pushed up
      {"gravityMod = -0.5; drag = 0;", 0.0f, 0.08f},
  };
  for (const Case& c : cases) {
    TestItem* it = item(itemData("GravData", c.fields), Point3F(0, 0, 100));
    it->setVelocity(Point3F(0, 0, 0));
    it->setContainerValues(0, c.buoyancy, 1);
    it->updateVelocity(0.008f);
    EXPECT_NEAR(it->getVelocity().z, c.expectedZ, 1e-6) << c.fields << " buoyancy " << c.buoyancy;
    it->deleteObject();
  }
}

TEST_F(ItemTest, AHiddenItemKeepsItsVelocityWithoutMoving) {
  TestItem* it = item(itemData("HideData"), Point3F(1, 2, 30));
  it->setVelocity(Point3F(3, 0, -2));
  it->setHidden(true);
  ticks(it, 20);
  EXPECT_EQ(it->getPosition(), Point3F(1, 2, 30));
  EXPECT_EQ(it->getVelocity(), Point3F(3, 0, -2));
  EXPECT_EQ(it->deltaPosVec(), Point3F(0, 0, 0));
  it->setHidden(false);
  it->processTick(nullptr);
  EXPECT_NE(it->getPosition(), Point3F(1, 2, 30));
}

TEST_F(ItemTest, AStickyItemBouncesOffAStaticShapeAndSticksToTerrainOnce) {
  Con::evaluate("function StickData::onStickyCollision(%db, %item) { $stuck++; }"
                "function StickData::onCollision(%db, %item, %other, %vec, %len) { $collided++; }");
  ItemData* db = itemData("StickData", "sticky = true; elasticity = 0.5;");
  // The crate's lid is at z = 2: the item bounces like any other.
  crate(Point3F(0, 0, 0));
  TestItem* onCrate = item(db, Point3F(0, 0, 2.05f));
  onCrate->setVelocity(Point3F(0, 0, -10));
  onCrate->processTick(nullptr);
  EXPECT_GT(onCrate->getVelocity().z, 4.0f);
  EXPECT_FALSE(onCrate->isAtRest());
  EXPECT_EQ(Con::getIntVariable("$stuck"), 0);
  EXPECT_EQ(Con::getIntVariable("$collided"), 1) << "the crate is a shape: onCollision";
  onCrate->deleteObject();

  // Ground carrying the terrain bit: it stops dead, and reports it once.
  ground<TerrainLikeGround>();
  TestItem* it = item(db, Point3F(10, 0, 0.05f));
  it->setVelocity(Point3F(2, 0, -10));
  it->processTick(nullptr);
  EXPECT_TRUE(it->isAtRest());
  EXPECT_EQ(it->getVelocity(), Point3F(0, 0, 0));
  EXPECT_EQ(it->getStickyCollisionNormal(), Point3F(0, 0, 1));
  EXPECT_NEAR(it->getStickyCollisionPos().z, 0.0f, 1e-4);
  EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
  const Point3F stuckAt = it->getPosition();
  ticks(it, 100);
  EXPECT_EQ(it->getPosition(), stuckAt) << "the wake-up skips sticky items";
  EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
}

// The "hills" field at 8 units a square: the block spans -1024 .. 1024, a hill of 625 units
// round (-512, -512). Halfway down its east side the slope faces +x.
TEST_F(ItemTest, AStickyItemSticksToTheHillsTerrainOnItsSlope) {
  const std::string file = sDisc->root + "/base/hills.ter";
  ASSERT_EQ(system(("/usr/bin/python3 " KALVO_SOURCE_DIR "/tools/terWriter.py hills '" + file +
                    "'").c_str()),
            0);
  hostDvdRescan();
  registerTerrainResourceConstructor();
  ResourceManager->searchPath("base");
  TerrainBlock* block = new TerrainBlock;
  block->setDataField(StringTable->insert("terrainFile"), nullptr, "base/hills.ter");
  block->setDataField(StringTable->insert("squareSize"), nullptr, "8");
  adopt(block);
  ASSERT_TRUE(block->isProperlyAdded());
  ASSERT_NE(block->getTypeMask() & TerrainObjectType, 0u);

  Con::evaluate("function HillData::onStickyCollision(%db, %item) { $stuck++; }");
  ItemData* db = itemData("HillData", "sticky = true; elasticity = 0.5;");
  F32 ground = 0;
  ASSERT_TRUE(block->getHeight(Point2F(-256, -512), &ground));
  ASSERT_GT(ground, 30.0f);
  TestItem* it = item(db, Point3F(-256, -512, ground + 3));
  it->setVelocity(Point3F(0, 0, -5));
  for (U32 i = 0; i < 300 && !it->isAtRest(); i++)
    it->processTick(nullptr);
  ASSERT_TRUE(it->isAtRest());
  EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
  EXPECT_EQ(it->getVelocity(), Point3F(0, 0, 0));
  const Point3F n = it->getStickyCollisionNormal();
  EXPECT_NEAR(n.len(), 1.0f, 1e-4);
  EXPECT_GT(n.x, 0.3f) << "the slope faces away from the hill";
  const Point3F p = it->getStickyCollisionPos();
  F32 there = 0;
  ASSERT_TRUE(block->getHeight(Point2F(p.x, p.y), &there));
  EXPECT_NEAR(p.z, there, 0.05f) << "the contact lies on the surface";
  const Point3F stuckAt = it->getPosition();
  ticks(it, 100);
  EXPECT_EQ(it->getPosition(), stuckAt);
  EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
}

TEST_F(ItemTest, RotatingItemsKeepNoRotationOthersOnlyTheirHeading) {
  ItemData* db = itemData("TurnData");
  MatrixF tilted(Point3F(0.4f, 0.3f, 1.2f));
  tilted.setColumn(3, Point3F(1, 2, 3));

  TestItem* plain = item(db, Point3F(0, 0, 0));
  plain->setTransform(tilted);
  Point3F forward, expected;
  plain->getTransform().getColumn(1, &forward);
  tilted.getColumn(1, &expected);
  expected.z = 0;
  expected.normalize();
  EXPECT_NEAR(forward.x, expected.x, 1e-5);
  EXPECT_NEAR(forward.y, expected.y, 1e-5);
  EXPECT_NEAR(forward.z, 0.0f, 1e-6);
  EXPECT_EQ(plain->getPosition(), Point3F(1, 2, 3));
  EXPECT_NE(plain->getDirtyBits() & Item::RotationMask, 0u);
  EXPECT_NE(plain->getDirtyBits() & ShapeBase::NoWarpMask, 0u);

  TestItem* spin = new TestItem;
  spin->setDataField(StringTable->insert("rotate"), nullptr, "1");
  spin->setDataBlock(db);
  adopt(spin);
  spin->setTransform(tilted);
  EXPECT_EQ(spin->getPosition(), Point3F(1, 2, 3));
  const MatrixF identity(true);
  for (U32 i = 0; i < 3; i++) {
    Point3F col, want;
    spin->getTransform().getColumn(S32(i), &col);
    identity.getColumn(S32(i), &want);
    EXPECT_EQ(col, want) << "column " << i;
  }
}

std::vector<std::string> gLines;
void tapLine(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

TEST_F(ItemTest, PreloadClampsWhatThePacketCannotCarryWithOneWarningEach) {
  gLines.clear();
  const Con::PrintTap saved = Con::getPrintTap();
  Con::setPrintTap(tapLine);
  ItemData* db = itemData("WideData", "friction = 2; elasticity = -1; gravityMod = 3;");
  Con::setPrintTap(saved);
  const std::vector<std::string> expected = {
      "ItemData(WideData): friction 2 is outside [0, 1]; 1 is used",
      "ItemData(WideData): elasticity -1 is outside [0, 1]; 0 is used",
      "ItemData(WideData): gravityMod 3 is outside [-1, 1]; 1 is used"};
  std::vector<std::string> got;
  for (const std::string& line : gLines)
    if (line.find("ItemData(") != std::string::npos)
      got.push_back(line);
  EXPECT_EQ(got, expected);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->friction, 1.0f);
  EXPECT_EQ(db->elasticity, 0.0f);
  EXPECT_EQ(db->gravityMod, 1.0f);
  ItemData* fine = itemData("FineData", "friction = 1; elasticity = 0; gravityMod = -1;");
  EXPECT_EQ(fine->friction, 1.0f);
  EXPECT_EQ(fine->gravityMod, -1.0f);
}

// The packet after the shape base's part, read field by field from its bits.
TEST_F(ItemTest, DatablockPacketCarriesUnitsFlagsAndTheLightBlock) {
  ItemData* db = itemData("PackData",
                          "friction = 0.5; elasticity = 0.25; sticky = true; gravityMod = 0.5;"
                          "maxVelocity = 7; lightType = \"PulsingLight\"; lightColor = \"2 0.5 0 1\";"
                          "lightTime = 300; lightRadius = 4; lightOnlyStatic = true;");
  ASSERT_NE(db, nullptr);
  U8 buf[1024] = {};
  BitStream base(buf, sizeof(buf));
  db->ShapeBaseData::packData(&base);
  const U32 start = U32(base.getBitPosition());
  BitStream out(buf, sizeof(buf));
  db->packData(&out);
  const U32 end = U32(out.getBitPosition());

  BitStream in(buf, sizeof(buf));
  in.setBitPosition(start);
  EXPECT_EQ(in.readInt(10), 511);  // 0.5 x 1023, truncated
  EXPECT_EQ(in.readInt(10), 255);
  EXPECT_TRUE(in.readFlag());
  EXPECT_TRUE(in.readFlag());
  EXPECT_EQ(in.readInt(11), 1535);  // (0.5 + 1) / 2 x 2047
  EXPECT_TRUE(in.readFlag());
  F32 cap = 0;
  in.read(&cap);
  EXPECT_EQ(cap, 7.0f);
  EXPECT_TRUE(in.readFlag());
  EXPECT_EQ(in.readInt(2), 2);
  EXPECT_EQ(in.readInt(7), 127) << "a red of 2 is clamped to 1 before packing";
  EXPECT_EQ(in.readInt(7), 63);
  EXPECT_EQ(in.readInt(7), 0);
  EXPECT_EQ(in.readInt(7), 127);
  S32 time = 0;
  in.read(&time);
  EXPECT_EQ(time, 300);
  F32 radius = 0;
  in.read(&radius);
  EXPECT_EQ(radius, 4.0f);
  EXPECT_TRUE(in.readFlag());
  EXPECT_EQ(U32(in.getBitPosition()), end);

  // A plain datablock sends two units and four clear flags; the reader restores the defaults.
  ItemData* plain = itemData("PlainPackData");
  U8 buf2[1024] = {};
  BitStream out2(buf2, sizeof(buf2));
  plain->packData(&out2);
  EXPECT_EQ(U32(out2.getBitPosition()), start + 24);
  ItemData copy;
  copy.gravityMod = 0.3f;
  copy.maxVelocity = 5;
  copy.lightType = ItemData::ConstantLight;
  BitStream in2(buf2, sizeof(buf2));
  copy.unpackData(&in2);
  EXPECT_EQ(copy.gravityMod, 1.0f);
  EXPECT_EQ(copy.maxVelocity, -1.0f);
  EXPECT_EQ(copy.lightType, ItemData::NoLight);

  BitStream in3(buf, sizeof(buf));
  copy.unpackData(&in3);
  EXPECT_NEAR(copy.friction, 511.0f / 1023.0f, 1e-7);
  EXPECT_NEAR(copy.gravityMod, 2.0f * 1535.0f / 2047.0f - 1.0f, 1e-6);
  EXPECT_TRUE(copy.sticky && copy.lightOnlyStatic);
  EXPECT_EQ(copy.lightTime, 300);
}

// ---- the ghost update -------------------------------------------------------------------------

class ItemGhostTest : public ItemTest {
protected:
  // One update of `from` with `mask`, read by `to`.
  void send(Item* from, U32 mask, Item* to, NetConnection* connection = nullptr) {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    from->packUpdate(connection, mask, &out);
    written = U32(out.getBitPosition());
    BitStream in(buf, sizeof(buf));
    to->unpackUpdate(connection, &in);
  }
  U8 buf[1024];
  U32 written = 0;
};

TEST_F(ItemGhostTest, TheFirstPositionSnapsLaterOnesWarpOverOneToThreeTicks) {
  ItemData* db = itemData("GhostData", "gravityMod = 0; drag = 0;");
  TestItem* server = item(db, Point3F(0, 0, 50));
  TestItem* ghost = item(db, Point3F(0, 0, 0), true);
  ASSERT_TRUE(ghost->isGhost());
  // An unregistered copy takes its first position as it comes.
  TestItem* fresh = new TestItem;
  fresh->makeClientObject();
  fresh->setDataBlock(db);
  // Every block but those that need a connection (names, skins, mounts, the timeout).
  const U32 all = 0xFFFFFFFFu & ~U32(ShapeBase::NoWarpMask | ShapeBase::NameMask |
                                     ShapeBase::SkinMask | ShapeBase::MountedMask) &
                  ~U32(Item::CollisionTimeoutMask);
  send(server, all, fresh);
  EXPECT_EQ(fresh->getPosition(), Point3F(0, 0, 50));
  EXPECT_EQ(fresh->getWarpTicks(), 0);
  delete fresh;

  struct Case {
    Point3F serverPos, serverVel;
    S32 warpTicks;  // 0: moved at once
  } cases[] = {
      {{0, 0, 1}, {0, 0, 0}, 3},        // both speeds 0: Item::maxWarpTicks
      {{0.04f, 0, 0}, {10, 0, 0}, 1},   // one tick of travel at the mean 5
      {{0.08f, 0, 0}, {10, 0, 0}, 2},
      {{1, 0, 0}, {10, 0, 0}, 3},       // 25 ticks of travel, limited to 3
      {{0.01f, 0, 0}, {10, 0, 0}, 0},   // a quarter tick: no warp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warpTicks);
    // The ghost snapped to the origin at rest.
    MatrixF home(true);
    server->setTransform(home);
    server->setVelocity(Point3F(0, 0, 0));
    send(server, U32(Item::PositionMask) | ShapeBase::NoWarpMask, ghost);
    ASSERT_EQ(ghost->getPosition(), Point3F(0, 0, 0));
    ASSERT_EQ(ghost->getVelocity(), Point3F(0, 0, 0));

    MatrixF there(true);
    there.setColumn(3, c.serverPos);
    server->setTransform(there);
    server->setVelocity(c.serverVel);
    send(server, Item::PositionMask, ghost);
    EXPECT_EQ(ghost->getWarpTicks(), c.warpTicks);
    if (c.warpTicks > 0) {
      EXPECT_EQ(ghost->getPosition(), Point3F(0, 0, 0)) << "a warp starts where the ghost is";
      ticks(ghost, U32(c.warpTicks));
      EXPECT_NEAR((ghost->getPosition() - c.serverPos).len(), 0.0f, 1e-5);
      EXPECT_EQ(ghost->getWarpTicks(), 0);
    } else {
      EXPECT_EQ(ghost->getPosition(), c.serverPos);
    }
  }
  // A transform the server set travels with the no-warp bit: it snaps.
  MatrixF far(true);
  far.setColumn(3, Point3F(30, 0, 0));
  server->setTransform(far);
  send(server, server->getDirtyBits(), ghost);
  EXPECT_EQ(ghost->getPosition(), Point3F(30, 0, 0));
  EXPECT_EQ(ghost->getWarpTicks(), 0);
}

TEST_F(ItemGhostTest, RotationAndFlagsTravelAndATimeoutWithoutAGhostDoesNot) {
  ItemData* db = itemData("FlagData");
  TestItem* server = item(db, Point3F(0, 0, 5));
  TestItem* other = item(db, Point3F(5, 0, 5));
  server->setTransform(MatrixF(Point3F(0, 0, -1.1f)));
  server->setCollisionTimeout(other);
  TestItem* ghost = item(db, Point3F(0, 0, 0), true);

  // No connection has a ghost of the timeout object: the timeout block stays empty.
  NetConnection* connection = new NetConnection;
  send(server, Item::CollisionTimeoutMask, ghost, connection);
  U8 empty[1024] = {};
  BitStream reference(empty, sizeof(empty));
  server->packUpdate(connection, 0, &reference);
  EXPECT_EQ(written, U32(reference.getBitPosition())) << "only the closed flags";
  EXPECT_EQ(ghost->getCollisionObject(), nullptr);

  send(server, Item::RotationMask, ghost, connection);
  Point3F forward, expected;
  ghost->getTransform().getColumn(1, &forward);
  server->getTransform().getColumn(1, &expected);
  EXPECT_NEAR((forward - expected).len(), 0.0f, 1e-5);
  delete connection;
}

// A timeout index that names no shape on the client (here: no ghost at all) clears the ghost's
// timeout object instead of keeping a pointer to whatever the index held.
TEST_F(ItemGhostTest, AnUnresolvedTimeoutGhostClearsTheTimeoutObject) {
  ItemData* db = itemData("TimeoutData");
  TestItem* ghost = item(db, Point3F(0, 0, 0), true);
  TestItem* other = item(db, Point3F(5, 0, 0), true);
  ghost->setCollisionTimeout(other);
  ASSERT_EQ(ghost->getCollisionObject(), other);
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  TestItem* server = item(db, Point3F(0, 0, 0));
  server->packUpdate(nullptr, 0, &out);  // the shape base's part, all flags clear
  // Rewrite: the item part is initial 0, timeout 1 + index 7, rotation 0, position 0.
  const U32 itemStart = U32(out.getBitPosition()) - 4;
  out.setBitPosition(itemStart);
  out.writeFlag(false);
  out.writeFlag(true);
  out.writeInt(7, NetConnection::GhostIdBitSize);
  out.writeFlag(false);
  out.writeFlag(false);
  NetConnection* connection = new NetConnection;
  BitStream in(buf, sizeof(buf));
  ghost->unpackUpdate(connection, &in);
  EXPECT_EQ(ghost->getCollisionObject(), nullptr);
  EXPECT_EQ(ghost->getCollisionTimeout(), 0u);
  delete connection;
}

// ---- the light ---------------------------------------------------------------------------------

TEST_F(ItemTest, TheLightRecordFollowsTypeFadeAndPulse) {
  struct Case {
    const char* fields;
    bool isStatic;
    U32 elapsed;   // ms after the drop
    bool lights;
    F32 intensity;  // of the red component, colour 1 0.5 0.25 1
  } cases[] = {
      {"lightType = \"NoLight\";", false, 0, false, 0},
      {"lightType = \"ConstantLight\";", false, 0, true, 1.0f},
      {"lightType = \"ConstantLight\"; lightOnlyStatic = true;", false, 0, false, 0},
      {"lightType = \"ConstantLight\"; lightOnlyStatic = true;", true, 0, true, 1.0f},
      {"lightType = \"PulsingLight\"; lightTime = 1000;", false, 0, true, 0.575f},
      {"lightType = \"PulsingLight\"; lightTime = 1000;", false, 500, true, 1.0f},
      {"lightType = \"PulsingLight\"; lightTime = 1000;", false, 1500, true, 0.15f},
      // No period: the constant intensity rather than a division by zero.
      {"lightType = \"PulsingLight\"; lightTime = 0;", false, 500, true, 1.0f},
      {"lightType = \"PulsingLight\"; lightTime = -5;", false, 500, true, 1.0f},
  };
  U32 n = 0;
  for (const Case& c : cases) {
    std::string fields = std::string(c.fields) + "lightColor = \"1 0.5 0.25 1\"; lightRadius = 6;";
    const std::string name = "LightData" + std::to_string(n++);
    TestItem* it = item(itemData(name.c_str(), fields.c_str()), Point3F(3, 4, 5), false,
                        c.isStatic);
    LightInfo light;
    SCOPED_TRACE(c.fields);
    // The drop time of a server item is 0: the sim time is the time since the drop.
    ASSERT_EQ(it->buildLight(c.elapsed, &light), c.lights) << "static " << c.isStatic;
    if (c.lights) {
      EXPECT_NEAR(light.mColor.red, c.intensity, 1e-5);
      EXPECT_NEAR(light.mColor.green, 0.5f * c.intensity, 1e-5);
      EXPECT_EQ(light.mType, LightInfo::Point);
      EXPECT_EQ(light.mRadius, 6.0f);
      EXPECT_EQ(light.mPos, Point3F(3, 4, 6)) << "the world box's centre";
    }
    it->deleteObject();
  }
}

}  // namespace
