// QuatF and AngAxisF conversions, extrapolation and rotation of points.
#include "math/mQuat.h"

QuatF& QuatF::set(const Point3F& e) {
  // Half angles, negated: the quaternion of the inverse of the Euler matrix's rotation, whose
  // (transposed-convention) matrix is therefore the transpose of MatrixF(e).
  F32 sa, ca, sb, cb, sc, cc;
  mSinCos(-e.x * 0.5f, sa, ca);
  mSinCos(-e.y * 0.5f, sb, cb);
  mSinCos(-e.z * 0.5f, sc, cc);
  const F32 cbcc = cb * cc, sbsc = sb * sc, sbcc = sb * cc, cbsc = cb * sc;
  x = sa * cbcc + ca * sbsc;
  y = ca * sbcc - sa * cbsc;
  z = ca * cbsc - sa * sbcc;
  w = ca * cbcc + sa * sbsc;
  return *this;
}

QuatF& QuatF::set(const AngAxisF& a) {
  if (a.axis.x == 0.0f && a.axis.y == 0.0f && a.axis.z == 0.0f)
    return set(0.0f, 0.0f, 0.0f, mCos(a.angle * 0.5f));
  Point3F axis = a.axis;
  axis.normalize();
  C_QUATRotAxisRad(quat(), axis.vec(), a.angle);
  return *this;
}

QuatF& QuatF::set(const MatrixF& mat) {
  const F32* m = mat.m;
  const F32 trace = m[0] + m[5] + m[10];
  if (trace > 0.0f) {
    const F32 s = mSqrt(trace + 1.0f);
    w = s * 0.5f;
    const F32 f = 0.5f / s;
    x = (m[6] - m[9]) * f;
    y = (m[8] - m[2]) * f;
    z = (m[1] - m[4]) * f;
    return *this;
  }
  S32 i = 0;
  if (m[5] > m[0])
    i = 1;
  if (m[10] > m[5 * i])
    i = 2;
  const S32 j = (i + 1) % 3;
  const S32 k = (j + 1) % 3;
  auto at = [m](S32 r, S32 c) { return m[4 * r + c]; };
  F32 q[3];
  const F32 s = mSqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
  q[i] = s * 0.5f;
  const F32 f = 0.5f / s;
  q[j] = (at(i, j) + at(j, i)) * f;
  q[k] = (at(i, k) + at(k, i)) * f;
  w = (at(j, k) - at(k, j)) * f;
  x = q[0];
  y = q[1];
  z = q[2];
  return *this;
}

MatrixF* QuatF::setMatrix(MatrixF* m) const {
  if (x * x + y * y + z * z < 1e-19f) {
    m->identity();
    return m;
  }
  m_quatF_set_matF(x, y, z, w, m->m);
  return m;
}

QuatF& QuatF::extrapolate(const QuatF& a, const QuatF& b, F32 t) {
  // Solve slerp(a, q, t) = b for q: b = sa' a + sb' q, so q = (b - sa' a)/sb' with the weights
  // taken for the angle between a and q, which is the angle between a and b divided by t.
  if (t == 0.0f) {
    // Every q interpolates to a at t = 0; b is the only finite answer worth giving.
    *this = b;
    return *this;
  }
  F64 cosom = (F64)(((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w);
  F64 sign = 1.0;
  if (cosom < 0.0) {
    cosom = -cosom;
    sign = -1.0;
  }
  F64 sclp, sclq;
  if (1.0 - cosom > 0.00001) {
    const F64 omega = acos(cosom);
    const F64 sinom = sin(omega);
    const F64 big = omega / (F64)t;
    sclq = sign * sin(big) / sinom;
    sclp = sin((1.0 - (F64)t) * big) / sinom;
  } else {
    sclq = sign / (F64)t;
    sclp = (1.0 - (F64)t) / (F64)t;
  }
  x = (F32)(sclq * b.x - sclp * a.x);
  y = (F32)(sclq * b.y - sclp * a.y);
  z = (F32)(sclq * b.z - sclp * a.z);
  w = (F32)(sclq * b.w - sclp * a.w);
  return *this;
}

Point3F& QuatF::mulP(const Point3F& p, Point3F* out) const {
  QuatF inv(*this);
  inv.inverse();
  const QuatF v(p.x, p.y, p.z, 0.0f);
  QuatF r;
  r.mul(inv, v);
  r.mul(r, *this);
  out->set(r.x, r.y, r.z);
  return *out;
}

AngAxisF& AngAxisF::set(const MatrixF& m) {
  const QuatF q(m);
  return set(q);
}

AngAxisF& AngAxisF::set(const QuatF& q) {
  angle = mAcos(q.w) * 2.0f;
  const F32 s = mSqrt(1.0f - q.w * q.w);
  if (s != 0.0f)
    axis.set(q.x / s, q.y / s, q.z / s);
  else
    axis.set(1.0f, 0.0f, 0.0f);
  return *this;
}

MatrixF* AngAxisF::setMatrix(MatrixF* m) const {
  const QuatF q(*this);
  return q.setMatrix(m);
}
