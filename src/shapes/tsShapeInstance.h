// TSShapeInstance: the per-object state over a shared TSShape: one record per shape object and
// per decal, the current transform of every node (relative to the shape's root), the animation
// threads (TSThread), the chosen detail level, the material list in use (the shape's own, one
// handed in, or a private copy for re-skinning), the fog texture of the console render path, and
// a few render switches.
//
// Files: tsShapeInstance.cpp (construction, materials, settings, destruction, console variables,
// the scene's shape hooks), tsThread.cpp (threads, transitions, triggers, ground keyframes),
// tsAnimate.cpp (node, visibility, frame, decal and IFL evaluation; ground movement),
// tsDetail.cpp (detail-level selection), tsRender.cpp (the render path: cross-fade, one detail's
// walk, the per-draw static record, fog and tint, shadows), tsRenderState.cpp (the shared render
// states of the details, their sort key, texture units and environments).
//
// Evaluation is lazy: one word of dirty bits per sub-shape says what the threads changed since
// that sub-shape was last animated. Node animation works in scratch arrays shared by every
// instance (static members), so instances are animated one at a time. Main thread only.
//
// Indices handed in by callers are checked: a sequence index outside the shape, a thread that is
// not this instance's, or a trigger number outside 1..32 is ignored.
#ifndef KALVO_SHAPES_TSSHAPEINSTANCE_H
#define KALVO_SHAPES_TSSHAPEINSTANCE_H

#include "core/resManager.h"
#include "core/stream.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "platform/memory.h"
#include "platform/types.h"
#include "shapes/detailManager.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsTransform.h"

class GBitmap;
struct LightInfo;
class SceneObject;
class StringHandle;
class TSMaterialList;
class TSDecalMesh;
class TSShapeInstance;

// One sequence played on a shape instance: a position 0..1 along it, a time scale, a priority
// and, while it blends from the previous pose into a new sequence, a transition.
class TSThread {
public:
  explicit TSThread(TSShapeInstance* instance);

  void setSequence(S32 seq, F32 pos);
  void transitionToSequence(S32 seq, F32 pos, F32 duration, bool continuePlay);
  // delta in units of the sequence's length (1.0 = once through).
  void advancePos(F32 delta);
  void advanceTime(F32 seconds);
  void selectKeyframes(F32 pos, const TSShape::Sequence* seq, S32* k1, S32* k2, F32* kpos) const;
  void setKeyframeNumber(S32 kf);

  F32 getPos() const { return mInTransition ? mTransitionPos : mPos; }
  void setPos(F32 p) { advancePos(p - getPos()); }
  F32 getTime() const;
  F32 getDuration() const;
  F32 getScaledDuration() const;
  F32 getTimeScale() const { return mTimeScale; }
  void setTimeScale(F32 s) { mTimeScale = s; }
  bool isInTransition() const { return mInTransition; }
  S32 getNumCycles() const { return mCycleCount; }
  // The ground transform of the sequence at time fraction t (identity without ground frames).
  void getGround(F32 t, MatrixF* m) const;
  void animateTriggers();
  void activateTriggers(F32 a, F32 b);
  // -1 when this thread comes first in the evaluation order, 1 when other does, 0 when equal.
  S32 operator<(const TSThread& other) const;

  S32 getSequenceIndex() const { return mSeqIndex; }
  // The record is looked up by index: importing sequences may move the shape's sequence list.
  const TSShape::Sequence* getSequence() const;
  S32 getPriority() const { return mPriority; }
  F32 getPosition() const { return mPos; }
  S32 getKeyframe1() const { return mKeyNum1; }
  S32 getKeyframe2() const { return mKeyNum2; }
  F32 getKeyPos() const { return mKeyPos; }
  F32 getTransitionPos() const { return mTransitionPos; }
  F32 getTransitionDuration() const { return mTransitionDuration; }
  S32 getPathLoops() const { return mPathLoops; }
  F32 getPathStart() const { return mPathStart; }
  F32 getPathEnd() const { return mPathEnd; }
  bool blendDisabled() const { return mBlendDisabled; }
  void setBlendEnabled(bool on) { mBlendDisabled = !on; }

private:
  friend class TSShapeInstance;
  // Steps 2 to 4 of setSequence: the record, priority, position, path mode and keyframes.
  void takeSequence(S32 seq, F32 pos);

