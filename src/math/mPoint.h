// Points and vectors: Point2I, Point2F, Point3F, Point3D, Point4F.
//
// Plain value types with public components and no virtual operations, copied freely. Point3F is
// a point, a vector, a per-axis scale, or a set of Euler angles in radians (x, y, z). Its
// lengths, dot and cross products and division by a scalar go through the SDK's vector library,
// and normalising through the kernel pointers (mMathFn.h), so results match those paths bit for
// bit; the remaining component-wise arithmetic is written out.
//
// Tolerances: isZero, equal and normalizeSafe use POINT_EPSILON (0.0001). Division by a scalar
// multiplies by its single-precision reciprocal.
#ifndef KALVO_MATH_MPOINT_H
#define KALVO_MATH_MPOINT_H

#include "math/mMathFn.h"
#include "sdk/mtx/mtx.h"

class Point2I {
public:
  S32 x, y;

  Point2I() = default;
  constexpr Point2I(S32 ax, S32 ay) : x(ax), y(ay) {}
  void set(S32 ax, S32 ay) {
    x = ax;
    y = ay;
  }
  bool operator==(const Point2I& p) const { return x == p.x && y == p.y; }
  bool operator!=(const Point2I& p) const { return !(*this == p); }
  Point2I operator+(const Point2I& p) const { return Point2I(x + p.x, y + p.y); }
  Point2I operator-(const Point2I& p) const { return Point2I(x - p.x, y - p.y); }
  Point2I operator-() const { return Point2I(-x, -y); }
  Point2I operator*(S32 s) const { return Point2I(x * s, y * s); }
  Point2I& operator+=(const Point2I& p) {
    x += p.x;
    y += p.y;
    return *this;
  }
  Point2I& operator-=(const Point2I& p) {
    x -= p.x;
    y -= p.y;
    return *this;
  }
};

class Point2F {
public:
  F32 x, y;

  Point2F() = default;
  constexpr Point2F(F32 ax, F32 ay) : x(ax), y(ay) {}
  void set(F32 ax, F32 ay) {
    x = ax;
    y = ay;
  }
  bool operator==(const Point2F& p) const { return x == p.x && y == p.y; }
  bool operator!=(const Point2F& p) const { return !(*this == p); }
  Point2F operator+(const Point2F& p) const { return Point2F(x + p.x, y + p.y); }
  Point2F operator-(const Point2F& p) const { return Point2F(x - p.x, y - p.y); }
  Point2F operator-() const { return Point2F(-x, -y); }
  Point2F operator*(F32 s) const { return Point2F(x * s, y * s); }
  Point2F operator/(F32 s) const {
    const F32 inv = 1.0f / s;
    return Point2F(x * inv, y * inv);
  }
  Point2F& operator+=(const Point2F& p) {
    x += p.x;
    y += p.y;
    return *this;
  }
  Point2F& operator-=(const Point2F& p) {
    x -= p.x;
    y -= p.y;
    return *this;
  }
  Point2F& operator*=(F32 s) {
    x *= s;
    y *= s;
    return *this;
  }
  F32 len() const { return mSqrt(x * x + y * y); }
  F32 lenSquared() const { return x * x + y * y; }
  // Zero vectors stay zero.
  void normalize() { m_point2F_normalize(&x); }
  void normalize(F32 length) { m_point2F_normalize_f(&x, length); }
  // this = a (1 - t) + b t.
  void interpolate(const Point2F& a, const Point2F& b, F32 t) {
    const F32 inv = 1.0f - t;
    x = a.x * inv + b.x * t;
    y = a.y * inv + b.y * t;
  }
};

class Point3F {
public:
  F32 x, y, z;

  Point3F() = default;
  constexpr Point3F(F32 ax, F32 ay, F32 az) : x(ax), y(ay), z(az) {}

  void set(F32 ax, F32 ay, F32 az) {
    x = ax;
    y = ay;
    z = az;
  }
  void zero() { x = y = z = 0.0f; }
  void neg() {
    x = -x;
    y = -y;
    z = -z;
  }

  // The SDK's view of the same three floats.
  Vec* vec() { return reinterpret_cast<Vec*>(this); }
  const Vec* vec() const { return reinterpret_cast<const Vec*>(this); }

  F32& operator[](S32 i) { return (&x)[i]; }
  F32 operator[](S32 i) const { return (&x)[i]; }

  bool operator==(const Point3F& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const Point3F& p) const { return !(*this == p); }

