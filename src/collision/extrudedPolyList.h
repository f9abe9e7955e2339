// ExtrudedPolyList: which polygons does a convex volume hit first when it moves by a vector?
//
// extrude(volume, vector) sweeps the volume's faces that advance along the vector (face normal .
// vector > EqualEpsilon: the active faces) into prisms bounded by extrusion planes: per active
// face -P (its bit) and P (no bit), per edge touching an active face E and -E (the bits of the
// edge's first and second face). A vertex's mask bit i is set when it lies on or in front of
// extrusion plane i; only the first 32 planes have a bit, later ones bound nothing.
//
// Every polygon closed with end() is tested against the active faces; contacts go into the
// caller's CollisionList, which keeps only those at the earliest time found (within
// EqualEpsilon) and never a time of 1 or more. A sweep: extrude, setVelocity, setCollisionList,
// the producers' geometry, adjustCollisionTime, then read the list. Clipping leaves the vertex and
// index lists as it found them. Main thread only.
#ifndef KALVO_COLLISION_EXTRUDEDPOLYLIST_H
#define KALVO_COLLISION_EXTRUDEDPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/polyClip.h"
#include "collision/polyhedron.h"
#include "core/tVector.h"

class ExtrudedPolyList : public AbstractPolyList {
public:
  typedef PolyClipVertex Vertex;
  struct ExtrudedFace {
    bool active;
    PlaneF plane;   // the volume's face plane
    F32 maxDistance;  // travel: face normal . sweep vector
    U32 planeMask;  // the extrusion planes bounding this face's prism
    F32 faceDot;    // -(face normal . the open polygon's normal)
    F32 time;
    Point3F point;
    F32 height;
  };

  static constexpr F32 EqualEpsilon = 0.0001f;

  ExtrudedPolyList();
  ~ExtrudedPolyList() override;

  void extrude(const Polyhedron& volume, const Point3F& vector);
  void setVelocity(const Point3F& velocity);
  void setCollisionList(CollisionList* list);
  void adjustCollisionTime();
  // Debug drawing: a yellow line per contact from its point along its normal.
  void render();

  bool isEmpty() const override;
  U32 addPoint(const Point3F& p) override;
  U32 addPlane(const PlaneF& plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void plane(U32 v1, U32 v2, U32 v3) override;
  void plane(const PlaneF& p) override;
  void plane(U32 planeIndex) override;
  void vertex(U32 pointIndex) override;
  void end() override;
  const PlaneF& getIndexedPlane(U32 planeIndex) override { return mPolyPlaneList[planeIndex]; }

  Vector<Vertex> mVertexList;
  Vector<U32> mIndexList;
  Vector<ExtrudedFace> mExtrudedList;
  Vector<PlaneF> mPlaneList;  // the extrusion planes
  Point3F mVelocity;
  Point3F mNormalVelocity;
  PlaneF mPolyPlane;
  SceneObject* mPolyObject = nullptr;
  U32 mPolyMaterial = 0;
  CollisionList* mCollisionList = nullptr;
  Vector<PlaneF> mPolyPlaneList;

private:
  bool testPoly(ExtrudedFace& face);
  U32 maskOf(const Point3F& p) const;
};

#endif
