// The rigid shape datablock's preload repairs and its packet as bits, and rigid shapes on the
// demo ground: the fall, the bounce, rest, sub-steps, drag, freezing, impacts, water callbacks,
// a deletion inside the tick, and the client ghost's prediction limit and absorbed corrections.
#include <math.h>
#include <string.h>

#include "core/bitStream.h"
#include "game/vehicles/rigidShape.h"
#include "../bitReader.h"
#include "vehicleTestWorld.h"

namespace {

class RigidShapeTest : public VehicleTest {
protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Con::evaluatef("$impacts = 0; $enter = 0; $leave = 0; $lastImpact = \"\";");
  }
  // `datablock RigidShapeData(<name>) { shapeFile = crate; <fields> };`, or null.
  static RigidShapeData* shapeData(const char* name, const char* fields = "") {
    Con::evaluatef("datablock RigidShapeData(%s) { shapeFile = \"base/world/crate.dts\"; %s };",
                   name, fields);
    RigidShapeData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A registered rigid shape at pos (a client copy when client is set).
  static RigidShape* shape(RigidShapeData* data, const Point3F& pos, bool client = false) {
    RigidShape* s = new RigidShape;
    if (client)
      s->makeClientObject();
    s->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    s->setTransform(mat);
    adopt(s);
    return s;
  }
  static S32 global(const char* name) { return dAtoi(Con::getVariable(name)); }
  // One update of `from` with `mask`, read by `to`.
  void send(RigidShape* from, U32 mask, RigidShape* to) {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    from->packUpdate(nullptr, mask, &out);
    BitStream in(buf, sizeof(buf));
    to->unpackUpdate(nullptr, &in);
  }
  U8 buf[2048];
};

TEST_F(RigidShapeTest, PreloadRaisesTheDragClampsTheFactorsAndRefusesBadMasses) {
  struct Case {
    const char* fields;
    bool loads;
    F32 dragForce, vertFactor;
    S32 integration;
    const char* message;  // a line that must appear, or null for none beyond the drag warning
  } const cases[] = {
      {"dragForce = 0; vertFactor = 2; massCenter = \"1 2 3\";", true, 0.01f, 1.0f, 1,
       "vert factor must be [0, 1]"},
      {"dragForce = 0.01; vertFactor = -1;", true, 0.01f, 0.0f, 1, "vert factor must be [0, 1]"},
      {"dragForce = 0.5;", true, 0.5f, 0.25f, 1, nullptr},
      {"dragForce = 1; integration = -3;", true, 1, 0.25f, 0,
       "integration -3 out of range 0..32, set to 0"},
      {"dragForce = 1; integration = 40;", true, 1, 0.25f, 32,
       "integration 40 out of range 0..32, set to 32"},
      {"mass = 0;", false, 0, 0, 0, "mass must be a positive number, got 0"},
      {"mass = -2;", false, 0, 0, 0, "mass must be a positive number, got -2"},
      {"mass = \"nan\";", false, 0, 0, 0, "mass must be a positive number"},
  };
  int i = 0;
  for (const Case& c : cases) {
    sLines.clear();
    const std::string name = "RsClamp" + std::to_string(i++);
    RigidShapeData* db = shapeData(name.c_str(), c.fields);
    EXPECT_EQ(db != nullptr, c.loads) << c.fields;
    if (c.message) {
      EXPECT_EQ(printed(c.message), 1u) << c.fields;
    }
    if (!db)
      continue;
    EXPECT_EQ(db->dragForce, c.dragForce) << c.fields;
    EXPECT_EQ(db->vertFactor, c.vertFactor) << c.fields;
    EXPECT_EQ(db->integration, c.integration) << c.fields;
    EXPECT_EQ(db->massCenter, Point3F(0, 0, 0)) << c.fields;
    EXPECT_EQ(printed("RigidShapeData::preload: dragForce must be at least 0.01"),
              c.dragForce == 0.01f ? 1u : 0u)
        << c.fields;
  }
  // Emitter ids of a received block that name nothing are reported in hexadecimal.
  RigidShapeData* db = shapeData("RsBadIds", "dragForce = 1;");
  ASSERT_NE(db, nullptr);
  sLines.clear();
  db->dustEmitterId = 0x3F5;
  db->splashEmitterIds[1] = 0x3F6;
  db->dustTrailEmitterId = 0x3F7;
  char error[256] = "";
  EXPECT_TRUE(db->preload(false, error, sizeof(error)));
  EXPECT_EQ(printed("RigidShapeData::preload Invalid packet, bad datablockId(dustEmitter): 0x3f5"),
            1u);
  EXPECT_EQ(
      printed("RigidShapeData::preload Invalid packet, bad datablockId(splashEmitter): 0x3f6"),
      1u);
  EXPECT_EQ(
      printed("RigidShapeData::preload Invalid packet, bad datablockId(dustTrailEmitter): 0x3f7"),
      1u);
}

TEST_F(RigidShapeTest, TheDatablockPacketAsBitsAndBack) {
  RigidShapeData* db = shapeData("RsPacket", "integration = 4; cameraRoll = false;"
                                             "bodyRestitution = 0.25; dragForce = 2;"
                                             "vertFactor = 0.5; massBox = \"1 2 3\";"
                                             "dustTrailOffset = \"4 5 6\";");
  ASSERT_NE(db, nullptr);
  U32 end = 0;
  BitReader r = readDataPastBase<ShapeBaseData>(db, buf, sizeof(buf), &end);
  EXPECT_EQ(r.f32(), 0.25f);  // bodyRestitution
  EXPECT_EQ(r.f32(), 0.0f);   // bodyFriction
  EXPECT_EQ(r.bits(2), 0u);   // two empty body sounds
  for (F32 w : {25.0f, 25.0f, 50.0f, 0.0f, 0.0f, 0.0f})  // impact speeds, roll, drags
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bits(32), 4u);  // integration
  for (F32 w : {0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f})  // tolerances, centre, box
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bit(), 0u);  // cameraRoll
  for (F32 w : {0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 2.0f, 1.0f, 2.0f, 3.0f})
    EXPECT_EQ(r.f32(), w);   // camera, dust heights, splash sound speeds
  EXPECT_EQ(r.bits(5), 0u);  // five empty water sounds
  EXPECT_EQ(r.bits(3), 0u);  // dust and two splash emitters
  for (F32 w : {300.0f, 0.5f, 2.0f, 0.5f, 30.0f, 10.0f, 2.5f, 2.5f, 4.0f, 5.0f, 6.0f, 2.5f, 15.0f})
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bit(), 0u);  // dust trail emitter
  EXPECT_EQ(r.pos, end);

  RigidShapeData copy;
  BitStream in(buf, sizeof(buf));
  copy.unpackData(&in);
  EXPECT_EQ(U32(in.getBitPosition()), end);
  EXPECT_EQ(copy.integration, 4);
  EXPECT_FALSE(copy.cameraRoll);
  EXPECT_EQ(copy.dragForce, 2.0f);
  EXPECT_EQ(copy.massBox, Point3F(1, 2, 3));
  EXPECT_EQ(copy.dustTrailOffset, Point3F(4, 5, 6));
  EXPECT_EQ(copy.dustTrailFreqMod, 15.0f);
}

