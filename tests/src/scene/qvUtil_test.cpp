// Portal and winding geometry: new frusta and viewports through the GL-like device's projection,
// the pixel widening, the clipper against an independent polygon clipper, and the plane builders.
#include <math.h>

#include <vector>

#include "../graphics/deviceTestUtil.h"
#include "graphics/dgl.h"
#include "math/mRandom.h"
#include "scene/qvUtil.h"

namespace {

// Left, right, bottom and top at near distance 1. Two units over 640 pixels and 1.5 over 480 both
// give 320 pixels per unit, which the expected values below rely on.
const F64 kFrustum[4] = {-1.0, 1.0, -0.75, 0.75};
const RectI kViewport(0, 0, 640, 480);

// Signed distance for a plane of unit normal: positive on the side the normal points to, which is
// the side the clipper keeps.
F32 side(const PlaneF& p, const Point3F& x) { return mDot(p, x) + p.d; }

// A quad at depth y spanning x0..x1 and z0..z1 (camera at the origin looking along +y).
QVWinding quad(F32 y, F32 x0, F32 x1, F32 z0, F32 z1) {
  QVWinding w;
  w.numPoints = 4;
  w.points[0].set(x0, y, z0);
  w.points[1].set(x1, y, z0);
  w.points[2].set(x1, y, z1);
  w.points[3].set(x0, y, z1);
  return w;
}

// Fixture that loads the device with a projection different from kFrustum, so a test can see
// whether the computation puts the device's own state back.
class QVFrustum : public ::testing::Test {
protected:
  void SetUp() override {
    deviceReset();
    dglSetViewport(kViewport);
    wiiglMatrixMode(GL_PROJECTION);
    wiiglLoadIdentity();
    dglSetFrustum(-2, 2, -1.5, 1.5, 0.5, 300);
    wiiglMatrixMode(GL_MODELVIEW);
  }
  // Near is 1 and far is 100, and the identity matrix means the windings are already given in
  // camera space.
  bool compute(const std::vector<QVWinding>& windings, F64* out, RectI& viewport) {
    return qvComputeNewFrustum(kFrustum, 1.0, 100.0, kViewport, windings.data(),
                               U32(windings.size()), MatrixF(true), out, viewport, false);
  }
};

TEST_F(QVFrustum, WholeViewKeepsTheFrustumAndViewport) {
  F64 out[4];
  RectI vp;
  // At depth 50 the view spans 50 to either side and 37.5 up and down, so this quad covers it and
  // nothing shrinks.
  ASSERT_TRUE(compute({quad(50, -500, 500, -500, 500)}, out, vp));
  for (U32 i = 0; i < 4; i++)
    EXPECT_NEAR(out[i], kFrustum[i], 1e-6) << i;
  EXPECT_EQ(vp.point.x, 0);
  EXPECT_EQ(vp.point.y, 0);
  EXPECT_EQ(vp.extent.x, 640);
  EXPECT_EQ(vp.extent.y, 480);
  // The device's projection and stored frustum are as they were.
  F64 l, r, b, t, n, f;
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_EQ(l, -2.0);
  EXPECT_EQ(f, 300.0);
}

TEST_F(QVFrustum, RightHalfGivesTheRightHalf) {
  F64 out[4];
  RectI vp;
  // At depth 10 the view ends at x = 10, so the quad is cut there and its right edge stays at 1.0.
  // Its left edge at x = 0 falls on pixel 320.
  ASSERT_TRUE(compute({quad(10, 0, 100, -100, 100)}, out, vp));
  EXPECT_NEAR(out[0], 0.0, 1e-5);
  EXPECT_NEAR(out[1], 1.0, 1e-6);
  EXPECT_NEAR(out[2], -0.75, 1e-6);
  EXPECT_NEAR(out[3], 0.75, 1e-6);
  EXPECT_EQ(vp.point.x, 320);
  EXPECT_EQ(vp.extent.x, 320);
  EXPECT_EQ(vp.point.y, 0);
  EXPECT_EQ(vp.extent.y, 480);
}

TEST_F(QVFrustum, InvisibleWindingsGiveFalse) {
  F64 out[4] = {9, 9, 9, 9};
  RectI vp;
  EXPECT_FALSE(compute({quad(150, -10, 10, -10, 10)}, out, vp)) << "behind the far plane";
  // At depth 10 the right plane lies at x = 10, so a quad from 20 to 30 misses the view.
  EXPECT_FALSE(compute({quad(10, 20, 30, -1, 1)}, out, vp)) << "outside the right plane";
  EXPECT_FALSE(compute({quad(150, -10, 10, -10, 10), quad(10, 20, 30, -1, 1)}, out, vp));
  // A false result leaves the caller's frustum as it was.
  EXPECT_EQ(out[0], 9.0);
  QVWinding broken = quad(50, -500, 500, -500, 500);
  // The same quad filled the view in an earlier test, so only the count can make it invisible.
  broken.numPoints = 33;
  EXPECT_FALSE(compute({broken}, out, vp)) << "a count past its 32 points is invisible";
  // The bad winding is skipped and does not fail the call: the other one still gives a frustum.
  EXPECT_TRUE(compute({broken, quad(10, 0, 100, -100, 100)}, out, vp));
}

TEST(QVFixupViewport, WidensToWholePixels) {
  // Left edge at pixel 10.4 (x = -1 + 10.4/320), right edge on pixel 600.
  F64 f[4] = {-1.0 + 10.4 / 320.0, -1.0 + 600.0 / 320.0, -0.75, 0.75};
  const F64 step = (f[1] - f[0]) / 640.0;
  // Taken before the call, which changes f in place.
  const F64 left = f[0];
  RectI vp;
  qvFixupViewport(kFrustum, kViewport, f, vp);
  // The left edge moves outward from 10.4 to 10 while the right edge already sits on 600, so the
  // width is 590.
  EXPECT_EQ(vp.point.x, 10);
  EXPECT_EQ(vp.extent.x, 590);
  EXPECT_NEAR(f[0], left - 0.4 * step, 1e-9);
  EXPECT_EQ(vp.point.y, 0);
  EXPECT_EQ(vp.extent.y, 480);
  // Vertically, screen y grows down: a top edge 100.5 pixels below the old top.
  F64 g[4] = {-1.0, 1.0, -0.75, 0.75 - 100.5 * (1.5 / 480.0)};
  qvFixupViewport(kFrustum, kViewport, g, vp);
  // The top edge moves up from 100.5 to 100 and the bottom stays at 480, leaving 380 rows.
  EXPECT_EQ(vp.point.y, 100);
  EXPECT_EQ(vp.extent.y, 380);
}

// ---- The clipper -------------------------------------------------------------------------------

F32 area(const std::vector<Point3F>& p) {
  // Half the length of the summed cross products of neighbouring corners is the area of a flat
  // polygon in any orientation. An empty list skips the loop and gives 0.
  Point3F sum(0, 0, 0);
  for (U32 i = 0; i < p.size(); i++)
    sum += mCross(p[i], p[(i + 1) % p.size()]);
  return 0.5f * sum.len();
}

// Sutherland-Hodgman against one plane, keeping the positive side.
std::vector<Point3F> referenceClip(const std::vector<Point3F>& in, const PlaneF& plane) {
  std::vector<Point3F> out;
  for (U32 i = 0; i < in.size(); i++) {
    const Point3F& a = in[i];
    const Point3F& b = in[(i + 1) % in.size()];
    const F64 da = F64(mDot(plane, a)) + plane.d, db = F64(mDot(plane, b)) + plane.d;
    if (da >= 0)
      out.push_back(a);
    if ((da >= 0) != (db >= 0)) {
      // The two distances lie on different sides, so the divisor cannot be zero. With da = 1 and
      // db = -3, t is 0.25, a quarter of the way from a to b.
      const F64 t = da / (da - db);
      out.push_back(Point3F(F32(a.x + (b.x - a.x) * t), F32(a.y + (b.y - a.y) * t),
                            F32(a.z + (b.z - a.z) * t)));
    }
  }
  return out;
}

TEST(QVClip, MatchesAnIndependentClipper) {
  // A fixed seed, so a failing case number can be reproduced.
  MRandomLCG r(17);
  U32 compared = 0;
  for (U32 n = 0; n < 4000; n++) {
    // A convex winding: points on a circle in a random plane, in angle order.
    Point3F centre(r.randF() * 20 - 10, r.randF() * 20 - 10, r.randF() * 20 - 10);
    Point3F u(r.randF() - 0.5f, r.randF() - 0.5f, r.randF() - 0.5f);
    u.normalize();
    // The cross product makes v perpendicular to u; with both at unit length they span the plane
    // of the circle.
    Point3F v = mCross(u, Point3F(0.3f, 0.5f, 0.81f));
    v.normalize();
    // At least a triangle and at most 32 points, the number a winding holds.
    const U32 count = 3 + U32(r.randI(0, 29));
    std::vector<F32> angles(count);
    for (F32& a : angles)
      a = r.randF() * 6.2831853f;
    // Without sorting, the edges would cross and the polygon would not be convex.
    std::sort(angles.begin(), angles.end());
    const F32 radius = 1 + r.randF() * 5;
    std::vector<Point3F> poly;
    for (F32 a : angles)
      poly.push_back(centre + u * (radius * cosf(a)) + v * (radius * sinf(a)));
    Point3F normal(r.randF() - 0.5f, r.randF() - 0.5f, r.randF() - 0.5f);
    normal.normalize();
    // A point on a diameter of the circle, so the plane passes through the disc and cuts many of
    // the windings.
    const Point3F through = centre + u * (radius * (r.randF() * 2 - 1));
    const PlaneF plane(through, normal);
    // The clipper treats points within 0.005 of the plane as lying on it, while the reference
    // splits at exactly zero. Their vertex counts could differ there, so cases with a point within
    // 0.01 are left out.
    bool near = false;  // the band: compared by the next test
    for (const Point3F& p : poly)
      near |= fabsf(side(plane, p)) < 0.01f;
    if (near)
      continue;
    // The clipper works in place and may return more points than it was given, so the buffer is
    // larger than the winding.
    Point3F buffer[128];
    U32 c = count;
    for (U32 i = 0; i < count; i++)
      buffer[i] = poly[i];
    qvUtil_clipToPlane(buffer, c, plane);
    const std::vector<Point3F> want = referenceClip(poly, plane);
    const F32 got = area(std::vector<Point3F>(buffer, buffer + c));
    // The tolerance grows with the polygon's area, because rounding errors do too.
    ASSERT_NEAR(got, want.empty() ? 0.0f : area(want), 1e-4f * (1 + area(poly))) << "case " << n;
    ASSERT_EQ(c, U32(want.size())) << "case " << n;
    for (U32 i = 0; i < c; i++)
      ASSERT_GT(side(plane, buffer[i]), -0.005f) << "case " << n;
    compared++;
  }
  // Guards against the skip above: if it dropped half of the cases or more, the test would prove
  // little.
  EXPECT_GT(compared, 2000u);
}

TEST(QVClip, BandAndShapes) {
  const PlaneF plane(0, 0, 1, 0);  // keeps z > 0
  struct Case {
    // The first case keeps two corners and adds two crossings, giving 4; the second keeps one and
    // adds two, giving 3. In the last, a point in the band does not count as in front, so nothing
    // of the winding remains.
    std::vector<Point3F> in;
    U32 count;
    const char* what;
  } cases[] = {
      {{{0, 0, 1}, {1, 0, 1}, {0, 1, -1}}, 4, "one vertex behind: a quad"},
      {{{0, 0, 1}, {1, 0, -1}, {0, 1, -1}}, 3, "two behind: a triangle"},
      {{{0, 0, 1}, {1, 0, 0.004f}, {0, 1, -0.004f}}, 3, "within 0.005: kept, not split"},
      {{{0, 0, -1}, {1, 0, -1}, {0, 1, 0.004f}}, 0, "nothing in front: all gone"},
  };
  for (const Case& c : cases) {
    Point3F buffer[128];
    U32 n = U32(c.in.size());
    for (U32 i = 0; i < n; i++)
      buffer[i] = c.in[i];
    qvUtil_clipToPlane(buffer, n, plane);
    EXPECT_EQ(n, c.count) << c.what;
  }
  Point3F kept[3] = {{0, 0, 1}, {1, 0, 0.004f}, {0, 1, -0.004f}};
  U32 n = 3;
  qvUtil_clipToPlane(kept, n, plane);
  // Compared exactly: the point is not moved onto the plane.
  EXPECT_EQ(kept[2], Point3F(0, 1, -0.004f)) << "the point in the band is kept as it was";
}

// ---- Plane builders ----------------------------------------------------------------------------

TEST(QVPlanes, OrientClipPlanesNegatesAMirroredView) {
  const Point3F cam(0, 0, 0), lt(-1, 10, 1), lb(-1, 10, -1), rt(1, 10, 1), rb(1, 10, -1);
  // Halfway between the camera and the far corners at y = 10, so correctly oriented planes have it
  // on their positive side.
  const Point3F inside(0, 5, 0);
  PlaneF planes[5], mirrored[5];
  qvOrientClipPlanes(planes, cam, lt, lb, rt, rb);
  for (const PlaneF& p : planes)
    EXPECT_GT(side(p, inside), 0.0f);
  qvOrientClipPlanes(mirrored, cam, rt, rb, lt, lb);  // left and right exchanged
  for (U32 i = 0; i < 5; i++)
    EXPECT_GT(side(mirrored[i], inside), 0.0f) << i;
  // The far plane of the mirrored corners before orientation faces the camera away: negated.
  const PlaneF rawFar(rt, lt, lb);
  EXPECT_NEAR(mirrored[4].x, -rawFar.x, 1e-6f);
  EXPECT_NEAR(mirrored[4].y, -rawFar.y, 1e-6f);
  EXPECT_NEAR(mirrored[4].d, -rawFar.d, 1e-5f);
}

TEST(QVPlanes, ObjectSpaceFrustumPlanes) {
  const F64 frustum[6] = {-1, 1, -0.75, 0.75, 1, 100};
  MatrixF m(Point3F(0.3f, -0.2f, 1.1f), Point3F(5, -7, 2));
  Point3F cam(0, 0, 0);
  m.mulP(cam);
  PlaneF farPlane, xMin, xMax, yMin, yMax;
  qvComputeOSFrustumPlanes(frustum, m, cam, farPlane, xMin, xMax, yMin, yMax);
  // Two opposite corners of the near rectangle are enough to touch the four side planes. The top
  // corner lies on yMin and the bottom one on yMax, as screen y grows downwards.
  Point3F lt(-1, 1, 0.75f), rb(1, 1, -0.75f), inside(0.1f, 50, -0.2f);
  m.mulP(lt);
  m.mulP(rb);
  m.mulP(inside);
  EXPECT_NEAR(side(xMin, lt), 0.0f, 1e-3f);
  EXPECT_NEAR(side(yMin, lt), 0.0f, 1e-3f);
  EXPECT_NEAR(side(xMax, rb), 0.0f, 1e-3f);
  EXPECT_NEAR(side(yMax, rb), 0.0f, 1e-3f);
  // The planes face inwards, the far plane included, so a point within the frustum is positive for
  // each.
  for (const PlaneF* p : {&farPlane, &xMin, &xMax, &yMin, &yMax})
    EXPECT_GT(side(*p, inside), 0.0f);
}

}  // namespace
