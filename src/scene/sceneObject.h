// SceneObject: the base of every object placed in the 3D world.
//
// A net object with a placement (object-to-world transform without scale, a separate scale, the
// unscaled object box and from them the scaled object box, world box and world sphere), a second
// "render" placement, membership in the container of its side (bins) and in the zones of its
// side's scene graph, a nested collision switch and the hooks through which container, scene
// graph, collision and lighting ask the object about itself. The base hooks are neutral.
//
// Side: a ghost (GhostFlag) lives in gClientContainer and gClientSceneGraph, a server object in
// gServerContainer and gServerSceneGraph. Subclasses set their boxes and transform in onAdd and
// call addToScene; they call removeFromScene in onRemove. An object deleted while still binned or
// zoned is taken out by its destructor, so no query ever meets a freed object.
//
// The object's own geometric hooks (castRay, collideBox, buildPolyList, buildConvex) work in its
// unscaled object space. Angles in the script interface: getTransform and setTransform use
// radians (axis and angle); the "rotation" field uses degrees. Main thread only.
#ifndef KALVO_SCENE_SCENEOBJECT_H
#define KALVO_SCENE_SCENEOBJECT_H

#include "core/stream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mRect.h"
#include "math/mSphere.h"
#include "net/netObject.h"
#include "scene/sceneContainer.h"

class SceneGraph;
class SceneState;
struct SceneRenderImage;
class Convex;
class AbstractPolyList;
struct BSPNode;
template <class T> class Chunker;
class PlaneF;
class NetConnection;
struct LightInfo;

class SceneObject : public NetObject, public Container::Link {
  typedef NetObject Parent;
  friend class Container;
  friend class SceneGraph;

public:
  SceneObject();
  ~SceneObject() override;
  DECLARE_CONOBJECT(SceneObject);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;

