// The wheeled vehicle on the demo buggy and tire over the demo ground: the datablocks' hub search,
// partners, spring sequences, tire radius and packets; the force step's engine, brakes, jet,
// engine share, bottoming-out, anti-sway, airborne wheels and rest; the ghost update's wheel
// block; the client's sound levels, steering thread and collision boxes; the DRUV variant.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "collision/concretePolyList.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/vehicles/druvVehicle.h"
#include "game/vehicles/wheeledVehicle.h"
#include "lighting/objectShadows.h"
#include "net/netInterface.h"
#include "shapes/tsShapeInstance.h"
#include "../bitReader.h"
#include "../fuzzSeeds.h"
#include "vehicleTestWorld.h"

namespace {

// Hubs 0, 2, 5 and 9 (never looked for): hub0 and hub2 are partners (y 1.0 and 1.3), hub5 at
// y 1.2 takes hub0 again; spring0 lowers hub0 by 0.25, spring2 leaves hub2 where it is.
const char* const kHubShape = R"({
  "nodes": [
    {"name": "root", "parent": null},
    {"name": "hub0", "parent": "root", "translation": [-1, 1.0, 0.4]},
    {"name": "hub2", "parent": "root", "translation": [1.2, 1.3, 0.5]},
    {"name": "hub5", "parent": "root", "translation": [3, 1.2, 0.6]},
    {"name": "hub9", "parent": "root", "translation": [0, -2, 0.4]}
  ],
  "objects": [{"name": "body", "node": "root", "meshes": ["b"]}],
  "details": [{"name": "detail2", "size": 2}],
  "meshes": {"b": {"generator": "box", "size": [1, 1, 1], "center": [0, 0, 1]}},
  "materials": [{"name": "x", "flags": 3}],
  "sequences": [
    {"name": "spring0", "keyframes": 2, "duration": 1,
     "translations": {"hub0": [[-1, 1.0, 0.4], [-1, 1.0, 0.15]]}},
    {"name": "spring2", "keyframes": 2, "duration": 1,
     "translations": {"hub2": [[1.2, 1.3, 0.5], [1.2, 1.3, 0.5]]}}
  ]
})";