  S32 mPriority = 0;
  TSShapeInstance* mInstance;
  S32 mSeqIndex = 0;
  F32 mPos = 0;
  S32 mCycleCount = 0;
  F32 mTimeScale = 1.0f;
  S32 mKeyNum1 = 0, mKeyNum2 = 0;
  F32 mKeyPos = 0;
  bool mBlendDisabled = false;
  bool mInTransition = false;
  // With the position and keyframes: every position step reads it.
  bool mMakePath = false;
  F32 mTransitionDuration = 0;
  F32 mTransitionPos = 0;
  F32 mTransitionDirection = 1.0f;
  F32 mTransitionTargetScale = 1.0f;
  TSIntegerSet mOldRotationNodes, mOldTranslationNodes, mOldScaleNodes;
  S32 mOldSequence = 0;
  F32 mOldPos = 0;
  F32 mPathStart = 0, mPathEnd = 0;
  S32 mPathLoops = 0;
};

// The colours of a static lighting record: an array in MEM2 arena memory in every build (the
// graphics processor reads it as the colour array, and reads arena memory only). Resizing drops
// the contents.
class TSLightColours {
public:
  TSLightColours() = default;
  ~TSLightColours() { setSize(0); }
  TSLightColours(const TSLightColours&) = delete;
  TSLightColours& operator=(const TSLightColours&) = delete;
  void setSize(U32 n) {
    if (n == mSize)
      return;
    if (mData)
      wiiFreeDeviceMem2(mData);
    mData = n ? static_cast<ColorI*>(wiiAllocDeviceMem2(n * U32(sizeof(ColorI)))) : nullptr;
    mSize = n;
  }
  U32 size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  ColorI& operator[](U32 i) { return mData[i]; }
  const ColorI& operator[](U32 i) const { return mData[i]; }
  ColorI* address() const { return mData; }
  const ColorI* begin() const { return mData; }
  const ColorI* end() const { return mData + mSize; }

private:
  ColorI* mData = nullptr;
  U32 mSize = 0;
};

// The static vertex lighting of one mesh instance: one colour (red, green, blue, alpha bytes;
// alpha 255) per vertex of the mesh's vertex array. Filled by buildMeshLightInstance.
struct TSMeshLightInstance {
  TSLightColours colors;
};

// The per-instance state of one mesh of one object.
struct TSMeshInstance {
  TSMesh* mesh = nullptr;
  TSMeshLightInstance* lightInstance = nullptr;
  TSDisplayListHeader displayLists;
  // The key the display lists were built for: the material list (null until they are), the
  // frame, the material frame and the static-lit flag.
  TSMaterialList* builtWith = nullptr;
  S32 builtFrame = 0;
  S32 builtMatFrame = 0;
  bool builtStaticLit = false;
  // The skinned vertices: two halves of skinVertexCount x 32 bytes (MEM2; the shape instance
  // frees it); skinHalf is the half the next update writes, so the graphics processor may still
  // read the other.
  void* skinBuffer = nullptr;
  U32 skinVertexCount = 0;
  U32 skinHalf = 0;
  // The material whose flags serve for the whole mesh (its first used one; -1 none).
  S32 firstMaterial = -1;
  // The used materials differ in flags: flags are set per material.
  bool materialsDiffer = false;
  // The mesh's shared display lists may serve (the shape's own list, frames 0 and 0).
  bool shareLists = false;
  ~TSMeshInstance();
};

// What the materials of one detail level have in common, shared by every instance whose detail
// has the same (hashed in TSShapeInstance::smRenderStateTable, never freed). It stands for its
// record in the 32-bit render sort key by a serial number (1, 2, ... in order of creation): a
// host address does not fit 32 bits, and the number is as unique as the address.
struct TSShapeRenderState {
  U32 materialFlags = 0;  // the flags every used material shares; 0 when they differ
  U8 detailMap = 0;
  U8 environmentMap = 0;
  U8 sameFlags = 0;
  U32 hash = 0;
  TSMaterialList* materialList = nullptr;  // of the instance that computed it; not compared
  TSShapeRenderState* listNext = nullptr;
  TSShapeRenderState* hashNext = nullptr;
  U32 sortKey = 0;  // set when the record joins the table

  TSShapeRenderState() = default;
  TSShapeRenderState(const TSShapeRenderState& other)
      : materialFlags(other.materialFlags),
        detailMap(other.detailMap),
        environmentMap(other.environmentMap),
        sameFlags(other.sameFlags),
        hash(other.hash),
        materialList(other.materialList) {}
  TSShapeRenderState& operator=(const TSShapeRenderState&) = delete;
  void generateHash() {
    hash = materialFlags | (detailMap ? 0x200u : 0u) | (environmentMap ? 0x400u : 0u) |
           (sameFlags ? 0x800u : 0u);
  }
  bool equal(const TSShapeRenderState& o) const {
    return hash == o.hash && materialFlags == o.materialFlags && detailMap == o.detailMap &&
           environmentMap == o.environmentMap && sameFlags == o.sameFlags;
  }
};

