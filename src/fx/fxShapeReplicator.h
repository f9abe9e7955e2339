// fxShapeReplicator: a mission object that scatters `ShapeCount` copies of one shape file over
// the ground round itself (fxReplicatorPlacement.h), each copy an fxShapeReplicatedStatic that
// the replicator creates, owns and locks. No copy is ever sent: the server builds its own only
// with `Interactions` (so that its collision and queries see them), a client only once
// replication has started for it (`StartClientReplication`, or onAdd while a mission is edited),
// and from then on every replication update rebuilds them. The replicator joins "fxReplicatorSet"
// while registered and draws its placement ring only in the mission editor.
//
// Ghost update, after NetObject's own part (not SceneObject's): a flag for the lighting bit 0x2
// [SceneObject's lighting block: five flags, the custom ambient colour as four bytes, the
// light-map flag, a 3-bit count n <= 7 and n 12-bit light ids]; a flag for the replication bit
// 0x1 [the affine transform; Seed, ShapeCount, ShapeRetries (32 bits each); ShapeFile (at most 255
// characters); the four radii (32 bits each); FixShapeAspect (flag); scale min, scale max, rotate
// min, rotate max x, y, z (raw F32 each); OffsetZ (32); five surface flags (terrain, interiors,
// statics, water, water surface); AllowedTerrainSlope (32); AlignToTerrain (flag); TerrainAlignment
// x, y, z (F32); HideReplications, Interactions, ShowPlacementArea (flags); PlacementAreaHeight
// (32); PlacementColour as four bytes]. A received transform or vector that is not finite fails
// the connection. Main thread only.
#ifndef KALVO_FX_FXSHAPEREPLICATOR_H
#define KALVO_FX_FXSHAPEREPLICATOR_H

#include "core/tVector.h"
#include "game/objects/tsStatic.h"
#include "math/mRandom.h"
#include "scene/sceneObject.h"

// One copy: a TSStatic whose render transform follows every setTransform.
class fxShapeReplicatedStatic : public TSStatic {
  typedef TSStatic Parent;

public:
  fxShapeReplicatedStatic() = default;
  ~fxShapeReplicatedStatic() override = default;
  DECLARE_CONOBJECT(fxShapeReplicatedStatic);

  void setTransform(const MatrixF& mat) override;
  TSShape* getShape() const { return Parent::getShape(); }
  // Sets or clears `bits` of the network flags (the replicator marks client copies as ghosts and
  // keeps server copies from being ghosted).
  void touchNetFlags(U32 bits, bool set);
};

class fxShapeReplicator : public SceneObject {
  typedef SceneObject Parent;

public:
  enum ReplicatorMasks : U32 { ReplicationMask = 0x1, LightingMask = 0x2 };

  fxShapeReplicator();
  ~fxShapeReplicator() override;
  DECLARE_CONOBJECT(fxShapeReplicator);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;

  void CreateShapes();
  void DestroyShapes();
  // DestroyShapes, then CreateShapes on a client or, with Interactions, on the server.
  void RenewShapes();
  // Replication started (a client copy builds from now on), then RenewShapes.
  void StartUp();

  U32 getCreatedCount() const { return mCreatedCount; }
  fxShapeReplicatedStatic* getCopy(U32 i) const { return mReplicatedShapes[i]; }
  bool isReplicationStarted() const { return mReplicationStarted; }
  bool isAddedToScene() const { return mAddedToScene; }
  U32 getRingAngle() const { return mRingAngle; }

  // The persistent fields (named as in script).
  struct Fields {
    bool HideReplications = false;
    bool ShowPlacementArea = true;
    S32 PlacementAreaHeight = 25;
    ColorF PlacementColour = {0.4f, 0.0f, 0.8f, 1.0f};
    StringTableEntry ShapeFile = nullptr;
    S32 Seed = 0;
    S32 ShapeCount = 10;
    S32 ShapeRetries = 100;
    S32 InnerRadiusX = 0, InnerRadiusY = 0, OuterRadiusX = 100, OuterRadiusY = 100;
    bool AllowOnTerrain = true, AllowOnInteriors = true, AllowOnStatics = true;
    bool AllowOnWater = false, AllowWaterSurface = false, AlignToTerrain = false;
    bool Interactions = true;
    S32 AllowedTerrainSlope = 90;
    Point3F TerrainAlignment = {1.0f, 1.0f, 1.0f};
    bool FixShapeAspect = false;
    Point3F ShapeScaleMin = {1.0f, 1.0f, 1.0f}, ShapeScaleMax = {1.0f, 1.0f, 1.0f};
    Point3F ShapeRotateMin = {0.0f, 0.0f, 0.0f}, ShapeRotateMax = {0.0f, 0.0f, 0.0f};
    S32 OffsetZ = 0;
  };
  Fields mFields;

private:
  const char* nameForLog() const;

  MRandomLCG mPlacementRandom;
  Vector<fxShapeReplicatedStatic*> mReplicatedShapes;
  U32 mCreatedCount = 0;
  bool mReplicationStarted = false;
  bool mAddedToScene = false;
  U32 mRingAngle = 0;  // degrees, the start of the placement ring's colour ramp
};

#endif
