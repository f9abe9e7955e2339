// Points, rectangles, boxes and planes.
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mRect.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

// The safe forms treat a vector of length 0.005 as zero: its magnitude reads as 0 and normalising
// leaves it unchanged. Length 0.02 is above the limit and is normalised. The equality test accepts
// a difference of 0.00009 and rejects 0.0002.
TEST(Point3F, SafeOperationsAndTolerances) {
  Point3F small(0.005f, 0, 0), big(0.02f, 0, 0);
  EXPECT_TRUE(small.isZero());
  EXPECT_EQ(0.0f, small.magnitudeSafe());
  small.normalizeSafe();
  EXPECT_EQ(Point3F(0.005f, 0, 0), small);
  big.normalizeSafe();
  EXPECT_EQ(Point3F(1, 0, 0), big);
  EXPECT_TRUE(Point3F(1, 2, 3).equal(Point3F(1.00009f, 2, 3)));
  EXPECT_FALSE(Point3F(1, 2, 3).equal(Point3F(1.0002f, 2, 3)));
  Point3F z(0, 0, 0);
  // The plain form behaves differently from normalizeSafe on a zero vector: it yields the z axis
  // instead of leaving the input alone.
  z.normalize();
  EXPECT_EQ(Point3F(0, 0, 1), z);
}

TEST(Point3F, Arithmetic) {
  const Point3F a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(Point3F(5, -3, 9), a + b);
  EXPECT_EQ(Point3F(4, -10, 18), a * b);
  EXPECT_EQ(Point3F(0.5f, 1, 1.5f), a / 2);
  // Both sides come to zero: the dot product is 4 - 10 + 18 = 12, and the terms on the left
  // cancel.
  EXPECT_EQ(-3.0f + 18 - 10 + 4 - 9 + 0, mDot(a, b) - 12 + 0);
  EXPECT_EQ(Point3F(27, 6, -13), mCross(a, b));
  Point3F c = a;
  // Divides component by component: 1/2, 2/4 and 3/6. The result stays in c and feeds the setMin
  // check that follows, which keeps the smaller value of each component.
  c.convolveInverse(Point3F(2, 4, 6));
  EXPECT_EQ(Point3F(0.5f, 0.5f, 0.5f), c);
  c.setMin(Point3F(0, 1, 1));
  EXPECT_EQ(Point3F(0, 0.5f, 0.5f), c);
  Point3F i;
  // Goes a quarter of the way from a to b: 1 + 0.75, 2 - 1.75 and 3 + 0.75. These fractions are
  // exact in binary, so equality can be used.
  i.interpolate(a, b, 0.25f);
  EXPECT_EQ(Point3F(1.75f, 0.25f, 3.75f), i);
  Point2F p;
  p.interpolate(Point2F(0, 0), Point2F(4, 8), 0.5f);
  EXPECT_EQ(Point2F(2, 4), p);
  EXPECT_EQ(5.0f, Point2F(3, 4).len());
}

// A plane holds its normal and then d, with normal . point + d = 0 on the surface; z = 5 facing up
// therefore has d = -5. The comparisons read x, y, z and d as four consecutive floats, so the
// member order matters.
TEST(PlaneF, Construction) {
  const PlaneF fromPoints(Point3F(1, 0, 5), Point3F(0, 0, 5), Point3F(0, 1, 5));
  // (a - b) x (c - b) = x cross y = +z, through z = 5.
  EXPECT_TRUE(nearAll(&fromPoints.x, (const F32[]){0, 0, 1, -5}, 4, 0));
  // Three points on a line give a zero cross product, and normalising that falls back to the z
  // axis. The caller gets a usable normal but no sign that the points were degenerate.
  const PlaneF collinear(Point3F(0, 0, 0), Point3F(1, 1, 1), Point3F(2, 2, 2));
  EXPECT_EQ(Point3F(0, 0, 1), Point3F(collinear.x, collinear.y, collinear.z));
  const PlaneF pn(Point3F(0, 2, 0), Point3F(0, 3, 0));
  EXPECT_TRUE(nearAll(&pn.x, (const F32[]){0, 1, 0, -2}, 4, 0));
  PlaneF p(0, 0, 1, 7);
  // The three-argument set replaces the normal only, so d keeps its old 7.
  p.set(1, 0, 0);
  EXPECT_EQ(7.0f, p.d);
  // The plane lies along x and z through the given point, and the sign of the second argument
  // picks the facing. With normal (0, -1, 0) through y = 2, d becomes +2.
  p.setXZ(Point3F(1, 2, 3), -1);
  EXPECT_TRUE(nearAll(&p.x, (const F32[]){0, -1, 0, 2}, 4, 0));
  p.setYZ(4);
  EXPECT_TRUE(nearAll(&p.x, (const F32[]){1, 0, 0, -4}, 4, 0));
  // Negating all four values keeps the same surface and swaps its front and back.
  p.invert();
  EXPECT_TRUE(nearAll(&p.x, (const F32[]){-1, 0, 0, 4}, 4, 0));
}

