// The shape replicator over a height-field double in both containers (it answers vertical rays
// from a plane z = c + bx x + by y, with that plane's normal): seeded placement alike on the
// server, on a client copy made from the server's update and after every re-creation; the
// surface, slope and water rules; counts and retries out of range; the warnings; the editor's
// paths; and the update round trip.
#include <math.h>
#include <string.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxReplicatorPlacement.h"
#include "fx/fxShapeReplicator.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"
#include "../game/gameTestEnv.h"
#include "../game/gameGhostFuzzDriver.h"
#include "../game/objects/ghostSeeds.h"
#include "../game/objects/staticTestWorld.h"

namespace {

std::vector<std::string>& lines() {
  static std::vector<std::string> tapped;
  return tapped;
}

bool printed(const std::string& text) {
  for (const std::string& line : lines())
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// The plane z = c + bx x + by y over the whole test world, as a surface of `type`.
class HeightField : public SceneObject {
  typedef SceneObject Parent;

public:
  HeightField(U32 type, F32 c, F32 bx, F32 by, bool client) : mC(c), mBx(bx), mBy(by) {
    mTypeMask = type;
    if (client)
      mNetworkFlags |= GhostFlag;
  }
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    mObjBox.min.set(-1000.0f, -1000.0f, -1000.0f);
    mObjBox.max.set(1000.0f, 1000.0f, 1000.0f);
    resetWorldBox();
    setRenderTransform(mObjToWorld);
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    if (fabsf(start.x) > 1000.0f || fabsf(start.y) > 1000.0f)
      return false;
    const F32 z = height(start.x, start.y);
    if (z > start.z || z < end.z || start.z == end.z)
      return false;
    info->object = this;
    info->t = (start.z - z) / (start.z - end.z);
    info->normal.set(-mBx, -mBy, 1.0f);
    info->normal.normalize();
    return true;
  }
  F32 height(F32 x, F32 y) const { return mC + mBx * x + mBy * y; }

private:
  F32 mC, mBx, mBy;
};

// A replicator as the ghost stream makes it: a client copy.
class ClientReplicator : public fxShapeReplicator {
public:
  ClientReplicator() { mNetworkFlags |= GhostFlag; }
};

// The bits of one update of `rep` with `mask`, and how many.
S32 packReplicator(fxShapeReplicator* rep, U32 mask, U8 (&buf)[1024]) {
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  rep->packUpdate(nullptr, mask, &out);
  return out.getBitPosition();
}

// One update of `from` read by `to`; true when the reader took exactly the written bits.
bool readReplicator(fxShapeReplicator* from, fxShapeReplicator* to, U32 mask) {
  U8 a[1024];
  const S32 bits = packReplicator(from, mask, a);
  BitStream in(a, sizeof(a));
  to->unpackUpdate(nullptr, &in);
  return in.getBitPosition() == bits;
}

struct Placed {
  MatrixF transform;
  Point3F scale;
};

std::vector<Placed> placements(const fxShapeReplicator* rep) {
  std::vector<Placed> out;
  for (U32 i = 0; i < rep->getCreatedCount(); i++)
    out.push_back({rep->getCopy(i)->getTransform(), rep->getCopy(i)->getScale()});
  return out;
}

// Equal placements: bit for bit, or with the transforms within `tolerance` (a client's
// replicator transform comes through the packet's quaternion, a few ulps off the server's).
bool samePlacements(const std::vector<Placed>& a, const std::vector<Placed>& b,
                    F32 tolerance = 0.0f) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (memcmp(&a[i].scale, &b[i].scale, sizeof(Point3F)) != 0)
      return false;
    for (U32 k = 0; k < 16; k++)
      if (tolerance == 0.0f ? a[i].transform[k] != b[i].transform[k]
                            : fabsf(a[i].transform[k] - b[i].transform[k]) > tolerance)
        return false;
  }
  return true;
}