  Point3F operator+(const Point3F& p) const { return Point3F(x + p.x, y + p.y, z + p.z); }
  Point3F operator-(const Point3F& p) const { return Point3F(x - p.x, y - p.y, z - p.z); }
  Point3F operator-() const { return Point3F(-x, -y, -z); }
  Point3F operator*(F32 s) const { return Point3F(x * s, y * s, z * s); }
  // Component-wise product.
  Point3F operator*(const Point3F& p) const { return Point3F(x * p.x, y * p.y, z * p.z); }
  Point3F operator/(F32 s) const {
    Point3F r;
    PSVECScale(vec(), r.vec(), 1.0f / s);
    return r;
  }
  Point3F& operator+=(const Point3F& p) {
    x += p.x;
    y += p.y;
    z += p.z;
    return *this;
  }
  Point3F& operator-=(const Point3F& p) {
    x -= p.x;
    y -= p.y;
    z -= p.z;
    return *this;
  }
  Point3F& operator*=(F32 s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Point3F& operator*=(const Point3F& p) {
    x *= p.x;
    y *= p.y;
    z *= p.z;
    return *this;
  }
  Point3F& operator/=(F32 s) {
    PSVECScale(vec(), vec(), 1.0f / s);
    return *this;
  }

  void convolve(const Point3F& p) { *this *= p; }
  void convolveInverse(const Point3F& p) {
    x /= p.x;
    y /= p.y;
    z /= p.z;
  }
  void setMin(const Point3F& p) {
    x = getMin(x, p.x);
    y = getMin(y, p.y);
    z = getMin(z, p.z);
  }
  void setMax(const Point3F& p) {
    x = getMax(x, p.x);
    y = getMax(y, p.y);
    z = getMax(z, p.z);
  }

  F32 len() const { return PSVECMag(vec()); }
  F32 lenSquared() const { return PSVECSquareMag(vec()); }
  // A zero vector becomes (0, 0, 1).
  void normalize() { m_point3F_normalize(&x); }
  // Scaled to the given length; a zero vector stays zero.
  void normalize(F32 length) { m_point3F_normalize_f(&x, length); }
  // True when each squared component is at most POINT_EPSILON.
  bool isZero() const {
    return x * x <= POINT_EPSILON && y * y <= POINT_EPSILON && z * z <= POINT_EPSILON;
  }
  // 0 when isZero(), otherwise the length.
  F32 magnitudeSafe() const { return isZero() ? 0.0f : len(); }
  // Divides by magnitudeSafe() only when it exceeds POINT_EPSILON; otherwise leaves the vector.
  void normalizeSafe() {
    const F32 m = magnitudeSafe();
    if (m > POINT_EPSILON)
      *this /= m;
  }
  // True when every component differs from p's by less than POINT_EPSILON.
  bool equal(const Point3F& p) const {
    return mFabs(x - p.x) < POINT_EPSILON && mFabs(y - p.y) < POINT_EPSILON &&
           mFabs(z - p.z) < POINT_EPSILON;
  }
  // this = a (1 - t) + b t.
  void interpolate(const Point3F& a, const Point3F& b, F32 t) {
    m_point3F_interpolate(&a.x, &b.x, t, &x);
  }
};

class Point3D {
public:
  F64 x, y, z;

  Point3D() = default;
  constexpr Point3D(F64 ax, F64 ay, F64 az) : x(ax), y(ay), z(az) {}
  void set(F64 ax, F64 ay, F64 az) {
    x = ax;
    y = ay;
    z = az;
  }
  Point3D operator+(const Point3D& p) const { return Point3D(x + p.x, y + p.y, z + p.z); }
  Point3D operator-(const Point3D& p) const { return Point3D(x - p.x, y - p.y, z - p.z); }
  Point3D operator*(F64 s) const { return Point3D(x * s, y * s, z * s); }
  F64 len() const { return sqrt(x * x + y * y + z * z); }
  // A zero vector stays zero.
  void normalize() { m_point3D_normalize(&x); }
  void normalize(F64 length) { m_point3D_normalize_f(&x, length); }
  void interpolate(const Point3D& a, const Point3D& b, F64 t) {
    m_point3D_interpolate(&a.x, &b.x, t, &x);
  }
};

class Point4F {
public:
  F32 x, y, z, w;

  Point4F() = default;
  constexpr Point4F(F32 ax, F32 ay, F32 az, F32 aw) : x(ax), y(ay), z(az), w(aw) {}
  void set(F32 ax, F32 ay, F32 az, F32 aw) {
    x = ax;
    y = ay;
    z = az;
    w = aw;
  }
  bool operator==(const Point4F& p) const {
    return x == p.x && y == p.y && z == p.z && w == p.w;
  }
  F32& operator[](S32 i) { return (&x)[i]; }
  F32 operator[](S32 i) const { return (&x)[i]; }
};

// a . b and a x b through the SDK.
inline F32 mDot(const Point3F& a, const Point3F& b) { return PSVECDotProduct(a.vec(), b.vec()); }
inline void mCross(const Point3F& a, const Point3F& b, Point3F* out) {
  PSVECCrossProduct(a.vec(), b.vec(), out->vec());
}
inline Point3F mCross(const Point3F& a, const Point3F& b) {
  Point3F r;
  PSVECCrossProduct(a.vec(), b.vec(), r.vec());
  return r;
}

#endif