// Extends the VehicleTest fixture with a tire, a spring and two factories, so a test usually makes
// a datablock with buggyData, a car with buggy, then calls updateForces through step or runs whole
// ticks. The tire and spring members are what buggy mounts; a test that needs another spring
// overwrites the member first.
class WheeledTest : public VehicleTest {
protected:
  // Hides VehicleTest's own suite setup, since this suite needs other shapes. The hub shape must
  // be written before the rescan, or base/world/hubs.dts would not be there for buggyData to load.
  static void SetUpTestSuite() {
    // The allocator is shared by the whole process. A high-water mark of 0 is taken as not started
    // yet, so a suite that runs later does not start it a second time.
    if (FrameAllocator::getHighWaterMark() == 0)
      FrameAllocator::startUp(3 * 1024 * 1024);
    sDisc = new ShapeDiscFolder({"buggy.dts", "buggy_paint.png", "tire.dts", "tire_rubber.png",
                                 "crate.dts", "crate_wood.png", "ground.dts",
                                 "ground_grass.png"});
    ASSERT_TRUE(sDisc->writeShape("hubs", kHubShape));
    hostDvdRescan();
  }
  void SetUp() override {
    VehicleTest::SetUp();
    // The script radius of 1.0 disagrees with the tire shape on purpose: the tests expect 0.4 from
    // the shape, so a radius that was not replaced shows up at once. The spring's antiSwayForce is
    // 0 so that the force tests see spring and damping alone.
    Con::evaluate(
        "datablock WheeledVehicleTire(BuggyTire) { shapeFile = \"base/world/tire.dts\";"
        " radius = 1.0; staticFriction = 1; kineticFriction = 0.8; lateralForce = 6000;"
        " lateralDamping = 800; longitudinalForce = 6000; longitudinalDamping = 800; };"
        "datablock WheeledVehicleSpring(BuggySpring) { length = 0.5; force = 3000;"
        " damping = 500; antiSwayForce = 0; };");
    Sim::findObject("BuggyTire", tire);
    Sim::findObject("BuggySpring", spring);
  }
  // `datablock <cls>(<name>) { buggy; <fields> };` (drag 0, 200 mass units), or null.
  static WheeledVehicleData* buggyData(const char* name, const char* fields = "",
                                       const char* cls = "WheeledVehicleData",
                                       const char* shape = "buggy") {
    // The caller's fields come last in the block, so they override the values before them: "mass =
    // 1;" wins over mass = 200, and "drag = 400;" over drag = 0. Most expected values in the tests
    // below are worked out from these numbers.
    Con::evaluatef("datablock %s(%s) { shapeFile = \"base/world/%s.dts\"; mass = 200; drag = 0;"
                   " maxSteeringAngle = 1; engineTorque = 300; engineBrake = 100;"
                   " brakeTorque = 2000; maxWheelSpeed = 30; %s };",
                   cls, name, shape, fields);
    WheeledVehicleData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A registered buggy at pos (rolled about y by roll radians), every wheel with the test tire
  // and spring.
  WheeledVehicle* buggy(WheeledVehicleData* data, const Point3F& pos, bool wheels = true,
                        F32 roll = 0.0f, WheeledVehicle* v = nullptr) {
    if (!v)
      v = new WheeledVehicle;
    // The datablock goes first because the wheels come from it: without one getWheelCount is 0,
    // and the loop below would fit nothing.
    v->setDataBlock(data);
    // The constructor fills the whole matrix from the angles, so the position has to be put into
    // column 3 afterwards.
    MatrixF mat(Point3F(0, roll, 0));
    mat.setColumn(3, pos);
    v->setTransform(mat);
    adopt(v);
    // With wheels false the loop is skipped and the wheels keep their constructed state, with no
    // tire or spring. The network and script tests rely on that.
    for (S32 i = 0; wheels && i < v->getWheelCount(); i++) {
      v->setWheelTire(i, tire);
      v->setWheelSpring(i, spring);
      // Wheels are constructed powered, so this call is also what switches the drive off for
      // wheels 0 and 1. Tests use wheel 0 as the unpowered and wheel 2 as the powered example.
      v->setWheelPowered(i, i >= 2);  // the rear wheels drive
    }
    return v;
  }
  // One force step of dt; the body's momentum change.
  static Point3F step(WheeledVehicle* v, F32 dt) {
    const Point3F before = v->getRigid().linearMomentum;
    // Calling updateForces directly instead of processTick lets the test choose dt and leaves the
    // tick's other work out of the measured momentum.
    v->updateForces(dt);
    return v->getRigid().linearMomentum - before;
  }
  static Move move(F32 throttle, bool brake = false, bool jet = false) {
    // Starting from a copy of NullMove leaves yaw and pitch at zero, which keeps the steering as
    // it was. Trigger 2 is the brake and trigger 3 the jet.
    Move m = NullMove;
    m.y = throttle;
    m.trigger[2] = brake;
    m.trigger[3] = jet;
    return m;
  }

  // Found by name in SetUp and not owned here. Reassigning one changes what later buggy calls
  // mount, but not cars already built.
  WheeledVehicleTire* tire = nullptr;
  WheeledVehicleSpring* spring = nullptr;
};

// ---- datablocks --------------------------------------------------------------------------------

TEST_F(WheeledTest, TheHubSearchNumbersFoundHubsInOrderAndPairsMirrorPartners) {
  WheeledVehicleData* db = buggyData("HubData", "", "WheeledVehicleData", "hubs");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db->wheelCount, 3) << "hubs 0, 2 and 5; hub 9 is never looked for";
  const TSShape* shape = db->shape;
  EXPECT_EQ(db->wheel[0].springNode, shape->findNode("hub0"));
  EXPECT_EQ(db->wheel[1].springNode, shape->findNode("hub2"));
  EXPECT_EQ(db->wheel[2].springNode, shape->findNode("hub5"));
  // hub2 mirrors hub0, hub5 takes hub0 as well and hub0 then points at it.
  EXPECT_EQ(db->wheel[1].pos, Point3F(1.0f, 1.0f, 0.4f));
  // Hub5 stands at (3, 1.2, 0.6), but as a partner it takes hub0's position (-1, 1.0, 0.4) with x
  // negated, giving (1, 1, 0.4). Its own x, y and z are all replaced.
  EXPECT_EQ(db->wheel[2].pos, Point3F(1.0f, 1.0f, 0.4f));
  // The link need not be mutual. Hub2 first pairs with hub0, then hub5 does too and overwrites
  // hub0's link, so wheel 1 points at 0 while 0 points at 2.
  EXPECT_EQ(db->wheel[0].opposite, 2);
  EXPECT_EQ(db->wheel[1].opposite, 0);
  EXPECT_EQ(db->wheel[2].opposite, 0);
  // spring0 moves its hub by 0.25; spring2 does not move its hub and is dropped.
  EXPECT_EQ(db->wheel[0].springSequence, shape->findSequence("spring0"));
  // The length is the drop between the two keyframes: 0.4 - 0.15 = 0.25.
  EXPECT_NEAR(db->wheel[0].springLength, 0.25f, 1e-5f);
  EXPECT_EQ(db->wheel[1].springSequence, -1);
  EXPECT_EQ(db->wheel[1].springLength, 0.0f);
  // This shape has no sequences besides its two springs, so both lookups give -1. The demo buggy
  // below covers the case where they are found.
  EXPECT_EQ(db->steeringSequence, -1);
  EXPECT_EQ(db->brakeLightSequence, -1);

  WheeledVehicleData* bug = buggyData("BuggyHubs");
  ASSERT_NE(bug, nullptr);
  EXPECT_EQ(bug->wheelCount, 4);
  EXPECT_EQ(bug->wheel[1].opposite, 0);
  // On the demo buggy the pairs are 0 with 1 and 2 with 3, so nothing is claimed twice as in the
  // shape above.
  EXPECT_EQ(bug->wheel[2].opposite, 3);
  EXPECT_NEAR(bug->wheel[3].springLength, 0.3f, 1e-5f);
  EXPECT_NE(bug->steeringSequence, -1);
  EXPECT_NE(bug->brakeLightSequence, -1);
}

TEST_F(WheeledTest, TheTireRadiusComesFromItsShapeOrTheScriptAndAMissingShapeFails) {
  ASSERT_NE(tire, nullptr);
  EXPECT_NEAR(tire->radius, 0.4f, 1e-5f) << "half the shape's z extent, not the script's 1.0";
  // Without a shapeFile there is nothing to measure, so the script's radius stands.
  Con::evaluate("datablock WheeledVehicleTire(PlainTire) { radius = 0.7; };");
  WheeledVehicleTire* plain = nullptr;
  ASSERT_TRUE(Sim::findObject("PlainTire", plain));
  EXPECT_EQ(plain->radius, 0.7f);
  EXPECT_EQ(plain->mass, 1.0f) << "a defined default";
  // This tire is not registered; preload is called on it by hand so that the error text it writes
  // can be compared directly.
  WheeledVehicleTire missing;
  missing.shapeName = StringTable->insert("base/world/nothing.dts");
  char error[256] = {};
  EXPECT_FALSE(missing.preload(true, error, sizeof(error)));
  EXPECT_STREQ(error, "WheeledVehicleTire: Couldn't load shape \"base/world/nothing.dts\"");
}

