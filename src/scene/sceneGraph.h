// SceneGraph: the zones of one side of the world and the objects in each.
//
// There are two graphs, created at the game's start-up (`SceneGraph::createGraphs`):
// gClientSceneGraph and gServerSceneGraph, each with its SceneRoot, the outdoor zone 0. Zone
// managers (the root, interiors) register a run of zone numbers; numbers are handed out in
// increasing order for the graph's whole life and a manager's numbers are never reused after it
// unregisters (its zone lists become null holes).
//
// Every member object keeps a chain of `SceneObjectRef` records, one per zone it overlaps (at most
// 128), in reverse order of collection: its first reference is a zone of the outermost manager
// reached. Each zone keeps a doubly linked member list behind a head record whose object is the
// zone's manager. References come from the graph's own pool of 4,096-record blocks.
//
// `scopeScene` tells a network connection which objects a camera has in scope: it starts in the
// camera's zone, walks outward through the traversal roots while their `scopeObject` asks to go
// on, lets every manager whose zone came into scope mark its own zones, and then puts every
// scopeable member of a zone in scope whose world sphere reaches within the scope distance.
//
// `renderScene` draws one 3D view's frame on the client graph: a root SceneState from the
// device's modelview, frustum and viewport (sceneState.h), the fog texture (sceneFog.cpp), the
// traversal of zones and portals from the camera's zone (sceneTraversal.cpp) between the detail
// manager's begin and end, then the state tree drawn sub-states first.
//
// The fog settings (colour, fog and visible distances, up to three fog volumes) are the sky's;
// the decal manager (type bit 9) is remembered as the graph's current one. Main thread only.
#ifndef KALVO_SCENE_SCENEGRAPH_H
#define KALVO_SCENE_SCENEGRAPH_H

#include "core/stream.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "scene/sceneObject.h"

class GBitmap;
class LightManager;
class NetConnection;
class SceneState;

// One fog layer between two heights (a plain record copied by value); a graph holds at most 3,
// in ascending height order without overlap.
struct FogVolume {
  F32 visibleDistance;
  F32 minHeight;
  F32 maxHeight;
  F32 percentage;
  ColorF color;
};

class SceneGraph {
public:
  struct ZoneManager {
    SceneObject* obj;
    U32 zoneRangeStart;
    U32 numZones;
  };

  static constexpr U32 csmMaxZonesPerObject = 128;

  explicit SceneGraph(bool isClient);
  // Frees the pool, managers and zone lists. Objects still in the graph are detached (graph
  // pointer, zone chain and count cleared) rather than left pointing at it.
  ~SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // Start-up and shut-down of both graphs and roots, in the game's order.
  static void createGraphs();
  static void destroyGraphs();

  bool addObjectToScene(SceneObject* obj);
  void removeObjectFromScene(SceneObject* obj);
  // What an object's destructor needs when it was never removed: out of the special pointers and
  // the water list, its zones unregistered if it manages any, out of its own zones.
  void detachObject(SceneObject* obj);

  void registerZones(SceneObject* manager, U32 numZones);
  void unregisterZones(SceneObject* manager);
  bool alreadyManagingZones(SceneObject* obj) const;
  void compactZonesCheck() {}
  void findZone(const Point3F& point, SceneObject*& owner, U32& zone);
  void zoneInsert(SceneObject* obj);
  void zoneRemove(SceneObject* obj);
  void rezoneObject(SceneObject* obj);
  // The manager of a zone; null for a hole or a number out of range.
  SceneObject* getZoneOwner(U32 zone) const;


  void scopeScene(const Point3F& scopePosition, F32 scopeDistance, NetConnection* connection);

  // ---- Rendering (sceneTraversal.cpp, sceneState.cpp) ------------------------------------------
  // The frame of one 3D view, inside a frame that has set the modelview, projection and
  // viewport: every visible object whose type mask meets objectMask.
  void renderScene(U32 objectMask);
  void buildSceneTree(SceneState* state, SceneObject* baseObject, U32 baseZone, U32 currDepth,
                      U32 objectMask);
  void treeTraverseVisit(SceneObject* obj, SceneState* state, U32 stateKey);
  // Draws a state tree: sub-states (through their portals) first, then the state itself.
  void traverseSceneTree(SceneState* state);
  // The terrain's world-to-object transform is the terrain object's own.
  bool terrCheck(SceneObject* terrain, SceneObject* obj, const Point3F& cameraPosition);

  // ---- The fog texture (sceneFog.cpp) ----------------------------------------------------------
  void buildFogTexture(SceneState* state);
  void buildFogTextureSpecial(SceneState* state);
  const TextureHandle& getFogTexture() const { return mFogTexture; }
  // Its texels (64 x 64 RGBA, row 0 lowest, column 0 farthest); null before the first frame.
  GBitmap* fogBitmap();
  void getFogCoordPair(F32 dist, F32 z, F32& u, F32& v) const;
  F32 getFogTexDistScale() const { return mFogTexDistScale; }
  F32 getFogTexHeightOffset() const { return mFogTexHeightOffset; }
  F32 getFogTexHeightScale() const { return mFogTexHeightScale; }
  static bool isFogShotPending() { return smTakeFogShot; }
  static void resetFogShot() { smTakeFogShot = true; }
  static constexpr U32 csmFogTextureSize = 64;
  static F32 mHazeArray[csmFogTextureSize];
  static U32 mHazeArrayi[csmFogTextureSize];
  static F32 mDistArray[csmFogTextureSize];