TEST_F(RigidShapeTest, ADroppedCrateLandsOnceWithAnImpactAndComesToRest) {
  ground();
  Con::evaluatef("function RsDrop::onImpact(%%db, %%obj, %%other, %%vec, %%len)"
                 "{ $impacts++; $lastImpact = %%len; }"
                 "function RsSoft::onImpact(%%db, %%obj, %%other, %%vec, %%len) { $impacts++; }");
  RigidShapeData* db = shapeData("RsDrop", "bodyRestitution = 0.3; bodyFriction = 0.5;"
                                           "mass = 10; minImpactSpeed = 5; dragForce = 0.01;");
  ASSERT_NE(db, nullptr);
  RigidShape* s = shape(db, Point3F(0, 0, 5));
  ticks(s, 375);  // 3 s
  EXPECT_LT(s->getVelocity().len(), 0.01f);
  // Held by the contact spring within collisionTol of the ground.
  EXPECT_NEAR(s->getPosition().z, 0.0f, 0.1f + 1e-3f);
  EXPECT_EQ(global("$impacts"), 1);
  EXPECT_GT(dAtof(Con::getVariable("$lastImpact")), 5.0f);

  // The same landing under a higher threshold raises nothing.
  Con::evaluatef("$impacts = 0;");
  RigidShapeData* soft = shapeData("RsSoft", "bodyRestitution = 0.3; mass = 10;"
                                             "minImpactSpeed = 100; dragForce = 0.01;");
  RigidShape* quiet = shape(soft, Point3F(5, 0, 5));
  ticks(quiet, 375);
  EXPECT_EQ(global("$impacts"), 0);
}