TEST_F(WheeledTest, ThePacketsAsBits) {
  U8 buf[2048] = {};
  // The vehicle: five cleared references and the four floats after VehicleData's packet.
  WheeledVehicleData* db = buggyData("PacketBuggy");
  ASSERT_NE(db, nullptr);
  U32 end = 0;
  // The helper packs the datablock and returns a reader placed just after the base class's part,
  // with end set to the last written bit. The check of r.pos against end then proves that nothing
  // follows the listed fields.
  BitReader r = readDataPastBase<VehicleData>(db, buf, sizeof(buf), &end);
  EXPECT_EQ(r.bits(5), 0u);
  // The packet's order is not the script's: speed limit, engine torque, engine brake, brake
  // torque. The four values differ, so a swapped pair fails.
  for (F32 w : {30.0f, 300.0f, 100.0f, 2000.0f})
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.pos, end);

  // The spring's four floats, and a copy read back.
  U32 send = 0;
  // Length, force, damping and anti-sway force, 32 bits each, so the spring adds 128 bits to its
  // base packet.
  BitReader sr = readDataPastBase<SimDataBlock>(spring, buf, sizeof(buf), &send);
  for (F32 w : {0.5f, 3000.0f, 500.0f, 0.0f})
    EXPECT_EQ(sr.f32(), w);
  EXPECT_EQ(sr.pos, send);

  // The tire: its file name and eleven floats, read back the same.
  memset(buf, 0, sizeof(buf));
  BitStream tout(buf, sizeof(buf));
  tire->packData(&tout);
  WheeledVehicleTire copy;
  BitStream tin(buf, sizeof(buf));
  copy.unpackData(&tin);
  // The reader must consume exactly as many bits as were written. One bit more or less would shift
  // whatever follows in a real stream.
  EXPECT_EQ(tin.getBitPosition(), tout.getBitPosition());
  EXPECT_STREQ(copy.shapeName, "base/world/tire.dts");
  // The radius sent is the one measured from the shape, 0.4, not the script's 1.0, so the receiver
  // needs no measuring of its own to get it.
  EXPECT_NEAR(copy.radius, 0.4f, 1e-5f);
  EXPECT_EQ(copy.lateralDamping, 800.0f);
  EXPECT_EQ(copy.kineticFriction, 0.8f);
}

// ---- the force step ----------------------------------------------------------------------------

TEST_F(WheeledTest, EngineBrakeBrakeTorqueJetAndTheEngineShare) {
  // Zero minimum energy and zero drain let the jet run whatever energy the car holds, and zero jet
  // force keeps it from pushing the body. What remains is its effect on engine torque.
  WheeledVehicleData* db = buggyData("DriveBuggy", "minJetEnergy = 0; jetEnergyDrain = 0;"
                                                   " jetForce = 0;");
  ASSERT_NE(db, nullptr);
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50));  // in the air: no tire forces
  // Each wheel turns a quarter of the body's mass, 200 / 4 = 50. The engine brake then takes 0.01
  // * 100 / 50 = 0.02 of spin per step, the brake 0.4, and full throttle adds 0.06.
  const F32 dt = 0.01f, m = 200.0f / 4.0f;
  // The speed limit of 30 becomes a spin of 30 / 0.4 = 75. Drive torque fades evenly towards it:
  // at 37.5 half is left, so a step adds 0.03 instead of 0.06, and at 75 nothing.
  const F32 maxSpin = 30.0f / 0.4f;
  struct Case {
    const char* what;
    Move move;
    F32 spin, want;
  } const cases[] = {
      {"released: engine brake", move(0), 10.0f, 10.0f - dt * 100.0f / m},
      {"trigger 2 with full throttle: brake torque, no drive", move(1, true), 10.0f,
       10.0f - dt * 2000.0f / m},
      {"full throttle", move(1), 0.0f, dt * 300.0f / m},
      {"full throttle with the jet: doubled", move(1, false, true), 0.0f, dt * 600.0f / m},
      {"reversing with the jet: not doubled", move(-1, false, true), 0.0f, -dt * 300.0f / m},
      {"at half the speed limit: half the torque", move(1), maxSpin / 2,
       maxSpin / 2 + 0.5f * dt * 300.0f / m},
      {"at the speed limit: none", move(1), maxSpin, maxSpin},
  };
  for (const Case& c : cases) {
    v->updateMove(&c.move);
    // Spin carries over from one step to the next, so all four wheels are reset before each case.
    for (S32 i = 0; i < 4; i++)
      v->getWheel(i).spinVelocity = c.spin;
    v->updateForces(dt);
    EXPECT_NEAR(v->getWheel(2).spinVelocity, c.want, 1e-4f) << c.what << " (powered)";
    // An unpowered wheel still feels both brakes but no drive, so with throttle and no brake its
    // spin stays put. The trigger is tested first because one case has throttle and brake
    // together, and there the full brake torque applies.
    const F32 brakeOnly = c.move.trigger[2] ? c.spin - dt * 2000.0f / m
                          : c.move.y == 0  ? c.spin - dt * 100.0f / m
                                           : c.spin;
    EXPECT_NEAR(v->getWheel(0).spinVelocity, brakeOnly < 0 ? 0 : brakeOnly, 1e-4f)
        << c.what << " (unpowered)";
  }
  EXPECT_EQ(v->getWheel(0).torqueScale, 0.0f) << "an unpowered wheel takes no share";
}

