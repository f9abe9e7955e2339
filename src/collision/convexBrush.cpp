// Convex brushes: corners, windings, edges and the queries of a finished brush (convexBrush.h).
#include "collision/convexBrush.h"

#include <math.h>

#include "console/console.h"
#include "math/mMathFn.h"
#include "math/mPlaneTransformer.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"

namespace {
// The band of a plane within which a point counts as on it.
const F32 kOnPlane = 0.005f;
// Triple products below this have no single common point.
const F64 kMinDeterminant = 1e-7;

// Both limits are inclusive on the outside: a distance of 0.004 gives 0, while 0.005 gives 1.
// Clipping, edge checks and side queries all sort points through this band, which is an absolute
// length and so depends on the scale the brush is in.
S32 pointSide(const PlaneF& plane, const Point3F& p) {
  const F32 dist = plane.distToPlane(p);
  if (dist >= kOnPlane)
    return 1;
  if (dist <= -kOnPlane)
    return -1;
  return 0;
}

Point3D toDouble(const Point3F& p) { return Point3D(p.x, p.y, p.z); }
Point3D cross(const Point3D& a, const Point3D& b) {
  return Point3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
F64 dot(const Point3D& a, const Point3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool finite3(const Point3D& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }
}  // namespace

ConvexBrush::ConvexBrush()
    : mBounds(Point3F(0, 0, 0), Point3F(0, 0, 0), true), mCentroid(0, 0, 0), mTransform(true),
      mScale(1, 1, 1), mLMapTransform(true), mOwnerTransform(true), mOwnerPoint(0, 0, 0) {
  mRotation.identity();
}

ConvexBrush::~ConvexBrush() = default;

// Setting the status back to Unprocessed is what lets processBrush run again; the faces are gone,
// so they have to be added anew first.
void ConvexBrush::resetBrush() {
  mID = 0;
  mBounds = Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0), true);
  mCentroid.set(0, 0, 0);
  mTransform.identity();
  mScale.set(1, 1, 1);
  mRotation.identity();
  mUnitScale = 1.0f;
  mType = 0;
  mStatus = Unprocessed;
  mDebugInfo = nullptr;
  mFaces.clear();
  mFaces.mTriangleLightingList.clear();
  mTexInfos.clear();
}

// The text goes through the string table because processBrush passes local buffers that end with
// the call.
void ConvexBrush::setDebugInfo(const char* text) { mDebugInfo = StringTable->insert(text, true); }

// ---- Faces -------------------------------------------------------------------------------------

bool ConvexBrush::addPlane(const PlaneF& plane) {
  OptimizedPolyList::Poly poly;
  poly.plane = mFaces.addPlane(plane);
  poly.vertexStart = mFaces.mIndexList.size();
  mFaces.mPolyList.push_back(poly);
  TexInfo info;
  info.texture = StringTable->insert("");
  info.texGens[0].set(1, 0, 0);
  info.texGens[0].d = 1;
  info.texGens[1].set(0, 0, 1);
  info.texGens[1].d = 1;
  mTexInfos.push_back(info);
  return true;
}

bool ConvexBrush::addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2],
                          U32 material) {
  addPlane(plane);
  TexInfo& info = mTexInfos.last();
  info.texGens[0] = texGens[0];
  info.texGens[1] = texGens[1];
  info.scale[0] = scale[0];
  info.scale[1] = scale[1];
  mFaces.mPolyList.last().material = material;
  return true;
}

bool ConvexBrush::addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2],
                          const char* texture) {
  // The suffix in 0u matters: a plain 0 would convert equally well to a null texture name and make
  // the overload ambiguous.
  addFace(plane, texGens, scale, 0u);
  mTexInfos.last().texture = StringTable->insert(texture ? texture : "");
  return true;
}

bool ConvexBrush::addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2],
                          const char* texture, U32 material) {
  addFace(plane, texGens, scale, material);
  mTexInfos.last().texture = StringTable->insert(texture ? texture : "");
  return true;
}

// ---- Processing --------------------------------------------------------------------------------

