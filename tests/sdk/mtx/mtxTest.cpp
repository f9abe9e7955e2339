// The MTX stand-in against NumPy's results and its documented degenerate cases.
#include "sdk/mtx/mtx.h"

#include <string.h>

#include "tests/src/math/mathOracleTables.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

// Copies sizeof(Mtx44), 16 floats in row order, so `src` must hold at least that many. The size
// names the type because `m` is a pointer inside the function and sizeof(m) would give the
// pointer's size.
void load(const float* src, Mtx44 m) { memcpy(m, src, sizeof(Mtx44)); }

TEST(Mtx44, ConcatMatchesOracleAndAllowsAliasing) {
  for (const MatMulCase& c : kMatMulCases) {
    Mtx44 a, b, ab;
    load(c.a, a);
    load(c.b, b);
    PSMTX44Concat(a, b, ab);
    EXPECT_TRUE(nearAll(&ab[0][0], c.ab, 16, 1e-5));
    // In place: the output is the left operand.
    PSMTX44Concat(a, b, a);
    // The product written to a separate matrix is the reference. The two must agree bit for bit: a
    // result stored into `a` while its old elements are still needed would spoil the later sums.
    EXPECT_EQ(0, memcmp(a, ab, sizeof(ab)));
  }
}

TEST(Mtx44, InverseMatchesOracleInPlace) {
  for (const InverseCase& c : kInverseCases) {
    Mtx44 m;
    load(c.m, m);
    // The same matrix is input and output, and the return value 1 reports that an inverse exists.
    EXPECT_EQ(1u, C_MTX44Inverse(m, m));
    EXPECT_TRUE(nearAll(&m[0][0], c.inv, 16, 1e-4));
  }
}