class ReplicatorTest : public StaticWorld {
protected:
  void SetUp() override {
    StaticWorld::SetUp();
    lines().clear();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { lines().push_back(line); });
  }
  void TearDown() override {
    made().clear();  // the sim's shutdown deletes them
    Con::setPrintTap(nullptr);
    gEditingMission = false;
    StaticWorld::TearDown();
  }
  // A registered height field on both sides, in the root group.
  static void field(U32 type, F32 c, F32 bx = 0.0f, F32 by = 0.0f) {
    for (bool client : {false, true}) {
      HeightField* f = new HeightField(type, c, bx, by, client);
      ASSERT_TRUE(f->registerObject());
      Sim::getRootGroup()->addObject(f);
      made().push_back(f);
    }
  }
  // The fields of a replicator of the demo crate round `at`; the caller changes what it tests.
  static fxShapeReplicator::Fields crateFields() {
    fxShapeReplicator::Fields f;
    f.ShapeFile = StringTable->insert("base/world/crate.dts");
    f.Seed = 77;
    f.ShapeCount = 6;
    f.InnerRadiusX = 3;
    f.InnerRadiusY = 2;
    f.OuterRadiusX = 12;
    f.OuterRadiusY = 9;
    f.AllowOnStatics = false;  // later copies do not land on earlier ones
    f.ShapeScaleMin.set(0.3f, 0.3f, 0.3f);
    f.ShapeScaleMax.set(0.5f, 0.6f, 0.7f);
    f.ShapeRotateMax.set(10.0f, 20.0f, 360.0f);
    f.OffsetZ = 1;
    return f;
  }
  // A registered replicator named R (a client copy when `client`) at `at`, turned 30 degrees.
  static fxShapeReplicator* replicator(const fxShapeReplicator::Fields& f, bool client = false,
                                       const Point3F& at = Point3F(5, -3, 0)) {
    fxShapeReplicator* rep = client ? new ClientReplicator : new fxShapeReplicator;
    rep->mFields = f;
    MatrixF mat(Point3F(0.0f, 0.0f, mDegToRad(30.0f)));
    mat.setPosition(at);
    rep->setTransform(mat);
    if (!rep->registerObject(client ? "C" : "R")) {
      delete rep;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(rep);
    made().push_back(rep);
    return rep;
  }
  // What field() and replicator() made, deleted by clearMade() (newest first).
  static std::vector<SimObject*>& made() {
    static std::vector<SimObject*> objects;
    return objects;
  }
  static void clearMade() {
    while (!made().empty()) {
      made().back()->deleteObject();
      made().pop_back();
    }
  }
  // The registered client copy of `server` made from its first update.
  static fxShapeReplicator* ghostOf(fxShapeReplicator* server) {
    fxShapeReplicator* copy = new ClientReplicator;
    EXPECT_TRUE(readReplicator(server, copy, 0x3));
    EXPECT_TRUE(copy->registerObject());
    Sim::getRootGroup()->addObject(copy);
    return copy;
  }
};

TEST_F(ReplicatorTest, SameSeedPlacesAlikeOnServerAndClientAndAfterRecreation) {
  field(fxReplicator::TerrainObjectType, 1.0f, 0.1f, -0.05f);
  fxShapeReplicator* server = replicator(crateFields());
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(server->getCreatedCount(), 6u);
  const std::vector<Placed> first = placements(server);
  MatrixF toLocal = server->getTransform();
  toLocal.affineInverse();
  for (U32 i = 0; i < server->getCreatedCount(); i++) {
    const fxShapeReplicatedStatic* copy = server->getCopy(i);
    const Point3F p = copy->getPosition();
    EXPECT_NEAR(p.z, 1.0f + 0.1f * p.x - 0.05f * p.y + 1.0f, 1e-3f) << "copy " << i;
    Point3F local = p;
    toLocal.mulP(local);
    // Between the inner and outer ellipses of the ring.
    EXPECT_LE(local.x * local.x / 144 + local.y * local.y / 81, 1.0f + 1e-4f) << "copy " << i;
    EXPECT_GE(local.x * local.x / 9 + local.y * local.y / 4, 1.0f - 1e-4f) << "copy " << i;
    EXPECT_FALSE(copy->isGhostable()) << "server copies are never sent";
    EXPECT_STREQ(const_cast<fxShapeReplicatedStatic*>(copy)->getDataField(
                     StringTable->insert("locked"), nullptr),
                 "true");
    const Point3F s = copy->getScale();
    EXPECT_TRUE(s.x >= 0.3f && s.x <= 0.5f && s.y >= 0.3f && s.y <= 0.6f && s.z >= 0.3f &&
                s.z <= 0.7f);
    EXPECT_EQ(memcmp(&copy->getRenderTransform(), &copy->getTransform(), sizeof(MatrixF)), 0);
  }

  // The client copy builds nothing until replication starts, then the server's very layout.
  fxShapeReplicator* client = ghostOf(server);
  EXPECT_EQ(client->getCreatedCount(), 0u);
  Con::evaluate("StartClientReplication();");
  EXPECT_TRUE(printed("Client Replication Startup has Happened!"));
  EXPECT_TRUE(client->isReplicationStarted());
  const std::vector<Placed> onClient = placements(client);
  EXPECT_TRUE(samePlacements(onClient, first, 1e-4f));
  for (U32 i = 0; i < client->getCreatedCount(); i++)
    EXPECT_TRUE(client->getCopy(i)->isClientObject());

  // Every re-creation and every replication update places alike.
  server->RenewShapes();
  EXPECT_TRUE(samePlacements(placements(server), first));
  EXPECT_TRUE(readReplicator(server, client, fxShapeReplicator::ReplicationMask));
  EXPECT_TRUE(samePlacements(placements(client), onClient));
  // Another seed, another layout.
  fxShapeReplicator::Fields other = crateFields();
  other.Seed = 78;
  server->mFields = other;
  server->RenewShapes();
  EXPECT_FALSE(samePlacements(placements(server), first));
}