TEST_F(RigidShapeTest, SubStepsRestitutionDragAndFreezing) {
  // integration n: n steps of h = 8 ms / n, each moving with the velocity from before it, so the
  // first tick falls g h^2 n (n - 1) / 2 and ends at g 8 ms whatever n (none for n = 0).
  struct Steps {
    S32 integration;
    F32 drop, speed;
  } const steps[] = {{1, 0, 0.16f}, {2, 20 * 0.004f * 0.004f, 0.16f}, {0, 0, 0}};
  int i = 0;
  for (const Steps& c : steps) {
    const std::string name = "RsSteps" + std::to_string(i++);
    const std::string fields = "dragForce = 0.01; vertFactor = 0; integration = " +
                               std::to_string(c.integration) + ";";
    RigidShape* s = shape(shapeData(name.c_str(), fields.c_str()), Point3F(10.0f * i, 0, 50));
    s->clearMaskBits(~0u);
    s->processTick(nullptr);
    EXPECT_NEAR(50.0f - s->getPosition().z, c.drop, 1e-5f) << c.integration;
    EXPECT_NEAR(-s->getVelocity().z, c.speed, 1e-3f) << c.integration;
    EXPECT_TRUE(s->getDirtyBits() & RigidShape::PositionMask) << c.integration;
  }

  // vertFactor 0: no drag along z, the horizontal drag still slows it.
  RigidShape* drag =
      shape(shapeData("RsDrag", "dragForce = 10; vertFactor = 0; mass = 1; drag = 0;"),
            Point3F(-20, 0, 50));
  drag->getRigid().linearMomentum.set(10, 0, 0);
  drag->getRigid().updateVelocity();
  ticks(drag, 10);
  EXPECT_NEAR(drag->getVelocity().z, -20.0f * 0.08f, 1e-4f);
  EXPECT_LT(drag->getVelocity().x, 9.5f);

  // The default restitution 1 reverses the normal speed in full.
  ground();
  RigidShape* bouncy = shape(shapeData("RsBouncy", "dragForce = 0.01; vertFactor = 0;"
                                                   "minImpactSpeed = 1000;"),
                             Point3F(0, 0, 0.05f));
  bouncy->getRigid().linearMomentum.set(0, 0, -4 * bouncy->getRigid().mass);
  bouncy->getRigid().updateVelocity();
  F32 before = 0;
  for (U32 t = 0; t < 20 && bouncy->getVelocity().z <= 0; t++) {
    before = bouncy->getVelocity().z;
    bouncy->processTick(nullptr);
  }
  // Gravity and the container drag of one tick aside.
  EXPECT_NEAR(bouncy->getVelocity().z, -before, 0.3f);

  // Frozen in mid-fall: held in place with its velocity, then falls on with it.
  RigidShape* frozen = shape(shapeData("RsFrozen", "dragForce = 0.01; vertFactor = 0;"),
                             Point3F(20, 0, 30));
  ticks(frozen, 20);
  const Point3F at = frozen->getPosition();
  const Point3F v = frozen->getVelocity();
  frozen->clearMaskBits(~0u);
  frozen->freezeSim(true);
  EXPECT_TRUE(frozen->getDirtyBits() & RigidShape::FreezeMask);
  ticks(frozen, 125);
  EXPECT_EQ(frozen->getPosition(), at);
  EXPECT_EQ(frozen->getVelocity(), v);
  frozen->freezeSim(false);
  frozen->processTick(nullptr);
  EXPECT_LT(frozen->getPosition().z, at.z + v.z * 0.008f + 1e-4f);
  EXPECT_LT(frozen->getVelocity().z, v.z);
  frozen->reset();
  EXPECT_EQ(frozen->getVelocity(), Point3F(0, 0, 0));
  EXPECT_EQ(frozen->getRigid().angularMomentum, Point3F(0, 0, 0));
}