TEST(PlaneF, DistancesIntersectionAndSides) {
  const PlaneF p(0, 0, 1, -2);  // z = 2
  EXPECT_EQ(3.0f, p.distToPlane(Point3F(9, 9, 5)));
  // The result is a fraction of the segment: from z = 1 to z = 5 the plane at z = 2 lies a quarter
  // of the way along. The next segment runs parallel to the plane, and 1e20 then stands for no
  // crossing, so callers must test for it before using the value.
  EXPECT_EQ(0.25f, p.intersect(Point3F(0, 0, 1), Point3F(0, 0, 5)));
  EXPECT_EQ(1e20f, p.intersect(Point3F(0, 0, 1), Point3F(4, 0, 1)));
  const Point3F ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 0.5f), unused(0, 0, 0);
  // The box axes are half extents, and only az has a part along the normal, so the box reaches 0.5
  // to either side. A centre at 2.5 just touches the plane and still counts as in front; likewise
  // 1.5 counts as behind. At 2.2 the distance 0.2 is less than 0.5, so the box straddles.
  EXPECT_EQ(1, p.whichSideBox(Point3F(0, 0, 2.5f), ax, ay, az, unused));
  EXPECT_EQ(-1, p.whichSideBox(Point3F(0, 0, 1.5f), ax, ay, az, unused));
  EXPECT_EQ(0, p.whichSideBox(Point3F(0, 0, 2.2f), ax, ay, az, unused));
}

TEST(Box3F, ContainmentOverlapClosestPoint) {
  const Box3F b(Point3F(1, 1, 1), Point3F(-1, -1, -1));  // ordered by the constructor
  EXPECT_EQ(Point3F(-1, -1, -1), b.min);
  // The point test includes the minimum corner and excludes the maximum, so boxes laid side by
  // side do not both claim a shared face. The box tests below are inclusive at both ends: an equal
  // box is contained, and touching boxes overlap.
  EXPECT_TRUE(b.isContained(b.min));
  EXPECT_FALSE(b.isContained(b.max));
  EXPECT_TRUE(b.isContained(Box3F(-1, -1, -1, 1, 1, 1)));
  EXPECT_FALSE(b.isContained(Box3F(-1, -1, -1, 1, 1, 1.1f)));
  EXPECT_TRUE(b.isOverlapped(Box3F(1, 1, 1, 2, 2, 2)));  // touching
  EXPECT_FALSE(b.isOverlapped(Box3F(1.01f, 0, 0, 2, 2, 2)));
  // Each coordinate is clamped to the box on its own: 3 becomes 1, and the other two are already
  // within range.
  EXPECT_EQ(Point3F(1, -1, 0.5f), b.getClosestPoint(Point3F(3, -1, 0.5f)));
  EXPECT_EQ(2.0f, b.len_z());
}

