// MatrixF: products, inverses, Euler extraction, tests and the dump, against NumPy's results.
#include "math/mMatrix.h"

#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/src/math/mathOracleTables.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

// The tables hold 16 floats in the same row-by-row order as the matrix's own array, so a plain
// block copy fills it completely.
MatrixF fromFloats(const float* src) {
  MatrixF m;
  memcpy(m.m, src, sizeof(m.m));
  return m;
}

// When the output is also an operand, writing results too early would destroy values still to be
// read. Both aliased forms must match the separate-output product bit for bit, not just within a
// tolerance.
TEST(MatrixF, ProductsMatchOracleWhateverAliases) {
  for (const MatMulCase& c : kMatMulCases) {
    const MatrixF a = fromFloats(c.a), b = fromFloats(c.b);
    MatrixF r;
    r.mul(a, b);
    EXPECT_TRUE(nearAll(r.m, c.ab, 16, 1e-5));
    MatrixF self = a;
    self.mul(b);  // this = this b
    EXPECT_EQ(0, memcmp(self.m, r.m, sizeof(r.m)));
    MatrixF right = b;
    right.mul(a, right);  // output is the right operand
    EXPECT_EQ(0, memcmp(right.m, r.m, sizeof(r.m)));
  }
}

TEST(MatrixF, PointAndVectorProductsMatchOracle) {
  for (const RigidCase& c : kRigidCases) {
    const MatrixF m = fromFloats(c.m);
    Point3F p(c.p[0], c.p[1], c.p[2]), out;
    // The order matters: this form leaves p alone, while the mulV call below writes its result
    // back into p. That is why q is built from the table again and not from p.
    m.mulP(p, &out);
    EXPECT_TRUE(nearAll(&out.x, c.mulP, 3, 1e-5));
    m.mulV(p);
    EXPECT_TRUE(nearAll(&p.x, c.mulV, 3, 1e-5));
    Point4F q(c.p[0], c.p[1], c.p[2], 1.0f);
    m.mul(q);
    EXPECT_TRUE(nearAll(&q.x, c.mulP, 3, 1e-5));
    // A point with w = 1 picks up the translation, so it must agree with mulP, and the bottom row
    // 0, 0, 0, 1 must hand back w as exactly 1.
    EXPECT_EQ(1.0f, q.w);
    Box3F box(c.boxMin[0], c.boxMin[1], c.boxMin[2], c.boxMax[0], c.boxMax[1], c.boxMax[2]);
    m.mul(box);
    EXPECT_TRUE(nearAll(&box.min.x, c.outMin, 3, 1e-5));
    EXPECT_TRUE(nearAll(&box.max.x, c.outMax, 3, 1e-5));
  }
}

TEST(MatrixF, FullInverseMatchesOracle) {
  for (const InverseCase& c : kInverseCases) {
    MatrixF m = fromFloats(c.m);
    EXPECT_TRUE(m.fullInverse());
    EXPECT_TRUE(nearAll(m.m, c.inv, 16, 1e-4));
  }
  for (const RigidCase& c : kRigidCases) {
    MatrixF a = fromFloats(c.m), b = fromFloats(c.m);
    // For rigid matrices the affine shortcut and the general inverse must agree, so each is run on
    // its own copy of the same matrix.
    a.affineInverse();
    EXPECT_TRUE(b.fullInverse());
    EXPECT_TRUE(nearAll(a.m, b.m, 16, 1e-5));
  }
}

TEST(MatrixF, FullInverseRefusesNearSingular) {
  // Determinant 0.000001.
  MatrixF m(true);
  m(0, 0) = 0.01f;
  m(1, 1) = 0.01f;
  m(2, 2) = 0.01f;
  const MatrixF before = m;
  // An inverse exists in theory, with 100 on the diagonal, so the refusal rests on a threshold and
  // not on a test for exactly zero. Callers must look at the return value, because a refused
  // matrix stays as it was.
  EXPECT_FALSE(m.fullInverse());
  EXPECT_EQ(0, memcmp(m.m, before.m, sizeof(m.m)));
}

