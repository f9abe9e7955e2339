// MTX: the console's matrix, vector and quaternion library.
//
// On the console these run on the CPU's paired-single unit; here they are plain C++ with the
// same results. The engine's math kernels rest on them, so each call below states exactly what it
// computes, including the order of every sum (the build never contracts a*b+c into a fused
// multiply-add, so results are bit-for-bit reproducible).
//
// Layout: a 4x4 matrix `Mtx44` is 16 floats, row-major: element (r, c) is m[r][c], that is float
// 4r + c. Points and vectors are columns multiplied from the right (p' = M p); the translation of
// an affine matrix is column 3. A `Mtx` is the upper 3x4 part of the same layout, so a Mtx44 may
// be passed where a Mtx is expected. `Vec` is three floats x, y, z; `Quaternion` four floats
// x, y, z, w (w the scalar part).
//
// Aliasing: unless a call says otherwise, any output may be the same object as any input.
// Errors: no call fails except C_MTX44Inverse, which reports a singular matrix by its result.
// Degenerate input (a zero vector or quaternion to normalise) gives the documented neutral value,
// never a NaN from a division by zero.
// Threads: every call is a pure function of its arguments and may be used from any thread.
// Timing: every call runs in constant time (no loops that depend on the values).
#ifndef SDK_MTX_H
#define SDK_MTX_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef f32 Mtx44[4][4];
typedef f32 (*Mtx44Ptr)[4];
typedef const f32 (*CMtx44Ptr)[4];
typedef f32 Mtx[3][4];
typedef f32 (*MtxPtr)[4];
typedef const f32 (*CMtxPtr)[4];
// A 3 x 4 transform stored by columns (the three rotation-and-scale columns, then the
// translation): the form the skinning kernels stream.
typedef f32 ROMtx[4][3];
typedef f32 (*ROMtxPtr)[3];
typedef const f32 (*CROMtxPtr)[3];

typedef struct Vec {
  f32 x, y, z;
} Vec;
typedef Vec* VecPtr;
typedef const Vec* CVecPtr;

typedef struct Quaternion {
  f32 x, y, z, w;
} Quaternion;
typedef Quaternion* QuaternionPtr;
typedef const Quaternion* CQuaternionPtr;

// ---- 4x4 matrices ----------------------------------------------------------------------------

// m = identity.
void PSMTX44Identity(Mtx44Ptr m);
// dst = src (all 16 elements).
void PSMTX44Copy(CMtx44Ptr src, Mtx44Ptr dst);
// ab = a * b, the full 4x4 product. Element (r, c) is
// ((a[r][0]*b[0][c] + a[r][1]*b[1][c]) + a[r][2]*b[2][c]) + a[r][3]*b[3][c].
void PSMTX44Concat(CMtx44Ptr a, CMtx44Ptr b, Mtx44Ptr ab);
// dst = transpose of src.
void PSMTX44Transpose(CMtx44Ptr src, Mtx44Ptr dst);
// inv = inverse of src by Gauss-Jordan elimination with partial pivoting: in each column the
// pivot is the remaining row whose entry has the largest magnitude (the first such row on a tie).
// Result: 1 on success; 0 when a pivot is exactly zero, in which case inv is left unchanged.
u32 C_MTX44Inverse(CMtx44Ptr src, Mtx44Ptr inv);
// m = rotation about one axis given the sine and cosine of the angle, in the column-vector
// convention: axis 'x' or 'X' gives rows (1 0 0 0), (0 c -s 0), (0 s c 0), (0 0 0 1);
// 'y'/'Y' gives (c 0 s 0), (0 1 0 0), (-s 0 c 0), (0 0 0 1); 'z'/'Z' gives (c -s 0 0),
// (s c 0 0), (0 0 1 0), (0 0 0 1). Any other axis character leaves m unchanged.
void PSMTX44RotTrig(Mtx44Ptr m, char axis, f32 sinA, f32 cosA);
// m = the orthographic projection GX_ORTHOGRAPHIC takes: x l..r to -1..1, y b..t to -1..1, eye
// z -n..-f (the camera looks down -z) to GX's clip depth -1..0: rows
// (2/(r-l) 0 0 -(r+l)/(r-l)), (0 2/(t-b) 0 -(t+b)/(t-b)), (0 0 -1/(f-n) -f/(f-n)), (0 0 0 1).
void C_MTXOrtho(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);

