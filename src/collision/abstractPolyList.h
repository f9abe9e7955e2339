// AbstractPolyList: the one interface through which world objects hand their polygons to a
// consumer (collision sweeps, contact finding, shadows, emptiness tests).
//
// Producer protocol: setObject(this) and setTransform(&objToWorld, scale); addPoint for every
// vertex (keeping the indices) and, with a plane table, addPlane; per face, optionally skipped
// when isInterestedInPlane says no: begin(material, surfaceKey), vertex per corner, exactly one
// of the three plane calls, end(). Producers that can restrict their output ask getMapping.
//
// Spaces: points and planes arrive in the producer's object space; a list stores them in its own
// space, p' = combined (p * scale), with combined = base transform x object transform. The base
// transform takes world space into list space; setBaseTransform alone does not recompute the
// combined transform (the next setTransform does). The plane transformer carries object-space
// planes into list space consistently with the points.
//
// Plane through three stored points: normal (p1 - p2) x (p3 - p2) normalised, (0, 0, 1) when its
// squared length is 0; d = -(normal . p2). A point q is in front when normal . q + d > 0.
//
// Interest: while an interest normal is set, a plane is of interest when its list-space normal
// dotted with the interest normal is below 0; a dot of exactly 0 is not, a NaN is.
//
// Indices are not validated and out-of-protocol calls are not detected: producers keep to the
// protocol. Main thread only; one caller fills and reads a list at a time.
#ifndef KALVO_COLLISION_ABSTRACTPOLYLIST_H
#define KALVO_COLLISION_ABSTRACTPOLYLIST_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPlaneTransformer.h"
#include "math/mPoint.h"

class SceneObject;

class AbstractPolyList {
public:
  // The six faces of addBox, four corner numbers each (corners numbered as addBox adds them);
  // the first three corners of each row give the face's outward normal.
  static const U32 PolyFace[6][4];

  AbstractPolyList();
  virtual ~AbstractPolyList();

  virtual bool isEmpty() const = 0;
  virtual U32 addPoint(const Point3F& p) = 0;
  virtual U32 addPlane(const PlaneF& plane) = 0;
  virtual void begin(U32 material, U32 surfaceKey) = 0;
  virtual void plane(U32 v1, U32 v2, U32 v3) = 0;
  virtual void plane(const PlaneF& p) = 0;
  virtual void plane(U32 planeIndex) = 0;
  virtual void vertex(U32 pointIndex) = 0;
  virtual void end() = 0;
  // A region the producer may restrict itself to: the box in list space and the matrix from list
  // space back into the object's space. The base has none.
  virtual bool getMapping(MatrixF* mat, Box3F* box);
  virtual bool isInterestedInPlane(const PlaneF& plane);
  virtual bool isInterestedInPlane(U32 planeIndex);
  // The stored plane, already in list space.
  virtual const PlaneF& getIndexedPlane(U32 planeIndex) = 0;

  void setBaseTransform(const MatrixF& mat) { mBaseMatrix = mat; }
  void setTransform(const MatrixF* mat, const Point3F& scale);
  void getTransform(MatrixF* mat, Point3F* scale) const {
    *mat = mTransformMatrix;
    *scale = mScale;
  }
  void setObject(SceneObject* obj) { mCurrObject = obj; }
  void setInterestNormal(const Point3F& normal) {
    mInterestNormalRegistered = true;
    mInterestNormal = normal;
  }
  void clearInterestNormal() { mInterestNormalRegistered = false; }
  bool hasInterestNormal() const { return mInterestNormalRegistered; }
  const Point3F& getInterestNormal() const { return mInterestNormal; }

  // The box as eight points and six quadrilaterals (material 0, surface key = face number).
  void addBox(const Box3F& box);

protected:
  // An object-space point in list space: the combined transform of the scaled point.
  void toListSpace(const Point3F& p, Point3F* out) const {
    const Point3F s(p.x * mScale.x, p.y * mScale.y, p.z * mScale.z);
    mMatrix.mulP(s, out);
  }
  // The plane through three list-space points (the rule in the file comment).
  static void planeThrough(const Point3F& p1, const Point3F& p2, const Point3F& p3, PlaneF* out) {
    out->set(p1, p2, p3);
  }
  // Appends a producer's plane, carried into list space, to a list's plane table; its index.
  U32 storePlane(Vector<PlaneF>& planes, const PlaneF& plane) const {
    PlaneF out;
    mPlaneTransformer.transform(plane, out);
    planes.push_back(out);
    return planes.size() - 1;
  }
  bool interestTest(const PlaneF& listPlane) const {
    // Written as !(dot >= 0) so that a NaN is of interest.
    return !mInterestNormalRegistered || !(mDot(listPlane, mInterestNormal) >= 0.0f);
  }

  SceneObject* mCurrObject = nullptr;
  MatrixF mBaseMatrix;
  MatrixF mTransformMatrix;
  MatrixF mMatrix;
  Point3F mScale;
  PlaneTransformer mPlaneTransformer;
  bool mInterestNormalRegistered = false;
  Point3F mInterestNormal;
};

#endif
