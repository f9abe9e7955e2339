// The vehicle's wire formats as bits (the ghost update, the datablock packet, the blocker's
// update), the client's snaps, warps and prediction limit, the chase camera's lag and its ray.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include "console/simDatablock.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/tools/guiSpeedometerHud.h"
#include "game/vehicles/rigidShape.h"
#include "game/vehicles/vehicleBlocker.h"
#include "net/netInterface.h"
#include "../bitReader.h"
#include "../fuzzSeeds.h"
#include "vehicleTestWorld.h"

namespace {

class VehicleNetTest : public VehicleTest {
protected:
  // One update of `from` with `mask`, read by `to`; returns the bits written.
  U32 send(Vehicle* from, U32 mask, Vehicle* to) {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    from->packUpdate(nullptr, mask, &out);
    const U32 written = U32(out.getBitPosition());
    BitStream in(buf, sizeof(buf));
    to->unpackUpdate(nullptr, &in);
    return written;
  }
  U8 buf[2048];
};

TEST_F(VehicleNetTest, SteeringPacksItsLimitsToTheEndsOfTheNineBitField) {
  struct Case {
    F32 angle, max;
    U32 bits;
  } const cases[] = {{-0.785f, 0.785f, 0}, {0.785f, 0.785f, 511}, {0.0f, 0.785f, 255},
                     {-0.5f, 0.5f, 0},     {0.5f, 0.5f, 511}};
  for (const Case& c : cases) {
    U8 b[8] = {};
    BitStream s(b, sizeof(b));
    s.writeFloat(Vehicle::packSteering(c.angle, c.max), Vehicle::sSteeringBits);
    BitReader r{b};
    EXPECT_EQ(r.bits(9), c.bits) << "angle " << c.angle;
  }
  EXPECT_EQ(Vehicle::unpackSteering(0.0f, 0.785f), -0.785f);
  EXPECT_EQ(Vehicle::unpackSteering(1.0f, 0.785f), 0.785f);
}

TEST_F(VehicleNetTest, TheGhostUpdateAsBits) {
  TestVehicleData* db = vehicleData("BitsData", "maxSteeringAngle = 0.5; integration = 0;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(1.5f, -2.25f, 3.0f));
  Move m = NullMove;
  // The steering limits whatever the quantisation: beyond the maximum both ways.
  m.yaw = 0.75f;  // steering x = +max
  m.pitch = -0.75f;
  m.clamp();  // as moves arrive from a connection
  v->processTick(&m);
  Rigid& body = v->getRigid();
  body.orientation.set(0, 0, 0.6f, 0.8f);
  body.linearMomentum.set(1, 2, 3);
  body.angularMomentum.set(-1, -2, -3);

  // The shape base's part first, then the vehicle's.
  memset(buf, 0, sizeof(buf));
  BitStream base(buf, sizeof(buf));
  v->ShapeBase::packUpdate(nullptr, Vehicle::PositionMask, &base);
  const U32 start = U32(base.getBitPosition());
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  v->packUpdate(nullptr, Vehicle::PositionMask | Vehicle::EnergyMask, &out);

  BitReader r{buf};
  r.skip(start);
  EXPECT_EQ(r.bit(), 0u);        // jetting
  EXPECT_EQ(r.bit(), 0u);        // not controlled here
  EXPECT_EQ(r.bits(9), 511u);    // steering x = +max
  EXPECT_EQ(r.bits(9), 0u);      // steering y = -max
  // The move, in its own format: read it back with the reader the engine uses.
  BitStream moveIn(buf, sizeof(buf));
  moveIn.setBitPosition(S32(r.pos));
  Move read;
  read.unpack(&moveIn);
  EXPECT_EQ(read.yaw, m.yaw);
  r.pos = U32(moveIn.getBitPosition());
  EXPECT_EQ(r.bit(), 1u);  // position follows
  // The compressed point without a compression point: a flag for the raw form, then 3 F32.
  BitStream pointIn(buf, sizeof(buf));
  pointIn.setBitPosition(S32(r.pos));
  Point3F p;
  pointIn.readCompressedPoint(&p);
  EXPECT_NEAR(p.x, 1.5f, 0.01f);
  EXPECT_NEAR(p.y, -2.25f, 0.01f);
  r.pos = U32(pointIn.getBitPosition());
  const F32 want[] = {0, 0, 0.6f, 0.8f, 1, 2, 3, -1, -2, -3};
  for (F32 w : want)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bit(), 0u);  // awake
  EXPECT_EQ(r.bit(), 0u);  // no passenger: no energy
  EXPECT_EQ(r.pos, U32(out.getBitPosition()));
}

TEST_F(VehicleNetTest, TheDatablockPacketWithNoSoundsOrEmittersAsBits) {
  TestVehicleData* db = vehicleData("PacketData", "integration = 4; cameraRoll = false;"
                                                  "bodyRestitution = 0.25;");
  ASSERT_NE(db, nullptr);
  U32 end = 0;
  BitReader r = readDataPastBase<ShapeBaseData>(db, buf, sizeof(buf), &end);
  EXPECT_EQ(r.f32(), 0.25f);  // bodyRestitution
  EXPECT_EQ(r.f32(), 0.0f);   // bodyFriction
  EXPECT_EQ(r.bits(2), 0u);   // two empty body sounds
  const F32 impact[] = {25, 25, 50, 0, 0.785f, 0, 0};
  for (F32 w : impact)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bits(32), 4u);  // integration
  const F32 body[] = {0.1f, 0.1f, 0, 0, 0, 0, 0, 0, 500, 0.8f, 1};
  for (F32 w : body)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bit(), 0u);  // cameraRoll
  const F32 camera[] = {0, 0, 0, 3, 1, 0, 2, 1, 2, 3};
  for (F32 w : camera)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bits(5), 0u);  // five empty water sounds
  EXPECT_EQ(r.bits(6), 0u);  // six empty emitters
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(r.f32(), 0.0f);
  const F32 tail[] = {300, 0.5f, 20, 0.05f};
  for (F32 w : tail)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.pos, end);

  // Read back into a fresh datablock: the same packet again.
  TestVehicleData copy;
  BitStream in(buf, sizeof(buf));
  copy.unpackData(&in);
  EXPECT_EQ(copy.integration, 4);
  EXPECT_FALSE(copy.cameraRoll);
  EXPECT_EQ(copy.bodyRestitution, 0.25f);
  U8 again[2048] = {};
  BitStream out2(again, sizeof(again));
  copy.packData(&out2);
  EXPECT_EQ(U32(out2.getBitPosition()), end);
  EXPECT_EQ(memcmp(again, buf, size_t((end + 7) / 8)), 0);
}

