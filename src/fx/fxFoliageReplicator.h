// fxFoliageReplicator: a mission object whose client copy covers the ground round it with many
// camera-facing textured billboards (grass, plants), placed by seeded vertical rays in a ring
// (fxReplicatorPlacement.h), sorted into a quad tree (fxFoliageQuadTree.h) and drawn each frame
// with distance fades, fog, an alpha cut-off and optional swaying and luminance pulsing. The
// server copy only holds and sends the settings. A client copy places once replication has
// started for it (`StartFoliageReplication`, StartUp, or onAdd while a mission is edited) and
// again on every settings update after that. It joins "fxFoliageSet" while registered.
//
// Phases index the shared 720-entry cosine and sine tables (half-degree steps) and are kept in
// 0 .. < 720 whatever the frame time. Alpha is 1 from ViewClosest to ViewDistance and falls
// linearly to 0 over FadeOutRegion below and FadeInRegion above (a region of 0 or less cuts hard
// at the band's edge), never above the fog factor; nothing outside the band is drawn.
//
// Ghost update, after NetObject's own (empty) part; `packUpdate` returns 0: a flag for mask bit 0
// [the affine transform; UseDebugInfo (flag); DebugBoxHeight (F32); Seed, FoliageCount,
// FoliageRetries (32 bits each); FoliageFile (at most 255 characters); the four radii (32 each);
// MinWidth, MaxWidth, MinHeight, MaxHeight (F32); FixAspectRatio, FixSizeToMax (8 bits each);
// OffsetZ (F32); RandomFlip, UseCulling (8 bits each); CullResolution (32); ViewDistance,
// ViewClosest, FadeInRegion, FadeOutRegion, AlphaCutoff, GroundAlpha (F32); SwayOn, SwaySync
// (flags); SwayMagSide, SwayMagFront, MinSwayTime, MaxSwayTime (F32); LightOn, LightSync (flags);
// MinLuminance, MaxLuminance, LightTime (F32); five surface flags; AllowedTerrainSlope (32);
// HideFoliage, ShowPlacementArea (flags); PlacementAreaHeight (32); PlacementColour as four
// bytes]. A transform that is not finite fails the connection. Main thread only.
#ifndef KALVO_FX_FXFOLIAGEREPLICATOR_H
#define KALVO_FX_FXFOLIAGEREPLICATOR_H

#include "core/tVector.h"
#include "fx/fxFoliageQuadTree.h"
#include "graphics/textureHandle.h"
#include "math/mRandom.h"
#include "scene/sceneObject.h"

class fxFoliageReplicator : public SceneObject {
  typedef SceneObject Parent;

public:
  enum FoliageMasks : U32 { FoliageReplicationMask = 0x1 };
  // The deepest tree a CullResolution may ask for: 4^12 potential nodes.
  static constexpr U32 kMaxDepth = 12;
  static constexpr U32 kTableSize = 720;  // half-degree steps

  // The persistent fields (named as in script) and the foliage texture.
  struct tagFieldData {
    bool UseDebugInfo = false;
    F32 DebugBoxHeight = 1.0f;
    bool HideFoliage = false;
    bool ShowPlacementArea = true;
    S32 PlacementAreaHeight = 25;
    ColorF PlacementColour = {0.4f, 0.0f, 0.8f, 1.0f};
    S32 Seed = 0;
    StringTableEntry FoliageFile = nullptr;
    S32 FoliageCount = 10;
    S32 FoliageRetries = 100;
    S32 InnerRadiusX = 0, InnerRadiusY = 0, OuterRadiusX = 128, OuterRadiusY = 128;
    F32 MinWidth = 1.0f, MaxWidth = 3.0f, MinHeight = 1.0f, MaxHeight = 5.0f;
    bool FixAspectRatio = true, FixSizeToMax = false;
    F32 OffsetZ = 0.0f;
    bool RandomFlip = true;
    bool UseCulling = true;
    S32 CullResolution = 64;
    F32 ViewDistance = 50.0f, ViewClosest = 1.0f, FadeInRegion = 10.0f, FadeOutRegion = 1.0f;
    F32 AlphaCutoff = 0.2f, GroundAlpha = 1.0f;
    bool SwayOn = false, SwaySync = false;
    F32 SwayMagSide = 0.1f, SwayMagFront = 0.2f, MinSwayTime = 3.0f, MaxSwayTime = 10.0f;
    bool LightOn = false, LightSync = false;
    F32 MinLuminance = 0.7f, MaxLuminance = 1.0f, LightTime = 5.0f;
    bool AllowOnTerrain = true, AllowOnInteriors = true, AllowOnStatics = true;
    bool AllowOnWater = false, AllowWaterSurface = false;
    S32 AllowedTerrainSlope = 90;
    TextureHandle texture;
  };

