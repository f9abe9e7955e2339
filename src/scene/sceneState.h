// SceneState and SceneRenderImage: one view of the scene and the drawing requests of the objects
// it sees.
//
// A state is one camera (position, modelview, frustum, viewport) with a visibility record per
// zone number, the render images its objects inserted while the traversal prepared them, the fog
// of the view (sceneFog.cpp) and the sub-states of the transform portals (mirrors) it looks
// through. `SceneGraph::renderScene` makes the root state of a frame; `SceneGraph::buildSceneTree`
// (sceneTraversal.cpp) fills it; `SceneGraph::traverseSceneTree` draws sub-states first, then the
// parent; deleting the root deletes the whole tree and every image.
//
// Drawing order of one state (`renderCurrentImages`):
//   1. opaque images (every image not marked translucent) by sort type, then sort key, ascending;
//   2. translucent sort type 7, in insertion order;
//   3. the translucent BSP: plane images (type 5) split space, largest area first; point images
//      (type 4) sit in its leaves, sorted by their (point) sort key before placement and drawn
//      farthest first, the tie breaker first at equal distance; painter's order, far side first;
//   4. every other translucent image, in insertion order (and any plane image the BSP had no
//      room for: node indices are 16 bits, 0xFFFF meaning none).
// Between an object drawn with the shape render state and one that is not, the shape render state
// is reset once (sceneHooks.h: ShapeHooks).
//
// Clip planes keep the inside on their positive side; zone clip planes are computed on first use.
// Main thread only; one state draws at a time.
#ifndef KALVO_SCENE_SCENESTATE_H
#define KALVO_SCENE_SCENESTATE_H

#include "core/stream.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class SceneObject;
class SceneGraph;
struct FogVolume;

// One drawing request. Objects allocate it with new in prepRenderImage and hand it to
// SceneState::insertRenderImage, which owns it from then on. Every visible object makes at least
// one a frame, so images (and subclasses up to csmPooledSize bytes) come from a recycling pool
// of fixed-size pieces kept for the whole run; larger subclasses use the global allocator.
struct SceneRenderImage {
  virtual ~SceneRenderImage() {}
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  static constexpr size_t csmPooledSize = 192;

  // What the state reads of every image (its lists, the sorts, the draw and the delete) comes
  // first, within 48 bytes with the virtual table pointer: a pooled image starts 16 bytes into a
  // cache line, so these lie in one line and an opaque image's second line is never touched
  // (its plane and quad are left uninitialised).
  SceneObject* obj = nullptr;
  U32 sortType = Normal;
  U32 textureSortKey = 0;      // opaque and point images: ascending
  F32 polyArea = 0.0f;         // plane images: sorted by it, largest first
  F32 pointDist = 0.0f;        // by the state: squared distance camera - reference point
  bool isTranslucent = false;  // false: opaque list whatever the sort type
  bool tieBreaker = false;     // point images at equal distance: set draws first
  bool useSmallTextures = false;  // the owner's flag; the state never reads it
  SceneRenderImage* pNext = nullptr;  // by the state: point images of one BSP leaf
  PlaneF plane;                // plane images: the image's plane
  Point3F poly[4];             // plane images: the quad (world); point images: poly[0] reference

  // The sort types (numbers without names elsewhere; the names say what uses them).
  enum SortType : U32 {
    Sky = 1,
    Terrain = 2,
    Normal = 3,
    Point = 4,
    Plane = 5,
    EndSort = 6,
    BeginSort = 7,
  };
};

class SceneState {
public:
  struct ZoneState {
    bool render = false;
    F64 frustum[4] = {0, 0, 0, 0};  // left, right, bottom, top at the near distance
    RectI viewport;
    bool clipPlanesValid = false;
    PlaneF clipPlanes[5];  // left, top, right, bottom, far (qvOrientClipPlanes' order)
  };

  struct TransformPortal {
    SceneObject* owner;
    U32 portalIndex;
    U32 globalZone;
    Point3F traverseStart;
    bool flipCull;
  };

  struct FogBand {
    bool isFog;
    F32 cap;
    F32 factor;
    ColorF color;
  };

  // Node indices are 16 bits; 0xFFFF is none, and a node whose front is none is a leaf.
  struct RenderBSPNode {
    PlaneF plane;
    SceneRenderImage* pointImages;
    U16 frontIndex;
    U16 backIndex;
    SceneRenderImage* planeImage;
  };
  static constexpr U16 csmNoNode = 0xFFFF;

