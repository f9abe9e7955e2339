// PlaneF: an oriented plane, the points p with n.p + d = 0.
//
// The normal (x, y, z) is a Point3F base, d follows it. Constructors from a point and a normal or
// from three points normalise the normal through the kernel; three collinear points give the
// normal (0, 0, 1) instead of a zero normal.
#ifndef KALVO_MATH_MPLANE_H
#define KALVO_MATH_MPLANE_H

#include "math/mPoint.h"

class PlaneF : public Point3F {
public:
  F32 d;

  PlaneF() = default;
  PlaneF(const Point3F& p, const Point3F& n) { set(p, n); }
  PlaneF(const Point3F& a, const Point3F& b, const Point3F& c) { set(a, b, c); }
  PlaneF(F32 ax, F32 ay, F32 az, F32 ad) : Point3F(ax, ay, az), d(ad) {}

  // Writes the normal only; d is kept.
  void set(F32 ax, F32 ay, F32 az) { Point3F::set(ax, ay, az); }
  // normal = n normalised; d = -(p . normal).
  void set(const Point3F& p, const Point3F& n) {
    Point3F::operator=(n);
    normalize();
    d = -mDot(p, *this);
  }
  // normal = (a - b) x (c - b) normalised, (0, 0, 1) when that cross product is exactly zero;
  // d = -(b . normal).
  void set(const Point3F& a, const Point3F& b, const Point3F& c) {
    const Point3F n = mCross(a - b, c - b);
    Point3F::operator=(n);
    if (lenSquared() == 0.0f)
      Point3F::set(0.0f, 0.0f, 1.0f);
    else
      normalize();
    d = -mDot(b, *this);
  }
  void setPoint(const Point3F& p) { d = -mDot(p, *this); }

  void setXY(const Point3F& p, F32 dir) {
    Point3F::set(0.0f, 0.0f, dir);
    d = -dir * p.z;
  }
  void setXZ(const Point3F& p, F32 dir) {
    Point3F::set(0.0f, dir, 0.0f);
    d = -dir * p.y;
  }
  void setYZ(const Point3F& p, F32 dir) {
    Point3F::set(dir, 0.0f, 0.0f);
    d = -dir * p.x;
  }
  void setXY(F32 v) {
    Point3F::set(0.0f, 0.0f, 1.0f);
    d = -v;
  }
  void setXZ(F32 v) {
    Point3F::set(0.0f, 1.0f, 0.0f);
    d = -v;
  }
  void setYZ(F32 v) {
    Point3F::set(1.0f, 0.0f, 0.0f);
    d = -v;
  }

  // n . p + d.
  F32 distToPlane(const Point3F& p) const { return mDot(*this, p) + d; }

  // The parameter t of the crossing on start + t (end - start); 1e20 when the segment is
  // parallel to the plane (the denominator exactly 0).
  F32 intersect(const Point3F& start, const Point3F& end) const {
    const F32 den = mDot(*this, end - start);
    if (den == 0.0f)
      return 1e20f;
    return -(mDot(*this, start) + d) / den;
  }

  // Side of an oriented box given by its centre and its three half-axis vectors: 1 in front,
  // -1 behind, 0 straddling. The last argument is not read.
  S32 whichSideBox(const Point3F& center, const Point3F& axisX, const Point3F& axisY,
                   const Point3F& axisZ, const Point3F& offset) const {
    (void)offset;
    const F32 r = mFabs(mDot(axisX, *this)) + mFabs(mDot(axisY, *this)) +
                  mFabs(mDot(axisZ, *this));
    const F32 dist = mDot(*this, center) + d;
    if (dist >= r)
      return 1;
    if (dist <= -r)
      return -1;
    return 0;
  }

  // The same plane facing the other way.
  void neg() {
    Point3F::neg();
    d = -d;
  }
  void invert() { neg(); }
};

#endif
