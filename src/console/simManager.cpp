// The sim's global state: start-up and shutdown, the root group with the named sets and groups,
// lookup by name path, and the console's hooks into sim objects.
#include <algorithm>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simDatablock.h"
#include "console/simHooks.h"
#include "platform/platform.h"

class SceneObject;

namespace Sim {

SimIdDictionary* gIdDictionary = nullptr;
SimManagerNameDictionary* gNameDictionary = nullptr;
SimGroup* gRootGroup = nullptr;
U32 gNextObjectId = FirstObjectId;

SimSet* gActiveActionMapSet = nullptr;
SimSet* gGhostAlwaysSet = nullptr;
SimSet* gLightSet = nullptr;
SimSet* gWayPointSet = nullptr;
SimSet* gfxReplicatorSet = nullptr;
SimSet* gfxFoliageSet = nullptr;
SimGroup* gActionMapGroup = nullptr;
SimGroup* gClientGroup = nullptr;
SimGroup* gGuiGroup = nullptr;
SimGroup* gScriptClassGroup = nullptr;
SimGroup* gGuiDataGroup = nullptr;
SimGroup* gTCPGroup = nullptr;
SimGroup* gClientConnectionGroup = nullptr;
SimGroup* gChunkFileGroup = nullptr;
SimGroup* gDataBlockGroup = nullptr;
SimSet* gqvMissionLightingFilterSet = nullptr;

}  // namespace Sim

namespace {

// ---- The console's view of sim objects ----------------------------------------------------------

SimObject* hookFindObject(const char* text) { return Sim::findObject(text); }
U32 hookGetId(SimObject* obj) { return obj->getId(); }
const char* hookGetName(SimObject* obj) { return obj->getName(); }
Namespace* hookGetNamespace(SimObject* obj) { return obj->getNamespace(); }
const char* hookGetDataField(SimObject* obj, const char* slot, const char* array) {
  return obj->getDataField(StringTable->insert(slot), array);
}
const char* hookTabComplete(SimObject* obj, const char* prev, S32 baseLen, bool forward) {
  return obj->tabComplete(prev, baseLen, forward);
}
const char* hookGetClassName(SimObject* obj) { return obj->getClassName(); }
const char* hookGetFieldName(SimObject* obj, S32 index) {
  const AbstractClassRep::FieldList& list = obj->getFieldList();
  return index >= 0 && U32(index) < list.size() ? list[U32(index)].fieldName : "";
}
// Object-reference fields are kept like a SimObjectPtr: the old object forgets the reference,
// the new one is told, and deleting it nulls the field.
void hookAssignObjectRef(SimObject** ref, SimObject* obj) {
  if (*ref == obj)
    return;
  if (*ref)
    (*ref)->unregisterReference(ref);
  *ref = obj;
  if (obj)
    obj->registerReference(ref);
}

void installHooks();

template <class T> T* makeNamed(const char* name, T*& global) {
  global = new T;
  global->registerObject(name);
  Sim::gRootGroup->addObject(global);
  return global;
}

bool gInitialized = false;

// Objects still registered once the root group is gone: those taken out of every group (a
// group's clear, removeObject) stay the sim's, found by id, and are deleted here, highest id
// first as a group deletes its members. Deleting one may delete others (an orphaned group's
// members) or, from its callbacks, register new ones, so each id is looked up again before its
// deletion and the dictionary is walked until it is empty.
void deleteOrphans() {
  Vector<SimObject*> left;
  Vector<U32> ids;
  // Each pass deletes every object it found; a pass that finds only what the last one could not
  // delete (nothing should) ends the loop rather than spinning.
  for (U32 before = ~0u; Sim::gIdDictionary->getEntryCount() &&
                         Sim::gIdDictionary->getEntryCount() < before;) {
    before = Sim::gIdDictionary->getEntryCount();
    left.clear();
    Sim::gIdDictionary->collectObjects(left);
    ids.clear();
    for (SimObject* obj : left)
      ids.push_back(obj->getId());
    std::sort(ids.begin(), ids.end(), [](U32 a, U32 b) { return a > b; });
    for (U32 i = 0; i < ids.size(); i++) {
      if (i && ids[i] == ids[i - 1])
        continue;
      SimObject* last = nullptr;
      while (SimObject* obj = Sim::gIdDictionary->find(ids[i])) {
        if (obj == last)
          break;  // not taken out of the dictionary by its deletion: left alone
        last = obj;
        obj->deleteObject();
      }
    }
  }
}

}  // namespace

