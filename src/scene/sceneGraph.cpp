// The scene graphs' life, membership and zones (sceneGraph.h).
#include "scene/sceneGraph.h"

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "gui/guiTSControl.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "scene/sceneHooks.h"

SceneGraph* gClientSceneGraph = nullptr;
SceneGraph* gServerSceneGraph = nullptr;
SceneRoot* gClientSceneRoot = nullptr;
SceneRoot* gServerSceneRoot = nullptr;

U32 SceneGraph::smStateKey = 0;
F32 SceneGraph::smVisibleDistanceMod = 1.0f;
bool SceneGraph::useSpecial = false;

namespace {

constexpr U32 kTerrainObjectType = 0x4;
constexpr U32 kEnvironmentObjectType = 0x2;
constexpr U32 kDecalManagerObjectType = 0x200;  // type bit 9, which only the decal manager has
constexpr U32 kWaterObjectType = 0x10;
constexpr U32 kAllTypes = 0xFFFFFFFFu;

}  // namespace

// ---- Life --------------------------------------------------------------------------------------

// The first reference block is taken with the first reference (as the containers do): a scene
// with no objects costs no pool, so the smallest arenas still carry the start-up.
SceneGraph::SceneGraph(bool isClient) : mIsClient(isClient) {
  mLightManager = LightingHooks::createLightManager();
}

SceneGraph::~SceneGraph() {
  // Detach what is still here, so no object keeps a pointer into this graph.
  for (SceneObjectRef* head : mZoneLists) {
    if (!head)
      continue;
    for (SceneObjectRef* ref = head->nextInBin; ref; ref = ref->nextInBin) {
      SceneObject* obj = ref->object;
      if (obj && obj->mSceneGraph == this) {
        obj->mSceneGraph = nullptr;
        obj->mZoneRefHead = nullptr;
        obj->mNumCurrZones = 0;
      }
    }
  }
  // Members held outside the zone lists (a decal manager, the sky, the terrain, water) point
  // here too.
  const auto forget = [this](SceneObject* obj) {
    if (obj && obj->mSceneGraph == this) {
      obj->mSceneGraph = nullptr;
      obj->mZoneRefHead = nullptr;
      obj->mNumCurrZones = 0;
    }
  };
  forget(mCurrTerrain);
  forget(mCurrSky);
  forget(mCurrDecalManager);
  for (SceneObject* water : mWaterList)
    forget(water);
  for (const ZoneManager& zm : mZoneManagers) {
    if (zm.obj->mSceneGraph == this)
      zm.obj->mSceneGraph = nullptr;
    zm.obj->mZoneRangeStart = 0xFFFFFFFFu;
    zm.obj->mZoneRefHead = nullptr;
    zm.obj->mNumCurrZones = 0;
  }
  for (SceneObjectRef* head : mZoneLists)
    delete head;
  LightingHooks::destroyLightManager(mLightManager);
  delete mOwnFogBitmap;
}

namespace {

// The 3D views' far plane follows the client graph's visible distance and its modifier.
bool viewVisibleDistance(F32* distance) {
  if (!gClientSceneGraph)
    return false;
  *distance = gClientSceneGraph->getVisibleDistance() * SceneGraph::smVisibleDistanceMod;
  return true;
}

void installViewServices(bool on) {
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.getVisibleDistance = on ? viewVisibleDistance : nullptr;
  GuiTSCtrl::setWorldServices(&services);
}

}  // namespace

void SceneGraph::createGraphs() {
  gClientSceneGraph = new SceneGraph(true);
  gClientSceneRoot = new SceneRoot;
  gClientSceneGraph->addObjectToScene(gClientSceneRoot);
  gServerSceneGraph = new SceneGraph(false);
  gServerSceneRoot = new SceneRoot;
  gServerSceneGraph->addObjectToScene(gServerSceneRoot);
  installViewServices(true);
}

