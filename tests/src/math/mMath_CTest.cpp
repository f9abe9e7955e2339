// The portable kernels against NumPy's results, their identities and edge cases, and the
// installation of the kernel set.
#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "math/mMathFn.h"
#include "tests/src/math/mathOracleTables.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

// The oracle tables are shared between tests and several kernels overwrite their argument, so a
// test copies a matrix out before handing it to an in-place kernel.
void copy16(const float* src, F32* dst) { memcpy(dst, src, 16 * sizeof(F32)); }

// The second case has length 5, so 3/5 and 4/5 are wanted. The zero case matters because dividing
// by a zero length would give NaN; this kernel answers with the unit z axis instead.
TEST(MathKernels, Point3FNormalize) {
  struct Case {
    F32 in[3];
    F32 want[3];
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}},  // the one guarded normaliser: zero becomes +z
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    F32 v[3] = {c.in[0], c.in[1], c.in[2]};
    m_point3F_normalize(v);
    EXPECT_TRUE(nearAll(v, c.want, 3, 1e-7)) << "input " << c.in[0] << " " << c.in[1];
  }
}

// Each zero vector goes through both normalisers of its type without being reset, so one check
// covers the pair: a wrong non-zero result of the first would be handed to the second.
TEST(MathKernels, OtherNormalisersLeaveZeroVectorsZero) {
  F32 v2[2] = {0, 0};
  m_point2F_normalize(v2);
  m_point2F_normalize_f(v2, 3.0f);
  EXPECT_TRUE(v2[0] == 0 && v2[1] == 0);
  F64 d2[2] = {0, 0};
  m_point2D_normalize(d2);
  m_point2D_normalize_f(d2, 2.0);
  EXPECT_TRUE(d2[0] == 0 && d2[1] == 0);
  F32 v3[3] = {0, 0, 0};
  m_point3F_normalize_f(v3, 5.0f);
  EXPECT_TRUE(v3[0] == 0 && v3[1] == 0 && v3[2] == 0);
  F64 d3[3] = {0, 0, 0};
  m_point3D_normalize(d3);
  m_point3D_normalize_f(d3, 2.0);
  EXPECT_TRUE(d3[0] == 0 && d3[1] == 0 && d3[2] == 0);

  // And scale non-zero vectors to the asked length.
  F32 a[3] = {0, 3, 4};
  // The input has length 5 and 10 is asked for, so each component doubles. The two-component case
  // below goes the other way: length 10 scaled to 5 halves (-6, 8).
  m_point3F_normalize_f(a, 10.0f);
  const F32 want[3] = {0, 6, 8};
  EXPECT_TRUE(nearAll(a, want, 3, 1e-6));
  F64 b[2] = {-6, 8};
  m_point2D_normalize_f(b, 5.0);
  const F64 wantB[2] = {-3, 4};
  EXPECT_TRUE(nearAll(b, wantB, 2, 1e-12));
}