  fxFoliageReplicator();
  ~fxFoliageReplicator() override;
  DECLARE_CONOBJECT(fxFoliageReplicator);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override {}
  void onEditorDisable() override {}
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;

  void CreateFoliage();
  void DestroyFoliage();
  // The started flag, then CreateFoliage on a client copy.
  void StartUp();
  // Every server replicator of "fxFoliageSet" resends its settings (started clients re-create).
  static void SyncFoliageReplicators();

  // The tree operations, over this replicator's nodes and statistics.
  static Box3F FetchQuadrant(const Box3F& box, U32 quadrant) {
    return fxFoliageTree::FetchQuadrant(box, quadrant);
  }

  // Alpha of a billboard at distance `d` with fog factor `fog`; false when it is not drawn.
  static bool bandAlpha(const tagFieldData& f, F32 fadeInScale, F32 fadeOutScale, F32 d,
                        F32 fog, F32* alpha);
  // `phase` + `step` x `seconds` in 0 .. < 720 (a value that is not finite restarts at 0).
  static F32 advancePhase(F32 phase, F32 step, F32 seconds);
  static const F32* cosTable();
  static const F32* sinTable();

  // Draws the visible billboards of one frame `seconds` after the last, with the camera of
  // `state`: what renderObject does once its projection is set.
  void drawFoliage(SceneState* state, F32 seconds);

  U32 getFoliageCount() const { return mFoliageItems.size(); }
  const fxFoliageItem* getItem(U32 i) const { return mFoliageItems[i]; }
  const Vector<fxFoliageQuadrantNode*>& getNodes() const { return mFoliageQuadTree; }
  const fxFoliageRenderList& getRenderList() const { return mFrustumRenderSet; }
  bool isStarted() const { return mReplicationStarted; }
  U32 getFrameSerial() const { return mFrameSerial; }
  U32 getDrawnCount() const { return mDrawnCount; }
  F32 getSharedSwayPhase() const { return mGlobalSwayPhase; }
  F32 getSharedLightPhase() const { return mGlobalLightPhase; }
  U32 getPotentialNodes() const { return mPotentialFoliageNodes; }
  U32 getUsedNodes() const { return mBillboardsAcquired ? mUsedNodes : 0; }
  U32 getDepth() const { return mQuadTreeLevels; }

  tagFieldData mFieldData;

private:
  static void fillTables();

  Vector<fxFoliageItem*> mFoliageItems;
  Vector<fxFoliageQuadrantNode*> mFoliageQuadTree;  // root first
  fxFoliageRenderList mFrustumRenderSet;
  MRandomLCG mRandomGen;
  U32 mQuadTreeLevels = 0;
  U32 mPotentialFoliageNodes = 0;
  U32 mUsedNodes = 0;
  U32 mLeafEntries = 0;
  bool mBillboardsAcquired = false;  // a tree exists (CreateFoliage got past its checks)
  U32 mFrameSerial = 0;
  U32 mLastRenderTime = 0;  // virtual milliseconds
  U32 mPlacementAngle = 0;  // degrees of the editor's ring
  U32 mDrawnCount = 0;      // billboards drawn in the last frame
  F32 mGlobalSwayPhase = 0.0f, mGlobalSwayTimeRatio = 1.0f;
  F32 mGlobalLightPhase = 0.0f, mGlobalLightTimeRatio = 1.0f;
  F32 mFadeInGradient = 0.0f, mFadeOutGradient = 0.0f;
  bool mReplicationStarted = false;
};

#endif