bool ConvexBrush::processBrush() {
  if (mStatus != Unprocessed)
    return false;
  const U32 faceCount = mFaces.mPolyList.size();
  // Four planes are the fewest that can enclose a volume, as in a tetrahedron.
  if (faceCount < 4) {
    char text[512];
    dSprintf(text, sizeof(text),
             "This brush only has %d planes which is insufficent to create a convex volume. "
             "Possibly a badly formatted .map?",
             S32(faceCount));
    setDebugInfo(text);
    mStatus = ShortPlanes;
    return false;
  }
  if (faceCount > MaxFaces) {
    char text[512];
    dSprintf(text, sizeof(text), "This brush has %d planes; a brush may have at most %d.",
             S32(faceCount), S32(MaxFaces));
    setDebugInfo(text);
    mStatus = BadWindings;
    return false;
  }

  selfClip();

  // A plane that touches the solid at no corner, or just along an edge, ends up here too, so one
  // redundant plane fails the whole brush.
  for (U32 i = 0; i < faceCount; i++)
    if (mFaces.mPolyList[i].vertexCount < 3) {
      setDebugInfo("There are bad faces on this brush. This is most likely caused by a flat or "
                   "non-volumetric brush.");
      mStatus = BadFaces;
      return false;
    }

  Vector<U32> corners, winding;
  for (U32 i = 0; i < faceCount; i++) {
    const OptimizedPolyList::Poly& poly = mFaces.mPolyList[i];
    corners.clear();
    for (U32 j = 0; j < poly.vertexCount; j++)
      corners.push_back(mFaces.mIndexList[poly.vertexStart + j]);
    if (!createWinding(corners, facePlane(i), winding)) {
      setDebugInfo("Unable to generate windings for some of the faces. This is often caused by "
                   "having brushes that are too thin.");
      mStatus = BadWindings;
      return false;
    }
    // The winding holds the same corners in a new order, so it fits exactly into the face's
    // existing range of indices.
    for (U32 j = 0; j < poly.vertexCount; j++)
      mFaces.mIndexList[poly.vertexStart + j] = winding[j];
  }

  generateEdgelist();
  if (!validateEdges())
    return false;

  calcBounds();
  if (mStatus != Unprocessed)
    return false;
  mStatus = Good;
  return true;
}

// Solves the three plane equations by Cramer's rule, in double precision because nearly parallel
// planes give a small determinant. Returns false when two planes are parallel or all three share a
// direction. On that path *out is not written, but it is when the result turns out not to be
// finite.
bool ConvexBrush::intersectPlanes(const PlaneF& a, const PlaneF& b, const PlaneF& c,
                                  Point3D* out) {
  const Point3D na = toDouble(a), nb = toDouble(b), nc = toDouble(c);
  const Point3D bc = cross(nb, nc);
  const F64 det = dot(na, bc);
  // Written as !(>=) so that a NaN determinant (a non-finite normal) makes no corner.
  if (!(fabs(det) >= kMinDeterminant))
    return false;
  const Point3D ca = cross(nc, na), ab = cross(na, nb);
  // For x = 2, y = 3 and z = 4 the normals are the axes and the d values -2, -3 and -4. The
  // determinant is 1, the sum is (-2, -3, -4), and the factor -1 gives the corner (2, 3, 4).
  const Point3D sum = bc * F64(a.d) + ca * F64(b.d) + ab * F64(c.d);
  *out = sum * (-1.0 / det);
  return finite3(*out);
}