  // ---- Own hooks (base behaviour neutral) -------------------------------------------------------
  virtual void disableCollision();
  virtual void enableCollision();
  virtual bool isDisplacable() const { return false; }
  virtual Point3F getMomentum() const { return Point3F(0, 0, 0); }
  virtual void setMomentum(const Point3F&) {}
  virtual F32 getMass() const { return 1.0f; }
  virtual bool displaceObject(const Point3F&) { return false; }
  virtual void setTransform(const MatrixF& mat);
  virtual void setScale(const Point3F& scale);
  virtual void setRenderTransform(const MatrixF& mat);
  virtual void buildConvex(const Box3F&, Convex*) {}
  virtual bool buildPolyList(AbstractPolyList*, const Box3F&, const SphereF&) { return false; }
  virtual bool buildCollisionBSP(Chunker<BSPNode>*, const Box3F&, const SphereF&) { return false; }
  virtual bool castRay(const Point3F&, const Point3F&, RayInfo*) { return false; }
  // Segment against the object box, both in unscaled object space; a segment that starts inside
  // the box is no hit. On a hit the normal is in world space.
  virtual bool collideBox(const Point3F& start, const Point3F& end, RayInfo* info);
  virtual Point3F getVelocity() const { return Point3F(0, 0, 0); }
  virtual void setVelocity(const Point3F&) {}
  // Zone-manager hooks: a class that manages zones must override them (they assert).
  virtual bool getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones);
  virtual U32 getPointZone(const Point3F& p);
  virtual void transformModelview(U32 portalIndex, const MatrixF& oldMV, MatrixF* newMV);
  virtual void transformPosition(U32 portalIndex, Point3F& point);
  virtual bool computeNewFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane,
                                 F64 farPlane, const RectI& oldViewport, F64* newFrustum,
                                 RectI& newViewport, bool flippedMatrix);
  virtual void openPortal(U32 portalIndex, SceneState* state, SceneState* parentState);
  virtual void closePortal(U32 portalIndex, SceneState* state, SceneState* parentState);
  virtual void getWSPortalPlane(U32 portalIndex, PlaneF* plane);
  // zoneScopeState: one byte per zone number, set for the zones in scope.
  virtual bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState);
  virtual void renderObject(SceneState*, SceneRenderImage*) {}
  virtual bool prepRenderImage(SceneState*, U32, U32, bool) { return false; }
  virtual bool onSceneAdd(SceneGraph* graph);
  virtual void onSceneRemove();
  virtual void onScaleChanged() {}
  // The ambient colour sampled from the baked lighting under the object (sceneLighting.cpp),
  // eased toward each new sample; always true.
  virtual bool getLightingAmbientColor(ColorF* col);

  // ---- Placement ---------------------------------------------------------------------------------
  void addToScene();
  void removeFromScene();

  const MatrixF& getTransform() const { return mObjToWorld; }
  const MatrixF& getWorldTransform() const { return mWorldToObj; }
  const MatrixF& getRenderTransform() const { return mRenderObjToWorld; }
  const MatrixF& getRenderWorldTransform() const { return mRenderWorldToObj; }
  const Point3F& getScale() const { return mObjScale; }
  const Box3F& getObjBox() const { return mObjBox; }
  const Box3F& getScaledObjBox() const { return mScaledObjBox; }
  const Box3F& getWorldBox() const { return mWorldBox; }
  const SphereF& getWorldSphere() const { return mWorldSphere; }
  const Box3F& getRenderWorldBox() const { return mRenderWorldBox; }
  const SphereF& getRenderWorldSphere() const { return mRenderWorldSphere; }
  Point3F getPosition() const { return mObjToWorld.getPosition(); }
  Point3F getRenderPosition() const { return mRenderObjToWorld.getPosition(); }
  Point3F getBoxCenter() const;
  void setPosition(const Point3F& pos);
  void resetWorldBox();
  void resetRenderWorldBox();
  void setGlobalBounds();
  bool isGlobalBounds() const { return mGlobalBounds; }

  // min <= p < max of the scaled object box, p taken into object space.
  bool objBoxContainsPoint(const Point3F& p) const;
  // Separating-axis test of the scaled object box against the other object's box, which counts
  // as reaching its full scaled extent (not half of it) in every direction from its origin.
  bool objBoxesOverlap(SceneObject* other) const;

  U32 getTypeMask() const { return mTypeMask; }
  bool isCollisionEnabled() const { return mCollisionCount == 0; }
  U32 getCollisionCount() const { return mCollisionCount; }
  Container* getContainer() const { return mContainer; }
  SceneGraph* getSceneGraph() const { return mSceneGraph; }
  U32 getContainerSeqKey() const { return mContainerSeqKey; }
  void setContainerSeqKey(U32 key) { mContainerSeqKey = key; }
  const SceneObjectRef* getBinRefHead() const { return mBinRefHead; }
  // minX, maxX, minY, maxY as last computed by the container (0xFFFFFFFF before).
  const U32* getBinRange() const { return mBinMinMax; }

  // ---- Zones -------------------------------------------------------------------------------------
  U32 getZoneRangeStart() const { return mZoneRangeStart; }
  bool isManagingZones() const { return mZoneRangeStart != 0xFFFFFFFFu; }
  U32 getNumCurrZones() const { return mNumCurrZones; }
  // The zone number i steps down the object's zone chain (0xFFFFFFFF past its end).
  U32 getCurrZone(U32 i) const;
  const SceneObjectRef* getZoneRefHead() const { return mZoneRefHead; }

  void setLastState(SceneState* state, U32 key) {
    mLastState = state;
    mLastStateKey = key;
  }
  bool isLastState(SceneState* state, U32 key) const {
    return mLastState == state && mLastStateKey == key;
  }
  U32 getLastStateKey() const { return mLastStateKey; }
  // The one render image of an object drawn whole in one pass, for prepRenderImage: once per
  // state (its key), and only when the state renders the object. `sortType` as
  // SceneRenderImage's.
  void prepSingleRenderImage(SceneState* state, U32 stateKey, U32 sortType, bool translucent);

  // The scene traversal's visit mark (sceneTraversal.cpp): reset to Pending for the listed
  // objects of each pass; Working while the object's zone managers are visited first.
  enum TraversalState : U32 { Pending = 0, Working = 1, Done = 2 };
  TraversalState getTraversalState() const { return mTraversalState; }
  void setTraversalState(TraversalState state) { mTraversalState = state; }
  // A hint for walks over many objects: the line of the container's and traversal's fields
  // (the traversal state with the zone count and chain beside it), and the lines a visit and an
  // object's preparation read next: the virtual table pointer, the scale and object box, the
  // last state and the render transforms.
  void prefetchTraversal() const {
    __builtin_prefetch(&mTraversalState);
    __builtin_prefetch(this);
    __builtin_prefetch(&mObjScale);
    __builtin_prefetch(&mLastState);
    __builtin_prefetch(&mRenderObjToWorld.m[12]);
    __builtin_prefetch(&mRenderWorldToObj.m[12]);
  }
  // The next step of the same hint: the first record of the zone chain.
  void prefetchZoneRef() const {
    if (mZoneRefHead)
      __builtin_prefetch(mZoneRefHead);
  }
  // The same for the scoping pass: the network flags and ghost records, the world sphere and
  // the state key.
  void prefetchScoping() const {
    __builtin_prefetch(&mNetworkFlags);
    __builtin_prefetch(&mLastStateKey);
  }

  // ---- Lighting ----------------------------------------------------------------------------------
  // The ambient sampling state: a sample is taken on the first request after a move as a ghost.
  struct LightingInfo {
    bool mValid = false;      // a sample was taken and its colour is usable
    bool mDirty = false;      // moved (setTransform on a ghost): the next request samples
    ColorF mAmbient = {0, 0, 0, 1};
    bool mHasLastColor = false;
    ColorF mLastColor = {0, 0, 0, 1};
    U32 mLastTime = 0;        // virtual milliseconds of the last output
    // Filled by the light manager with an object's ambient light.
    static LightInfo smAmbientLight;
  };
  // One terrain light-map sample.
  struct posinfo {
    S32 x, y;
    ColorF color;
  };

  // The names in ";"-separated "lightGroupName" turned into ghost indices on `connection`.
  void findLightGroup(NetConnection* connection);
  // Appends the ghost index of the named light object, or of each light object in the named
  // group, when the connection ghosts it.
  void findLights(const char* name, NetConnection* connection);
  // The lighting block of a static object's ghost update: the five lighting flags, the custom
  // ambient colour, the light-map flag, then a 3-bit count n <= MaxLightIds and n ghost ids of
  // LightIdBits bits (the light group found again on `connection` at each write).
  enum { MaxLightIds = 7, LightIdBits = 12 };
  // Registers the lighting members above as the persistent fields of group "Lighting", for the
  // subclasses that expose them (called from their initPersistFields).
  static void addLightingFields();
  void packLightingBlock(NetConnection* connection, BitStream* stream);
  void unpackLightingBlock(BitStream* stream);

  bool isLightingDirty() const { return mLightingInfo.mDirty; }
  U32 getLightingMoveCount() const { return mLightMoveCounter; }

  // Read by the light manager and shadows (the names are those of the persistent fields that
  // subclasses expose, in their "Lighting" group).
  bool receiveLMLighting = true;
  bool receiveSunLight = true;
  bool receiveShadows = false;
  bool useAdaptiveSelfIllumination = false;
  bool useCustomAmbientLighting = false;
  bool customAmbientSelfIllumination = false;
  ColorF customAmbientLighting = {0, 0, 0, 1};
  StringTableEntry lightGroupName = nullptr;
  Vector<S32> mLightGroupIndices;
  bool mLightScoring = true;
  U32 mLightMoveCounter = 0;  // raised by setTransform on ghosts
  // The light manager's per-object cache.
  Vector<void*> mLightCacheLights;
  Vector<F32> mLightCacheScores;
  U32 mLightCacheKey = 0;
  F32 mLightCacheValues[6] = {0, 0, 0, 0, 0, 0};
  LightingInfo mLightingInfo;

  const char* scriptThis() const { return getIdString(); }

