// The light maps' occluder list and static-mesh triangle cache (shadowObjects.h).
#include "lighting/shadowObjects.h"

#include "collision/collision.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightManager.h"
#include "lighting/lightingCaches.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

// Tells whether a shadow ray is blocked by a static mesh, and gathers the scene objects that can
// cast shadows. The first ray against a mesh builds its record, unrolling the opaque strips into
// triangles stored in a tree; each ray is then taken into mesh space, checked against the bounds
// and tested on the triangles the tree returns. The records are shared static state keyed by mesh
// address, so they have to be cleared before a mesh changes or is freed.
VectorPtr<SceneObject*> qvShadowObjects::qvObjects;
Vector<qvShadowObjects::qvObjectInfo*> qvShadowObjects::qvObjectInfoStorage;
qvShadowObjects::MeshMap qvShadowObjects::qvStaticMeshBVPTMap;

namespace {

inline Point3D meshPoint3D(const Point3F& p) { return Point3D(p.x, p.y, p.z); }

// The axis that most triangles straddle at the mesh centre, when more than half do; else none.
// Splitting along it would keep most triangles at the root anyway.
axisType meshExcludedAxis(const Vector<qvShadowObjects::qvStaticMeshTri>& tris,
                         const Box3F& bounds) {
  Point3F centre;
  bounds.getCenter(&centre);
  U32 counts[3] = {0, 0, 0};
  for (const qvShadowObjects::qvStaticMeshTri& tri : tris)
    for (S32 k = 0; k < 3; k++)
      if ((tri.box.min[k] - centre[k] > 0.0f) != (tri.box.max[k] - centre[k] > 0.0f))
        counts[k]++;
  axisType excluded = AxisNone;
  // The majority is strict and a tie goes to the lower axis: of 10 triangles, 6 straddling x give
  // 12 > 10 and exclude x, while 5 give 10 > 10 and exclude nothing.
  U32 best = 0;
  for (S32 k = 0; k < 3; k++)
    if (counts[k] > best && 2 * U64(counts[k]) > U64(tris.size())) {
      best = counts[k];
      excluded = axisType(k);
    }
  return excluded;
}

void meshTriangles(const StrukonSimpleMesh& mesh, Vector<qvShadowObjects::qvStaticMeshTri>& tris) {
  const U32 vertCount = mesh.verts.size();
  const U32 normCount = mesh.norms.size();
  // An upper bound, since a strip of n vertices gives n - 2 triangles.
  U32 total = 0;
  for (const StrukonSimpleMesh::primitive& prim : mesh.primitives)
    if (!prim.alpha)
      total += prim.count;
  tris.reserve(total);

  for (const StrukonSimpleMesh::primitive& prim : mesh.primitives) {
    // A strip outside the arrays (a mesh not made by the reader) is skipped whole.
    if (prim.alpha || prim.count < 3 || U64(prim.start) + prim.count > vertCount)
      continue;
    const U32 s = prim.start;
    const Point3F* v = mesh.verts.address();
    // Stays zero when the mesh has too few normals; the dot product below is then not negative and
    // the strip keeps its winding.
    Point3F n(0, 0, 0);
    if (U64(s) + 3 <= normCount)
      n = (mesh.norms[s] + mesh.norms[s + 1] + mesh.norms[s + 2]) * 0.3333f;
    Point3F geometric = mCross(v[s] - v[s + 1], v[s + 2] - v[s + 1]);
    geometric.normalize();
    const bool flip = mDot(geometric, n) < 0.0f;
    for (U32 k = 2; k < prim.count; k++) {
      const U32 i = s + k;
      // Every second triangle of a strip winds the other way, so its first two corners are
      // swapped: vertices 0 to 3 give (0, 1, 2) and (2, 1, 3), or (1, 0, 2) and (1, 2, 3) when
      // flipped.
      const bool odd = (k & 1) != 0;
      const bool swap = odd != flip;  // (odd and not flip) or (even and flip)
      const Point3F& a = swap ? v[i - 1] : v[i - 2];
      const Point3F& b = swap ? v[i - 2] : v[i - 1];
      const Point3F& c = v[i];
      qvShadowObjects::qvStaticMeshTri tri;
      tri.p0 = meshPoint3D(a);
      tri.p1 = meshPoint3D(b);
      tri.p2 = meshPoint3D(c);
      tri.plane.set(a, b, c);
      tri.box = Box3F(a, b);
      tri.box.min.setMin(c);
      tri.box.max.setMax(c);
      tris.push_back(tri);
    }
  }
}

}  // namespace

