// The sharing poly list (optimizedPolyList.h).
#include "collision/optimizedPolyList.h"

#include "math/mathTypes.h"

namespace {
// The comparison is strict and made per component, not on length: two points 0.009 apart in each
// of x, y and z still match, though the distance between them is about 0.016.
const F32 kShareTolerance = 0.01f;

bool nearlyEqual(F32 a, F32 b) { return mFabs(a - b) < kShareTolerance; }
}  // namespace

OptimizedPolyList::OptimizedPolyList() { mIndexList.reserve(100); }

OptimizedPolyList::~OptimizedPolyList() = default;

bool OptimizedPolyList::isEqual(const Point3F& a, const Point3F& b) {
  return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y) && nearlyEqual(a.z, b.z);
}

U32 OptimizedPolyList::sharePoint(const Point3F& p) {
  for (U32 i = 0; i < mPoints.size(); i++)
    if (isEqual(mPoints[i], p))
      return i;
  mPoints.push_back(p);
  return mPoints.size() - 1;
}

U32 OptimizedPolyList::sharePlane(const PlaneF& plane) {
  for (U32 i = 0; i < mPlaneList.size(); i++) {
    const PlaneF& q = mPlaneList[i];
    // The normal goes through the point comparison and d is tested apart. A plane and its reverse
    // have opposite normals, so they stay separate entries.
    if (isEqual(q, plane) && nearlyEqual(q.d, plane.d))
      return i;
  }
  mPlaneList.push_back(plane);
  return mPlaneList.size() - 1;
}

U32 OptimizedPolyList::addPoint(const Point3F& p) {
  Point3F q;
  toListSpace(p, &q);
  return sharePoint(q);
}

U32 OptimizedPolyList::addPlane(const PlaneF& plane) {
  PlaneF listPlane;
  mPlaneTransformer.transform(plane, listPlane);
  return sharePlane(listPlane);
}

void OptimizedPolyList::begin(U32 material, U32 surfaceKey) {
  Poly poly;
  poly.object = mCurrObject;
  poly.material = material;
  // Corners pushed by vertex follow from here, and end subtracts this start from the list size: a
  // start of 4 and a size of 7 give 3 corners. A polygon must therefore be ended before the next
  // one begins.
  poly.vertexStart = mIndexList.size();
  poly.surfaceKey = surfaceKey;
  mPolyList.push_back(poly);
}

void OptimizedPolyList::plane(U32 v1, U32 v2, U32 v3) {
  // The points are in list space already: no second pass through the plane transformer.
  PlaneF p;
  planeThrough(mPoints[v1], mPoints[v2], mPoints[v3], &p);
  // The plane goes to the last polygon, so begin must have run first.
  mPolyList.last().plane = sharePlane(p);
}

void OptimizedPolyList::plane(const PlaneF& p) { mPolyList.last().plane = addPlane(p); }

void OptimizedPolyList::plane(U32 planeIndex) { mPolyList.last().plane = planeIndex; }

void OptimizedPolyList::end() {
  Poly& poly = mPolyList.last();
  poly.vertexCount = mIndexList.size() - poly.vertexStart;
}

void OptimizedPolyList::clear() {
  mPolyList.clear();
  mPoints.clear();
  mIndexList.clear();
  mPlaneList.clear();
  mEdgeList.clear();
}

void OptimizedPolyList::copyPolyToList(OptimizedPolyList* dest, U32 polyIndex) const {
  const Poly& src = mPolyList[polyIndex];
  Poly poly;
  poly.material = src.material;
  poly.object = src.object;
  poly.surfaceKey = src.surfaceKey;
  poly.vertexCount = src.vertexCount;
  poly.plane = dest->addPlane(mPlaneList[src.plane]);
  poly.vertexStart = dest->mIndexList.size();
  // One index is pushed per source corner even when dest shares the point, so the corner count
  // copied above stays right without calling begin and end.
  for (U32 i = 0; i < src.vertexCount; i++)
    dest->mIndexList.push_back(dest->addPoint(mPoints[mIndexList[src.vertexStart + i]]));
  dest->mPolyList.push_back(poly);
}

void OptimizedPolyList::copyPolyToList(OptimizedPolyList* dest, const FullPoly& full) const {
  Poly poly;
  poly.material = full.material;
  poly.object = full.object;
  poly.surfaceKey = full.surfaceKey;
  poly.vertexCount = full.indexes.size();
  poly.plane = dest->addPlane(full.plane);
  poly.vertexStart = dest->mIndexList.size();
  for (U32 i = 0; i < full.indexes.size(); i++)
    dest->mIndexList.push_back(dest->addPoint(full.points[full.indexes[i]]));
  dest->mPolyList.push_back(poly);
}

OptimizedPolyList::FullPoly OptimizedPolyList::getFullPoly(U32 polyIndex) const {
  const Poly& src = mPolyList[polyIndex];
  FullPoly full;
  full.plane = mPlaneList[src.plane];
  full.object = src.object;
  full.material = src.material;
  full.surfaceKey = src.surfaceKey;
  for (U32 i = 0; i < src.vertexCount; i++) {
    const Point3F& p = mPoints[mIndexList[src.vertexStart + i]];
    U32 at = 0;
    // The comparison is exact, so no corner is moved onto a merely close one. Source indices 7, 9,
    // 7 for two distinct points come out as two points and the indexes 0, 1, 0.
    while (at < full.points.size() &&
           !(full.points[at].x == p.x && full.points[at].y == p.y && full.points[at].z == p.z))
      at++;
    if (at == full.points.size())
      full.points.push_back(p);
    full.indexes.push_back(at);
  }
  return full;
}
