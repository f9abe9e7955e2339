// The concrete poly list (concretePolyList.h).
#include "collision/concretePolyList.h"

#include "graphics/wiigl.h"

ConcretePolyList::ConcretePolyList() { mIndexList.reserve(100); }

ConcretePolyList::~ConcretePolyList() = default;

// The polygons refer to the other lists by index, so all four are emptied together. Indices that
// addPoint or addPlane returned earlier mean nothing afterwards.
void ConcretePolyList::clear() {
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
}

// Equal points are not merged: adding the same point twice stores it twice and returns two
// indices.
U32 ConcretePolyList::addPoint(const Point3F& p) {
  Point3F v;
  toListSpace(p, &v);
  mVertexList.push_back(v);
  return mVertexList.size() - 1;
}

U32 ConcretePolyList::addPlane(const PlaneF& plane) { return storePlane(mPolyPlaneList, plane); }

// The current index count is handed over as the start of the new polygon's corners, so a polygon
// must be ended before the next one begins.
void ConcretePolyList::begin(U32 material, U32 surfaceKey) {
  polyListBegin(mPolyList, mCurrObject, material, surfaceKey, mIndexList.size());
}

// The vertices are already in list space, so the plane built from them needs no transform, unlike
// a plane passed in directly.
void ConcretePolyList::plane(U32 v1, U32 v2, U32 v3) {
  planeThrough(mVertexList[v1], mVertexList[v2], mVertexList[v3], &mPolyList.last().plane);
}

void ConcretePolyList::plane(const PlaneF& p) {
  mPlaneTransformer.transform(p, mPolyList.last().plane);
}

void ConcretePolyList::plane(U32 planeIndex) {
  mPolyList.last().plane = mPolyPlaneList[planeIndex];
}

void ConcretePolyList::vertex(U32 pointIndex) { mIndexList.push_back(pointIndex); }

void ConcretePolyList::end() {
  if (mPolyList.empty())
    return;
  Poly& poly = mPolyList.last();
  // With 12 indices present at begin and four vertex calls since, the count is 16 - 12 = 4.
  poly.vertexCount = mIndexList.size() - poly.vertexStart;
}

void ConcretePolyList::render() {
  // Also keeps &mVertexList[0] below from indexing an empty list.
  if (mVertexList.empty())
    return;
  wiiglVertexPointer(3, GL_FLOAT, sizeof(Point3F), &mVertexList[0].x);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglColor4f(1.0f, 0.0f, 0.0f, 0.25f);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDisable(GL_CULL_FACE);
  for (const Poly& p : mPolyList)
    if (p.material != 0xFFFFFFFFu && p.vertexCount)
      wiiglDrawElements(GL_POLYGON, p.vertexCount, GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);
  wiiglColor3f(0.6f, 0.6f, 0.6f);
  wiiglDisable(GL_BLEND);
  for (const Poly& p : mPolyList)
    if (p.vertexCount)
      wiiglDrawElements(GL_LINE_LOOP, p.vertexCount, GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
}