TEST_F(RigidShapeTest, LiquidCallbacksOnceEachAndADeletionInsideTheTick) {
  Con::evaluatef("function RsWet::onEnterLiquid(%%db, %%obj, %%c, %%t) { $enter++; }"
                 "function RsWet::onLeaveLiquid(%%db, %%obj, %%t) { $leave++; }"
                 "function RsDoomed::onImpact(%%db, %%obj, %%o, %%v, %%l) { $impacts++; %%obj.delete(); }");
  RigidShape* s = shape(shapeData("RsWet", "dragForce = 0.01;"), Point3F(0, 0, 50));
  // A water stand-in: the coverage that the container would report for each step.
  for (F32 coverage : {0.0f, 0.05f, 0.5f, 1.0f, 0.3f, 0.0f, 0.0f}) {
    s->setWaterState(coverage, 1);
    s->updatePos(0.008f);
  }
  EXPECT_EQ(global("$enter"), 1);
  EXPECT_EQ(global("$leave"), 1);
  EXPECT_FALSE(s->isInLiquid());

  // An impact callback that deletes the shape ends its tick.
  ground();
  RigidShape* doomed = shape(shapeData("RsDoomed", "dragForce = 0.01; integration = 4;"
                                                   "minImpactSpeed = 1;"),
                             Point3F(0, 0, 0.3f));
  doomed->getRigid().linearMomentum.set(0, 0, -10 * doomed->getRigid().mass);
  doomed->getRigid().updateVelocity();
  const SimObjectId id = SimObjectId(doomed->getId());
  bool ran = true;
  for (U32 t = 0; t < 50 && ran; t++)
    ran = doomed->runTick(nullptr);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Sim::findObject(id), nullptr);
  EXPECT_EQ(global("$impacts"), 1);
}

TEST_F(RigidShapeTest, GhostsPredictThirtyTicksAndAbsorbSmallCorrections) {
  RigidShapeData* db = shapeData("RsGhost", "dragForce = 0.01;");
  ASSERT_NE(db, nullptr);
  RigidShape* server = shape(db, Point3F(0, 0, 50));
  RigidShape* ghost = shape(db, Point3F(0, 0, 50), true);
  ghost->interpolateTick(0);
  send(server, RigidShape::PositionMask | RigidShape::FreezeMask, ghost);
  EXPECT_EQ(ghost->getPredictionCount(), 30);
  EXPECT_EQ(ghost->getDelta().warpTicks, 3);
  // Both still: the correction of the added ghost is a 3-tick warp, then 30 predicted ticks.
  for (int i = 0; i < 33; i++)
    ghost->processTick(nullptr);
  const Point3F still = ghost->getPosition();
  EXPECT_LT(still.z, 50.0f);
  ticks(ghost, 10);
  EXPECT_EQ(ghost->getPosition(), still);

  // The server falls alongside; a correction within the tick's remaining travel needs no warp.
  ticks(server, 30);
  ghost->interpolateTick(0.5f);
  send(server, RigidShape::PositionMask, ghost);
  EXPECT_EQ(ghost->getDelta().warpTicks, 0);
  // Frozen on the server, frozen on the client.
  server->freezeSim(true);
  send(server, RigidShape::FreezeMask, ghost);
  EXPECT_TRUE(ghost->isFrozen());
  EXPECT_NEAR((ghost->getRigid().position - server->getRigid().position).len(), 0.0f, 0.01f);
}

}  // namespace