class TSShapeInstance {
public:
  // Dirty bits, one word per sub-shape; a sequence's changeFlags use the same bits.
  enum DirtyFlags : U32 {
    DirtyNodes = 0x01,
    DirtyVisibility = 0x02,
    DirtyFrame = 0x04,
    DirtyMaterialFrame = 0x08,
    DirtyDecal = 0x10,
    DirtyIfl = 0x20,
    DirtyThreadOrder = 0x40,
    DirtyAll = 0x7F,
  };
  // Node animation states.
  enum NodeStates : U32 {
    NodeLockRotation = 0x01,
    NodeLockPosX = 0x02,
    NodeLockPosY = 0x04,
    NodeLockPosZ = 0x08,
    NodeNoBlend = 0x10,
    NodeHandsOff = 0x20,
    NodeCallback = 0x40,
    NodeAnyPosLock = NodeLockPosX | NodeLockPosY | NodeLockPosZ,
  };
  // Called for every callback node after the threads, before the blends, with the node's
  // transform still local to its parent.
  typedef void (*NodeCallbackFn)(TSShapeInstance* instance, MatrixF* transform, S32 node, U32 data);

  struct ObjectInstance {
    S32 nodeIndex = -1;
    virtual ~ObjectInstance() = default;
    // Draws the object at an object detail; with preload set only compiles display lists.
    virtual void render(const TSShapeInstance& owner, S32 objectDetail, TSMaterialList* materials,
                        bool preload) {}
    // The node's transform out of the table the render and collision code installs for a call.
    const MatrixF* getTransform() const;
    static const MatrixF* smTransforms;
    // Collision at an object detail (tsCollision.cpp), in the object's node space: objects
    // without geometry (decals among them) answer nothing.
    virtual bool buildPolyList(S32 od, AbstractPolyList* polyList, U32& surfaceKey) {
      return false;
    }
    virtual bool getFeatures(S32 od, const MatrixF& mat, const Point3F& n, ConvexFeature* cf,
                             U32& surfaceKey) { return false; }
    virtual void support(S32 od, const Point3F& v, F32* currMaxDP, Point3F* currSupport) {}
    virtual bool castRay(S32 od, const Point3F& start, const Point3F& end, RayInfo* rayInfo) {
      return false;
    }
  };
  struct MeshObjectInstance : ObjectInstance {
    void render(const TSShapeInstance& owner, S32 objectDetail, TSMaterialList* materials,
                bool preload) override;
    void renderShadow(S32 objectDetail, const MatrixF& mat, S32 dim, U32* bits,
                      TSMaterialList* materials);
    // Frames x material frames x vertices of the standard detail-0 mesh (storing the index in
    // it), else 0; whether that mesh has merge indices.
    S32 getSizeVB(S32 index);
    bool hasMergeIndices() const;
    // The mesh at od, at the current frame, while visibility is above 0.01.
    bool buildPolyList(S32 od, AbstractPolyList* polyList, U32& surfaceKey) override;
    bool getFeatures(S32 od, const MatrixF& mat, const Point3F& n, ConvexFeature* cf,
                     U32& surfaceKey) override;
    void support(S32 od, const Point3F& v, F32* currMaxDP, Point3F* currSupport) override;
    bool castRay(S32 od, const Point3F& start, const Point3F& end, RayInfo* rayInfo) override;
    Vector<TSMeshInstance> meshList;
    const TSShape::Object* object = nullptr;
    S32 frame = 0;
    S32 matFrame = 0;
    F32 visible = 1.0f;
    TSMesh* getMesh(S32 i) const {
      return i >= 0 && U32(i) < meshList.size() ? meshList[i].mesh : nullptr;
    }
  };
  struct DecalObjectInstance : ObjectInstance {
    void render(const TSShapeInstance& owner, S32 objectDetail, TSMaterialList* materials,
                bool preload) override;
    TSMesh** decalMeshes = nullptr;  // into the shape's mesh list, at the decal's first mesh
    MeshObjectInstance* targetObject = nullptr;
    const TSShape::Decal* decalObject = nullptr;
    S32 frame = 0;
    // The decal mesh of object detail i (the slot holds a TSDecalMesh), or null.
    TSDecalMesh* getDecalMesh(S32 i) const {
      return decalMeshes && decalObject && i >= 0 && i < decalObject->numMeshes
                 ? reinterpret_cast<TSDecalMesh*>(decalMeshes[i])
                 : nullptr;
    }
  };
  struct IflMaterialInstance {
    const TSShape::IflMaterial* iflMaterial;
    S32 frame;  // -1: no frame chosen (the placeholder stays)
  };

