// Rotations: QuatF, AngAxisF and TQuatF.
//
// QuatF is (x, y, z, w) with w the scalar part. Its matrix follows the engine's transposed
// convention: setMatrix writes the matrix that maps v to q^-1 v q, and mulP rotates the same
// way, so quaternion -> matrix -> quaternion returns the quaternion up to sign. Products and
// interpolation go through the SDK's quaternion functions.
//
// AngAxisF is an axis and an angle in radians; a zero axis means no rotation.
// TQuatF is a rigid transform in quaternion form: a rotation and a translation.
#ifndef KALVO_MATH_MQUAT_H
#define KALVO_MATH_MQUAT_H

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "sdk/mtx/mtx.h"

class AngAxisF;

class QuatF {
public:
  F32 x, y, z, w;

  QuatF() = default;
  constexpr QuatF(F32 ax, F32 ay, F32 az, F32 aw) : x(ax), y(ay), z(az), w(aw) {}
  explicit QuatF(const Point3F& euler) { set(euler); }
  explicit QuatF(const AngAxisF& a) { set(a); }
  explicit QuatF(const MatrixF& m) { set(m); }

  Quaternion* quat() { return reinterpret_cast<Quaternion*>(this); }
  const Quaternion* quat() const { return reinterpret_cast<const Quaternion*>(this); }

  QuatF& set(F32 ax, F32 ay, F32 az, F32 aw) {
    x = ax;
    y = ay;
    z = az;
    w = aw;
    return *this;
  }
  QuatF& identity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }
  bool operator==(const QuatF& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

  // From Euler angles in radians; its matrix is the transpose of MatrixF(euler).
  QuatF& set(const Point3F& euler);
  // An exactly zero axis gives (0, 0, 0, cos(angle/2)); otherwise the axis is normalised.
  QuatF& set(const AngAxisF& a);
  // From the upper-left 3x3 of m.
  QuatF& set(const MatrixF& m);
  // Writes the whole matrix, translation 0; a (near) zero vector part gives the identity.
  MatrixF* setMatrix(MatrixF* m) const;

  // this = this q.
  QuatF& operator*=(const QuatF& q) {
    PSQUATMultiply(quat(), q.quat(), quat());
    return *this;
  }
  // this = q^-1 this.
  QuatF& operator/=(const QuatF& q) {
    PSQUATDivide(quat(), q.quat(), quat());
    return *this;
  }
  QuatF& operator+=(const QuatF& q) {
    PSQUATAdd(quat(), q.quat(), quat());
    return *this;
  }
  QuatF& operator-=(const QuatF& q) {
    PSQUATSubtract(quat(), q.quat(), quat());
    return *this;
  }
  QuatF& operator*=(F32 s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
  }
  QuatF& operator/=(F32 s) {
    const F32 inv = 1.0f / s;
    return *this *= inv;
  }
  // this = this this.
  QuatF& square() {
    const F32 t = w * 2.0f;
    w = (w * w) - (x * x + y * y + z * z);
    x *= t;
    y *= t;
    z *= t;
    return *this;
  }
  QuatF& inverse() {
    PSQUATInverse(quat(), quat());
    return *this;
  }
  // A squared norm below 0.00001 gives all zeros.
  QuatF& normalize() {
    PSQUATNormalize(quat(), quat());
    return *this;
  }
  // this = a b.
  QuatF& mul(const QuatF& a, const QuatF& b) {
    PSQUATMultiply(a.quat(), b.quat(), quat());
    return *this;
  }

  // this = slerp(this, q, t).
  QuatF& slerp(const QuatF& q, F32 t) {
    C_QUATSlerp(quat(), q.quat(), quat(), t);
    return *this;
  }
  // this = slerp(a, b, t).
  QuatF& interpolate(const QuatF& a, const QuatF& b, F32 t) {
    C_QUATSlerp(a.quat(), b.quat(), quat(), t);
    return *this;
  }
  // this = the q with slerp(a, q, t) == b. t == 0 has no such q: the result is then b.
  QuatF& extrapolate(const QuatF& a, const QuatF& b, F32 t);

  // out = vector part of q^-1 (p, 0) q.
  Point3F& mulP(const Point3F& p, Point3F* out) const;
};

class AngAxisF {
public:
  Point3F axis;
  F32 angle;

  AngAxisF() = default;
  AngAxisF(const Point3F& a, F32 ang) : axis(a), angle(ang) {}
  explicit AngAxisF(const MatrixF& m) { set(m); }
  explicit AngAxisF(const QuatF& q) { set(q); }

  AngAxisF& set(const Point3F& a, F32 ang) {
    axis = a;
    angle = ang;
    return *this;
  }
  AngAxisF& set(const MatrixF& m);
  // angle = 2 acos(w); axis = (x, y, z)/sqrt(1 - w^2), or (1, 0, 0) when that is exactly 0.
  AngAxisF& set(const QuatF& q);
  // The matrix of the quaternion QuatF(*this); a zero axis gives the identity.
  MatrixF* setMatrix(MatrixF* m) const;
};

class TQuatF {
public:
  QuatF rotation;
  Point3F translation;
};

#endif
