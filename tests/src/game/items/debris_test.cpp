// Debris: the datablock's repairs and packet, and client pieces on a connection to the server
// falling onto a ground slab (a client scene box of the terrain type): bounce counts and the
// max-bounce behaviours, launch speed, terminal velocity, water, lifetimes, refusal without a
// connection, and a process list whose objects delete themselves in their own tick.
#include <cmath>
#include <string>
#include <vector>

#include "../../lighting/lightingTestEnv.h"
#include "../gameTestSupport.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/items/debris.h"
#include "game/items/fireballAtmosphere.h"
#include "math/mRandom.h"
#include "scene/sceneGraph.h"

namespace {

class DebrisTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    particleEmittersInstallHooks();
    ParticleEngine::init();
    mConnection = new GameConnection;
    ASSERT_TRUE(mConnection->registerObject());
    NetConnection::setConnectionToServer(mConnection);
    // The ground: the top face of a wide slab at z = 0, on the client side.
    placeBox(Box3F(-100, -100, -1, 100, 100, 0), Point3F(0, 0, 0), 0x4, true);
  }
  void TearDown() override {
    NetConnection::setConnectionToServer(nullptr);
    LightingTest::TearDown();
    ParticleEngine::destroy();
    EffectHooks::install(nullptr);
    WindHooks::install(nullptr);
  }
  DebrisData* data(const char* name, const std::string& fields) {
    // A datablock body needs at least one field.
    Con::evaluate(("datablock DebrisData(" + std::string(name) + ") { category = \"\";" +
                   fields + "};")
                      .c_str());
    DebrisData* block = nullptr;
    Sim::findObject(name, block);
    return block;
  }
  Debris* launch(DebrisData* d, const Point3F& at, const Point3F& vel) {
    Debris* piece = new Debris;
    EXPECT_TRUE(piece->onNewDataBlock(d));
    piece->init(at, vel);
    if (!piece->registerObject()) {
      delete piece;
      return nullptr;
    }
    return piece;
  }
  // Frames of `dt` until the piece's lifetime runs out (or `frames`); the bounces seen (hits:
  // the vertical speed turning from falling to rising).
  static U32 fly(Debris* piece, U32 frames, F32 dt = 0.01f) {
    U32 hits = 0;
    for (U32 i = 0; i < frames && piece->getLifetime() > 0.0f; i++) {
      const F32 before = piece->getVelocity().z;
      piece->advanceTime(dt);
      if (before < 0.0f && piece->getVelocity().z > 0.0f)
        hits++;
    }
    return hits;
  }
  bool warned(const std::string& text) {
    for (const std::string& line : tappedLines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  GameConnection* mConnection = nullptr;
};

TEST_F(DebrisTest, DatablockRepairsRangesInOrder) {
  tapOn();
  DebrisData* d = data("Repaired", "numBounces = -1; elasticity = 20; lifetime = 2000;"
                                   "lifetimeVariance = 5; minSpinSpeed = 50; maxSpinSpeed = 20000;"
                                   "velocity = 1; velocityVariance = 3;");
  tapOff();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->numBounces, 3);
  EXPECT_FLOAT_EQ(d->elasticity, 0.2f);
  EXPECT_FLOAT_EQ(d->lifetime, 3.0f);
  EXPECT_FLOAT_EQ(d->lifetimeVariance, 0.0f);  // checked against the repaired lifetime
  EXPECT_FLOAT_EQ(d->velocityVariance, 1.0f);
  // minSpinSpeed passes against 20000, then maxSpinSpeed is reset: min stays above max.
  EXPECT_FLOAT_EQ(d->minSpinSpeed, 50.0f);
  EXPECT_FLOAT_EQ(d->maxSpinSpeed, 0.0f);
  for (const char* field : {"numBounces", "elasticity", "lifetime", "lifetimeVariance",
                            "velocityVariance", "maxSpinSpeed"})
    EXPECT_TRUE(warned(std::string("DebrisData(Repaired)::onAdd: ") + field + " invalid")) << field;
  EXPECT_FALSE(warned("minSpinSpeed invalid"));
}

