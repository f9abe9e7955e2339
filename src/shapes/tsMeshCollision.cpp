// Mesh collision geometry: what one vertex frame of a standard mesh hands to the collision
// system (poly lists, convex features, support points), its two ray casts (the exact triangles
// of every frame, or a convex hull of planes built on first use), and the mesh's own bounds.
//
// Triangles. A primitive whose type bits are 0 is a triangle list (count / 3 triangles in
// stored order); every other primitive is a strip unwound as (s0, s1, s2), (s2, s1, s3),
// (s2, s3, s4), ... Poly lists and features skip strip triangles with a repeated index; the ray
// casts and the hull walk them all (the degenerate ones give no plane and no hit anyway).
//
// Hull. hullNormals / hullConstants hold P = hullPlanesPerFrame planes a frame (frame f at
// f*P .. f*P + P - 1), outward unit normals: normal . p - constant > 0 is outside. Frames that
// yield fewer planes are padded with copies, so every frame has P. hullMaterials holds frame 0's
// material per plane.
#include <math.h>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/convex.h"
#include "core/frameAllocator.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "shapes/tsMesh.h"

namespace {

// Calls fn(i0, i1, i2, materialWord) for every triangle of the mesh's primitives (indices
// relative to the frame). With skipDegenerate, strip triangles with a repeated index are left
// out; triangle lists are always emitted as stored.
template <class Fn>
void forEachTriangle(const TSMesh& mesh, bool skipDegenerate, Fn&& fn) {
  const U16* indices = mesh.indexArray.address();
  const U32 numIndices = mesh.indexArray.size();
  for (U32 p = 0; p < mesh.drawPrims.size(); p++) {
    const TSDrawPrimitive& prim = mesh.drawPrims[p];
    const U32 first = U16(prim.firstIndex);
    U32 count = U16(prim.indexCount);
    // The reader keeps primitives inside the index array; a mesh built otherwise is cut there.
    if (first >= numIndices)
      continue;
    if (count > numIndices - first)
      count = numIndices - first;
    const U16* idx = indices + first;
    const U32 word = prim.materialWord;
    if ((word & TSDrawPrimitive::TypeMask) == TSDrawPrimitive::Triangles) {
      for (U32 k = 0; k + 2 < count; k += 3)
        fn(U32(idx[k]), U32(idx[k + 1]), U32(idx[k + 2]), word);
      continue;
    }
    forEachStripTriangle(idx, S32(count), skipDegenerate,
                         [&](U16 a, U16 b, U16 c) { fn(U32(a), U32(b), U32(c), word); });
  }
}

// Indices are below vertsInFrame (the reader checks them); this guards meshes built otherwise.
inline bool inFrame(const TSMesh& mesh, U32 i0, U32 i1, U32 i2) {
  const U32 F = U32(mesh.vertsInFrame);
  return i0 < F && i1 < F && i2 < F;
}

// The first vertex of the frame, or -1 when the frame lies outside the vertex array.
S64 frameStart(const TSMesh& mesh, S32 frame) {
  if (frame < 0 || mesh.vertsInFrame <= 0)
    return -1;
  const U64 first = U64(frame) * U64(mesh.vertsInFrame);
  if (first + U64(mesh.vertsInFrame) > mesh.vertexArray.size())
    return -1;
  return S64(first);
}

// Frames whose vertices are all present.
S32 frameCount(const TSMesh& mesh) {
  if (mesh.vertsInFrame <= 0 || mesh.vertexFrames <= 0)
    return 0;
  const U64 whole = mesh.vertexArray.size() / U64(mesh.vertsInFrame);
  return whole < U64(mesh.vertexFrames) ? S32(whole) : mesh.vertexFrames;
}

}  // namespace

// ---- poly lists, features, support -------------------------------------------------------------

bool TSMesh::buildPolyList(TSMeshInstance*, S32 frame, AbstractPolyList* polyList,
                           U32& surfaceKey) {
  const S64 first = frameStart(*this, frame);
  U32 base = 0;
  if (first >= 0) {
    for (S32 i = 0; i < vertsInFrame; i++) {
      const U32 index = polyList->addPoint(vertexArray[U32(first) + U32(i)].vertPoint);
      if (i == 0)
        base = index;
    }
  } else {
    return true;
  }
  forEachTriangle(*this, true, [&](U32 i0, U32 i1, U32 i2, U32 word) {
    if (!inFrame(*this, i0, i1, i2))
      return;
    polyList->begin(word & TSDrawPrimitive::MaterialMask, surfaceKey++);
    polyList->vertex(base + i0);
    polyList->vertex(base + i1);
    polyList->vertex(base + i2);
    polyList->plane(base + i0, base + i1, base + i2);
    polyList->end();
  });
  return true;
}