void qvShadowObjects::qvObjectCallback(SceneObject* obj, void* list) {
  static_cast<Vector<SceneObject*>*>(list)->push_back(obj);
}

void qvShadowObjects::qvGetObjects(SceneObject* obj) {
  qvObjects.clear();
  // Without an object or a container the list stays empty; obj itself is listed too when it passes
  // the test.
  Container* container = obj ? obj->getContainer() : nullptr;
  if (!container)
    return;
  for (const Container::Link* link = container->getStart()->next; link != container->getEnd();
       link = link->next) {
    SceneObject* candidate = static_cast<SceneObject*>(const_cast<Container::Link*>(link));
    if ((candidate->getTypeMask() & LightManager::StaticGeometryMask) &&
        candidate->isCollisionEnabled())
      qvObjects.push_back(candidate);
  }
}

qvShadowObjects::qvObjectInfo* qvShadowObjects::qvGetStaticMeshInfo(StrukonSimpleMesh* mesh) {
  MeshMap* entry = qvStaticMeshBVPTMap.find(U64(reinterpret_cast<uintptr_t>(mesh)));
  // A null value marks a mesh that has no record yet.
  if (entry->value)
    return entry->value;
  qvObjectInfo* info = new qvObjectInfo;
  qvObjectInfoStorage.push_back(info);
  entry->value = info;
  info->meshToLocal = mesh->transform;
  info->meshToLocal.inverse();
  // The triangles must be complete before the tree takes their addresses below; a later push_back
  // could move them and leave the tree with dangling pointers.
  meshTriangles(*mesh, info->tris);
  info->tree.init(mesh->bounds, meshExcludedAxis(info->tris, mesh->bounds));
  for (qvStaticMeshTri& tri : info->tris)
    info->tree.storeObject(tri.box, &tri);
  return info;
}

bool qvShadowObjects::qvCastRayStaticMesh(Point3F start, Point3F end, StrukonSimpleMesh* mesh) {
  static U32 lastlistsize = 100;
  static Vector<qvStaticMeshTri*> candidates;

  qvStatistics::qvStaticMeshCastRayCount++;
  if (!mesh)
    return false;
  qvObjectInfo* info = qvGetStaticMeshInfo(mesh);
  // A mesh flattened to zero on some axis has no finite object space.
  if (mesh->scale.x == 0.0f || mesh->scale.y == 0.0f || mesh->scale.z == 0.0f)
    return false;
  // The inverse undoes only the mesh's transform; the scale is divided out after it, in that
  // order.
  info->meshToLocal.mulP(start);
  info->meshToLocal.mulP(end);
  start.convolveInverse(mesh->scale);
  end.convolveInverse(mesh->scale);
  if (!mesh->bounds.collideLine(start, end))
    return false;

  // The static list keeps its memory from ray to ray, so the function can't be re-entered.
  candidates.clear();
  candidates.reserve(lastlistsize);
  info->tree.collectObjectsClipped(start, end, candidates);
  if (candidates.size() > lastlistsize)
    lastlistsize = candidates.size();
  qvStatistics::qvStaticMeshBVPTPotentialOccluderCount += candidates.size();

  const Point3D origin = meshPoint3D(start);
  const Point3D dir = meshPoint3D(end) - origin;
  for (const qvStaticMeshTri* tri : candidates) {
    // For a normal of (0, 0, 1), a ray going down 5 gives -5 and is tested; one going up or
    // parallel is skipped.
    if (tri->plane.x * dir.x + tri->plane.y * dir.y + tri->plane.z * dir.z >= 0.0)
      continue;  // seen from behind
    qvStatistics::qvStaticMeshSurfaceOccluderCount++;
    if (castRayTriangle(origin, dir, tri->p0, tri->p1, tri->p2))
      return true;
  }
  return false;
}

void qvShadowObjects::qvClearStaticMeshBVPTData() {
  for (qvObjectInfo* info : qvObjectInfoStorage)
    delete info;
  qvObjectInfoStorage.clear();
  qvObjectInfoStorage.compact();
  qvStaticMeshBVPTMap.clear();
  // The map is itself an entry, as find returns its own type, so its value is reset too and keeps
  // no pointer to a deleted record.
  qvStaticMeshBVPTMap.value = nullptr;
}
