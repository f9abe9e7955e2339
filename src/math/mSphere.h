// SphereF: a centre and a radius.
#ifndef KALVO_MATH_MSPHERE_H
#define KALVO_MATH_MSPHERE_H

#include "math/mPoint.h"

class SphereF {
public:
  Point3F center;
  F32 radius;

  SphereF() = default;
  SphereF(const Point3F& c, F32 r) : center(c), radius(r) {}
};

#endif
