// The player's collision answers: rays against the object box, the unrotated box in poly lists
// and convexes, one box convex per asking working list, and the working list's margin and reuse.
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "scene/sceneContainer.h"
#include "playerTestWorld.h"

namespace {

class PlayerCollisionTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data = playerData("CollisionData");
    ASSERT_NE(data, nullptr);
  }
  // A player at pos turned by heading about z.
  TestPlayer* turned(const Point3F& pos, F32 heading) {
    TestPlayer* p = player(data, pos);
    MatrixF mat(Point3F(0, 0, heading));
    mat.setColumn(3, pos);
    p->setTransform(mat);
    return p;
  }
  PlayerData* data = nullptr;
};

TEST_F(PlayerCollisionTest, RaysAgainstTheObjectBox) {
  // The default box: x and y from -0.5 to 0.5, z from 0 to 2.3 (object space).
  const struct {
    Point3F start, end;
    bool hit;
    F32 t;
    const char* what;
  } rays[] = {
      {Point3F(0, 0, 1), Point3F(3, 0, 1), true, 0.0f, "starts inside"},
      {Point3F(1, -2, 1), Point3F(1, 2, 1), false, 0, "parallel to a face, outside"},
      {Point3F(2, 0, 1), Point3F(0.5f, 0, 1), true, 1.0f, "ends on the face: first = last"},
      {Point3F(2, 0, 1), Point3F(-2, 0, 1), true, 0.375f, "through"},
      {Point3F(0, 0, 5), Point3F(0, 0, 3), false, 0, "stops short"},
  };
  TestPlayer* p = player(data, Point3F(5, 5, 0));
  for (const auto& r : rays) {
    RayInfo info;
    EXPECT_EQ(p->castRay(r.start, r.end, &info), r.hit) << r.what;
    if (r.hit) {
      EXPECT_FLOAT_EQ(info.t, r.t) << r.what;
      EXPECT_EQ(info.object, p) << r.what;
    }
  }
  // Straight down onto the player: the normal is up whatever face was hit.
  RayInfo down;
  ASSERT_TRUE(p->castRay(Point3F(0.3f, 0.2f, 5), Point3F(0.3f, 0.2f, -1), &down));
  EXPECT_NEAR(down.normal.x, 0, 1e-6f);
  EXPECT_NEAR(down.normal.y, 0, 1e-6f);
  EXPECT_NEAR(down.normal.z, 1, 1e-6f);
  EXPECT_NEAR(down.point.z, 2.3f, 1e-5f);
  // A dead player is not hit.
  p->setDamageState(ShapeBase::Disabled);
  RayInfo none;
  EXPECT_FALSE(p->castRay(Point3F(0, 0, 1), Point3F(3, 0, 1), &none));
}

TEST_F(PlayerCollisionTest, TurnedPlayerPresentsItsUnrotatedBox) {
  TestPlayer* p = turned(Point3F(2, 3, 0), F32(M_PI / 4));
  ConcretePolyList list;
  EXPECT_TRUE(p->buildPolyList(&list, Box3F(), SphereF()));
  ASSERT_EQ(list.mVertexList.size(), 8u);
  Box3F got(1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f);
  for (const Point3F& v : list.mVertexList) {
    got.min.setMin(v);
    got.max.setMax(v);
  }
  EXPECT_EQ(got, Box3F(1.5f, 2.5f, 0, 2.5f, 3.5f, 2.3f));
  EXPECT_EQ(list.mPolyList.size(), 6u);

  // The convex another object builds of it is the same box, axis-aligned at its position.
  Convex asker;
  p->buildConvex(Box3F(0, 0, 0, 4, 4, 4), &asker);
  CollisionWorkingList& wl = asker.getWorkingList();
  ASSERT_NE(wl.wLink.mNext, &wl);
  Convex* c = wl.wLink.mNext->mConvex;
  EXPECT_EQ(c->getType(), BoxConvexType);
  EXPECT_EQ(c->getObject(), p);
  const Box3F box = c->getBoundingBox(c->getTransform(), Point3F(1, 1, 1));
  EXPECT_NEAR(box.min.x, 1.5f, 1e-5f);
  EXPECT_NEAR(box.max.y, 3.5f, 1e-5f);
  EXPECT_NEAR(box.max.z, 2.3f, 1e-5f);
}

TEST_F(PlayerCollisionTest, OneBoxConvexPerAskingList) {
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  Convex asker;
  auto count = [&] {
    U32 n = 0;
    CollisionWorkingList& wl = asker.getWorkingList();
    for (CollisionWorkingList* i = wl.wLink.mNext; i != &wl; i = i->wLink.mNext)
      n++;
    return n;
  };
  p->buildConvex(Box3F(-1, -1, 0, 1, 1, 1), &asker);
  p->buildConvex(Box3F(-2, -2, 0, 2, 2, 2), &asker);
  EXPECT_EQ(count(), 1u);
  // A box that only touches the player's counts; one apart does not.
  Convex touching, apart;
  p->buildConvex(Box3F(0.5f, -1, 0, 2, 1, 1), &touching);
  p->buildConvex(Box3F(0.6f, -1, 0, 2, 1, 1), &apart);
  EXPECT_NE(touching.getWorkingList().wLink.mNext, &touching.getWorkingList());
  EXPECT_EQ(apart.getWorkingList().wLink.mNext, &apart.getWorkingList());
}

TEST_F(PlayerCollisionTest, WorkingListMarginAndReuse) {
  EXPECT_FLOAT_EQ(Player::workingSetMargin(Point3F(100, 0, 0)), 1.068f);
  EXPECT_FLOAT_EQ(Player::workingSetMargin(Point3F(0, 0, 0)), F32(0.08 * 1.1 + 0.1));

  TestPlayer* p = player(data, Point3F(0, 0, 0));
  EXPECT_EQ(p->getWorkingQueryBox().min.x, -1.0e9f);
  p->setVelocity(Point3F(100, 0, 0));
  p->updateWorkingCollisionSet();
  // Three margins beyond the convex's own box.
  const Box3F first = p->getWorkingQueryBox();
  EXPECT_NEAR(first.min.x, -0.5f - 3 * 1.068f, 1e-5f);
  EXPECT_NEAR(first.max.z, 2.3f + 3 * 1.068f, 1e-5f);
  // Within the cached region the list is kept; near its edge it is rebuilt round the player.
  p->setPosition(Point3F(1.0f, 0, 0), Point3F(0, 0, 0));
  p->updateWorkingCollisionSet();
  EXPECT_EQ(p->getWorkingQueryBox(), first);
  p->setPosition(Point3F(3.0f, 0, 0), Point3F(0, 0, 0));
  p->updateWorkingCollisionSet();
  EXPECT_NEAR(p->getWorkingQueryBox().min.x, 2.5f - 3 * 1.068f, 1e-5f);
}

}  // namespace
