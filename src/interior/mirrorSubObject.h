// MirrorSubObject: a run of surfaces of one detail level that shows the scene reflected in the
// plane of its first surface. Read and written here (the 32-byte record after the key), cloned
// per interior instance. Its reflection (setupTransforms) is x -> x - 2(n.x - k)n about the mirror
// plane carried into world space by the instance's transform x scale (one placement for the
// reflection, the portal start, the frustum, the drawing and the portal plane).
//
// Per frame: seen from the front, getRenderImage registers a transform portal into the mirror's
// scene zone; the scene graph asks computeNewFrustum for the view through the mirror surfaces and
// renders the reflected scene between openPortal and closePortal. The device has no stencil
// buffer (nor its enumerants; the stencil entry points are stubs that report every call), so the
// reflection is confined by the portal's viewport rectangle and by the depth that openPortal
// pushes to the far plane inside the mirror (depth range (0, 0): the device's depth is reversed);
// the stencil clear is only counted, once per scene-graph state key for all mirrors. closePortal
// blends the mirror surface (base texture x light map, alpha alphaLevel) over the reflection.
// The mirror's surfaces are drawn only here: a data file keeps them out of their zone's list.
//
// Record (little-endian): U32 detailLevel, U32 zone, F32 alphaLevel, U32 surfaceCount,
// U32 surfaceStart, F32 centroid x, y, z.
#ifndef KALVO_INTERIOR_MIRRORSUBOBJECT_H
#define KALVO_INTERIOR_MIRRORSUBOBJECT_H

#include "interior/interiorSubObject.h"

class Interior;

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
  // osPoint: the camera in interior space (scale removed). Null when the camera is not in front
  // of the mirror plane (at least 0.005); otherwise registers the portal and returns the image.
  SubObjectRenderImage* getRenderImage(SceneState* state, const Point3F& osPoint) override;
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
  // The view through the mirror surfaces' collision fans (a fan of more than 32 points is left
  // out); false when none is visible.
  bool computeNewFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                         const RectI& oldViewport, F64* newFrustum, RectI& newViewport,
                         bool flippedMatrix) override;
  // Fills the mirror with the fog colour and pushes its depth to the far plane, under the
  // projection of the mirror's zone in the outer state.
  void openPortal(U32 portalIndex, SceneState* baseState, SceneState* outerState) override;
  // Blends the mirror surface over the reflection.
  void closePortal(U32 portalIndex, SceneState* baseState, SceneState* outerState) override;

  // The scene zone of the mirror in the instance: its own first zone for zone 0 (or without a
  // zone range), else the range start + zone - 1.
  U32 getSceneZone() const;
  // Stencil clears so far (once per scene-graph state key, shared by all mirrors).
  static U32 getStencilClearCount() { return smStencilClears; }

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
  // The instance's level of this mirror when it holds the surface run, else null.
  const Interior* mirrorInterior() const;
  // Model-view pushed and multiplied by the instance transform x scale, the vertex array on the
  // level's points.
  void beginSurfaceDraw(const Interior* it) const;
  void drawSurface(const Interior* it, U32 k) const;

  static U32 smStencilClears;
  static U32 smStencilKey;

  MatrixF reflectMatrix = MatrixF(true);
};

#endif
