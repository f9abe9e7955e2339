// Shared helpers of the math tests: comparisons of float arrays against oracle values with a
// tolerance relative to the magnitude of the expected value.
#ifndef KALVO_TESTS_MATH_TESTUTIL_H
#define KALVO_TESTS_MATH_TESTUTIL_H

#include <gtest/gtest.h>
#include <math.h>

#include <string>

// |got - want| <= tol * max(1, |want|) for each of n elements.
template <class G, class W>
::testing::AssertionResult nearAll(const G* got, const W* want, int n, double tol) {
  for (int i = 0; i < n; ++i) {
    const double g = (double)got[i], w = (double)want[i];
    const double lim = tol * (fabs(w) > 1.0 ? fabs(w) : 1.0);
    if (!(fabs(g - w) <= lim))
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << w << ", got " << g << " (tolerance " << lim
             << ")";
  }
  return ::testing::AssertionSuccess();
}

// The upper-left 3x3 of a row-major 4x4 as 9 values.
template <class T>
void upper3x3(const T* m, double* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = (double)m[4 * r + c];
}

#endif