TEST_F(WheeledTest, AnAirborneWheelSpinsOnAndItsDeflectionsDecayWithItsSpin) {
  WheeledVehicleData* db = buggyData("AirBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50));
  // Full throttle keeps the engine brake off, and wheels 0 and 1 are not driven, so nothing should
  // change their spin during the step.
  const Move cruise = move(1);
  v->updateMove(&cruise);  // throttle: no engine brake
  // A reference into the car, so the values read after updateForces are the stepped ones.
  WheeledVehicle::Wheel& spinning = v->getWheel(0);  // unpowered
  WheeledVehicle::Wheel& still = v->getWheel(1);
  spinning.spinVelocity = 10.0f;
  spinning.longitudinalDeflection = spinning.lateralDeflection = 1.0f;
  still.longitudinalDeflection = still.lateralDeflection = 1.0f;
  v->updateForces(0.01f);
  EXPECT_FALSE(spinning.contact);
  EXPECT_TRUE(spinning.slipping) << "lands with kinetic friction";
  EXPECT_EQ(spinning.spinVelocity, 10.0f);
  // The loss is in proportion to spin: 0.01 * 1.0 * 10 = 0.1 of the deflection of 1, leaving 0.9.
  // The wheel with spin 0 therefore loses nothing.
  EXPECT_NEAR(spinning.longitudinalDeflection, 1.0f - 0.01f * 1.0f * 10.0f, 1e-6f);
  EXPECT_NEAR(spinning.lateralDeflection, 0.9f, 1e-6f);
  EXPECT_EQ(still.longitudinalDeflection, 1.0f) << "a wheel that does not spin keeps them";
  EXPECT_EQ(still.lateralDeflection, 1.0f);
}

TEST_F(WheeledTest, BottomingOutPushesOnlyAFallingHub) {
  ground();
  WheeledVehicleData* db = buggyData("BottomBuggy", "bodyRestitution = 0.5;");
  // The hubs 0.2 above the ground: nearer than the tire radius, extension 0.
  WheeledVehicle* v = buggy(db, Point3F(0, 0, -0.2f));
  const F32 dt = 0.01f;
  // A fully compressed spring gives its whole force: 4 * 3000 = 12000 up against 20 * 200 = 4000
  // of gravity. The 8000 left over adds 80 of momentum in 0.01 s.
  const F32 rest = 4 * 3000.0f - 20.0f * 200.0f;  // full springs less gravity
  v->getRigid().linearMomentum.set(0, 0, 200.0f * 1.0f);  // rising at 1
  // The body's velocity is derived from its momentum. Without this call the step would still see
  // the old velocity and pick the wrong branch for damping and bottoming out.
  v->getRigid().updateVelocity();
  const Point3F up = step(v, dt);
  EXPECT_EQ(v->getWheel(0).extension, 0.0f);
  EXPECT_NEAR(up.z, rest * dt, 1e-2f) << "rising: no damping, no push";

  v->getRigid().linearMomentum.set(0, 0, -200.0f * 1.0f);  // falling at 1
  v->getRigid().updateVelocity();
  const Point3F down = step(v, dt);
  // Damping works on the closing speed as a fraction of the spring length, 1 / 0.5 = 2 per second,
  // so four wheels give 4 * 500 * 2 = 4000. Springs and damping together add 120; the test wants
  // more than 121.
  const F32 damping = 4 * 500.0f * (1.0f / 0.5f);
  EXPECT_GT(down.z, (rest + damping) * dt + 1.0f) << "the bottoming-out push on top";
}

TEST_F(WheeledTest, AntiSwayOnlyPushesTheLessExtendedWheel) {
  ground();
  // Rolled so the left wheels hang lower than the right ones.
  auto lift = [&](const char* name, const char* antiSway) {
    // Damping is 0 so that the two runs differ in the anti-sway force alone and their momentum
    // changes can simply be subtracted.
    Con::evaluatef("datablock WheeledVehicleSpring(%sSpring) { length = 0.5; force = 3000;"
                   " damping = 0; antiSwayForce = %s; };",
                   name, antiSway);
    // Replaces the fixture's spring, which the buggy call on the next line mounts on all four
    // wheels.
    Sim::findObject((std::string(name) + "Spring").c_str(), spring);
    // A roll of 0.05 over hubs 2 apart gives about 0.1 of height difference, or about 0.2 as a
    // fraction of the 0.5 spring length. From this height both front wheels stay between fully
    // extended and fully compressed.
    WheeledVehicle* v = buggy(buggyData(name), Point3F(0, 0, 0.3f), true, 0.05f);
    const F32 dz = step(v, 0.01f).z;
    // A wheel in the air would have no part in the comparison, so both must touch before the
    // difference in extension means anything.
    EXPECT_TRUE(v->getWheel(0).contact && v->getWheel(1).contact);
    const F32 diff = v->getWheel(1).extension - v->getWheel(0).extension;
    return std::pair<F32, F32>(dz, mFabs(diff));
  };
  const auto without = lift("SwayOff", "0");
  const auto with = lift("SwayOn", "1000");
  // Without a clear difference in extension the anti-sway force would be near zero and the next
  // check would prove little. At a difference of 0.2 the expected gain is about 2 * 1000 * 0.2 *
  // 0.01 = 4.
  ASSERT_GT(without.second, 0.05f);
  // Two pairs, one push each; pulling on the other wheel would cancel it.
  EXPECT_NEAR(with.first - without.first, 2 * 1000.0f * without.second * mCos(0.05f) * 0.01f,
              0.02f);
}

TEST_F(WheeledTest, ARestingVehicleStaysAtRestUnderGravityAlone) {
  WheeledVehicleData* db = buggyData("RestBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50), false);
  v->getRigid().setAtRest();
  v->updateForces(0.01f);
  EXPECT_TRUE(v->getRigid().atRest);
  // Gravity must not be added to a resting body, or momentum would build up while it is not being
  // integrated.
  EXPECT_EQ(v->getRigid().linearMomentum, Point3F(0, 0, 0));
  const Move jet = move(0, false, true);
  // Written straight into the loaded datablock; with both at 0 the jet can fire whatever energy
  // the car has.
  db->minJetEnergy = 0;
  db->jetEnergyDrain = 0;
  v->updateMove(&jet);
  v->updateForces(0.01f);
  EXPECT_FALSE(v->getRigid().atRest) << "the jet wakes it";
}

TEST_F(WheeledTest, NoWheelsNoSpringLengthAndNoDatablockGiveNoWheelForces) {
  // A shape without hubs: no per-wheel mass, no NaN.
  WheeledVehicleData* crate = buggyData("CrateWheels", "", "WheeledVehicleData", "crate");
  ASSERT_NE(crate, nullptr);
  WheeledVehicle* box = buggy(crate, Point3F(0, 0, 10));
  EXPECT_EQ(box->getWheelCount(), 0);
  const Point3F dp = step(box, 0.01f);
  // Gravity alone: -20 * 200 * 0.01 = -40.
  EXPECT_NEAR(dp.z, -20.0f * 200.0f * 0.01f, 1e-3f);
  // Both sound levels must also cope with zero wheels, where an average over the wheels would
  // divide by zero.
  EXPECT_EQ(box->engineLevel(0.0f), 1.0f);
  EXPECT_EQ(box->squealLevel(0.0f), 0.0f);

  // A spring of length 0 leaves its wheel out.
  ground();
  Con::evaluate("datablock WheeledVehicleSpring(FlatSpring) { length = 0; };");
  Sim::findObject("FlatSpring", spring);
  // The hubs are about 0.6 up, well within the tire radius plus a normal spring's 0.5, so the zero
  // length alone is what keeps the wheels from touching.
  WheeledVehicle* flat = buggy(buggyData("FlatBuggy"), Point3F(0, 0, 0.2f));
  const Point3F fp = step(flat, 0.01f);
  EXPECT_FALSE(flat->getWheel(0).contact);
  EXPECT_NEAR(fp.z, -20.0f * 200.0f * 0.01f, 1e-3f);
  // Dividing by the zero length would give a NaN, which would spread into the body's momentum and
  // stay there.
  EXPECT_FALSE(isnan(flat->getRigid().angularMomentum.x));

  WheeledVehicle bare;
  EXPECT_EQ(bare.getWheelCount(), 0);
}

// ---- script methods ----------------------------------------------------------------------------

TEST_F(WheeledTest, TheScriptMethodsCheckIndexAndDatablockKind) {
  WheeledVehicleData* db = buggyData("ScriptBuggy");
  // No tires or springs are fitted, so the steering values checked next are the car's own defaults
  // and the tire found at the end came from the script call.
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50), false);
  v->assignName("ScriptCar");
  EXPECT_EQ(v->getWheel(0).steering, 1.0f) << "front wheel";
  EXPECT_EQ(v->getWheel(2).steering, 0.0f) << "rear wheel";
  struct Case {
    const char* call;
    const char* result;
    const char* warning;
  } const cases[] = {
      {"getWheelCount()", "4", nullptr},
      {"setWheelTire(4, BuggyTire)", "0",
       "setWheelTire: wheel index out of bounds, vehicle has 4 hubs"},
      {"setWheelTire(0, NoSuchTire)", "0",
       "setWheelTire: NoSuchTire datablock does not exist (or is not a tire)"},
      {"setWheelTire(0, BuggySpring)", "0",
       "setWheelTire: BuggySpring datablock does not exist (or is not a tire)"},
      {"setWheelSpring(1, BuggyTire)", "0",
       "setWheelSpring: BuggyTire datablock does not exist (or is not a spring)"},
      {"setWheelSpring(-1, BuggySpring)", "0",
       "setWheelSpring: wheel index out of bounds, vehicle has 4 hubs"},
      {"setWheelPowered(9, 1)", "0",
       "setWheelPowered: wheel index out of bounds, vehicle has 4 hubs"},
      {"setWheelSteering(4, 1)", "0",
       "setWheelSteering: wheel index out of bounds, vehicle has 4 hubs"},
      {"setWheelSteering(0, 2.5)", "1", nullptr},
      {"setWheelTire(0, BuggyTire)", "1", nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each call, so the count of 1 belongs to this call and not to an earlier case
    // with the same warning.
    sLines.clear();
    EXPECT_STREQ(Con::evaluatef("return ScriptCar.%s;", c.call), c.result) << c.call;
    if (c.warning) {
      EXPECT_EQ(printed(c.warning), 1u) << c.call;
    }
  }
  EXPECT_EQ(v->getWheel(0).steering, 1.0f) << "2.5 clamped";
  EXPECT_EQ(v->getWheel(0).tire, tire);

  // A shape without hubs rejects every index.
  WheeledVehicle* none = buggy(buggyData("HublessBuggy", "", "WheeledVehicleData", "crate"),
                               Point3F(0, 0, 50), false);
  none->assignName("HublessCar");
  sLines.clear();
  EXPECT_STREQ(Con::evaluate("return HublessCar.setWheelSteering(0, 1);"), "0");
  EXPECT_EQ(printed("setWheelSteering: wheel index out of bounds, vehicle has 0 hubs"), 1u);
}

// ---- network, frame and collision --------------------------------------------------------------

TEST_F(WheeledTest, TheWheelBlockOfTheGhostUpdate) {
  WheeledVehicleData* db = buggyData("GhostBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50), false);
  U8 buf[2048] = {};
  // Packs the base class's update alone to learn where the wheel block starts, then packs the
  // whole update into a cleared buffer. Returns the first bit of the wheel block and the end. Both
  // runs use the same connection and mask, so the base part is equally long.
  auto startOf = [&](NetConnection* con, U32 mask) {
    memset(buf, 0, sizeof(buf));
    BitStream base(buf, sizeof(buf));
    v->Vehicle::packUpdate(con, mask, &base);
    const U32 start = U32(base.getBitPosition());
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    v->packUpdate(con, mask, &out);
    return std::pair<U32, U32>(start, U32(out.getBitPosition()));
  };
  // Four wheels without tires: the flag and four cleared wheel flags.
  auto [start, end] = startOf(nullptr, WheeledVehicle::WheelMask);
  BitReader r{buf};
  r.skip(start);
  // The first bit read lands lowest, so the value 1 means the block's flag is set and the four
  // wheel flags after it are clear.
  EXPECT_EQ(r.bits(5), 1u);
  EXPECT_EQ(r.bit(), 0u);  // not controlled here
  EXPECT_EQ(r.bit(), 0u);  // braking
  EXPECT_EQ(r.bit(), 0u);  // no position
  EXPECT_EQ(r.pos, end);

  // The controlling client's update ends after the wheel block.
  GameConnection *client = nullptr, *server = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLocalPair(&client, &server));
  v->setWheelTire(0, tire);
  v->setWheelSpring(0, spring);
  server->setControlObject(v);
  // The position is asked for as well, to show that it is left out for the controlling client,
  // which moves the car itself.
  const U32 both = U32(WheeledVehicle::WheelMask) | U32(Vehicle::PositionMask);
  auto [cstart, cend] = startOf(server, both);
  BitReader c{buf};
  c.skip(cstart);
  EXPECT_EQ(c.bit(), 1u);
  EXPECT_EQ(c.bit(), 1u);  // wheel 0 set up
  // Datablock ids start at 3 and travel as the offset from that in 10 bits. A wheel that is set up
  // takes 1 + 10 + 10 + 1 + 32 = 54 bits, an empty one a single bit.
  EXPECT_EQ(c.bits(10), tire->getId() - 3);
  EXPECT_EQ(c.bits(10), spring->getId() - 3);
  EXPECT_EQ(c.bit(), 1u);      // powered, as constructed
  EXPECT_EQ(c.f32(), 1.0f);    // steering
  EXPECT_EQ(c.bits(3), 0u);    // wheels 1 to 3
  EXPECT_EQ(c.bit(), 1u);      // controlled here: the end
  EXPECT_EQ(c.pos, cend);
  client->deleteObject();

  // A client copy reads the block and gets the tire's shape instance.
  WheeledVehicle* ghost = new WheeledVehicle;
  ghost->setDataBlock(db);
  adopt(ghost);
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  v->packUpdate(nullptr, U32(WheeledVehicle::WheelMask) | U32(Vehicle::PositionMask), &out);
  BitStream in(buf, sizeof(buf));
  ghost->unpackUpdate(nullptr, &in);
  // Equal positions show that reader and writer agree on the layout, with the optional wheel and
  // position parts included.
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(ghost->getWheel(0).tire, tire);
  EXPECT_NE(ghost->getWheel(0).shapeInstance, nullptr);
  EXPECT_EQ(ghost->getWheel(1).tire, nullptr);

  // An id that names no tire: the connection's error, nothing more read.
  memset(buf, 0, sizeof(buf));
  BitStream bad(buf, sizeof(buf));
  // The cast puts a real datablock of the wrong class on the wheel, so the packet carries an id
  // that exists but is no tire. The proper tire goes back right after packing.
  v->setWheelTire(0, reinterpret_cast<WheeledVehicleTire*>(spring));  // a spring's id
  v->packUpdate(nullptr, WheeledVehicle::WheelMask, &bad);
  v->setWheelTire(0, tire);
  // The last error is shared state, so it is emptied first; otherwise text left by something
  // earlier could be mistaken for this packet's refusal.
  NetConnection::setLastError("%s", "");
  BitStream badIn(buf, sizeof(buf));
  ghost->unpackUpdate(nullptr, &badIn);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet WheeledVehicle::unpackUpdate()");
}

TEST_F(WheeledTest, SoundLevelsAndTheSteeringThread) {
  WheeledVehicleData* db = buggyData("SoundBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50));
  // The level is the argument divided over the wheels: 4 / 4 = 1 here, and 0.16 / 4 = 0.04 on the
  // next line.
  EXPECT_EQ(v->squealLevel(4.0f), 1.0f) << "every wheel slipping fully";
  EXPECT_LT(v->squealLevel(0.16f), WheeledVehicle::sMinSquealVolume) << "0.04: off";
  EXPECT_NEAR(v->engineLevel(4.0f), 0.2f, 1e-6f);
  // The engine level falls from 1 to 0.2 as the argument goes from 0 to 4, and the pitch with it
  // from 1.04 to 0.4.
  EXPECT_NEAR(WheeledVehicle::enginePitch(v->engineLevel(4.0f)), 0.4f, 1e-6f);
  EXPECT_EQ(v->engineLevel(0.0f), 1.0f);
  EXPECT_NEAR(WheeledVehicle::enginePitch(1.0f), 1.04f, 1e-6f);

  // The thread follows the steering: full left 0, ahead 0.5, full right 1.
  TSShapeInstance* si = v->getShapeInstance();
  ASSERT_NE(v->getSteeringThread(), nullptr);
  struct Case {
    F32 yaw, pos;
  } const cases[] = {{1.0f, 0.0f}, {0.0f, 0.5f}, {-1.0f, 1.0f}};
  for (const Case& c : cases) {
    Move m = NullMove;
    // A zero yaw keeps the last steering, so straight ahead would leave the car at the previous
    // case's full lock. A tiny angle gets through and moves the thread far less than the
    // tolerance.
    m.yaw = c.yaw == 0.0f ? 1e-6f : c.yaw;
    v->updateMove(&m);
    // Zero elapsed time still sets the steering thread, without playing anything else forward.
    v->advanceTime(0.0f);
    EXPECT_NEAR(si->getPos(v->getSteeringThread()), c.pos, 1e-3f) << "steering " << c.yaw;
  }
}

TEST_F(WheeledTest, EachWheelAddsABoxOfRadiusAcrossAndTwiceItAlongAndUp) {
  WheeledVehicleData* db = buggyData("BoxBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 50));
  ConcretePolyList list;
  const Box3F big(Point3F(-100, -100, -100), Point3F(100, 100, 100));
  const SphereF sphere(Point3F(0, 0, 0), 200.0f);
  ConcretePolyList body;
  // The body's own polygons, collected separately, tell how many vertices come before the wheels'
  // in the full list.
  v->ShapeBase::buildPolyList(&body, big, sphere);
  EXPECT_TRUE(v->buildPolyList(&list, big, sphere));
  ASSERT_EQ(list.mVertexList.size(), body.mVertexList.size() + 4 * 8);
  // Wheel 0 hangs at full travel below its hub: (-1, 1.3, 0.4 - 0.5) above (0, 0, 50).
  Box3F wheel0;
  // Starts inside out, so the first vertex sets both corners.
  wheel0.min.set(1e9f, 1e9f, 1e9f);
  wheel0.max.set(-1e9f, -1e9f, -1e9f);
  // The wheel boxes follow the body in wheel order with eight corners each, so these eight belong
  // to wheel 0.
  for (U32 i = body.mVertexList.size(); i < body.mVertexList.size() + 8; i++) {
    wheel0.min.setMin(list.mVertexList[i]);
    wheel0.max.setMax(list.mVertexList[i]);
  }
  EXPECT_NEAR(wheel0.len_x(), 0.4f, 1e-4f);
  EXPECT_NEAR(wheel0.len_y(), 0.8f, 1e-4f);
  EXPECT_NEAR(wheel0.len_z(), 0.8f, 1e-4f);
  const Point3F centre = (wheel0.min + wheel0.max) * 0.5f;
  EXPECT_NEAR((centre - Point3F(-1, 1.3f, 49.9f)).len(), 0.0f, 1e-4f);
}

TEST_F(WheeledTest, TheObjectShadowsReadTheWheelRecords) {
  wheeledVehicleInstallShadowHooks();
  WheeledVehicle* v = buggy(buggyData("ShadowBuggy"), Point3F(3, 4, 50));
  Move m = NullMove;
  m.yaw = 0.5f;
  v->updateMove(&m);
  EXPECT_EQ(WheeledShadowHooks::wheelCount(v), 4);
  // The -1 tells an object without wheel records from a wheeled vehicle that has 0 hubs.
  EXPECT_EQ(WheeledShadowHooks::wheelCount(ground()), -1) << "no wheeled vehicle";
  EXPECT_EQ(WheeledShadowHooks::gTable->steering(v), 0.5f);
  v->getWheel(1).spinPosition = 0.25f;
  v->getWheel(1).extension = 0.5f;
  WheeledShadowHooks::Wheel w;
  ASSERT_TRUE(WheeledShadowHooks::gTable->wheel(v, 1, &w));
  EXPECT_EQ(w.hardPoint, Point3F(1, 1.3f, 0.4f));
  EXPECT_EQ(w.springLength, 0.5f);
  EXPECT_EQ(w.extension, 0.5f);
  EXPECT_EQ(w.spin, 0.25f);
  EXPECT_EQ(w.steering, 1.0f);
  EXPECT_FALSE(WheeledShadowHooks::gTable->wheel(v, 4, &w));
  // The shadow places the tire where the drawing does.
  ASSERT_TRUE(WheeledShadowHooks::gTable->wheel(v, 1, &w));
  const MatrixF shadow = qvTireTransform(v->getRenderTransform(), w, 0.5f);
  MatrixF drawn = v->getRenderTransform();
  // The vehicle's transform comes first and the tire's, which is relative to the car, is applied
  // within it. In the other order the offset would not turn with the car.
  drawn.mul(v->tireTransform(v->getWheel(1)));
  for (S32 i = 0; i < 16; i++)
    EXPECT_NEAR(shadow[i], drawn[i], 1e-5f);
  // Hub (1, 1.3, 0.4) on a car at (3, 4, 50), lowered by half of the 0.5 spring: z = 50 + 0.4 -
  // 0.25 = 50.15. Extension is thus a fraction of the length, not a distance.
  EXPECT_NEAR((shadow.getPosition() - Point3F(4, 5.3f, 50.15f)).len(), 0.0f, 1e-4f);
  // The hook table is global, so it is taken out again and later tests start without it.
  WheeledShadowHooks::install(nullptr);
}

// ---- driving -----------------------------------------------------------------------------------

TEST_F(WheeledTest, ABuggySettlesOnItsSpringsDrivesForwardAndBrakesToAStop) {
  ground();
  WheeledVehicleData* db = buggyData("RoadBuggy");
  WheeledVehicle* v = buggy(db, Point3F(0, 0, 1.0f));
  // Adding 0.5 rounds to the nearest whole number; with a tick of 0.008 s that is 125 ticks, where
  // plain truncation could give 124.
  const U32 perSecond = U32(1.0f / rigidSim::kTickSec + 0.5f);
  const Move idle = move(0);
  ticks(v, 2 * perSecond, &idle);
  EXPECT_LT(mFabs(v->getVelocity().z), 0.01f);
  const F32 height = v->getPosition().z;
  EXPECT_GT(height, 0.0f);
  EXPECT_LT(height, 0.5f) << "within the spring travel";

  const Move drive = move(1);
  ticks(v, 3 * perSecond, &drive);
  const F32 speed = v->getVelocity().len();
  EXPECT_GT(v->getPosition().y, 1.0f) << "forward";
  EXPECT_GT(speed, 1.0f);
  // Engine torque fades to nothing at the speed limit, so driving on the flat should stay below
  // it.
  EXPECT_LT(speed, db->maxWheelSpeed);

  // The throttle stays full, so this also shows that braking cuts the drive instead of fighting
  // it.
  const Move brake = move(1, true);
  ticks(v, 3 * perSecond, &brake);
  EXPECT_LT(v->getVelocity().len(), 0.1f);
}

// Drag past what one step can take away (400 on 200 mass units: the angular damping alone takes
// 400 x the step of the spin each step) stops the motion instead of reversing it ever harder.
TEST_F(WheeledTest, AHugeDragStopsTheBuggyInsteadOfBlowingUp) {
  ground();
  WheeledVehicle* v = buggy(buggyData("DraggedBuggy", "drag = 400;"), Point3F(0, 0, 1.0f));
  // 2000 on a mass of 200 is 10 units a second sideways. With a step of 0.008 s the drag would
  // take 400 * 0.008 = 3.2 times the spin, leaving -2.2 times as much, and that would grow with
  // each step if it were not limited.
  v->getRigid().linearMomentum.set(2000, 0, 0);
  v->getRigid().angularMomentum.set(0, 0, 500);
  v->getRigid().updateVelocity();
  const Move drive = move(1);
  ticks(v, U32(2.0f / rigidSim::kTickSec), &drive);
  const Point3F p = v->getPosition();
  // Checked before the limits below, so that a blow-up is reported with the position it reached.
  ASSERT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
  EXPECT_LT(v->getRigid().angularMomentum.len(), 500.0f);
  EXPECT_LT(v->getVelocity().len(), 10.0f);
}

TEST_F(WheeledTest, ADRUVVehicleDiffersOnlyByBit0x80) {
  WheeledVehicleData* db = buggyData("DruvBuggy", "", "DRUVVehicleData");
  ASSERT_NE(dynamic_cast<DRUVVehicleData*>(db), nullptr);
  DRUVVehicle* druv = new DRUVVehicle;
  buggy(db, Point3F(0, 0, 50), false, 0.0f, druv);
  WheeledVehicle plain;
  EXPECT_EQ(druv->getCollisionMask(), 0x0103608Cu);
  // The exclusive or leaves just the bits that differ. Since 0x80 is set in the DRUV mask above,
  // the plain vehicle's mask is 0x0103600C.
  EXPECT_EQ(druv->getCollisionMask() ^ plain.getCollisionMask(), 0x80u);
  druv->assignName("DruvCar");
  // The method is defined for the wheeled vehicle, so this shows that the derived class inherits
  // it in script as well.
  EXPECT_STREQ(Con::evaluate("return DruvCar.getWheelCount();"), "4");
  EXPECT_STREQ(druv->getClassName(), "DRUVVehicle");
}

}  // namespace

namespace {

// Writes the fuzz targets' wheeled vehicle seeds (tests/fuzz/corpus: game_ghost with the ghost
// driver's classes 23 and 24 and its tire, spring, wheeled and DRUV datablocks, ids 21 to 24 after
// the driver's eighteen others; game_datablock with selectors 6 to 9). Run by hand from the
// checkout: test_game_vehicles --gtest_also_run_disabled_tests --gtest_filter=*WheeledSeeds*
TEST_F(WheeledTest, DISABLED_WriteWheeledSeeds) {
  // Frees the datablock ids so that numbering starts over at 3. The fixture's tire and spring go
  // too, so both members are looked up again below before buggy mounts them.
  SimDataBlock::deleteAll();
  // Eighteen fillers take ids 3 to 20, so the tire gets 21. The order of creation from here on
  // decides the ids written into the seeds, which the assertions confirm.
  for (int i = 0; i < 18; i++)
    Con::evaluatef("datablock GameBaseData(SeedFiller%d) { category = \"\"; };", i);
  Con::evaluate("datablock WheeledVehicleTire(SeedTire) { radius = 0.4; };"
                "datablock WheeledVehicleSpring(SeedSpring) { length = 0.5; };");
  Sim::findObject("SeedTire", tire);
  Sim::findObject("SeedSpring", spring);
  ASSERT_EQ(tire->getId(), 21u);
  ASSERT_EQ(spring->getId(), 22u);
  WheeledVehicleData* db = buggyData("SeedWheeled", "mass = 1;");
  WheeledVehicleData* druvDb = buggyData("SeedDruv", "mass = 1;", "DRUVVehicleData");
  ASSERT_EQ(db->getId(), 23u);
  ASSERT_EQ(druvDb->getId(), 24u);
  WheeledVehicle* v = buggy(db, Point3F(1, 2, 3));
  DRUVVehicle* druv = new DRUVVehicle;
  buggy(druvDb, Point3F(4, 5, 6), true, 0.0f, druv);
  // One tick with throttle and brake, so the seeds hold a vehicle that has been driven and not
  // just its constructed state.
  const Move m = move(1, true);
  v->processTick(&m);
  druv->processTick(&m);
  // A wheel whose tire id names the spring: the reader's refusal.
  WheeledVehicle* bad = buggy(db, Point3F(7, 8, 9));
  bad->setWheelTire(1, reinterpret_cast<WheeledVehicleTire*>(spring));

  const U32 all = 0xFFFFFFFFu & ~U32(ShapeBase::NoWarpMask | ShapeBase::NameMask |
                                     ShapeBase::SkinMask | ShapeBase::MountedMask);
  const std::string corpus = std::string(KALVO_SOURCE_DIR) + "/tests/fuzz/corpus/";
  // The writers capture by reference and use the vehicles, the mask and the datablocks above, so
  // those must stay alive until writeFuzzSeeds has run.
  const FuzzSeed seeds[] = {
      {"game_ghost/wheeled_vehicle", 23, [&](BitStream* o) { v->packUpdate(nullptr, all, o); }},
      {"game_ghost/wheeled_vehicle_no_position", 23,
       [&](BitStream* o) { v->packUpdate(nullptr, all & ~U32(Vehicle::PositionMask), o); }},
      {"game_ghost/wheeled_vehicle_bad_tire", 23,
       [&](BitStream* o) { bad->packUpdate(nullptr, all, o); }},
      {"game_ghost/druv_vehicle", 24, [&](BitStream* o) { druv->packUpdate(nullptr, all, o); }},
      {"game_datablock/tire", 6, [&](BitStream* o) { tire->packData(o); }},
      {"game_datablock/spring", 7, [&](BitStream* o) { spring->packData(o); }},
      {"game_datablock/wheeled_vehicle", 8, [&](BitStream* o) { db->packData(o); }},
      {"game_datablock/druv_vehicle", 9, [&](BitStream* o) { druvDb->packData(o); }},
  };
  writeFuzzSeeds(corpus, seeds, 2048);
}

}  // namespace