void SceneGraph::destroyGraphs() {
  installViewServices(false);
  if (gClientSceneGraph && gClientSceneRoot)
    gClientSceneGraph->removeObjectFromScene(gClientSceneRoot);
  if (gServerSceneGraph && gServerSceneRoot)
    gServerSceneGraph->removeObjectFromScene(gServerSceneRoot);
  delete gClientSceneRoot;
  delete gServerSceneRoot;
  delete gClientSceneGraph;
  delete gServerSceneGraph;
  gClientSceneRoot = gServerSceneRoot = nullptr;
  gClientSceneGraph = gServerSceneGraph = nullptr;
}

// Unlinks a member reference from its zone list and frees it (the object's chain is the caller's).
void SceneGraph::releaseRef(SceneObjectRef* ref) {
  ref->prevInBin->nextInBin = ref->nextInBin;
  if (ref->nextInBin)
    ref->nextInBin->prevInBin = ref->prevInBin;
  ref->zone = 0xFFFFFFFFu;
  mRefPool.release(ref);
}

// ---- Membership --------------------------------------------------------------------------------

bool SceneGraph::addObjectToScene(SceneObject* obj) {
  const U32 type = obj->getTypeMask();
  if (type & kTerrainObjectType)
    mCurrTerrain = obj;
  if ((type & kEnvironmentObjectType) && SkyHooks::isSky(obj))
    mCurrSky = obj;
  if (type & kWaterObjectType)
    addToWaterList(obj);
  if (type & kDecalManagerObjectType)
    mCurrDecalManager = obj;
  return obj->onSceneAdd(this);
}

void SceneGraph::removeObjectFromScene(SceneObject* obj) {
  if (!obj->mSceneGraph)
    return;
  const U32 type = obj->getTypeMask();
  if ((type & kTerrainObjectType) && mCurrTerrain == obj)
    mCurrTerrain = nullptr;
  if ((type & kEnvironmentObjectType) && mCurrSky == obj && SkyHooks::isSky(obj))
    mCurrSky = nullptr;
  if (type & kWaterObjectType)
    removeFromWaterList(obj);
  if (mCurrDecalManager == obj)
    mCurrDecalManager = nullptr;
  obj->onSceneRemove();
}

void SceneGraph::detachObject(SceneObject* obj) {
  if (mCurrTerrain == obj)
    mCurrTerrain = nullptr;
  if (mCurrSky == obj)
    mCurrSky = nullptr;
  if (mCurrDecalManager == obj)
    mCurrDecalManager = nullptr;
  for (U32 i = 0; i < mWaterList.size();) {
    if (mWaterList[i] == obj)
      mWaterList.erase(i);
    else
      i++;
  }
  if (obj->isManagingZones())
    unregisterZones(obj);
  zoneRemove(obj);
  obj->mZoneRangeStart = 0xFFFFFFFFu;
  obj->mSceneGraph = nullptr;
}

void SceneGraph::getWaterObjectList(SimpleQueryList& list) const {
  list.mList = mWaterList;
}

void SceneGraph::removeFromWaterList(SceneObject* obj) {
  for (U32 i = 0; i < mWaterList.size(); i++) {
    if (mWaterList[i] == obj) {
      mWaterList.erase(i);
      return;
    }
  }
}

// ---- Zones -------------------------------------------------------------------------------------

void SceneGraph::rezoneTouching(SceneObject* manager) {
  // Taken as a list first: re-zoning must not run inside the container's query.
  SimpleQueryList list;
  container().findObjects(manager->getWorldBox(), kAllTypes, SimpleQueryList::insertionCallback,
                          &list);
  for (SceneObject* obj : list.mList) {
    if (obj && obj != manager && obj->mSceneGraph == this)
      rezoneObject(obj);
  }
}

