// The early-out poly list (earlyOutPolyList.h).
#include "collision/earlyOutPolyList.h"

EarlyOutPolyList::EarlyOutPolyList() : mNormal(0.0f, 0.0f, 0.0f) { mIndexList.reserve(100); }

EarlyOutPolyList::~EarlyOutPolyList() = default;

void EarlyOutPolyList::clear() {
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
  mEarlyOut = false;
}

// Once the early-out flag is set the returned 0 is only a placeholder, which vertex ignores. A
// mask of 0 means that no tested plane has the point outside, so one such point answers the query
// before its polygon is closed.
U32 EarlyOutPolyList::addPoint(const Point3F& p) {
  if (mEarlyOut)
    return 0;
  Vertex v;
  toListSpace(p, &v.point);
  v.mask = polyClipOutsideMask(mPlaneList, v.point);
  mVertexList.push_back(v);
  if (v.mask == 0)
    mEarlyOut = true;
  return mVertexList.size() - 1;
}

U32 EarlyOutPolyList::addPlane(const PlaneF& plane) { return storePlane(mPolyPlaneList, plane); }

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey) {
  if (mEarlyOut)
    return;
  polyListBegin(mPolyList, mCurrObject, material, surfaceKey, mIndexList.size());
}

void EarlyOutPolyList::plane(U32 v1, U32 v2, U32 v3) {
  if (mEarlyOut)
    return;
  // The stored points are already in list space, so this plane needs no transform, unlike one
  // passed in by value.
  planeThrough(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point,
               &mPolyList.last().plane);
}

void EarlyOutPolyList::plane(const PlaneF& p) {
  if (mEarlyOut)
    return;
  mPlaneTransformer.transform(p, mPolyList.last().plane);
}

void EarlyOutPolyList::plane(U32 planeIndex) {
  if (mEarlyOut)
    return;
  mPolyList.last().plane = mPolyPlaneList[planeIndex];
}

void EarlyOutPolyList::vertex(U32 pointIndex) {
  if (mEarlyOut)
    return;
  mIndexList.push_back(pointIndex);
}

void EarlyOutPolyList::memcpy(U32* dst, const U32* src, U32 count) {
  for (U32 i = 0; i < count; i++)
    dst[i] = src[i];
}

// poly must be the last polygon: its vertexStart cuts its corners off the index list before the
// decrement removes it.
void EarlyOutPolyList::dropLast(const Poly& poly) {
  mIndexList.setSize(poly.vertexStart);
  mPolyList.decrement();
}

void EarlyOutPolyList::end() {
  if (mEarlyOut || mPolyList.empty())
    return;
  Poly& poly = mPolyList.last();
  if (mDot(poly.plane, mNormal) > 0.0f) {
    dropLast(poly);
    return;
  }
  // any gathers the planes with some corner outside, all those with every corner outside. Corner
  // masks 01 and 11 give all = 01, and that one plane rejects the polygon; 01 and 10 give any = 11
  // and all = 0, so both planes clip it.
  U32 any = 0, all = 0xFFFFFFFFu;
  for (U32 i = poly.vertexStart; i < mIndexList.size(); i++) {
    const U32 m = mVertexList[mIndexList[i]].mask;
    any |= m;
    all &= m;
  }
  if (mIndexList.size() == poly.vertexStart)
    all = 0;
  if (any == 0) {
    poly.vertexCount = mIndexList.size() - poly.vertexStart;
    mEarlyOut = true;
    return;
  }
  if (all != 0) {
    dropLast(poly);
    return;
  }

  const U32 count = clipPolyToPlanes(mVertexList, mIndexList, poly.vertexStart, mPlaneList,
                                     any & ~all);
  // A polygon that no single plane rejects can still pass by a corner of the volume; clipping then
  // leaves nothing.
  if (count == 0) {
    dropLast(mPolyList.last());
    return;
  }
  mPolyList.last().vertexCount = count;
  mEarlyOut = true;
}