TEST_F(ReplicatorTest, TheUpdateRoundTripsBitForBitAndHidingRemovesTheClientCopies) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  fxShapeReplicator::Fields f = crateFields();
  f.ShapeRetries = -4;
  f.InnerRadiusX = -1;  // sent as is, read as a huge radius
  f.PlacementColour = {0.2f, 0.4f, 0.6f, 0.8f};
  f.TerrainAlignment.set(0.5f, -2.0f, 3.0f);
  f.AlignToTerrain = true;
  f.AllowWaterSurface = true;
  f.PlacementAreaHeight = -7;
  fxShapeReplicator* server = replicator(f);
  ASSERT_NE(server, nullptr);
  server->receiveShadows = true;
  server->customAmbientLighting = {0.2f, 0.4f, 0.6f, 1.0f};
  fxShapeReplicator* client = ghostOf(server);
  for (U32 mask : {0x1u, 0x2u, 0x3u}) {
    U8 a[1024], b[1024];
    const S32 bits = packReplicator(server, mask, a);
    EXPECT_EQ(bits, packReplicator(client, mask, b)) << "mask " << mask;
    EXPECT_EQ(memcmp(a, b, sizeof(a)), 0) << "mask " << mask;
  }
  EXPECT_EQ(client->mFields.ShapeRetries, -4);
  EXPECT_TRUE(client->receiveShadows);

  fxShapeReplicator::Fields plain = crateFields();
  server->mFields = plain;
  EXPECT_TRUE(readReplicator(server, client, fxShapeReplicator::ReplicationMask));
  EXPECT_EQ(client->getCreatedCount(), 0u) << "not started yet";
  client->StartUp();
  EXPECT_EQ(client->getCreatedCount(), 6u);
  plain.HideReplications = true;
  server->mFields = plain;
  EXPECT_TRUE(readReplicator(server, client, fxShapeReplicator::ReplicationMask));
  EXPECT_EQ(client->getCreatedCount(), 0u);

  // A transform that is not finite is refused, and the copy keeps what it had.
  U8 a[1024];
  const S32 bits = packReplicator(server, fxShapeReplicator::ReplicationMask, a);
  (void)bits;
  const U32 nanBits = 0x7FC00000u;
  // The flags (two bits) precede the affine transform, whose first float is x.
  BitStream patch(a, sizeof(a));
  patch.setBitPosition(2);
  patch.write(nanBits);
  BitStream in(a, sizeof(a));
  client->unpackUpdate(nullptr, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  NetConnection::setLastError("%s", "");
  EXPECT_TRUE(client->mFields.HideReplications);
}

TEST_F(ReplicatorTest, SurfaceSlopeAndWaterRulesDecideWhereCopiesStand) {
  struct Row {
    const char* what;
    F32 slopeX;          // the ground's dz/dx
    bool water;          // a water sheet at z 5 over the ground at z 0
    bool ground;         // a ground below at all
    S32 slope;           // AllowedTerrainSlope
    bool onWater, waterSurface, onTerrain;
    S32 radius;          // all four radii
    U32 expectCount;
    F32 expectZ;         // of the first copy, before OffsetZ 1
  };
  const Row rows[] = {
      {"level ground, slope 0", 0.0f, false, true, 0, false, false, true, 10, 6, 0.0f},
      {"45-degree ground, slope 90", 1.0f, false, true, 90, false, false, true, 10, 6, NAN},
      {"45-degree ground, slope 60", 1.0f, false, true, 60, false, false, true, 10, 6, NAN},
      {"45-degree ground, slope 30", 1.0f, false, true, 30, false, false, true, 10, 0, 0.0f},
      {"45-degree ground, slope 0", 1.0f, false, true, 0, false, false, true, 10, 0, 0.0f},
      {"terrain not allowed", 0.0f, false, true, 90, false, false, false, 10, 0, 0.0f},
      {"water not allowed", 0.0f, true, true, 90, false, false, true, 10, 0, 0.0f},
      {"water, ground below", 0.0f, true, true, 90, true, false, true, 10, 6, 0.0f},
      {"water surface", 0.0f, true, true, 90, true, true, true, 10, 6, 5.0f},
      {"water, nothing below", 0.0f, true, false, 90, true, false, true, 10, 0, 0.0f},
      {"negative radius", 0.0f, false, true, 90, false, false, true, -5, 0, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clearMade();
    if (row.ground)
      field(fxReplicator::TerrainObjectType, 0.0f, row.slopeX);
    if (row.water)
      field(fxReplicator::WaterObjectType, 5.0f);
    fxShapeReplicator::Fields f = crateFields();
    f.AllowedTerrainSlope = row.slope;
    f.AllowOnWater = row.onWater;
    f.AllowWaterSurface = row.waterSurface;
    f.AllowOnTerrain = row.onTerrain;
    f.InnerRadiusX = f.InnerRadiusY = 0;
    f.OuterRadiusX = f.OuterRadiusY = row.radius;
    f.ShapeRetries = 5;
    // Away from the origin, where each copy waits unplaced while its rays are cast.
    fxShapeReplicator* rep = replicator(f, false, Point3F(50, 50, 0));
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->getCreatedCount(), row.expectCount);
    if (row.expectCount == 0) {
      EXPECT_TRUE(printed("[R: " + std::to_string(rep->getId()) +
                          "] - Could not find satisfactory position for shape "
                          "'base/world/crate.dts' on Server!"));
    } else if (!isnan(row.expectZ)) {
      EXPECT_NEAR(rep->getCopy(0)->getPosition().z, row.expectZ + 1.0f, 1e-4f);
    }
  }
}

