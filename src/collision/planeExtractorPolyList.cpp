// The plane-extractor poly list (planeExtractorPolyList.h).
#include "collision/planeExtractorPolyList.h"

#include <cmath>

PlaneExtractorPolyList::PlaneExtractorPolyList() = default;

PlaneExtractorPolyList::~PlaneExtractorPolyList() = default;

void PlaneExtractorPolyList::clear() {
  mVertexList.clear();
  mPolyPlaneList.clear();
}

U32 PlaneExtractorPolyList::addPoint(const Point3F& p) {
  Point3F v;
  toListSpace(p, &v);
  mVertexList.push_back(v);
  return mVertexList.size() - 1;
}

U32 PlaneExtractorPolyList::addPlane(const PlaneF& plane) { return storePlane(mPolyPlaneList, plane); }

void PlaneExtractorPolyList::begin(U32, U32) {
  // This entry is a placeholder that the plane calls overwrite through last(). A polygon that gets
  // no plane call leaves (0, 0, 1, 0) to be compared in end.
  if (mPlaneList)
    mPlaneList->push_back(PlaneF(0.0f, 0.0f, 1.0f, 0.0f));
}

void PlaneExtractorPolyList::plane(U32 v1, U32 v2, U32 v3) {
  if (mPlaneList && !mPlaneList->empty())
    planeThrough(mVertexList[v1], mVertexList[v2], mVertexList[v3], &mPlaneList->last());
}

void PlaneExtractorPolyList::plane(const PlaneF& p) {
  if (mPlaneList && !mPlaneList->empty())
    mPlaneTransformer.transform(p, mPlaneList->last());
}

void PlaneExtractorPolyList::plane(U32 planeIndex) {
  if (mPlaneList && !mPlaneList->empty())
    mPlaneList->last() = mPolyPlaneList[planeIndex];
}

void PlaneExtractorPolyList::end() {
  if (!mPlaneList || mPlaneList->empty())
    return;
  Vector<PlaneF>& planes = *mPlaneList;
  const PlaneF& last = planes.last();
  // The bound i + 1 keeps the newest plane from being compared with itself. Both tests must pass:
  // equal normals with d of 10 and 60 drop the new plane, while opposite unit normals (dot product
  // -1) keep it.
  for (U32 i = 0; i + 1 < planes.size(); i++) {
    const PlaneF& p = planes[i];
    if (std::fabs(p.d - last.d) < kDistanceEpsilon && mDot(p, last) > kNormalEpsilon) {
      // The reference last names the element removed here, so the function returns without using
      // it again.
      planes.decrement();
      return;
    }
  }
}
