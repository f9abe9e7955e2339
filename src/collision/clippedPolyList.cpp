// The clipped poly list (clippedPolyList.h).
#include "collision/clippedPolyList.h"

#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"

// Collects polygons and cuts them to a convex volume as they are closed. addPoint converts a
// vertex and records which clip planes it is outside of, begin opens a polygon, vertex and plane
// fill it, and end uses the recorded masks to keep, drop or clip it. The clip planes therefore
// have to be in place before the first point, and the filter normal before end.
bool ClippedPolyList::allowClipping = true;

ClippedPolyList::ClippedPolyList() : mNormal(0.0f, 0.0f, 0.0f) { mIndexList.reserve(100); }

ClippedPolyList::~ClippedPolyList() = default;

void ClippedPolyList::clear() {
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
}

U32 ClippedPolyList::addPoint(const Point3F& p) {
  Vertex v;
  toListSpace(p, &v.point);
  v.mask = polyClipOutsideMask(mPlaneList, v.point);
  mVertexList.push_back(v);
  return mVertexList.size() - 1;
}

U32 ClippedPolyList::addPlane(const PlaneF& plane) { return storePlane(mPolyPlaneList, plane); }

void ClippedPolyList::begin(U32 material, U32 surfaceKey) {
  polyListBegin(mPolyList, mCurrObject, material, surfaceKey, mIndexList.size()).polyFlags =
      allowClipping ? 1 : 0;
}

void ClippedPolyList::plane(U32 v1, U32 v2, U32 v3) {
  // These points are already in list space, so the plane needs no transform; the PlaneF overload
  // receives an object-space plane and does.
  planeThrough(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point,
               &mPolyList.last().plane);
}

void ClippedPolyList::plane(const PlaneF& p) {
  mPlaneTransformer.transform(p, mPolyList.last().plane);
}

void ClippedPolyList::plane(U32 planeIndex) { mPolyList.last().plane = mPolyPlaneList[planeIndex]; }

void ClippedPolyList::vertex(U32 pointIndex) { mIndexList.push_back(pointIndex); }

void ClippedPolyList::dropLast() {
  // The index list is cut back first, while the polygon's vertexStart can still be read.
  mIndexList.setSize(mPolyList.last().vertexStart);
  mPolyList.decrement();
}

void ClippedPolyList::end() {
  if (mPolyList.empty())
    return;
  Poly& poly = mPolyList.last();
  if (mDot(poly.plane, mNormal) > 0.0f) {
    dropLast();
    return;
  }
  U32 front = 0, back = 0;
  for (U32 i = poly.vertexStart; i < mIndexList.size(); i++) {
    const U32 m = mVertexList[mIndexList[i]].mask;
    front |= m;
    back |= ~m;
  }
  if (front == 0) {
    poly.vertexCount = mIndexList.size() - poly.vertexStart;
    return;
  }
  // A bit set in both words marks a plane the polygon straddles; a bit set in front alone marks
  // one with every corner outside, so nothing would remain. Masks 1, 3, 1 give cross 2 and leave
  // bit 0 over: dropped. Masks 1, 0, 0 give cross 1: clipped.
  const U32 cross = front & back;
  if (front & ~cross) {
    dropLast();
    return;
  }

  const U32 count = clipPolyToPlanes(mVertexList, mIndexList, poly.vertexStart, mPlaneList, cross);
  if (count == 0) {
    dropLast();
    return;
  }
  mPolyList.last().vertexCount = count;
}

void ClippedPolyList::render() {
  if (mVertexList.empty())
    return;
  wiiglVertexPointer(3, GL_FLOAT, sizeof(Vertex), &mVertexList[0].point.x);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglColor4f(1.0f, 0.0f, 0.0f, 0.25f);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDisable(GL_CULL_FACE);
  for (const Poly& p : mPolyList)
    if (p.vertexCount)
      wiiglDrawElements(GL_POLYGON, p.vertexCount, GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);
  wiiglColor3f(0.6f, 0.6f, 0.6f);
  wiiglDisable(GL_BLEND);
  for (const Poly& p : mPolyList)
    if (p.vertexCount)
      wiiglDrawElements(GL_LINE_LOOP, p.vertexCount, GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
}

void ClippedPolyList::drawOffsetPolygons(const Vector<Poly>& polys, U32 vertexCount) {
  const bool lock = dglDoesSupportCompiledVertexArray() && !gOpenGLDisableCVA;
  if (lock)
    wiiglLockArraysEXT(0, GLsizei(vertexCount));
  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  wiiglPolygonOffset(-2.0f, -2.0f);
  // Here vertexStart counts vertices in the bound arrays, not entries of an index list, so the
  // arrays must hold the corners in polygon order.
  for (const Poly& poly : polys)
    wiiglDrawArrays(GL_POLYGON, GLint(poly.vertexStart), GLsizei(poly.vertexCount));
  if (lock)
    wiiglUnlockArraysEXT();
}
