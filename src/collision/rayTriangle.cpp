// The two-sided segment-triangle test (collision.h): determinant threshold, segment range.
// The dot and cross products are written out here: the test is the innermost loop of the
// triangle-level ray casts.
#include "collision/collision.h"

namespace {

constexpr F64 kDetEpsilon = 1e-5;

template <class P, class F>
inline F dot(const P& a, const P& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class P>
inline P cross(const P& a, const P& b) {
  P r;
  r.x = a.y * b.z - a.z * b.y;
  r.y = a.z * b.x - a.x * b.z;
  r.z = a.x * b.y - a.y * b.x;
  return r;
}

// The shared steps 1 to 4: false when the segment's line misses the triangle; otherwise u, v
// (unscaled), det and qvec hold the values step 5 needs.
template <class P, class F>
inline bool lineCrossesTriangle(const P& orig, const P& dir, const P& vert0, const P& vert1,
                                const P& vert2, F& det, F& u, F& v, P& qvec, P& edge2) {
  const P edge1 = vert1 - vert0;
  edge2 = vert2 - vert0;
  const P pvec = cross(dir, edge2);
  det = dot<P, F>(edge1, pvec);
  if (F64(det) > kDetEpsilon) {
    const P tvec = orig - vert0;
    u = dot<P, F>(tvec, pvec);
    if (u < 0 || u > det)
      return false;
    qvec = cross(tvec, edge1);
    v = dot<P, F>(dir, qvec);
    if (v < 0 || u + v > det)
      return false;
  } else if (F64(det) < -kDetEpsilon) {
    const P tvec = orig - vert0;
    u = dot<P, F>(tvec, pvec);
    if (u > 0 || u < det)
      return false;
    qvec = cross(tvec, edge1);
    v = dot<P, F>(dir, qvec);
    if (v > 0 || u + v < det)
      return false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool castRayTriangle(Point3F orig, Point3F dir, Point3F vert0, Point3F vert1, Point3F vert2,
                     F32& t, Point2F& bary) {
  F32 det, u, v;
  Point3F qvec, edge2;
  if (!lineCrossesTriangle<Point3F, F32>(orig, dir, vert0, vert1, vert2, det, u, v, qvec, edge2))
    return false;
  const F32 invDet = 1.0f / det;
  t = dot<Point3F, F32>(edge2, qvec) * invDet;
  bary.x = u * invDet;
  bary.y = v * invDet;
  return t >= 0.0f && t <= 1.0f;
}

bool castRayTriangle(const Point3D& orig, const Point3D& dir, const Point3D& vert0,
                     const Point3D& vert1, const Point3D& vert2) {
  F64 det, u, v;
  Point3D qvec, edge2;
  if (!lineCrossesTriangle<Point3D, F64>(orig, dir, vert0, vert1, vert2, det, u, v, qvec, edge2))
    return false;
  const F32 invDet = F32(1.0 / det);
  const F64 t = dot<Point3D, F64>(edge2, qvec) * F64(invDet);
  return t >= 0.0 && t <= 1.0;
}