TEST_F(VehicleNetTest, GhostsSnapFirstThenWarpAndFreezeAfterThirtyPredictedTicks) {
  TestVehicleData* db = vehicleData("WarpData", "integration = 1;");
  ASSERT_NE(db, nullptr);
  TestVehicle* server = vehicle(db, Point3F(0, 0, 50));
  // An unregistered copy takes the first position as it is.
  TestVehicle* fresh = new TestVehicle;
  fresh->makeClientObject();
  fresh->setDataBlock(db);
  send(server, Vehicle::PositionMask, fresh);
  EXPECT_EQ(fresh->getPosition(), Point3F(0, 0, 50));
  EXPECT_EQ(fresh->getDelta().warpTicks, 0);
  EXPECT_EQ(fresh->getDelta().dt, 0.0f);
  delete fresh;

  // Both speeds zero: a correction warps over 3 ticks (dt 0 at a tick's end).
  TestVehicle* ghost = vehicle(db, Point3F(0, 0, 50), true);
  ghost->interpolateTick(0);
  TestVehicle* moved = vehicle(db, Point3F(0.3f, 0, 50));
  send(moved, Vehicle::PositionMask, ghost);
  EXPECT_EQ(ghost->getDelta().warpTicks, 3);
  EXPECT_EQ(ghost->getPredictionCount(), 30);
  for (int i = 1; i <= 3; i++) {
    ghost->processTick(nullptr);
    EXPECT_NEAR(ghost->getPosition().x, 0.1f * F32(i), 1e-5f) << "warp tick " << i;
    EXPECT_EQ(ghost->getPosition().z, 50.0f) << "no simulation while warping";
  }

  // A correction smaller than the rest of the tick's travel is absorbed within it.
  TestVehicle* fast = vehicle(db, Point3F(0.3f, 0, 50));
  fast->getRigid().linearMomentum.set(100 * fast->getRigid().mass, 0, 0);
  fast->getRigid().updateVelocity();
  ghost->getRigid().linearMomentum = fast->getRigid().linearMomentum;
  ghost->getRigid().updateVelocity();
  ghost->interpolateTick(0.5f);
  send(fast, Vehicle::PositionMask, ghost);
  EXPECT_EQ(ghost->getDelta().warpTicks, 0);

  // Without news the ghost predicts 30 ticks on its last move, then stands still.
  ghost->interpolateTick(0);
  ghost->processTick(nullptr);  // the server's tick that ended in the update: predicted
  for (int i = 0; i < 29; i++)
    ghost->processTick(nullptr);
  const Point3F frozen = ghost->getPosition();
  ticks(ghost, 10);
  EXPECT_EQ(ghost->getPosition(), frozen);
  send(server, Vehicle::PositionMask, ghost);
  EXPECT_EQ(ghost->getPredictionCount(), 30);
}