void TSMesh::getFeatures(S32 frame, const MatrixF& mat, const Point3F&, ConvexFeature* cf,
                         U32&) {
  const S64 first = frameStart(*this, frame);
  if (first < 0)
    return;
  const U32 base = cf->mVertexList.size();
  for (S32 i = 0; i < vertsInFrame; i++) {
    Point3F p;
    mat.mulP(vertexArray[U32(first) + U32(i)].vertPoint, &p);
    cf->mVertexList.push_back(p);
  }
  auto addEdge = [cf](S32 a, S32 b) {
    if (a > b) {
      const S32 t = a;
      a = b;
      b = t;
    }
    for (U32 e = 0; e < cf->mEdgeList.size(); e++)
      if (cf->mEdgeList[e].vertex[0] == a && cf->mEdgeList[e].vertex[1] == b)
        return;
    ConvexFeature::Edge edge;
    edge.vertex[0] = a;
    edge.vertex[1] = b;
    cf->mEdgeList.push_back(edge);
  };
  forEachTriangle(*this, true, [&](U32 i0, U32 i1, U32 i2, U32) {
    if (!inFrame(*this, i0, i1, i2))
      return;
    const S32 a = S32(base + i0), b = S32(base + i1), c = S32(base + i2);
    const Point3F& p0 = cf->mVertexList[U32(a)];
    const Point3F& p1 = cf->mVertexList[U32(b)];
    const Point3F& p2 = cf->mVertexList[U32(c)];
    ConvexFeature::Face face;
    mCross(p0 - p1, p2 - p1, &face.normal);
    if (face.normal.lenSquared() == 0.0f)
      face.normal.set(0, 0, 1);
    else
      face.normal.normalize();
    face.vertex[0] = a;
    face.vertex[1] = b;
    face.vertex[2] = c;
    cf->mFaceList.push_back(face);
    addEdge(a, b);
    addEdge(b, c);
    addEdge(c, a);
  });
}

void TSMesh::support(S32 frame, const Point3F& v, F32* currMaxDP, Point3F* currSupport) {
  const S64 first = frameStart(*this, frame);
  if (first < 0)
    return;
  const U32 F = U32(vertsInFrame);
  const TSVert* verts = vertexArray.address() + first;
  FrameTemp<F32> dots(F);
  m_point3F_bulk_dot(&v.x, &verts[0].vertPoint.x, F, U32(sizeof(TSVert)), dots);
  const F32* d = dots;
  F32 best = *currMaxDP;
  S32 found = -1;
  for (U32 i = 0; i < F; i++)
    if (d[i] > best) {
      best = d[i];
      found = S32(i);
    }
  if (found >= 0) {
    *currMaxDP = best;
    *currSupport = verts[found].vertPoint;
  }
}

// ---- ray casts -----------------------------------------------------------------------------

bool TSMesh::castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo) {
  if (rayInfo && rayInfo->flag)
    return castRayAgainstTriangles(frame, start, end, rayInfo);
  return castRayAgainstConvexHull(frame, start, end, rayInfo);
}

bool TSMesh::castRayAgainstTriangles(S32, const Point3F& start, const Point3F& end,
                                     RayInfo* rayInfo) {
  const Point3F dir = end - start;
  if (rayInfo)
    rayInfo->t = 1000.0f;
  bool hit = false;
  const S32 frames = frameCount(*this);
  for (S32 f = 0; f < frames; f++) {
    const TSVert* verts = vertexArray.address() + U64(f) * U64(vertsInFrame);
    forEachTriangle(*this, false, [&](U32 i0, U32 i1, U32 i2, U32 word) {
      if (!inFrame(*this, i0, i1, i2))
        return;
      const Point3F& p0 = verts[i0].vertPoint;
      const Point3F& p1 = verts[i1].vertPoint;
      const Point3F& p2 = verts[i2].vertPoint;
      F32 t;
      Point2F bary;
      if (!castRayTriangle(start, dir, p0, p1, p2, t, bary))
        return;
      hit = true;
      if (rayInfo && t < rayInfo->t) {
        rayInfo->t = t;
        // Outward for triangles wound clockwise seen from outside, as the hull's planes.
        mCross(p2 - p0, p1 - p0, &rayInfo->normal);
        rayInfo->material = word & TSDrawPrimitive::MaterialMask;
      }
    });
  }
  return hit;
}