TEST_F(ReplicatorTest, ZeroRadiiPutEveryCopyAtTheReplicatorsOwnPoint) {
  field(fxReplicator::TerrainObjectType, 2.0f);
  fxShapeReplicator::Fields f = crateFields();
  f.InnerRadiusX = f.InnerRadiusY = f.OuterRadiusX = f.OuterRadiusY = 0;
  f.AllowOnStatics = true;
  f.ShapeCount = 3;
  f.ShapeRetries = 0;  // one attempt
  fxShapeReplicator* rep = replicator(f);
  ASSERT_NE(rep, nullptr);
  ASSERT_EQ(rep->getCreatedCount(), 3u);
  for (U32 i = 0; i < 3; i++) {
    EXPECT_NEAR(rep->getCopy(i)->getPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(rep->getCopy(i)->getPosition().y, -3.0f, 1e-4f);
  }
  EXPECT_NEAR(rep->getCopy(0)->getPosition().z, 3.0f, 1e-4f);
}

TEST_F(ReplicatorTest, RefusedSettingsWarnOnceAndBuildNothing) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  struct Row {
    const char* what;
    void (*change)(fxShapeReplicator::Fields& f);
    const char* warning;
  };
  const Row rows[] = {
      {"all alloweds off",
       [](fxShapeReplicator::Fields& f) {
         f.AllowOnTerrain = f.AllowOnInteriors = f.AllowOnStatics = f.AllowOnWater = false;
       },
       "[R] - Could not place object, All alloweds are off!"},
      {"missing shape",
       [](fxShapeReplicator::Fields& f) { f.ShapeFile = StringTable->insert("base/world/nosuch.dts"); },
       "[R] - Could not load shape file 'base/world/nosuch.dts'!"},
      {"negative count", [](fxShapeReplicator::Fields& f) { f.ShapeCount = -5; },
       "R - ShapeCount -5 is out of range, using 0."},
      {"huge count",
       [](fxShapeReplicator::Fields& f) {
         f.ShapeCount = 2000000000;
         f.ShapeFile = StringTable->insert("base/world/nosuch.dts");
       },
       "R - ShapeCount 2000000000 is out of range, using 100000."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    lines().clear();
    fxShapeReplicator::Fields f = crateFields();
    row.change(f);
    fxShapeReplicator* rep = replicator(f);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->getCreatedCount(), 0u);
    U32 count = 0;
    for (const std::string& line : lines())
      count += line.find(row.warning) != std::string::npos;
    EXPECT_EQ(count, 1u);
    made().pop_back();
    rep->deleteObject();
  }
  // A shape that fails after others loaded removes those too: none is left behind.
  fxShapeReplicator* rep = replicator(crateFields());
  ASSERT_EQ(rep->getCreatedCount(), 6u);
  rep->mFields.ShapeFile = StringTable->insert("base/world/nosuch.dts");
  rep->RenewShapes();
  EXPECT_EQ(rep->getCreatedCount(), 0u);
  // Without Interactions the server keeps no copies.
  rep->mFields = crateFields();
  rep->mFields.Interactions = false;
  rep->inspectPostApply();
  EXPECT_EQ(rep->getCreatedCount(), 0u);
}

