// TSStatic: a three-space shape placed in the world as scenery. No datablock, no damage, no
// threads, no script methods of its own: it loads its shape by file name (`shapeName`), draws it
// with static lighting, answers ray casts from its line-of-sight details and collision queries
// (poly lists, convex hulls) from its collision details, and is ghosted to every connection
// (ghostable and scope-always).
//
// Ghost update after NetObject's: the 16 floats of the object transform in element order, the
// scale x, y, z (each F32 four bytes, least significant first), the shape name (at most 255
// characters), flag lighting bit [five lighting flags (sun, shadows, adaptive, custom ambient,
// custom self-illumination), ColorF custom ambient, flag light-map lighting, 3-bit count
// n <= 7, n 12-bit light ghost ids]. The lighting bit is dirty bit 1, which every first update
// carries. `setTransform` marks nothing: a moved object reaches clients with the next update sent
// for another reason. A received transform or scale that is not finite fails the connection.
//
// TSStaticConvex (convex type 5) is the hull of one collision detail, in object space.
#ifndef KALVO_GAME_OBJECTS_TSSTATIC_H
#define KALVO_GAME_OBJECTS_TSSTATIC_H

#include "collision/convex.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "scene/sceneObject.h"
#include "shapes/tsShape.h"

class TSShapeInstance;
class TSStatic;

class TSStaticConvex : public Convex {
public:
  TSStaticConvex();
  const MatrixF& getTransform() const override;
  Box3F getBoundingBox() const override;
  Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) const override;
  Point3F support(const Point3F& v) const override;
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  void getPolyList(AbstractPolyList* list) override;
  // The node of the first object of the hull detail's sub-shape that has a mesh at its object
  // detail; none when no object qualifies.
  void findNodeTransform();

  TSStatic* pStatic = nullptr;
  const MatrixF* nodeTransform = nullptr;  // into the shape instance's node transforms
  S32 hullId = 0;                          // position in the object's collision detail list
  Box3F box;                               // the object box at creation

private:
  const TSShape::ConvexHullAccelerator* accelerator() const;
};

class TSStatic : public SceneObject {
  typedef SceneObject Parent;

public:
  // Dirty bit 1: the lighting settings (also the initial-update bit).
  enum TSStaticMasks : U32 { LightingMask = 1u << 1 };

  TSStatic();
  ~TSStatic() override;
  DECLARE_CONOBJECT(TSStatic);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;

  TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
  TSShape* getShape() const { return mShape; }
  StringTableEntry getShapeName() const { return mShapeName; }
  const Vector<S32>& getCollisionDetails() const { return mCollisionDetails; }
  const Vector<S32>& getLOSDetails() const { return mLOSDetails; }

private:
  Convex* mConvexList;
  StringTableEntry mShapeName;
  Resource<TSShape> mShape;
  TSShapeInstance* mShapeInstance = nullptr;
  Vector<S32> mCollisionDetails;
  Vector<S32> mLOSDetails;
  // The last preparation (the scene object's last-state record is shared with scoping).
  SceneState* mLastRenderState = nullptr;
  U32 mLastRenderKey = 0;
};

#endif