  // One image's sort fields, copied out for the sorts (sceneSort.cpp): the plain form's entry,
  // and the fast form's with the fields packed into one key.
  struct SortEntry {
    U32 major;   // opaque: the sort type
    U32 minor;   // the sort key
    F32 dist;    // leaf point images: the squared distance; plane images: the area
    U32 tie;     // leaf point images: the tie breaker
    SceneRenderImage* image;
  };
  struct SortKeyEntry {
    U64 key;
    SceneRenderImage* image;
  };
  static constexpr U32 csmMaxBSPNodes = 0xFFFF;  // indices 0 .. 65,534

  SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top,
             F64 nearPlane, F64 farPlane, const RectI& viewport, const Point3F& camPos,
             const MatrixF& modelview, F32 fogDistance, F32 visibleDistance,
             const ColorF& fogColor, U32 numFogVolumes, const FogVolume* fogVolumes,
             const TextureHandle& environmentMap, F32 visibleDistanceFactor);
  ~SceneState();
  SceneState(const SceneState&) = delete;
  SceneState& operator=(const SceneState&) = delete;

  // ---- Preparation (from prepRenderImage) ----------------------------------------------------
  void insertRenderImage(SceneRenderImage* image);
  void insertTransformPortal(SceneObject* owner, U32 portalIndex, U32 globalZone,
                             const Point3F& traverseStart, bool flipCull);
  void setPortal(SceneObject* owner, U32 portalIndex) {
    mPortalOwner = owner;
    mPortalIndex = portalIndex;
  }
  // Inside the view of at least one rendered zone the object occupies.
  bool isObjectRendered(const SceneObject* obj);
  // The point of the object's box nearest the camera becomes poly[0].
  void setImageRefPoint(SceneObject* obj, SceneRenderImage* image) const;
  // Queues a shape's image: solid ones sort by texture key (Normal), translucent ones back to
  // front from the box point nearest the camera (Point).
  void insertShapeImage(SceneObject* obj, bool translucent, U32 textureSortKey);
  void setupClipPlanes(ZoneState& zone);

  // ---- Drawing (from renderObject) -----------------------------------------------------------
  // Each leaves the model-view stack selected.
  void setupZoneProjection(U32 zone);
  void setupObjectProjection(const SceneObject* obj);
  void setupBaseProjection();

  void sortRenderImages();
  void renderCurrentImages();

  // ---- Fog (sceneFog.cpp) --------------------------------------------------------------------
  void setupFog();
  F32 getHaze(F32 dist) const;
  F32 getFog(F32 dist, F32 deltaZ) const;
  // One band's share; 0 for a band outside the chosen list.
  F32 getFog(F32 dist, F32 deltaZ, S32 band) const;
  // At most `maxFogs` entries (the colour with the amount as alpha).
  void getFogs(F32 dist, F32 deltaZ, ColorF* fogs, U32& numFogs, U32 maxFogs = 3) const;
  F32 getHazeAndFog(F32 dist, F32 deltaZ) const;
  bool isBoxFogVisible(F32 dist, F32 top, F32 bottom) const;

  // ---- Accessors -----------------------------------------------------------------------------
  ZoneState& getZoneState(U32 zone) { return mZoneStates[zone]; }
  U32 getNumZones() const { return mZoneStates.size(); }
  ZoneState& getBaseZoneState() { return mBaseZoneState; }
  const Point3F& getCameraPosition() const { return mCamPosition; }
  F64 getNearPlane() const { return mNearPlane; }
  F64 getFarPlane() const { return mFarPlane; }
  // For a draw that must reach past the view's far plane (the weather storm's bolts): the
  // projections set up afterwards use it; the caller puts the old value back.
  void setFarPlane(F64 farPlane) { mFarPlane = farPlane; }
  const MatrixF& getModelview() const { return mModelview; }
  SceneState* getParent() const { return mParent; }
  SceneObject* getPortalOwner() const { return mPortalOwner; }
  U32 getPortalIndex() const { return mPortalIndex; }
  const TextureHandle& getEnvironmentMap() const { return mEnvironmentMap; }
  bool isFlipCull() const { return mFlipCull; }
  void setFlipCull(bool flip) { mFlipCull = flip; }
  bool isTerrainOverridden() const { return mTerrainOverride; }
  void enableTerrainOverride() { mTerrainOverride = true; }
  const ColorF& getFogColor() const { return mFogColor; }
  F32 getFogDistance() const { return mFogDistance; }
  F32 getVisibleDistance() const { return mVisibleDistance; }
  F32 getFogScale() const { return mFogScale; }
  F32 getVisibleDistanceFactor() const { return mVisFactor; }
  const Vector<FogBand>& getUpwardBands() const { return mPosFogBands; }
  const Vector<FogBand>& getDownwardBands() const { return mNegFogBands; }
  const Vector<TransformPortal>& getTransformPortals() const { return mTransformPortals; }
  const Vector<SceneState*>& getSubStates() const { return mSubsidiaries; }
  void addSubState(SceneState* sub) { mSubsidiaries.push_back(sub); }
  const Vector<RenderBSPNode>& getBSP() const { return mTranslucentBSP; }
  U32 getNumOpaqueImages() const { return mRenderImages.size(); }
  U32 getNumImages() const {
    return mRenderImages.size() + mTranslucentPlaneImages.size() +
           mTranslucentPointImages.size() + mTranslucentBeginImages.size() +
           mTranslucentEndImages.size();
  }