// The first row gives 42 / 4 = 10.5, cut to 10. A zero divisor yields 0 rather than a trap. In the
// last row the true quotient is 2^31, one more than an S32 can hold, and the wanted result is the
// wrapped value S32_MIN.
TEST(MathKernels, MulDivWrapsAndRefusesZeroDivisor) {
  struct Case {
    S32 a, b, c, want;
  } cases[] = {
      {6, 7, 4, 10},
      {-6, 7, 4, -10},  // truncated toward zero
      {65536, 65536, 2, 0},  // 2^32 wraps to 0 before the division
      {5, 5, 0, 0},
      {S32_MIN, 1, -1, S32_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, m_mulDivS32(c.a, c.b, c.c)) << c.a << "*" << c.b << "/" << c.c;
  // The -1 counts as 0xFFFFFFFF here, and half of that is 0x7FFFFFFF. A signed division would give
  // 0, so this line tells the unsigned kernel from the signed one.
  EXPECT_EQ(0x7FFFFFFFu, m_mulDivU32(-1, 1, 2));
  EXPECT_EQ(0u, m_mulDivU32(3, 3, 0));
}

TEST(MathKernels, CatmullRomMatchesOracle) {
  for (const CatmullCase& c : kCatmullCases) {
    const F32 v = m_catmullrom(c.t, c.p[0], c.p[1], c.p[2], c.p[3]);
    EXPECT_TRUE(nearAll(&v, &c.v, 1, 1e-5)) << "t " << c.t;
  }
}

// The pad word makes the stride 16 bytes although a point takes 12. A kernel that stepped by 12
// would read (0, 0, 2) as the second point and return 8 instead of 6. The values are small whole
// numbers, exact in F32, so the tolerance can be zero.
TEST(MathKernels, BulkDotHonoursStrideAndIndex) {
  struct Vertex {
    F32 p[3];
    U32 pad;
  } verts[3] = {{{1, 0, 0}, 0}, {{0, 2, 0}, 0}, {{1, 1, 1}, 0}};
  const F32 ref[3] = {2, 3, 4};
  F32 out[3];
  m_point3F_bulk_dot(ref, verts[0].p, 3, sizeof(Vertex), out);
  const F32 want[3] = {2, 6, 9};
  EXPECT_TRUE(nearAll(out, want, 3, 0));
  // Results are packed in the order of the index list: out[0] belongs to vertex 2 and out[1] to
  // vertex 0. The third slot of out still holds the value of the earlier call and is not compared.
  const U32 index[2] = {2, 0};
  m_point3F_bulk_dot_indexed(ref, verts[0].p, 2, sizeof(Vertex), index, out);
  const F32 wantIdx[2] = {9, 2};
  EXPECT_TRUE(nearAll(out, wantIdx, 2, 0));
}

TEST(MathKernels, EulerMatrixMatchesOracle) {
  for (const EulerCase& c : kEulerCases) {
    F32 m[16];
    m_matF_set_euler(c.e, m);
    double got[9];
    upper3x3(m, got);
    EXPECT_TRUE(nearAll(got, c.m, 9, 2e-6)) << "angles " << c.e[0] << " " << c.e[1] << " "
                                              << c.e[2];
    // Outside the rotation block the values are compared exactly. Elements 3, 7 and 11 are the
    // translation column and 12 to 15 the bottom row, so the kernel has to write these as well: m
    // starts uninitialised.
    EXPECT_TRUE(m[3] == 0 && m[7] == 0 && m[11] == 0 && m[12] == 0 && m[13] == 0 && m[14] == 0 &&
                m[15] == 1);
  }
}

// The general formula, written out in single precision as the kernel states it.
void eulerGeneral(const F32* e, F32* m) {
  // The sines and cosines are held as F32 on purpose, because the caller compares for exact
  // equality. Keeping them in double would round differently in the last bit.
  const F32 sx = mSin(e[0]), cx = mCos(e[0]), sy = mSin(e[1]), cy = mCos(e[1]);
  const F32 sz = mSin(e[2]), cz = mCos(e[2]);
  const F32 r[16] = {cy * cz - sx * sy * sz, cy * sz + sx * sy * cz, -cx * sy, 0,
                     -cx * sz, cx * cz, sx, 0,
                     sy * cz + sx * cy * sz, sy * sz - sx * cy * cz, cx * cy, 0,
                     0, 0, 0, 1};
  memcpy(m, r, sizeof(r));
}

// Each triple has at most one non-zero angle, which is where a shortcut can drop terms. The
// comparison uses ==, under which -0 equals 0. That is needed: for (0.7, 0, 0) the general formula
// yields -cx * sy = -0, and a shortcut may store a plain 0 there. A memcmp would reject it.
TEST(MathKernels, EulerFastPathsEqualGeneralFormula) {
  const F32 angles[][3] = {{0.7f, 0, 0}, {-2.9f, 0, 0}, {0, 1.3f, 0}, {0, -0.4f, 0},
                           {0, 0, 2.2f}, {0, 0, -3.1f}, {0, 0, 0}};
  for (const auto& e : angles) {
    F32 fast[16], general[16];
    m_matF_set_euler(e, fast);
    eulerGeneral(e, general);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(general[i], fast[i]) << "element " << i << " of (" << e[0] << ", " << e[1]
                                     << ", " << e[2] << ")";
  }
}

TEST(MathKernels, EulerWithPointSetsTranslation) {
  const F32 e[3] = {0.1f, 0.2f, 0.3f}, p[3] = {4, 5, 6};
  F32 m[16];
  m_matF_set_euler_point(e, p, m);
  // The translation sits in the last element of each of the first three rows, so p ends up at 3, 7
  // and 11. The rotation part is not looked at here.
  EXPECT_TRUE(m[3] == 4 && m[7] == 5 && m[11] == 6);
}

TEST(MathKernels, QuaternionMatrixMatchesOracle) {
  for (const QuatMatrixCase& c : kQuatMatrixCases) {
    F32 m[16];
    m_quatF_set_matF(c.q[0], c.q[1], c.q[2], c.q[3], m);
    double got[9];
    upper3x3(m, got);
    EXPECT_TRUE(nearAll(got, c.m, 9, 2e-6));
  }
  // +90 degrees about z puts (0, -1, 0) in column 0: the x axis maps to -y.
  F32 m[16];
  m_quatF_set_matF(0, 0, M_SQRTHALF_F, M_SQRTHALF_F, m);
  const F32 col0[3] = {m[0], m[4], m[8]}, want[3] = {0, -1, 0};
  EXPECT_TRUE(nearAll(col0, want, 3, 1e-6));
  // The identity quaternion is compared bit for bit, so a -0 in place of a 0 would fail here,
  // unlike in the tests that compare with ==.
  m_quatF_set_matF(0, 0, 0, 1, m);
  F32 id[16];
  m_matF_identity(id);
  EXPECT_EQ(0, memcmp(m, id, sizeof(m)));
}

// The inverse is checked twice: against the table, and by multiplying it with the untouched
// matrix, which must give the identity. The second check does not depend on the table's inverse
// being right.
TEST(MathKernels, AffineInverseMatchesOracleAndUndoesMatrix) {
  for (const RigidCase& c : kRigidCases) {
    F32 inv[16], prod[16];
    copy16(c.m, inv);
    m_matF_affineInverse(inv);
    EXPECT_TRUE(nearAll(inv, c.inv, 16, 1e-5));
    F32 orig[16];
    copy16(c.m, orig);
    m_matF_x_matF(inv, orig, prod);
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(nearAll(prod, id, 16, 1e-5));
  }
}

TEST(MathKernels, GeneralInverseMatchesOracleAndKeepsSingular) {
  for (const InverseCase& c : kInverseCases) {
    F32 m[16];
    copy16(c.m, m);
    m_matF_inverse(m);
    EXPECT_TRUE(nearAll(m, c.inv, 16, 1e-4));
  }
  // Row 1 is twice row 0, so the determinant is 0 and no inverse exists. The kernel has no return
  // value used here; what a caller can rely on is that the matrix keeps its 16 values bit for bit.
  F32 singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  F32 before[16];
  memcpy(before, singular, sizeof(before));
  m_matF_inverse(singular);
  EXPECT_EQ(0, memcmp(singular, before, sizeof(before)));
}

TEST(MathKernels, ProductTransposeScaleDeterminant) {
  for (const MatMulCase& c : kMatMulCases) {
    F32 a[16], b[16], ab[16];
    copy16(c.a, a);
    copy16(c.b, b);
    m_matF_x_matF(a, b, ab);
    EXPECT_TRUE(nearAll(ab, c.ab, 16, 1e-5));
    // (ab)^T = b^T a^T.
    F32 at[16], bt[16], btat[16];
    copy16(c.a, at);
    copy16(c.b, bt);
    m_matF_transpose(at);
    m_matF_transpose(bt);
    m_matF_x_matF(bt, at, btat);
    // Transposing works in place, so ab may be turned over only after its comparison with the
    // table above. Done earlier, that comparison would see the transposed product.
    m_matF_transpose(ab);
    EXPECT_TRUE(nearAll(btat, ab, 16, 1e-5));
  }
  for (const DetCase& c : kDetCases) {
    const F32 d = m_matF_determinant(c.m);
    EXPECT_TRUE(nearAll(&d, &c.det, 1, 1e-5));
  }
  F32 m[16];
  copy16(kMatMulCases[0].a, m);
  const F32 s[3] = {2, -1, 0.5f};
  // Scaling multiplies columns 0 to 2 by the matching factor in all four rows and leaves column 3,
  // the translation, alone. Each element is a single F32 product, which is why equality can be
  // exact.
  m_matF_scale(m, s);
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(kMatMulCases[0].a[4 * r + col] * (col < 3 ? s[col] : 1.0f), m[4 * r + col]);
}

TEST(MathKernels, PointFourTimesMatrix) {
  const F32 p[4] = {1, -2, 3, 0.5f};
  F32 out[4];
  m_matF_x_point4F(kMatMulCases[1].a, p, out);
  for (int r = 0; r < 4; ++r) {
    double want = 0;
    for (int c = 0; c < 4; ++c)
      want += (double)kMatMulCases[1].a[4 * r + c] * p[c];
    // The expected value is summed in double. The bound grows with the size of the result, and the
    // added 1 keeps it from shrinking to nothing when the expected value is near zero.
    EXPECT_NEAR(want, out[r], 1e-5 * (fabs(want) + 1));
  }
}

// Column 0 is (2, 0, 0), so keeping its direction means it must become exactly the x axis, while
// columns 1 and 2 are bent to fit it. The translation 5, 6, 7 has to survive.
TEST(MathKernels, NormalizeReorthonormalisesKeepingColumn0) {
  F32 m[16] = {2, 0.3f, 0.1f, 5, 0, 1.5f, -0.2f, 6, 0, 0.1f, 0.9f, 7, 0, 0, 0, 1};
  m_matF_normalize(m);
  const F32 c0[3] = {m[0], m[4], m[8]}, c1[3] = {m[1], m[5], m[9]}, c2[3] = {m[2], m[6], m[10]};
  const F32 x[3] = {1, 0, 0};
  EXPECT_TRUE(nearAll(c0, x, 3, 1e-7));
  auto dot = [](const F32* a, const F32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  EXPECT_NEAR(0, dot(c0, c1), 1e-6);
  EXPECT_NEAR(0, dot(c1, c2), 1e-6);
  EXPECT_NEAR(1, dot(c1, c1), 1e-6);
  EXPECT_NEAR(1, dot(c2, c2), 1e-6);
  // No dot product of columns 0 and 2 is taken, since this line covers it: with unit columns and
  // column 0 at right angles to column 1, a determinant of 1 forces column 2 to be their cross
  // product. A mirrored result would give -1.
  EXPECT_NEAR(1, m_matF_determinant(m), 1e-6);  // right-handed
  EXPECT_TRUE(m[3] == 5 && m[7] == 6 && m[11] == 7);
}

TEST(MathKernels, BoxBoundMatchesOracle) {
  for (const RigidCase& c : kRigidCases) {
    // The kernel takes the two corners as input and writes the new bounds over them, so the
    // table's corners are copied first.
    F32 mn[3] = {c.boxMin[0], c.boxMin[1], c.boxMin[2]};
    F32 mx[3] = {c.boxMax[0], c.boxMax[1], c.boxMax[2]};
    m_matF_x_box3F(c.m, mn, mx);
    EXPECT_TRUE(nearAll(mn, c.outMin, 3, 1e-5));
    EXPECT_TRUE(nearAll(mx, c.outMax, 3, 1e-5));
  }
  // 45 degrees about z: x and y extents of +-sqrt(2), z unchanged.
  F32 m[16];
  // The corner (1, 1) turned by 45 degrees reaches cos 45 + sin 45 = 1.41421356 along an axis. The
  // box is symmetric, so the direction of the turn does not affect the result.
  const F32 e[3] = {0, 0, M_PI_F / 4};
  m_matF_set_euler(e, m);
  F32 mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
  m_matF_x_box3F(m, mn, mx);
  const F32 wantMin[3] = {-1.41421356f, -1.41421356f, -1}, wantMax[3] = {1.41421356f, 1.41421356f, 1};
  EXPECT_TRUE(nearAll(mn, wantMin, 3, 1e-6));
  EXPECT_TRUE(nearAll(mx, wantMax, 3, 1e-6));
}

TEST(MathKernels, RigidPlaneTransformMatchesOracle) {
  for (const PlaneCase& c : kRigidPlaneCases) {
    F32 out[4];
    m_matF_x_scale_x_planeF(c.m, c.s, c.plane, out);
    EXPECT_TRUE(nearAll(out, c.out, 4, 2e-5));
  }
}

// ---- Installation ----------------------------------------------------------------------------

std::vector<std::string> gLines;
// Stores each console line as a std::string, which copies the text, so nothing depends on how long
// the console keeps its buffer. The level is dropped: tests compare text and order.
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

// The tap and gLines are global, so the fixture empties the list before each test and removes the
// tap afterwards; otherwise the output of later tests would keep landing in gLines.
struct InstallFixture : ::testing::Test {
  void SetUp() override {
    gLines.clear();
    Con::setPrintTap(tap);
  }
  void TearDown() override { Con::setPrintTap(nullptr); }
  // The registration record's fields are read through these so the test follows the console's
  // record whichever of its two field spellings (short or long) the tree has.
  template <class R>
  static VoidCallback callbackOf(const R* r) {
    // The probe works because r has a template-dependent type: a missing member makes the requires
    // expression false, and the other branch is discarded. In an ordinary function the missing
    // name would be a compile error.
    if constexpr (requires { r->voidCallback; })
      return r->voidCallback;
    else
      return r->vc;
  }
  template <class R>
  static void argCounts(const R* r, S32* lo, S32* hi) {
    if constexpr (requires { r->minArgs; }) {
      *lo = r->minArgs;
      *hi = r->maxArgs;
    } else {
      *lo = r->mina;
      *hi = r->maxa;
    }
  }
  // Calls the registered console function directly with the command's name as args[0], as the
  // count includes the name. The limits 1 and 10 therefore mean the name alone up to the name and
  // nine words. A failed ASSERT leaves only this helper; the calling test carries on and then
  // fails on its missing lines.
  static void callMathInit(std::vector<const char*> args) {
    args.insert(args.begin(), "mathInit");
    const ConsoleConstructor* rec = ConsoleConstructor::findEntered(nullptr, "mathInit");
    ASSERT_NE(nullptr, rec);
    const VoidCallback fn = callbackOf(rec);
    ASSERT_NE(nullptr, fn);
    S32 lo = 0, hi = 0;
    argCounts(rec, &lo, &hi);
    EXPECT_EQ(1, lo);
    EXPECT_EQ(10, hi);
    fn(nullptr, (S32)args.size(), args.data());
  }
};

const std::vector<std::string> kInitLines = {"Math Init:", "   Installing Standard C extensions",
                                             " "};

// Two kernel pointers are cleared so that the test can tell a real installation from pointers that
// were set before. If init failed to refill them, later tests would call through null. The third
// pointer is left set and must come out unchanged, which shows that installing again picks the
// same kernel.
TEST_F(InstallFixture, InitPrintsAndInstallsTheSameSet) {
  m_matF_x_matF = nullptr;
  m_point3F_normalize = nullptr;
  void (*keep)(F64*, F64) = m_point3D_normalize_f;
  Math::init(0);
  EXPECT_EQ(kInitLines, gLines);
  EXPECT_EQ(&default_matF_x_matF_C, m_matF_x_matF);
  EXPECT_EQ(&m_point3F_normalize_C, m_point3F_normalize);
  EXPECT_EQ(keep, m_point3D_normalize_f);
}

// Known words match in upper, lower or mixed case and print nothing of their own. An unknown word
// is reported before the installation lines but does not prevent the installation. The word detect
// ends the walk: "foo" after it goes unreported, while "bar" before it is reported.
TEST_F(InstallFixture, MathInitWalksExtensionWords) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, kInitLines},
      {{"mmx", "SSE", "c", "Fpu", "3dnow"}, kInitLines},
      {{"MMX", "foo"},
       {"Error: MathInit(): ignoring unknown math extension 'foo'", kInitLines[0], kInitLines[1],
        kInitLines[2]}},
      {{"DETECT", "foo"}, kInitLines},
      {{"bar", "detect", "foo"},
       {"Error: MathInit(): ignoring unknown math extension 'bar'", kInitLines[0], kInitLines[1],
        kInitLines[2]}},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, not once per case, so the lines of the previous case are cleared
    // here.
    gLines.clear();
    callMathInit(c.args);
    EXPECT_EQ(c.lines, gLines) << "with " << c.args.size() << " words";
  }
}

}  // namespace