// Tries each triple of planes and keeps the common point unless it lies in front of some face. The
// work grows with the fourth power of the face count. Each face's corners come out in the order
// they were found, not around the face; createWinding sorts them.
bool ConvexBrush::selfClip() {
  const U32 faceCount = mFaces.mPolyList.size();
  Vector<Vector<U32>> corners;
  corners.setSize(faceCount);
  // The inner lists are constructed in place here and destroyed by hand at the end, so the two
  // loops must stay paired and no return may come between them.
  for (U32 i = 0; i < faceCount; i++)
    new (&corners[i]) Vector<U32>();

  for (U32 i = 0; i < faceCount; i++)
    for (U32 j = i + 1; j < faceCount; j++)
      for (U32 k = j + 1; k < faceCount; k++) {
        Point3D pd;
        if (!intersectPlanes(facePlane(i), facePlane(j), facePlane(k), &pd))
          continue;
        const Point3F p(F32(pd.x), F32(pd.y), F32(pd.z));
        bool outside = false;
        // The three planes that made the point are tested as well; rounding to F32 normally leaves
        // it within their on-plane band, so they do not reject it.
        for (U32 f = 0; f < faceCount && !outside; f++)
          outside = pointSide(facePlane(f), p) > 0;
        if (outside)
          continue;
        const U32 index = mFaces.addPoint(p);
        // A corner shared by more than three faces is found several times. The tip of a square
        // pyramid comes from four triples, and each side face takes part in three of them;
        // addIndex stores a repeated index once.
        addIndex(corners[i], index);
        addIndex(corners[j], index);
        addIndex(corners[k], index);
      }

  // The face ranges are rebuilt from nothing, back to back in face order.
  mFaces.mIndexList.clear();
  for (U32 i = 0; i < faceCount; i++) {
    OptimizedPolyList::Poly& poly = mFaces.mPolyList[i];
    poly.vertexStart = mFaces.mIndexList.size();
    poly.vertexCount = corners[i].size();
    for (U32 j = 0; j < corners[i].size(); j++)
      mFaces.mIndexList.push_back(corners[i][j]);
  }
  for (U32 i = 0; i < faceCount; i++)
    corners[i].~Vector<U32>();
  return true;
}

void ConvexBrush::addIndex(Vector<U32>& list, U32 index) {
  for (U32 i = 0; i < list.size(); i++)
    if (list[i] == index)
      return;
  list.push_back(index);
}

// Orders the corners clockwise as seen from the tip of the normal, by walking around their average
// point. Each step takes the corner with the smallest clockwise turn from the current one. On
// failure out holds the part of the loop found so far.
bool ConvexBrush::createWinding(const Vector<U32>& corners, const Point3F& normal,
                                Vector<U32>& out) {
  out.clear();
  if (corners.size() < 3)
    return false;
  const Vector<Point3F>& pts = mFaces.mPoints;
  Point3F centre(0, 0, 0);
  for (U32 i = 0; i < corners.size(); i++)
    centre += pts[corners[i]];
  centre /= F32(corners.size());
  // A point off the face, so that each dividing plane stands upright on it.
  const Point3F q = centre + normal;

  Vector<U32> remaining = corners;
  out.push_back(remaining.last());
  remaining.pop_back();
  while (!remaining.empty()) {
    const Point3F& a = pts[out.last()];
    // The plane through the centre, the current corner and the normal's tip: the corners in
    // front of it lie clockwise of the current one, seen from the normal.
    PlaneF divider(a, centre, q);
    Point3F dirA = a - centre;
    dirA.normalize();
    S32 best = -1;
    F32 bestDot = -1e10f;
    for (U32 i = 0; i < remaining.size(); i++) {
      const Point3F& r = pts[remaining[i]];
      if (!(divider.distToPlane(r) > 0.0f))
        continue;
      Point3F dirR = r - centre;
      dirR.normalize();
      // Among corners less than half a turn ahead, a larger cosine means a smaller angle. On a
      // square A, B, C, D, starting from A, B has cosine 0 and wins: C lies on the divider and D
      // behind it.
      const F32 d = mDot(dirR, dirA);
      if (d > bestDot) {
        bestDot = d;
        best = S32(i);
      }
    }
    if (best < 0) {
      // A single leftover corner has just one place in the loop, so it is taken even though the
      // divider test did not find it.
      if (remaining.size() == 1) {
        out.push_back(remaining[0]);
        return true;
      }
      Con::errorf("ConvexBrush::createWinding(): was unable to find the next winding point");
      for (U32 i = 0; i < out.size(); i++)
        Con::errorf("   point %d (%g, %g, %g)", S32(i), pts[out[i]].x, pts[out[i]].y,
                    pts[out[i]].z);
      for (U32 i = 0; i < remaining.size(); i++)
        Con::errorf("   point %d (%g, %g, %g)", S32(i), pts[remaining[i]].x, pts[remaining[i]].y,
                    pts[remaining[i]].z);
      return false;
    }
    out.push_back(remaining[U32(best)]);
    remaining.erase(U32(best));
  }
  return true;
}