void SceneGraph::registerZones(SceneObject* manager, U32 numZones) {
  const U32 first = mCurrZoneEnd;
  mCurrZoneEnd += numZones;
  mNumActiveZones += numZones;
  for (U32 i = 0; i < numZones; i++) {
    SceneObjectRef* head = new SceneObjectRef;
    *head = SceneObjectRef::cleared(nullptr, first + i);
    head->object = manager;
    mZoneLists.push_back(head);
  }
  mZoneManagers.push_back(ZoneManager{manager, first, numZones});
  manager->mZoneRangeStart = first;
  rezoneTouching(manager);
}

void SceneGraph::unregisterZones(SceneObject* manager) {
  U32 index = 0;
  while (index < mZoneManagers.size() && mZoneManagers[index].obj != manager)
    index++;
  if (index == mZoneManagers.size())
    return;
  const ZoneManager zm = mZoneManagers[index];
  for (U32 zone = zm.zoneRangeStart; zone < zm.zoneRangeStart + zm.numZones; zone++) {
    SceneObjectRef* head = mZoneLists[zone];
    SceneObjectRef* walk = head->nextInBin;
    head->object = nullptr;
    delete head;
    mZoneLists[zone] = nullptr;
    while (walk) {
      SceneObjectRef* next = walk->nextInBin;
      SceneObject* obj = walk->object;
      for (SceneObjectRef** link = &obj->mZoneRefHead; *link; link = &(*link)->nextInObj) {
        if (*link == walk) {
          *link = walk->nextInObj;
          break;
        }
      }
      walk->zone = 0xFFFFFFFFu;
      mRefPool.release(walk);
      walk = next;
    }
  }
  mNumActiveZones -= zm.numZones;
  mZoneManagers.erase(index);
  manager->mZoneRangeStart = 0xFFFFFFFFu;
  const SceneObject* root = mIsClient ? gClientSceneRoot : gServerSceneRoot;
  if (manager != root)
    rezoneTouching(manager);
}

bool SceneGraph::alreadyManagingZones(SceneObject* obj) const {
  for (const ZoneManager& zm : mZoneManagers)
    if (zm.obj == obj)
      return true;
  return false;
}

void SceneGraph::findZone(const Point3F& point, SceneObject*& owner, U32& zone) {
  zone = 0;
  owner = mZoneManagers.empty() ? nullptr : mZoneManagers[0].obj;
  // Each hit moves one level in; a manager set placed inside itself cannot loop for ever.
  U32 hitsLeft = mZoneManagers.size();
  for (U32 i = 1; i < mZoneManagers.size(); i++) {
    SceneObject* manager = mZoneManagers[i].obj;
    const SceneObjectRef* first = manager->mZoneRefHead;
    if (!first || first->zone != zone)
      continue;
    const U32 found = manager->getPointZone(point);
    if (found != 0) {
      zone = found;
      owner = manager;
      if (hitsLeft-- == 0)
        break;
      i = 0;  // restart from index 1
    }
  }
}

void SceneGraph::zoneRemove(SceneObject* obj) {
  obj->mNumCurrZones = 0;
  SceneObjectRef* walk = obj->mZoneRefHead;
  while (walk) {
    SceneObjectRef* next = walk->nextInObj;
    releaseRef(walk);
    walk = next;
  }
  obj->mZoneRefHead = nullptr;
}