// The speedometer follows a real vehicle ghost as the local client's control object, and its
// needle the speed that the control-object state brings.
TEST_F(VehicleNetTest, TheSpeedometerFollowsAVehicleGhostAndItsSpeed) {
  TestVehicleData* db = vehicleData("HudVehicle", "integration = 0;");
  ASSERT_NE(db, nullptr);
  GameConnection *client = nullptr, *server = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLocalPair(&client, &server));
  TestVehicle* v = vehicle(db, Point3F(0, 0, 10));
  server->setControlObject(v);
  server->activateGhosting();
  gameStep(400);
  ShapeBase* copy = client->getControlObject();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, v);
  EXPECT_EQ(GuiSpeedometerHud::followedVehicle(), copy);
  // Without forces or sub-steps the server's vehicle keeps this speed.
  v->getRigid().linearMomentum.set(12 * v->getRigid().mass, 0, 0);
  v->getRigid().updateVelocity();
  gameStep(200);
  EXPECT_NEAR(copy->getVelocity().len(), 12.0f, 1e-4f);
  GuiSpeedometerHud* hud = new GuiSpeedometerHud;
  ASSERT_TRUE(hud->registerObject());
  // The default dial: 200 degrees at rest down to 0 at 100.
  EXPECT_NEAR(hud->needleAngle(copy->getVelocity().len()), 176.0f, 1e-3f);
  hud->deleteObject();
  client->deleteObject();
}

// The energy goes to the client of a passenger (a mounted object it controls), not to the
// driver's client nor to a client with nobody mounted.
TEST_F(VehicleNetTest, OnlyAPassengersClientGetsTheEnergy) {
  TestVehicleData* db = vehicleData("EnergyVehicle", "integration = 0; maxEnergy = 10;");
  ASSERT_NE(db, nullptr);
  GameConnection *client = nullptr, *server = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLocalPair(&client, &server));
  TestVehicle* v = vehicle(db, Point3F(0, 0, 10));
  TestVehicle* rider = vehicle(db, Point3F(0, 0, 20));
  v->setEnergyLevel(5.0f);
  // The energy block is the update's last: its flag, then 8 bits when set. Returns the bits
  // written; the flag stands at `flagAt`.
  auto pack = [&]() {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    v->packUpdate(server, Vehicle::EnergyMask, &out);
    return U32(out.getBitPosition());
  };
  const U32 without = pack();  // nobody mounted
  const U32 flagAt = without - 1;
  BitReader none{buf};
  none.skip(flagAt);
  EXPECT_EQ(none.bit(), 0u);
  v->mountObject(rider, 0);
  EXPECT_EQ(pack(), without) << "a rider nobody controls";
  server->setControlObject(rider);
  ASSERT_EQ(pack(), without + 8) << "the passenger's client";
  BitReader r{buf};
  r.skip(flagAt);
  EXPECT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.bits(8), 127u);  // 0.5 in 8 bits
  server->setControlObject(v);
  EXPECT_LT(pack(), without) << "the driver's client: the update ends after its flag";
  client->deleteObject();
}