  // The static record every mesh reads while it draws (one for all instances).
  struct RenderData {
    struct VertexAlpha {
      F32 vis, emap, fog, always, current;
      void init() { vis = emap = fog = always = current = 1.0f; }
      // current := the product; true when it moved by more than 0.001.
      bool set() {
        const F32 old = current;
        current = vis * emap * fog * always;
        const F32 d = current - old;
        return d > 0.001f || d < -0.001f;
      }
    };
    const MatrixF* currentObjectTransform = nullptr;
    S32 detailLevel = 0;
    F32 intraDetailLevel = 1.0f;
    S32 environmentMapMethod = 0;  // 0 none, 1 one extra unit, 2 three extra units, 3 two passes
    S32 detailMapMethod = 4;       // 4 none, 5 one extra unit, 6 two extra units, 7 two passes
    S32 detailMapTE = 0;
    S32 environmentMapTE = 0;
    F32 environmentMapAlpha = 1.0f;
    S32 baseTE = 0;
    F32 detailMapAlpha = 1.0f;
    S32 lightMapMethod = 0;  // a second coordinate set is bound at 14; nothing sets it
    S32 lightMapTE = 0;
    U8 fading = 0;
    U8 lightingOn = 1;
    U8 alwaysAlpha = 0;
    F32 alwaysAlphaValue = 1.0f;
    U8 balloonShape = 0;
    F32 balloonValue = 1.0f;
    const Point3F* objectScale = nullptr;
    S32 fogMethod = 8;  // 8: none (the only method of this console)
    S32 fogTE = 0;
    ColorF fogColor = {0, 0, 0, 0};  // alpha: the fog amount
    Point4F fogTexGenS = Point4F(0, 0, 0, 0);
    Point4F fogTexGenT = Point4F(0, 0, 0, 0);
    U8 useOverride = 0;
    TextureHandle override;
    U8 staticLit = 0;
    U8 fogMapTexture = 0;
    U8 renderDecals = 0;
    ColorF tintColor = {1, 1, 1, 1};
    VertexAlpha vertexAlpha = {1, 1, 1, 1, 1};
  };
  static RenderData smRenderData;

  // An owner makes the instance statically lit: its vertex colours are baked from the owner's
  // lights, black until its draws call setupStaticLighting. Objects lit by the light manager in
  // each draw (setupLights) pass none.
  TSShapeInstance(const Resource<TSShape>& shape, bool loadMaterials, SceneObject* owner);
  TSShapeInstance(TSShape* shape, bool loadMaterials, SceneObject* owner);
  virtual ~TSShapeInstance();

  // ---- drawing (tsRender.cpp) ---------------------------------------------------------------
  // The current detail, cross-faded with the next one.
  virtual void render(const Point3F* objectScale = nullptr);
  // One detail level.
  virtual void render(S32 dl, F32 intraDL, const Point3F* objectScale = nullptr);
  void setStatics(S32 dl, F32 intraDL, const Point3F* objectScale);
  void clearStatics();
  // The given objects (and decals) at object detail od, as one detail's walk draws them: the
  // statics and render state of the first detail drawing od (part instances).
  void renderObjects(S32 od, const Vector<MeshObjectInstance*>& objects,
                     const Vector<DecalObjectInstance*>& decals, const Point3F* objectScale);
  void setupTintColor(const ColorF& color) { smRenderData.tintColor = color; }
  void setupFog(F32 fogAmount, const ColorF& fogColor);
  void setupFog(F32 fogAmount, TextureHandle* fogTexture, Point4F& s, Point4F& t);
  bool twoPassEnvironmentMap() const { return smRenderData.environmentMapMethod == 3; }
  bool twoPassDetailMap() const { return smRenderData.detailMapMethod == 7; }
  bool twoPassFog() const {
    return smRenderData.fogMethod == 11 || smRenderData.fogMethod == 12;
  }
  bool hasTranslucency() const;
  bool hasSolid() const;
  void renderShadow(S32 dl, const MatrixF& mat, S32 dim, U32* bits);

