// Box convexes (boxConvex.h).
#include "collision/boxConvex.h"

#include "collision/abstractPolyList.h"
#include "scene/sceneObject.h"

// Describes a box to the collision code in three ways: its farthest corner along a direction, the
// corner, edge or face that meets a direction, and its whole surface as polygons. The features and
// polygons build on getVertex, whose corner numbers fill both constant tables. getFeatures picks
// the same corner as support, tests its neighbours against the support plane and leaves edges and
// faces to the emit methods. OrthoBoxConvex replaces only the matrix, so getPolyList then places
// the box without the object's rotation.
const BoxConvex::Facet BoxConvex::sFace[6] = {
    {{0, 4, 5, 1}, 1, true},   // minimum y
    {{0, 2, 6, 4}, 0, true},   // minimum x
    {{3, 7, 6, 2}, 1, false},  // maximum y
    {{3, 1, 5, 7}, 0, false},  // maximum x
    {{0, 1, 3, 2}, 2, true},   // minimum z
    {{4, 6, 7, 5}, 2, false},  // maximum z
};

// Neighbours stand in ascending corner order and the face columns follow it: corner 2 lists 0
// (across y) before 3 (across x), and its ab is face 4, which holds 2, 0 and 3. Reordering
// neighbours means reordering the faces with them.
const BoxConvex::Corner BoxConvex::sCorner[8] = {
    {1, 2, 4, 4, 0, 1}, {0, 3, 5, 4, 0, 3}, {0, 3, 6, 4, 1, 2}, {1, 2, 7, 4, 3, 2},
    {0, 5, 6, 0, 1, 5}, {1, 4, 7, 0, 3, 5}, {2, 4, 7, 1, 2, 5}, {3, 5, 6, 3, 2, 5},
};

namespace {

inline Point3F mulP(const MatrixF& mat, const Point3F& p) {
  Point3F out;
  mat.mulP(p, &out);
  return out;
}

}  // namespace

bool isOnPlane(const Point3F& p, const PlaneF& plane) {
  // This is a true distance only while the plane's normal has unit length.
  const F32 dist = mDot(plane, p) + plane.d;
  return dist < 0.1f && dist > -0.1f;
}

Point3F BoxConvex::getVertex(S32 v) const {
  Point3F p;
  p.x = mCenter.x + ((v & 1) ? mSize.x : -mSize.x);
  p.y = mCenter.y + ((v & 2) ? mSize.y : -mSize.y);
  p.z = mCenter.z + ((v & 4) ? mSize.z : -mSize.z);
  return p;
}

Point3F BoxConvex::support(const Point3F& v) const {
  Point3F p = mCenter;
  p.x += v.x >= 0.0f ? mSize.x : -mSize.x;
  p.y += v.y >= 0.0f ? mSize.y : -mSize.y;
  p.z += v.z >= 0.0f ? mSize.z : -mSize.z;
  return p;
}

void BoxConvex::emitEdge(S32 v1, S32 v2, const MatrixF& mat, ConvexFeature* cf) {
  const S32 vc = S32(cf->mVertexList.size());
  cf->mVertexList.push_back(mulP(mat, getVertex(v1)));
  cf->mVertexList.push_back(mulP(mat, getVertex(v2)));
  ConvexFeature::Edge edge;
  edge.vertex[0] = vc;
  edge.vertex[1] = vc + 1;
  cf->mEdgeList.push_back(edge);
}

