// Box3F's line and oriented-box tests.
#include "math/mBox.h"

#include "math/mMatrix.h"

// Clips the segment against the three slabs in turn, keeping the latest entry in st and the
// earliest exit in et. With x from 0 to 1, a segment from x = -1 to 3 enters at 0.25 and leaves at
// 0.5.
bool Box3F::collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const {
  F32 st = 0.0f;
  F32 et = 1.0f;
  // Starting inside the box crosses no face: the normal stays zero.
  Point3F hitNormal(0.0f, 0.0f, 0.0f);
  for (S32 i = 0; i < 3; ++i) {
    const F32 s = start[i];
    const F32 e = end[i];
    F32 fst, fet, sign;
    if (s < e) {
      if (s > max[i] || e < min[i])
        return false;
      const F32 dt = e - s;
      fst = s < min[i] ? (min[i] - s) / dt : 0.0f;
      fet = e > max[i] ? (max[i] - s) / dt : 1.0f;
      // Moving toward larger coordinates enters through the min face, whose outward normal is
      // negative.
      sign = -1.0f;
    } else {
      if (e > max[i] || s < min[i])
        return false;
      const F32 dt = e - s;
      // dt is 0 only when s == e, and then neither division is reached: s lies inside the slab.
      fst = s > max[i] ? (max[i] - s) / dt : 0.0f;
      fet = e < min[i] ? (min[i] - s) / dt : 1.0f;
      sign = 1.0f;
    }
    // On equal entry parameters the lower axis keeps the normal, because only a strictly later
    // entry replaces it.
    if (fst > st) {
      st = fst;
      hitNormal.set(0.0f, 0.0f, 0.0f);
      hitNormal[i] = sign;
    }
    if (fet < et)
      et = fet;
    // Equality passes, so a segment that only grazes an edge or corner still hits.
    if (et < st)
      return false;
  }
  *t = st;
  *normal = hitNormal;
  return true;
}

bool Box3F::collideLine(const Point3F& start, const Point3F& end) const {
  F32 t;
  Point3F n;
  return collideLine(start, end, &t, &n);
}

// The formulas rely on the 3x3 part of xform having unit, mutually perpendicular columns; scale
// belongs in b.
bool Box3F::collideOrientedBox(const Point3F& b, const MatrixF& xform) const {
  const F32* m = xform.m;
  const F32 a[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
  const F32 c[3] = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
  const F32 T[3] = {m[3] - c[0], m[7] - c[1], m[11] - c[2]};
  F32 R[3][3], AR[3][3];
  for (S32 i = 0; i < 3; ++i)
    for (S32 j = 0; j < 3; ++j) {
      R[i][j] = m[4 * i + j];
      AR[i][j] = mFabs(R[i][j]);
    }
  const F32 bb[3] = {b.x, b.y, b.z};

  // This box's axes.
  for (S32 i = 0; i < 3; ++i) {
    // With b = (1, 1, 1) turned 45 degrees about z, rb on x is about 1.414, so a box of half size
    // 1 separates there beyond 2.414.
    const F32 rb = bb[0] * AR[i][0] + bb[1] * AR[i][1] + bb[2] * AR[i][2];
    if (mFabs(T[i]) > a[i] + rb)
      return false;
  }
  // The oriented box's axes (columns of R).
  for (S32 j = 0; j < 3; ++j) {
    const F32 ra = a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j];
    const F32 proj = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
    if (mFabs(proj) > ra + bb[j])
      return false;
  }
  // The nine cross products A_i x B_j.
  for (S32 i = 0; i < 3; ++i) {
    const S32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (S32 j = 0; j < 3; ++j) {
      const S32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const F32 ra = a[i1] * AR[i2][j] + a[i2] * AR[i1][j];
      const F32 rb = bb[j1] * AR[i][j2] + bb[j2] * AR[i][j1];
      const F32 proj = T[i2] * R[i1][j] - T[i1] * R[i2][j];
      // For exactly parallel axes the cross product is zero and this compares 0 > 0, which does
      // not separate.
      if (mFabs(proj) > ra + rb)
        return false;
    }
  }
  return true;
}