// The ends are put in ascending order because two neighbouring faces walk their common edge in
// opposite directions: 7 to 3 and 3 to 7 both become (3, 7) and meet in one entry. Point indices
// are narrowed to 16 bits by the caller, so they must fit.
void ConvexBrush::addEdge(U16 a, U16 b, U32 face) {
  if (a > b) {
    const U16 t = a;
    a = b;
    b = t;
  }
  Vector<OptimizedPolyList::Edge>& edges = mFaces.mEdgeList;
  U32 i = 0;
  while (i < edges.size() && !(edges[i].vertexes[0] == a && edges[i].vertexes[1] == b))
    i++;
  if (i == edges.size()) {
    OptimizedPolyList::Edge edge;
    edge.vertexes[0] = a;
    edge.vertexes[1] = b;
    edges.push_back(edge);
  }
  OptimizedPolyList::Edge& edge = edges[i];
  // A third face of the same edge is not recorded.
  if (edge.faces[0] == -1)
    edge.faces[0] = S32(face);
  else if (edge.faces[1] == -1)
    edge.faces[1] = S32(face);
}

void ConvexBrush::generateEdgelist() {
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
    for (U32 j = 0; j < poly.vertexCount; j++) {
      const U32 a = mFaces.mIndexList[poly.vertexStart + j];
      // The modulo joins the last corner back to the first: with four corners, j = 3 pairs with
      // corner 0.
      const U32 b = mFaces.mIndexList[poly.vertexStart + (j + 1) % poly.vertexCount];
      addEdge(U16(a), U16(b), f);
    }
  }
}

// First requires two faces on every edge, which also makes faces[1] usable as an index in the
// second loop. Then each edge is typed 2 where the faces meet convexly and 1 otherwise. A concave
// edge does not stop the loop, so the remaining edges still get their type.
bool ConvexBrush::validateEdges() {
  Vector<OptimizedPolyList::Edge>& edges = mFaces.mEdgeList;
  for (U32 i = 0; i < edges.size(); i++)
    if (edges[i].faces[1] == -1) {
      setDebugInfo("There are missing faces on this brush. This is caused by having concave "
                   "edges in the brush.");
      mStatus = Malformed;
      return false;
    }
  for (U32 i = 0; i < edges.size(); i++) {
    OptimizedPolyList::Edge& edge = edges[i];
    const OptimizedPolyList::Poly& first = mFaces.mPolyList[U32(edge.faces[0])];
    const PlaneF& second = facePlane(U32(edge.faces[1]));
    for (U32 j = 0; j < first.vertexCount; j++) {
      const U32 corner = mFaces.mIndexList[first.vertexStart + j];
      if (S32(corner) == edge.vertexes[0] || S32(corner) == edge.vertexes[1])
        continue;
      // One corner off the edge is enough, since the face is flat and lies on one side of the
      // edge. A corner within the on-plane band counts as concave, so two coplanar neighbouring
      // faces make the brush Malformed.
      if (pointSide(second, mFaces.mPoints[corner]) < 0) {
        edge.type = 2;
      } else {
        edge.type = 1;
        mStatus = Malformed;
        setDebugInfo("Found some concave edges on this brush.");
      }
      break;
    }
  }
  return mStatus != Malformed;
}

// Reverses each face whose first three corners span a plane with the centroid in front of it. It
// reads mCentroid, which processBrush does not compute, so calcCentroid or setupTransform must
// have run on the current points. The edge list stays valid because its ends are stored without
// direction.
void ConvexBrush::validateWindings() {
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
    if (poly.vertexCount < 3)
      continue;
    U32* idx = &mFaces.mIndexList[poly.vertexStart];
    const PlaneF plane(mFaces.mPoints[idx[0]], mFaces.mPoints[idx[1]], mFaces.mPoints[idx[2]]);
    if (plane.distToPlane(mCentroid) > 0.0f) {
      Con::errorf("Face %d's winding is inverted", S32(f));
      for (U32 a = 0, b = poly.vertexCount - 1; a < b; a++, b--) {
        const U32 t = idx[a];
        idx[a] = idx[b];
        idx[b] = t;
      }
    }
  }
}