// ---- The interpreter's object instructions ------------------------------------------------------

SimObject* Sim::newScriptObject(S32 argc, const char** argv, const char* parentName,
                               bool datablock, const char* fileLine) {
  if (argc < 2 || !argv[0] || !argv[1])
    return nullptr;
  const char* className = argv[0];
  const char* objectName = argv[1];
  if (!fileLine)
    fileLine = "";

  if (datablock && *objectName && Sim::gDataBlockGroup) {
    if (SimObject* existing = Sim::gDataBlockGroup->findObject(objectName)) {
      if (dStricmp(existing->getClassName(), className) != 0) {
        Con::errorf("Cannot re-declare data block %s with a different class.", objectName);
        return nullptr;
      }
      return existing;
    }
  }

  ConsoleObject* created = ConsoleObject::create(className);
  if (!created) {
    Con::errorf("%s: Unable to instantiate non-conobject class %s.", fileLine, className);
    return nullptr;
  }
  SimObject* obj = dynamic_cast<SimObject*>(created);
  SimDataBlock* db = dynamic_cast<SimDataBlock*>(obj);
  if (datablock && !db) {
    Con::errorf("%s: Unable to instantiate non-datablock class %s.", fileLine, className);
    delete created;
    return nullptr;
  }
  if (!obj) {
    Con::errorf("%s: Unable to instantiate non-SimObject class %s.", fileLine, className);
    delete created;
    return nullptr;
  }
  if (datablock)
    db->assignId();

  if (parentName && *parentName) {
    if (SimObject* parent = Sim::findObject(parentName))
      obj->assignFieldsFrom(parent);
    else
      Con::errorf("%s: Unable to find parent object %s for %s.", fileLine, parentName, className);
  }
  if (*objectName)
    obj->assignName(objectName);
  // The object was never registered, so it is destroyed without the unregistration steps.
  if (!obj->processArguments(argc - 2, argv + 2)) {
    delete obj;
    return nullptr;
  }
  if (!datablock) {
    obj->setModStaticFields(true);
    obj->setModDynamicFields(true);
  }
  return obj;
}

bool Sim::registerScriptObject(SimObject* obj, bool placeAtRoot, U32 parentId,
                               const char* fileLine) {
  if (!obj)
    return false;
  if (!fileLine)
    fileLine = "";
  if (!obj->isProperlyAdded() && !obj->registerObject()) {
    Con::warnf(ConsoleLogEntry::General, "%s: Register object failed for object %s of class %s.",
               fileLine, obj->getName() ? obj->getName() : "", obj->getClassName());
    delete obj;
    return false;
  }
  if (SimDataBlock* db = dynamic_cast<SimDataBlock*>(obj)) {
    char error[256];
    error[0] = 0;
    const bool loaded = db->preload(true, error, sizeof(error));
    error[sizeof(error) - 1] = 0;
    if (!loaded) {
      Con::errorf("%s: preload failed for %s: %s.", fileLine, obj->getName() ? obj->getName() : "",
                  error);
      obj->deleteObject();
      return false;
    }
  }
  // With placeAtRoot an object that already has a group (a re-declared datablock) stays there.
  if (placeAtRoot && obj->getGroup())
    return true;
  SimGroup* group = nullptr;
  SimSet* set = nullptr;
  if (placeAtRoot) {
    group = dynamic_cast<SimGroup*>(Sim::findObject(Con::getVariable("instantGroup")));
  } else {
    SimObject* parent = Sim::findObject(parentId);
    group = dynamic_cast<SimGroup*>(parent);
    if (!group)
      set = dynamic_cast<SimSet*>(parent);
  }
  if (!group)
    group = Sim::gRootGroup;
  if (group)
    group->addObject(obj);
  if (set)
    set->addObject(obj);
  return true;
}

namespace {

void installHooks() {
  Con::SimHooks hooks = {};
  hooks.findObject = hookFindObject;
  hooks.getId = hookGetId;
  hooks.getName = hookGetName;
  hooks.getNamespace = hookGetNamespace;
  hooks.getDataField = hookGetDataField;
  hooks.tabComplete = hookTabComplete;
  hooks.getClassName = hookGetClassName;
  hooks.getFieldName = hookGetFieldName;
  hooks.assignObjectRef = hookAssignObjectRef;
  Con::setSimHooks(&hooks);
}

}  // namespace