  // ---- collision (tsCollision.cpp) ----------------------------------------------------------
  // Queries on the sub-shape of detail dl at its object detail, in the current pose, in the
  // instance's space; each walk is bracketed by setStatics/clearStatics. dl -1 or outside the
  // details answers nothing (false, a zero point, bounds untouched).
  // Geometry through polyList's transform x its scale x each node's transform (restored after).
  bool buildPolyList(AbstractPolyList* polyList, S32 dl);
  // The nearest hit (of equal t the later object); info->point set, the normal turned by the
  // node's transform. A null info returns at the first hit.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info, S32 dl);
  bool getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf, S32 dl);
  // The point farthest along v, or (0, 0, 0) when no mesh answers.
  Point3F support(const Point3F& v, S32 dl);
  // Grows bounds from (1e31 .. -1e31) over every mesh of the detail, visible or not.
  void computeBounds(S32 dl, Box3F& bounds);

  // ---- static lighting (tsStaticLighting.cpp) ------------------------------------------------
  // Baked vertex colours from the lights that reach the owner (at most 8; none at build): state
  // 0 unlit, 1 lit and to be reused, 2 lit with the owner's lights, 3 lit at build without lights.
  void setupStaticLighting(const SceneObject* owner, bool atBuild);
  void resetStaticLighting();

  // ---- billboard snapshots (tsLastDetail.cpp) -----------------------------------------------
  // An RGBA picture of the instance from the camera (position set, then inverted in place),
  // from a black and a white pass; null when the window has no size. The frame buffer is left
  // holding the white pass.
  GBitmap* snapshot(U32 width, U32 height, bool mip, MatrixF& cameraMatrix, S32 dl, F32 intraDL,
                    bool hiQuality);
  GBitmap* snapshot(U32 width, U32 height, bool mip, MatrixF& cameraMatrix, bool hiQuality);
  static GBitmap* snapshot(TSShape* shape, U32 width, U32 height, bool mip, MatrixF& cameraMatrix,
                           S32 dl, F32 intraDL, bool hiQuality);
  static S32 smMaxSnapshotScale;
  // Whether setupFog has run since construction (billboards draw unfogged until it has).
  bool fogSetUp() const { return mLastFogColour[3] != 128.0f; }
  // The colour (0..2) and amount (3) last given to setupFog.
  const F32* getLastFog() const { return mLastFogColour; }

  // ---- text dump (tsDump.cpp) ----------------------------------------------------------------
  void dump(Stream& stream);
  void dumpNode(Stream& stream, int level, int node, Vector<int>& detailSizes);
  void dumpDecals(Stream& stream, int indent, MeshObjectInstance* object);

  // ---- render states (tsRenderState.cpp) ----------------------------------------------------
  U32 getRenderSortKey() const;
  void calculateRenderStates();
  TSShapeRenderState* calculateRenderState(S32 dl);
  static TSShapeRenderState* hashRenderState(TSShapeRenderState& state);
  void loadRenderState(S32 dl, F32 intraDL);
  static void resetRenderState();
  static void resetTextureUnit(U32 unit);
  TSShapeRenderState* getRenderState(S32 dl) const {
    return dl >= 0 && U32(dl) < mRenderStates.size() ? mRenderStates[U32(dl)] : nullptr;
  }
  S32 getFirstMaterial(S32 dl) const {
    return dl >= 0 && U32(dl) < mFirstMaterials.size() ? mFirstMaterials[U32(dl)] : -1;
  }
  // Static lighting: 0 off; 2 and 3 mean the instance carries static vertex colours.
  S32 getStaticLightingState() const { return mStaticLightingState; }
  void setStaticLightingState(S32 state) { mStaticLightingState = state; }

  static constexpr U32 kRenderStateBuckets = 1013;
  static TSShapeRenderState* smRenderStateTable[kRenderStateBuckets];
  static TSShapeRenderState* smRenderStateList;
  static TSShapeRenderState* smCurrentRenderState;
  static U8 smLightingStatus;
  TSShapeInstance(const TSShapeInstance&) = delete;
  TSShapeInstance& operator=(const TSShapeInstance&) = delete;

  // Binds the preferences of shape rendering and installs the scene's shape hooks.
  static void init();
  static void destroy();

  // ---- materials ----------------------------------------------------------------------------
  void setMaterialList(TSMaterialList* list);
  void cloneMaterialList();
  void reSkin(const StringHandle& newBase);
  // The path of a material's texture with oldSkin (followed by ".") replaced by newSkin, after
  // "directory/" when a directory is given. True when the skin word was found; false also when
  // the result does not fit the buffer (the buffer is then empty).
  static bool makeSkinPath(char* buffer, U32 size, const char* directory, const char* name,
                           const char* oldSkin, const char* newSkin, bool* fits = nullptr);
  TSMaterialList* getMaterialList() const { return mMaterialList; }
  bool ownMaterialList() const { return mOwnMaterialList; }
  bool usesShapeMaterialList() const { return mUseShapeMaterialList; }
  void setOverrideTexture(const TextureHandle& texture);
  void clearOverrideTexture();
  void setEnvironmentMap(const TextureHandle& texture);
  bool alphaIsReflectance() const { return mAlphaIsReflectance; }

  // ---- settings -----------------------------------------------------------------------------
  void setEnvironmentMapOn(bool on, F32 alpha) {
    mEnvironmentMapOn = on;
    mEnvironmentMapAlpha = alpha;
  }
  void setAlphaAlways(F32 alpha) {
    mAlphaAlways = alpha < 0.99f;
    mAlphaAlwaysValue = alpha;
  }
  F32 getAlphaAlwaysValue() const { return mAlphaAlways ? mAlphaAlwaysValue : 1.0f; }
  bool getAlphaAlways() const { return mAlphaAlways; }
  F32 getBalloonValue() const { return mBalloonShape ? mBalloonValue : 1.0f; }
  void incDebrisRefCount() { mDebrisRefCount++; }
  void decDebrisRefCount() {
    if (mDebrisRefCount > 0)
      mDebrisRefCount--;
  }
  U32 getDebrisRefCount() const { return mDebrisRefCount; }
  S32 getNumDetails() const { return mShape ? S32(mShape->details.size()) : 0; }
  TSShape* getShape() const { return mShape; }
  // A hint before a burst of thread calls on an instance not touched for a while (a ghost
  // update): the line of the shape pointer and the dirty words every position step marks.
  void prefetchAnimationState() const {
    __builtin_prefetch(&mShape);
    __builtin_prefetch(mDirtyFlags);
  }
  const Resource<TSShape>& getShapeResource() const { return mShapeResource; }
  GBitmap* getFogBitmap() const { return mFogBitmap; }
  TextureHandle* getFogTexture() const { return mFogTexture; }
  S32 getLastEnvironmentMapDetail() const { return mMaxEnvironmentMapDL; }
  S32 getLastDetailMapDetail() const { return mMaxDetailMapDL; }
  S32 getLastLightMapDetail() const { return mMaxLightMapDL; }
  bool isEnvironmentMapOn() const { return mEnvironmentMapOn; }
  F32 getEnvironmentMapAlpha() const { return mEnvironmentMapAlpha; }
  bool usesOverrideTexture() const { return mUseOverrideTexture; }
  bool instanceDataBuilt() const { return mInstanceDataBuilt; }

  // ---- threads (tsThread.cpp) ---------------------------------------------------------------
  TSThread* addThread();
  void destroyThread(TSThread* thread);
  S32 threadCount() const { return S32(mThreadList.size()); }
  TSThread* getThread(S32 i) const {
    return i >= 0 && U32(i) < mThreadList.size() ? mThreadList[i] : nullptr;
  }
  void setSequence(TSThread* thread, S32 seq, F32 pos);
  void transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration, bool continuePlay);
  void clearTransition(TSThread* thread);
  void updateTransitions();
  void advanceTime(F32 seconds);
  void advanceTime(F32 seconds, TSThread* thread);
  void advancePos(F32 delta);
  // One thread by a position delta (the form the game objects call).
  void advancePos(TSThread* thread, F32 delta);
  void setPos(TSThread* thread, F32 pos);
  F32 getPos(TSThread* thread) const;
  void setTimeScale(TSThread* thread, F32 scale);
  F32 getTimeScale(TSThread* thread) const;
  F32 getDuration(TSThread* thread) const;
  F32 getScaledDuration(TSThread* thread) const;
  F32 getTime(TSThread* thread) const;
  bool isInTransition(TSThread* thread) const;
  S32 getSequence(TSThread* thread) const;
  bool inTransition() const { return !mTransitionThreads.empty(); }
  void checkScaleCurrentlyAnimated();
  bool scaleCurrentlyAnimated() const { return mScaleCurrentlyAnimated; }
  bool animatesScale() const { return (mShape->shapeFlags & TSShape::ShapeAnyScale) != 0; }
  bool animatesUniformScale() const {
    return (mShape->shapeFlags & TSShape::ShapeScaleUniform) != 0;
  }
  bool animatesAlignedScale() const {
    return (mShape->shapeFlags & TSShape::ShapeScaleAligned) != 0;
  }
  bool animatesArbitraryScale() const {
    return (mShape->shapeFlags & TSShape::ShapeScaleArbitrary) != 0;
  }
  void setTriggerState(U32 n, bool on);
  void setTriggerStateBit(U32 mask, bool on);
  bool getTriggerState(U32 n, bool clear = true);
  U32 getTriggerStates() const { return mTriggerStates; }
  // Whether the thread is one of this instance's.
  bool ownsThread(const TSThread* thread) const;

  // ---- evaluation (tsAnimate.cpp) -----------------------------------------------------------
  void animate() { animate(mCurrentDetailLevel); }
  void animate(S32 dl);
  void animateNodeSubtrees(bool forceFull = true);
  void animateSubtrees(bool forceFull = true);
  void animateNodes(S32 ss);
  void animateVisibility(S32 ss);
  void animateFrame(S32 ss);
  void animateMatFrame(S32 ss);
  void animateDecals(S32 ss);
  void animateIfls();
  void setDirty(U32 bits);
  void clearDirty(U32 bits);
  U32 getDirty(S32 ss) const { return mDirtyFlags[ss]; }
  void setNodeAnimationState(S32 node, U32 state);
  U32 getNodeAnimationState(S32 node) const;
  bool initGround();
  void animateGround();
  const MatrixF& getGroundTransform() const { return mGroundTransform; }
  TSThread* getGroundThread() const { return mGroundThread; }
  void deltaGround(TSThread* thread, F32 startSeconds, F32 endSeconds, MatrixF* out);
  void deltaGround1(TSThread* thread, F32 startPos, F32 endPos, MatrixF& out);
  void addPath(TSThread* thread, F32 startPos, F32 endPos, MatrixF* accumulate);

  // ---- detail selection (tsDetail.cpp) ------------------------------------------------------
  S32 getCurrentDetail() const { return mCurrentDetailLevel; }
  F32 getCurrentIntraDetail() const { return mCurrentIntraDetailLevel; }
  void setCurrentDetail(S32 dl, F32 intraDL = 1.0f);
  S32 selectCurrentDetail(bool ignoreScale = false);
  S32 selectCurrentDetailEx(bool ignoreScale);
  S32 selectCurrentDetail(const Point3F& offset, F32 invScale = 1.0f);
  S32 selectCurrentDetail2(F32 adjustedDist);
  S32 selectCurrentDetail2Ex(F32 adjustedDist);
  S32 selectCurrentDetail(F32 pixelSize);
  S32 selectCurrentDetailEx(F32 errorTolerance);

  // ---- public fields ------------------------------------------------------------------------
  Vector<MeshObjectInstance> mMeshObjects;
  Vector<DecalObjectInstance> mDecalObjects;
  Vector<IflMaterialInstance> mIflMaterialInstances;
  Vector<MatrixF> mNodeTransforms;
  Vector<Quat16> mNodeReferenceRotations;
  Vector<Point3F> mNodeReferenceTranslations;
  Vector<F32> mNodeReferenceUniformScales;
  Vector<Point3F> mNodeReferenceScaleFactors;
  Vector<Quat16> mNodeReferenceArbitraryScaleRots;
  NodeCallbackFn mNodeCallback = nullptr;
  U32 mNodeCallbackData = 0;
  bool mBalloonShape = false;
  F32 mBalloonValue = 1.0f;
  // The detail manager keeps its per-instance record here.
  DetailManager::DetailData* mDetailBudgetRecord = nullptr;
  SceneObject* mOwner = nullptr;

  static F32 smDetailAdjust;
  static F32 smScreenError;
  static S32 smNumSkipRenderDetails;
  static bool smNoRenderTranslucent;
  static bool smNoRenderNonTranslucent;

  // Scratch arrays of node animation, shared by all instances; grown to the node count on use.
  static Vector<QuatF> smNodeCurrentRotations;
  static Vector<Point3F> smNodeCurrentTranslations;
  static Vector<F32> smNodeCurrentUniformScales;
  static Vector<Point3F> smNodeCurrentAlignedScales;
  static Vector<TSScale> smNodeCurrentArbitraryScales;
  static Vector<TSThread*> smRotationThreads;
  static Vector<TSThread*> smTranslationThreads;
  static Vector<TSThread*> smScaleThreads;
  // The instance whose pose the scratch arrays hold (compared, never followed).
  static const TSShapeInstance* smScratchOwner;
  // Empties the scratch arrays (program exit).
  static void freeScratch();

