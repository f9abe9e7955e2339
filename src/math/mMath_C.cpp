// The portable kernel set and the kernel pointer table (see mMathFn.h for the contracts).
//
// Matrices are 16 floats, row-major (element (r, c) at 4r + c). Where a kernel forwards to the
// SDK the float array is handed over as the SDK's Mtx44; the layouts are identical.
#include <string.h>

#include "math/mMathFn.h"
#include "sdk/mtx/mtx.h"

namespace {

// These helpers only reinterpret pointers and copy nothing, so whatever the SDK writes lands
// directly in the caller's floats.
inline Mtx44Ptr asMtx(F32* m) { return reinterpret_cast<Mtx44Ptr>(m); }
inline CMtx44Ptr asMtx(const F32* m) { return reinterpret_cast<CMtx44Ptr>(m); }
// The SDK reads or writes three consecutive floats through this pointer, so v must have room for
// x, y and z.
inline VecPtr asVec(F32* v) { return reinterpret_cast<VecPtr>(v); }
inline CVecPtr asVec(const F32* v) { return reinterpret_cast<CVecPtr>(v); }

}  // namespace

// ---- Integer and scalar kernels --------------------------------------------------------------

S32 m_mulDivS32_C(S32 a, S32 b, S32 c) {
  // The product wraps in 32 bits, as the console's multiply does. A zero divisor, and the one
  // quotient that does not fit (S32_MIN / -1), would trap on the host: they give 0 and S32_MIN.
  const S32 prod = (S32)((U32)a * (U32)b);
  if (c == 0)
    return 0;
  // Negating in unsigned arithmetic gives the same value as the division for every product, and
  // for S32_MIN it wraps back to S32_MIN instead of overflowing.
  if (c == -1)
    return (S32)(0u - (U32)prod);
  // The product is not widened before the division: 100000 * 100000 wraps to 1410065408, so
  // dividing by 100000 gives 14100. A true ratio needs a*b to fit in 32 bits.
  return prod / c;
}

U32 m_mulDivU32_C(S32 a, S32 b, U32 c) {
  // Negative factors enter modulo 2^32 and the division is unsigned: a = -1, b = 1, c = 2 gives
  // 4294967295 / 2 = 2147483647.
  const U32 prod = (U32)a * (U32)b;
  if (c == 0)
    return 0;
  return prod / c;
}

F32 m_catmullrom_C(F32 t, F32 p0, F32 p1, F32 p2, F32 p3) {
  // At t = 0 only 2*p1 remains, and at t = 1 the p0, p1 and p3 terms cancel and leave 2*p2, so
  // halving gives the end points. For p0..p3 = 0, 0, 1, 1 and t = 0.5 the sum is 0.5 + 0.75 - 0.25
  // = 1, result 0.5. t is not clamped.
  return 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
}

// ---- Normalisers and interpolation -----------------------------------------------------------
//
// Only m_point3F_normalize has a defined result for a zero vector, (0, 0, 1). The others leave a
// zero vector unchanged instead of dividing by its zero length.

void m_point2F_normalize_C(F32* v) {
  const F32 sq = v[0] * v[0] + v[1] * v[1];
  // The test is on the squared length, so components so small that their squares underflow to 0
  // also take this exit.
  if (sq == 0.0f)
    return;
  // For (3, 4) the squared length is 25 and f is 0.2, giving (0.6, 0.8).
  const F32 f = 1.0f / mSqrt(sq);
  v[0] *= f;
  v[1] *= f;
}

void m_point2F_normalize_f_C(F32* v, F32 len) {
  const F32 sq = v[0] * v[0] + v[1] * v[1];
  if (sq == 0.0f)
    return;
  // The target length is folded into the factor: (3, 4) with len 10 gives f = 2 and (6, 8). A
  // negative len reverses the direction, and len 0 collapses the vector to zero.
  const F32 f = len / mSqrt(sq);
  v[0] *= f;
  v[1] *= f;
}