// The value t is the fraction of the segment at which it enters: from -2 to 2 the face at -1 is
// reached after 1 of 4 units, hence 0.25. A segment that starts inside crosses no entry face, so
// it reports t = 0 and a zero normal, which callers must not treat as a unit vector.
TEST(Box3F, CollideLine) {
  const Box3F b(-1, -1, -1, 1, 1, 1);
  struct Case {
    const char* name;
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F normal;
  } cases[] = {
      {"enter from -x", {-2, 0, 0}, {2, 0, 0}, true, 0.25f, {-1, 0, 0}},
      {"enter from +x", {2, 0, 0}, {-2, 0, 0}, true, 0.25f, {1, 0, 0}},
      {"stops short", {-2, 0, 0}, {-1.5f, 0, 0}, false, 0, {}},
      {"enter from +z", {0.5f, 0.5f, 3}, {0.5f, 0.5f, -1}, true, 0.5f, {0, 0, 1}},
      {"passes beside", {-2, 2, 0}, {2, 2, 0}, false, 0, {}},
      {"starts inside: zero normal", {0, 0, 0}, {5, 0, 0}, true, 0, {0, 0, 0}},
      {"stationary inside", {0.5f, 0, 0}, {0.5f, 0, 0}, true, 0, {0, 0, 0}},
      {"stationary outside", {3, 0, 0}, {3, 0, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    // The start values occur in no expected result, so a hit that fails to write its outputs is
    // caught. On a miss the outputs are not checked, and callers should not rely on them.
    F32 t = -7;
    Point3F n(9, 9, 9);
    ASSERT_EQ(c.hit, b.collideLine(c.start, c.end, &t, &n)) << c.name;
    EXPECT_EQ(c.hit, b.collideLine(c.start, c.end)) << c.name;
    if (!c.hit)
      continue;
    EXPECT_EQ(c.t, t) << c.name;
    EXPECT_EQ(c.normal, n) << c.name;
  }
}

TEST(Box3F, CollideOrientedBox) {
  const Box3F b(-1, -1, -1, 1, 1, 1);
  const Point3F half(1, 1, 1);
  struct Case {
    const char* name;
    MatrixF xform;
    bool want;
  } cases[] = {
      {"touching at 2", MatrixF(true), true},
      {"apart at 2.001", MatrixF(true), false},
      {"rotated corner reaches in", MatrixF(Point3F(0, 0, M_PI_F / 4)), true},
      {"rotated corner stays out", MatrixF(Point3F(0, 0, M_PI_F / 4)), false},
      {"edges crossing, no axis separates", MatrixF(Point3F(M_PI_F / 4, 0, M_PI_F / 4)), true},
      {"separated only by an edge-edge axis", MatrixF(Point3F(M_PI_F / 4, 0, M_PI_F / 4)),
       false},
  };
  // The positions are assigned by index, so reordering the table means changing these lines too.
  // Each box reaches 1 along x, so centres 2 apart just touch, and touching counts as a collision.
  cases[0].xform.setPosition(Point3F(2, 0, 0));
  cases[1].xform.setPosition(Point3F(2.001f, 0, 0));
  cases[2].xform.setPosition(Point3F(2.3f, 0, 0));  // corner reaches 2.3 - sqrt(2) < 1
  cases[3].xform.setPosition(Point3F(2.5f, 0, 0));  // corner at 2.5 - sqrt(2) > 1
  // Found with the NumPy oracle: at (2.01, 2.01, 0) no face axis of either box separates them,
  // only the cross product of an edge of each.
  cases[4].xform.setPosition(Point3F(1.9f, 1.9f, 0));
  cases[5].xform.setPosition(Point3F(2.01f, 2.01f, 0));
  for (const Case& c : cases)
    EXPECT_EQ(c.want, b.collideOrientedBox(half, c.xform)) << c.name;
}

TEST(RectI, PointsIntersectionUnion) {
  // A rectangle is a position and an extent, and its far edge is outside: with extent 10, column 9
  // is in and column 10 is out.
  const RectI r(0, 0, 10, 10);
  EXPECT_TRUE(r.pointInRect(Point2I(0, 0)));
  EXPECT_TRUE(r.pointInRect(Point2I(9, 9)));
  EXPECT_FALSE(r.pointInRect(Point2I(10, 5)));
  RectI a = r;
  EXPECT_TRUE(a.intersect(RectI(5, 5, 10, 10)));
  EXPECT_EQ(RectI(5, 5, 5, 5), a);
  RectI b = r;
  // The second rectangle begins at x = 10, where the first one ends, so no width is left. The call
  // returns false, yet it has already overwritten b with the empty result; keep a copy if the old
  // rectangle is still needed.
  EXPECT_FALSE(b.intersect(RectI(10, 0, 5, 5)));
  EXPECT_EQ(0, b.extent.x);
  EXPECT_FALSE(b.isValidRect());
  RectI u = r;
  // The union runs from x = -5 to 10 and from y = 0 to 22, which gives the extent 15 by 22.
  u.unionRects(RectI(-5, 2, 3, 20));
  EXPECT_EQ(RectI(-5, 0, 15, 22), u);
  RectI in = r;
  // The inset is taken from both sides, so the extent shrinks by twice the amount: 10 - 4 = 6 and
  // 10 - 6 = 4.
  in.inset(2, 3);
  EXPECT_EQ(RectI(2, 3, 6, 4), in);
}

}  // namespace
