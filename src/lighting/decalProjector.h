// The decal projector: a mission object that lays one decal (a DecalData: texture and size) on
// the terrain or an interior below it.
//
// The server casts a ray 100 units along the projector's local z axis (type bits 4 and 8, terrain
// and interiors, in gServerContainer) at its first ghost update, after every transform change
// and after every inspector edit, and ghosts the hit point and normal; each client ghost keeps at
// most one decal in gDecalManager, under its own object id as the owner key, replaced on every
// update and removed with the ghost. No surface within reach logs
// "Error in _qvDropDecal: no drop object found." and leaves the clients without a decal. A
// projector whose transform is not finite or whose scale has a zero component casts no ray and
// keeps no decal (a degenerate decal or a NaN never reaches the decal manager).
//
// The datablock is a DecalData, set through the "dataBlock" field. DecalData lives in the scene
// layer and is no GameBaseData, so the projector keeps it itself: its update carries it where
// GameBase's carries its datablock, in the same bits. Ghost update: the object's scale (flag,
// then three 32-bit floats), the decal datablock (flag, then its id - 3 in 10 bits), the
// transform (an affine transform), a "projected" flag and, when set, six 32-bit floats (the
// point x, y, z, then the normal x, y, z), whatever the mask.
//
// In the mission editor (gEditingMission) the projector draws a green line 10 units along its z
// axis. Script functions "_qvCreateDecal" and "_qvDropDecal" (position, direction, normal, scale,
// datablock name) add decals without an object. Main thread only.
#ifndef KALVO_LIGHTING_DECALPROJECTOR_H
#define KALVO_LIGHTING_DECALPROJECTOR_H

#include "game/gameBase.h"

class DecalData;

class qvDecalProjector : public GameBase {
  typedef GameBase Parent;

public:
  enum : U32 { ProjectionMask = 0xCu };  // terrain and interiors
  static constexpr F32 ProjectionReach = 100.0f;
  static constexpr F32 EditorLineLength = 10.0f;

  qvDecalProjector();
  DECLARE_CONOBJECT(qvDecalProjector);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void setTransform(const MatrixF& mat) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;

  // Server: casts the projection ray again (client ghosts only forget the projection).
  void qvResetProjection();
  // Client ghost: replaces its decal by the current projection.
  void qvProject();

  DecalData* getDecalData() const { return decalData; }
  bool isProjected() const { return projected; }
  const Point3F& getProjectionPoint() const { return projectionPoint; }
  const Point3F& getProjectionNormal() const { return projectionNormal; }

private:
  // A finite transform whose scale has no zero component.
  bool hasUsableTransform() const;

  DecalData* decalData = nullptr;
  bool needsProjection = true;
  bool projected = false;
  Point3F projectionPoint = Point3F(0, 0, 0);
  Point3F projectionNormal = Point3F(0, 0, 0);
};

#endif
