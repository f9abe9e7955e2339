// Scene objects: defaults, placement and re-binning, scale, the box hooks and the collision
// switch.
#include "sceneTestEnv.h"

namespace {

TEST_F(SceneTest, NewObjectDefaults) {
  SceneObject o;
  EXPECT_TRUE(o.getTransform().isAffine());
  EXPECT_EQ(o.getPosition(), Point3F(0, 0, 0));
  EXPECT_EQ(o.getScale(), Point3F(1, 1, 1));
  EXPECT_EQ(o.getObjBox(), Box3F(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(o.getWorldBox(), Box3F(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(o.getRenderWorldBox(), Box3F(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(o.getTypeMask(), 0u);
  // All bits set stands for "in no bin"; the zone range start below uses the same value for
  // "manages no zones".
  for (U32 i = 0; i < 4; i++)
    EXPECT_EQ(o.getBinRange()[i], 0xFFFFFFFFu);
  EXPECT_EQ(o.getZoneRangeStart(), 0xFFFFFFFFu);
  EXPECT_FALSE(o.isManagingZones());
  EXPECT_TRUE(o.isCollisionEnabled());
}

// The box is 10 units wide, so its centre at x = 75 gives a span of 70 to 80, which lies in bin 1.
// setTransform alone has to bring the bin range up to date.
TEST_F(SceneTest, MovesRebinOnlyInsideAZonedGraph) {
  TestSceneBox* b = placeBox(Box3F(-5, -5, -5, 5, 5, 5), Point3F(15, 15, 0));
  MatrixF mat(true);
  mat.setPosition(Point3F(75, 15, 0));
  b->setTransform(mat);
  EXPECT_EQ(b->getBinRange()[0], 1u);

  // In the container but in no graph: the world box moves, the bins stay.
  gServerSceneGraph->removeObjectFromScene(b);
  EXPECT_EQ(b->getNumCurrZones(), 0u);
  mat.setPosition(Point3F(200, 15, 0));
  b->setTransform(mat);
  // 200 minus the half width of 5. The bin range below is still the one from the move to 75.
  EXPECT_EQ(b->getWorldBox().min.x, 195.0f);
  EXPECT_EQ(b->getBinRange()[0], 1u);
  EXPECT_EQ(b->getBinRange()[1], 1u);
}

TEST_F(SceneTest, SetScaleDoublesTheBoxAndMarksBitOne) {
  TestSceneBox* b = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  // Flushes the dirty bits left by the placement, so that the bit checked below comes from
  // setScale.
  NetObject::collapseDirtyList();
  b->setScale(Point3F(2, 2, 2));
  EXPECT_EQ(b->getWorldBox(), Box3F(-2, -2, -2, 2, 2, 2));
  EXPECT_EQ(b->getScaledObjBox(), Box3F(-2, -2, -2, 2, 2, 2));
  // The object box keeps its unscaled size; the scale goes into the scaled box and the world box.
  EXPECT_EQ(b->getObjBox(), Box3F(-1, -1, -1, 1, 1, 1));
  EXPECT_TRUE(b->getDirtyBits() & 1);
  // Half the diagonal of the scaled box: the square root of 2² + 2² + 2², about 3.46.
  EXPECT_NEAR(b->getWorldSphere().radius, 2.0f * sqrtf(3.0f), 1e-5f);
}

// collideBox takes the ray in object space and returns the normal in world space. The ray from x =
// 3 to -1 meets the +x face at x = 1 after 2 of 4 units, so t is 0.5; the one from z = 3 to -3
// meets the top after 2 of 6, so t is 1/3.
TEST_F(SceneTest, CollideBoxSlabs) {
  TestSceneBox* b = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  // A quarter turn about z: the top face's normal stays (0, 0, 1), the +x face's turns onto y.
  MatrixF turn(Point3F(0, 0, M_PI_F / 2));
  b->setTransform(turn);
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F localNormal;  // turned by the object's rotation
    const char* what;
  } cases[] = {
      {{0, 0, 3}, {0, 0, -3}, true, 1.0f / 3.0f, {0, 0, 1}, "through the top"},
      {{0, 0, 0}, {0, 0, 5}, false, 0, {0, 0, 0}, "from inside: no hit"},
      {{3, 0, 0}, {-1, 0, 0}, true, 0.5f, {1, 0, 0}, "through +x, turned"},
      {{0, 0, 3}, {0, 0, 2}, false, 0, {0, 0, 0}, "ends short"},
      {{3, 3, 3}, {3, 3, -3}, false, 0, {0, 0, 0}, "beside"},
  };
  for (const Case& c : cases) {
    RayInfo info;
    const bool hit = b->collideBox(c.start, c.end, &info);
    ASSERT_EQ(hit, c.hit) << c.what;
    // On a miss the contents of info are not looked at.
    if (!hit)
      continue;
    EXPECT_EQ(info.object, b) << c.what;
    EXPECT_NEAR(info.t, c.t, 1e-6f) << c.what;
    Point3F want;
    turn.mulV(c.localNormal, &want);
    EXPECT_NEAR(info.normal.x, want.x, 1e-6f) << c.what;
    EXPECT_NEAR(info.normal.y, want.y, 1e-6f) << c.what;
    EXPECT_NEAR(info.normal.z, want.z, 1e-6f) << c.what;
    // The top face's normal is the same before and after a turn about z, so only the +x case can
    // show that the rotation was applied.
    if (c.localNormal.x != 0) {
      EXPECT_NEAR(mFabs(want.y), 1.0f, 1e-6f) << c.what << ": the turn moves +x onto the y axis";
    }
  }
}

// The ray falls from z = 10 to -10. The upper box's top is at 6 and the lower one's at 1, so the
// upper box is hit first although it was placed second.
TEST_F(SceneTest, ContainerCollideBoxFindsTheNearest) {
  placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  TestSceneBox* high = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 5));
  RayInfo info;
  ASSERT_TRUE(gServerContainer.collideBox(Point3F(0, 0, 10), Point3F(0, 0, -10), 1, &info));
  EXPECT_EQ(info.object, high);
  EXPECT_NEAR(info.point.z, 6.0f, 1e-5f);
  high->disableCollision();
  // With its collision disabled the upper box is passed over and the same ray reaches the lower
  // one.
  ASSERT_TRUE(gServerContainer.collideBox(Point3F(0, 0, 10), Point3F(0, 0, -10), 1, &info));
  EXPECT_NEAR(info.point.z, 1.0f, 1e-5f);
  // The mask selects by type: these boxes answer to bit 1, so a mask of 2 finds nothing.
  EXPECT_FALSE(gServerContainer.collideBox(Point3F(0, 0, 10), Point3F(0, 0, -10), 2, &info));
}

// The switch is a count: two disables raise it to 2, and collision is back on when it returns to
// 0. One enable too many leaves it at 0; if it went lower, a later disable would be off by one.
TEST_F(SceneTest, CollisionSwitchNests) {
  SceneObject o;
  o.disableCollision();
  o.disableCollision();
  o.enableCollision();
  EXPECT_FALSE(o.isCollisionEnabled());
  o.enableCollision();
  EXPECT_TRUE(o.isCollisionEnabled());
  o.enableCollision();
  EXPECT_EQ(o.getCollisionCount(), 0u);
}

TEST_F(SceneTest, GlobalBoundsGoToTheOverflowBin) {
  TestSceneBox* b = new TestSceneBox;
  // Has to be set before adopt, because the object is put into its bin while it is being added.
  b->mWantGlobalBounds = true;
  adopt(b);
  EXPECT_TRUE(b->isGlobalBounds());
  EXPECT_EQ(gServerContainer.getOverflowBin()->nextInBin->object, b);
  // A single reference in the overflow bin stands for the whole object, so its bin chain has no
  // second entry.
  EXPECT_EQ(b->getBinRefHead()->nextInObj, nullptr);
}

}  // namespace