  void setFogColor(const ColorF& color) { mFogColor = color; }
  void setFogDistance(F32 dist) {
    mFogDistance = dist;
    mFogDirty = true;
  }
  void setVisibleDistance(F32 dist) {
    mVisibleDistance = dist;
    mFogDirty = true;
  }
  // At most 3 are kept.
  void setFogVolumes(U32 count, const FogVolume* volumes);
  F32 getVisibleDistance() const { return mVisibleDistance; }
  F32 getFogDistance() const { return mFogDistance; }
  F32 getFogDistanceMod() const { return mFogDistance * smVisibleDistanceMod; }
  const ColorF& getFogColor() const { return mFogColor; }
  U32 getNumFogVolumes() const { return mNumFogVolumes; }
  const FogVolume* getFogVolumes() const { return mFogVolumes; }
  bool isFogDirty() const { return mFogDirty; }
  // By the haze tables' rebuild.
  void clearFogDirty() { mFogDirty = false; }
  void setBaseCameraPosition(const Point3F& p) { mBaseCameraPosition = p; }
  const Point3F& getBaseCameraPosition() const { return mBaseCameraPosition; }

  void getWaterObjectList(SimpleQueryList& list) const;
  void addToWaterList(SceneObject* obj) { mWaterList.push_back(obj); }
  void removeFromWaterList(SceneObject* obj);

  bool isClient() const { return mIsClient; }
  SceneObject* getCurrentSky() const { return mCurrSky; }
  SceneObject* getCurrentTerrain() const { return mCurrTerrain; }
  SceneObject* getCurrentDecalManager() const { return mCurrDecalManager; }
  LightManager* getLightManager() const { return mLightManager; }
  U32 getZoneEnd() const { return mCurrZoneEnd; }
  U32 getNumActiveZones() const { return mNumActiveZones; }
  const Vector<ZoneManager>& getZoneManagers() const { return mZoneManagers; }
  // The head of a zone's member list (its object the manager); null for a hole.
  const SceneObjectRef* getZoneHead(U32 zone) const {
    return zone < mZoneLists.size() ? mZoneLists[zone] : nullptr;
  }
  U32 getRefPoolBlockCount() const { return mRefPool.getBlockCount(); }

  // Raised once by every scoping pass and scene traversal.
  static U32 smStateKey;
  // Scale of the fog and visible distances when rendering ("$pref::visibleDistanceMod"); each
  // render clamps it to 0.5..1.0.
  static F32 smVisibleDistanceMod;
  // The coloured fog-volume texture builder ("specialFog").
  static bool useSpecial;
  static constexpr U32 csmMaxFogVolumes = 3;
  static constexpr U32 csmMaxTraversalDepth = 4;

private:
  void ensureFogTexture();
  void refreshFogTexture();
  bool hazeTablesStale() const;
  void rebuildHazeTables(SceneState* state, F32 d0, F32 step, bool withBytes);
  bool terrainHeightRange(F32& lowest, F32& highest) const;
  void fogTextureShot();
  static F32 smHazeArrayMod;
  static bool smTakeFogShot;

  Container& container() const { return mIsClient ? gClientContainer : gServerContainer; }
  // Every object the box touches (all type bits), as a list taken before any is re-zoned.
  void rezoneTouching(SceneObject* manager);
  void releaseRef(SceneObjectRef* ref);

  bool mIsClient;
  bool mFogDirty = true;
  U32 mCurrZoneEnd = 0;
  U32 mNumActiveZones = 0;
  Point3F mBaseCameraPosition = Point3F(0, 0, 0);
  U32 mNumFogVolumes = 0;
  FogVolume mFogVolumes[csmMaxFogVolumes] = {};
  F32 mFogDistance = 250.0f;
  F32 mVisibleDistance = 500.0f;
  ColorF mFogColor = {128.0f, 128.0f, 128.0f, 1.0f};  // not 0..1: the sky normally replaces it
  LightManager* mLightManager = nullptr;
  SceneObject* mCurrSky = nullptr;
  SceneObject* mCurrTerrain = nullptr;
  SceneObject* mCurrDecalManager = nullptr;
  Vector<SceneObject*> mWaterList;
  SceneRefPool mRefPool;
  Vector<ZoneManager> mZoneManagers;
  Vector<SceneObjectRef*> mZoneLists;
  TextureHandle mFogTexture;
  TextureHandle mFogTexture2;  // the same texture
  GBitmap* mOwnFogBitmap = nullptr;  // without a texture manager only
  F32 mFogTexDistScale = 0.0f;
  F32 mFogTexHeightOffset = 0.0f;
  F32 mFogTexHeightScale = 0.0f;
};

// The outdoor zone (zone 0) of a graph: overlaps everything.
class SceneRoot : public SceneObject {
  typedef SceneObject Parent;

public:
  SceneRoot();
  bool onSceneAdd(SceneGraph* graph) override;
  void onSceneRemove() override;
  bool getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones) override;
  bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
};

extern SceneGraph* gClientSceneGraph;
extern SceneGraph* gServerSceneGraph;
extern SceneRoot* gClientSceneRoot;
extern SceneRoot* gServerSceneRoot;

#endif