void m_point2D_normalize_C(F64* v) {
  const F64 sq = v[0] * v[0] + v[1] * v[1];
  if (sq == 0.0)
    return;
  // The F64 versions call sqrt directly because mSqrt takes and returns F32 and would throw away
  // the extra precision.
  const F64 f = 1.0 / sqrt(sq);
  v[0] *= f;
  v[1] *= f;
}

void m_point2D_normalize_f_C(F64* v, F64 len) {
  const F64 sq = v[0] * v[0] + v[1] * v[1];
  if (sq == 0.0)
    return;
  const F64 f = len / sqrt(sq);
  v[0] *= f;
  v[1] *= f;
}

void m_point3D_normalize_f_C(F64* v, F64 len) {
  const F64 sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (sq == 0.0)
    return;
  const F64 f = len / sqrt(sq);
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}

void m_point3F_normalize_C(F32* v) {
  const F32 sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Substituting the z axis means a zero input still comes out with length 1. m_matF_normalize_C
  // calls this normaliser through its pointer for all three columns.
  if (sq == 0.0f) {
    v[0] = 0.0f;
    v[1] = 0.0f;
    v[2] = 1.0f;
    return;
  }
  const F32 f = 1.0f / mSqrt(sq);
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}

void m_point3F_normalize_f_C(F32* v, F32 len) {
  // The length comes from the SDK here, while the other normalisers sum the squares themselves.
  const F32 mag = PSVECMag(asVec(v));
  if (mag == 0.0f)
    return;
  const F32 f = len / mag;
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}

void m_point3F_interpolate_C(const F32* from, const F32* to, F32 t, F32* out) {
  // Weighting both ends makes t = 0 return from and t = 1 return to without rounding error for
  // finite inputs. t is not clamped: from 1 to 3 with t = 2 gives 1 * -1 + 3 * 2 = 5. Each output
  // component depends only on the same component of the inputs, so out may be from or to.
  const F32 inv = 1.0f - t;
  out[0] = from[0] * inv + to[0] * t;
  out[1] = from[1] * inv + to[1] * t;
  out[2] = from[2] * inv + to[2] * t;
}

void m_point3D_normalize_C(F64* v) {
  const F64 sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (sq == 0.0)
    return;
  const F64 f = 1.0 / sqrt(sq);
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}

void m_point3D_interpolate_C(const F64* from, const F64* to, F64 t, F64* out) {
  const F64 inv = 1.0 - t;
  out[0] = from[0] * inv + to[0] * t;
  out[1] = from[1] * inv + to[1] * t;
  out[2] = from[2] * inv + to[2] * t;
}

void m_point3F_bulk_dot_C(const F32* ref, const F32* points, U32 count, U32 strideBytes,
                          F32* out) {
  // The stride counts bytes, so the address is stepped through a byte pointer. This lets the
  // points sit inside larger vertex records.
  const U8* base = reinterpret_cast<const U8*>(points);
  // ref is read once up front, so writes to out cannot change it during the loop.
  const F32 rx = ref[0], ry = ref[1], rz = ref[2];
  for (U32 i = 0; i < count; ++i) {
    // The index is converted to dsize_t before multiplying, so where that type is wider than 32
    // bits a large offset does not wrap. With a stride of 32, point 3 starts at byte 96. Three
    // floats are read there, so the stride must keep each point aligned for F32.
    const F32* p = reinterpret_cast<const F32*>(base + (dsize_t)i * strideBytes);
    out[i] = (rx * p[0] + ry * p[1]) + rz * p[2];
  }
}

void m_point3F_bulk_dot_indexed_C(const F32* ref, const F32* points, U32 count, U32 strideBytes,
                                  const U32* index, F32* out) {
  const U8* base = reinterpret_cast<const U8*>(points);
  const F32 rx = ref[0], ry = ref[1], rz = ref[2];
  for (U32 i = 0; i < count; ++i) {
    // Only the source is indexed; results are packed in list order. Indices 5, 0, 5 fill
    // out[0..2], with the first and last equal. No index is checked against a bound.
    const F32* p = reinterpret_cast<const F32*>(base + (dsize_t)index[i] * strideBytes);
    out[i] = (rx * p[0] + ry * p[1]) + rz * p[2];
  }
}

