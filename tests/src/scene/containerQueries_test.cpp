// The container's ray cast in random worlds of turned and scaled boxes against a brute-force
// cast of every object (rows, single columns, diagonals across the 1024 wrap, long and short
// segments), its tie and safety rules, and the collision-list query of boxes swept into
// TestSceneBoxes (addBox producers) against the analytic time of impact.
#include <math.h>

#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "gui/guiTSControl.h"
#include "math/mRandom.h"
#include "sceneTestEnv.h"

namespace {

F32 randIn(MRandomLCG& r, F32 lo, F32 hi) { return lo + (hi - lo) * r.randF(); }

TestSceneBox* placeTurned(const Box3F& box, const Point3F& pos, const Point3F& euler,
                          const Point3F& scale, U32 type = 1) {
  TestSceneBox* b = placeBox(box, pos, type);
  MatrixF mat(euler);
  mat.setPosition(pos);
  b->setTransform(mat);
  b->setScale(scale);
  return b;
}

std::vector<TestSceneBox*> makeTurnedWorld(U32 seed, U32 n) {
  MRandomLCG r{S32(seed)};
  std::vector<TestSceneBox*> objects;
  for (U32 i = 0; i < n; i++) {
    const Point3F pos(randIn(r, -1500, 1500), randIn(r, -1500, 1500), randIn(r, -20, 20));
    Point3F half(randIn(r, 0.5f, 6), randIn(r, 0.5f, 6), randIn(r, 0.5f, 6));
    const U32 kind = r.randI(0, 99);
    if (kind < 2)
      half.x = half.y = randIn(r, 600, 1200);  // the overflow bin
    else if (kind < 6)
      half.x = randIn(r, 40, 300);  // several columns
    const Point3F euler(randIn(r, -3, 3), randIn(r, -3, 3), randIn(r, -3, 3));
    const Point3F scale(randIn(r, 0.5f, 3), randIn(r, 0.5f, 3), randIn(r, 0.5f, 3));
    TestSceneBox* b = placeTurned(Box3F(-half, half, true), pos, euler, scale, 1u << r.randI(0, 1));
    if (r.randI(0, 99) < 3)
      b->disableCollision();
    objects.push_back(b);
  }
  return objects;
}

struct Hit {
  SceneObject* object = nullptr;
  F32 t = 2.0f;
  Point3F normal;
};

// Every object of the list, each cast in its unscaled object space; the world normal is the
// object-space normal through the inverse transpose of rotation x scale.
Hit bruteCast(const std::vector<TestSceneBox*>& objects, const Point3F& start, const Point3F& end,
              U32 mask) {
  Hit best;
  for (TestSceneBox* o : objects) {
    if (!(o->getTypeMask() & mask) || !o->isCollisionEnabled())
      continue;
    Point3F s, e;
    o->getWorldTransform().mulP(start, &s);
    o->getWorldTransform().mulP(end, &e);
    s.convolveInverse(o->getScale());
    e.convolveInverse(o->getScale());
    RayInfo info;
    if (o->castRay(s, e, &info) && info.t < best.t) {
      best.object = o;
      best.t = info.t;
      Point3F n = info.normal;
      n.convolveInverse(o->getScale());
      o->getTransform().mulV(n, &best.normal);
      best.normal.normalize();
    }
  }
  return best;
}

struct RaySeg {
  Point3F start, end;
};

RaySeg randomSegment(MRandomLCG& r, U32 kind) {
  const F32 z0 = randIn(r, -20, 20), z1 = randIn(r, -20, 20);
  switch (kind % 5) {
    case 0: {  // anywhere, 20..600 long
      const Point3F s(randIn(r, -1500, 1500), randIn(r, -1500, 1500), z0);
      const F32 a = randIn(r, 0, 6.283f), len = randIn(r, 20, 600);
      return {s, s + Point3F(cosf(a) * len, sinf(a) * len, z1 - z0)};
    }
    case 1: {  // inside one 64-unit column, long in y: the single-row walk
      const F32 col = F32(r.randI(-20, 20)) * 64.0f;
      const F32 x0 = col + randIn(r, 1, 63), x1 = col + randIn(r, 1, 63);
      return {Point3F(x0, randIn(r, -1500, 0), z0), Point3F(x1, randIn(r, 0, 1500), z1)};
    }
    case 2: {  // inside one row, long in x
      const F32 row = F32(r.randI(-20, 20)) * 64.0f;
      return {Point3F(randIn(r, -1500, 0), row + randIn(r, 1, 63), z0),
              Point3F(randIn(r, 0, 1500), row + randIn(r, 1, 63), z1)};
    }
    case 3: {  // a diagonal across a multiple of 1024 (the wrap)
      const F32 wrap = F32(r.randI(-1, 1)) * 1024.0f;
      const Point3F s(wrap - randIn(r, 10, 200), randIn(r, -1500, 1500), z0);
      return {s, s + Point3F(randIn(r, 220, 500), randIn(r, -300, 300), z1 - z0)};
    }
    default: {  // long diagonals, either direction in x
      const Point3F s(randIn(r, -1500, 1500), randIn(r, -1500, 1500), z0);
      const Point3F e(randIn(r, -1500, 1500), randIn(r, -1500, 1500), z1);
      return {s, e};
    }
  }
}

class ContainerCast : public SceneTest {};

TEST_F(ContainerCast, RandomWorldsMatchBruteForce) {
  for (U32 seed : {11u, 12u}) {
    const std::vector<TestSceneBox*> objects = makeTurnedWorld(seed, 5000);
    MRandomLCG r(S32(seed * 31));
    U32 hits = 0;
    for (U32 q = 0; q < 400; q++) {
      const RaySeg seg = randomSegment(r, q);
      const U32 mask = q % 7 == 0 ? 2u : 3u;
      const Hit want = bruteCast(objects, seg.start, seg.end, mask);
      RayInfo got;
      const bool hit = gServerContainer.castRay(seg.start, seg.end, mask, &got);
      ASSERT_EQ(hit, want.object != nullptr) << "seed " << seed << " ray " << q;
      if (!hit)
        continue;
      hits++;
      EXPECT_EQ(got.object, want.object) << "seed " << seed << " ray " << q;
      EXPECT_NEAR(got.t, want.t, 1e-5f) << "seed " << seed << " ray " << q;
      const Point3F point = seg.start + (seg.end - seg.start) * want.t;
      EXPECT_LT((got.point - point).len(), 1e-2f) << "seed " << seed << " ray " << q;
      EXPECT_GT(mDot(got.normal, want.normal), 0.9999f) << "seed " << seed << " ray " << q;
      EXPECT_NEAR(got.normal.len(), 1.0f, 1e-4f) << "seed " << seed << " ray " << q;
    }
    EXPECT_GT(hits, 100u) << "the rays must hit often enough to mean something";
    for (TestSceneBox* o : objects)
      o->deleteObject();
  }
}

TEST_F(ContainerCast, EqualTimesGoToTheFirstVisited) {
  const Box3F unit(-1, -1, -1, 1, 1, 1);
  TestSceneBox* older = placeBox(unit, Point3F(10, 0, 0));
  TestSceneBox* newer = placeBox(unit, Point3F(10, 0, 0));
  RayInfo info;
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(50, 0, 0), 1, &info));
  EXPECT_EQ(info.object, newer) << "a bin lists its newest object first";
  EXPECT_NE(info.object, older);
  // A box in the overflow bin whose face lies in the same plane is visited before the grid.
  TestSceneBox* wide = placeBox(Box3F(9, -1500, -1, 3000, 1500, 1), Point3F(0, 0, 0));
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(50, 0, 0), 1, &info));
  EXPECT_EQ(info.object, wide);
  EXPECT_FLOAT_EQ(info.t, 9.0f / 50.0f);
}

