// GJK distance: random turned and scaled box pairs against the exact oracle of boxPairs.h and
// against Bullet's GJK pair detector (a test-only peer) on the same pairs, and the algorithm's
// own end conditions through convexes whose support functions answer scripted points.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "boxPairs.h"
#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "collision/gjk.h"

namespace {

using boxpairs::BoxPair;

MatrixF scaled(const MatrixF& m, const Point3F& s) {
  MatrixF r = m;
  r.scale(s);
  return r;
}

// Two box convexes (no object: distance only asks their support functions) and a state on them.
struct BoxGjk {
  BoxConvex a, b;
  GjkCollisionState state;
  BoxGjk(const Point3F& halfA, const Point3F& halfB) {
    a.mSize = halfA;
    b.mSize = halfB;
    state.a = &a;
    state.b = &b;
  }
};

F32 ourDistance(const BoxPair& p) {
  BoxGjk g(p.halfA, p.halfB);
  return g.state.distance(scaled(p.ta, p.scaleA), scaled(p.tb, p.scaleB), 1.0e10f);
}

btTransform bulletTransform(const MatrixF& m) {
  const btMatrix3x3 basis(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9],
                          m.m[10]);
  return btTransform(basis, btVector3(m.m[3], m.m[7], m.m[11]));
}

// Bullet's distance, an overlap (no separated result) counting as 0.
F32 bulletDistance(const BoxPair& p) {
  btBoxShape a(btVector3(p.halfA.x * p.scaleA.x, p.halfA.y * p.scaleA.y, p.halfA.z * p.scaleA.z));
  btBoxShape b(btVector3(p.halfB.x * p.scaleB.x, p.halfB.y * p.scaleB.y, p.halfB.z * p.scaleB.z));
  a.setMargin(0);
  b.setMargin(0);
  btVoronoiSimplexSolver simplex;
  btGjkPairDetector detector(&a, &b, &simplex, nullptr);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = bulletTransform(p.ta);
  input.m_transformB = bulletTransform(p.tb);
  btPointCollector out;
  detector.getClosestPoints(input, out, nullptr);
  if (!out.m_hasResult || out.m_distance < 0)
    return 0.0f;
  return F32(out.m_distance);
}

TEST(Gjk, RandomBoxPairsAgreeWithTheOracleAndBullet) {
  const std::vector<BoxPair> pairs = boxpairs::makeBoxPairs(7, 10000, true);
  U32 badOracle = 0, badBullet = 0, overlapsSeen = 0;
  for (U32 i = 0; i < pairs.size(); i++) {
    const BoxPair& p = pairs[i];
    const F32 ours = ourDistance(p);
    const F64 exact = boxpairs::oracleDistance(p);
    const F32 bullet = bulletDistance(p);
    if (exact == 0.0)
      overlapsSeen++;
    // A separation within the absolute tolerance counts as touching, 0 on both sides.
    const F64 tol = 1e-3 + 1e-3 * exact;
    if (fabs(ours - exact) > tol && badOracle++ < 5)
      ADD_FAILURE() << "pair " << i << ": expected " << exact << ", got " << ours;
    if (fabs(ours - bullet) > 1e-3 + 1e-3 * bullet && badBullet++ < 5)
      ADD_FAILURE() << "pair " << i << ": Bullet " << bullet << ", ours " << ours;
  }
  EXPECT_EQ(badOracle, 0u);
  EXPECT_EQ(badBullet, 0u);
  EXPECT_GE(overlapsSeen, 2500u);
}

TEST(Gjk, FarLimitOverlapAndSwap) {
  // Two unit-half boxes 5 apart along x: distance 3.
  BoxGjk g(Point3F(1, 1, 1), Point3F(1, 1, 1));
  MatrixF ta(true), tb(true);
  tb.setPosition(Point3F(5, 0, 0));
  EXPECT_NEAR(g.state.distance(ta, tb, 100.0f), 3.0f, 1e-4f);
  EXPECT_NEAR(g.state.mDist, 3.0f, 1e-4f);
  EXPECT_LT(g.state.mDistvec.x, 0.0f) << "from B's closest point towards A's";

  // Below the far limit's reach the lower bound is returned as soon as it passes the limit.
  const F32 far = g.state.distance(ta, tb, 1.0f);
  EXPECT_GT(far, 1.0f);

  // swap: the vector turns at once, the next call measures the same distance from B's side.
  g.state.distance(ta, tb, 100.0f);
  const Point3F before = g.state.mDistvec;
  g.state.swap();
  EXPECT_EQ(g.state.a, &g.b);
  EXPECT_EQ(g.state.mDistvec, -before);
  EXPECT_NEAR(g.state.distance(tb, ta, 100.0f), 3.0f, 1e-4f);
  EXPECT_GT(g.state.mDistvec.x, 0.0f);

  // Overlap: 0 once four points enclose the origin, or at most the absolute tolerance.
  g.state.swap();
  tb.setPosition(Point3F(0.5f, 0.3f, 0.2f));
  EXPECT_LE(g.state.distance(ta, tb, 100.0f), 1e-3f);
  EXPECT_TRUE(g.state.intersect(ta, tb));
  tb.setPosition(Point3F(2.5f, 0.3f, 0.2f));
  EXPECT_FALSE(g.state.intersect(ta, tb));
}