TEST_F(VehicleNetTest, TheChaseCameraTrailsBySteadyLagAndStopsInFrontOfAWall) {
  TestVehicleData* db = vehicleData("CameraData", "cameraLag = 0.2; cameraDecay = 4;"
                                                  "cameraMaxDist = 10; cameraMinDist = 0;"
                                                  "integration = 0;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 10));
  Rigid& body = v->getRigid();
  body.linearMomentum = Point3F(5, -2, 1) * body.mass;
  body.updateVelocity();
  for (int i = 0; i < 2000; i++)
    v->advanceTime(0.01f);
  const Point3F steady = -body.linearVelocity * 0.2f / 4.0f;
  EXPECT_NEAR(v->getCameraLagOffset().x, steady.x, 1e-4f);
  EXPECT_NEAR(v->getCameraLagOffset().y, steady.y, 1e-4f);
  EXPECT_NEAR(v->getCameraLagOffset().z, steady.z, 1e-4f);

  // A wall: a crate as a static three-space object (y -8 .. -6, z 11 .. 13) between the
  // camera node (0, -3, 2 above the origin) and the end of the 10-unit camera arm.
  TestVehicle* w = vehicle(db, Point3F(0, 0, 10));
  w->setRenderTransform(w->getTransform());
  F32 pos = 1.0f;
  MatrixF open;
  w->getCameraTransform(&pos, &open);
  EXPECT_NEAR(open.getPosition().y, -13.0f, 1e-4f);
  TSStatic* wall = new TSStatic;
  wall->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/crate.dts");
  MatrixF at(true);
  at.setColumn(3, Point3F(0, -7, 11));
  wall->setTransform(at);
  ASSERT_TRUE(wall->registerObject());
  Sim::getRootGroup()->addObject(wall);
  MatrixF blocked;
  w->getCameraTransform(&pos, &blocked);
  EXPECT_NEAR(blocked.getPosition().y, -5.0f, 0.05f) << "0.1 of the travel in front of it";
}

TEST_F(VehicleNetTest, WithoutCameraRollTheChaseCameraStaysLevelWhenTheVehicleBanks) {
  struct Case {
    const char* roll;
    bool level;
  } const cases[] = {{"cameraRoll = true;", false}, {"cameraRoll = false;", true}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "Roll" + std::to_string(i++);
    const std::string fields = std::string(c.roll) + "cameraMaxDist = 10; integration = 0;";
    TestVehicleData* db = vehicleData(name.c_str(), fields.c_str());
    ASSERT_NE(db, nullptr);
    TestVehicle* v = vehicle(db, Point3F(F32(i) * 50, 0, 10));
    // Banked by 0.5 rad about its forward axis (y).
    MatrixF bank;
    AngAxisF(Point3F(0, 1, 0), 0.5f).setMatrix(&bank);
    bank.setColumn(3, v->getPosition());
    v->setTransform(bank);
    v->setRenderTransform(bank);
    F32 pos = 1.0f;
    MatrixF cam;
    v->getCameraTransform(&pos, &cam);
    Point3F right;
    cam.getColumn(0, &right);
    if (c.level)
      EXPECT_NEAR(right.z, 0.0f, 1e-5f) << c.roll;
    else
      EXPECT_NEAR(fabsf(right.z), sinf(0.5f), 1e-4f) << c.roll;
  }
}

TEST_F(VehicleNetTest, ABlockerGhostRebuildsTheSameBoxesFromItsOneUpdate) {
  VehicleBlocker* b = blocker(Point3F(10, 0, 0), "2 3 4");
  EXPECT_EQ(b->getObjBox(), Box3F(Point3F(-2, -3, 0), Point3F(2, 3, 4)));
  EXPECT_EQ(b->getWorldBox(), Box3F(Point3F(8, -3, 0), Point3F(12, 3, 4)));
  EXPECT_EQ(b->getTypeMask(), VehicleBlockerObjectType);
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  b->packUpdate(nullptr, 0, &out);
  VehicleBlocker copy;
  BitStream in(buf, sizeof(buf));
  copy.unpackUpdate(nullptr, &in);
  EXPECT_EQ(copy.getObjBox(), b->getObjBox());
  EXPECT_EQ(copy.getWorldBox(), b->getWorldBox());
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
}

TEST_F(VehicleNetTest, ABlockerGivesOneConvexPerWorkingListAndTouchingBoxesOverlap) {
  VehicleBlocker* b = blocker(Point3F(0, 0, 0), "1 1 1");
  Convex asker;
  b->buildConvex(Box3F(Point3F(1, 1, 1), Point3F(2, 2, 2)), &asker);  // touching corner
  b->buildConvex(Box3F(Point3F(-5, -5, -5), Point3F(5, 5, 5)), &asker);
  U32 count = 0;
  CollisionWorkingList& wl = asker.getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    count += itr->mConvex->getObject() == b;
  EXPECT_EQ(count, 1u);
  Convex far;
  b->buildConvex(Box3F(Point3F(1.01f, 0, 0), Point3F(2, 1, 1)), &far);
  EXPECT_EQ(far.getWorkingList().wLink.mNext, &far.getWorkingList());
}

}  // namespace

