// The polygon clipper of the zone passes (scoping, visibility): keeps the part of a convex
// polygon in front of a plane (signed distance at least 0.005 counts as in front; a polygon on
// the plane or behind it vanishes). Internal to src/interior.
#ifndef KALVO_INTERIOR_INTERIORZONES_H
#define KALVO_INTERIOR_INTERIORZONES_H

#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

// Plane sides of every interior query: in front at a signed distance of at least 0.005, behind
// at most -0.005, on the plane in between.
constexpr F32 kItrPlaneEpsilon = 0.005f;
inline S32 itrPlaneSide(F32 dist) {
  return dist >= kItrPlaneEpsilon ? 1 : dist <= -kItrPlaneEpsilon ? -1 : 0;
}

// The fraction of start -> end at which a ray cast's hit point lies (0 for a segment shorter
// than 0.000001).
inline F32 itrRayFraction(const Point3F& start, const Point3F& end, const Point3F& hit) {
  const Point3F d = end - start;
  const F32 len = d.len();
  return len < 0.000001f ? 0.0f : (mDot(hit - start, d) / len) / len;
}

// The most points the clipper takes and gives; larger input gives count 0.
constexpr U32 kItrMaxClipPoints = 128;

// points holds count points and room for kItrMaxClipPoints; rewritten in place.
void itrClipToPlane(Point3F* points, U32& count, const PlaneF& plane);

#endif