protected:
  // The container's hot fields first, together: a query touches them for every reference.
  U32 mContainerSeqKey = 0;
  U32 mCollisionCount = 0;
  Box3F mWorldBox;
  bool mGlobalBounds = false;
  // On the container's line too: every listed object's mark is read by the traversal, and
  // its zone count and chain right after.
  TraversalState mTraversalState = Pending;
  U32 mNumCurrZones = 0;
  SceneObjectRef* mZoneRefHead = nullptr;

  Container* mContainer = nullptr;
  SceneObjectRef* mBinRefHead = nullptr;
  U32 mBinMinMax[4];

  MatrixF mObjToWorld;
  MatrixF mWorldToObj;
  Point3F mObjScale;
  Box3F mObjBox;
  Box3F mScaledObjBox;
  SphereF mWorldSphere;
  // Beside the world sphere: a scoping pass reads both for every object of every zone in scope.
  SceneState* mLastState = nullptr;
  U32 mLastStateKey = 0;
  MatrixF mRenderObjToWorld;
  MatrixF mRenderWorldToObj;
  Box3F mRenderWorldBox;
  SphereF mRenderWorldSphere;

  SceneGraph* mSceneGraph = nullptr;
  U32 mZoneRangeStart = 0xFFFFFFFFu;
};

#endif