TEST(MatrixF, ToEulerInvertsEulerMatrix) {
  // The first angle stays within a quarter turn either way (1.5 is below pi/2) and the others
  // within a half turn. Beyond that, a different triple can describe the same rotation and the
  // comparison would fail although the matrix is right.
  const F32 angles[][3] = {{0.3f, -0.7f, 1.1f}, {-1.2f, 2.9f, -3.0f}, {1.5f, 0.1f, 0.2f},
                           {0, 0, 0},           {-0.01f, 3.1f, 0.5f}};
  for (const auto& a : angles) {
    const Point3F e(a[0], a[1], a[2]);
    const Point3F back = MatrixF(e).toEuler();
    EXPECT_TRUE(nearAll(&back.x, &e.x, 3, 2e-5)) << e.x << " " << e.y << " " << e.z;
  }
}

// Each case starts from the same pure rotation and makes one edit. Scaling an axis by 1.01 turns a
// squared length of 1 into 1.0201 and is rejected; the factor 1.00003 on one element shifts a
// squared length by at most about 0.00006 and is accepted.
TEST(MatrixF, IsAffine) {
  struct Case {
    const char* name;
    void (*edit)(MatrixF&);
    bool want;
  } cases[] = {
      {"rotation with translation", [](MatrixF& m) { m.setPosition(Point3F(1, 2, 3)); }, true},
      {"bottom row", [](MatrixF& m) { m(3, 0) = 0.5f; }, false},
      {"w not 1", [](MatrixF& m) { m(3, 3) = 2; }, false},
      {"scaled column", [](MatrixF& m) { m.scale(Point3F(1, 1.01f, 1)); }, false},
      {"sheared", [](MatrixF& m) { m(0, 1) += 0.01f; }, false},
      {"within tolerance", [](MatrixF& m) { m(0, 0) *= 1.00003f; }, true},
  };
  for (const Case& c : cases) {
    MatrixF m(Point3F(0.4f, -0.3f, 2.0f));
    c.edit(m);
    EXPECT_EQ(c.want, m.isAffine()) << c.name;
  }
}

TEST(MatrixF, ElementAccessAndCrossProductMatrix) {
  MatrixF m(true);
  m.setColumn(2, Point4F(1, 2, 3, 4));
  EXPECT_TRUE(m.m[2] == 1 && m.m[6] == 2 && m.m[10] == 3 && m.m[14] == 4);
  Point3F row;
  m.getRow(1, &row);
  EXPECT_EQ(Point3F(0, 1, 2), row);
  // The static idx takes the column first: column 2 of row 1 is 1 * 4 + 2 = 6. The call operator
  // takes the row first, so the two are easily swapped by mistake.
  EXPECT_EQ(MatrixF::idx(2, 1), 6);
  F32 t[16];
  m.transposeTo(t);
  EXPECT_TRUE(t[8] == 1 && t[9] == 2 && t[11] == 4);

  const Point3F p(1, -2, 3), v(0.5f, 4, -1);
  MatrixF c;
  c.setCrossProduct(p);
  Point3F got;
  // The matrix stands for p x v, in that order, here (-10, 2.5, 5). Swapping the operands flips
  // the sign.
  c.mulV(v, &got);
  const Point3F want = mCross(p, v);
  EXPECT_TRUE(nearAll(&got.x, &want.x, 3, 1e-6));
}

std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

// Each printed line is a column of the matrix, so the translation shows up as the last line and
// not down the right-hand side. There is no fixture here, so the test has to remove the tap
// itself.
TEST(MatrixF, DumpMatrixPrintsColumns) {
  MatrixF m(true);
  m.setPosition(Point3F(1, 2, 3));
  gLines.clear();
  Con::setPrintTap(tap);
  m.dumpMatrix("mat");
  Con::setPrintTap(nullptr);
  const std::vector<std::string> want = {
      "mat = | 1.0000   0.0000   0.0000   0.0000   |",
      "      | 0.0000   1.0000   0.0000   0.0000   |",
      "      | 0.0000   0.0000   1.0000   0.0000   |",
      "      | 1.0000   2.0000   3.0000   1.0000   |",
  };
  EXPECT_EQ(want, gLines);
}

}  // namespace
