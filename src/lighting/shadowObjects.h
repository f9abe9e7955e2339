// qvShadowObjects: what the light maps' shadow rays are tested against.
//
// qvObjects is the list of objects that may shadow a light map (static geometry with collision
// on), refilled by qvGetObjects for each interior being lit. The static-mesh cache holds, for
// every interior static mesh a shadow ray has met during the relight, its opaque strip
// triangles prepared in double precision and stored by box in a BVPT; the record is built on
// the first ray against the mesh and lives until qvClearStaticMeshBVPTData, which the relight
// calls at its start and its end. The cache is keyed by every bit of the mesh's address.
//
// Triangles follow the strip's flip rule: a strip whose first triangle's geometric normal is
// opposite to the average of its first three vertex normals has its triangles' windings
// reversed, so every stored plane faces where the mesh's normals do; a ray counts only
// triangles it sees from the front (plane normal . direction < 0). Degenerate triangles are
// stored too (the tree's bounded descent keeps them finite) and never hit. Main thread only.
#ifndef KALVO_LIGHTING_SHADOWOBJECTS_H
#define KALVO_LIGHTING_SHADOWOBJECTS_H

#include "lighting/bvpt.h"
#include "lighting/hashMultimap.h"
#include "math/mMatrix.h"

class SceneObject;
class StrukonSimpleMesh;

class qvShadowObjects {
public:
  struct qvStaticMeshTri {
    Point3D p0, p1, p2;
    PlaneF plane;  // normal normalize((p0 - p1) x (p2 - p1)), (0, 0, 1) when degenerate
    Box3F box;
  };

  struct qvObjectInfo {
    MatrixF meshToLocal;  // inverse of the mesh's own transform
    BVPT<qvStaticMeshTri*> tree;
    Vector<qvStaticMeshTri> tris;  // sized once; the tree points into it
  };

  typedef hash_multimap<U64, qvObjectInfo*> MeshMap;

  static VectorPtr<SceneObject*> qvObjects;
  static Vector<qvObjectInfo*> qvObjectInfoStorage;
  static MeshMap qvStaticMeshBVPTMap;

  // Empties qvObjects, then appends every object of obj's container (in the container's object
  // order) with the static-geometry type bit whose collision is enabled.
  static void qvGetObjects(SceneObject* obj);
  // Whether start -> end (in the interior instance's object space) meets a front-facing opaque
  // triangle of the mesh; builds the mesh's record on the first call.
  static bool qvCastRayStaticMesh(Point3F start, Point3F end, StrukonSimpleMesh* mesh);
  static void qvClearStaticMeshBVPTData();
  // A container search callback: appends obj to the Vector<SceneObject*> at `list`.
  static void qvObjectCallback(SceneObject* obj, void* list);

  // The record of a mesh, built when missing (also what the cast uses).
  static qvObjectInfo* qvGetStaticMeshInfo(StrukonSimpleMesh* mesh);
};

#endif