TEST_F(ContainerCast, SafetyRules) {
  TestSceneBox* flat = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(10, 0, 0));
  flat->setScale(Point3F(0, 1, 1));
  RayInfo info;
  EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(50, 0, 0), 1, &info))
      << "a zero scale component is not cast against";
  TestSceneBox* box = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(20, 0, 0));
  EXPECT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(50, 0, 0), 1, &info));
  EXPECT_EQ(info.object, box);
  const F32 nan = NAN, inf = INFINITY;
  const RaySeg bad[] = {{Point3F(nan, 0, 0), Point3F(50, 0, 0)},
                        {Point3F(0, 0, 0), Point3F(50, nan, 0)},
                        {Point3F(-inf, 0, 0), Point3F(inf, 0, 0)},
                        {Point3F(0, 0, 0), Point3F(50, 0, inf)}};
  for (const RaySeg& s : bad)
    EXPECT_FALSE(gServerContainer.castRay(s.start, s.end, 1, &info)) << "non-finite: no hit";
  // Far enough out that adding 1024 does not move x, and one spanning 40 wrap periods: both
  // end (the first would never leave its first slice).
  EXPECT_FALSE(gServerContainer.castRay(Point3F(3e10f, 5, 0), Point3F(3e10f + 8192, 900, 0), 1,
                                        &info));
  EXPECT_TRUE(gServerContainer.castRay(Point3F(-20000, 0, 0), Point3F(21000, 0, 0), 1, &info));
  EXPECT_EQ(info.object, box);
}