namespace {

// Writes the fuzz targets' vehicle and rigid shape seeds (tests/fuzz/corpus: game_ghost with the
// ghost driver's classes 20, 21 and 22 and its vehicle and rigid shape datablocks, ids 19 and 20
// after the driver's sixteen others; game_datablock with selectors 4 and 5). Run by hand from the checkout:
// test_game_vehicles --gtest_also_run_disabled_tests --gtest_filter=*Seeds*
TEST_F(VehicleNetTest, DISABLED_WriteSeeds) {
  SimDataBlock::deleteAll();
  for (int i = 0; i < 16; i++)
    Con::evaluatef("datablock GameBaseData(SeedFiller%d) { category = \"\"; };", i);
  Con::evaluate("datablock TestVehicleData(SeedVehicle) { mass = 1; maxSteeringAngle = 0.5; };");
  TestVehicleData* db = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedVehicle", db));
  ASSERT_EQ(db->getId(), 19u);
  Con::evaluate("datablock RigidShapeData(SeedRigid) { mass = 1; dragForce = 1; };");
  RigidShapeData* rdb = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedRigid", rdb));
  ASSERT_EQ(rdb->getId(), 20u);
  RigidShape* rs = new RigidShape;
  rs->setDataBlock(rdb);
  MatrixF at(true);
  at.setColumn(3, Point3F(4, 5, 6));
  rs->setTransform(at);
  adopt(rs);
  rs->processTick(nullptr);
  rs->freezeSim(true);
  TestVehicle* v = vehicle(db, Point3F(1, 2, 3));
  Move m = NullMove;
  m.yaw = 0.25f;
  m.y = 1;
  m.trigger[3] = true;
  m.clamp();
  v->processTick(&m);
  VehicleBlocker* b = blocker(Point3F(10, 0, 0), "2 3 4");
  Con::evaluate("datablock RigidShapeData(SeedRigidPacket) { integration = 3; cameraRoll = 0;"
                "dragForce = 2; vertFactor = 0.5; massBox = \"1 2 3\"; };");
  RigidShapeData* rfull = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedRigidPacket", rfull));
  TestVehicleData* full = vehicleData("SeedPacket", "integration = 3; cameraRoll = 0;"
                                                    "numDmgEmitterAreas = 2; cameraLag = 0.5;");
  ASSERT_NE(full, nullptr);

  const U32 all = 0xFFFFFFFFu & ~U32(ShapeBase::NoWarpMask | ShapeBase::NameMask |
                                     ShapeBase::SkinMask | ShapeBase::MountedMask);
  const std::string corpus = std::string(KALVO_SOURCE_DIR) + "/tests/fuzz/corpus/";
  const FuzzSeed seeds[] = {
      {"game_ghost/vehicle_blocker", 20, [&](BitStream* o) { b->packUpdate(nullptr, all, o); }},
      {"game_ghost/test_vehicle", 21, [&](BitStream* o) { v->packUpdate(nullptr, all, o); }},
      {"game_ghost/test_vehicle_no_position", 21,
       [&](BitStream* o) { v->packUpdate(nullptr, all & ~U32(Vehicle::PositionMask), o); }},
      {"game_datablock/vehicle", 4, [&](BitStream* o) { full->packData(o); }},
      {"game_ghost/rigid_shape", 22, [&](BitStream* o) { rs->packUpdate(nullptr, all, o); }},
      {"game_ghost/rigid_shape_no_position", 22,
       [&](BitStream* o) { rs->packUpdate(nullptr, all & ~U32(RigidShape::PositionMask), o); }},
      {"game_datablock/rigid_shape", 5, [&](BitStream* o) { rfull->packData(o); }},
  };
  writeFuzzSeeds(corpus, seeds, 1024);
}

}  // namespace
