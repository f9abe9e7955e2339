// The vehicle datablock's preload repairs and refusals, and the test vehicle on the demo ground:
// bounces, rest, sub-steps, impact passes and resting contacts, vehicle blockers, triggers and
// a deletion inside the tick, moves, steering and the jet.
#include <math.h>

#include "game/mission/missionVolume.h"
#include "game/mission/trigger.h"
#include "game/player/player.h"
#include "vehicleTestWorld.h"

ShapeDiscFolder* VehicleTest::sDisc = nullptr;
std::vector<std::string> VehicleTest::sLines;

namespace {

TEST_F(VehicleTest, PreloadClampsTheSubStepsAndTheDamageAreasAndRefusesBadMasses) {
  struct Case {
    const char* fields;
    bool loads;
    S32 integration;
    F32 areas;
    const char* message;  // a line that must appear, or null for none at all
  } const cases[] = {
      {"integration = 1;", true, 1, 0, nullptr},
      {"integration = 0;", true, 0, 0, nullptr},
      {"integration = -3;", true, 0, 0, "integration -3 out of range 0..32, set to 0"},
      {"integration = 40;", true, 32, 0, "integration 40 out of range 0..32, set to 32"},
      {"numDmgEmitterAreas = 5;", true, 1, 2, "numDmgEmitterAreas 5 out of range 0..2, set to 2"},
      {"mass = 0;", false, 0, 0, "mass must be a positive number, got 0"},
      {"mass = -2;", false, 0, 0, "mass must be a positive number, got -2"},
      {"mass = \"nan\";", false, 0, 0, "mass must be a positive number"},
  };
  int i = 0;
  for (const Case& c : cases) {
    sLines.clear();
    const std::string name = "Clamp" + std::to_string(i++);
    TestVehicleData* db = vehicleData(name.c_str(), c.fields);
    EXPECT_EQ(db != nullptr, c.loads) << c.fields;
    if (db) {
      EXPECT_EQ(db->integration, c.integration) << c.fields;
      EXPECT_EQ(db->numDmgEmitterAreas, c.areas) << c.fields;
    }
    if (c.message)
      EXPECT_EQ(printed(c.message), 1u) << c.fields;
    else
      EXPECT_TRUE(sLines.empty()) << c.fields << ": " << sLines.front();
  }
}

TEST_F(VehicleTest, ABadEmitterIdOnTheClientIsReportedInHexAndStillPreloads) {
  TestVehicleData* db = vehicleData("DustData");
  ASSERT_NE(db, nullptr);
  char error[256] = "";
  db->dustEmitterId = 0x3F5;
  db->damageEmitterIds[1] = 0x3F6;
  EXPECT_TRUE(db->preload(false, error, sizeof(error)));
  EXPECT_EQ(db->dustEmitter, nullptr);
  EXPECT_EQ(printed("VehicleData::preload Invalid packet, bad datablockId(dustEmitter): 0x3f5"), 1u);
  EXPECT_EQ(printed("VehicleData::preload Invalid packet, bad datablockId(damageEmitter): 0x3f6"),
            1u);
}

TEST_F(VehicleTest, ADroppedVehicleBouncesWithItsRestitutionAndRestsOnTheEleventhQualifyingStep) {
  ground();
  TestVehicleData* db = vehicleData("DropData", "bodyRestitution = 0.5; bodyFriction = 0.5;"
                                                "mass = 10; minImpactSpeed = 1000;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 3));
  // Free fall until the first impact.
  F32 before = 0;
  U32 tick = 0;
  for (; tick < 200 && v->getVelocity().z <= 0; tick++) {
    before = v->getVelocity().z;
    v->processTick(nullptr);
  }
  ASSERT_LT(tick, 200u) << "never hit the ground";
  EXPECT_NEAR(before, -20.0f * 0.008f * F32(tick - 1), 0.01f);
  // The bounce reverses the normal speed to about half (gravity's share of the step aside).
  EXPECT_NEAR(v->getVelocity().z, -0.5f * before, 0.15f * -before);
  EXPECT_GT(v->getPosition().z, -0.1f);

  // It settles; the rest comes on the step the count passes 10.
  const Rigid& body = v->getRigid();
  S32 lastCount = 0;
  for (tick = 0; tick < 2000 && !body.atRest; tick++) {
    lastCount = v->getRestCount();
    v->processTick(nullptr);
  }
  ASSERT_TRUE(body.atRest) << "no rest after 2000 ticks";
  EXPECT_EQ(v->getRestCount(), 11);
  EXPECT_EQ(lastCount, 10);
  EXPECT_NEAR(v->getPosition().z, 0.0f, 0.1f);
  EXPECT_EQ(v->getVelocity(), Point3F(0, 0, 0));
  // A resting body is neither collided nor integrated.
  const Point3F rest = v->getPosition();
  ticks(v, 20);
  EXPECT_EQ(v->getPosition(), rest);
}

TEST_F(VehicleTest, SubStepsSplitTheTickAndShareOneWorkingSetBuild) {
  struct Case {
    const char* fields;
    U32 steps;
  } const cases[] = {{"integration = 1;", 1}, {"integration = 2;", 2}, {"integration = 0;", 0},
                     {"integration = 5;", 5}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "Steps" + std::to_string(i++);
    TestVehicleData* db = vehicleData(name.c_str(), c.fields);
    ASSERT_NE(db, nullptr);
    TestVehicle* v = vehicle(db, Point3F(F32(i) * 10, 0, 50));
    const U32 builds = Vehicle::sWorkingSetBuilds, steps = Vehicle::sSubSteps;
    v->processTick(nullptr);
    EXPECT_EQ(Vehicle::sWorkingSetBuilds - builds, 1u) << c.fields;
    EXPECT_EQ(Vehicle::sSubSteps - steps, c.steps) << c.fields;
    ASSERT_EQ(v->stepCount, c.steps) << c.fields;
    for (U32 s = 0; s < c.steps; s++)
      EXPECT_EQ(v->stepLengths[s], 0.008f / F32(c.steps)) << c.fields;
    // Gravity acted for the whole tick whatever the split (none without sub-steps).
    EXPECT_NEAR(v->getVelocity().z, c.steps ? -0.16f : 0.0f, 1e-5f) << c.fields;
  }
}

TEST_F(VehicleTest, ContactResponseByNormalSpeed) {
  TestVehicleData* db = vehicleData("ContactData", "contactTol = 0.1; collisionTol = 0.1;"
                                                   "bodyRestitution = 0;");
  ASSERT_NE(db, nullptr);
  // One contact under the centre of mass, 0.05 away, the body moving along z at vz.
  struct Case {
    F32 vz;
    bool impact;      // an impact impulse
    bool unchanged;   // no response at all
  } const cases[] = {{-0.1f, false, true},  // exactly -contactTol: neither impact nor contact
                     {-0.5f, true, false},
                     {-0.05f, false, false},  // resting contact: the spring pushes out
                     {0.1f, false, true}};    // exactly +contactTol: separating
  for (const Case& c : cases) {
    TestVehicle* v = vehicle(db, Point3F(0, 0, 100));
    Rigid& body = v->getRigid();
    body.linearMomentum.set(0, 0, c.vz * body.mass);
    body.updateVelocity();
    CollisionList list;
    list.count = 1;
    list.collision[0].point = body.worldCenterOfMass - Point3F(0, 0, 1);
    list.collision[0].normal.set(0, 0, 1);
    list.collision[0].distance = 0.05f;
    const Point3F before = body.linearMomentum;
    EXPECT_EQ(v->respond(list, 0.008f), c.impact) << "vz " << c.vz;
    if (c.unchanged)
      EXPECT_EQ(body.linearMomentum, before) << "vz " << c.vz;
    else
      EXPECT_GT(body.linearMomentum.z, before.z) << "vz " << c.vz;
    v->deleteObject();
  }
}

TEST_F(VehicleTest, ImpactPassesEndOnOpposingContactsWithAZeroTolerance) {
  TestVehicleData* db = vehicleData("PassData", "contactTol = 0; bodyRestitution = 1;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 100));
  Rigid& body = v->getRigid();
  body.linearMomentum.set(0, 0, -2);
  body.updateVelocity();
  // Two walls facing each other at the same point: each impact makes the other approach.
  CollisionList list;
  list.count = 2;
  for (S32 i = 0; i < 2; i++) {
    list.collision[i].point = body.worldCenterOfMass;
    list.collision[i].normal.set(0, 0, i == 0 ? 1.0f : -1.0f);
    list.collision[i].distance = 0;
  }
  EXPECT_TRUE(v->respond(list, 0.008f));  // returns: the passes are bounded
  EXPECT_TRUE(isfinite(body.linearMomentum.z));
}

TEST_F(VehicleTest, ABlockerStopsVehiclesWhoseMaskHasItsBitOnly) {
  blocker(Point3F(0, 0, -2), "10 10 2");
  TestVehicleData* db = vehicleData("BlockData", "bodyRestitution = 0.2;");
  ASSERT_NE(db, nullptr);
  TestVehicle* stopped = vehicle(db, Point3F(0, 0, 2));
  TestVehicle* passing = vehicle(db, Point3F(5, 5, 2));
  passing->setDataField(StringTable->insert("collisionMask"), nullptr,
                        std::to_string(TestVehicle::kDefaultMask & ~VehicleBlockerObjectType).c_str());
  ticks(stopped, 300);
  ticks(passing, 300);
  EXPECT_NEAR(stopped->getPosition().z, 0.0f, 0.1f);
  EXPECT_LT(passing->getPosition().z, -5.0f);
}

TEST_F(VehicleTest, ATriggerReportsTheVehicleAndADeletionInItsCallbackEndsTheTick) {
  ground();
  Con::evaluate("datablock TriggerData(VehicleTrigger) { tickPeriodMS = 100; };"
                "function VehicleTrigger::onEnterTrigger(%db, %trigger, %obj) {"
                "  $entered = $entered + 1; if ($deleteIt) %obj.delete(); }");
  Con::setIntVariable("$entered", 0);
  Con::setIntVariable("$deleteIt", 0);
  Trigger* t = new Trigger;
  t->setDataField(StringTable->insert("dataBlock"), nullptr, "VehicleTrigger");
  Polyhedron poly;
  ASSERT_TRUE(MissionVolume::parse("-5 5 0 10 0 0 0 -10 0 0 0 10", &poly));
  t->setTriggerPolyhedron(poly);
  MatrixF m(true);
  t->setTransform(m);
  ASSERT_TRUE(t->registerObject());
  Sim::getRootGroup()->addObject(t);

  TestVehicleData* db = vehicleData("TriggerData");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 1));
  ticks(v, 3);
  EXPECT_EQ(Con::getIntVariable("$entered"), 1);

  Con::setIntVariable("$deleteIt", 1);
  TestVehicle* doomed = vehicle(db, Point3F(2, 2, 1));
  const SimObjectId id = SimObjectId(doomed->getId());
  EXPECT_FALSE(doomed->runTick(nullptr));
  EXPECT_EQ(Sim::findObject(SimObjectId(id)), nullptr);
  EXPECT_EQ(Con::getIntVariable("$entered"), 2);
}

// Nothing pushes a player: a vehicle that collides with players lands on one's box (2.3 high)
// and stops there, and the player stays where it stood.
TEST_F(VehicleTest, AVehicleStopsOnAPlayerWithoutPushingIt) {
  ground();
  Con::evaluate("datablock PlayerData(PushedPlayer) { shapeFile = \"base/world/player.dts\"; };");
  PlayerData* pd = nullptr;
  ASSERT_TRUE(Sim::findObject("PushedPlayer", pd));
  Player* p = new Player;
  p->setDataBlock(pd);
  MatrixF at(true);
  at.setColumn(3, Point3F(0, 0, 0));
  p->setTransform(at);
  adopt(p);
  TestVehicleData* db = vehicleData("OnPlayer", "bodyRestitution = 0.1;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 4));
  v->setDataField(StringTable->insert("collisionMask"), nullptr,
                  std::to_string(TestVehicle::kDefaultMask | PlayerObjectType).c_str());
  const Point3F stood = p->getPosition();
  ticks(v, 100);
  EXPECT_EQ(p->getPosition(), stood);
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0));
  EXPECT_NEAR(v->getPosition().z, 2.3f, 0.15f) << "the vehicle stands on the player's box";
}