void SceneGraph::rezoneObject(SceneObject* obj) {
  {
    SceneObjectRef* walk = obj->mZoneRefHead;
    while (walk) {
      SceneObjectRef* next = walk->nextInObj;
      releaseRef(walk);
      walk = next;
    }
    obj->mZoneRefHead = nullptr;
  }

  U32 zones[csmMaxZonesPerObject];
  U32 numZones = 0;
  U32 local[csmMaxZonesPerObject];
  Vector<U32> large;  // only for a manager of more than 128 zones
  const Box3F& box = obj->getWorldBox();
  for (S32 i = S32(mZoneManagers.size()) - 1; i >= 0; i--) {
    const ZoneManager& zm = mZoneManagers[i];
    SceneObject* manager = zm.obj;
    if (manager == obj)
      continue;
    if (!dynamic_cast<SceneRoot*>(manager)) {
      const Box3F& mb = manager->getWorldBox();
      if (!box.isOverlapped(mb))
        continue;
      if (box.isContained(mb))
        continue;
    }
    // A manager reports only its own zones, at most its zone count.
    U32 capacity = csmMaxZonesPerObject;
    U32* scratch = local;
    if (zm.numZones > capacity) {
      large.setSize(zm.numZones);
      scratch = large.address();
      capacity = zm.numZones;
    }
    U32 count = 0;
    const bool outside = manager->getOverlappingZones(obj, scratch, &count);
    if (count > capacity)
      count = capacity;
    if (numZones + count > csmMaxZonesPerObject) {
      Con::errorf(
          "Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible");
      count = csmMaxZonesPerObject - numZones;
    }
    for (U32 k = 0; k < count; k++)
      zones[numZones++] = scratch[k];
    if (!outside)
      break;
  }

  obj->mNumCurrZones = 0;
  for (U32 k = 0; k < numZones; k++) {
    const U32 zone = zones[k];
    SceneObjectRef* head = zone < mZoneLists.size() ? mZoneLists[zone] : nullptr;
    if (!head)
      continue;  // not a registered zone: nothing to link into
    SceneObjectRef* ref = mRefPool.allocate();
    ref->object = obj;
    ref->zone = zone;
    ref->prevInBin = head;
    ref->nextInBin = head->nextInBin;
    if (head->nextInBin)
      head->nextInBin->prevInBin = ref;
    head->nextInBin = ref;
    ref->nextInObj = obj->mZoneRefHead;
    obj->mZoneRefHead = ref;
    obj->mNumCurrZones++;
  }
}

void SceneGraph::zoneInsert(SceneObject* obj) {
  rezoneObject(obj);
  if (obj->isManagingZones())
    rezoneTouching(obj);
}

SceneObject* SceneGraph::getZoneOwner(U32 zone) const {
  const SceneObjectRef* head = getZoneHead(zone);
  return head ? head->object : nullptr;
}

// ---- Scoping and fog --------------------------------------------------------------------------

void SceneGraph::setFogVolumes(U32 count, const FogVolume* volumes) {
  mNumFogVolumes = count < csmMaxFogVolumes ? count : csmMaxFogVolumes;
  for (U32 i = 0; i < mNumFogVolumes; i++)
    mFogVolumes[i] = volumes[i];
}