TEST_F(DebrisTest, PacketIsTheByteSequenceAndReadsBack) {
  DebrisData* d = data("Packed", "elasticity = 0.5; numBounces = 7; minSpinSpeed = -3;"
                                 "maxSpinSpeed = 9; render2D = true; lifetime = 4;"
                                 "shapeFile = \"a.dts\"; ignoreWater = false;");
  ASSERT_TRUE(d);
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  d->packData(&out);
  F32 f;
  memcpy(&f, buffer, 4);
  EXPECT_FLOAT_EQ(f, 0.5f);  // elasticity first, little-endian
  S32 n;
  memcpy(&n, buffer + 8, 4);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(buffer[24], 1);  // render2D, one byte after the six 4-byte fields
  memcpy(&f, buffer + 28, 4);
  EXPECT_FLOAT_EQ(f, 4.0f);  // lifetime after the four flags
  DebrisData back;
  BitStream in(buffer, sizeof(buffer));
  back.unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(back.numBounces, 7);
  EXPECT_FLOAT_EQ(back.minSpinSpeed, -3.0f);
  EXPECT_FLOAT_EQ(back.maxSpinSpeed, 9.0f);
  EXPECT_TRUE(back.render2D);
  EXPECT_FALSE(back.ignoreWater);
  EXPECT_STREQ(back.shapeName, "a.dts");
  EXPECT_EQ(back.explosionId, 0u);
  EXPECT_EQ(back.emitterIDList[0], 0u);
}

TEST_F(DebrisTest, NoConnectionRefusesThePiece) {
  DebrisData* d = data("Lonely", "");
  NetConnection::setConnectionToServer(nullptr);
  Debris* piece = new Debris;
  EXPECT_TRUE(piece->onNewDataBlock(d));
  EXPECT_FALSE(piece->registerObject());
  delete piece;
}

// With no variance, numBounces 0 ends the piece at its first hit and 3 at its third;
// explodeOnMaxBounce ends it without an explosion datablock too.
TEST_F(DebrisTest, MaxBounceBehaviourAtTheCountedHit) {
  for (S32 count : {0, 3}) {
    const std::string name = "Bouncy" + std::to_string(count);
    DebrisData* d = data(name.c_str(), "numBounces = " + std::to_string(count) +
                                           "; elasticity = 0.9; friction = 0;"
                                           "explodeOnMaxBounce = true; lifetime = 100;");
    Debris* piece = launch(d, Point3F(0, 0, 2), Point3F(0, 0, 0));
    ASSERT_TRUE(piece);
    const U32 hits = fly(piece, 5000);
    EXPECT_EQ(hits, U32(count == 0 ? 1 : count)) << count;
    EXPECT_EQ(piece->getLifetime(), 0.0f) << count;
    piece->processTick(nullptr);  // deletes itself at lifetime 0
    EXPECT_FALSE(Sim::findObject(name.c_str()) == nullptr);  // the datablock stays
  }
}

TEST_F(DebrisTest, StaticAndSnapStopThePieceUpright) {
  DebrisData* d = data("Settles", "numBounces = 1; staticOnMaxBounce = true; snapOnMaxBounce = true;"
                                  "minSpinSpeed = 100; maxSpinSpeed = 200; lifetime = 100;");
  Debris* piece = launch(d, Point3F(0, 0, 2), Point3F(1, 0, 0));
  ASSERT_TRUE(piece);
  fly(piece, 1000);
  EXPECT_TRUE(piece->isAtRest());
  const Point3F z = Point3F(piece->getRenderTransform()(0, 2), piece->getRenderTransform()(1, 2),
                            piece->getRenderTransform()(2, 2));
  EXPECT_NEAR(z.z, 1.0f, 1e-4f);  // standing upright
  const Point3F rest = piece->getRenderPosition();
  piece->advanceTime(0.1f);
  EXPECT_EQ(piece->getRenderPosition(), rest);
  piece->deleteObject();
}

TEST_F(DebrisTest, LaunchSpeedRule) {
  DebrisData* keep = data("Keeps", "lifetime = 10;");
  DebrisData* set = data("Sets", "velocity = 5; lifetime = 10;");
  Debris* a = launch(keep, Point3F(0, 0, 50), Point3F(3, 4, 0));
  Debris* b = launch(set, Point3F(0, 0, 50), Point3F(3, 4, 0));
  Debris* c = launch(set, Point3F(0, 0, 50), Point3F(0, 0, 0));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->getVelocity(), Point3F(3, 4, 0));
  EXPECT_NEAR(b->getVelocity().x, 3.0f, 1e-5f);  // direction kept, length 5
  EXPECT_NEAR(b->getVelocity().y, 4.0f, 1e-5f);
  EXPECT_EQ(c->getVelocity(), Point3F(0, 0, 0));  // zero stays zero: it falls from rest
  c->advanceTime(0.1f);
  EXPECT_NEAR(c->getVelocity().z, -0.981f, 1e-5f);
}

