// The extruded poly list (extrudedPolyList.h).
#include "collision/extrudedPolyList.h"

#include "graphics/wiigl.h"

namespace {

// Masks are 32-bit words and a shift by 32 or more is undefined, so planeBit and maskOf both stop
// here.
constexpr U32 kMaskPlanes = 32;

// The mask bit of extrusion plane i, none past the 32nd.
inline U32 planeBit(U32 i) { return i < kMaskPlanes ? 1u << i : 0u; }

}  // namespace

ExtrudedPolyList::ExtrudedPolyList()
    : mVelocity(0, 0, 0), mNormalVelocity(0, 0, 0), mPolyPlane(0, 0, 1, 0) {
  mVertexList.reserve(64);
  mIndexList.reserve(128);
  mPlaneList.reserve(64);
  mPolyPlaneList.reserve(64);
}

ExtrudedPolyList::~ExtrudedPolyList() = default;

bool ExtrudedPolyList::isEmpty() const { return !mCollisionList || mCollisionList->count == 0; }

// Must run before the producers add points, because addPoint computes each mask from the planes
// built here and this call empties the vertex list. A box moving diagonally has three active faces
// (6 planes) and nine edges touching them (18 planes), 24 in all and within the mask's 32 bits.
void ExtrudedPolyList::extrude(const Polyhedron& volume, const Point3F& vector) {
  mVertexList.clear();
  mIndexList.clear();
  mPlaneList.clear();
  mPolyPlaneList.clear();
  mExtrudedList.setSize(volume.planeList.size());

  for (U32 f = 0; f < volume.planeList.size(); f++) {
    ExtrudedFace& face = mExtrudedList[f];
    const PlaneF& p = volume.planeList[f];
    const F32 d = mDot(p, vector);
    face.active = d > EqualEpsilon;
    face.planeMask = 0;
    face.faceDot = 0;
    face.time = 0;
    face.point.set(0, 0, 0);
    face.height = 0;
    face.plane = p;
    face.maxDistance = d;
    if (face.active) {
      // The bit is taken before the push, so it names -P: a corner on or behind the face is
      // outside the prism. P follows without a bit, since the far end is bounded by the
      // maxDistance test in testPoly, but it still uses up a mask position.
      face.planeMask = planeBit(mPlaneList.size());
      mPlaneList.push_back(PlaneF(-p.x, -p.y, -p.z, -p.d));
      mPlaneList.push_back(p);
    }
  }

  for (const Polyhedron::Edge& e : volume.edgeList) {
    ExtrudedFace& f0 = mExtrudedList[e.face[0]];
    ExtrudedFace& f1 = mExtrudedList[e.face[1]];
    // An edge of an active face cannot run parallel to the vector, because the face normal has a
    // positive dot with it. Edges between two inactive faces could, and would give planeThrough
    // three points on one line.
    if (!f0.active && !f1.active)
      continue;
    const Point3F& p1 = volume.pointList[e.vertex[0]];
    const Point3F& p2 = volume.pointList[e.vertex[1]];
    const Point3F p3 = p1 + vector;
    PlaneF plane;
    planeThrough(p3, p1, p2, &plane);
    // The plane holds the edge and the sweep vector, so it is the wall between the two faces'
    // prisms. Each face takes the opposite side, which is why the edge's face order matters.
    f0.planeMask |= planeBit(mPlaneList.size());
    mPlaneList.push_back(plane);
    f1.planeMask |= planeBit(mPlaneList.size());
    mPlaneList.push_back(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
  }
}

void ExtrudedPolyList::setVelocity(const Point3F& velocity) {
  mVelocity = velocity;
  // The squares are compared with EqualEpsilon, so a component of up to 0.01 counts as zero. With
  // a zero mNormalVelocity, end rejects no polygon for its facing.
  if (velocity.x * velocity.x <= EqualEpsilon && velocity.y * velocity.y <= EqualEpsilon &&
      velocity.z * velocity.z <= EqualEpsilon) {
    mNormalVelocity.set(0, 0, 0);
    clearInterestNormal();
  } else {
    mNormalVelocity = velocity;
    mNormalVelocity.normalize();
    setInterestNormal(mNormalVelocity);
  }
}

void ExtrudedPolyList::setCollisionList(CollisionList* list) {
  mCollisionList = list;
  mCollisionList->count = 0;
  // Accepted times are below 1, so a start of 2 makes the first contact count as earlier and set
  // maxHeight. adjustCollisionTime leaves this 2 in place when the list stays empty.
  mCollisionList->t = 2.0f;
}

void ExtrudedPolyList::adjustCollisionTime() {
  if (!mCollisionList || !mCollisionList->count)
    return;
  mCollisionList->t = mClampF(mCollisionList->t, 0.0f, 1.0f);
}

U32 ExtrudedPolyList::maskOf(const Point3F& p) const {
  U32 mask = 0;
  const U32 n = getMin(U32(mPlaneList.size()), kMaskPlanes);
  for (U32 i = 0; i < n; i++)
    if (mPlaneList[i].distToPlane(p) >= 0.0f)
      mask |= 1u << i;
  return mask;
}

U32 ExtrudedPolyList::addPoint(const Point3F& p) {
  Vertex v;
  toListSpace(p, &v.point);
  v.mask = maskOf(v.point);
  mVertexList.push_back(v);
  return mVertexList.size() - 1;
}

U32 ExtrudedPolyList::addPlane(const PlaneF& plane) { return storePlane(mPolyPlaneList, plane); }

// Only one polygon is open at a time: its corners replace the previous ones, while the object and
// material wait here until end records a contact.
void ExtrudedPolyList::begin(U32 material, U32) {
  mPolyObject = mCurrObject;
  mPolyMaterial = material;
  mIndexList.clear();
}

void ExtrudedPolyList::plane(U32 v1, U32 v2, U32 v3) {
  planeThrough(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point, &mPolyPlane);
}

void ExtrudedPolyList::plane(const PlaneF& p) { mPlaneTransformer.transform(p, mPolyPlane); }

void ExtrudedPolyList::plane(U32 planeIndex) { mPolyPlane = mPolyPlaneList[planeIndex]; }

void ExtrudedPolyList::vertex(U32 pointIndex) { mIndexList.push_back(pointIndex); }

// Tests the open polygon against one face's prism and, on a hit, leaves time, point and height in
// the face for end to read. The face must be active, since the times are divided by its
// maxDistance.
bool ExtrudedPolyList::testPoly(ExtrudedFace& face) {
  const U32 corners = mIndexList.size();
  if (!corners)
    return false;
  U32 front = 0, back = 0;
  for (U32 i = 0; i < corners; i++) {
    const U32 m = face.planeMask & mVertexList[mIndexList[i]].mask;
    front |= m;
    back |= ~m;
  }

  const U32 vertexMark = mVertexList.size();
  U32 runStart = 0, runEnd = corners;
  bool ok = true;
  if (front) {
    // cross holds the planes with corners on both sides; a front bit missing from it has every
    // corner in front, so the polygon is outside the prism. Corner masks 01 and 11 give front 11
    // and cross 10, a miss; 01 and 10 give cross 11, and both planes clip.
    const U32 cross = front & back;
    if (front & ~cross)
      return false;
    if (const U32 clip = cross & face.planeMask) {
      // Clipped as a copy after the corners: the producer's polygon stays for the next face.
      for (U32 i = 0; i < corners; i++) {
        const U32 index = mIndexList[i];
        mIndexList.push_back(index);
      }
      const U32 kept = clipPolyToPlanes(mVertexList, mIndexList, corners, mPlaneList, clip);
      runStart = corners;
      runEnd = corners + kept;
      ok = kept != 0;
    }
  }

  F32 m1 = 0, m2 = 0;
  F32 minimum = 1.0e30f;
  F32 height = -1.0e30f;
  Point3F point(0, 0, 0);
  if (ok) {
    for (U32 k = runStart; k < runEnd; k++) {
      const Point3F& q = mVertexList[mIndexList[k]].point;
      const F32 dist = face.plane.distToPlane(q);
      // A corner level with or behind the face counts as distance 0, so the time cannot go
      // negative. On equal distances the later corner wins.
      if (dist <= minimum) {
        minimum = getMax(dist, 0.0f);
        point = q;
      }
      if (q.z > height && dist < face.maxDistance)
        height = q.z;
    }
    m1 = minimum;
    // The second pass shifts the polygon along its own normal by at most 0.01, or a fifth of a
    // shorter travel, so that the contact time falls slightly before the touch. The stored point
    // is still the unshifted corner.
    const F32 s = getMin(0.2f * face.maxDistance, 0.01f);
    const Point3F offset = Point3F(mPolyPlane.x, mPolyPlane.y, mPolyPlane.z) * s;
    for (U32 k = runStart; k < runEnd; k++) {
      const Point3F& q = mVertexList[mIndexList[k]].point;
      const F32 dist = face.plane.distToPlane(q + offset);
      if (dist <= minimum) {
        minimum = getMax(dist, 0.0f);
        point = q;
      }
    }
    m2 = minimum;
    if (m1 >= face.maxDistance)
      ok = false;
  }

  // Whatever the result, the lists go back to what the producer built.
  mVertexList.setSize(vertexMark);
  mIndexList.setSize(corners);
  if (!ok)
    return false;

  const F32 t1 = m1 / face.maxDistance;
  const F32 t2 = m2 / face.maxDistance;
  // Limits how much the shift may advance the time. With travel 2 and a head-on polygon at
  // distance 1, t1 = 0.5 and t2 = 0.495, so t2 is used; with travel 0.01 and distance 0.005, t2 =
  // 0.3 is too early and the time is 0.4.
  face.time = t1 - t2 > 0.1f ? t1 - 0.1f : t2;
  face.point = point;
  face.height = height;
  return true;
}

void ExtrudedPolyList::end() {
  if (!mCollisionList)
    return;
  if (mDot(mPolyPlane, mNormalVelocity) > 0.0f)
    return;
  if (mCollisionList->count >= CollisionList::csmMaxCollisions)
    return;

  // The first pass computes faceDot for the active faces and the second reuses it. Among the faces
  // that hit, the one most opposed to the polygon wins, not the earliest: 0.9 beats 0.4 whatever
  // their times.
  S32 chosen = -1;
  for (U32 pass = 0; pass < 2 && chosen < 0; pass++) {
    for (U32 f = 0; f < mExtrudedList.size(); f++) {
      ExtrudedFace& face = mExtrudedList[f];
      if (!face.active)
        continue;
      if (pass == 0)
        face.faceDot = -mDot(face.plane, mPolyPlane);
      // First the faces that oppose the polygon; only if none of them hits, the others.
      if ((pass == 0) != (face.faceDot > 0.0f))
        continue;
      if (testPoly(face) && (chosen < 0 || face.faceDot > mExtrudedList[chosen].faceDot))
        chosen = S32(f);
    }
  }
  if (chosen < 0)
    return;

  const ExtrudedFace& face = mExtrudedList[chosen];
  CollisionList& list = *mCollisionList;
  if (face.time > list.t + EqualEpsilon || face.time >= 1.0f)
    return;
  // With list.t at 0.5, a time of 0.4 restarts the list, 0.50005 joins it without moving list.t,
  // and 0.5005 has already been turned away above.
  if (face.time < list.t - EqualEpsilon) {
    list.t = face.time;
    list.count = 0;
    list.maxHeight = face.height;
  } else if (face.height > list.maxHeight) {
    list.maxHeight = face.height;
  }
  Collision& c = list.collision[list.count++];
  c.object = mPolyObject;
  c.point = face.point;
  c.normal.set(mPolyPlane.x, mPolyPlane.y, mPolyPlane.z);
  c.material = mPolyMaterial;
  // extrude keeps the volume's face order, so this is also the index into its planeList.
  c.face = U32(chosen);
  c.faceDot = face.faceDot;
}

void ExtrudedPolyList::render() {
  if (!mCollisionList)
    return;
  wiiglColor3f(1, 1, 0);
  wiiglBegin(GL_LINES);
  for (S32 i = 0; i < mCollisionList->count; i++) {
    const Collision& c = mCollisionList->collision[i];
    const Point3F tip = c.point + c.normal;
    wiiglVertex3fv(&c.point.x);
    wiiglVertex3fv(&tip.x);
  }
  wiiglEnd();
}