TEST(Gjk, OneInverseGivenComputesBoth) {
  BoxGjk g(Point3F(1, 1, 1), Point3F(1, 2, 1));
  MatrixF ta(Point3F(0.3f, 0.2f, 0.1f)), tb(Point3F(0, 0, 0.7f));
  ta.setPosition(Point3F(1, 2, 3));
  tb.setPosition(Point3F(6, 2, 3));
  const F32 expected = g.state.distance(ta, tb, 100.0f);
  MatrixF wrong(true);
  wrong.setPosition(Point3F(50, 50, 50));
  EXPECT_FLOAT_EQ(g.state.distance(ta, tb, 100.0f, &wrong, nullptr), expected);
  EXPECT_FLOAT_EQ(g.state.distance(ta, tb, 100.0f, nullptr, &wrong), expected);
}

// A convex whose support answers scripted points in turn, whatever the direction (the first
// answer goes to the zero-direction call), then repeats its last one.
class ScriptedConvex : public Convex {
public:
  std::vector<Point3F> points;
  mutable U32 at = 0;
  Point3F support(const Point3F&) const override {
    const U32 i = at < points.size() ? at : U32(points.size() - 1);
    at++;
    return points[i];
  }
};

struct ScriptedGjk {
  ScriptedConvex a, b;
  GjkCollisionState state;
  ScriptedGjk() {
    b.points = {Point3F(0, 0, 0)};
    state.a = &a;
    state.b = &b;
  }
  F32 run() {
    const MatrixF id(true);
    return state.distance(id, id, 1.0e10f);
  }
};

TEST(Gjk, FixedSupportPointsAnswerAtOnce) {
  ScriptedGjk g;
  g.a.points = {Point3F(3, 4, 0)};
  EXPECT_FLOAT_EQ(g.run(), 5.0f);
  EXPECT_EQ(GjkCollisionState::num_iterations, 0u) << "the first bound equals the separation";
}

TEST(Gjk, CoincidingZeroDirectionPointsAreTouching) {
  // The zero-direction points coincide: separation 0, returned before any division by it.
  ScriptedGjk g;
  g.a.points = {Point3F(0, 0, 0), Point3F(1, 0, 0)};
  EXPECT_EQ(g.run(), 0.0f);
  EXPECT_EQ(GjkCollisionState::num_iterations, 0u);
  EXPECT_EQ(g.state.mDistvec, Point3F(0, 0, 0));
  // Just inside the absolute tolerance likewise.
  ScriptedGjk h;
  h.a.points = {Point3F(0.0005f, 0, 0), Point3F(1, 0, 0)};
  EXPECT_FLOAT_EQ(h.run(), 0.0005f);
}

TEST(Gjk, IrregularEnds) {
  // A repeated point ends the call with the current separation and counts once. The scripted
  // answers push the lower bound above the separation so that only the repeat can stop it.
  {
    ScriptedGjk g;
    g.a.points = {Point3F(0, 0, 10), Point3F(1, 0, 5), Point3F(1, 0, -5), Point3F(1, 0, 5)};
    const U32 before = GjkCollisionState::num_irregularities;
    EXPECT_FLOAT_EQ(g.run(), 1.0f);
    EXPECT_EQ(GjkCollisionState::num_irregularities, before + 1);
    EXPECT_EQ(GjkCollisionState::num_iterations, 3u);
  }
  // Distinct points on a line never converge and never fill the simplex: the sixteenth
  // iteration ends the call.
  {
    ScriptedGjk g;
    g.a.points = {Point3F(0, 0, 10), Point3F(1, 0, 5)};
    for (S32 k = 1; k <= 20; k++)
      g.a.points.push_back(Point3F(1, 0, F32((k % 2) ? -(k + 5) : (k + 5))));
    const U32 before = GjkCollisionState::num_irregularities;
    EXPECT_FLOAT_EQ(g.run(), 1.0f);
    EXPECT_EQ(GjkCollisionState::num_iterations, 16u);
    EXPECT_EQ(GjkCollisionState::num_irregularities, before + 1);
  }
}

TEST(Gjk, ClosestPoints) {
  BoxGjk g(Point3F(1, 1, 1), Point3F(1, 1, 1));
  MatrixF ta(true), tb(true);
  tb.setPosition(Point3F(0, 0, -3.5f));
  EXPECT_NEAR(g.state.distance(ta, tb, 100.0f), 1.5f, 1e-4f);
  Point3F pa, pb;
  g.state.getClosestPoints(pa, pb);
  EXPECT_NEAR(pa.z, -1.0f, 1e-4f) << "on A's bottom face, A's own space";
  EXPECT_NEAR(pb.z, 1.0f, 1e-4f) << "on B's top face, B's own space";
}

}  // namespace
