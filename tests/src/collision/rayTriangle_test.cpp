// castRayTriangle: the edge cases of the two-sided segment test, and 10^5 random triangles and
// segments against an independent double-precision solve by determinants (Cramer's rule), which
// must give the same verdict wherever the case is not within reach of a threshold.
#include <math.h>

#include <gtest/gtest.h>

#include "collision/collision.h"
#include "math/mRandom.h"

namespace {

struct Seg {
  Point3F orig, dir;
};

// The triangle lies in the plane z = 0 with unit legs along x and y, so u and v of a hit are
// simply its x and y. From z = 1 with dir z = -2 the plane is met at t = 1 / 2 = 0.5, a fraction
// of dir and not a distance.
TEST(CastRayTriangle, EdgeCases) {
  const Point3F v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
  struct Case {
    Seg s;
    bool hit;
    F32 t;
    const char* what;
  } cases[] = {
      {{{0.25f, 0.25f, 1}, {0, 0, -2}}, true, 0.5f, "through the interior from the front"},
      {{{0.25f, 0.25f, -1}, {0, 0, 2}}, true, 0.5f, "through the interior from the back"},
      {{{0.25f, 0.25f, 1}, {0, 0, -1}}, true, 1.0f, "ends exactly on it (t = 1)"},
      {{{0.25f, 0.25f, 0}, {0, 0, -1}}, true, 0.0f, "starts exactly on it (t = 0)"},
      {{{0.25f, 0.25f, 1}, {0, 0, -0.5f}}, false, 0, "would reach it only past its end"},
      {{{0.25f, 0.25f, -1}, {0, 0, -1}}, false, 0, "behind its start"},
      {{{0, 0, 1}, {0, 0, -2}}, true, 0.5f, "through vertex 0 (u = v = 0)"},
      {{{1, 0, 1}, {0, 0, -2}}, true, 0.5f, "through vertex 1"},
      {{{0.5f, 0.5f, 1}, {0, 0, -2}}, true, 0.5f, "on the edge u + v = 1"},
      {{{0, 0.5f, 1}, {0, 0, -2}}, true, 0.5f, "on the edge u = 0"},
      {{{0.6f, 0.6f, 1}, {0, 0, -2}}, false, 0, "just outside the long edge"},
      {{{0.25f, 0.25f, 1}, {1, 0, 0}}, false, 0, "parallel above"},
      {{{-1, 0.25f, 0}, {3, 0, 0}}, false, 0, "lying in its plane, across it"},
  };
  for (const Case& c : cases) {
    F32 t = -1;
    Point2F bary;
    EXPECT_EQ(castRayTriangle(c.s.orig, c.s.dir, v0, v1, v2, t, bary), c.hit) << c.what;
    const Point3D o(c.s.orig.x, c.s.orig.y, c.s.orig.z), d(c.s.dir.x, c.s.dir.y, c.s.dir.z);
    // This overload takes no t or bary, so only its verdict can be compared.
    EXPECT_EQ(castRayTriangle(o, d, Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0)), c.hit)
        << "double: " << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.t) << c.what;
    }
  }
  F32 t;
  Point2F bary;
  // The hit point is (0.25, 0.5, 0). Unequal coordinates make a swap of u and v show up.
  EXPECT_TRUE(castRayTriangle(Point3F(0.25f, 0.5f, 1), Point3F(0, 0, -2), v0, v1, v2, t, bary));
  EXPECT_FLOAT_EQ(bary.x, 0.25f);
  EXPECT_FLOAT_EQ(bary.y, 0.5f);
  // Degenerate triangles: two equal vertices, or three on a line.
  EXPECT_FALSE(castRayTriangle(Point3F(0.25f, 0, 1), Point3F(0, 0, -2), v0, v1, v1, t, bary));
  // The three vertices lie on the x axis, so both edge vectors are parallel and the determinant is
  // zero, although the segment does cross that line at x = 0.25.
  EXPECT_FALSE(castRayTriangle(Point3F(0.25f, 0, 1), Point3F(0, 0, -2), v0, v1,
                               Point3F(2, 0, 0), t, bary));
  EXPECT_FALSE(castRayTriangle(Point3D(0.25, 0, 1), Point3D(0, 0, -2), Point3D(0, 0, 0),
                               Point3D(1, 0, 0), Point3D(1, 0, 0)));
}

