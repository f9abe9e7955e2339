// The polygon clip shared by the poly lists that keep one clip mask per vertex (bit i: outside
// clip plane i, that is normal . p + d > 0; only the first 32 planes have a bit).
#ifndef KALVO_COLLISION_POLYCLIP_H
#define KALVO_COLLISION_POLYCLIP_H

#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

struct PolyClipVertex {
  Point3F point;
  U32 mask;
};

// Clips the polygon whose corners are indices[start .. end of the list) against each plane whose
// bit is in `cross`, in plane order. Each pass appends its run after the last one, so the runs
// live in the index list itself; a vertex made on plane i carries only the bit of the first later
// plane it is outside of. Returns the kept corner count with the last run copied down to `start`
// and the list ending after it, or 0 when a pass leaves fewer than three corners (the caller drops
// the polygon; vertices made meanwhile stay, unreferenced).
U32 clipPolyToPlanes(Vector<PolyClipVertex>& vertices, Vector<U32>& indices, U32 start,
                     const Vector<PlaneF>& planes, U32 cross);

#endif