private:
  friend class TSThread;
  void construct(TSShape* shape, bool loadMaterials, SceneObject* owner, const char* fogName);
  void buildInstanceData(TSShape* shape, bool loadMaterials, SceneObject* owner);
  // Runs `op` on every mesh of detail `dl`'s sub-shape at its object detail (nothing for a
  // detail out of range or without a sub-shape).
  void forEachDetailMesh(S32 dl, void (TSMesh::*op)());
  void markDetailMaps(S32 tableKind);
  void checkCollisionNames();
  // Steps of construction: the render states and the display lists of detail 0.
  void precompileDisplayLists(SceneObject* owner);
  const char* resourcePath() const { return mShapeResource.getFilePath(); }
  void sortThreadLists();
  // The IFL materials' slots take the textures of their current frames.
  void remapIflMaterials();
  // Per-node parts of animateNodes.
  void applyDefaultScales(S32 a, S32 b, TSIntegerSet& scaleBeenSet);
  void applyThreadScales(TSThread* th, S32 a, S32 b, TSIntegerSet& scaleBeenSet);
  void handleTransitionNodes(S32 a, S32 b);
  void handleBlendSequence(TSThread* th, S32 a, S32 b);
  // The object values of one kind (0 visibility, 1 frame, 2 material frame).
  void animateObjectStates(S32 ss, int kind);
  void stepGround(TSThread* th, F32 from, F32 to, MatrixF& ground);

  S32 mStaticLightingState = 0;
  Vector<TSShapeRenderState*> mRenderStates;
  Vector<S32> mFirstMaterials;
  TextureHandle* mFogTexture = nullptr;
  GBitmap* mFogBitmap = nullptr;
  F32 mLastFogColour[4] = {128.0f, 128.0f, 128.0f, 128.0f};
  MatrixF mGroundTransform{true};
  TSThread* mGroundThread = nullptr;
  bool mScaleCurrentlyAnimated = false;
  S32 mCurrentDetailLevel = 0;
  F32 mCurrentIntraDetailLevel = 1.0f;
  Resource<TSShape> mShapeResource;
  TSShape* mShape = nullptr;
  TSMaterialList* mMaterialList = nullptr;
  bool mOwnMaterialList = false;
  bool mUseShapeMaterialList = false;
  TextureHandle mEnvironmentMap;
  bool mEnvironmentMapOn = false;
  F32 mEnvironmentMapAlpha = 0;
  bool mAlphaIsReflectance = true;
  S32 mMaxEnvironmentMapDL = 1;
  S32 mMaxDetailMapDL = -1;
  S32 mMaxLightMapDL = -1;
  bool mAlphaAlways = false;
  F32 mAlphaAlwaysValue = 1.0f;
  bool mInstanceDataBuilt = false;
  bool mUseOverrideTexture = false;
  TextureHandle mOverrideTexture;
  U32 mDebrisRefCount = 0;
  Vector<TSThread*> mThreadList;
  // On the thread list's line: every position step of a thread marks the sub-shapes dirty.
  U32* mDirtyFlags = nullptr;
  Vector<TSThread*> mTransitionThreads;
  TSIntegerSet mTransitionRotationNodes, mTransitionTranslationNodes, mTransitionScaleNodes;
  TSIntegerSet mMaskRotationNodes, mMaskPosXNodes, mMaskPosYNodes, mMaskPosZNodes;
  TSIntegerSet mDisableBlendNodes, mHandsOffNodes, mCallbackNodes;
  U32 mTriggerStates = 0;
};

