// Convex-hull accelerators: per detail level, the welded vertices of the detail's meshes and,
// per vertex, its local feature (neighbouring vertices, edges and faces) precomputed as a byte
// string, so that a convex's support and feature queries reduce to a vertex scan and the copy
// of one string. Also the shape's request to build every mesh's hull planes.
//
// Building is quadratic (every vertex tests every face) and runs once per shape and detail, when
// the shaped objects prepare their shape.
#include "collision/convex.h"
#include "platform/consoleLink.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"

namespace {

// Faces whose normals dot above this join each other's vertex features (about 2.6 degrees).
constexpr F32 kCoplanarDot = 0.999f;
// One byte per index and count of a feature string.
constexpr U32 kMaxHullIndices = 256;
constexpr U32 kMaxFeatureCount = 255;

}  // namespace

TSShape::ConvexHullAccelerator::~ConvexHullAccelerator() {
  delete[] vertices;
  delete[] faceNormals;
  if (featureStrings)
    for (S32 i = 0; i < vertexCount; i++)
      delete[] featureStrings[i];
  delete[] featureStrings;
}

void TSShape::resetAccelerators(U32 slots) {
  for (U32 i = 0; i < hullAccelerators.size(); i++)
    delete hullAccelerators[i];
  hullAccelerators.setSize(slots);
  hullAcceleratorRefused.setSize(slots);
  for (U32 i = 0; i < slots; i++) {
    hullAccelerators[i] = nullptr;
    hullAcceleratorRefused[i] = 0;
  }
}

TSShape::ConvexHullAccelerator* TSShape::getAccelerator(S32 dl) {
  if (dl < 0 || U32(dl) >= details.size() || U32(dl) >= hullAccelerators.size())
    return nullptr;
  if (!hullAccelerators[U32(dl)])
    computeAccelerator(dl);
  return hullAccelerators[U32(dl)];
}

bool TSShape::buildConvexHull(S32 dl) const {
  if (dl < 0 || U32(dl) >= details.size())
    return false;
  const Detail& detail = details[U32(dl)];
  if (detail.subShape < 0)
    return true;
  const S32 od = detail.objectDetail;
  const S32 start = subShapeFirstObject[U32(detail.subShape)];
  const S32 end = start + subShapeNumObjects[U32(detail.subShape)];
  bool ok = true;
  for (S32 o = start; o < end; o++) {
    const Object& obj = objects[U32(o)];
    if (od >= 0 && od < obj.numMeshes)
      if (TSMesh* mesh = meshes[U32(obj.startMeshIndex + od)])
        ok &= mesh->buildConvexHull();
  }
  return ok;
}

