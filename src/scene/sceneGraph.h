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
// The fog settings (colour, fog and visible distances, up to three fog volumes) are the sky's;
// still to come are the fog textures and the frame's render walk, and the decal manager joins the
// graph's special objects when it lands. Main thread only.
#ifndef KALVO_SCENE_SCENEGRAPH_H
#define KALVO_SCENE_SCENEGRAPH_H

#include "core/stream.h"
#include "core/tVector.h"
#include "scene/sceneObject.h"

class LightManager;
class NetConnection;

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

private:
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
  Vector<SceneObject*> mWaterList;
  SceneRefPool mRefPool;
  Vector<ZoneManager> mZoneManagers;
  Vector<SceneObjectRef*> mZoneLists;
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
};

extern SceneGraph* gClientSceneGraph;
extern SceneGraph* gServerSceneGraph;
extern SceneRoot* gClientSceneRoot;
extern SceneRoot* gServerSceneRoot;

#endif