// ---- collision lists ----

struct Case {
  U32 axis;
  F32 sign;
};

TEST_F(ContainerCast, CollisionListMeetsTheAnalyticTime) {
  // A unit box (-0.5..0.5 about the moving point) swept by L along one axis towards a big box
  // whose near face lies g ahead of the leading face. With a travel L > 0.05 the list backs off
  // by 0.01, so the contact time is (g - 0.01) / L.
  MRandomLCG r(77);
  const Case cases[] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
  const Box3F moving(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  for (U32 i = 0; i < 60; i++) {
    const Case c = cases[i % 6];
    const Point3F start(randIn(r, -900, 900), randIn(r, -900, 900), randIn(r, -50, 50));
    const F32 len = randIn(r, 1, 6), gap = randIn(r, 0.05f, 0.9f * len);
    Point3F dir(0, 0, 0);
    (&dir.x)[c.axis] = c.sign;
    TestSceneBox* target = placeBox(Box3F(-5, -5, -5, 5, 5, 5), start + dir * (0.5f + gap + 5));
    const Point3F end = start + dir * len;
    CollisionList list;
    ASSERT_TRUE(gServerContainer.buildCollisionList(moving, start, end, end - start, 1, &list,
                                                    nullptr, nullptr, nullptr))
        << "case " << i;
    EXPECT_NEAR(list.t, (gap - 0.01f) / len, 1e-4f) << "case " << i;
    ASSERT_GE(list.count, 1) << "case " << i;
    for (S32 k = 0; k < list.count; k++) {
      EXPECT_EQ(list.collision[k].object, target) << "case " << i;
      EXPECT_GT(mDot(list.collision[k].normal, -dir), 0.9999f) << "case " << i;
    }

    // The polyhedron form on the same box, built in world space at start.
    Polyhedron poly;
    MatrixF at(true);
    at.setPosition(start);
    poly.buildBox(at, moving);
    CollisionList list2;
    ASSERT_TRUE(gServerContainer.buildCollisionList(poly, start, end, end - start, 1, &list2,
                                                    nullptr, nullptr))
        << "polyhedron case " << i;
    EXPECT_NEAR(list2.t, list.t, 1e-4f) << "polyhedron case " << i;
    target->deleteObject();
  }
}

TEST_F(ContainerCast, CollisionListEdgeCases) {
  const Box3F moving(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  placeBox(Box3F(-5, -5, -5, 5, 5, 5), Point3F(0, 0, -6));  // top face at z = -1
  CollisionList list;
  list.count = 3;
  list.t = 0.25f;
  EXPECT_FALSE(gServerContainer.buildCollisionList(moving, Point3F(0, 0, 0), Point3F(0, 0, 0),
                                                   Point3F(0, 0, -1), 1, &list, nullptr,
                                                   nullptr, nullptr));
  EXPECT_EQ(list.count, 3) << "a zero-length sweep touches nothing";
  EXPECT_EQ(list.t, 0.25f);
  EXPECT_FALSE(gServerContainer.buildCollisionList(moving, Point3F(0, 0, 0), Point3F(0, 0, 10),
                                                   Point3F(0, 0, 10), 1, &list, nullptr,
                                                   nullptr, nullptr))
      << "moving away";
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.t, 2.0f);
  EXPECT_FALSE(gServerContainer.buildCollisionList(moving, Point3F(0, 0, 0), Point3F(0, 0, -2),
                                                   Point3F(0, 0, -2), 2, &list, nullptr,
                                                   nullptr, nullptr))
      << "the mask leaves the box out";
  // The expansion box widens only the search: a sweep ending short of the box still finds
  // nothing to hit, but the box's polygons are handed over (a key callback sees them).
  struct Seen {
    U32 calls = 0;
  } seen;
  auto counting = [](SceneObject* obj, void* key) {
    PolyQueryInfo* info = static_cast<PolyQueryInfo*>(key);
    static_cast<Seen*>(info->key)->calls++;
    buildCallback(obj, key);
  };
  const Box3F grow(-1, -1, -1, 1, 1, 1);
  EXPECT_FALSE(gServerContainer.buildCollisionList(moving, Point3F(0, 0, 0), Point3F(0, 0, -0.2f),
                                                   Point3F(0, 0, -0.2f), 1, &list, counting,
                                                   &seen, &grow));
  EXPECT_EQ(seen.calls, 1u);
}

TEST_F(ContainerCast, BuildPolyListHandsOverGeometry) {
  placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(10, 0, 0));
  EarlyOutPolyList list;
  const Box3F inside(9.5f, -0.5f, -0.5f, 11.5f, 0.5f, 0.5f);
  list.mPlaneList.push_back(PlaneF(1, 0, 0, -inside.max.x));
  list.mPlaneList.push_back(PlaneF(-1, 0, 0, inside.min.x));
  EXPECT_TRUE(gServerContainer.buildPolyList(inside, 1, &list, nullptr, nullptr));
  list.clear();
  EXPECT_FALSE(gServerContainer.buildPolyList(inside, 2, &list, nullptr, nullptr));
}

TEST_F(ContainerCast, ViewPicksThroughTheServerContainer) {
  TestSceneBox* box = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 10, 0));
  const GuiTSWorldServices before = GuiTSCtrl::worldServices();
  containerInstallViewServices();
  const GuiTSWorldServices& services = GuiTSCtrl::worldServices();
  ASSERT_TRUE(services.castRay);
  EXPECT_EQ(services.getShape, before.getShape) << "the other entries are kept";
  GuiTSRayHit hit;
  ASSERT_TRUE(services.castRay(Point3F(0, 0, 0), Point3F(0, 100, 0), 1, &hit));
  EXPECT_EQ(hit.objectId, box->getId());
  EXPECT_EQ(hit.point, Point3F(0, 9, 0));
  EXPECT_EQ(hit.normal, Point3F(0, -1, 0));
  EXPECT_FALSE(services.castRay(Point3F(0, 0, 0), Point3F(0, 100, 0), 2, &hit));
  GuiTSCtrl::setWorldServices(&before);
}

}  // namespace