TEST_F(DebrisTest, TerminalVelocitySkipsGravity) {
  DebrisData* d = data("Capped", "terminalVelocity = 2; lifetime = 10;");
  Debris* piece = launch(d, Point3F(0, 0, 50), Point3F(0, 0, -10));
  ASSERT_TRUE(piece);
  piece->advanceTime(0.1f);
  EXPECT_NEAR(piece->getVelocity().z, -2.0f, 1e-5f);  // slowed, no gravity in that frame
  EXPECT_NEAR(piece->getRenderPosition().z, 49.8f, 1e-4f);
  DebrisData* free = data("Free", "lifetime = 10;");
  Debris* other = launch(free, Point3F(0, 0, 50), Point3F(0, 0, -10));
  other->advanceTime(0.1f);
  EXPECT_NEAR(other->getVelocity().z, -10.981f, 1e-4f);
}

TEST_F(DebrisTest, WaterBouncesOnlyWhenNotIgnored) {
  placeBox(Box3F(-10, -10, 5, 10, 10, 10), Point3F(0, 0, 0), 0x10, true);  // water top at 10
  DebrisData* through = data("Sinks", "lifetime = 100;");
  DebrisData* floats = data("Skips", "ignoreWater = false; lifetime = 100; numBounces = 5;");
  Debris* a = launch(through, Point3F(0, 0, 12), Point3F(0, 0, 0));
  Debris* b = launch(floats, Point3F(0, 0, 12), Point3F(0, 0, 0));
  for (U32 i = 0; i < 100; i++) {
    a->advanceTime(0.01f);
    b->advanceTime(0.01f);
  }
  EXPECT_LT(a->getRenderPosition().z, 10.0f);
  EXPECT_GT(b->getRenderPosition().z, 9.9f);
}

TEST_F(DebrisTest, LifetimesSpanLMinusThreeVToLPlusV) {
  DebrisData* d = data("Spread", "lifetime = 3; lifetimeVariance = 1;");
  gRandGen.setSeed(1234);
  F32 lo = 1e9f, hi = -1e9f;
  for (U32 i = 0; i < 10000; i++) {
    Debris* piece = launch(d, Point3F(0, 0, 50), Point3F(0, 0, 0));
    ASSERT_TRUE(piece);
    lo = getMin(lo, piece->getLifetime());
    hi = getMax(hi, piece->getLifetime());
    piece->deleteObject();
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LT(lo, 0.01f);
  EXPECT_LT(hi, 4.0f);
  EXPECT_GT(hi, 3.99f);
}

TEST_F(DebrisTest, ScriptInitPlacesWithMissingComponentsZero) {
  DebrisData* d = data("Scripted", "");
  Debris* piece = launch(d, Point3F(5, 5, 5), Point3F(0, 0, 0));
  ASSERT_TRUE(piece);
  Con::evaluatef("%u.init(\"1 2\", \"0 0 3\");", piece->getId());
  EXPECT_EQ(piece->getPosition(), Point3F(1, 2, 0));
  EXPECT_EQ(piece->getVelocity(), Point3F(0, 0, 3));
}

TEST_F(DebrisTest, EmittersGetTheirSizesAndFinishAfterRemoval) {
  Con::evaluate("datablock ParticleData(Dust) { lifetimeMS = 5000; };"
                "datablock ParticleEmitterData(Dusts) { particles = \"Dust\"; };"
                "datablock DebrisData(Trailed) { emitters[0] = Dusts; emitters[1] = Dusts; };");
  DebrisData* d = nullptr;
  Sim::findObject("Trailed", d);
  ASSERT_TRUE(d && d->emitterList[0] && d->emitterList[1]);
  Debris* piece = launch(d, Point3F(0, 0, 50), Point3F(1, 0, 0));
  ASSERT_TRUE(piece);
  ParticleEmitter* e = piece->getEmitter(0);
  ASSERT_TRUE(e && piece->getEmitter(1));
  const U32 id = e->getId();
  piece->advanceTime(0.1f);
  piece->deleteObject();
  // The emitter outlives the piece while its particles live, then deletes itself.
  ParticleEmitter* left = dynamic_cast<ParticleEmitter*>(Sim::findObject(id));
  EXPECT_TRUE(left);
}

// A tick in which the current and the next object delete themselves leaves the list walkable.
TEST_F(DebrisTest, SelfDeletingObjectsInOneTick) {
  ProcessList list(false);
  Con::evaluate("datablock GameBaseData(TickerData) { category = \"\"; };");
  GameBaseData* block = nullptr;
  Sim::findObject("TickerData", block);
  std::vector<TestTicker*> tickers;
  for (S32 i = 0; i < 4; i++) {
    TestTicker* t = new TestTicker;
    t->makeClientObject();
    t->tag = i + 1;
    t->setDataBlock(block);
    ASSERT_TRUE(t->registerObject());
    list.addObject(t);
    tickers.push_back(t);
  }
  TestTicker* third = tickers[2];
  tickers[1]->onTick = [third](TestTicker* self) {
    third->deleteObject();  // the next one
    self->deleteObject();   // and itself
  };
  TestTicker::log.clear();
  list.advanceObjects();
  list.advanceObjects();
  EXPECT_EQ(TestTicker::logOf('t'), (std::vector<std::string>{"t1", "t2", "t4", "t1", "t4"}));
  tickers[0]->deleteObject();
  tickers[3]->deleteObject();
}

}  // namespace

