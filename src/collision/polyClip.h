// What the storing poly lists share: their polygon record, and the polygon clip of the lists that
// keep one clip mask per vertex (bit i: outside clip plane i, that is normal . p + d > 0; only
// the first 32 planes have a bit).
#ifndef KALVO_COLLISION_POLYCLIP_H
#define KALVO_COLLISION_POLYCLIP_H

#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class SceneObject;

// A stored polygon: its list-space plane, its producer and material, and its corners
// indices[vertexStart .. vertexStart + vertexCount) of the list's index list.
struct PolyListPoly {
  PlaneF plane;
  SceneObject* object;
  U32 material;
  U32 vertexStart;
  U32 vertexCount;
  U32 surfaceKey;
};

// Begins a polygon of `object` whose corners start at `vertexStart`: plane (0, 0, 1, 0) until the
// producer gives one, no corners yet. Returns the new record.
template <class P>
P& polyListBegin(Vector<P>& polys, SceneObject* object, U32 material, U32 surfaceKey,
                 U32 vertexStart) {
  P poly;
  poly.plane = PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
  poly.object = object;
  poly.material = material;
  poly.vertexStart = vertexStart;
  poly.vertexCount = 0;
  poly.surfaceKey = surfaceKey;
  polys.push_back(poly);
  return polys.last();
}

struct PolyClipVertex {
  Point3F point;
  U32 mask;
};

// Clips the polygon whose corners are indices[start .. end of the list) against each plane whose
// bit is in `cross`, in plane order. Each pass appends its run after the last one, so the runs
// live in the index list itself; a vertex made on plane i carries the bits of the later planes it
// is outside of (a plane left out of `cross` still counts, so skipping one does not let a later
// plane see such a vertex as inside). Returns the kept corner count with the last run copied down to `start`
// and the list ending after it, or 0 when a pass leaves fewer than three corners (the caller drops
// the polygon; vertices made meanwhile stay, unreferenced).
// The clip mask of a point: bit i set when it is outside plane i (of the first 32).
U32 polyClipOutsideMask(const Vector<PlaneF>& planes, const Point3F& p);

U32 clipPolyToPlanes(Vector<PolyClipVertex>& vertices, Vector<U32>& indices, U32 start,
                     const Vector<PlaneF>& planes, U32 cross);

#endif