// ---- Rotations -------------------------------------------------------------------------------

void m_quatF_set_matF_C(F32 x, F32 y, F32 z, F32 w, F32* m) {
  // The factor 2 is folded into each product. Nothing is normalised here, so q must have unit
  // length for the result to be a rotation; an all-zero q gives the identity.
  const F32 xx = 2.0f * x * x, yy = 2.0f * y * y, zz = 2.0f * z * z;
  const F32 xy = 2.0f * x * y, xz = 2.0f * x * z, yz = 2.0f * y * z;
  const F32 wx = 2.0f * w * x, wy = 2.0f * w * y, wz = 2.0f * w * z;
  m[0] = 1.0f - (yy + zz);
  // The signs of the w terms fix the direction of the turn. For q = (0, 0, 0.7071, 0.7071), wz and
  // zz are about 1, so m[1] is 1, m[4] is -1 and the x axis maps to -y.
  m[1] = xy + wz;
  m[2] = xz - wy;
  m[3] = 0.0f;
  m[4] = xy - wz;
  m[5] = 1.0f - (xx + zz);
  m[6] = yz + wx;
  m[7] = 0.0f;
  m[8] = xz + wy;
  m[9] = yz - wx;
  m[10] = 1.0f - (xx + yy);
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

void m_matF_set_euler_C(const F32* e, F32* m) {
  // Single-axis fast paths: the SDK's column-vector rotation by -angle is element for element
  // the general formula with the two other angles 0.
  const int nonZero = (e[0] != 0.0f) + (e[1] != 0.0f) + (e[2] != 0.0f);
  // Negative zero compares equal to 0, so it counts as a zero angle here.
  if (nonZero == 0) {
    m_matF_identity(m);
    return;
  }
  if (nonZero == 1) {
    const int axis = e[0] != 0.0f ? 0 : (e[1] != 0.0f ? 1 : 2);
    const F32 a = e[axis];
    // 'X' + axis selects 'X', 'Y' or 'Z'. The sine is negated to turn by -angle: for an x rotation
    // this puts +sin in m[6] and -sin in m[9], as the general formula does with sy = sz = 0 and cy
    // = cz = 1.
    PSMTX44RotTrig(asMtx(m), (char)('X' + axis), -mSin(a), mCos(a));
    return;
  }
  F32 sx, cx, sy, cy, sz, cz;
  mSinCos(e[0], sx, cx);
  mSinCos(e[1], sy, cy);
  mSinCos(e[2], sz, cz);
  // The elements are the product Ry Rx Rz of the three single-axis matrices above, so a column
  // point is turned about z first, then x, then y. MatrixF::toEuler reads the angles back from
  // m[6], m[2], m[10], m[4] and m[5], so a change of order or sign here must be matched there.
  m[0] = cy * cz - sx * sy * sz;
  m[1] = cy * sz + sx * sy * cz;
  m[2] = -cx * sy;
  m[3] = 0.0f;
  m[4] = -cx * sz;
  m[5] = cx * cz;
  m[6] = sx;
  m[7] = 0.0f;
  m[8] = sy * cz + sx * cy * sz;
  m[9] = sy * sz - sx * cy * cz;
  m[10] = cx * cy;
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

void m_matF_set_euler_point_C(const F32* e, const F32* p, F32* m) {
  // This must come first, because it writes all 16 elements and zeroes the translation stored
  // below.
  m_matF_set_euler(e, m);
  m[3] = p[0];
  m[7] = p[1];
  m[11] = p[2];
}

// ---- Matrices --------------------------------------------------------------------------------

void m_matF_identity_C(F32* m) { PSMTX44Identity(asMtx(m)); }

void m_matF_inverse_C(F32* m) {
  // A singular matrix makes the SDK report 0 and leave m as it was.
  (void)C_MTX44Inverse(asMtx(m), asMtx(m));
}

void m_matF_affineInverse_C(F32* m) {
  // Translation and rotation are saved before any store, since the elements being overwritten are
  // still needed for the transpose and the new translation.
  const F32 tx = m[3], ty = m[7], tz = m[11];
  F32 r[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
  m[0] = r[0];
  m[1] = r[3];
  m[2] = r[6];
  m[4] = r[1];
  m[5] = r[4];
  m[6] = r[7];
  m[8] = r[2];
  m[9] = r[5];
  m[10] = r[8];
  // From p' = R p + t follows p = R^T p' - R^T t. For a quarter turn with rows (0, -1, 0), (1, 0,
  // 0), (0, 0, 1) and t = (5, 0, 0), the new translation is (0, 5, 0).
  m[3] = -(r[0] * tx + r[3] * ty + r[6] * tz);
  m[7] = -(r[1] * tx + r[4] * ty + r[7] * tz);
  m[11] = -(r[2] * tx + r[5] * ty + r[8] * tz);
}

void m_matF_transpose_C(F32* m) { PSMTX44Transpose(asMtx(m), asMtx(m)); }

void m_matF_scale_C(F32* m, const F32* s) {
  // The bottom row is scaled too, so this is the exact product with the diagonal matrix even for a
  // non-affine m. Column 3 stays, so the position does not move.
  for (int r = 0; r < 4; ++r) {
    m[4 * r + 0] *= s[0];
    m[4 * r + 1] *= s[1];
    m[4 * r + 2] *= s[2];
  }
}

void m_matF_normalize_C(F32* m) {
  F32 c0[3] = {m[0], m[4], m[8]};
  F32 c1[3] = {m[1], m[5], m[9]};
  F32 c2[3];
  // Column 2 is rebuilt from columns 0 and 1 and its old value is never read, so a mirrored frame
  // comes out right-handed. Then column 1 is replaced by the vector perpendicular to both. For c0
  // = (2, 0, 0) and c1 = (1, 1, 0) this gives c2 = (0, 0, 2) and c1 = (0, 4, 0).
  PSVECCrossProduct(asVec(c0), asVec(c1), asVec(c2));
  PSVECCrossProduct(asVec(c2), asVec(c0), asVec(c1));
  // Lengths are corrected last, because the cross products need only directions.
  m_point3F_normalize(c0);
  m_point3F_normalize(c1);
  m_point3F_normalize(c2);
  for (int r = 0; r < 3; ++r) {
    m[4 * r + 0] = c0[r];
    m[4 * r + 1] = c1[r];
    m[4 * r + 2] = c2[r];
  }
}

F32 m_matF_determinant_C(const F32* m) {
  // Expansion down column 0. diag(2, 3, 4) gives 24; a negative result means the 3x3 part mirrors.
  return m[0] * (m[5] * m[10] - m[6] * m[9]) + m[4] * (m[2] * m[9] - m[1] * m[10]) +
         m[8] * (m[1] * m[6] - m[2] * m[5]);
}

void default_matF_x_matF_C(const F32* a, const F32* b, F32* out) {
  PSMTX44Concat(asMtx(a), asMtx(b), asMtx(out));
}

void m_matF_x_point4F_C(const F32* m, const F32* p, F32* out) {
  // p is copied first, so out may be the same array as p.
  const F32 x = p[0], y = p[1], z = p[2], w = p[3];
  for (int r = 0; r < 4; ++r)
    out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3] * w;
}

void m_matF_x_scale_x_planeF_C(const F32* m, const F32* s, const F32* plane, F32* out) {
  // The 3x3 part of the inverse-transpose of a rigid M is M's own rotation; the scale applied
  // before M enters the normal as its reciprocal.
  const F32 inv[3] = {1.0f / s[0], 1.0f / s[1], 1.0f / s[2]};
  F32 n[3];
  for (int r = 0; r < 3; ++r)
    n[r] = (m[4 * r] * inv[0]) * plane[0] + (m[4 * r + 1] * inv[1]) * plane[1] +
           (m[4 * r + 2] * inv[2]) * plane[2];
  // The reciprocal scale changes the normal's length, and the distance computed below is only
  // right for a unit normal.
  m_point3F_normalize(n);

  // -d times the normal is a point on the plane when the input normal has unit length. It is
  // scaled by s and moved by M like any other point.
  const F32 p[3] = {plane[0] * -plane[3] * s[0], plane[1] * -plane[3] * s[1],
                    plane[2] * -plane[3] * s[2]};
  F32 pt[3];
  PSMTXMultVec(asMtx(m), asVec(p), asVec(pt));
  out[0] = n[0];
  out[1] = n[1];
  out[2] = n[2];
  // d follows from n.p + d = 0 at the moved point. With M the identity, s = (2, 1, 1) and plane
  // (1, 0, 0, -3), the point (3, 0, 0) becomes (6, 0, 0) and d is -6.
  out[3] = -PSVECDotProduct(asVec(pt), asVec(n));
}

void m_matF_x_box3F_C(const F32* m, F32* min, F32* max) {
  // Every output axis needs all the old extents, so they are copied before min and max are
  // overwritten.
  const F32 oldMin[3] = {min[0], min[1], min[2]};
  const F32 oldMax[3] = {max[0], max[1], max[2]};
  for (int i = 0; i < 3; ++i) {
    // Both bounds start at the translation, and each input axis then adds its smaller product to
    // lo and its larger to hi, which avoids transforming eight corners. With row (-1, 0, 0, 5) and
    // x from 1 to 2 the products are -1 and -2, so the result is 3 to 4.
    F32 lo = m[4 * i + 3];
    F32 hi = lo;
    for (int j = 0; j < 3; ++j) {
      const F32 a = m[4 * i + j] * oldMin[j];
      const F32 b = m[4 * i + j] * oldMax[j];
      if (a < b) {
        lo += a;
        hi += b;
      } else {
        lo += b;
        hi += a;
      }
    }
    min[i] = lo;
    max[i] = hi;
  }
}

void m_matF_x_point3F(const F32* m, const F32* p, F32* out) {
  // MatrixF::mulP passes the same address for p and out, so this call has to keep working in
  // place.
  PSMTXMultVec(reinterpret_cast<CMtxPtr>(m), asVec(p), asVec(out));
}

void m_matF_x_vectorF(const F32* m, const F32* v, F32* out) {
  // The translation column takes no part, so directions do not depend on the matrix's position.
  PSMTXMultVecSR(reinterpret_cast<CMtxPtr>(m), asVec(v), asVec(out));
}

// ---- The pointer table -----------------------------------------------------------------------
//
// Constant-initialised, so every pointer is valid during static construction of other files.

S32 (*m_mulDivS32)(S32, S32, S32) = m_mulDivS32_C;
U32 (*m_mulDivU32)(S32, S32, U32) = m_mulDivU32_C;
F32 (*m_catmullrom)(F32, F32, F32, F32, F32) = m_catmullrom_C;
void (*m_point2F_normalize)(F32*) = m_point2F_normalize_C;
void (*m_point2F_normalize_f)(F32*, F32) = m_point2F_normalize_f_C;
void (*m_point2D_normalize)(F64*) = m_point2D_normalize_C;
void (*m_point2D_normalize_f)(F64*, F64) = m_point2D_normalize_f_C;
void (*m_point3D_normalize_f)(F64*, F64) = m_point3D_normalize_f_C;
// m_matF_normalize_C and the plane kernel call through this pointer, and the Euler kernels
// likewise use m_matF_identity and m_matF_set_euler. A different function stored in one of these
// also changes the kernels built on it.
void (*m_point3F_normalize)(F32*) = m_point3F_normalize_C;
void (*m_point3F_normalize_f)(F32*, F32) = m_point3F_normalize_f_C;
void (*m_point3F_interpolate)(const F32*, const F32*, F32, F32*) = m_point3F_interpolate_C;
void (*m_point3D_normalize)(F64*) = m_point3D_normalize_C;
void (*m_point3D_interpolate)(const F64*, const F64*, F64, F64*) = m_point3D_interpolate_C;
void (*m_point3F_bulk_dot)(const F32*, const F32*, U32, U32, F32*) = m_point3F_bulk_dot_C;
void (*m_point3F_bulk_dot_indexed)(const F32*, const F32*, U32, U32, const U32*,
                                   F32*) = m_point3F_bulk_dot_indexed_C;
void (*m_quatF_set_matF)(F32, F32, F32, F32, F32*) = m_quatF_set_matF_C;
void (*m_matF_set_euler)(const F32*, F32*) = m_matF_set_euler_C;
void (*m_matF_set_euler_point)(const F32*, const F32*, F32*) = m_matF_set_euler_point_C;
void (*m_matF_identity)(F32*) = m_matF_identity_C;
void (*m_matF_inverse)(F32*) = m_matF_inverse_C;
void (*m_matF_affineInverse)(F32*) = m_matF_affineInverse_C;
void (*m_matF_transpose)(F32*) = m_matF_transpose_C;
void (*m_matF_scale)(F32*, const F32*) = m_matF_scale_C;
void (*m_matF_normalize)(F32*) = m_matF_normalize_C;
F32 (*m_matF_determinant)(const F32*) = m_matF_determinant_C;
void (*m_matF_x_matF)(const F32*, const F32*, F32*) = default_matF_x_matF_C;
void (*m_matF_x_point4F)(const F32*, const F32*, F32*) = m_matF_x_point4F_C;
void (*m_matF_x_scale_x_planeF)(const F32*, const F32*, const F32*,
                                F32*) = m_matF_x_scale_x_planeF_C;
void (*m_matF_x_box3F)(const F32*, F32*, F32*) = m_matF_x_box3F_C;

// Plain stores of the same functions as the static table. A kernel added to the table needs its
// own line here if installing is to reset it.
void mInstallLibrary_C() {
  // Every pointer but m_point3D_normalize_f, which keeps its static value.
  m_mulDivS32 = m_mulDivS32_C;
  m_mulDivU32 = m_mulDivU32_C;
  m_catmullrom = m_catmullrom_C;
  m_point2F_normalize = m_point2F_normalize_C;
  m_point2F_normalize_f = m_point2F_normalize_f_C;
  m_point2D_normalize = m_point2D_normalize_C;
  m_point2D_normalize_f = m_point2D_normalize_f_C;
  m_point3F_normalize = m_point3F_normalize_C;
  m_point3F_normalize_f = m_point3F_normalize_f_C;
  m_point3F_interpolate = m_point3F_interpolate_C;
  m_point3D_normalize = m_point3D_normalize_C;
  m_point3D_interpolate = m_point3D_interpolate_C;
  m_point3F_bulk_dot = m_point3F_bulk_dot_C;
  m_point3F_bulk_dot_indexed = m_point3F_bulk_dot_indexed_C;
  m_quatF_set_matF = m_quatF_set_matF_C;
  m_matF_set_euler = m_matF_set_euler_C;
  m_matF_set_euler_point = m_matF_set_euler_point_C;
  m_matF_identity = m_matF_identity_C;
  m_matF_inverse = m_matF_inverse_C;
  m_matF_affineInverse = m_matF_affineInverse_C;
  m_matF_transpose = m_matF_transpose_C;
  m_matF_scale = m_matF_scale_C;
  m_matF_normalize = m_matF_normalize_C;
  m_matF_determinant = m_matF_determinant_C;
  m_matF_x_matF = default_matF_x_matF_C;
  m_matF_x_point4F = m_matF_x_point4F_C;
  m_matF_x_scale_x_planeF = m_matF_x_scale_x_planeF_C;
  m_matF_x_box3F = m_matF_x_box3F_C;
}
