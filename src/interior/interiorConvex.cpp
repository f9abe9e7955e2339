// InteriorConvex: support, features from the hull points' emit strings and the poly list from
// the hull's poly-list string. Both strings are file data: every count and number in them is
// checked against the bytes and tables it names, and reading stops at the first that is not.
#include "interior/interiorConvex.h"

#include "collision/abstractPolyList.h"
#include "core/frameAllocator.h"
#include "interior/interior.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "scene/sceneObject.h"

namespace {

// A bounded reader over a byte table from an offset: reads past the end give 0 and mark it bad.
struct ByteCursor {
  const Vector<U8>& bytes;
  U32 at;
  bool ok = true;
  U8 u8() {
    // A failed read leaves the position alone and ok stays false, so a count read past the end is
    // 0 and its loop does not run.
    if (at >= bytes.size()) {
      ok = false;
      return 0;
    }
    return bytes[at++];
  }
  U16 u16() {  // high byte first
    // The high byte is read in its own statement, because the order of two u8() calls in one
    // expression is not fixed. Bytes 0x01 0x02 give 258.
    const U16 hi = u8();
    return U16((hi << 8) | u8());
  }
};

// The hull tables of one kind (ordinary or vehicle) as the convex reads them.
struct HullView {
  // Null when the id names no hull; each caller tests it before using hullPoint or the hull's
  // starts.
  const Interior::ConvexHull* hull = nullptr;
  const Vector<ItrPaddedPoint>* points;
  const Vector<U32>* hullIndices;
  const Vector<U8>* emitStrings;
  const Vector<U32>* emitIndices;
  const Vector<U8>* polyStrings;
  const Vector<U16>* polyPlanes;
  const Vector<U32>* polyPoints;
  const Vector<PlaneF>* planes;

  HullView(const Interior& it, S32 hullId) {
    const bool vehicle = hullId < 0;
    // Negative ids count vehicle hulls from -1: -1 gives index 0 and -3 gives index 2.
    const U32 index = vehicle ? U32(-(hullId + 1)) : U32(hullId);
    const Vector<Interior::ConvexHull>& hulls = vehicle ? it.vehicleConvexHulls : it.convexHulls;
    if (index < hulls.size())
      hull = &hulls[index];
    points = vehicle ? &it.vehiclePoints : &it.points;
    hullIndices = vehicle ? &it.vehicleHullIndices : &it.hullIndices;
    emitStrings = vehicle ? &it.vehicleConvexHullEmitStrings : &it.convexHullEmitStrings;
    emitIndices = vehicle ? &it.vehicleHullEmitStringIndices : &it.hullEmitStringIndices;
    polyStrings = vehicle ? &it.vehiclePolyListStrings : &it.polyListStrings;
    polyPlanes = vehicle ? &it.vehiclePolyListPlanes : &it.polyListPlanes;
    polyPoints = vehicle ? &it.vehiclePolyListPoints : &it.polyListPoints;
    planes = vehicle ? &it.vehiclePlanes : &it.planes;
  }
  const Point3F& hullPoint(U32 i) const {
    return (*points)[(*hullIndices)[hull->hullStart + i]].point;
  }
  PlaneF plane(U16 index) const {
    // The low 15 bits pick the plane and the top bit negates it: 0x8003 is plane 3 facing the
    // other way.
    const PlaneF& p = (*planes)[index & 0x7FFF];
    return (index & 0x8000) ? PlaneF(-p.x, -p.y, -p.z, -p.d) : p;
  }
};

}  // namespace

Box3F InteriorConvex::getBoundingBox() const {
  if (!mObject)
    return getBoundingBox(MatrixF(true), Point3F(1, 1, 1));
  return getBoundingBox(getTransform(), getScale());
}

Box3F InteriorConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const {
  // The corners are scaled before mat turns the box, and the result is again axis-aligned, so it
  // can be larger than the turned box.
  Box3F b = box;
  b.min.convolve(scale);
  b.max.convolve(scale);
  mat.mul(b);
  return b;
}

U32 InteriorConvex::supportIndex(const Point3F& v) const {
  const HullView h(*pInterior, hullId);
  if (!h.hull || h.hull->hullCount == 0)
    return 0;
  FrameTemp<F32> dots(h.hull->hullCount);
  // The dot products are taken through the hull's index list with the padded point size as stride,
  // so dots[i] belongs to hull point i, not to point i of the interior.
  m_point3F_bulk_dot_indexed(&v.x, &(*h.points)[0].point.x, h.hull->hullCount,
                             sizeof(ItrPaddedPoint), &(*h.hullIndices)[h.hull->hullStart], dots);
  U32 best = 0;
  for (U32 i = 1; i < h.hull->hullCount; i++)
    if (dots[i] > dots[best])
      best = i;
  return best;
}

Point3F InteriorConvex::support(const Point3F& v) const {
  const HullView h(*pInterior, hullId);
  if (!h.hull || h.hull->hullCount == 0)
    return (box.min + box.max) * 0.5f;
  return h.hullPoint(supportIndex(v));
}

void InteriorConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) {
  cf->material = 0;
  cf->object = mObject;
  const HullView h(*pInterior, hullId);
  if (!h.hull || h.hull->hullCount == 0)
    return;
  const U32 support = supportIndex(n);
  // The offset table runs parallel to hullIndices: the same hullStart + support entry gives the
  // byte where this point's string starts.
  ByteCursor in{*h.emitStrings, (*h.emitIndices)[h.hull->hullStart + support]};
  FrameTemp<U32> vertexOf(256);

  const U32 pointCount = in.u8();
  for (U32 i = 0; i < pointCount && in.ok; i++) {
    const U32 p = in.u8();
    if (!in.ok || p >= h.hull->hullCount)
      return;
    // Edges and faces number vertices within the string, while the feature's list may already hold
    // entries. With 8 vertices in the list, string vertex 0 maps to 8.
    vertexOf[i] = cf->mVertexList.size();
    Point3F v;
    mat.mulP(h.hullPoint(p), &v);
    cf->mVertexList.push_back(v);
  }
  const U32 edgeCount = in.u8();
  for (U32 e = 0; e < edgeCount && in.ok; e++) {
    const U32 a = in.u8(), b = in.u8();
    if (!in.ok || a >= pointCount || b >= pointCount)
      return;
    cf->mEdgeList.push_back({{S32(vertexOf[a]), S32(vertexOf[b])}});
  }
  const U32 faceCount = in.u8();
  for (U32 f = 0; f < faceCount && in.ok; f++) {
    const U32 count = in.u8();
    in.u8();  // the face's plane number: not used
    U32 p0 = 0, prev = 0;
    for (U32 k = 0; k < count; k++) {
      const U32 p = in.u8();
      if (!in.ok || p >= pointCount)
        return;
      if (k == 0)
        p0 = p;
      // Each face becomes a triangle fan around its first vertex: 0,1,2,3 gives (0,1,2) and
      // (0,2,3). Normals come from vertices already carried by mat; a zero cross product gets a
      // fixed normal, as it has no direction to normalize.
      if (k >= 2) {
        const Point3F& v0 = cf->mVertexList[vertexOf[p0]];
        const Point3F& v1 = cf->mVertexList[vertexOf[prev]];
        const Point3F& v2 = cf->mVertexList[vertexOf[p]];
        Point3F normal = mCross(v0 - v1, v2 - v1);
        if (normal.x == 0 && normal.y == 0 && normal.z == 0)
          normal.set(0, 0, 1);
        else
          normal.normalize();
        cf->mFaceList.push_back(
            {normal, {S32(vertexOf[p0]), S32(vertexOf[prev]), S32(vertexOf[p])}});
      }
      prev = p;
    }
  }
}

void InteriorConvex::getPolyList(AbstractPolyList* list) {
  if (mObject) {
    list->setTransform(&getTransform(), getScale());
  } else {
    // The list receives the matrix by address, so a static one stays valid after this call.
    static const MatrixF identity(true);
    list->setTransform(&identity, Point3F(1, 1, 1));
  }
  list->setObject(mObject);
  const HullView h(*pInterior, hullId);
  if (!h.hull)
    return;
  ByteCursor in{*h.polyStrings, h.hull->polyListStringStart};
  const U32 planeStart = h.hull->polyListPlaneStart, pointStart = h.hull->polyListPointStart;

  const U32 planeCount = in.u8();
  if (!in.ok || planeCount == 0 || planeStart + planeCount > h.polyPlanes->size())
    return;
  U8 planeMasks[256];
  for (U32 k = 0; k < planeCount; k++)
    planeMasks[k] = in.u8();
  if (!in.ok)
    return;
  U32 basePlane = 0;
  U8 interest = 0;
  for (U32 k = 0; k < planeCount; k++) {
    // Each plane the list is interested in adds its mask bits to interest. With masks 1, 2 and 4
    // and interest in the first and third, interest is 5: a surface of mask 2 is left out, one of
    // mask 6 is kept. Later code names plane k as basePlane + k, so the list must number these
    // planes in sequence.
    const U32 index = list->addPlane(h.plane((*h.polyPlanes)[planeStart + k]));
    if (k == 0)
      basePlane = index;
    if (list->isInterestedInPlane(basePlane + k))
      interest |= planeMasks[k];
  }

  const U32 pointCount = in.u16();
  if (!in.ok || pointStart + pointCount > h.polyPoints->size())
    return;
  FrameTemp<U32> pointIndex(pointCount ? pointCount : 1);
  const U32 maskStart = in.at;
  // The masks are stepped over and checked as one block, so the loop below can index them without
  // the cursor.
  in.at += pointCount;
  if (in.at > h.polyStrings->size())
    return;
  auto addPoint = [&](U32 i) {
    pointIndex[i] = list->addPoint((*h.points)[(*h.polyPoints)[pointStart + i]].point);
  };
  for (U32 i = 0; i < pointCount; i++) {
    pointIndex[i] = 0xFFFFFFFFu;
    if ((*h.polyStrings)[maskStart + i] & interest)
      addPoint(i);
  }

  const U32 surfaceCount = in.u8();
  for (U32 s = 0; s < surfaceCount && in.ok; s++) {
    const U32 count = in.u8();
    const U8 mask = in.u8();
    const U32 k = in.u8();
    // k numbers a plane within this hull, so it is bounded by planeCount before it indexes
    // polyPlanes.
    if (!in.ok || k >= planeCount)
      return;
    const bool wanted = (mask & interest) != 0;
    if (wanted)
      list->begin(0, (*h.polyPlanes)[planeStart + k]);
    for (U32 v = 0; v < count; v++) {
      // The points of an unwanted surface are still read, or the cursor would not reach the next
      // surface.
      const U32 p = in.u16();
      if (!in.ok || p >= pointCount) {
        // A polygon already begun is closed before leaving, so begin and end stay paired.
        if (wanted)
          list->end();
        return;
      }
      if (!wanted)
        continue;
      // A point the masks left out (inconsistent data) is added when a surface needs it.
      if (pointIndex[p] == 0xFFFFFFFFu)
        addPoint(p);
      list->vertex(pointIndex[p] & 0xFFFF);
    }
    if (wanted) {
      list->plane(basePlane + k);
      list->end();
    }
  }
}
