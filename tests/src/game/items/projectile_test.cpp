// Projectiles on the server side over walls and floors of scene boxes (static, terrain and
// damageable types): the ballistic path, arming, bounces, passing through, the bounce mask, the
// explosion's callbacks and delayed deletion, the fade, the datablock's scaled fields and packet.
#include <cmath>
#include <string>
#include <vector>

#include "../../lighting/lightingTestEnv.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "game/items/projectile.h"

namespace {

// Each projectile is driven by calling processTick by hand, so a test fixes exactly how many 8 ms
// steps pass. Simulation time is moved separately, where the explosion's delayed deletion is
// checked.
class ProjectileTest : public LightingTest {
protected:
  // Running the declaration as script puts the fields through their clamping and scaling, so times
  // given in milliseconds come back in ticks. The result is null when no block of that name can be
  // found.
  ProjectileData* data(const char* name, const std::string& fields) {
    Con::evaluate(("datablock ProjectileData(" + std::string(name) + ") { category = \"\";" +
                   fields + "};")
                      .c_str());
    ProjectileData* block = nullptr;
    Sim::findObject(name, block);
    return block;
  }
  // The datablock and the initial state go in before registerObject. A refused registration
  // deletes the object here and returns null, so callers assert on the pointer first.
  Projectile* fire(ProjectileData* d, const Point3F& at, const Point3F& vel) {
    Projectile* p = new Projectile;
    EXPECT_TRUE(p->onNewDataBlock(d));
    p->setInitialState(at, vel);
    if (!p->registerObject()) {
      delete p;
      return nullptr;
    }
    return p;
  }
  // Must not run past a tick that deletes the projectile, since the loop would go on using the
  // pointer.
  static void ticks(Projectile* p, U32 n) {
    for (U32 i = 0; i < n; i++)
      p->processTick(nullptr);
  }
};

TEST_F(ProjectileTest, BallisticPathUpdatesVelocityBeforeTheMove) {
  ProjectileData* d = data("Lob", "isBallistic = true; gravityMod = 0.5;");
  const Point3F p0(1, 2, 100), v0(3, -4, 20);
  Projectile* p = fire(d, p0, v0);
  ASSERT_TRUE(p);
  const F32 dt = 0.008f, g = 9.81f * 0.5f;
  for (U32 n = 1; n <= 200; n++) {
    p->processTick(nullptr);
    // Tick k moves the shot with gravity already applied k times, so the drop sums to g * dt * dt
    // * n(n + 1) / 2. Moving first would give n(n - 1) / 2: after 200 ticks 6.25 instead of 6.31,
    // far beyond the tolerance.
    const Point3F want = p0 + v0 * (F32(n) * dt) -
                         Point3F(0, 0, g * dt * dt * F32(n) * F32(n + 1) / 2.0f);
    ASSERT_NEAR(p->getCurrPosition().x, want.x, 1e-4f) << n;
    ASSERT_NEAR(p->getCurrPosition().z, want.z, 1e-4f) << n;
  }
}

// Between two walls 1 apart a fast ballistic shot hits a wall every tick: it bounces during
// ticks 1..N and explodes in tick N + 1.
TEST_F(ProjectileTest, ArmingDelayBouncesThenExplodes) {
  placeBox(Box3F(-10, -1, -10, 10, 0, 10), Point3F(0, 0, 0), 0x1);
  placeBox(Box3F(-10, 1, -10, 10, 2, 10), Point3F(0, 0, 0), 0x1);
  ProjectileData* d = data("Corridor", "isBallistic = true; gravityMod = 0;");
  for (S32 n : {0, 1, 5}) {
    // Written straight into the block as ticks, past the division by 8 that script values get.
    d->armingDelay = n;
    // 200 * 0.008 = 1.6 units a tick, more than the gap of 1, so the first tick already reaches a
    // wall.
    Projectile* p = fire(d, Point3F(0, 0.5f, 0), Point3F(0, 200, 0));
    ASSERT_TRUE(p);
    ticks(p, U32(n));
    EXPECT_FALSE(p->isHidden()) << n;
    EXPECT_GT(p->getCurrPosition().y, 0.0f) << n;  // still between the walls
    EXPECT_LT(p->getCurrPosition().y, 1.0f) << n;
    p->processTick(nullptr);
    EXPECT_TRUE(p->isHidden()) << n;
    p->deleteObject();
  }
}

TEST_F(ProjectileTest, UnarmedStraightShotPassesAWall) {
  placeBox(Box3F(-10, 0, -10, 10, 0.5f, 10), Point3F(0, 0, 0), 0x1);
  ProjectileData* d = data("Ghostly", "armingDelay = 800;");  // 100 ticks
  // At 0.8 a tick the second step goes from y = -0.2 to 0.6, across the whole wall, and five steps
  // end at -1 + 4 = 3.
  Projectile* p = fire(d, Point3F(0, -1, 0), Point3F(0, 100, 0));
  ASSERT_TRUE(p);
  ticks(p, 5);
  EXPECT_FALSE(p->isHidden());
  EXPECT_NEAR(p->getCurrPosition().y, 3.0f, 1e-4f);
}

TEST_F(ProjectileTest, BounceLeavesTheShotOffTheSurfaceWithoutTravel) {
  placeBox(Box3F(-10, -10, -1, 10, 10, 0), Point3F(0, 0, 0), 0x4);
  ProjectileData* d = data("Skip", "isBallistic = true; armingDelay = 8000; bounceFriction = 0;");
  // One tick covers 0.4, enough to reach the floor 0.1 below; the arming delay of 1000 ticks makes
  // the shot bounce instead of explode.
  Projectile* p = fire(d, Point3F(0, 0, 0.1f), Point3F(0, 0, -50));
  ASSERT_TRUE(p);
  p->processTick(nullptr);
  // The rest of the tick's path, about 0.3, is dropped: the shot ends 0.05 off the floor.
  EXPECT_NEAR(p->getCurrPosition().z, 0.05f, 1e-4f);
  EXPECT_GT(p->getVelocity().z, 0.0f);
  // Gravity is added before the hit, giving 50.078, and the bounce keeps 0.999 of that speed.
  EXPECT_NEAR(p->getVelocity().z, (50.0f + 9.81f * 0.008f) * 0.999f, 1e-3f);
  EXPECT_EQ(p->getDirtyBits() & Projectile::BounceMask, 0u);  // terrain: no state sent
}

TEST_F(ProjectileTest, HitOnADamageableShapeSetsTheBounceMask) {
  // Same floor and shot as in the terrain bounce above, but with another type bit, and here the
  // bounce has to be marked for sending.
  placeBox(Box3F(-10, -10, -1, 10, 10, 0), Point3F(0, 0, 0), 0x08000000);
  ProjectileData* d = data("Knock", "isBallistic = true; armingDelay = 8000;");
  Projectile* p = fire(d, Point3F(0, 0, 0.1f), Point3F(0, 0, -50));
  ASSERT_TRUE(p);
  p->processTick(nullptr);
  EXPECT_NE(p->getDirtyBits() & Projectile::BounceMask, 0u);
}

TEST_F(ProjectileTest, ExplosionCallsBackOnceAndDeletesHalfASecondLater) {
  TestSceneBox* wall = placeBox(Box3F(-0.5f, -0.5f, 0, 0.5f, 0.5f, 2), Point3F(0, 0, 0), 0x1);
  ProjectileData* d = data("Boom", "");
  Con::evaluate("$hits = \"\"; $booms = 0;"
                "function Boom::onCollision(%db, %p, %obj, %fade, %pos, %n) { $hits = %pos @ \"|\" @ %n; $who = %p SPC %obj; }"
                "function Boom::onExplode(%db, %p, %pos, %fade) { $booms++; $boomAt = %pos; }");
  // The wall's face is 9.5 away at 0.08 a tick, so the hit comes in tick 119, within the loop's
  // limit of 200.
  Projectile* p = fire(d, Point3F(0, -10, 1), Point3F(0, 10, 0));
  ASSERT_TRUE(p);
  // Kept because the pointer dangles once the delayed deletion has run; the lookups below go by
  // id.
  const U32 id = p->getId();
  for (U32 i = 0; i < 200 && !p->isHidden(); i++)
    p->processTick(nullptr);
  ASSERT_TRUE(p->isHidden());
  EXPECT_STREQ(Con::getVariable("$hits"), "0 -0.5 1|0 -1 0");
  EXPECT_EQ(std::string(Con::getVariable("$who")),
            std::to_string(id) + " " + std::to_string(wall->getId()));
  // The explosion is placed 0.01 off the hit point along the normal: -0.5 - 0.01 = -0.51.
  EXPECT_STREQ(Con::getVariable("$boomAt"), "0 -0.51 1");
  p->explode(Point3F(0, 0, 0), Point3F(0, 0, 1), 0);  // a second explosion does nothing
  EXPECT_STREQ(Con::getVariable("$booms"), "1");
  const U32 now = Sim::getCurrentTime();
  Sim::advanceToTime(now + 400);
  EXPECT_TRUE(Sim::findObject(id));
  Sim::advanceToTime(now + 600);
  EXPECT_FALSE(Sim::findObject(id));
}

TEST_F(ProjectileTest, ServerLifetimeDeletesInTheTick) {
  ProjectileData* d = data("Short", "lifetime = 80;");  // 10 ticks
  Projectile* p = fire(d, Point3F(0, 0, 50), Point3F(0, 1, 0));
  ASSERT_TRUE(p);
  const U32 id = p->getId();
  ticks(p, 9);
  EXPECT_TRUE(Sim::findObject(id));
  p->processTick(nullptr);
  EXPECT_FALSE(Sim::findObject(id));
}

TEST_F(ProjectileTest, FadeRules) {
  // fadeDelay = lifetime: never fades over the whole life.
  for (U32 t = 0; t <= 625; t++)
    EXPECT_EQ(projectileFade(t, 0.0f, 625, 625), 1.0f) << t;
  // fadeDelay 0: linear from 1 towards 0.
  EXPECT_FLOAT_EQ(projectileFade(1, 0.0f, 0, 100), 0.99f);
  EXPECT_FLOAT_EQ(projectileFade(50, 0.0f, 0, 100), 0.5f);
  // The fraction is taken off the tick, 51 - 0.5 = 50.5, and cut to 50; untruncated, the fade
  // would be 0.495.
  EXPECT_FLOAT_EQ(projectileFade(51, 0.5f, 0, 100), 0.5f);  // truncated tick
  // lifetime 0: no division by zero.
  EXPECT_EQ(projectileFade(3, 0.0f, 0, 0), 0.0f);
}

TEST_F(ProjectileTest, ScaledFieldsAndRanges) {
  tapOn();
  ProjectileData* d = data("Scaled", "lifetime = 40000; fadeDelay = 5000; armingDelay = 20;"
                                     "lightRadius = 50; gravityMod = 2;");
  tapOff();
  ASSERT_TRUE(d);
  // Times are divided by 8 and then limited: 40000 gives 5000, cut to 4095, while 20 gives 2.5,
  // truncated to 2.
  EXPECT_EQ(d->lifetime, 4095);
  EXPECT_EQ(d->fadeDelay, 625);
  EXPECT_EQ(d->armingDelay, 2);
  EXPECT_FLOAT_EQ(d->lightRadius, 20.0f);
  EXPECT_FLOAT_EQ(d->gravityMod, 1.0f);
  bool scaled = false, range = false;
  for (const std::string& line : tappedLines()) {
    scaled = scaled || line.find("Scaled value must be between 0 and 4095") != std::string::npos;
    range = range || line.find("Must be between 1 and 20") != std::string::npos;
  }
  EXPECT_TRUE(scaled);
  EXPECT_TRUE(range);
}

TEST_F(ProjectileTest, PacketBitsAndLightAlphaStaysHome) {
  ProjectileData* d = data("Sent", "hasLight = true; lightRadius = 10; lightColor = \"1 0.5 0 0.25\";"
                                   "isBallistic = true; gravityMod = 0.5; lifetime = 800;");
  ASSERT_TRUE(d);
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  d->packData(&out);
  // string (empty), 2 flags, 12 reference flags, light flag + 8 + 21, water flag, 3 x 12 bits,
  // ballistic flag + 3 x 32 bits.
  BitStream probe(buffer, sizeof(buffer));
  char text[256];
  // Reading the string back finds where the fixed part starts, so the count below does not depend
  // on how a string is encoded.
  probe.readString(text);
  const S32 afterString = probe.getBitPosition();
  EXPECT_EQ(out.getBitPosition(), afterString + 2 + 12 + 1 + 8 + 21 + 1 + 36 + 1 + 96);
  ProjectileData back;
  BitStream in(buffer, sizeof(buffer));
  back.unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_TRUE(back.hasLight);
  EXPECT_NEAR(back.lightRadius, 10.0f, 0.1f);
  EXPECT_NEAR(back.lightColor.green, 0.5f, 0.01f);
  // The alpha of 0.25 is not in the packet, so the receiving block has 1.
  EXPECT_EQ(back.lightColor.alpha, 1.0f);
  EXPECT_EQ(back.lifetime, 100);
  EXPECT_TRUE(back.isBallistic);
  EXPECT_FLOAT_EQ(back.gravityMod, 0.5f);
}

TEST_F(ProjectileTest, CalculateImpactWarns) {
  Projectile p;
  // Values other than zero show that the call itself clears both outputs.
  Point3F at(1, 1, 1);
  F32 t = 5;
  tapOn();
  EXPECT_FALSE(p.calculateImpact(1.0f, at, t));
  tapOff();
  EXPECT_EQ(at, Point3F(0, 0, 0));
  EXPECT_EQ(t, 0.0f);
  bool warned = false;
  for (const std::string& line : tappedLines())
    warned = warned || line.find("Projectile::calculateImpact: Should never be called") != std::string::npos;
  EXPECT_TRUE(warned);
}

}  // namespace
