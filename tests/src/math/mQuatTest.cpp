// QuatF, AngAxisF and PlaneTransformer: conversions, identities and edge cases.
#include "math/mQuat.h"

#include <string.h>

#include "math/mPlaneTransformer.h"
#include "tests/src/math/mathOracleTables.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

MatrixF diag(F32 a, F32 b, F32 c) {
  MatrixF m(true);
  m(0, 0) = a;
  m(1, 1) = b;
  m(2, 2) = c;
  return m;
}

// The half turns have trace -1, which makes w zero, so w cannot serve as the divisor and the
// conversion must start from the largest diagonal element. Each half turn takes a different axis,
// and the results must be exact.
TEST(QuatF, FromMatrixEdgeCases) {
  struct Case {
    const char* name;
    MatrixF m;
    QuatF want;
  } cases[] = {
      {"identity", MatrixF(true), QuatF(0, 0, 0, 1)},
      {"180 about x (trace -1, i = 0)", diag(1, -1, -1), QuatF(1, 0, 0, 0)},
      {"180 about z (tie keeps 0, then 2)", diag(-1, -1, 1), QuatF(0, 0, 1, 0)},
      {"180 about y", diag(-1, 1, -1), QuatF(0, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    const QuatF q(c.m);
    EXPECT_TRUE(nearAll(&q.x, &c.want.x, 4, 0)) << c.name;
  }
}

TEST(QuatF, MatrixRoundTripUpToSign) {
  for (const QuatMatrixCase& c : kQuatMatrixCases) {
    QuatF q(c.q[0], c.q[1], c.q[2], c.q[3]);
    // The table's quaternions are scaled to unit length first, so that q can be compared directly
    // with the quaternion read back from the matrix.
    q.normalize();
    MatrixF m;
    q.setMatrix(&m);
    double got[9];
    upper3x3(m.m, got);
    EXPECT_TRUE(nearAll(got, c.m, 9, 2e-6));
    QuatF back(m);
    // A quaternion and its negative describe the same rotation, and the matrix cannot tell which
    // one it came from. A negative dot product means the other sign came back, so it is flipped
    // before comparing.
    if (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0)
      back *= -1.0f;
    EXPECT_TRUE(nearAll(&back.x, &q.x, 4, 2e-6));
    // mulP rotates as the matrix does.
    const Point3F p(1.5f, -2, 0.25f);
    Point3F viaQuat, viaMatrix;
    q.mulP(p, &viaQuat);
    m.mulP(p, &viaMatrix);
    EXPECT_TRUE(nearAll(&viaQuat.x, &viaMatrix.x, 3, 2e-6));
  }
}

// The same angles give opposite turns by the two routes, since the transpose of a rotation is its
// inverse. Code that mixes Euler matrices with Euler quaternions has to allow for this.
TEST(QuatF, EulerQuaternionMatrixIsTransposeOfEulerMatrix) {
  for (const EulerCase& c : kEulerCases) {
    const Point3F e(c.e[0], c.e[1], c.e[2]);
    MatrixF fromQuat;
    QuatF(e).setMatrix(&fromQuat);
    MatrixF direct(e);
    direct.transpose();
    EXPECT_TRUE(nearAll(fromQuat.m, direct.m, 16, 2e-6)) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(QuatF, ProductsAndSlerpMatchOracle) {
  for (const QuatMulCase& c : kQuatMulCases) {
    QuatF p(c.p[0], c.p[1], c.p[2], c.p[3]);
    const QuatF q(c.q[0], c.q[1], c.q[2], c.q[3]);
    p *= q;
    EXPECT_TRUE(nearAll(&p.x, c.pq, 4, 1e-5));
    p /= q;  // q^-1 (p q) is not p in general; check against the definition instead
    // The expected quotient is built from the table's product, because p has been overwritten by
    // now. The inverse goes in as the first operand of mul; quaternion products depend on order,
    // so swapping the two would test something else.
    QuatF qi = q;
    qi.inverse();
    QuatF want;
    want.mul(qi, QuatF(c.pq[0], c.pq[1], c.pq[2], c.pq[3]));
    EXPECT_TRUE(nearAll(&p.x, &want.x, 4, 1e-4));
  }
  for (const SlerpCase& c : kSlerpCases) {
    QuatF a(c.p[0], c.p[1], c.p[2], c.p[3]), b(c.q[0], c.q[1], c.q[2], c.q[3]);
    a.normalize();
    b.normalize();
    QuatF r;
    r.interpolate(a, b, c.t);
    // No sign is flipped here, so the interpolation must return the same one of the two equivalent
    // quaternions as the table.
    EXPECT_TRUE(nearAll(&r.x, c.r, 4, 1e-5));
  }
}

TEST(QuatF, SquareIsSelfProduct) {
  QuatF q(0.1f, -0.5f, 0.3f, 0.8f), p = q;
  q.square();
  // The operand is a temporary copy, so the expected value does not depend on how the product
  // copes with being multiplied by itself.
  p *= QuatF(p);
  EXPECT_TRUE(nearAll(&q.x, &p.x, 4, 1e-6));
}

// Interpolating from a to c by t gives b; extrapolating from a through b with the same t must lead
// back to c. The result may come out with the opposite sign, which is the same rotation, so it is
// aligned before comparing.
TEST(QuatF, ExtrapolateUndoesInterpolate) {
  QuatF a(Point3F(0.2f, -0.4f, 0.1f)), c(Point3F(-1.0f, 0.7f, 2.0f));
  for (F32 t : {0.5f, 0.25f, 0.8f}) {
    QuatF b;
    b.interpolate(a, c, t);
    QuatF e;
    e.extrapolate(a, b, t);
    if (e.x * c.x + e.y * c.y + e.z * c.z + e.w * c.w < 0)
      e *= -1.0f;
    EXPECT_TRUE(nearAll(&e.x, &c.x, 4, 1e-4)) << "t " << t;
  }
  // Nearly equal quaternions take the linear branch.
  QuatF b;
  // One angle differs from a by only 0.0001, so the angle between the two is tiny and its sine is
  // a poor divisor.
  const QuatF near(Point3F(0.2f, -0.4f, 0.1001f));
  b.interpolate(a, near, 0.5f);
  QuatF e;
  e.extrapolate(a, b, 0.5f);
  EXPECT_TRUE(nearAll(&e.x, &near.x, 4, 1e-4));
  // Zero time has no answer: b itself, finite.
  e.extrapolate(a, c, 0.0f);
  EXPECT_TRUE(nearAll(&e.x, &c.x, 4, 0));
}

TEST(AngAxisF, ConversionsAndDegenerateAxes) {
  // No rotation has no axis of its own, so the conversion settles on angle 0 about the x axis,
  // which keeps the axis a unit vector.
  const AngAxisF none(QuatF(0, 0, 0, 1));
  EXPECT_EQ(0.0f, none.angle);
  EXPECT_EQ(Point3F(1, 0, 0), none.axis);

  MatrixF m;
  // A zero axis cannot be normalised, so the angle 1.3 is ignored and the result is the identity,
  // bit for bit.
  AngAxisF(Point3F(0, 0, 0), 1.3f).setMatrix(&m);
  EXPECT_EQ(0, memcmp(m.m, MatrixF(true).m, sizeof(m.m)));

  // An unnormalised axis is normalised; matrix -> angle-axis returns it.
  AngAxisF(Point3F(0, 0, 3), 0.9f).setMatrix(&m);
  const MatrixF e(Point3F(0, 0, 0.9f));  // both follow the transposed convention
  EXPECT_TRUE(nearAll(m.m, e.m, 16, 1e-6));
  const AngAxisF back(m);
  EXPECT_NEAR(0.9f, back.angle, 1e-6);
  const Point3F z(0, 0, 1);
  EXPECT_TRUE(nearAll(&back.axis.x, &z.x, 3, 1e-6));

  // Here the angle is still used: w is the cosine of half of 2.0, about 0.54, while the vector
  // part stays zero. The result is not of unit length, unlike the matrix form above, which falls
  // back to the identity.
  const QuatF zeroAxis(AngAxisF(Point3F(0, 0, 0), 2.0f));
  EXPECT_TRUE(zeroAxis.x == 0 && zeroAxis.y == 0 && zeroAxis.z == 0);
  EXPECT_FLOAT_EQ(mCos(1.0f), zeroAxis.w);
}

// The affine cases go through PlaneTransformer alone. The rigid cases also go through
// mTransformPlane, and both routes must meet the same table values, so a change to one that breaks
// their agreement shows up here.
TEST(PlaneTransformer, MatchesOracleForAffineAndRigidTransforms) {
  for (const PlaneCase& c : kAffinePlaneCases) {
    MatrixF m;
    memcpy(m.m, c.m, sizeof(m.m));
    PlaneTransformer t;
    t.set(m, Point3F(c.s[0], c.s[1], c.s[2]));
    PlaneF out;
    t.transform(PlaneF(c.plane[0], c.plane[1], c.plane[2], c.plane[3]), out);
    EXPECT_TRUE(nearAll(&out.x, c.out, 4, 5e-5));
  }
  for (const PlaneCase& c : kRigidPlaneCases) {
    MatrixF m;
    memcpy(m.m, c.m, sizeof(m.m));
    const Point3F s(c.s[0], c.s[1], c.s[2]);
    const PlaneF in(c.plane[0], c.plane[1], c.plane[2], c.plane[3]);
    PlaneTransformer t;
    t.set(m, s);
    PlaneF a, b;
    t.transform(in, a);
    mTransformPlane(m, s, in, &b);
    EXPECT_TRUE(nearAll(&a.x, c.out, 4, 5e-5));
    EXPECT_TRUE(nearAll(&b.x, c.out, 4, 5e-5));
  }
  // The normal (0, 0.6, 0.8) already has length 1, so the plane must come back the same even if
  // the transform normalises its result.
  PlaneTransformer id;
  id.setIdentity();
  PlaneF out;
  id.transform(PlaneF(0, 0.6f, 0.8f, -2), out);
  const F32 want[4] = {0, 0.6f, 0.8f, -2};
  EXPECT_TRUE(nearAll(&out.x, want, 4, 1e-6));
}

}  // namespace