// The independent solve: orig + t dir = v0 + u e1 + v e2, i.e. [-dir e1 e2] (t u v) = orig - v0.
struct Solve {
  bool decided;  // false when the case lies within reach of a threshold
  bool hit;
  double t, u, v;
};

// The determinant of the matrix with columns a, b and c. Exchanging two arguments flips its sign,
// so the callers must keep the column order.
double det3(const double a[3], const double b[3], const double c[3]) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

Solve solve(const Point3F& o, const Point3F& d, const Point3F& p0, const Point3F& p1,
            const Point3F& p2) {
  const double nd[3] = {-double(d.x), -double(d.y), -double(d.z)};
  // The cast comes before the subtraction, so the difference is taken in double and not rounded to
  // float first.
  const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
  const double r[3] = {double(o.x) - p0.x, double(o.y) - p0.y, double(o.z) - p0.z};
  const double D = det3(nd, e1, e2);
  Solve s{true, false, 0, 0, 0};
  // A nearly parallel segment or a sliver triangle gives a small D. With D = 1e-7 a miss is
  // expected, since hit is still false; with D = 1e-4 the case is left undecided and the caller
  // skips it.
  if (fabs(D) < 1e-3) {
    s.decided = fabs(D) < 1e-6;  // far below the threshold: certainly no hit
    return s;
  }
  // Cramer's rule: each unknown is the determinant with its own column replaced by r, divided by
  // D.
  s.t = det3(r, e1, e2) / D;
  s.u = det3(nd, r, e2) / D;
  s.v = det3(nd, e1, r) / D;
  const double m = 1e-3;
  // Float rounding may tip a case this close to a border either way, so t = 0.9995 is undecided
  // while t = 0.998 is judged.
  auto near = [&](double x, double edge) { return fabs(x - edge) < m; };
  if (near(s.t, 0) || near(s.t, 1) || near(s.u, 0) || near(s.v, 0) || near(s.u + s.v, 1)) {
    s.decided = false;
    return s;
  }
  // Strict comparisons are enough because values at the borders have already returned. The bounds
  // u < 1 and v < 1 follow from the other three.
  s.hit = s.t > 0 && s.t < 1 && s.u > 0 && s.v > 0 && s.u + s.v < 1;
  return s;
}

TEST(CastRayTriangle, AgreesWithDeterminantSolve) {
  // The fixed seed repeats the same sequence in each run, so a case number from a failure can be
  // found again.
  MRandomLCG r(1234);
  auto rnd = [&](F32 lo, F32 hi) { return lo + (hi - lo) * r.randF(); };
  auto pt = [&](F32 s) { return Point3F(rnd(-s, s), rnd(-s, s), rnd(-s, s)); };
  U32 hits = 0, decided = 0, mismatches = 0;
  for (U32 i = 0; i < 100000; i++) {
    const Point3F p0 = pt(1), p1 = pt(1), p2 = pt(1);
    const Point3F o = pt(2), d = pt(3);
    const Solve s = solve(o, d, p0, p1, p2);
    if (!s.decided)
      continue;
    decided++;
    F32 t;
    Point2F bary;
    const bool got = castRayTriangle(o, d, p0, p1, p2, t, bary);
    const bool gotD = castRayTriangle(Point3D(o.x, o.y, o.z), Point3D(d.x, d.y, d.z),
                                      Point3D(p0.x, p0.y, p0.z), Point3D(p1.x, p1.y, p1.z),
                                      Point3D(p2.x, p2.y, p2.z));
    if (got != s.hit || gotD != s.hit) {
      // Only the first nine mismatches are printed, but all are counted for the check after the
      // loop.
      if (++mismatches < 10)
        ADD_FAILURE() << "case " << i << ": expected " << s.hit << ", got " << got << " / "
                      << gotD << " (t " << s.t << ", u " << s.u << ", v " << s.v << ")";
      continue;
    }
    if (got) {
      hits++;
      EXPECT_NEAR(t, s.t, 1e-3) << "case " << i;
      EXPECT_NEAR(bary.x, s.u, 1e-3) << "case " << i;
      EXPECT_NEAR(bary.y, s.v, 1e-3) << "case " << i;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // These two floors keep the test from passing emptily, with nearly all cases skipped or hardly a
  // hit among them.
  EXPECT_GT(decided, 90000u);
  EXPECT_GT(hits, 1000u);
}

}  // namespace