private:
  void buildTranslucentBSP();
  void insertIntoNode(U32 node, SceneRenderImage* image);
  // A new leaf; csmNoNode when the 16-bit index space is full.
  U16 newLeaf();
  void renderNode(U32 node);
  void renderImage(SceneRenderImage* image);
  void setupProjection(const F64* frustum, const RectI& viewport);
  // The storage of the per-frame lists, kept from one root state to the next (sceneState.cpp):
  // a frame's lists then grow into the last frame's storage instead of from empty.
  struct ListStorage;
  static ListStorage* smListStorage;  // made at the first root state, never freed
  void swapLists(ListStorage& storage);

  Vector<RenderBSPNode> mTranslucentBSP;
  Vector<ZoneState> mZoneStates;
  Vector<SceneRenderImage*> mRenderImages;
  Vector<SceneRenderImage*> mTranslucentPlaneImages;
  Vector<SceneRenderImage*> mTranslucentPointImages;
  Vector<SceneRenderImage*> mTranslucentBeginImages;
  Vector<SceneRenderImage*> mTranslucentEndImages;
  // Plane images the BSP had no node for; drawn after the late translucent images (not owned).
  Vector<SceneRenderImage*> mBSPOverflowImages;
  // Scratch of one leaf's point images while it is drawn.
  Vector<SceneRenderImage*> mLeafScratch;
  Vector<SortEntry> mSortScratch;
  Vector<SortKeyEntry> mKeyScratch;
  Vector<U32> mWalkScratch;  // the BSP walks' work lists
  bool mTerrainOverride = false;
  bool mHoldsListStorage = false;  // a root state with the kept storage (to give back)
  Vector<SceneState*> mSubsidiaries;
  Vector<TransformPortal> mTransformPortals;
  Vector<FogBand> mPosFogBands;
  Vector<FogBand> mNegFogBands;
  ZoneState mBaseZoneState;
  Point3F mCamPosition;
  F64 mNearPlane;
  F64 mFarPlane;
  F32 mVisFactor;
  SceneState* mParent;
  SceneObject* mPortalOwner = nullptr;
  U32 mPortalIndex = 0xFFFFFFFFu;
  ColorF mFogColor;
  F32 mFogDistance;
  F32 mVisibleDistance;
  F32 mFogScale = 0.0f;
  U32 mNumFogVolumes;
  const FogVolume* mFogVolumes;
  TextureHandle mEnvironmentMap;
  bool mFlipCull = false;
  MatrixF mModelview;
};

// Drawing in an object's own space for one scope: saves the viewport, pushes the projection
// narrowed to the object (`setupObjectProjection`) and the model view times the object's
// transform and scale; the destructor pops both and restores the viewport. For the debug
// drawings of markers and mission volumes, which draw nothing but lines in object space.
class ObjectSpaceDraw {
 public:
  ObjectSpaceDraw(SceneState* state, const SceneObject* obj);
  ~ObjectSpaceDraw();
  ObjectSpaceDraw(const ObjectSpaceDraw&) = delete;
  ObjectSpaceDraw& operator=(const ObjectSpaceDraw&) = delete;

 private:
  RectI mViewport;
};

#endif