TEST_F(ReplicatorTest, TheEditorPutsTheReplicatorInTheSceneAndStartsClients) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  gEditingMission = true;
  fxShapeReplicator* server = replicator(crateFields());
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->isAddedToScene());
  EXPECT_FALSE(server->isReplicationStarted());
  fxShapeReplicator* client = ghostOf(server);
  EXPECT_TRUE(client->isAddedToScene());
  EXPECT_TRUE(client->isReplicationStarted());
  EXPECT_TRUE(readReplicator(server, client, fxShapeReplicator::ReplicationMask));
  EXPECT_TRUE(samePlacements(placements(client), placements(server), 1e-4f));
  // The ring turns 20 degrees a drawn frame, and not at all when it is not shown.
  SceneState* state = viewState(Point3F(0, -30, 5), gClientSceneGraph, 500, 400, 500);
  client->renderObject(state, nullptr);
  EXPECT_EQ(client->getRingAngle(), 20u);
  client->mFields.ShowPlacementArea = false;
  client->renderObject(state, nullptr);
  EXPECT_EQ(client->getRingAngle(), 20u);
  delete state;
  client->onEditorDisable();
  EXPECT_FALSE(client->isAddedToScene());
  client->onEditorEnable();
  EXPECT_TRUE(client->isAddedToScene());
  // Leaving the editor before the replicator goes still takes it out of the scene.
  gEditingMission = false;
  clearMade();
  client->deleteObject();
  RayInfo hit;
  EXPECT_FALSE(gClientContainer.castRay(Point3F(5, -3, 2000), Point3F(5, -3, -2000),
                                        fxReplicator::StaticTSObjectType, &hit));
}

// Seeds of the ghost fuzz target: a replicator's first update as sent, with a NaN in its
// transform, and with a huge count of a missing shape. Written into $KALVO_WRITE_FUZZ_SEEDS when
// it is set (by hand, after a format change); every one passes the driver's oracle, which then
// builds the copies as a started client does.
TEST_F(ReplicatorTest, FirstUpdatesThroughTheGhostFuzzDriver) {
  const U8 classIndex = 10;  // fxShapeReplicator in the driver's class list
  field(fxReplicator::TerrainObjectType, 0.0f);
  std::vector<std::pair<std::string, std::string>> seeds;
  for (const char* name : {"shape_replicator", "shape_replicator_nan", "shape_replicator_huge"}) {
    fxShapeReplicator::Fields f = crateFields();
    if (!strcmp(name, "shape_replicator_huge")) {
      f.ShapeCount = 0x7FFFFFFF;
      f.ShapeFile = StringTable->insert("base/world/nosuch.dts");
    }
    fxShapeReplicator* rep = replicator(f);
    ASSERT_NE(rep, nullptr);
    U8 buf[1024];
    const S32 bits = packReplicator(rep, 0xFFFFFFFFu, buf);
    std::string update(reinterpret_cast<char*>(buf), size_t((bits + 7) / 8));
    if (!strcmp(name, "shape_replicator_nan")) {
      // The translation's x: after the lighting flag, the lighting block (5 flags, 32 colour
      // bits, 1 flag, a 3-bit count of 0) and the replication flag, bit 1 + 41 + 1 = 43.
      BitStream patch(reinterpret_cast<U8*>(update.data()), S32(update.size()));
      patch.setBitPosition(43);
      patch.write(0x7FC00000u);
      ClientReplicator refused;
      BitStream in(reinterpret_cast<U8*>(update.data()), S32(update.size()));
      refused.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
      NetConnection::setLastError("%s", "");
    }
    seeds.push_back({name, std::string(1, char(classIndex)) + update});
    made().pop_back();
    rep->deleteObject();
  }
  writeAndFeedGhostSeeds(seeds);
}

// ---- the foliage replicator --------------------------------------------------------------------

// A foliage replicator as the ghost stream makes it: a client copy.
class ClientFoliage : public fxFoliageReplicator {
public:
  ClientFoliage() { mNetworkFlags |= GhostFlag; }
};

class FoliageTest : public ReplicatorTest {
protected:
  static fxFoliageReplicator::tagFieldData grassFields() {
    fxFoliageReplicator::tagFieldData f;
    f.FoliageFile = StringTable->insert("base/world/ground_grass.png");
    f.Seed = 99;
    f.FoliageCount = 300;
    f.InnerRadiusX = 2;
    f.InnerRadiusY = 2;
    f.OuterRadiusX = 32;
    f.OuterRadiusY = 24;
    f.CullResolution = 8;
    f.OffsetZ = 0.25f;
    f.FixAspectRatio = false;
    f.SwayOn = true;
    f.LightOn = true;
    return f;
  }
  // A registered foliage replicator at (0, 0, 0) (a client copy when `client`).
  static fxFoliageReplicator* foliage(const fxFoliageReplicator::tagFieldData& f, bool client) {
    fxFoliageReplicator* rep = client ? new ClientFoliage : new fxFoliageReplicator;
    rep->mFieldData = f;
    rep->setTransform(MatrixF(true));
    if (!rep->registerObject()) {
      delete rep;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(rep);
    made().push_back(rep);
    return rep;
  }
  // A started client copy made from `server`'s update.
  static fxFoliageReplicator* ghostOf(fxFoliageReplicator* server) {
    fxFoliageReplicator* copy = new ClientFoliage;
    U8 a[1024] = {};
    BitStream out(a, sizeof(a));
    server->packUpdate(nullptr, 0x1, &out);
    BitStream in(a, sizeof(a));
    copy->unpackUpdate(nullptr, &in);
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
    EXPECT_TRUE(copy->registerObject());
    Sim::getRootGroup()->addObject(copy);
    made().push_back(copy);
    return copy;
  }
  static std::vector<fxFoliageItem> items(const fxFoliageReplicator* rep) {
    std::vector<fxFoliageItem> out;
    for (U32 i = 0; i < rep->getFoliageCount(); i++)
      out.push_back(*rep->getItem(i));
    return out;
  }
  static bool sameItems(const std::vector<fxFoliageItem>& a, const std::vector<fxFoliageItem>& b) {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); i++)
      if (memcmp(&a[i].transform, &b[i].transform, sizeof(MatrixF)) != 0 ||
          a[i].width != b[i].width || a[i].height != b[i].height ||
          a[i].flipped != b[i].flipped || a[i].swayPhase != b[i].swayPhase ||
          a[i].lightPhase != b[i].lightPhase)
        return false;
    return true;
  }
};