TEST(Mtx44, InverseOfSingularMatrixReportsZeroAndLeavesOutput) {
  // Rows 0 and 1 equal: a zero pivot appears.
  Mtx44 m = {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  // The output starts as the identity, a known content, so the snapshot below shows even a partly
  // written result.
  Mtx44 out;
  PSMTX44Identity(out);
  Mtx44 before;
  memcpy(before, out, sizeof(out));
  EXPECT_EQ(0u, C_MTX44Inverse(m, out));
  EXPECT_EQ(0, memcmp(out, before, sizeof(out)));
}

// The two numbers after the axis are the sine and the cosine, here 0.8 and 0.6. For 'x' the minus
// sine stands in row 1, column 2; for 'Y' it stands in row 2, column 0. The capital letter checks
// that either case names an axis.
TEST(Mtx44, RotTrigBuildsColumnVectorRotations) {
  struct Case {
    char axis;
    float want[16];
  } cases[] = {
      {'x', {1, 0, 0, 0, 0, 0.6f, -0.8f, 0, 0, 0.8f, 0.6f, 0, 0, 0, 0, 1}},
      {'Y', {0.6f, 0, 0.8f, 0, 0, 1, 0, 0, -0.8f, 0, 0.6f, 0, 0, 0, 0, 1}},
      {'z', {0.6f, -0.8f, 0, 0, 0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Mtx44 m;
    PSMTX44RotTrig(m, c.axis, 0.8f, 0.6f);
    // A comparison of bytes, so even a -0 where the table has 0 would fail.
    EXPECT_EQ(0, memcmp(m, c.want, sizeof(m))) << "axis " << c.axis;
  }
  Mtx44 m, before;
  PSMTX44Identity(m);
  memcpy(before, m, sizeof(m));
  PSMTX44RotTrig(m, 'w', 0.8f, 0.6f);
  EXPECT_EQ(0, memcmp(m, before, sizeof(m))) << "unknown axis leaves the matrix";
}

// Checks the matrix by what it does to two opposite corners of the box instead of by its elements.
// In the odd box, (5, 10, -2) must land on (-1, 1, -1) and (7, -30, -50) on (1, -1, 0).
TEST(Mtx44, OrthoMapsTheBoxOntoGxClipSpace) {
  // {t, b, l, r, n, f}: the home-button menu's two projections (y up, y down) and an odd box.
  const float boxes[][6] = {{228, -228, -304, 304, 0, 1}, {0, 480, 0, 640, 0, 1},
                            {10, -30, 5, 7, 2, 50}};
  for (const auto& q : boxes) {
    Mtx44 m;
    C_MTXOrtho(m, q[0], q[1], q[2], q[3], q[4], q[5]);
    // (l, t, -n) goes to (-1, 1, -1) and (r, b, -f) to (1, -1, 0); w stays 1.
    const float corners[2][4] = {{q[2], q[0], -q[4], 1}, {q[3], q[1], -q[5], 1}};
    const float want[2][4] = {{-1, 1, -1, 1}, {1, -1, 0, 1}};
    for (int k = 0; k < 2; k++)
      for (int r = 0; r < 4; r++) {
        // Row r times the corner as a column vector, so the translation is in column 3.
        const float got = m[r][0] * corners[k][0] + m[r][1] * corners[k][1] +
                          m[r][2] * corners[k][2] + m[r][3] * corners[k][3];
        EXPECT_NEAR(want[k][r], got, 1e-5f) << "box " << q[0] << " corner " << k << " row " << r;
      }
  }
}

TEST(Mtx44, MultVecUsesTranslationAndMultVecSRDoesNot) {
  for (const RigidCase& c : kRigidCases) {
    Vec p = {c.p[0], c.p[1], c.p[2]};
    Vec out;
    PSMTXMultVec(reinterpret_cast<CMtxPtr>(c.m), &p, &out);
    EXPECT_TRUE(nearAll(&out.x, c.mulP, 3, 1e-5));
    // This call overwrites `p`, so it has to come after PSMTXMultVec, which needs the original
    // point.
    PSMTXMultVecSR(reinterpret_cast<CMtxPtr>(c.m), &p, &p);  // in place
    EXPECT_TRUE(nearAll(&p.x, c.mulV, 3, 1e-5));
  }
}

TEST(Vec, ProductsAndDegenerateNormalize) {
  const Vec a = {1, 2, 3}, b = {-4, 5, 0.5f};
  Vec out;
  PSVECCrossProduct(&a, &b, &out);
  // Works out to (-14, -12.5, 13). Floats hold each of these and their partial products exactly,
  // hence the tolerance of 0.
  const float cross[3] = {2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4};
  EXPECT_TRUE(nearAll(&out.x, cross, 3, 0));
  EXPECT_EQ(-4 + 10 + 1.5f, PSVECDotProduct(&a, &b));
  EXPECT_EQ(14.0f, PSVECSquareMag(&a));
  const Vec v = {3, 0, 4};
  EXPECT_EQ(5.0f, PSVECMag(&v));
  PSVECNormalize(&v, &out);
  const float unit[3] = {0.6f, 0, 0.8f};
  EXPECT_TRUE(nearAll(&out.x, unit, 3, 1e-7));
  const Vec zero = {0, 0, 0};
  // `out` still holds the unit vector from above, so the zeros must come from this call.
  PSVECNormalize(&zero, &out);
  EXPECT_TRUE(out.x == 0 && out.y == 0 && out.z == 0) << "zero vector stays zero, no NaN";
}

TEST(Quat, MultiplyMatchesOracle) {
  for (const QuatMulCase& c : kQuatMulCases) {
    Quaternion p, q, r;
    // Copies four floats at once, so the tables must list x, y, z, w in the member order of
    // Quaternion.
    memcpy(&p, c.p, sizeof(p));
    memcpy(&q, c.q, sizeof(q));
    PSQUATMultiply(&p, &q, &r);
    EXPECT_TRUE(nearAll(&r.x, c.pq, 4, 1e-5));
    // Division undoes it from the left side: (q^-1 (q p)) = p.
    Quaternion qp, back;
    PSQUATMultiply(&q, &p, &qp);
    PSQUATDivide(&qp, &q, &back);
    EXPECT_TRUE(nearAll(&back.x, c.p, 4, 1e-5));
  }
}

TEST(Quat, SlerpMatchesOracle) {
  for (const SlerpCase& c : kSlerpCases) {
    Quaternion p, q, r;
    memcpy(&p, c.p, sizeof(p));
    memcpy(&q, c.q, sizeof(q));
    Quaternion pn, qn;
    // The dot product of two quaternions is the cosine of the angle between them only at unit
    // length, so both are normalized before the interpolation.
    PSQUATNormalize(&p, &pn);
    PSQUATNormalize(&q, &qn);
    C_QUATSlerp(&pn, &qn, &r, c.t);
    EXPECT_TRUE(nearAll(&r.x, c.r, 4, 1e-5)) << "t " << c.t;
  }
  // Nearly equal quaternions interpolate linearly.
  const Quaternion a = {0, 0, 0, 1}, b = {0.001f, 0, 0, 0.9999995f};
  Quaternion r;
  C_QUATSlerp(&a, &b, &r, 0.5f);
  // Half way between x = 0 and x = 0.001.
  EXPECT_FLOAT_EQ(0.0005f, r.x);
}

TEST(Quat, DegenerateInputsGiveZeroNotNaN) {
  const Quaternion zero = {0, 0, 0, 0}, tiny = {0.001f, 0, 0.001f, 0.002f};
  Quaternion r;
  PSQUATInverse(&zero, &r);
  EXPECT_TRUE(r.x == 0 && r.y == 0 && r.z == 0 && r.w == 0);
  // The squared length is 0.000001 + 0.000001 + 0.000004 = 0.000006: not zero, yet short enough
  // that the result is zero instead of a scaled-up quaternion.
  PSQUATNormalize(&tiny, &r);
  EXPECT_TRUE(r.x == 0 && r.y == 0 && r.z == 0 && r.w == 0);
  const Vec noAxis = {0, 0, 0};
  C_QUATRotAxisRad(&r, &noAxis, 1.0f);
  EXPECT_TRUE(r.x == 0 && r.y == 0 && r.z == 0);
  // Without an axis only w remains, the cosine of half the angle of 1 radian.
  EXPECT_FLOAT_EQ((float)cos(0.5), r.w);
  // An axis of length 2 must be brought to unit length first: half a turn then gives z = sin(pi/2)
  // = 1, not 2, and w = cos(pi/2) = 0.
  const Vec axis = {0, 0, 2};
  C_QUATRotAxisRad(&r, &axis, 3.14159265f);
  EXPECT_NEAR(1.0f, r.z, 1e-6);
  EXPECT_NEAR(0.0f, r.w, 1e-6);
}

}  // namespace
