// 4x4 matrices and matrix-vector products of the MTX stand-in (see mtx.h for the contract).
#include "sdk/mtx/mtx.h"

#include <math.h>
#include <string.h>

extern "C" {

// Builds, copies, multiplies, transposes and inverts row-major 4x4 matrices, and applies the upper
// three rows of a matrix to vectors. There is no shared state and no required call order. The
// products, transpose, inverse and axis rotation finish their result in locals before storing it,
// so an output may overlap an input and an early return leaves the output untouched.
void PSMTX44Identity(Mtx44Ptr m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r][c] = r == c ? 1.0f : 0.0f;
}

void C_MTXOrtho(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  // Identity supplies the zeros and the last row (0 0 0 1), so w stays 1 for points. The caller
  // must keep r != l, t != b and f != n, as the differences are divisors.
  PSMTX44Identity(m);
  m[0][0] = 2.0f / (r - l);
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  // With n = 1 and f = 101 the row holds -0.01 and -1.01: eye z -1 maps to -1 and eye z -101 maps
  // to 0.
  m[2][2] = -1.0f / (f - n);
  m[2][3] = -f / (f - n);
}

void PSMTX44Copy(CMtx44Ptr src, Mtx44Ptr dst) {
  if (src != dst)
    memmove(dst, src, sizeof(Mtx44));
}

void PSMTX44Concat(CMtx44Ptr a, CMtx44Ptr b, Mtx44Ptr ab) {
  // Row-broadcast form: each output row is a sum of the rows of b weighted by one row of a. The
  // compiler keeps a row in one vector register; the per-element sum order is the documented one.
  f32 out[4][4];
  for (int r = 0; r < 4; ++r) {
    const f32 a0 = a[r][0], a1 = a[r][1], a2 = a[r][2], a3 = a[r][3];
    for (int c = 0; c < 4; ++c)
      out[r][c] = ((a0 * b[0][c] + a1 * b[1][c]) + a2 * b[2][c]) + a3 * b[3][c];
  }
  memcpy(ab, out, sizeof(out));
}

void PSMTX44Transpose(CMtx44Ptr src, Mtx44Ptr dst) {
  f32 out[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[c][r] = src[r][c];
  memcpy(dst, out, sizeof(out));
}

u32 C_MTX44Inverse(CMtx44Ptr src, Mtx44Ptr inv) {
  f32 a[4][4];
  f32 b[4][4];
  memcpy(a, src, sizeof(a));
  // b starts as identity and receives every row operation made on a; once a has become identity, b
  // is the inverse.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      b[r][c] = r == c ? 1.0f : 0.0f;

  // Rows above col already hold the pivots of earlier columns, so the search covers only col and
  // the rows below.
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    f32 best = fabsf(a[col][col]);
    for (int r = col + 1; r < 4; ++r) {
      const f32 v = fabsf(a[r][col]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    // Only an exact zero is refused; a nearly singular matrix passes and can give very large
    // values.
    if (a[pivot][col] == 0.0f)
      return 0;
    // Swapping the rows of a and b together keeps them paired, so no reordering is needed at the
    // end.
    if (pivot != col) {
      for (int c = 0; c < 4; ++c) {
        f32 t = a[col][c];
        a[col][c] = a[pivot][c];
        a[pivot][c] = t;
        t = b[col][c];
        b[col][c] = b[pivot][c];
        b[pivot][c] = t;
      }
    }
    const f32 recip = 1.0f / a[col][col];
    for (int c = 0; c < 4; ++c) {
      a[col][c] *= recip;
      b[col][c] *= recip;
    }
    // Rows above the pivot are cleared too, which removes the need for back substitution.
    for (int r = 0; r < 4; ++r) {
      if (r == col)
        continue;
      // The factor is saved first because the loop below overwrites a[r][col] before the later
      // columns have used it.
      const f32 f = a[r][col];
      if (f == 0.0f)
        continue;
      for (int c = 0; c < 4; ++c) {
        a[r][c] -= f * a[col][c];
        b[r][c] -= f * b[col][c];
      }
    }
  }
  memcpy(inv, b, sizeof(b));
  return 1;
}

// The sine and cosine are used as given, so a pair that is not from one angle also scales. With
// axis z, sine 1 and cosine 0, (1, 0, 0) turns into (0, 1, 0).
void PSMTX44RotTrig(Mtx44Ptr m, char axis, f32 sinA, f32 cosA) {
  f32 r[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  switch (axis) {
    case 'x':
    case 'X':
      r[1][1] = cosA;
      r[1][2] = -sinA;
      r[2][1] = sinA;
      r[2][2] = cosA;
      break;
    case 'y':
    case 'Y':
      r[0][0] = cosA;
      r[0][2] = sinA;
      r[2][0] = -sinA;
      r[2][2] = cosA;
      break;
    case 'z':
    case 'Z':
      r[0][0] = cosA;
      r[0][1] = -sinA;
      r[1][0] = sinA;
      r[1][1] = cosA;
      break;
    default:
      return;
  }
  memcpy(m, r, sizeof(r));
}

// The bottom row of a 4x4 matrix is never read, so there is no division by w.
void PSMTXMultVec(CMtxPtr m, CVecPtr src, VecPtr dst) {
  const f32 x = src->x, y = src->y, z = src->z;
  const f32 ox = ((m[0][0] * x + m[0][1] * y) + m[0][2] * z) + m[0][3];
  const f32 oy = ((m[1][0] * x + m[1][1] * y) + m[1][2] * z) + m[1][3];
  const f32 oz = ((m[2][0] * x + m[2][1] * y) + m[2][2] * z) + m[2][3];
  dst->x = ox;
  dst->y = oy;
  dst->z = oz;
}

// Column 3 is left out, so directions turn and scale but do not move.
void PSMTXMultVecSR(CMtxPtr m, CVecPtr src, VecPtr dst) {
  const f32 x = src->x, y = src->y, z = src->z;
  const f32 ox = (m[0][0] * x + m[0][1] * y) + m[0][2] * z;
  const f32 oy = (m[1][0] * x + m[1][1] * y) + m[1][2] * z;
  const f32 oz = (m[2][0] * x + m[2][1] * y) + m[2][2] * z;
  dst->x = ox;
  dst->y = oy;
  dst->z = oz;
}

void PSMTXReorder(CMtxPtr src, ROMtxPtr dest) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 3; r++)
      dest[c][r] = src[r][c];
}

}  // extern "C"