// Starts from an inverted box that the first point collapses onto itself; without points the box
// stays inverted.
void ConvexBrush::calcBounds() {
  mBounds.min.set(1e10f, 1e10f, 1e10f);
  mBounds.max.set(-1e10f, -1e10f, -1e10f);
  for (U32 i = 0; i < mFaces.mPoints.size(); i++) {
    const Point3F& p = mFaces.mPoints[i];
    mBounds.min.set(getMin(mBounds.min.x, p.x), getMin(mBounds.min.y, p.y),
                    getMin(mBounds.min.z, p.z));
    mBounds.max.set(getMax(mBounds.max.x, p.x), getMax(mBounds.max.y, p.y),
                    getMax(mBounds.max.z, p.z));
  }
}

void ConvexBrush::calcCentroid() {
  mCentroid.set(0, 0, 0);
  if (mFaces.mPoints.empty())
    return;
  for (U32 i = 0; i < mFaces.mPoints.size(); i++)
    mCentroid += mFaces.mPoints[i];
  mCentroid /= F32(mFaces.mPoints.size());
}

// Moves the brush's origin to the average of its points and puts the offset into mTransform. With
// an identity transform, points at x = 10 and x = 14 become -2 and 2 and the translation is 12.
// Run it once per set of points: a second call would find an average of about zero and overwrite
// the stored position with it.
void ConvexBrush::setupTransform() {
  calcCentroid();
  mTransform.setColumn(3, mCentroid);
  // The centroid is the origin of the new space, so it is zeroed to stay in step with the moved
  // points.
  mCentroid.set(0, 0, 0);
  MatrixF inverse = mTransform;
  inverse.inverse();
  for (U32 i = 0; i < mFaces.mPoints.size(); i++)
    inverse.mulP(mFaces.mPoints[i]);
  inverse.mulP(mBounds.min);
  inverse.mulP(mBounds.max);
  for (U32 i = 0; i < mFaces.mPlaneList.size(); i++) {
    PlaneF out;
    mTransformPlane(inverse, Point3F(1, 1, 1), mFaces.mPlaneList[i], &out);
    mFaces.mPlaneList[i] = out;
  }
}

// Divides the geometry by s, which must not be zero. The factor applies to the present values, not
// to the original size: calling it twice with 32 divides by 1024. To undo a scale s, call it with
// 1 / s, as splitBrush does.
void ConvexBrush::setScale(F32 s) {
  mUnitScale = s;
  const F32 inv = 1.0f / s;
  for (U32 i = 0; i < mFaces.mPoints.size(); i++)
    mFaces.mPoints[i] *= inv;
  for (U32 i = 0; i < mFaces.mPlaneList.size(); i++)
    mFaces.mPlaneList[i].d /= s;
  calcBounds();
}

// ---- Queries -----------------------------------------------------------------------------------

bool ConvexBrush::getPolyList(AbstractPolyList* list) {
  if (mFaces.mPoints.empty() || mFaces.mPolyList.empty()) {
    Con::errorf("ConvexBrush::getPolyList(): no verts or faces");
    return false;
  }
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& poly = mFaces.mPolyList[f];
    if (poly.vertexCount < 3) {
      Con::errorf("ConvexBrush::getPolyList(): ran into a face with less than 3 verts");
      continue;
    }
    list->begin(0, f);
    for (U32 j = 0; j < poly.vertexCount; j++) {
      Point3F p;
      mTransform.mulP(mFaces.mPoints[mFaces.mIndexList[poly.vertexStart + j]], &p);
      list->vertex(list->addPoint(p));
    }
    PlaneF plane;
    mTransformPlane(mTransform, Point3F(1, 1, 1), mFaces.mPlaneList[poly.plane], &plane);
    list->plane(list->addPlane(plane));
    list->end();
  }
  return true;
}