TEST_F(VehicleTest, MovesSteerThrottleAndJet) {
  TestVehicleData* db = vehicleData("MoveData", "maxSteeringAngle = 0.5; maxEnergy = 10;"
                                                "jetEnergyDrain = 0.8; minJetEnergy = 1;"
                                                "integration = 0;");
  ASSERT_NE(db, nullptr);
  TestVehicle* v = vehicle(db, Point3F(0, 0, 50));
  Move m = NullMove;
  m.yaw = 2.0f;
  m.pitch = -0.25f;
  m.y = 0.75f;
  v->processTick(&m);
  EXPECT_EQ(v->getSteering().x, 0.5f);  // clamped
  EXPECT_EQ(v->getSteering().y, -0.25f);
  EXPECT_EQ(v->getThrottle(), 0.75f);
  // Zero angles keep the last steering; only the null move itself centres it.
  Move still = NullMove;
  v->processTick(&still);
  EXPECT_EQ(v->getSteering().x, 0.5f);
  v->processTick(nullptr);  // the server's null move
  EXPECT_EQ(v->getSteering(), Point2F(0, 0));

  // The jet: energy below the drain switches it off in the same tick, at zero energy.
  v->setEnergyLevel(1.3f);
  Move jet = NullMove;
  jet.trigger[3] = true;
  v->processTick(&jet);
  EXPECT_TRUE(v->isJetting());
  EXPECT_NEAR(v->getEnergyLevel(), 0.5f, 1e-6f);
  v->processTick(&jet);
  EXPECT_FALSE(v->isJetting());
  EXPECT_EQ(v->getEnergyLevel(), 0.0f);
  v->processTick(&jet);  // below minJetEnergy: stays off
  EXPECT_FALSE(v->isJetting());

  // disableMove keeps the throttle.
  v->processTick(&m);
  v->setDataField(StringTable->insert("disableMove"), nullptr, "1");
  Move fast = NullMove;
  fast.y = 1.0f;
  v->processTick(&fast);
  EXPECT_EQ(v->getThrottle(), 0.75f);

  // A server AI that answers replaces the connection's move.
  v->aiDrives = true;
  v->aiMove = NullMove;
  v->aiMove.yaw = 0.125f;
  Move ignored = NullMove;
  ignored.yaw = -0.4f;
  v->processTick(&ignored);
  EXPECT_EQ(v->getSteering().x, 0.125f);
}

}  // namespace
