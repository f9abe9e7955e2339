// The portable polynomial solvers: direct quadratic, Cardano for the cubic, Ferrari for the
// quartic (see mSolver.h for the contract).
#include "math/mSolver.h"

#include <math.h>

#include "math/mConstants.h"

namespace {

const F32 kZero = 1e-8f;

inline bool isZero(F32 v) { return v > -kZero && v < kZero; }

// The cube root as the console computes it: pow with the single-precision 1/3 widened to double.
F32 cubeRoot(F32 v) {
  const F64 e = (F64)(1.0f / 3.0f);
  if (v < 0.0f)
    return (F32)-pow(-(F64)v, e);
  return (F32)pow((F64)v, e);
}

// True for a negative difference a - b that lies within single-precision rounding of its
// terms.
bool roundsToZero(F32 diff, F32 a, F32 b) {
  const F32 scale = fabsf(a) > fabsf(b) ? fabsf(a) : fabsf(b);
  return diff < 0.0f && -diff <= 1e-5f * scale;
}

void sortAscending(F32* x, U32 n) {
  for (U32 i = 0; i < n; ++i)
    for (U32 j = i + 1; j < n; ++j)
      if (x[j] < x[i]) {
        const F32 t = x[i];
        x[i] = x[j];
        x[j] = t;
      }
}

// Slots past the root count are defined as 0.
U32 clearFrom(F32* x, U32 count, U32 room) {
  for (U32 i = count; i < room; ++i)
    x[i] = 0.0f;
  return count;
}

}  // namespace

U32 (*mSolveQuadratic)(F32, F32, F32, F32*) = mSolveQuadratic_c;
U32 (*mSolveCubic)(F32, F32, F32, F32, F32*) = mSolveCubic_c;
U32 (*mSolveQuartic)(F32, F32, F32, F32, F32, F32*) = mSolveQuartic_c;

U32 mSolveQuadratic_c(F32 a, F32 b, F32 c, F32* x) {
  if (isZero(a)) {
    if (isZero(b))
      return clearFrom(x, 0, 2);
    x[0] = -c / b;
    return clearFrom(x, 1, 2);
  }
  const F32 D = b * b - 4.0f * a * c;
  if (isZero(D)) {
    x[0] = -b / (2.0f * a);
    return clearFrom(x, 1, 2);
  }
  if (D > 0.0f) {
    const F32 r = (F32)sqrt((F64)D);
    F32 x0 = (-b + r) / (2.0f * a);
    F32 x1 = (-b - r) / (2.0f * a);
    if (x1 < x0) {
      const F32 t = x0;
      x0 = x1;
      x1 = t;
    }
    x[0] = x0;
    x[1] = x1;
    return 2;
  }
  return clearFrom(x, 0, 2);
}

U32 mSolveCubic_c(F32 a, F32 b, F32 c, F32 d, F32* x) {
  if (isZero(a))
    return clearFrom(x, mSolveQuadratic(b, c, d, x), 3);

  const F32 third = 1.0f / 3.0f;
  const F32 A = b / a, B = c / a, C = d / a;
  const F32 A2 = A * A;
  const F32 p = third * (-third * A2 + B);
  const F32 q = 0.5f * ((2.0f / 27.0f) * A * A2 - third * A * B + C);
  const F32 p3 = p * p * p;
  const F32 D = q * q + p3;

  U32 n;
  if (isZero(D)) {
    if (isZero(q)) {
      x[0] = 0.0f;
      n = 1;
    } else {
      const F32 u = cubeRoot(-q);
      x[0] = 2.0f * u;
      x[1] = -u;
      n = 2;
    }
  } else if (D < 0.0f) {
    const F32 phi = third * (F32)acos((F64)(-q / (F32)sqrt((F64)-p3)));
    const F32 t = 2.0f * (F32)sqrt((F64)-p);
    x[0] = t * (F32)cos((F64)phi);
    x[1] = -t * (F32)cos((F64)phi + M_PI_D / 3.0);
    x[2] = -t * (F32)cos((F64)phi - M_PI_D / 3.0);
    n = 3;
  } else {
    const F32 s = (F32)sqrt((F64)D);
    x[0] = cubeRoot(s - q) - cubeRoot(s + q);
    n = 1;
  }

  const F32 shift = third * A;
  for (U32 i = 0; i < n; ++i)
    x[i] -= shift;
  sortAscending(x, n);
  return clearFrom(x, n, 3);
}

U32 mSolveQuartic_c(F32 a, F32 b, F32 c, F32 d, F32 e, F32* x) {
  if (isZero(a))
    return clearFrom(x, mSolveCubic(b, c, d, e, x), 4);

  const F32 A = b / a, B = c / a, C = d / a, D = e / a;
  const F32 A2 = A * A;
  const F32 p = -0.375f * A2 + B;
  const F32 q = 0.125f * A2 * A - 0.5f * A * B + C;
  const F32 r = -(3.0f / 256.0f) * A2 * A2 + 0.0625f * A2 * B - 0.25f * A * C + D;

  U32 n;
  if (isZero(r)) {
    // y (y^3 + p y + q) = 0.
    n = mSolveCubic(1.0f, 0.0f, p, q, x);
    x[n++] = 0.0f;
  } else {
    F32 z3[3];
    mSolveCubic(1.0f, -0.5f * p, -r, 0.5f * r * p - 0.125f * q * q, z3);
    const F32 z = z3[0];
    const F32 zz = z * z;
    F32 u = zz - r;
    F32 v = 2.0f * z - p;
    // u and v are squares in exact arithmetic whenever the quartic has real roots; the rounding
    // of the resolvent's root can leave them a few ulps below zero (x^4 - 5x^2 + 4 gives
    // v = -4.8e-7), which would lose every root. A negative value within rounding of its terms
    // therefore counts as zero; a clearly negative one still means no real roots.
    if (isZero(u) || roundsToZero(u, zz, r))
      u = 0.0f;
    else if (u > 0.0f)
      u = (F32)sqrt((F64)u);
    else
      return clearFrom(x, 0, 4);
    if (isZero(v) || roundsToZero(v, 2.0f * z, p))
      v = 0.0f;
    else if (v > 0.0f)
      v = (F32)sqrt((F64)v);
    else
      return clearFrom(x, 0, 4);

    const F32 vs = q < 0.0f ? -v : v;
    F32 r2[2];
    n = mSolveQuadratic(1.0f, vs, z - u, x);
    const U32 m = mSolveQuadratic(1.0f, -vs, z + u, r2);
    for (U32 i = 0; i < m; ++i)
      x[n + i] = r2[i];
    n += m;
  }

  const F32 shift = 0.25f * A;
  for (U32 i = 0; i < n; ++i)
    x[i] -= shift;
  sortAscending(x, n);
  return clearFrom(x, n, 4);
}