// Clips the segment against each face plane, keeping the latest entry and the earliest exit; it
// hits when the entry does not come after the exit. Both ends are first taken into the brush's own
// space. That mapping keeps proportions along the segment, so t also holds for the segment as
// given.
bool ConvexBrush::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if (mStatus == Deleted)
    return false;
  MatrixF inverse = mTransform;
  inverse.inverse();
  Point3F s, e;
  inverse.mulP(start, &s);
  inverse.mulP(end, &e);
  s.set(s.x / mScale.x, s.y / mScale.y, s.z / mScale.z);
  e.set(e.x / mScale.x, e.y / mScale.y, e.z / mScale.z);

  // The limits start a little outside 0..1, so a crossing exactly at the end of the segment, t =
  // 1, is still taken as an entry.
  F32 enter = -0.01f, leave = 1.01f;
  S32 enterPlane = -1;
  for (U32 i = 0; i < mFaces.mPlaneList.size(); i++) {
    const PlaneF& plane = mFaces.mPlaneList[i];
    const F32 d1 = plane.distToPlane(s);
    const F32 d2 = plane.distToPlane(e);
    if (d1 > 0.0f && d2 > 0.0f)
      return false;  // wholly in front of one face: outside the brush
    if (d1 < 0.0f && d2 < 0.0f)
      continue;  // wholly behind: this face does not limit the segment
    if (d1 == d2)
      continue;  // on the plane (or a NaN distance): no crossing to take
    // With d1 = 2 and d2 = -6 the crossing is at 2 / 8 = 0.25 of the way.
    const F32 t = mFabs(d1) / mFabs(d1 - d2);
    if (d1 > 0.0f) {
      if (t > enter) {
        enter = t;
        enterPlane = S32(i);
      }
    } else if (t < leave) {
      leave = t;
    }
    if (enter > leave)
      return false;
  }
  // No plane was crossed from front to back, as when the segment starts inside the brush: that is
  // not a hit.
  if (enterPlane < 0)
    return false;
  info->t = enter;
  info->normal = mFaces.mPlaneList[U32(enterPlane)];
  // The loop above ran over planes, not faces, so the face has to be looked up by its plane index
  // to get the material.
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++)
    if (mFaces.mPolyList[f].plane == U32(enterPlane)) {
      info->material = mFaces.mPolyList[f].material;
      break;
    }
  return true;
}

U32 ConvexBrush::getPolySide(S32 side) {
  switch (side) {
    case 0: return On;
    case 1: return Front;
    case -1: return Back;
    default: return Unknown;
  }
}

U32 ConvexBrush::whichSide(const PlaneF& plane, U32 face) {
  if (face >= mFaces.mPolyList.size())
    return Unknown;
  const OptimizedPolyList::Poly& poly = mFaces.mPolyList[face];
  if (poly.vertexCount == 0)
    return On;
  const U32* idx = &mFaces.mIndexList[poly.vertexStart];
  // Starting from the last corner makes the closing edge part of the test as well.
  S32 prev = pointSide(plane, mFaces.mPoints[idx[poly.vertexCount - 1]]);
  S32 lastOff = 0;
  for (U32 j = 0; j < poly.vertexCount; j++) {
    const S32 side = pointSide(plane, mFaces.mPoints[idx[j]]);
    if (side * prev < 0)
      return Split;
    if (side != 0)
      lastOff = side;
    prev = side;
  }
  const S32 first = pointSide(plane, mFaces.mPoints[idx[0]]);
  // If the first corner lies on the plane, the last corner off it decides: sides 0, 1, 1 give
  // Front. When all corners are on the plane, lastOff is still 0 and the answer is On.
  return getPolySide(first != 0 ? first : lastOff);
}

U32 ConvexBrush::whichSide(const PlaneF& plane) {
  if (mFaces.mPolyList.empty())
    return Unknown;
  U32 result = On;
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const U32 side = whichSide(plane, f);
    if (side == Split)
      return Split;
    // A face lying in the plane says nothing about the brush, so the faces off the plane decide: a
    // box resting on the plane is in front of it.
    if (side != On)
      result = side;
  }
  if (result == On)
    Con::errorf("ConvexBrush::whichSide(): brush has no volume");
  return result;
}

// Rejects the brush only when it is wholly in front of one of the planes. A brush that straddles
// them passes, so true means it reaches into the region, not that it is contained.
bool ConvexBrush::isInsideBox(const PlaneF& a, const PlaneF& b, const PlaneF& c, const PlaneF& d) {
  if (mStatus == Deleted)
    return false;
  const PlaneF* planes[4] = {&a, &b, &c, &d};
  for (U32 i = 0; i < 4; i++) {
    const U32 side = whichSide(*planes[i]);
    if (side == Front || side == Unknown)
      return false;
  }
  return true;
}