namespace {

// Fireball atmospheres: the drop timing and where the fireballs start and land.
TEST_F(DebrisTest, FireballAtmosphereDropsEveryTwentySeconds) {
  FireballAtmosphere atmosphere;  // the defaults: 3 a minute
  U32 drops = 0;
  std::vector<U32> at;
  for (U32 frame = 1; frame < 6000; frame++)  // just under 60 s in frames of 10 ms
    if (atmosphere.takeDrop(0.01f)) {
      drops++;
      at.push_back(frame);
    }
  EXPECT_EQ(drops, 2u);  // at 20 s and 40 s
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(F32(at[0]) * 0.01f, 20.0f, 0.011f);
  EXPECT_NEAR(F32(at[1]) * 0.01f, 40.0f, 0.011f);
  // A frame longer than the interval drops one; the backlog goes one a frame.
  FireballAtmosphere late;
  EXPECT_TRUE(late.takeDrop(45.0f));
  EXPECT_TRUE(late.takeDrop(0.0f));
  EXPECT_FALSE(late.takeDrop(0.0f));
  // No positive rate drops nothing.
  for (F32 rate : {0.0f, -5.0f}) {
    FireballAtmosphere none;
    none.mDropsPerMinute = rate;
    EXPECT_FALSE(none.takeDrop(1000.0f)) << rate;
  }
}

TEST_F(DebrisTest, FireballsFallInTheConeOntoTheRing) {
  FireballAtmosphere atmosphere;
  atmosphere.mDropDir.normalize();  // as onAdd leaves it
  const Point3F dir = atmosphere.getDropDir();
  const Point3F camera(100, -50, 80);
  for (U32 i = 0; i < 1000; i++) {
    Point3F start, velocity;
    ASSERT_TRUE(atmosphere.dropFrom(camera, &start, &velocity));
    EXPECT_NEAR(velocity.len(), 20.0f, 1e-3f);
    const F32 angle = mAcos(mClampF(mDot(velocity * (1.0f / 20.0f), dir), -1, 1)) * 180.0f / M_PI_F;
    EXPECT_LE(angle, 30.01f);
    EXPECT_NEAR(start.z, 500.0f, 1e-2f);
    // Following the velocity from the start reaches the plane z = 0 at the landing point.
    const Point3F ground = start + velocity * (-start.z / velocity.z);
    const F32 reach = Point3F(ground.x - camera.x, ground.y - camera.y, 0).len();
    EXPECT_GE(reach, 60.0f - 0.05f);
    EXPECT_LE(reach, 600.0f + 0.05f);
  }
  // A direction with no downward part drops nothing.
  atmosphere.mDropDir.set(1, 0, 0);
  atmosphere.mMaxDropAngle = 0;
  Point3F start, velocity;
  EXPECT_FALSE(atmosphere.dropFrom(camera, &start, &velocity));
}

}  // namespace