TEST_F(FoliageTest, SameSeedPlacesAlikeOnEveryClientAndAfterRecreation) {
  field(fxReplicator::TerrainObjectType, 1.0f, 0.05f, 0.0f);
  fxFoliageReplicator* server = foliage(grassFields(), false);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->getFoliageCount(), 0u) << "the server places nothing";
  fxFoliageReplicator* a = ghostOf(server);
  fxFoliageReplicator* b = ghostOf(server);
  EXPECT_EQ(a->getFoliageCount(), 0u) << "nothing before replication starts";
  Con::evaluate("StartFoliageReplication();");
  EXPECT_TRUE(printed("fxFoliageReplicator - Client Foliage Replication Startup is complete."));
  ASSERT_EQ(a->getFoliageCount(), 300u);
  const std::vector<fxFoliageItem> first = items(a);
  EXPECT_TRUE(sameItems(first, items(b)));
  U32 flipped = 0;
  for (const fxFoliageItem& item : first) {
    const Point3F p = item.transform.getPosition();
    EXPECT_NEAR(p.z, 1.0f + 0.05f * p.x + 0.25f, 1e-3f);
    EXPECT_TRUE(item.height >= 1.0f && item.height <= 5.0f && item.width >= 1.0f &&
                item.width <= 3.0f);
    EXPECT_TRUE(item.swayPhase >= 0.0f && item.swayPhase < 720.0f);
    flipped += item.flipped;
  }
  EXPECT_TRUE(flipped > 100 && flipped < 200) << flipped << " flipped";
  // Every update re-creates the same billboards; another seed others.
  U8 buf[1024] = {};
  BitStream out(buf, sizeof(buf));
  server->packUpdate(nullptr, 0x1, &out);
  BitStream in(buf, sizeof(buf));
  a->unpackUpdate(nullptr, &in);
  EXPECT_TRUE(sameItems(first, items(a)));
  a->mFieldData.Seed = 100;
  a->CreateFoliage();
  EXPECT_FALSE(sameItems(first, items(a)));
  // The tree: a root and only the nodes that hold billboards.
  EXPECT_EQ(a->getDepth(), 3u);  // ceil(log2(64 / 8))
  EXPECT_LT(a->getUsedNodes(), a->getPotentialNodes());
  EXPECT_TRUE(printed("fxFoliageReplicator - Lev: 3  PotNodes: 85  Used: "));
}

TEST_F(FoliageTest, TheUpdateRoundTripsBitForBit) {
  fxFoliageReplicator::tagFieldData f = grassFields();
  f.FoliageRetries = -3;
  f.InnerRadiusX = -9;
  f.FixSizeToMax = true;
  f.UseCulling = false;
  f.GroundAlpha = 0.5f;
  f.SwaySync = true;
  f.LightSync = true;
  f.AllowWaterSurface = true;
  f.HideFoliage = true;
  f.PlacementColour = {0.1f, 0.2f, 0.3f, 0.4f};
  fxFoliageReplicator* server = foliage(f, false);
  fxFoliageReplicator* client = ghostOf(server);
  U8 a[1024] = {}, b[1024] = {};
  BitStream outA(a, sizeof(a)), outB(b, sizeof(b));
  EXPECT_EQ(server->packUpdate(nullptr, 0x1, &outA), 0u);
  client->packUpdate(nullptr, 0x1, &outB);
  EXPECT_EQ(outA.getBitPosition(), outB.getBitPosition());
  EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);
  EXPECT_EQ(client->mFieldData.FoliageRetries, -3);
  EXPECT_TRUE(client->mFieldData.texture.isValid()) << "the texture is loaded on receipt";
  // Without mask bit 0 only the flag goes.
  BitStream none(a, sizeof(a));
  server->packUpdate(nullptr, 0x2, &none);
  EXPECT_EQ(none.getBitPosition(), 1);
}