void Sim::init() {
  if (gInitialized)
    return;
  initEventQueue();

  gIdDictionary = new SimIdDictionary;
  gNameDictionary = new SimManagerNameDictionary;

  gRootGroup = new SimGroup;
  gRootGroup->setId(RootGroupObjectId);
  gRootGroup->assignName("RootGroup");
  gRootGroup->registerObject();
  gNextObjectId = FirstObjectId;

  makeNamed("ActiveActionMapSet", gActiveActionMapSet);
  makeNamed("GhostAlwaysSet", gGhostAlwaysSet);
  makeNamed("LightSet", gLightSet);
  makeNamed("WayPointSet", gWayPointSet);
  makeNamed("fxReplicatorSet", gfxReplicatorSet);
  makeNamed("fxFoliageSet", gfxFoliageSet);
  makeNamed("ActionMapGroup", gActionMapGroup);
  makeNamed("ClientGroup", gClientGroup);
  makeNamed("GuiGroup", gGuiGroup);
  makeNamed("ScriptClassGroup", gScriptClassGroup);
  makeNamed("GuiDataGroup", gGuiDataGroup);
  makeNamed("TCPGroup", gTCPGroup);
  makeNamed("ClientConnectionGroup", gClientConnectionGroup);
  makeNamed("ChunkFileGroup", gChunkFileGroup);

  // The datablock group is of the datablock layer's class when that is linked in.
  gDataBlockGroup = dynamic_cast<SimGroup*>(ConsoleObject::create("SimDataBlockGroup"));
  if (!gDataBlockGroup)
    gDataBlockGroup = new SimGroup;
  gDataBlockGroup->registerObject("DataBlockGroup");
  gRootGroup->addObject(gDataBlockGroup);

  makeNamed("qvMissionLightingFilterSet", gqvMissionLightingFilterSet);

  installHooks();
  gInitialized = true;
}

void Sim::shutdown() {
  if (!gInitialized)
    return;
  Con::setSimHooks(nullptr);
  if (gRootGroup)
    gRootGroup->deleteObject();
  gRootGroup = nullptr;
  deleteOrphans();
  gActiveActionMapSet = gGhostAlwaysSet = gLightSet = gWayPointSet = nullptr;
  gfxReplicatorSet = gfxFoliageSet = gqvMissionLightingFilterSet = nullptr;
  gActionMapGroup = gClientGroup = gGuiGroup = gScriptClassGroup = gGuiDataGroup = nullptr;
  gTCPGroup = gClientConnectionGroup = gChunkFileGroup = gDataBlockGroup = nullptr;

  delete gNameDictionary;
  gNameDictionary = nullptr;
  delete gIdDictionary;
  gIdDictionary = nullptr;

  shutdownEventQueue();
  gInitialized = false;
}

bool Sim::isInitialized() { return gInitialized; }

SimGroup* Sim::getRootGroup() { return gRootGroup; }
SimGroup* Sim::getDataBlockGroup() { return gDataBlockGroup; }
SimGroup* Sim::getScriptClassGroup() { return gScriptClassGroup; }

SimObject* Sim::findObject(U32 id) { return gIdDictionary ? gIdDictionary->find(id) : nullptr; }

SimObject* Sim::findObject(const char* name) {
  if (!name || !gIdDictionary)
    return nullptr;
  if (name[0] == '/')
    return gRootGroup ? gRootGroup->findObject(name + 1) : nullptr;

  const char* slash = dStrchr(name, '/');
  if (dIsdigit(name[0])) {
    // dAtoi reads the digits up to the slash; texts beyond 32 bits saturate and find nothing.
    SimObject* obj = findObject(U32(dAtoi(name)));
    if (!slash)
      return obj;
    return obj ? obj->findObject(slash + 1) : nullptr;
  }

  StringTableEntry first =
      slash ? StringTable->lookupn(name, S32(slash - name)) : StringTable->lookup(name);
  if (!first)
    return nullptr;
  SimObject* obj = gNameDictionary->find(first);
  if (!slash)
    return obj;
  return obj ? obj->findObject(slash + 1) : nullptr;
}

void qvFindObjectsCallback(SceneObject* obj, void* key) {
  if (key)
    static_cast<Vector<SceneObject*>*>(key)->push_back(obj);
}
