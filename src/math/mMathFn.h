// Math kernels and scalar functions.
//
// Vector and matrix operations worth a processor-specific version are reached through global
// function pointers, the kernel pointers, so that a faster set could be installed at start-up
// without touching callers. This console has exactly one set, the portable `_C` kernels; several
// forward to the SDK's matrix library (sdk/mtx). Each pointer is statically initialised to its
// portable kernel, so the pointers are valid before `Math::init` runs; `mInstallLibrary_C`
// stores the same set again (all but `m_point3D_normalize_f`, which keeps its static value).
//
// Layout, binding for every kernel: a matrix is 16 F32 m[0..15], row-major (row r, column c at
// m[4r + c]); points are columns multiplied from the right (p' = M p); columns 0, 1, 2 of the
// 3x3 part are the frame's x, y, z axes and m[3], m[7], m[11] the translation. A plane is
// (x, y, z, d): the points p with n.p + d = 0.
//
// Zero-length input: `m_point3F_normalize` turns a zero vector into (0, 0, 1); every other
// normaliser leaves a zero vector as it is (zero) rather than dividing by zero.
//
// Scalar functions take and return F32 and evaluate the C library's double function, rounding
// the result to single precision.
#ifndef KALVO_MATH_MMATHFN_H
#define KALVO_MATH_MMATHFN_H

#include <math.h>

#include "math/mConstants.h"
#include "platform/types.h"

// ---- Kernel pointers -------------------------------------------------------------------------

// a*b in wrapping 32-bit arithmetic, divided by c (truncated toward zero). c == 0 gives 0.
extern S32 (*m_mulDivS32)(S32 a, S32 b, S32 c);
extern U32 (*m_mulDivU32)(S32 a, S32 b, U32 c);
// Uniform Catmull-Rom through p1 (t = 0) and p2 (t = 1).
extern F32 (*m_catmullrom)(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);

extern void (*m_point2F_normalize)(F32* v);
extern void (*m_point2F_normalize_f)(F32* v, F32 len);
extern void (*m_point2D_normalize)(F64* v);
extern void (*m_point2D_normalize_f)(F64* v, F64 len);
extern void (*m_point3D_normalize_f)(F64* v, F64 len);
// The one normaliser with a defined zero result: x*x + y*y + z*z exactly 0 gives (0, 0, 1).
extern void (*m_point3F_normalize)(F32* v);
// v scaled by len / PSVECMag(v).
extern void (*m_point3F_normalize_f)(F32* v, F32 len);
// out = from*(1 - t) + to*t.
extern void (*m_point3F_interpolate)(const F32* from, const F32* to, F32 t, F32* out);
extern void (*m_point3D_normalize)(F64* v);
extern void (*m_point3D_interpolate)(const F64* from, const F64* to, F64 t, F64* out);
// out[i] = ref . (point at byte offset i*strideBytes from points), i < count.
extern void (*m_point3F_bulk_dot)(const F32* ref, const F32* points, U32 count, U32 strideBytes,
                                  F32* out);
// out[i] = ref . (point at byte offset index[i]*strideBytes from points), i < count.
extern void (*m_point3F_bulk_dot_indexed)(const F32* ref, const F32* points, U32 count,
                                          U32 strideBytes, const U32* index, F32* out);

// Rotation matrix of the quaternion (x, y, z, w), translation 0. It is the transpose of the usual
// column-vector rotation matrix of q: M v equals q^-1 (v, 0) q.
extern void (*m_quatF_set_matF)(F32 x, F32 y, F32 z, F32 w, F32* m);
// Rotation matrix of the Euler angles e = (x, y, z) in radians, translation 0:
//   row 0: cy cz - sx sy sz,  cy sz + sx sy cz,  -cx sy
//   row 1: -cx sz,            cx cz,             sx
//   row 2: sy cz + sx cy sz,  sy sz - sx cy cz,  cx cy
// All angles exactly 0 gives the identity; exactly one non-zero angle takes a single-axis fast
// path with the same elements.
extern void (*m_matF_set_euler)(const F32* e, F32* m);
// As m_matF_set_euler, then the translation is p.
extern void (*m_matF_set_euler_point)(const F32* e, const F32* p, F32* m);
extern void (*m_matF_identity)(F32* m);
// General 4x4 inverse in place; a singular matrix is left unchanged.
extern void (*m_matF_inverse)(F32* m);
// Inverse of a rotation-plus-translation matrix in place: the 3x3 part transposed, translation
// -(R^T t); the bottom row is kept. Only correct for rigid transforms.
extern void (*m_matF_affineInverse)(F32* m);
extern void (*m_matF_transpose)(F32* m);
// m = m diag(s.x, s.y, s.z, 1): columns 0, 1, 2 (all four rows) scaled.
extern void (*m_matF_scale)(F32* m, const F32* s);
// Re-orthonormalises the 3x3 part keeping the direction of column 0.
extern void (*m_matF_normalize)(F32* m);
// Determinant of the upper-left 3x3.
extern F32 (*m_matF_determinant)(const F32* m);
// out = a b, full 4x4. out must not alias a or b (callers multiplying in place pass a copy).
extern void (*m_matF_x_matF)(const F32* a, const F32* b, F32* out);
// out = M p, all four rows.
extern void (*m_matF_x_point4F)(const F32* m, const F32* p, F32* out);
// The plane transformed by M diag(s), M rigid and s a per-axis scale applied before M.
extern void (*m_matF_x_scale_x_planeF)(const F32* m, const F32* s, const F32* plane, F32* out);
// The box min..max replaced by the tight axis-aligned bound of the transformed box.
extern void (*m_matF_x_box3F)(const F32* m, F32* min, F32* max);