void BoxConvex::emitFace(S32 fi, const MatrixF& mat, ConvexFeature* cf) {
  const Facet& f = sFace[fi];
  const S32 vc = S32(cf->mVertexList.size());
  for (S32 i = 0; i < 4; i++)
    cf->mVertexList.push_back(mulP(mat, getVertex(f.vertex[i])));
  for (S32 i = 0; i < 4; i++) {
    ConvexFeature::Edge edge;
    edge.vertex[0] = vc + i;
    edge.vertex[1] = vc + (i + 1) % 4;
    cf->mEdgeList.push_back(edge);
  }
  // The face normal is the matrix column of the face's axis: it carries the convex's scale and
  // is not normalised.
  Point3F normal;
  mat.getColumn(f.axis, &normal);
  if (f.flip)
    normal = -normal;
  ConvexFeature::Face face;
  face.normal = normal;
  face.vertex[0] = vc;
  face.vertex[1] = vc + 1;
  face.vertex[2] = vc + 2;
  cf->mFaceList.push_back(face);
  // The second triangle starts from corner 0 again: the quad splits into (0, 1, 2) and (0, 2, 3)
  // under one normal.
  face.vertex[1] = vc + 2;
  face.vertex[2] = vc + 3;
  cf->mFaceList.push_back(face);
}

void BoxConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) {
  cf->material = 0;
  cf->object = mObject;

  S32 v = 0;
  v += n.x >= 0.0f ? 1 : 0;
  v += n.y >= 0.0f ? 2 : 0;
  v += n.z >= 0.0f ? 4 : 0;
  const Point3F p = getVertex(v);

  // The support plane through the corner. A zero direction has no plane; it is taken as +z, as
  // the vector normalisation makes it, so the plane never carries a NaN.
  Point3F normal = n;
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f)
    normal.set(0, 0, 1);
  const PlaneF plane(p, normal);

  const Corner& c = sCorner[v];
  // Each bit marks a neighbour that shares the support plane. For half extents (1, 1, 1) and n =
  // (0, 0, 1) the corner is 7; neighbour 3 lies 2 below the plane while 5 and 6 lie on it, so the
  // mask is 6 and face 5, maximum z, is emitted.
  S32 mask = 0;
  mask |= isOnPlane(getVertex(c.a), plane) ? 1 : 0;
  mask |= isOnPlane(getVertex(c.b), plane) ? 2 : 0;
  mask |= isOnPlane(getVertex(c.c), plane) ? 4 : 0;

  switch (mask) {
    case 0:
      cf->mVertexList.push_back(mulP(mat, p));
      break;
    case 1:
      emitEdge(v, c.a, mat, cf);
      break;
    case 2:
      emitEdge(v, c.b, mat, cf);
      break;
    case 4:
      emitEdge(v, c.c, mat, cf);
      break;
    case 3:
      emitFace(c.ab, mat, cf);
      break;
    case 5:
      emitFace(c.ac, mat, cf);
      break;
    case 6:
      emitFace(c.bc, mat, cf);
      break;
    default:
      // All three neighbours on the plane: a box too small to say which feature faces n.
      break;
  }
}

void BoxConvex::getPolyList(AbstractPolyList* list) {
  // The transform goes in before the points because a list may convert each point as it arrives.
  list->setTransform(&getTransform(), getScale());
  list->setObject(mObject);

  const U32 base = list->addPoint(getVertex(0));
  for (S32 i = 1; i < 8; i++)
    list->addPoint(getVertex(i));

  for (S32 i = 0; i < 6; i++) {
    const S32* v = sFace[i].vertex;
    list->begin(0, U32(i));
    for (S32 j = 0; j < 4; j++)
      list->vertex(base + U32(v[j]));
    list->plane(base + U32(v[0]), base + U32(v[1]), base + U32(v[2]));
    list->end();
  }
}

const MatrixF& OrthoBoxConvex::getTransform() const {
  const MatrixF& mat = mObject->getTransform();
  // Only the translation entries are written, so the rotation stays the identity set at
  // construction. The caller gets a reference to the cache, whose contents follow the object at
  // the next call.
  mOrthoMatrixCache.m[3] = mat.m[3];
  mOrthoMatrixCache.m[7] = mat.m[7];
  mOrthoMatrixCache.m[11] = mat.m[11];
  return mOrthoMatrixCache;
}
