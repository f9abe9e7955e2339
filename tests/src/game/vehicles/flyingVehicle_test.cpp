// The flying vehicle on the demo crate's box: the datablock's derived values and contrail rule,
// the flight ceiling, the hover jet over the demo ground and in open air, the downward jet,
// signed-square steering and input damping, and the ghost update and datablock packet as bits.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "core/bitStream.h"
#include "console/simDatablock.h"
#include "game/gameConnection.h"
#include "game/vehicles/rigidShape.h"
#include "game/vehicles/flyingVehicle.h"
#include "net/netInterface.h"
#include "../bitReader.h"
#include "../fuzzSeeds.h"
#include "vehicleTestWorld.h"

namespace {

// Builds small datablocks from script text, puts one vehicle or a pair into the world that
// VehicleTest provides, and compares single results with numbers worked out by hand. Most force
// tests run one move and then one force step through forceAfter(), so the expected values are
// plain sums of thrust, lift and weight. The two packet tests share buf and read it back bit by
// bit. The last test is disabled and writes files instead of checking behaviour; it depends on the
// exact order in which datablocks are created.
class FlyingTest : public VehicleTest {
protected:
  static FlyingVehicleData* flyingData(const char* name, const char* fields = "") {
    // Zero drag keeps the force sums down to thrust, lift and weight. The crate shape supplies the
    // box whose six planes the first test counts.
    Con::evaluatef("datablock FlyingVehicleData(%s) { shapeFile = \"base/world/crate.dts\";"
                   "drag = 0; %s };",
                   name, fields);
    FlyingVehicleData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // The datablock and the position are set before adopt() gets the vehicle. The tests never delete
  // these vehicles themselves.
  static FlyingVehicle* flying(FlyingVehicleData* db, const Point3F& pos) {
    FlyingVehicle* v = new FlyingVehicle;
    v->setDataBlock(db);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    v->setTransform(mat);
    adopt(v);
    return v;
  }
  // The force of one force step after a move.
  static Point3F forceAfter(FlyingVehicle* v, const Move& m) {
    // The order matters: updateMove() turns the input into steering angles and a thrust direction,
    // and updateForces() then turns those into force and torque. The result belongs to this step
    // alone and is not added to the previous one, so a test may call this repeatedly on one
    // vehicle.
    v->updateMove(&m);
    v->updateForces(0.008f);
    return v->getRigid().force;
  }
  // Unlike flyingData(), this adds no fields of its own, so the caller's text is the whole
  // datablock.
  static HoverVehicleData* hoverData(const char* name, const char* fields) {
    Con::evaluatef("datablock HoverVehicleData(%s) { %s };", name, fields);
    HoverVehicleData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // Shared by the ghost and datablock packet tests. Whatever is packed here stays until the next
  // write or memset.
  U8 buf[2048];
};

TEST_F(FlyingTest, TheDatablockDerivesItsTopSpeedAndTheContrailSlice) {
  FlyingVehicleData* idle = flyingData("FlyIdle");
  ASSERT_NE(idle, nullptr);
  EXPECT_FLOAT_EQ(idle->maxSteeringAngle, 3.1415927f);
  EXPECT_TRUE(isnan(idle->maxSpeed));  // 0 / 0 with the defaults
  EXPECT_EQ(idle->contrailTime(500.0f, 0.1f), 0.0f) << "no contrails without a top speed";
  EXPECT_EQ(idle->collisionPlanes.size(), 6u) << "the crate's box";
  // The crate has no jet nodes, and -1 marks a node that was not found.
  for (S32 node : idle->jetNode)
    EXPECT_EQ(node, -1);

  FlyingVehicleData* db = flyingData("FlyTrail", "maneuveringForce = 50; minDrag = 0.5;"
                                     "minTrailSpeed = 10;");
  ASSERT_NE(db, nullptr);
  // Top speed is maneuveringForce / minDrag = 50 / 0.5. The cases below divide by this 100, so a
  // wrong value stops the test here.
  ASSERT_EQ(db->maxSpeed, 100.0f);
  // Up to minTrailSpeed there is no trail. Between that and top speed the slice is (speed - 10) /
  // 100 of the frame, so 60 gives 0.05 of 0.1. From top speed on it is the whole frame: 100 gives
  // 0.1, not the 0.09 the ratio would give.
  struct Case {
    F32 u, time;
  } const cases[] = {{5, 0}, {10, 0}, {60, 0.1f * 50 / 100}, {100, 0.1f}, {250, 0.1f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(db->contrailTime(c.u, 0.1f), c.time) << "speed " << c.u;
  // A negative trail speed (a received value) never stretches the slice past the frame.
  db->minTrailSpeed = -1e30f;
  EXPECT_EQ(db->contrailTime(50.0f, 0.1f), 0.1f);
}

TEST_F(FlyingTest, TheFlightCeilingScalesThrustAndSwitchesTheJetOff) {
  // Columns are height, ceiling, range and expected factor. Exactly at the ceiling thrust is still
  // full; 30 above it with a range of 50 leaves 0.8, and 300 above leaves nothing. A range of 0
  // makes the ceiling a hard edge, so 100.5 already gives 0.
  struct Case {
    F32 z, c, r, factor;
  } const cases[] = {{90, 100, 50, 1}, {100, 100, 50, 1}, {130, 100, 50, 0.8f},
                     {400, 100, 50, 0}, {100.5f, 100, 0, 0}, {50, 100, 0, 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(FlyingVehicle::ceilingFactorAt(c.z, c.c, c.r), c.factor)
        << c.z << " " << c.c << " " << c.r;

  // The area has to exist before the vehicles are stepped, since their ceiling factor comes from
  // its two fields.
  Con::evaluate("new MissionArea(MissionArea) { flightCeiling = 100; flightCeilingRange = 50; };");
  FlyingVehicleData* db = flyingData("FlyCeiling", "maxEnergy = 100; maneuveringForce = 10;");
  ASSERT_NE(db, nullptr);
  // 130 repeats the 0.8 case of the table, while 30 lies well under the ceiling. Both vehicles get
  // the same move and the same energy, so only height can explain a difference.
  FlyingVehicle* high = flying(db, Point3F(0, 0, 130));
  FlyingVehicle* low = flying(db, Point3F(20, 0, 30));
  Move m = NullMove;
  m.y = 1;
  m.trigger[3] = true;
  for (FlyingVehicle* v : {high, low}) {
    v->setEnergyLevel(100);
    const Point3F f = forceAfter(v, m);
    const bool above = v == high;
    EXPECT_FLOAT_EQ(v->getCeilingFactor(), above ? 0.8f : 1.0f);
    EXPECT_EQ(v->isJetting(), !above);
    EXPECT_FLOAT_EQ(v->getEnergyLevel(), 100 - 0.8f) << "the jet's energy stays spent";
    // Forward: the jet (500) only below the ceiling, the manoeuvring thrust scaled above it.
    EXPECT_NEAR(f.y, above ? 10 * 0.8f : 500 + 10, 1e-3f);
  }
  // Removed so that this ceiling does not reach vehicles in later tests.
  Sim::findObject("MissionArea")->deleteObject();
}

TEST_F(FlyingTest, TheHoverJetCarriesNinetyPercentInTheOpenAndAllAtTheHoverHeight) {
  ground();
  FlyingVehicleData* db = flyingData("FlyHover", "mass = 3; createHoverHeight = 5;");
  ASSERT_NE(db, nullptr);
  // At 100 up nothing is within hover reach, which getHeight() reports as 1. The weight is 3 * 20
  // = 60 and the jet carries 54 of it, leaving -6.
  FlyingVehicle* air = flying(db, Point3F(0, 0, 100));
  EXPECT_FLOAT_EQ(air->getHeight(), 1.0f);
  EXPECT_NEAR(forceAfter(air, NullMove).z, -0.1f * 20 * 3, 1e-4f);
  // Exactly at the hover height of 2 over the ground: the weight carried.
  FlyingVehicle* v = flying(db, Point3F(5, 0, 2));
  EXPECT_NEAR(v->getHeight(), 0.0f, 1e-5f);
  EXPECT_NEAR(forceAfter(v, NullMove).z, 0.0f, 1e-3f);
  // The create height holds 5 up: 3 below it the jet adds jetForce 0.3.
  v->useCreateHeight(true);
  EXPECT_TRUE(v->isCreateHeightOn());
  EXPECT_NEAR(v->getHeight(), -0.3f, 1e-5f);
  // At height -0.3 the jet gives the full weight of 60 plus 500 * 0.3 = 150, so 150 remains after
  // gravity.
  EXPECT_NEAR(forceAfter(v, NullMove).z, 500 * 0.3f, 1e-2f);
  EXPECT_FLOAT_EQ(FlyingVehicle::hoverJetForce(60, 1, 500), 54);
}

TEST_F(FlyingTest, NoForwardInputJetsAlongTheUpAxis) {
  FlyingVehicleData* db = flyingData("FlyDown", "maxEnergy = 100; vertThrustMultiple = 2;");
  ASSERT_NE(db, nullptr);
  FlyingVehicle* jet = flying(db, Point3F(0, 0, 100));
  // A twin that gets the same move without the jet trigger. Subtracting its force cancels gravity
  // and hover lift and leaves the jet alone.
  FlyingVehicle* still = flying(db, Point3F(20, 0, 100));
  const QuatF tilt(AngAxisF(Point3F(1, 0, 0), 0.5f));
  Move m = NullMove;
  m.x = 0.5f;  // sideways only
  m.trigger[3] = true;
  jet->setEnergyLevel(100);
  jet->updateMove(&m);
  EXPECT_EQ(jet->getThrustDirection(), FlyingVehicle::ThrustDown);
  m.trigger[3] = false;
  still->updateMove(&m);
  for (FlyingVehicle* v : {jet, still}) {
    // The tilt is what tells the vehicle's own up axis from world z; on a level vehicle both would
    // give the same force.
    v->getRigid().orientation = tilt;
    v->updateForces(0.008f);
  }
  ASSERT_TRUE(jet->isJetting());
  MatrixF mat;
  jet->getRigid().getTransform(&mat);
  Point3F up;
  mat.getColumn(2, &up);
  // The jet force of 500 times vertThrustMultiple 2 gives 1000 along the tilted up axis.
  const Point3F extra = jet->getRigid().force - still->getRigid().force;
  EXPECT_NEAR((extra - up * 1000.0f).len(), 0.0f, 1e-2f);
}

TEST_F(FlyingTest, SteeringTorquesAreSignedSquaresAndDampingHalvesTheAngles) {
  FlyingVehicleData* db = flyingData("FlySteer", "steeringForce = 4; steeringRollForce = 2;");
  ASSERT_NE(db, nullptr);
  FlyingVehicle* v = flying(db, Point3F(0, 0, 100));
  // The yaw is taken as a fraction of maxSteeringAngle (pi), squared with its sign kept, then
  // multiplied by each force. Half a turn of the range gives 0.25, so 0.25 * 4 = 1 about z,
  // against the yaw, and 0.25 * 2 = 0.5 about y, with it. Full yaw gives 4 and 2.
  struct Case {
    F32 yaw, yawTorque, rollTorque;
  } const cases[] = {{1.5707964f, -1, 0.5f}, {-1.5707964f, 1, -0.5f}, {3.1415927f, -4, 2}};
  for (const Case& c : cases) {
    Move m = NullMove;
    m.yaw = c.yaw;
    forceAfter(v, m);
    EXPECT_NEAR(v->getRigid().torque.z, c.yawTorque, 1e-4f) << c.yaw;
    EXPECT_NEAR(v->getRigid().torque.y, c.rollTorque, 1e-4f) << c.yaw;
  }

  FlyingVehicleData* damped = flyingData("FlyDamp", "maxAutoSpeed = 10; autoInputDamping = 0.5;");
  ASSERT_NE(damped, nullptr);
  FlyingVehicle* w = flying(damped, Point3F(20, 0, 100));
  Move m = NullMove;
  m.yaw = 0.4f;
  w->updateMove(&m);
  // Damping already applies in the move that brings the yaw: 0.4 * 0.5 = 0.2.
  EXPECT_FLOAT_EQ(w->getSteering().x, 0.2f);
  m.yaw = 0;
  m.x = 0.1f;  // a move, but no new yaw: the angle left in place decays
  w->updateMove(&m);
  EXPECT_FLOAT_EQ(w->getSteering().x, 0.1f);
  w->updateMove(&m);
  EXPECT_FLOAT_EQ(w->getSteering().x, 0.05f);
  // An empty move clears the angle at once, where another damped move would have left 0.025.
  w->updateMove(&NullMove);
  EXPECT_EQ(w->getSteering().x, 0.0f);
}

TEST_F(FlyingTest, TheGhostUpdateAsBitsAndTheDriversOnlyTheControlFlag) {
  FlyingVehicleData* db = flyingData("FlyBits");
  ASSERT_NE(db, nullptr);
  if (!GNet)
    new DemoNetInterface;
  GameConnection* client = new GameConnection;
  client->registerObject();
  ASSERT_STREQ(client->connectLocal(), "");
  GameConnection* server = GameConnection::getLocalClientConnection();
  FlyingVehicle* v = flying(db, Point3F(0, 0, 50));
  // Makes this vehicle the connection's control object, the condition that shortens the update in
  // the second case.
  server->setControlObject(v);
  Move m = NullMove;
  m.y = -1;
  v->updateMove(&m);
  v->useCreateHeight(true);
  // One bit tells whether the receiver controls the vehicle. If it is clear, one bit for the
  // create height and three for the thrust direction follow, 5 in all. The initial update sends
  // all 5 even to the controlling connection.
  struct Case {
    NetConnection* to;
    U32 mask;
    U32 bits;  // after the vehicle's part
  } const cases[] = {{nullptr, 0, 5}, {server, 0, 1}, {server, GameBase::InitialUpdateMask, 5}};
  for (const Case& c : cases) {
    memset(buf, 0, sizeof(buf));
    BitStream base(buf, sizeof(buf));
    // The qualified call skips the override and packs only the base part, which measures where the
    // flying vehicle's own bits start. This relies on packing the same state twice giving the same
    // length.
    v->Vehicle::packUpdate(c.to, c.mask, &base);
    const U32 start = U32(base.getBitPosition());
    // Clears the base packet, so that every bit read below comes from the full one.
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    v->packUpdate(c.to, c.mask, &out);
    ASSERT_EQ(U32(out.getBitPosition()), start + c.bits) << c.mask;
    BitReader r{buf};
    r.skip(start);
    EXPECT_EQ(r.bit(), c.bits == 1 ? 1u : 0u);  // controlled here
    if (c.bits == 5) {
      EXPECT_EQ(r.bit(), 1u);                                   // createHeightOn
      EXPECT_EQ(r.bits(3), U32(FlyingVehicle::ThrustBackward));  // direction
    }
  }
  client->deleteObject();
}

TEST_F(FlyingTest, TheDatablockPacketAsBits) {
  FlyingVehicleData* db = flyingData("FlyPacket", "maneuveringForce = 7; hoverHeight = 3;"
                                     "vertThrustMultiple = 1.5;");
  ASSERT_NE(db, nullptr);
  U32 end = 0;
  BitReader r = readDataPastBase<VehicleData>(db, buf, sizeof(buf), &end);
  EXPECT_EQ(r.bits(6), 0u);  // two sounds and four emitters: none
  // The order is the wire order and must match both packData() and unpackData(). The 7, 3 and 1.5
  // are the fields set above, the rest are defaults; all are exact in binary, so equality is a
  // fair test.
  const F32 values[] = {7, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 3, 2, 1, 1.5f};
  for (F32 w : values)
    EXPECT_EQ(r.f32(), w);
  // Nothing may follow the last float.
  EXPECT_EQ(r.pos, end);

  // Reads the same packet again from its first bit, base part included, into a datablock that was
  // never registered.
  BitStream in(buf, sizeof(buf));
  FlyingVehicleData copy;
  copy.unpackData(&in);
  EXPECT_EQ(copy.maneuveringForce, 7.0f);
  EXPECT_EQ(copy.hoverHeight, 3.0f);
  EXPECT_EQ(copy.vertThrustMultiple, 1.5f);
}

// Writes the fuzz targets' hover and flying vehicle seeds (tests/fuzz/corpus: game_ghost with
// the ghost driver's classes 25 and 26 and its hover and flying datablocks, ids 25 and 26 after
// the driver's test vehicle, rigid shape and four wheeled datablocks; game_datablock with
// selectors 10 and 11).
// Run by hand from the checkout:
//   test_game_vehicles --gtest_also_run_disabled_tests --gtest_filter=FlyingTest.*Seeds*
TEST_F(FlyingTest, DISABLED_WriteSeeds) {
  // Starts the datablock ids afresh. The 16 fillers take 3 to 18, the next two 19 and 20, the four
  // wheel fillers 21 to 24, which puts the hover and flying datablocks at 25 and 26.
  SimDataBlock::deleteAll();
  for (int i = 0; i < 16; i++)
    Con::evaluatef("datablock GameBaseData(SeedFiller%d) { category = \"\"; };", i);
  Con::evaluate("datablock TestVehicleData(SeedVehicle) { mass = 1; };"
                "datablock RigidShapeData(SeedRigid) { mass = 1; dragForce = 1; };");
  // The driver's tire, spring, wheeled and DRUV datablocks come next.
  for (int i = 0; i < 4; i++)
    Con::evaluatef("datablock GameBaseData(SeedWheelFiller%d) { category = \"\"; };", i);
  Con::evaluate("datablock HoverVehicleData(SeedHover) { mass = 1; dragForce = 1; };"
                "datablock FlyingVehicleData(SeedFlying) { mass = 1; };");
  HoverVehicleData* hdb = nullptr;
  FlyingVehicleData* fdb = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedHover", hdb));
  ASSERT_TRUE(Sim::findObject("SeedFlying", fdb));
  // Adding, removing or reordering a datablock above shifts these ids, and the test then stops
  // before any seed is written.
  ASSERT_EQ(hdb->getId(), 25u);
  ASSERT_EQ(fdb->getId(), 26u);
  HoverVehicle* hover = new HoverVehicle;
  hover->setDataBlock(hdb);
  MatrixF at(true);
  at.setColumn(3, Point3F(1, 2, 3));
  hover->setTransform(at);
  adopt(hover);
  Move m = NullMove;
  m.x = 1;  // sideways: no thrust direction
  m.yaw = 0.25f;
  m.clamp();
  hover->processTick(&m);
  FlyingVehicle* fly = flying(fdb, Point3F(4, 5, 60));
  fly->useCreateHeight(true);
  m = NullMove;
  m.y = -1;
  m.pitch = 0.5f;
  m.clamp();
  fly->processTick(&m);
  HoverVehicleData* hfull = hoverData("SeedHoverPacket", "dragForce = 0.5; mainThrustForce = 20;"
                                      "stabLenMax = 3; dustTrailOffset = \"0 0 1\";");
  FlyingVehicleData* ffull = flyingData("SeedFlyingPacket", "maneuveringForce = 30; minDrag = 1;"
                                        "hoverHeight = 4; minTrailSpeed = 5;");
  ASSERT_NE(hfull, nullptr);
  ASSERT_NE(ffull, nullptr);

  // Every mask bit except these four, so the initial update is included.
  const U32 all = 0xFFFFFFFFu & ~U32(ShapeBase::NoWarpMask | ShapeBase::NameMask |
                                     ShapeBase::SkinMask | ShapeBase::MountedMask);
  const std::string corpus = std::string(KALVO_SOURCE_DIR) + "/tests/fuzz/corpus/";
  // The lambdas hold references to the locals above and pack only when called, so the seeds have
  // to be written within this scope. The null connection controls nothing, which gives the flying
  // vehicle its long form.
  const FuzzSeed seeds[] = {
      {"game_ghost/hover_vehicle", 25, [&](BitStream* o) { hover->packUpdate(nullptr, all, o); }},
      {"game_ghost/flying_vehicle", 26, [&](BitStream* o) { fly->packUpdate(nullptr, all, o); }},
      {"game_datablock/hover_vehicle", 10, [&](BitStream* o) { hfull->packData(o); }},
      {"game_datablock/flying_vehicle", 11, [&](BitStream* o) { ffull->packData(o); }},
  };
  writeFuzzSeeds(corpus, seeds, 1024);
}

}  // namespace
