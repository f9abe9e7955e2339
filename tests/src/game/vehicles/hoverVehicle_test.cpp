// The hover vehicle on the demo crate's box over the demo ground: the datablock's repairs, the
// stabilizer length and contact rules, the stabilizer, brake and steering forces of one force
// step, the move's thrust direction, and the ghost update and datablock packet as bits.
#include <math.h>
#include <string.h>

#include "core/bitStream.h"
#include "game/items/item.h"
#include "game/objects/effectData.h"
#include "game/vehicles/hoverVehicle.h"
#include "terrain/waterBlock.h"
#include "../bitReader.h"
#include "vehicleTestWorld.h"

namespace {

// The demo ground under the terrain bit: the stabilizers see terrain, interiors and water only.
class TerrainLikeGround : public TSStatic {
public:
  TerrainLikeGround() { mTypeMask |= TerrainObjectType; }
};

class HoverTest : public VehicleTest {
protected:
  static HoverVehicleData* hoverData(const char* name, const char* fields = "") {
    Con::evaluatef("datablock HoverVehicleData(%s) { shapeFile = \"base/world/crate.dts\"; %s };",
                   name, fields);
    HoverVehicleData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A registered hover vehicle whose origin is at pos (the crate's box: x and y -1..1, z 0..2,
  // so its stabilizer points are 1 above the origin, 1 ahead and 1 behind).
  static HoverVehicle* hover(HoverVehicleData* db, const Point3F& pos) {
    HoverVehicle* v = new HoverVehicle;
    v->setDataBlock(db);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    v->setTransform(mat);
    adopt(v);
    return v;
  }
  static void terrainGround() {
    TSStatic* obj = new TerrainLikeGround;
    obj->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
    ASSERT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
  }
  U8 buf[2048];
};

TEST_F(HoverTest, PreloadRaisesTheDragAndDerivesTheTopThrustSpeed) {
  struct Case {
    const char* fields;
    F32 drag;
    bool warns;
    F32 maxThrustSpeed;
  } const cases[] = {
      {"", 0.01f, true, 0.0f},  // the defaults
      {"dragForce = 0.01; mainThrustForce = 1;", 0.01f, true, 100.0f},
      {"dragForce = 0.5; mainThrustForce = 30; strafeThrustForce = 20;", 0.5f, false, 100.0f},
  };
  int i = 0;
  for (const Case& c : cases) {
    sLines.clear();
    const std::string name = "HoverDrag" + std::to_string(i++);
    HoverVehicleData* db = hoverData(name.c_str(), c.fields);
    ASSERT_NE(db, nullptr) << c.fields;
    EXPECT_EQ(db->dragForce, c.drag) << c.fields;
    EXPECT_EQ(printed("HoverVehicleData::preload: dragForce must be at least 0.01"),
              c.warns ? 1u : 0u)
        << c.fields;
    EXPECT_FLOAT_EQ(db->maxThrustSpeed, c.maxThrustSpeed) << c.fields;
  }
  sLines.clear();
  HoverVehicleData* db = hoverData("HoverClamp", "dragForce = 1; vertFactor = 3;"
                                   "floatingThrustFactor = -1; massCenter = \"1 2 3\";");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->vertFactor, 1.0f);
  EXPECT_EQ(db->floatingThrustFactor, 0.0f);
  EXPECT_EQ(db->massCenter, Point3F(0, 0, 0));
  EXPECT_EQ(printed("HoverVehicleData::preload: vert factor must be [0, 1]"), 1u);
  EXPECT_EQ(printed("HoverVehicleData::preload: floatingThrustFactor must be [0, 1]"), 1u);
  // The crate has no jet nozzles.
  for (S32 node : db->jetNode)
    EXPECT_EQ(node, -1);
}

TEST_F(HoverTest, TheStabilizersGrowWithSpeedAndAThrustlessBlockKeepsTheRestLength) {
  HoverVehicleData* db = hoverData("HoverStab", "dragForce = 1; mainThrustForce = 40;");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db->maxThrustSpeed, 40.0f);
  EXPECT_FLOAT_EQ(db->stabilizerLength(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(db->stabilizerLength(20.0f), 1.25f);
  EXPECT_FLOAT_EQ(db->stabilizerLength(40.0f), 2.0f);
  EXPECT_FLOAT_EQ(db->stabilizerLength(90.0f), 2.0f);
  EXPECT_FLOAT_EQ(db->engineGain(0.0f), 0.25f);
  EXPECT_FLOAT_EQ(db->engineGain(40.0f), 1.0f);
  // No thrust at all: 0 / 0 is taken as the rest length and the idle gain.
  HoverVehicleData* idle = hoverData("HoverIdle");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->stabilizerLength(0.0f), 0.5f);
  EXPECT_EQ(idle->stabilizerLength(7.0f), 0.5f);
  EXPECT_EQ(idle->engineGain(0.0f), 0.25f);
}

TEST_F(HoverTest, ContactCompressionAndNormalFactorAlongTheRay) {
  struct Case {
    F32 t, compression, factor;
  } const cases[] = {{0.0f, 2.0f, 1.0f}, {0.25f, 1.0f, 1.0f}, {0.5f, 0.0f, 1.0f},
                     {0.75f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    F32 compression, factor;
    HoverVehicle::stabilizerContact(c.t, 2.0f, &compression, &factor);
    EXPECT_FLOAT_EQ(compression, c.compression) << "t " << c.t;
    EXPECT_FLOAT_EQ(factor, c.factor) << "t " << c.t;
  }
}

TEST_F(HoverTest, OverTheGroundTheStabilizersSpringAndAwayFromItTheVehicleFloats) {
  ground();  // static shapes are no ground to a stabilizer
  HoverVehicle* none = hover(hoverData("HoverNoGround", "mass = 2; drag = 0;"), Point3F(5, 5, -0.75f));
  none->updateForces(0.008f);
  EXPECT_TRUE(none->isFloating());
  terrainGround();
  HoverVehicleData* db = hoverData("HoverGround", "mass = 2; drag = 0;");
  ASSERT_NE(db, nullptr);
  // Stabilizers of 0.5, rays of 1. Ground a quarter down the rays: compressed by 0.25 each.
  HoverVehicle* v = hover(db, Point3F(0, 0, -0.75f));
  v->updateForces(0.008f);
  EXPECT_FALSE(v->isFloating());
  EXPECT_FALSE(v->getRigid().atRest);
  EXPECT_NEAR(v->getRigid().force.z, 2 * 30 * 0.25f - 20 * 2, 1e-4f);
  EXPECT_NEAR(v->getRigid().torque.len(), 0.0f, 1e-5f);  // level on level ground
  // Ground three quarters down: nothing compressed, but the ray hit (no free fall).
  HoverVehicle* w = hover(db, Point3F(10, 0, -0.25f));
  w->updateForces(0.008f);
  EXPECT_TRUE(w->isFloating());
  EXPECT_NEAR(w->getRigid().force.z, -40.0f, 1e-4f);
  // High above: free fall, gravity scaled by floatingGravMag.
  HoverVehicleData* light = hoverData("HoverLight", "mass = 2; floatingGravMag = 0.5; drag = 0;");
  HoverVehicle* air = hover(light, Point3F(-10, 0, 50));
  air->updateForces(0.008f);
  EXPECT_TRUE(air->isFloating());
  EXPECT_NEAR(air->getRigid().force.z, -20.0f, 1e-4f);
}

TEST_F(HoverTest, AStabilizerUnderWaterIsFullyCompressedButTouchesNothing) {
  WaterBlock* water = new WaterBlock;
  water->setDataField(StringTable->insert("position"), nullptr, "-1024 -1024 0");
  water->setDataField(StringTable->insert("scale"), nullptr, "2048 2048 100");
  adopt(water);
  WaterBlock::installShapeHooks();
  HoverVehicleData* db = hoverData("HoverWet", "mass = 2; floatingGravMag = 0.5; drag = 0;");
  ASSERT_NE(db, nullptr);
  // Deep inside the block: both rays end in water without meeting its faces.
  HoverVehicle* v = hover(db, Point3F(0, 0, 50));
  v->getRigid().orientation.set(AngAxisF(Point3F(1, 0, 0), 0.3f));  // tilted
  v->updateForces(0.008f);
  WaterHooks::install(nullptr);
  EXPECT_FALSE(v->isFloating());
  // Two stabilizers compressed by their full 0.5; gravity at the free-fall share.
  const F32 lift = 2 * 30 * 0.5f;
  const F32 buoyancy = v->getBuoyancy() * 20 * 2;
  Point3F up(0, 0, 1);
  MatrixF mat;
  v->getRigid().getTransform(&mat);
  mat.getColumn(2, &up);
  EXPECT_NEAR(v->getRigid().force.z, lift * up.z - 20.0f + buoyancy, 1e-3f);
  // No contact: the restoring torque (10, not the ground's 30) turns it upright about x.
  EXPECT_NEAR(fabsf(v->getRigid().torque.x), 10.0f * sinf(0.3f), 1e-3f);
}

TEST_F(HoverTest, TheCoastingBrakeActsOnlyWithABrakingForce) {
  struct Case {
    const char* fields;
    F32 brake;
  } const cases[] = {{"brakingActivationSpeed = 10;", 0.0f},
                     {"brakingActivationSpeed = 10; brakingForce = 6;", 6.0f},
                     {"brakingActivationSpeed = 1; brakingForce = 6;", 0.0f}};  // too fast
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "HoverBrake" + std::to_string(i++);
    HoverVehicleData* db = hoverData(name.c_str(), (std::string(c.fields) + "drag = 0;").c_str());
    ASSERT_NE(db, nullptr);
    HoverVehicle* v = hover(db, Point3F(F32(i) * 10, 0, 50));
    v->getRigid().linearVelocity.set(3, 0, 0);
    v->updateForces(0.008f);
    // Floating: horizontal drag 0.01 x 0.25 of the speed.
    EXPECT_NEAR(v->getRigid().force.x, -3 * 0.01f * 0.25f - c.brake, 1e-5f) << c.fields;
  }
}

TEST_F(HoverTest, SteeringYawsAndRollsWithTheDefaultForces) {
  HoverVehicleData* db = hoverData("HoverSteer");
  ASSERT_NE(db, nullptr);
  HoverVehicle* v = hover(db, Point3F(0, 0, 50));
  Move m = NullMove;
  m.yaw = 0.2f;
  v->updateMove(&m);
  v->updateForces(0.008f);
  const Point3F& t = v->getRigid().torque;
  EXPECT_NEAR(t.z, -0.2f * 25.0f, 1e-5f);  // yaw
  EXPECT_NEAR(t.y, 0.2f * 2.5f, 1e-5f);    // roll into the turn
  EXPECT_NEAR(t.x, 0.0f, 1e-6f);
}

TEST_F(HoverTest, TheThrustDirectionFollowsTheMoveAndTravelsInThreeBits) {
  HoverVehicleData* db = hoverData("HoverDir");
  ASSERT_NE(db, nullptr);
  HoverVehicle* v = hover(db, Point3F(0, 0, 50));
  EXPECT_EQ(v->getThrustDirection(), HoverVehicle::ThrustForward);  // before any move
  EXPECT_EQ(v->getThrustLevel(), 0.0f);
  EXPECT_EQ(v->getJetSequence(0), -1);
  struct Case {
    F32 x, y;
    S32 direction;
  } const cases[] = {{0, 1, 0}, {0, -0.5f, 1}, {1, 0, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    Move m = NullMove;
    m.x = c.x;
    m.y = c.y;
    v->updateMove(&m);
    EXPECT_EQ(v->getThrustDirection(), c.direction) << c.x << " " << c.y;
    memset(buf, 0, sizeof(buf));
    BitStream base(buf, sizeof(buf));
    v->Vehicle::packUpdate(nullptr, 0, &base);
    const U32 start = U32(base.getBitPosition());
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    v->packUpdate(nullptr, 0, &out);
    ASSERT_EQ(U32(out.getBitPosition()), start + 3);
    BitReader r{buf};
    r.skip(start);
    EXPECT_EQ(r.bits(3), U32(c.direction));
  }
}

TEST_F(HoverTest, TheDatablockPacketAsBits) {
  HoverVehicleData* db = hoverData("HoverPacket", "dragForce = 0.5; mainThrustForce = 3;"
                                   "dustTrailOffset = \"1 2 3\"; brakingForce = 4;");
  ASSERT_NE(db, nullptr);
  U32 end = 0;
  BitReader r = readDataPastBase<VehicleData>(db, buf, sizeof(buf), &end);
  const F32 head[] = {0.5f, 0.25f, 0.15f, 3, 0, 0, 1, 0.5f, 2, 30, 10,
                      10,   30,    10,    25, 2.5f, 2.5f, 1, 2, 3, 2.5f, 15};
  for (F32 w : head)
    EXPECT_EQ(r.f32(), w);
  EXPECT_EQ(r.bits(7), 0u);  // three sounds, three jet emitters, the dust trail: none
  EXPECT_EQ(r.f32(), 1.0f);  // floatingGravMag
  EXPECT_EQ(r.f32(), 4.0f);  // brakingForce
  EXPECT_EQ(r.f32(), 0.0f);  // brakingActivationSpeed
  EXPECT_EQ(r.pos, end);

  BitStream in(buf, sizeof(buf));
  HoverVehicleData copy;
  copy.unpackData(&in);
  EXPECT_EQ(copy.mainThrustForce, 3.0f);
  EXPECT_EQ(copy.dustTrailOffset, Point3F(1, 2, 3));
  EXPECT_EQ(copy.brakingForce, 4.0f);
}

}  // namespace
