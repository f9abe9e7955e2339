// MatrixF's out-of-line operations: cofactor inverse, tests, Euler extraction and the dump.
#include "math/mMatrix.h"

#include <stdio.h>
#include <string.h>

#include "platform/consoleLink.h"

// Inverts by 2x2 minors: the determinant combines each minor of the top two rows with the one from
// the bottom two rows in the other two columns, and the same twelve minors then build the
// adjugate. Unlike inverse, it tells the caller when it gives up.
bool MatrixF::fullInverse() {
  const F32* a = m;
  // 2x2 minors of the bottom two rows and of the top two rows.
  const F32 s0 = a[0] * a[5] - a[4] * a[1];
  const F32 s1 = a[0] * a[6] - a[4] * a[2];
  const F32 s2 = a[0] * a[7] - a[4] * a[3];
  const F32 s3 = a[1] * a[6] - a[5] * a[2];
  const F32 s4 = a[1] * a[7] - a[5] * a[3];
  const F32 s5 = a[2] * a[7] - a[6] * a[3];
  const F32 c5 = a[10] * a[15] - a[14] * a[11];
  const F32 c4 = a[9] * a[15] - a[13] * a[11];
  const F32 c3 = a[9] * a[14] - a[13] * a[10];
  const F32 c2 = a[8] * a[15] - a[12] * a[11];
  const F32 c1 = a[8] * a[14] - a[12] * a[10];
  const F32 c0 = a[8] * a[13] - a[12] * a[9];

  const F32 det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The limit is absolute, so small scales count as singular too: a uniform scale of 0.02 has
  // determinant 0.000008 and is refused, while 0.03 gives 0.000027 and passes.
  if (mFabs(det) < 0.00001f)
    return false;
  const F32 inv = 1.0f / det;

  // a points at this matrix's own elements, so the result is built in a separate array and copied
  // only when complete.
  F32 r[16];
  r[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
  r[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
  r[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
  r[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
  r[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
  r[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
  r[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
  r[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
  r[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
  r[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
  r[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
  r[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
  r[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
  r[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
  r[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
  r[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
  memcpy(m, r, sizeof(r));
  return true;
}

void MatrixF::transposeTo(F32* out) const {
  for (S32 r = 0; r < 4; ++r)
    for (S32 c = 0; c < 4; ++c)
      out[4 * c + r] = m[4 * r + c];
}

void MatrixF::setCrossProduct(const Point3F& p) {
  // The first three rows spell out p x v. For p = (0, 0, 1), column 0 is (0, 1, 0), which is z x x
  // = y.
  m[0] = 0.0f;
  m[1] = -p.z;
  m[2] = p.y;
  m[3] = 0.0f;
  m[4] = p.z;
  m[5] = 0.0f;
  m[6] = -p.x;
  m[7] = 0.0f;
  m[8] = -p.y;
  m[9] = p.x;
  m[10] = 0.0f;
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

bool MatrixF::isAffine() const {
  if (m[15] != 1.0f || m[12] != 0.0f || m[13] != 0.0f || m[14] != 0.0f)
    return false;
  // The tolerance applies to squared lengths and to dot products, so an axis length may be off by
  // only about 0.00005.
  const F32 tol = 0.0001f;
  Point3F v[3];
  // Columns, then rows: pairwise orthogonal and of unit length.
  for (S32 pass = 0; pass < 2; ++pass) {
    // All three vectors are fetched before testing, because the pair test looks ahead to v[j].
    for (S32 i = 0; i < 3; ++i) {
      if (pass == 0)
        getColumn(i, &v[i]);
      else
        getRow(i, &v[i]);
    }
    for (S32 i = 0; i < 3; ++i) {
      if (mFabs(1.0f - v[i].lenSquared()) > tol)
        return false;
      for (S32 j = i + 1; j < 3; ++j)
        if (mFabs(mDot(v[i], v[j])) > tol)
          return false;
    }
  }
  return true;
}

Point3F MatrixF::toEuler() const {
  Point3F r;
  // m[6] holds sin x, so the 3x3 part must be a pure rotation; a value beyond 1 in magnitude makes
  // asin return NaN.
  r.x = mAsin(m[6]);
  if (mCos(r.x) != 0.0f) {
    // m[2] = -cos x sin y and m[10] = cos x cos y, so a positive cos x cancels inside atan2 and
    // leaves y. The next line recovers z from m[4] and m[5] in the same way.
    r.y = mAtan(-m[2], m[10]);
    r.z = mAtan(-m[4], m[5]);
  } else {
    r.y = 0.0f;
    r.z = mAtan(m[1], m[0]);
  }
  return r;
}

void MatrixF::dumpMatrix(const char* label) const {
  // The continuation lines are indented by as many spaces as the label has characters; a label
  // longer than the scratch buffer is indented by the buffer's width.
  char blank[256];
  const dsize_t len = label ? getMin(strlen(label), sizeof(blank) - 1) : 0;
  memset(blank, ' ', len);
  blank[len] = 0;
  const char* name = label ? label : "";
  // Each printed line is a matrix column, so the position appears on the last line. The three
  // spaces in the continuation format match the width of " = " here.
  Con::printf("%s = | %-8.4f %-8.4f %-8.4f %-8.4f |", name, m[0], m[4], m[8], m[12]);
  for (S32 c = 1; c < 4; ++c)
    Con::printf("%s   | %-8.4f %-8.4f %-8.4f %-8.4f |", blank, m[c], m[c + 4], m[c + 8],
                m[c + 12]);
}
