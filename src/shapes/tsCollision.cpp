// Shape collision queries: a shape instance's poly lists, ray casts, convex features, support
// points and bounds for one detail level, walking the mesh objects of the detail's sub-shape in
// the current pose and forwarding to the mesh at the detail's object detail in node space.
//
// Node transforms come from the table setStatics installs (ObjectInstance::smTransforms). They
// change only between objects on different nodes, so each walk keeps the transform in force
// and recomputes what depends on it only when the next object's differs; an object without a
// node keeps the one in force (the identity for the first).
#include <string.h>

#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"

namespace {

// Objects below this visibility take no part in poly lists, rays, features or support.
constexpr F32 kMinCollisionVisibility = 0.01f;

// The object range of detail dl's sub-shape; false for a detail outside the shape. A billboard
// detail (negative sub-shape) has an empty range.
bool detailObjects(const TSShape* shape, S32 dl, S32* od, U32* start, U32* end) {
  if (!shape || dl < 0 || U32(dl) >= shape->details.size())
    return false;
  const TSShape::Detail& detail = shape->details[U32(dl)];
  *od = detail.objectDetail;
  *start = *end = 0;
  if (detail.subShape >= 0 && U32(detail.subShape) < shape->subShapeFirstObject.size()) {
    *start = U32(shape->subShapeFirstObject[U32(detail.subShape)]);
    *end = *start + U32(shape->subShapeNumObjects[U32(detail.subShape)]);
  }
  return true;
}

// Whether the object has a mesh slot at od (the shape object's mesh count).
bool hasSlot(const TSShapeInstance::MeshObjectInstance& mo, S32 od) {
  return od >= 0 && mo.object && od < mo.object->numMeshes;
}

// The node transform in force over one walk (the identity until an object with a node comes),
// with its inverse when the walk needs it.
struct NodeTransform {
  const MatrixF* inForce = nullptr;
  MatrixF transform = MatrixF(true);
  MatrixF inverse = MatrixF(true);
  bool withInverse;
  explicit NodeTransform(bool wantInverse) : withInverse(wantInverse) {}
  // Takes t when it is not null and differs from the one in force; true when it did.
  bool update(const MatrixF* t) {
    if (!t || t == inForce || (inForce && memcmp(t->m, inForce->m, sizeof(t->m)) == 0))
      return false;
    inForce = t;
    transform = *t;
    if (withInverse) {
      inverse = *t;
      inverse.inverse();
    }
    return true;
  }
};

}  // namespace

// ---- object level ----------------------------------------------------------------------------

bool TSShapeInstance::MeshObjectInstance::buildPolyList(S32 od, AbstractPolyList* polyList,
                                                        U32& surfaceKey) {
  if (visible <= kMinCollisionVisibility || od < 0 || U32(od) >= meshList.size())
    return false;
  TSMesh* mesh = meshList[U32(od)].mesh;
  if (!mesh)
    return false;
  return mesh->buildPolyList(&meshList[U32(od)], frame, polyList, surfaceKey);
}

bool TSShapeInstance::MeshObjectInstance::getFeatures(S32 od, const MatrixF& mat,
                                                      const Point3F& n, ConvexFeature* cf,
                                                      U32& surfaceKey) {
  TSMesh* mesh = getMesh(od);
  if (!mesh || visible <= kMinCollisionVisibility)
    return false;
  mesh->getFeatures(frame, mat, n, cf, surfaceKey);
  return true;
}

void TSShapeInstance::MeshObjectInstance::support(S32 od, const Point3F& v, F32* currMaxDP,
                                                  Point3F* currSupport) {
  TSMesh* mesh = getMesh(od);
  if (mesh && visible > kMinCollisionVisibility)
    mesh->support(frame, v, currMaxDP, currSupport);
}

bool TSShapeInstance::MeshObjectInstance::castRay(S32 od, const Point3F& start,
                                                  const Point3F& end, RayInfo* rayInfo) {
  TSMesh* mesh = getMesh(od);
  if (!mesh || visible <= kMinCollisionVisibility)
    return false;
  return mesh->castRay(frame, start, end, rayInfo);
}

// ---- instance level --------------------------------------------------------------------------

bool TSShapeInstance::buildPolyList(AbstractPolyList* polyList, S32 dl) {
  S32 od;
  U32 start, end;
  if (!detailObjects(mShape, dl, &od, &start, &end))
    return false;
  setStatics(dl, 0.0f, nullptr);
  if (start == end) {
    clearStatics();
    return false;
  }
  MatrixF saved;
  Point3F savedScale;
  polyList->getTransform(&saved, &savedScale);
  // saved x diag(scale): the list's scale is folded into the matrix, the nodes' transforms
  // follow it, and the list is then told scale (1, 1, 1).
  MatrixF scaled = saved;
  for (int r = 0; r < 4; r++) {
    scaled.m[4 * r + 0] *= savedScale.x;
    scaled.m[4 * r + 1] *= savedScale.y;
    scaled.m[4 * r + 2] *= savedScale.z;
  }
  const Point3F one(1, 1, 1);
  NodeTransform node(false);
  U32 surfaceKey = 0;
  bool any = false;
  for (U32 i = start; i < end; i++) {
    MeshObjectInstance& mo = mMeshObjects[i];
    if (node.update(mo.getTransform())) {
      MatrixF m = scaled;
      m.mul(node.transform);
      polyList->setTransform(&m, one);
    }
    if (hasSlot(mo, od))
      any |= mo.buildPolyList(od, polyList, surfaceKey);
  }
  polyList->setTransform(&saved, savedScale);
  clearStatics();
  return any;
}