bool TSMesh::castRayAgainstConvexHull(S32 frame, const Point3F& start, const Point3F& end,
                                      RayInfo* rayInfo) {
  if (hullNormals.empty())
    buildConvexHull();
  const U32 P = U32(hullPlanesPerFrame);
  if (frame < 0 || P == 0 || (U64(frame) + 1) * P > hullNormals.size())
    return false;
  const Point3F* normals = hullNormals.address() + U64(frame) * P;
  const F32* constants = hullConstants.address() + U64(frame) * P;

  // Fractions as numerator / denominator (denominators >= 0), compared cross-multiplied.
  F32 enterNum = -0.01f, enterDen = 1.0f;
  F32 exitNum = 1.01f, exitDen = 1.0f;
  S32 enterPlane = -1;
  enum { None, Entering, Exiting } previous = None;
  for (U32 i = 0; i < P; i++) {
    const Point3F& n = normals[i];
    const F32 d1 = mDot(n, start) - constants[i];
    const F32 d2 = mDot(n, end) - constants[i];
    if (d1 * d2 > 0.0f) {
      if (d1 > 0.0f)
        return false;  // wholly outside this plane
      continue;
    }
    const F32 num = fabsf(d1);
    const F32 den = fabsf(d1 - d2);
    bool entering;
    if (d1 > 0.0f)
      entering = true;
    else if (d1 < 0.0f)
      entering = false;
    else
      entering = previous == Exiting;  // on the plane: the opposite of the previous crossing
    previous = entering ? Entering : Exiting;
    if (entering) {
      if (num * enterDen > enterNum * den) {
        if (num * exitDen > exitNum * den)
          return false;
        enterNum = num;
        enterDen = den;
        enterPlane = S32(i);
      }
    } else if (num * exitDen < exitNum * den) {
      if (num * enterDen < enterNum * den)
        return false;
      exitNum = num;
      exitDen = den;
    }
  }
  if (enterPlane < 0)
    return false;
  if (rayInfo) {
    rayInfo->t = enterNum / enterDen;
    rayInfo->normal = normals[enterPlane];
    rayInfo->material = 0;
  }
  return true;
}

// ---- hull ----------------------------------------------------------------------------------

bool TSMesh::addToHull(U32 idx0, U32 idx1, U32 idx2, U32 firstPlane) {
  const Point3F& p0 = vertexArray[idx0].vertPoint;
  const Point3F& p1 = vertexArray[idx1].vertPoint;
  const Point3F& p2 = vertexArray[idx2].vertPoint;
  auto tiny = [](const Point3F& n) {
    const F32 l = n.lenSquared();
    return l > -1e-8f && l < 1e-8f;
  };
  Point3F n;
  mCross(p2 - p0, p1 - p0, &n);
  if (tiny(n)) {
    mCross(p0 - p1, p2 - p1, &n);
    if (tiny(n)) {
      mCross(p1 - p2, p0 - p2, &n);
      if (tiny(n))
        return false;
    }
  }
  n.normalize();
  const F32 k = mDot(n, p0);
  for (U32 i = firstPlane; i < hullNormals.size(); i++)
    if (mDot(hullNormals[i], n) > 0.99f && fabsf(k - hullConstants[i]) < 0.01f)
      return false;
  hullNormals.push_back(n);
  hullConstants.push_back(k);
  return true;
}

bool TSMesh::buildConvexHull() {
  if (!hullNormals.empty())
    return true;
  hullConstants.clear();
  hullMaterials.clear();
  U32 P = 0;
  const S32 frames = frameCount(*this);
  for (S32 f = 0; f < frames; f++) {
    const U32 base = U32(f) * U32(vertsInFrame);
    const U32 frameFirst = hullNormals.size();
    forEachTriangle(*this, false, [&](U32 i0, U32 i1, U32 i2, U32 word) {
      if (!inFrame(*this, i0, i1, i2))
        return;
      if (addToHull(base + i0, base + i1, base + i2, frameFirst) && f == 0)
        hullMaterials.push_back(word & TSDrawPrimitive::MaterialMask);
    });
    if (f == 0) {
      P = hullNormals.size();
      continue;
    }
    // Equal plane counts: a frame with fewer planes repeats its last; one with more gives every
    // earlier frame one more plane (a copy of that frame's last) until the counts agree.
    const U32 want = (U32(f) + 1) * P;
    while (hullNormals.size() < want) {
      const Point3F n = hullNormals.last();
      const F32 k = hullConstants.last();
      hullNormals.push_back(n);
      hullConstants.push_back(k);
    }
    while (hullNormals.size() > (U32(f) + 1) * P) {
      for (S32 g = f - 1; g >= 0; g--) {
        const U32 at = (U32(g) + 1) * P;  // right after frame g's planes
        Point3F n(0, 0, 1);
        // A frame without planes has none to copy: it gets one that every point lies outside of,
        // so it still never hits.
        F32 k = -3.0e38f;
        if (P > 0) {
          n = hullNormals[at - 1];
          k = hullConstants[at - 1];
        }
        hullNormals.insert(at);
        hullNormals[at] = n;
        hullConstants.insert(at);
        hullConstants[at] = k;
        if (g == 0)
          hullMaterials.push_back(hullMaterials.empty() ? 0 : hullMaterials.last());
      }
      P++;
    }
  }
  hullPlanesPerFrame = S32(P);
  return true;
}

// ---- bounds --------------------------------------------------------------------------------

void TSMesh::computeBounds() {
  MatrixF identity(true);
  computeBounds(vertexArray.address(), S32(vertexArray.size()), identity, boundsBox,
                &boundsCenter, &boundsRadius);
}
