// MirrorSubObject: a run of surfaces of one detail level that shows the scene reflected in the
// plane of its first surface. Read and written here (the 32-byte record after the key), cloned
// per interior instance. Its reflection (setupTransforms) is x -> x - 2(n.x - k)n about the mirror
// plane carried into world space by the instance's transform x scale; the drawing through a
// transform portal is not offered yet (getRenderImage returns null).
//
// Record (little-endian): U32 detailLevel, U32 zone, F32 alphaLevel, U32 surfaceCount,
// U32 surfaceStart, F32 centroid x, y, z.
#ifndef KALVO_INTERIOR_MIRRORSUBOBJECT_H
#define KALVO_INTERIOR_MIRRORSUBOBJECT_H

#include "interior/interiorSubObject.h"

class MirrorSubObject : public InteriorSubObject {
  typedef InteriorSubObject Parent;

public:
  enum { kRecordBytes = 32 };

  MirrorSubObject();
  DECLARE_CONOBJECT(MirrorSubObject);
  static void initPersistFields();

  U32 getSubObjectKey() const override { return MirrorSubObjectKey; }
  bool _readISO(Stream& stream) override;
  bool _writeISO(Stream& stream) const override;
  // Nothing to offer until the interior render path draws mirrors.
  SubObjectRenderImage* getRenderImage(SceneState*, const Point3F&) override { return nullptr; }
  bool renderDetailDependant() const override { return true; }
  U32 getZone() const override { return zone; }
  // The reflection is rebuilt when first needed after the instance moves.
  void noteTransformChange() override { initialized = false; }
  // The record's eight fields bound to the instance, not initialized.
  InteriorSubObject* clone(SceneObject* instance) const override;
  void renderObject(SceneState*, SceneRenderImage*) override {}

  bool isInitialized() const { return initialized; }
  // Builds reflectMatrix from surfaceStart's plane (flip applied) and the instance's placement;
  // identity when the instance has no such level or surface.
  void setupTransforms();
  const MatrixF& getReflectMatrix() const { return reflectMatrix; }
  // newMV = oldMV x reflection; the point reflected.
  void transformModelview(U32 portalIndex, const MatrixF& oldMV, MatrixF* newMV) override;
  void transformPosition(U32 portalIndex, Point3F& point) override;
  // The mirror plane (flip applied) in world space.
  void getWSPortalPlane(U32 portalIndex, PlaneF* plane) override;

  U32 detailLevel = 0;
  U32 zone = 0;  // 0 = outside
  F32 alphaLevel = 1.0f;
  Point3F centroid = Point3F(0, 0, 0);
  U32 surfaceCount = 0;
  U32 surfaceStart = 0;  // the mirror plane is this surface's plane

private:
  bool initialized = false;
  // The mirror's plane in interior space; false without the level or surface.
  bool interiorPlane(PlaneF* plane) const;

  MatrixF reflectMatrix = MatrixF(true);
};

#endif
