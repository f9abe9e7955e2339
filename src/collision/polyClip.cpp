/*
 * Clips convex polygons held as index runs, using one outside bit per plane and vertex to find the
 * edges that cross a plane. The masks must come from the same planes in the same order as those
 * passed to the clip, since a crossing is decided from the bits alone.
 */
#include "collision/polyClip.h"

#include "math/mMathFn.h"

U32 polyClipOutsideMask(const Vector<PlaneF>& planes, const Point3F& p) {
  U32 mask = 0;
  const U32 n = getMin(U32(planes.size()), 32u);
  for (U32 i = 0; i < n; i++)
    if (planes[i].distToPlane(p) > 0.0f)
      mask |= 1u << i;
  return mask;
}

U32 clipPolyToPlanes(Vector<PolyClipVertex>& vertices, Vector<U32>& indices, U32 start,
                     const Vector<PlaneF>& planes, U32 cross) {
  U32 runStart = start;
  U32 runEnd = indices.size();
  const U32 planeCount = getMin(U32(planes.size()), 32u);
  for (U32 i = 0; i < planeCount; i++) {
    const U32 bit = 1u << i;
    if (!(cross & bit))
      continue;
    const PlaneF& cp = planes[i];
    const U32 newStart = indices.size();
    // Starting from the last corner makes the closing edge the first one tested.
    U32 prevIndex = indices[runEnd - 1];
    for (U32 k = runStart; k < runEnd; k++) {
      const U32 currIndex = indices[k];
      // Copies: push_back below may move the vertex array.
      const PolyClipVertex prev = vertices[prevIndex];
      const PolyClipVertex curr = vertices[currIndex];
      // The bits differ only when the ends lie on opposite sides, which also keeps the divisor
      // below from being zero. Distances 3 and -1 give t = -3 / -4 = 0.75.
      if ((prev.mask ^ curr.mask) & bit) {
        const Point3F dir = curr.point - prev.point;
        const F32 t = -cp.distToPlane(prev.point) / mDot(cp, dir);
        PolyClipVertex nv;
        nv.point = prev.point + dir * t;
        nv.mask = 0;
        // Planes up to i have had their turn, so their bits are not needed.
        for (U32 j = i + 1; j < planeCount; j++)
          if (planes[j].distToPlane(nv.point) > 0.0f)
            nv.mask |= 1u << j;
        vertices.push_back(nv);
        indices.push_back(vertices.size() - 1);
      }
      if (!(curr.mask & bit))
        indices.push_back(currIndex);
      prevIndex = currIndex;
    }
    runStart = newStart;
    runEnd = indices.size();
    if (runEnd - runStart < 3)
      return 0;
  }
  const U32 count = runEnd - runStart;
  // The final run starts at or after start, so a forward copy reads each index before it can be
  // overwritten.
  for (U32 k = 0; k < count; k++)
    indices[start + k] = indices[runStart + k];
  indices.setSize(start + count);
  return count;
}