void TSShape::computeAccelerator(S32 dl) {
  if (dl < 0 || U32(dl) >= details.size() || U32(dl) >= hullAccelerators.size() ||
      hullAccelerators[U32(dl)] || hullAcceleratorRefused[U32(dl)])
    return;
  // Refused once: the detail is not tried again, so the message comes once.
  auto refuse = [&](const char* why) {
    hullAcceleratorRefused[U32(dl)] = 1;
    const ResourceObject* res = sourceResource;
    const char* path = res && res->path ? res->path : "";
    const char* name = res && res->name ? res->name : "(no file)";
    Con::errorf("TSShape::computeAccelerator: %s%s%s detail %d: %s, no convex hull accelerator",
                path, *path ? "/" : "", name, dl, why);
  };

  // 1. The frame-0 features of every mesh of the detail, in mesh space.
  ConvexFeature cf;
  MatrixF identity(true);
  const Point3F up(0, 0, 1);
  U32 surfaceKey = 0;
  const Detail& detail = details[U32(dl)];
  if (detail.subShape >= 0) {
    const S32 od = detail.objectDetail;
    const S32 start = subShapeFirstObject[U32(detail.subShape)];
    const S32 end = start + subShapeNumObjects[U32(detail.subShape)];
    for (S32 o = start; o < end; o++) {
      const Object& obj = objects[U32(o)];
      if (od >= 0 && obj.numMeshes > od)
        if (TSMesh* mesh = meshes[U32(obj.startMeshIndex + od)])
          mesh->getFeatures(0, identity, up, &cf, surfaceKey);
    }
  }
  const U32 numFaces = cf.mFaceList.size();
  if (numFaces > kMaxHullIndices) {
    refuse("more than 256 faces");
    return;
  }

  // 2. Weld: vertices no face uses are dropped; exactly equal points become one.
  const U32 numFeatureVerts = cf.mVertexList.size();
  Vector<U8> used;
  used.setSize(numFeatureVerts);
  for (U32 i = 0; i < numFeatureVerts; i++)
    used[i] = 0;
  for (U32 f = 0; f < numFaces; f++)
    for (S32 k = 0; k < 3; k++)
      used[U32(cf.mFaceList[f].vertex[k])] = 1;
  Vector<S32> remap;
  remap.setSize(numFeatureVerts);
  Vector<Point3F> welded;
  for (U32 i = 0; i < numFeatureVerts; i++) {
    remap[i] = -1;
    if (!used[i])
      continue;
    const Point3F& p = cf.mVertexList[i];
    for (U32 l = 0; l < welded.size(); l++)
      if (welded[l].x == p.x && welded[l].y == p.y && welded[l].z == p.z) {
        remap[i] = S32(l);
        break;
      }
    if (remap[i] < 0) {
      if (welded.size() == kMaxHullIndices) {
        refuse("more than 256 hull vertices");
        return;
      }
      remap[i] = S32(welded.size());
      welded.push_back(p);
    }
  }
  // Faces over welded indices.
  Vector<U8> faceVerts;  // three welded indices a face (all below 256)
  faceVerts.setSize(numFaces * 3);
  for (U32 f = 0; f < numFaces; f++)
    for (U32 k = 0; k < 3; k++)
      faceVerts[3 * f + k] = U8(remap[U32(cf.mFaceList[f].vertex[k])]);

  // 3. Per vertex: its faces and their near-coplanar neighbours, their vertices and edges.
  const U32 numVerts = welded.size();
  Vector<U8*> strings;
  strings.setSize(numVerts);
  for (U32 u = 0; u < numVerts; u++)
    strings[u] = nullptr;
  auto freeStrings = [&] {
    for (U32 u = 0; u < numVerts; u++)
      delete[] strings[u];
  };
  Vector<U32> faces;
  Vector<U8> inList;
  inList.setSize(numFaces);
  Vector<U8> verts;
  Vector<U8> edges;  // pairs of welded indices, smaller first
  for (U32 u = 0; u < numVerts; u++) {
    faces.clear();
    for (U32 f = 0; f < numFaces; f++) {
      inList[f] = faceVerts[3 * f] == u || faceVerts[3 * f + 1] == u || faceVerts[3 * f + 2] == u;
      if (inList[f])
        faces.push_back(f);
    }
    for (U32 w = 0; w < numFaces; w++) {
      if (inList[w])
        continue;
      const Point3F& nw = cf.mFaceList[w].normal;
      for (U32 j = 0; j < faces.size(); j++)
        if (mDot(nw, cf.mFaceList[faces[j]].normal) > kCoplanarDot) {
          inList[w] = 1;
          faces.push_back(w);
          break;
        }
    }
    verts.clear();
    for (U32 j = 0; j < faces.size(); j++)
      for (U32 k = 0; k < 3; k++) {
        const U8 v = faceVerts[3 * faces[j] + k];
        bool seen = false;
        for (U32 i = 0; i < verts.size() && !seen; i++)
          seen = verts[i] == v;
        if (!seen)
          verts.push_back(v);
      }
    edges.clear();
    for (U32 j = 0; j < faces.size(); j++)
      for (U32 k = 0; k < 3; k++) {
        U8 a = faceVerts[3 * faces[j] + k], b = faceVerts[3 * faces[j] + (k + 1) % 3];
        if (a > b) {
          const U8 t = a;
          a = b;
          b = t;
        }
        bool seen = false;
        for (U32 i = 0; i + 1 < edges.size() && !seen; i += 2)
          seen = edges[i] == a && edges[i + 1] == b;
        if (!seen) {
          edges.push_back(a);
          edges.push_back(b);
        }
      }
    const U32 V = verts.size(), E = edges.size() / 2, F = faces.size();
    if (V > kMaxFeatureCount || E > kMaxFeatureCount || F > kMaxFeatureCount) {
      freeStrings();
      refuse("a vertex feature of more than 255 vertices, edges or faces");
      return;
    }
    // Positions within the vertex part (V <= 255, so they fit a byte).
    auto position = [&](U8 v) {
      for (U32 i = 0; i < V; i++)
        if (verts[i] == v)
          return U8(i);
      return U8(0);
    };
    U8* s = new U8[V + 2 * E + 4 * F + 3];
    U32 at = 0;
    s[at++] = U8(V);
    for (U32 i = 0; i < V; i++)
      s[at++] = verts[i];
    s[at++] = U8(E);
    for (U32 i = 0; i < E; i++) {
      s[at++] = position(edges[2 * i]);
      s[at++] = position(edges[2 * i + 1]);
    }
    s[at++] = U8(F);
    for (U32 j = 0; j < F; j++) {
      s[at++] = U8(faces[j]);
      for (U32 k = 0; k < 3; k++)
        s[at++] = position(faceVerts[3 * faces[j] + k]);
    }
    strings[u] = s;
  }

  // 4. The record.
  ConvexHullAccelerator* acc = new ConvexHullAccelerator;
  acc->vertexCount = S32(numVerts);
  acc->vertices = new Point3F[numVerts ? numVerts : 1];
  for (U32 i = 0; i < numVerts; i++)
    acc->vertices[i] = welded[i];
  acc->faceNormals = new Point3F[numFaces ? numFaces : 1];
  for (U32 f = 0; f < numFaces; f++)
    acc->faceNormals[f] = cf.mFaceList[f].normal;
  acc->featureStrings = new U8*[numVerts ? numVerts : 1];
  for (U32 i = 0; i < numVerts; i++)
    acc->featureStrings[i] = strings[i];
  hullAccelerators[U32(dl)] = acc;
}
