// 3D vectors and quaternions of the MTX stand-in (see mtx.h for the contract).
#include <math.h>

#include "sdk/mtx/mtx.h"

extern "C" {

// Implements vector and quaternion arithmetic as functions of their arguments alone, with no
// shared state. Results are built in a local before being stored, so an output may be one of the
// inputs. The larger operations rest on the smaller ones: normalising uses the squared magnitude
// and scaling, division uses inverse and product, and the axis rotation normalises its axis first.
void PSVECAdd(CVecPtr a, CVecPtr b, VecPtr out) {
  const Vec r = {a->x + b->x, a->y + b->y, a->z + b->z};
  *out = r;
}

void PSVECSubtract(CVecPtr a, CVecPtr b, VecPtr out) {
  const Vec r = {a->x - b->x, a->y - b->y, a->z - b->z};
  *out = r;
}

void PSVECScale(CVecPtr src, VecPtr dst, f32 scale) {
  const Vec r = {src->x * scale, src->y * scale, src->z * scale};
  *dst = r;
}

f32 PSVECSquareMag(CVecPtr v) { return (v->x * v->x + v->y * v->y) + v->z * v->z; }

f32 PSVECMag(CVecPtr v) { return (f32)sqrt((f64)PSVECSquareMag(v)); }

void PSVECNormalize(CVecPtr src, VecPtr dst) {
  const f32 sq = PSVECSquareMag(src);
  // Very short vectors land here too: components near 1e-30 have squares that underflow to 0 in
  // single precision.
  if (sq == 0.0f) {
    const Vec zero = {0.0f, 0.0f, 0.0f};
    *dst = zero;
    return;
  }
  const f32 inv = 1.0f / (f32)sqrt((f64)sq);
  PSVECScale(src, dst, inv);
}

f32 PSVECDotProduct(CVecPtr a, CVecPtr b) { return (a->x * b->x + a->y * b->y) + a->z * b->z; }

// The order matters: x cross y gives z, and swapping the operands negates the result.
void PSVECCrossProduct(CVecPtr a, CVecPtr b, VecPtr out) {
  const Vec r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = r;
}

void PSQUATAdd(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r) {
  const Quaternion o = {p->x + q->x, p->y + q->y, p->z + q->z, p->w + q->w};
  *r = o;
}

void PSQUATSubtract(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r) {
  const Quaternion o = {p->x - q->x, p->y - q->y, p->z - q->z, p->w - q->w};
  *r = o;
}

// The product does not commute; when rotating by q v q^-1, pq applies q first and then p.
void PSQUATMultiply(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr pq) {
  const f32 px = p->x, py = p->y, pz = p->z, pw = p->w;
  const f32 qx = q->x, qy = q->y, qz = q->z, qw = q->w;
  Quaternion o;
  o.w = pw * qw - px * qx - py * qy - pz * qz;
  o.x = pw * qx + px * qw + py * qz - pz * qy;
  o.y = pw * qy - px * qz + py * qw + pz * qx;
  o.z = pw * qz + px * qy - py * qx + pz * qw;
  *pq = o;
}

void PSQUATInverse(CQuaternionPtr src, QuaternionPtr inv) {
  const f32 n = ((src->x * src->x + src->y * src->y) + src->z * src->z) + src->w * src->w;
  if (n == 0.0f) {
    const Quaternion zero = {0.0f, 0.0f, 0.0f, 0.0f};
    *inv = zero;
    return;
  }
  // For (0, 0, 0, 2), n is 4 and the inverse has w = 0.5. A unit quaternion simply yields its
  // conjugate.
  const f32 s = 1.0f / n;
  const Quaternion o = {-src->x * s, -src->y * s, -src->z * s, src->w * s};
  *inv = o;
}

void PSQUATDivide(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r) {
  Quaternion qi;
  PSQUATInverse(q, &qi);
  // The inverse stands on the left, so q times the result gives p back. A zero q has a zero
  // inverse and so gives zero.
  PSQUATMultiply(&qi, p, r);
}

void PSQUATNormalize(CQuaternionPtr src, QuaternionPtr unit) {
  const f32 n = ((src->x * src->x + src->y * src->y) + src->z * src->z) + src->w * src->w;
  // The limit applies to the squared length, so quaternions shorter than about 0.00316 become
  // zero.
  if (n < 0.00001f) {
    const Quaternion zero = {0.0f, 0.0f, 0.0f, 0.0f};
    *unit = zero;
    return;
  }
  const f32 s = 1.0f / (f32)sqrt((f64)n);
  const Quaternion o = {src->x * s, src->y * s, src->z * s, src->w * s};
  *unit = o;
}

void C_QUATRotAxisRad(QuaternionPtr r, CVecPtr axis, f32 rad) {
  Vec a;
  PSVECNormalize(axis, &a);
  // A quaternion acts on both sides of the vector, hence the half angle: 90 degrees about z gives
  // (0, 0, 0.7071, 0.7071).
  const f32 half = rad * 0.5f;
  const f32 s = (f32)sin((f64)half);
  const f32 c = (f32)cos((f64)half);
  const Quaternion o = {a.x * s, a.y * s, a.z * s, c};
  *r = o;
}

void C_QUATSlerp(CQuaternionPtr p, CQuaternionPtr q, QuaternionPtr r, f32 t) {
  // This is the cosine of the angle between p and q only if both have unit length; neither is
  // normalised here.
  f32 c = ((p->x * q->x + p->y * q->y) + p->z * q->z) + p->w * q->w;
  f32 sign = 1.0f;
  // q and -q are the same rotation, so flipping the sign takes the shorter arc; at t = 1 the
  // result is then -q.
  if (c < 0.0f) {
    c = -c;
    sign = -1.0f;
  }
  f32 wp, wq;
  // Near c = 1 sinTheta approaches 0 and the division would lose precision. Values rounded above 1
  // also go to the linear branch, so acos stays within its domain.
  if (c <= 0.99999f) {
    const f32 theta = (f32)acos((f64)c);
    const f32 sinTheta = (f32)sin((f64)theta);
    // With c = 0 and t = 0.5, theta is pi/2 and both weights are 0.7071. t is not clamped.
    wp = (f32)sin((f64)((1.0f - t) * theta)) / sinTheta;
    wq = sign * ((f32)sin((f64)(t * theta)) / sinTheta);
  } else {
    wp = 1.0f - t;
    wq = sign * t;
  }
  const Quaternion o = {wp * p->x + wq * q->x, wp * p->y + wq * q->y, wp * p->z + wq * q->z,
                        wp * p->w + wq * q->w};
  *r = o;
}

}  // extern "C"