void SceneGraph::scopeScene(const Point3F& scopePosition, F32 scopeDistance,
                            NetConnection* connection) {
  SceneObject* owner = nullptr;
  U32 zone = 0;
  findZone(scopePosition, owner, zone);
  if (!owner)
    return;
  Vector<bool> zoneScope;
  zoneScope.setSize(mCurrZoneEnd);
  for (U32 i = 0; i < mCurrZoneEnd; i++)
    zoneScope[i] = false;
  bool* scopeState = zoneScope.address();
  const U32 key = ++smStateKey;

  // Outward through the traversal roots; each step leaves a zone for the zone its root sits in,
  // so the walk is bounded by the managers.
  SceneObject* walk = owner;
  for (U32 steps = 0; walk && steps <= mZoneManagers.size(); steps++) {
    if (walk->isScopeable())
      connection->objectInScope(walk);
    walk->mLastStateKey = key;
    if (!walk->scopeObject(scopePosition, scopeDistance, scopeState))
      break;
    if (walk->getNumCurrZones() != 1)
      Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d",
                  walk->getName() ? walk->getName() : walk->getClassName(),
                  S32(walk->getNumCurrZones()));
    // A root in no zone at all has nowhere to go on to: the walk ends there.
    walk = walk->mZoneRefHead ? getZoneOwner(walk->mZoneRefHead->zone) : nullptr;
  }

  for (U32 i = 1; i < mZoneManagers.size(); i++) {
    SceneObject* manager = mZoneManagers[i].obj;
    const SceneObjectRef* first = manager->mZoneRefHead;
    if (manager->mLastStateKey != key && first && first->zone < mCurrZoneEnd &&
        scopeState[first->zone])
      manager->scopeObject(scopePosition, scopeDistance, scopeState);
  }

  // Every member of every zone in scope is looked at on every packet. The zone's chain is walked
  // a batch at a time into an array, so the objects' lines (flags and ghost records; sphere and
  // state key) and their connection records can be asked for well ahead instead of one chain
  // step at a time; the order of the objects is the chain's. The chain itself is a dependent
  // load per step: the next batch is gathered one step per object while the current one is
  // tested, so those loads overlap the tests rather than stalling ahead of them. The distance is
  // computed in place, the same single-precision sums as Point3F::lenSquared.
  constexpr U32 kBatch = 64;
  constexpr U32 kAhead = 8;
  SceneObject* batches[2][kBatch];
  const F32 rangeSq = scopeDistance * scopeDistance;
  const F32 px = scopePosition.x, py = scopePosition.y, pz = scopePosition.z;
  for (U32 z = 0; z < mCurrZoneEnd; z++) {
    if (!scopeState[z] || !mZoneLists[z])
      continue;
    const SceneObjectRef* ref = mZoneLists[z]->nextInBin;
    SceneObject** batch = batches[0];
    SceneObject** next = batches[1];
    U32 count = 0;
    for (; ref && count < kBatch; ref = ref->nextInBin)
      batch[count++] = ref->object;
    while (count) {
      U32 nextCount = 0;
      for (U32 i = 0; i < count && i < kAhead; i++)
        batch[i]->prefetchScoping();
      for (U32 i = 0; i < count; i++) {
        if (ref) {
          next[nextCount++] = ref->object;
          ref = ref->nextInBin;
        }
        if (i + kAhead < count)
          batch[i + kAhead]->prefetchScoping();
        if (i + kAhead / 2 < count)
          if (const GhostInfo* record = batch[i + kAhead / 2]->getFirstGhostRecord())
            __builtin_prefetch(record);
        SceneObject* obj = batch[i];
        if (obj->mLastStateKey == key)
          continue;
        obj->mLastStateKey = key;
        if (!obj->isScopeable())
          continue;
        const SphereF& sphere = obj->mWorldSphere;
        const F32 dx = sphere.center.x - px;
        const F32 dy = sphere.center.y - py;
        const F32 dz = sphere.center.z - pz;
        const F32 d2 = (dx * dx + dy * dy) + dz * dz;
        if (d2 < rangeSq || mSqrt(d2) - sphere.radius < scopeDistance)
          connection->objectInScope(obj);
      }
      // A short batch gathers no more than it holds; the chain stops at its end either way.
      for (; ref && nextCount < kBatch; ref = ref->nextInBin)
        next[nextCount++] = ref->object;
      SceneObject** done = batch;
      batch = next;
      next = done;
      count = nextCount;
    }
  }
}

// ---- The scene root ----------------------------------------------------------------------------

SceneRoot::SceneRoot() {
  mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
  resetWorldBox();
}

bool SceneRoot::onSceneAdd(SceneGraph* graph) {
  mSceneGraph = graph;
  graph->registerZones(this, 1);
  return true;
}

void SceneRoot::onSceneRemove() {
  mSceneGraph->unregisterZones(this);
  mZoneRangeStart = 0xFFFFFFFFu;
  mSceneGraph = nullptr;
}

bool SceneRoot::getOverlappingZones(SceneObject*, U32* zones, U32* numZones) {
  zones[0] = 0;
  *numZones = 1;
  return false;
}

bool SceneRoot::scopeObject(const Point3F&, F32, bool* zoneScopeState) {
  zoneScopeState[0] = true;
  return false;
}