// The per-thread calls the game objects make for every ghost update and tick, inline: each
// checks that the thread is one of the instance's (a thread of a replaced instance is ignored).
inline bool TSShapeInstance::ownsThread(const TSThread* thread) const {
  if (!thread)
    return false;
  for (const TSThread* t : mThreadList)
    if (t == thread)
      return true;
  return false;
}
inline void TSShapeInstance::advancePos(TSThread* thread, F32 delta) {
  if (ownsThread(thread))
    thread->advancePos(delta);
}
inline void TSShapeInstance::setPos(TSThread* thread, F32 pos) {
  if (ownsThread(thread))
    thread->setPos(pos);
}
inline F32 TSShapeInstance::getPos(TSThread* thread) const {
  return ownsThread(thread) ? thread->getPos() : 0.0f;
}
inline void TSShapeInstance::setTimeScale(TSThread* thread, F32 scale) {
  if (ownsThread(thread))
    thread->setTimeScale(scale);
}
inline F32 TSShapeInstance::getTimeScale(TSThread* thread) const {
  return ownsThread(thread) ? thread->getTimeScale() : 0.0f;
}

// The static colours of one mesh instance (its light record must exist): every light of the
// list through its lighting model at every vertex of the mesh's vertex array, with the lighting
// matrix owner transform x node transform (null: identity) and positions scaled by the owner's
// scale; summed, clamped to 0..1, alpha 255.
void buildMeshLightInstance(TSMeshInstance& meshInstance, const MatrixF* nodeTransform,
                            Vector<LightInfo*>& lights, const MatrixF& objectTransform,
                            const Point3F& scale, const Box3F& worldBox);

#endif