// Tests corners only, and takes them as they are, so the list must be in the same space as this
// brush's planes. A corner on a face counts as inside, and so does a polygon without corners.
bool ConvexBrush::isPolyInside(OptimizedPolyList* list, U32 polyIndex) {
  const OptimizedPolyList::Poly& poly = list->mPolyList[polyIndex];
  for (U32 j = 0; j < poly.vertexCount; j++) {
    const Point3F& p = list->mPoints[list->mIndexList[poly.vertexStart + j]];
    for (U32 f = 0; f < mFaces.mPolyList.size(); f++)
      if (pointSide(facePlane(f), p) > 0)
        return false;
  }
  return true;
}

// Copies the polygons that lie entirely inside; one that merely crosses the surface goes to
// getNonIntersectingPolys instead. The caller owns the returned list.
OptimizedPolyList* ConvexBrush::getIntersectingPolys(OptimizedPolyList* list) {
  OptimizedPolyList* out = new OptimizedPolyList;
  for (U32 i = 0; i < list->mPolyList.size(); i++)
    if (isPolyInside(list, i))
      list->copyPolyToList(out, i);
  return out;
}

OptimizedPolyList* ConvexBrush::getNonIntersectingPolys(OptimizedPolyList* list) {
  OptimizedPolyList* out = new OptimizedPolyList;
  for (U32 i = 0; i < list->mPolyList.size(); i++)
    if (!isPolyInside(list, i))
      list->copyPolyToList(out, i);
  return out;
}

// Sorts the faces into two brushes and closes each with the cutting plane. Both halves should come
// in empty and Unprocessed, or processBrush will not build them from these planes alone. True says
// that every face could be sorted; whether a half became a valid solid is shown by its own status.
bool ConvexBrush::splitBrush(const PlaneF& plane, ConvexBrush* front, ConvexBrush* back) {
  const F32 s = mUnitScale;
  // Undoes the unit scale, so that the on-plane band is applied at the same size as before
  // scaling. The cutting plane is given in scaled units and has to follow: with s = 32, a d of -2
  // becomes -64.
  setScale(1.0f / s);
  PlaneF cut = plane;
  cut.d *= s;

  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const U32 side = whichSide(cut, f);
    if (side == Front) {
      front->addPlane(facePlane(f));
    } else if (side == Back) {
      back->addPlane(facePlane(f));
    } else if (side == Split) {
      front->addPlane(facePlane(f));
      back->addPlane(facePlane(f));
    } else {
      // A face lying in the cutting plane answers On and ends the split; the halves keep the
      // planes they were given up to then.
      Con::errorf("BspTree::splitBrush(): this brush can not be split");
      // This brush keeps its own scale whatever became of the halves.
      setScale(s);
      return false;
    }
  }
  // Face normals point out of the solid. The cut's normal points to the front side, which is
  // outward for the back half; the front half needs it negated.
  back->addPlane(cut);
  PlaneF flipped = cut;
  flipped.neg();
  front->addPlane(flipped);
  front->processBrush();
  back->processBrush();

  ConvexBrush* halves[2] = {front, back};
  for (U32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& src = mFaces.mPolyList[f];
    const PlaneF& p = facePlane(f);
    for (ConvexBrush* half : halves)
      for (U32 g = 0; g < half->mFaces.mPolyList.size(); g++) {
        const PlaneF& q = half->facePlane(g);
        // The planes were handed over unchanged, so exact comparison finds each half's copy of a
        // source face. The new cut face normally matches none and keeps its default attributes.
        if (q.x == p.x && q.y == p.y && q.z == p.z && q.d == p.d) {
          OptimizedPolyList::Poly& dst = half->mFaces.mPolyList[g];
          dst.object = src.object;
          dst.material = src.material;
          dst.surfaceKey = src.surfaceKey;
        }
      }
  }
  // The halves were built at the undone scale, so all three brushes are brought to s together.
  setScale(s);
  front->setScale(s);
  back->setScale(s);
  return true;
}
