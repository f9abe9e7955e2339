// Contact records shared by all collision code, and the segment-triangle test.
//
// A `CollisionList` holds the contacts found at one time `t` of a sweep (a fraction of the sweep
// vector: 0 at its start, 1 at its end), at most csmMaxCollisions of them; later contacts are
// dropped silently.
#ifndef KALVO_COLLISION_COLLISION_H
#define KALVO_COLLISION_COLLISION_H

#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;

struct Collision {
  SceneObject* object = nullptr;
  Point3F point = Point3F(0, 0, 0);
  Point3F normal = Point3F(0, 0, 0);  // of the polygon hit
  U32 material = 0;                   // as the producer gave it at begin
  U32 face = 0;                       // the swept face that made the contact
  F32 faceDot = 0;                    // -(face normal . polygon normal)
  F32 distance = 0;                   // written by the convex collision code only
};

struct CollisionList {
  static constexpr S32 csmMaxCollisions = 64;
  S32 count = 0;
  Collision collision[csmMaxCollisions];
  F32 t = 2.0f;
  F32 maxHeight = 0.0f;  // the highest contact height among the entries
};

// Two-sided segment-triangle test: `dir` is the whole segment (end - start), so on true `t` is
// the fraction of it at the crossing, in [0, 1] (both ends inclusive), and `bary` the (u, v) of
// the crossing: vert0 + u (vert1 - vert0) + v (vert2 - vert0). Triangle edges count as hits.
// |determinant| <= 1e-5 (parallel segment or degenerate triangle) is no hit. On false the
// outputs hold partial values and must not be used.
bool castRayTriangle(Point3F orig, Point3F dir, Point3F vert0, Point3F vert1, Point3F vert2,
                     F32& t, Point2F& bary);
// The same in double precision, without outputs; the inverse determinant is rounded to single
// precision before it scales t (the shadow rays of the lighting system rely on that rounding).
bool castRayTriangle(const Point3D& orig, const Point3D& dir, const Point3D& vert0,
                     const Point3D& vert1, const Point3D& vert2);

#endif