TEST_F(FoliageTest, CullingResolutionAndCountsOutOfRangeAreRefused) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  struct Row {
    const char* what;
    S32 outerX, outerY, resolution, count;
    bool placed;
    const char* warning;
  } rows[] = {
      {"radius below the resolution", 4, 4, 8, 10, false,
       "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 4.00!"},
      {"resolution below 8", 128, 64, 7, 10, false,
       "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 128.00!"},
      {"resolution 8 under radius 128", 128, 64, 8, 10, true, nullptr},
      {"resolution 128 under radius 128", 128, 64, 128, 10, true, nullptr},
      {"resolution 129 over radius 128", 128, 64, 129, 10, false,
       "fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!"},
      // 2 x 40000 / 8 = 10000 cells across: a depth of 14, over the cap of 12.
      {"too deep a tree", 40000, 40000, 8, 10, false,
       "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 40000.00!"},
      {"a negative count", 128, 64, 64, -4, true,
       "fxFoliageReplicator - FoliageCount -4 is out of range, using 0."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    lines().clear();
    fxFoliageReplicator::tagFieldData f = grassFields();
    f.InnerRadiusX = f.InnerRadiusY = 0;
    f.OuterRadiusX = row.outerX;
    f.OuterRadiusY = row.outerY;
    f.CullResolution = row.resolution;
    f.FoliageCount = row.count;
    fxFoliageReplicator* rep = foliage(f, true);
    rep->StartUp();
    EXPECT_EQ(rep->getFoliageCount() > 0, row.placed && row.count > 0);
    EXPECT_EQ(!rep->getNodes().empty(), row.placed);
    if (row.warning) {
      EXPECT_TRUE(printed(row.warning));
    }
    if (!row.placed) {
      EXPECT_TRUE(printed("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!"));
    }
    made().pop_back();
    rep->deleteObject();
  }
}

TEST_F(FoliageTest, NoBillboardsKeepTheRootAndPrintTheStatistics) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  fxFoliageReplicator::tagFieldData f = grassFields();
  f.FoliageCount = 0;
  fxFoliageReplicator* rep = foliage(f, true);
  rep->StartUp();
  EXPECT_EQ(rep->getFoliageCount(), 0u);
  ASSERT_EQ(rep->getNodes().size(), 1u);
  EXPECT_TRUE(printed("fxFoliageReplicator - Lev: 3  PotNodes: 85  Used: 0  Objs: 0  Time: "));
  EXPECT_TRUE(printed("fxFoliageReplicator - Approx. 0.00Mb allocated."));
  // All surfaces off: a warning and the previous tree stays.
  rep->mFieldData.AllowOnTerrain = rep->mFieldData.AllowOnInteriors = false;
  rep->mFieldData.AllowOnStatics = false;
  rep->CreateFoliage();
  EXPECT_TRUE(printed("fxFoliageReplicator - Could not place Foliage, All alloweds are off!"));
  EXPECT_EQ(rep->getNodes().size(), 1u);
  // Without the set, the start-up says so and does nothing else.
  SimSet* set = Sim::gfxFoliageSet;
  Sim::gfxFoliageSet = nullptr;
  Con::evaluate("StartFoliageReplication();");
  Sim::gfxFoliageSet = set;
  EXPECT_TRUE(printed("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!"));
}

TEST_F(FoliageTest, AlphaIsOneInsideTheBandFadesOutsideAndNeverPassesTheFog) {
  fxFoliageReplicator::tagFieldData f;
  f.ViewClosest = 2.0f;
  f.ViewDistance = 20.0f;
  f.FadeOutRegion = 1.0f;
  f.FadeInRegion = 10.0f;
  const struct {
    F32 d, fog, fadeIn, fadeOut;
    bool drawn;
    F32 alpha;
  } rows[] = {
      {10.0f, 1.0f, 10, 1, true, 1.0f},     {2.0f, 1.0f, 10, 1, true, 1.0f},
      {20.0f, 1.0f, 10, 1, true, 1.0f},     {25.0f, 1.0f, 10, 1, true, 0.5f},
      {30.0f, 1.0f, 10, 1, true, 0.0f},     {30.5f, 1.0f, 10, 1, false, 0.0f},
      {1.5f, 1.0f, 10, 1, true, 0.5f},      {0.5f, 1.0f, 10, 1, false, 0.0f},
      {10.0f, 0.3f, 10, 1, true, 0.3f},     {25.0f, 0.7f, 10, 1, true, 0.5f},
      {10.0f, 0.00005f, 10, 1, false, 0.0f},
      // Regions of 0: a hard cut at the band's edges.
      {20.0f, 1.0f, 0, 0, true, 1.0f},      {20.01f, 1.0f, 0, 0, false, 0.0f},
      {2.0f, 1.0f, 0, 0, true, 1.0f},       {1.99f, 1.0f, 0, 0, false, 0.0f},
  };
  for (const auto& r : rows) {
    f.FadeInRegion = r.fadeIn;
    f.FadeOutRegion = r.fadeOut;
    F32 alpha = -1.0f;
    const bool drawn = fxFoliageReplicator::bandAlpha(
        f, r.fadeIn > 0 ? 1.0f / r.fadeIn : 0.0f, r.fadeOut > 0 ? 1.0f / r.fadeOut : 0.0f, r.d,
        r.fog, &alpha);
    EXPECT_EQ(drawn, r.drawn) << "d " << r.d << ", regions " << r.fadeIn << "/" << r.fadeOut;
    if (r.drawn) {
      EXPECT_NEAR(alpha, r.alpha, 1e-5f) << "d " << r.d << ", fog " << r.fog;
    }
  }
}

