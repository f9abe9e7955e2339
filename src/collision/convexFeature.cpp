// Contact generation between two feature sets (ConvexFeature, convex.h).
#include <math.h>

#include "collision/collision.h"
#include "collision/convex.h"

namespace {

// Finds the contacts between two convex feature sets within a tolerance. collide tests the
// vertices of each set against the faces of the other, then the edges of one against those of the
// other, and each test checks the fixed capacity of the shared list before it adds a contact.
// Contact normals point from the second set (cf) towards the first, and distances are negative
// where the sets penetrate.
inline F32 dot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Point3F cross(const Point3F& a, const Point3F& b) {
  return Point3F(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

// The corners must run clockwise as seen from the side n points to. With n = (0, 0, 1), q0 = (0,
// 0, 0) and q1 = (1, 0, 0) the cross product is (0, 1, 0), so points with y < 0 are inside; a
// point exactly on the edge is not.
bool isInside(const Point3F& p, const Point3F& q0, const Point3F& q1, const Point3F& n) {
  return dot(cross(n, q1 - q0), p - q0) < 0.0f;
}

// Minimises the squared length of k + s * d0 - t * d1. When the result is 1.0e10, p0 and p1 are
// left unset.
F32 sqrDistanceEdges(const Point3F& a0, const Point3F& a1, const Point3F& b0, const Point3F& b1,
                     Point3F* p0, Point3F* p1) {
  const Point3F d0 = a1 - a0;
  const Point3F d1 = b1 - b0;
  const Point3F k = a0 - b0;
  const F32 a00 = dot(d0, d0);
  const F32 a01 = -dot(d0, d1);
  const F32 a11 = dot(d1, d1);
  const F32 b0v = dot(k, d0);
  const F32 c = dot(k, k);
  const F32 det = fabsf(a00 * a11 - a01 * a01);
  // Parallel or degenerate segments: no edge contact (the vertex tests cover their ends).
  if (det < 1.0e-5f)
    return 1.0e10f;
  const F32 b1v = -dot(k, d1);
  // s and t stay multiplied by det until the range test, so a rejected pair costs no division.
  F32 s = a01 * b1v - a11 * b0v;
  F32 t = a01 * b0v - a00 * b1v;
  // Closest points beyond an end of either segment: left to the vertex tests.
  if (!(s >= 0.0f && s <= det && t >= 0.0f && t <= det))
    return 1.0e10f;
  const F32 invDet = 1.0f / det;
  s *= invDet;
  t *= invDet;
  const F32 q = s * (a00 * s + a01 * t + 2.0f * b0v) + t * (a01 * s + a11 * t + 2.0f * b1v) + c;
  *p0 = a0 + d0 * s;
  *p1 = b0 + d1 * t;
  // Rounding can leave q slightly below zero, and testEdge takes its square root.
  return fabsf(q);
}

bool ConvexFeature::inVolume(const Point3F& p) {
  for (U32 i = 0; i < mFaceList.size(); i++) {
    const Face& f = mFaceList[i];
    if (dot(f.normal, p - mVertexList[f.vertex[0]]) > 0.0f)
      return false;
  }
  return true;
}

// A vertex close to several faces adds one contact for each of them.
void ConvexFeature::testVertex(const Point3F& v, CollisionList* cList, bool flip, F32 tol) {
  for (U32 i = 0; i < mFaceList.size(); i++) {
    if (cList->count >= CollisionList::csmMaxCollisions)
      return;
    const Face& f = mFaceList[i];
    const Point3F& q0 = mVertexList[f.vertex[0]];
    const Point3F& q1 = mVertexList[f.vertex[1]];
    const Point3F& q2 = mVertexList[f.vertex[2]];
    const F32 d = dot(f.normal, v - q0);
    if (d > tol || d < -tol)
      continue;
    if (!isInside(v, q0, q1, f.normal) || !isInside(v, q1, q2, f.normal) ||
        !isInside(v, q2, q0, f.normal))
      continue;
    Collision& info = cList->collision[cList->count++];
    info.point = v;
    info.normal = flip ? -f.normal : f.normal;
    info.material = material;
    info.object = object;
    info.distance = d;
  }
}

void ConvexFeature::testEdge(ConvexFeature* cf, const Point3F& s, const Point3F& e,
                             CollisionList* cList, F32 tol) {
  const F32 tolSquared = tol * tol;
  for (U32 i = 0; i < mEdgeList.size(); i++) {
    if (cList->count >= CollisionList::csmMaxCollisions)
      return;
    const Edge& edge = mEdgeList[i];
    Point3F p0, p1;
    const F32 q =
        sqrDistanceEdges(s, e, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], &p0, &p1);
    if (q > tolSquared)
      continue;
    F32 dist = sqrtf(q);
    // Penetrating edges: one closest point inside the other set's volume.
    if (inVolume(p0))
      dist = -dist;
    else if (cf->inVolume(p1))
      dist = -dist;
    Point3F normal(0, 0, 0);
    // A negative dist turns the normal round: p0 - p1 = (0, 0, -0.1) with dist = -0.1 gives (0, 0,
    // 1). Edges that touch keep the zero normal.
    if (dist <= -1.0e-8f || dist >= 1.0e-8f)
      normal = (p0 - p1) / dist;
    Collision& info = cList->collision[cList->count++];
    info.point = p0;
    info.normal = normal;
    info.material = material;
    info.object = object;
    info.distance = dist;
  }
}

bool ConvexFeature::collide(ConvexFeature& cf, CollisionList* cList, F32 tol) {
  for (U32 i = 0; i < mVertexList.size(); i++)
    cf.testVertex(mVertexList[i], cList, false, tol);

  // B's vertices against A's faces: the contacts name B's object and material.
  for (U32 i = 0; i < cf.mVertexList.size(); i++) {
    // testVertex writes its own set's object and material, so the entries from here on are
    // relabelled below.
    const S32 first = cList->count;
    testVertex(cf.mVertexList[i], cList, true, tol);
    for (S32 j = first; j < cList->count; j++) {
      cList->collision[j].material = cf.material;
      cList->collision[j].object = cf.object;
    }
  }

  for (U32 i = 0; i < mEdgeList.size(); i++) {
    const Edge& edge = mEdgeList[i];
    cf.testEdge(this, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], cList, tol);
  }
  return true;
}
