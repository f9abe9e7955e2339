// The polynomial solvers: the listed cases (including the degenerate ones) and NumPy's roots.
#include "math/mSolver.h"

#include <vector>

#include "tests/src/math/mathOracleTables.h"
#include "tests/src/math/mathTestUtil.h"

namespace {

// The number of coefficients picks the solver in check: 3 means quadratic, 4 cubic, anything else
// quartic. Roots are listed in ascending order because they are compared index by index.
struct Case {
  const char* name;
  std::vector<F32> coeffs;  // highest degree first
  std::vector<F32> roots;
};

void check(const Case& c) {
  // Five slots are one more than the quartic's four, so x[room] exists for each degree and its -99
  // shows an overrun.
  F32 x[5] = {-99, -99, -99, -99, -99};
  U32 n = 0;
  const std::vector<F32>& k = c.coeffs;
  U32 room = 0;
  if (k.size() == 3) {
    n = mSolveQuadratic(k[0], k[1], k[2], x);
    room = 2;
  } else if (k.size() == 4) {
    n = mSolveCubic(k[0], k[1], k[2], k[3], x);
    room = 3;
  } else {
    n = mSolveQuartic(k[0], k[1], k[2], k[3], k[4], x);
    room = 4;
  }
  // A wrong count has to stop here: nearAll below reads n expected roots and would run past the
  // end of c.roots.
  ASSERT_EQ(c.roots.size(), n) << c.name;
  EXPECT_TRUE(nearAll(x, c.roots.data(), (int)n, 2e-5)) << c.name;
  // With the double root of {1, 2, 1}, n is 1 and room is 2, so x[1] must be 0 and x[2] still -99.
  for (U32 i = n; i < room; ++i)
    EXPECT_EQ(0.0f, x[i]) << c.name << ": slot " << i << " past the count is zero";
  EXPECT_EQ(-99.0f, x[room]) << c.name << ": nothing written past the caller's room";
}

TEST(Solvers, ListedCases) {
  const Case cases[] = {
      {"quadratic two roots", {1, -3, 2}, {1, 2}},
      {"quadratic double root", {1, 2, 1}, {-1}},
      {"quadratic no root", {1, 0, 1}, {}},
      {"quadratic degenerate to linear", {0, 2, -4}, {2}},
      {"quadratic nothing", {0, 0, 5}, {}},
      {"discriminant 5e-9 counts as zero", {1, 0, -1.25e-9f}, {0}},
      {"discriminant 2e-8 gives two", {1, 0, -5e-9f}, {-7.0710678e-5f, 7.0710678e-5f}},
      {"negative leading coefficient", {-1, 3, -2}, {1, 2}},
      {"cubic three roots", {1, -6, 11, -6}, {1, 2, 3}},
      {"cubic triple root", {1, -3, 3, -1}, {1}},
      {"cubic double root", {1, 0, -3, 2}, {-2, 1}},
      {"cubic one real root", {1, 0, 0, -8}, {2}},
      {"cubic degenerate to quadratic", {0, 1, -3, 2}, {1, 2}},
      {"cubic degenerate to nothing", {0, 0, 0, 1}, {}},
      {"quartic four roots", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
      {"quartic needing the sign of v", {1, -1, -7, 1, 6}, {-2, -1, 1, 3}},
      {"quartic r-zero branch reports 0 twice", {1, 0, 0, 0, 0}, {0, 0}},
      {"quartic degenerate to cubic", {0, 1, -6, 11, -6}, {1, 2, 3}},
      {"quartic no real root", {1, 0, 0, 0, 1}, {}},
  };
  // A failed ASSERT in check returns from check alone, so the remaining cases still run.
  for (const Case& c : cases)
    check(c);
}

TEST(Solvers, AgreeWithNumpyRoots) {
  for (const CubicCase& c : kCubicCases) {
    F32 x[3];
    // x starts unset, so the count must be 3 before the roots are compared.
    ASSERT_EQ(3u, mSolveCubic(c.c[0], c.c[1], c.c[2], c.c[3], x));
    EXPECT_TRUE(nearAll(x, c.roots, 3, 2e-4));
  }
  for (const QuarticCase& c : kQuarticCases) {
    F32 x[4];
    ASSERT_EQ(4u, mSolveQuartic(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], x));
    EXPECT_TRUE(nearAll(x, c.roots, 4, 2e-3));
  }
}

}  // namespace