// The portable kernels themselves (what the pointers hold).
S32 m_mulDivS32_C(S32 a, S32 b, S32 c);
U32 m_mulDivU32_C(S32 a, S32 b, U32 c);
F32 m_catmullrom_C(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);
void m_point2F_normalize_C(F32* v);
void m_point2F_normalize_f_C(F32* v, F32 len);
void m_point2D_normalize_C(F64* v);
void m_point2D_normalize_f_C(F64* v, F64 len);
void m_point3D_normalize_f_C(F64* v, F64 len);
void m_point3F_normalize_C(F32* v);
void m_point3F_normalize_f_C(F32* v, F32 len);
void m_point3F_interpolate_C(const F32* from, const F32* to, F32 t, F32* out);
void m_point3D_normalize_C(F64* v);
void m_point3D_interpolate_C(const F64* from, const F64* to, F64 t, F64* out);
void m_point3F_bulk_dot_C(const F32* ref, const F32* points, U32 count, U32 strideBytes, F32* out);
void m_point3F_bulk_dot_indexed_C(const F32* ref, const F32* points, U32 count, U32 strideBytes,
                                  const U32* index, F32* out);
void m_quatF_set_matF_C(F32 x, F32 y, F32 z, F32 w, F32* m);
void m_matF_set_euler_C(const F32* e, F32* m);
void m_matF_set_euler_point_C(const F32* e, const F32* p, F32* m);
void m_matF_identity_C(F32* m);
void m_matF_inverse_C(F32* m);
void m_matF_affineInverse_C(F32* m);
void m_matF_transpose_C(F32* m);
void m_matF_scale_C(F32* m, const F32* s);
void m_matF_normalize_C(F32* m);
F32 m_matF_determinant_C(const F32* m);
void default_matF_x_matF_C(const F32* a, const F32* b, F32* out);
void m_matF_x_point4F_C(const F32* m, const F32* p, F32* out);
void m_matF_x_scale_x_planeF_C(const F32* m, const F32* s, const F32* plane, F32* out);
void m_matF_x_box3F_C(const F32* m, F32* min, F32* max);

// Stores the portable kernels into their pointers. Idempotent.
void mInstallLibrary_C();

// Kernels bound directly to the SDK (no pointer).
// out = upper 3x4 of M times (p, 1) (PSMTXMultVec).
void m_matF_x_point3F(const F32* m, const F32* p, F32* out);
// out = upper-left 3x3 of M times v (PSMTXMultVecSR).
void m_matF_x_vectorF(const F32* m, const F32* v, F32* out);

namespace Math {
// Installs the kernel set; the argument (a processor-feature mask on other machines) is ignored.
void init(U32 properties = 0);
}  // namespace Math

// ---- Scalar functions ------------------------------------------------------------------------

inline F32 mSin(F32 a) { return (F32)sin((F64)a); }
inline F32 mCos(F32 a) { return (F32)cos((F64)a); }
inline F64 mSin(F64 a) { return sin(a); }
inline F64 mCos(F64 a) { return cos(a); }
inline void mSinCos(F32 a, F32& s, F32& c) {
  s = mSin(a);
  c = mCos(a);
}
inline F32 mTan(F32 a) { return (F32)tan((F64)a); }
inline F32 mAsin(F32 a) { return (F32)asin((F64)a); }
inline F32 mAcos(F32 a) { return (F32)acos((F64)a); }
// atan2(y, x).
inline F32 mAtan(F32 y, F32 x) { return (F32)atan2((F64)y, (F64)x); }
inline F32 mSqrt(F32 a) { return (F32)sqrt((F64)a); }
inline F32 mPow(F32 a, F32 b) { return (F32)pow((F64)a, (F64)b); }
// Natural logarithm.
inline F32 mLog(F32 a) { return (F32)log((F64)a); }
inline F32 mFmod(F32 a, F32 b) { return (F32)fmod((F64)a, (F64)b); }
inline F32 mFloor(F32 a) { return (F32)floor((F64)a); }
inline F32 mCeil(F32 a) { return (F32)ceil((F64)a); }
inline F32 mFabs(F32 a) { return a < 0.0f ? -a : a; }
inline F32 mRadToDeg(F32 v) { return (F32)((F64)v * 180.0 / M_PI_D); }
inline F32 mDegToRad(F32 v) { return (F32)(M_PI_D * (F64)v / 180.0); }
// max(min(v, hi), lo): lo wins when lo > hi.
inline F32 mClampF(F32 v, F32 lo, F32 hi) { return getMax(getMin(v, hi), lo); }
inline S32 mClamp(S32 v, S32 lo, S32 hi) { return getMax(getMin(v, hi), lo); }
// v truncated towards zero to S32 as the console's conversion instruction does it: values past
// the range saturate and NaN gives S32_MIN, where a C++ conversion is undefined. Floats read from
// files and scripts convert through this.
inline S32 mTruncS32(F64 v) {
  if (v != v)
    return S32_MIN;
  if (v >= 2147483647.0)
    return S32_MAX;
  if (v <= -2147483648.0)
    return S32_MIN;
  return S32(v);
}

#endif