// ---- Matrix times vector ---------------------------------------------------------------------

// dst = upper 3x4 of m times (src, 1): dst.x = ((m00*x + m01*y) + m02*z) + m03, and so on.
void PSMTXMultVec(CMtxPtr m, CVecPtr src, VecPtr dst);
// dst = upper-left 3x3 of m times src: dst.x = (m00*x + m01*y) + m02*z, and so on.
void PSMTXMultVecSR(CMtxPtr m, CVecPtr src, VecPtr dst);
// dest[c][r] = src[r][c]: the 3 x 4 matrix by columns.
void PSMTXReorder(CMtxPtr src, ROMtxPtr dest);

// ---- 3D vectors ------------------------------------------------------------------------------

// out = a + b, component-wise.
void PSVECAdd(CVecPtr a, CVecPtr b, VecPtr out);
// out = a - b, component-wise.
void PSVECSubtract(CVecPtr a, CVecPtr b, VecPtr out);
// dst = src * scale, component-wise.
void PSVECScale(CVecPtr src, VecPtr dst, f32 scale);
// dst = src / |src|, each component multiplied by 1/sqrt(x*x + y*y + z*z) (the reciprocal
// rounded to single precision). A vector whose squared length is exactly 0 gives (0, 0, 0).
void PSVECNormalize(CVecPtr src, VecPtr dst);
// (x*x + y*y) + z*z.
f32 PSVECSquareMag(CVecPtr v);
// sqrt of PSVECSquareMag(v), rounded to single precision.
f32 PSVECMag(CVecPtr v);
// (a.x*b.x + a.y*b.y) + a.z*b.z.
f32 PSVECDotProduct(CVecPtr a, CVecPtr b);
// out = a x b: (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
void PSVECCrossProduct(CVecPtr a, CVecPtr b, VecPtr out);

// ---- Quaternions -----------------------------------------------------------------------------

// r = p + q, component-wise.
void PSQUATAdd(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r);
// r = p - q, component-wise.
void PSQUATSubtract(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r);
// pq = p q, the Hamilton product:
//   pq.w = pw*qw - px*qx - py*qy - pz*qz
//   pq.x = pw*qx + px*qw + py*qz - pz*qy
//   pq.y = pw*qy - px*qz + py*qw + pz*qx
//   pq.z = pw*qz + px*qy - py*qx + pz*qw      (each summed left to right)
void PSQUATMultiply(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr pq);
// inv = conjugate of src divided by its squared norm. A zero quaternion gives zero.
void PSQUATInverse(CQuaternionPtr src, QuaternionPtr inv);
// r = q^-1 p (PSQUATInverse of q, then PSQUATMultiply).
void PSQUATDivide(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r);
// unit = src / |src|; all zeros when the squared norm is below 0.00001.
void PSQUATNormalize(CQuaternionPtr src, QuaternionPtr unit);
// r = (a sin(rad/2), cos(rad/2)) with a the axis normalised (PSVECNormalize). A zero axis gives
// (0, 0, 0, cos(rad/2)). sin and cos are evaluated in double precision and rounded.
void C_QUATRotAxisRad(QuaternionPtr r, CVecPtr axis, f32 rad);
// r = spherical interpolation from p (t = 0) to q (t = 1) along the shorter arc: with
// c = p.q (four components), when c < 0 the weight of q is negated and c = -c. When c is at most
// 0.99999, theta = acos(c) and the weights are sin((1-t) theta)/sin(theta) and sin(t theta)/
// sin(theta); above it they are 1-t and t (linear). r = wp p + wq q.
void C_QUATSlerp(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r, f32 t);

#ifdef __cplusplus
}
#endif

#endif