TEST_F(FoliageTest, PhasesStayInTheTablesAfterALongPauseAndEachBillboardIsDrawnOnce) {
  field(fxReplicator::TerrainObjectType, 0.0f);
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "in step" : "each its own");
    fxFoliageReplicator::tagFieldData f = grassFields();
    f.SwaySync = f.LightSync = sync;
    f.ViewDistance = 200.0f;
    fxFoliageReplicator* rep = foliage(f, true);
    rep->StartUp();
    ASSERT_GT(rep->getFoliageCount(), 0u);
    SceneState* state = viewState(Point3F(0, -40, 3), gClientSceneGraph, 500, 400, 500);
    for (F32 pause : {600.0f, 0.016f, -600.0f, 1e9f}) {
      rep->drawFoliage(state, pause);
      for (U32 i = 0; i < rep->getFoliageCount(); i++) {
        const fxFoliageItem* item = rep->getItem(i);
        EXPECT_TRUE(item->swayPhase >= 0.0f && item->swayPhase < 720.0f) << item->swayPhase;
        EXPECT_TRUE(item->lightPhase >= 0.0f && item->lightPhase < 720.0f) << item->lightPhase;
      }
      EXPECT_TRUE(rep->getSharedSwayPhase() >= 0.0f && rep->getSharedSwayPhase() < 720.0f);
      EXPECT_TRUE(rep->getSharedLightPhase() >= 0.0f && rep->getSharedLightPhase() < 720.0f);
    }
    // Billboards listed by two leaves are drawn once a frame.
    const Vector<fxFoliageItem*>& visible = rep->getRenderList().visibleSet;
    const std::set<const fxFoliageItem*> unique(visible.begin(), visible.end());
    EXPECT_GT(visible.size(), unique.size()) << "some billboards straddle leaves";
    EXPECT_EQ(rep->getDrawnCount(), unique.size());
    rep->mFieldData.HideFoliage = true;
    rep->drawFoliage(state, 0.016f);
    EXPECT_EQ(rep->getDrawnCount(), 0u) << "HideFoliage draws none";
    delete state;
    made().pop_back();
    rep->deleteObject();
  }
  EXPECT_NEAR(fxFoliageReplicator::cosTable()[180], 0.0f, 1e-6f);  // 90 degrees
  EXPECT_NEAR(fxFoliageReplicator::sinTable()[719], mSin(719.0f * F32(M_PI_D) / 360.0f), 1e-6f);
}

// Seeds of the ghost fuzz target: a foliage replicator's update as sent, with a huge count and
// retries, and with a tree too deep to build. Written into $KALVO_WRITE_FUZZ_SEEDS when it is set;
// every one passes the driver's oracle, which then places as a started client does.
TEST_F(FoliageTest, FirstUpdatesThroughTheGhostFuzzDriver) {
  const U8 classIndex = 11;  // fxFoliageReplicator in the driver's class list
  std::vector<std::pair<std::string, std::string>> seeds;
  for (const char* name : {"foliage_replicator", "foliage_replicator_huge", "foliage_replicator_deep"}) {
    fxFoliageReplicator::tagFieldData f = grassFields();
    if (!strcmp(name, "foliage_replicator_huge")) {
      f.FoliageCount = 0x7FFFFFFF;
      f.FoliageRetries = 0x7FFFFFFF;
    } else if (!strcmp(name, "foliage_replicator_deep")) {
      f.OuterRadiusX = -1;
    }
    fxFoliageReplicator* rep = foliage(f, false);
    ASSERT_NE(rep, nullptr);
    U8 buf[1024] = {};
    BitStream out(buf, sizeof(buf));
    rep->packUpdate(nullptr, 0x1, &out);
    seeds.push_back({name, std::string(1, char(classIndex)) +
                               std::string(reinterpret_cast<char*>(buf),
                                           size_t((out.getBitPosition() + 7) / 8))});
    made().pop_back();
    rep->deleteObject();
  }
  writeAndFeedGhostSeeds(seeds);
}

}  // namespace