bool TSShapeInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info, S32 dl) {
  S32 od;
  U32 first, last;
  if (!detailObjects(mShape, dl, &od, &first, &last))
    return false;
  setStatics(dl, 0.0f, nullptr);
  F32 closest = 1.0f;
  bool found = false;
  RayInfo best;
  MatrixF bestTransform(true);
  NodeTransform node(true);
  Point3F localStart = start, localEnd = end;
  for (U32 i = first; i < last; i++) {
    MeshObjectInstance& mo = mMeshObjects[i];
    if (!hasSlot(mo, od))
      continue;
    if (node.update(mo.getTransform())) {
      node.inverse.mulP(start, &localStart);
      node.inverse.mulP(end, &localEnd);
    }
    if (!info) {
      if (mo.castRay(od, localStart, localEnd, nullptr)) {
        clearStatics();
        return true;
      }
      continue;
    }
    RayInfo local = *info;
    if (mo.castRay(od, localStart, localEnd, &local) && local.t <= closest) {
      closest = local.t;
      best = local;
      bestTransform = node.transform;
      found = true;
    }
  }
  if (found) {
    *info = best;
    bestTransform.mulV(best.normal, &info->normal);
    info->point = start + (end - start) * info->t;
  }
  clearStatics();
  return found;
}

bool TSShapeInstance::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf,
                                  S32 dl) {
  S32 od;
  U32 first, last;
  if (!detailObjects(mShape, dl, &od, &first, &last))
    return false;
  setStatics(dl, 0.0f, nullptr);
  U32 surfaceKey = 0;
  NodeTransform node(false);
  MatrixF m = mat;
  bool any = false;
  for (U32 i = first; i < last; i++) {
    MeshObjectInstance& mo = mMeshObjects[i];
    if (node.update(mo.getTransform()))
      m.mul(mat, node.transform);
    if (hasSlot(mo, od))
      any |= mo.getFeatures(od, m, n, cf, surfaceKey);
  }
  clearStatics();
  return any;
}

Point3F TSShapeInstance::support(const Point3F& v, S32 dl) {
  S32 od;
  U32 first, last;
  if (!detailObjects(mShape, dl, &od, &first, &last))
    return Point3F(0, 0, 0);
  setStatics(dl, 0.0f, nullptr);
  // Dot products are compared in the query's space: a node's local dot plus v . its
  // translation (exact for the rigid node transforms of a pose).
  F32 bestDot = -1e9f;
  Point3F bestPoint(0, 0, 0);
  MatrixF bestTransform(true);
  NodeTransform node(true);
  Point3F localV = v;
  F32 offset = 0.0f;
  for (U32 i = first; i < last; i++) {
    MeshObjectInstance& mo = mMeshObjects[i];
    if (!mo.getMesh(od) || mo.visible <= kMinCollisionVisibility)
      continue;
    if (node.update(mo.getTransform())) {
      node.inverse.mulV(v, &localV);
      offset = mDot(v, node.transform.getPosition());
    }
    // The mesh writes only when it finds a strictly greater dot, so a changed value is a find.
    const F32 before = bestDot - offset;
    F32 localBest = before;
    Point3F point;
    mo.support(od, localV, &localBest, &point);
    if (localBest != before) {
      bestDot = localBest + offset;
      bestPoint = point;
      bestTransform = node.transform;
    }
  }
  clearStatics();
  if (bestDot == -1e9f)
    return Point3F(0, 0, 0);
  Point3F out;
  bestTransform.mulP(bestPoint, &out);
  return out;
}

void TSShapeInstance::computeBounds(S32 dl, Box3F& bounds) {
  S32 od;
  U32 first, last;
  if (!detailObjects(mShape, dl, &od, &first, &last))
    return;
  setStatics(dl, 0.0f, nullptr);
  bounds.min.set(1e31f, 1e31f, 1e31f);
  bounds.max.set(-1e31f, -1e31f, -1e31f);
  NodeTransform node(false);
  for (U32 i = first; i < last; i++) {
    MeshObjectInstance& mo = mMeshObjects[i];
    TSMesh* mesh = mo.getMesh(od);
    if (!mesh)
      continue;
    node.update(mo.getTransform());
    Box3F box;
    mesh->computeBounds(node.transform, box, 0, nullptr, nullptr);
    bounds.min.setMin(box.min);
    bounds.max.setMax(box.max);
  }
  clearStatics();
}
