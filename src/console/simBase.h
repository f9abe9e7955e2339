// Sim objects: the base of every object that scripts can see, and the sim's global functions.
//
// A `SimObject` has a numeric id, an optional interned name, an owning group, state flags, a
// namespace for script methods, a dictionary of dynamic fields and a notification list.
//
// Ids: datablocks take 3..1026; other objects take ids from the counter `Sim::gNextObjectId`
// (1027 once the root group exists; 1043 after `Sim::init` has made its named sets and groups),
// which only grows. The root group is 4294967295 (printed as -1).
//
// Life: created unregistered; `registerObject` enters it into the id and name dictionaries and
// runs `onAdd` (a failed `onAdd` undoes everything and leaves `FlagRemoved`; the caller deletes
// the object). `unregisterObject` runs, in order: `onRemove`, clearing the object's own watches,
// leaving its group, telling its watchers (newest first) and nulling every `SimObjectPtr` to it,
// leaving the dictionaries, cancelling its pending events. `deleteObject` does the same with
// `FlagDeleted` and then destroys the object. The id and name stay in the object.
//
// Notifications: `a->deleteNotify(b)` asks that `a->onDeleteNotify(b)` run when `b` goes. The
// three-word records come from a global free list, refilled from a chunker that is never emptied.
//
// Fields by name: `getDataField` / `setDataField` go to the static field of the class when there
// is one (through its console type, protected hooks and validator), otherwise to the dynamic
// field dictionary. An index is appended to a dynamic name ("item" and "2" give "item2"); a name
// and index together are cut at 255 bytes, a prepared value at 2,047 bytes.
//
// Main thread only, except the dictionaries and event queues, which carry their own mutexes.
#ifndef KALVO_CONSOLE_SIMBASE_H
#define KALVO_CONSOLE_SIMBASE_H

#include "console/consoleObject.h"
#include "console/simDictionary.h"
#include "console/simFieldDictionary.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class Namespace;
class SimGroup;
class SimSet;
class SimEvent;
class SimDataBlockGroup;
class SceneObject;
class LightManager;
class Stream;

enum SimObjectId : U32 {
  FirstDataBlockId = 3,
  LastDataBlockId = FirstDataBlockId + 1024 - 1,
  DataBlockObjectIdBitSize = 10,
  FirstObjectId = LastDataBlockId + 1,
  RootGroupObjectId = 0xFFFFFFFFu,
};

class SimObject : public ConsoleObject {
  typedef ConsoleObject Parent;
  friend class SimNameDictionary;
  friend class SimManagerNameDictionary;
  friend class SimIdDictionary;
  friend class SimGroup;
  friend class SimObjectList;

public:
  enum SimObjectFlags : U32 {
    Deleted = 1 << 0,
    Removed = 1 << 1,
    Added = 1 << 3,
    Selected = 1 << 4,
    Expanded = 1 << 5,
    ModStaticFields = 1 << 6,
    ModDynamicFields = 1 << 7,
    DeleteHeld = 1 << 8,     // deleteObject only marks the object (see holdDeletion)
    DeletePending = 1 << 9,  // deleteObject was called while held
  };
  enum : U32 {
    FlagDeleted = Deleted,
    FlagRemoved = Removed,
    FlagAdded = Added,
    FlagSelected = Selected,
    FlagExpanded = Expanded,
    FlagStaticFieldsModified = ModStaticFields,
    FlagDynamicFieldsModified = ModDynamicFields,
  };

  struct Notify {
    enum Type { ClearNotify = 0, DeleteNotify = 1, ObjectRef = 2, Invalid = 3 };
    U32 type;
    void* ptr;
    Notify* next;
  };
  enum : U32 {
    NotifyClear = Notify::ClearNotify,
    NotifyDelete = Notify::DeleteNotify,
    NotifyObjectRef = Notify::ObjectRef,
    NotifyInvalid = Notify::Invalid,
  };

  // Size of the buffer a dynamic name and index are joined in, and of the prepared-value buffers.
  enum { SlotBufferSize = 256, PrepBufferSize = 2048 };

  SimObject();
  DECLARE_CONOBJECT(SimObject);
  ~SimObject() override;

  static void initPersistFields();

  // ---- Virtual operations ----------------------------------------------------------------------

  virtual void dumpClassHierarchy();
  // True only without arguments.
  virtual bool processArguments(S32 argc, const char** argv);
  // Sets FlagAdded and takes the class namespace; true.
  virtual bool onAdd();
  // Clears FlagAdded.
  virtual void onRemove();
  virtual void onGroupAdd() {}
  virtual void onGroupRemove() {}
  virtual void onNameChange(const char* name) {}
  virtual void onStaticModified(const char* slotName) {}
  virtual void inspectPreApply() {}
  virtual void inspectPostApply() {}
  virtual void onDeleteNotify(SimObject* object) {}
  virtual void onEditorEnable() {}
  virtual void onEditorDisable() {}
  // A member by name path ("name/name"); the base has none.
  virtual SimObject* findObject(const char* name);
  // Whether a field is written by the persistence writer: non-null and non-empty values.
  virtual bool writeField(StringTableEntry fieldName, const char* value);
  virtual void registerLights(LightManager* lm, bool lightingScene) {}

  // ---- Persistence text (simPersist.cpp) -------------------------------------------------------

  // Flags of write: only objects with FlagSelected.
  enum WriteFlags : U32 { WriteSelectedOnly = 1 << 0 };
  // The object as script source ("new Class(name) {" ... "};", CRLF, three spaces per tabStop).
  virtual void write(Stream& stream, U32 tabStop, U32 flags = 0);
  // The static fields, then (when canSaveDynamicFields) the dynamic ones, at tabStop.
  virtual void writeFields(Stream& stream, U32 tabStop);
  // Writes the object between the object-write markers of the file, keeping the text around
  // them. False when the file cannot be opened for writing (always, on the console).
  virtual bool save(const char* fileName, bool onlySelected = false);

  // ---- Registration ----------------------------------------------------------------------------

  bool registerObject();
  bool registerObject(U32 id);
  bool registerObject(const char* name);
  bool registerObject(const char* name, U32 id);
  void unregisterObject();
  // Deletes the object; while its deletion is held it is only marked, and deleted on release.
  void deleteObject();
  // Held round work that runs the object's own code and callbacks and touches it afterwards (a
  // game object's tick): a deleteObject meanwhile, from its own code, a callback or a script,
  // would otherwise free it under that work.
  void holdDeletion() { mFlags |= DeleteHeld; }
  // Ends the hold; true when deleteObject was called meanwhile (the caller deletes it then).
  bool releaseDeletion() {
    mFlags &= ~U32(DeleteHeld);
    return (mFlags & DeletePending) != 0;
  }
  bool isDeletionPending() const { return (mFlags & DeletePending) != 0; }

  void setId(U32 id);
  // Empty or null: no name. Otherwise interned and entered into the group's and (when registered)
  // the global dictionary. onNameChange is not called.
  void assignName(const char* name);
  StringTableEntry getName() const { return objectName; }
  U32 getId() const { return mId; }
  // The id with "%d" in one static 12-byte buffer, overwritten by the next call.
  const char* getIdString() const;
  SimGroup* getGroup() const { return mGroup; }
  Namespace* getNamespace() const { return mNameSpace; }
  void setNamespace(Namespace* ns) { mNameSpace = ns; }
  U32 getType() const { return mTypeMask; }
  SimFieldDictionary* getFieldDictionary() const { return mFieldDictionary; }

  bool isDeleted() const { return (mFlags & Deleted) != 0; }
  bool isRemoved() const { return (mFlags & (Deleted | Removed)) != 0; }
  bool isProperlyAdded() const { return (mFlags & Added) != 0; }
  bool isSelected() const { return (mFlags & Selected) != 0; }
  bool isExpanded() const { return (mFlags & Expanded) != 0; }
  void setSelected(bool sel) { sel ? mFlags |= Selected : mFlags &= ~U32(Selected); }
  void setExpanded(bool exp) { exp ? mFlags |= Expanded : mFlags &= ~U32(Expanded); }
  void setModStaticFields(bool b) {
    b ? mFlags |= ModStaticFields : mFlags &= ~U32(ModStaticFields);
  }
  void setModDynamicFields(bool b) {
    b ? mFlags |= ModDynamicFields : mFlags &= ~U32(ModDynamicFields);
  }
  U32 getFlags() const { return mFlags; }

  // Interns a non-null name (null leaves it unchanged).
  void setInternalName(const char* name);
  StringTableEntry getInternalName() const { return mInternalName; }
  bool getCanSaveDynamicFields() const { return mCanSaveFieldDictionary; }
  void setCanSaveDynamicFields(bool b) { mCanSaveFieldDictionary = b; }

  // ---- Notifications ---------------------------------------------------------------------------

  void deleteNotify(SimObject* obj);
  void clearNotify(SimObject* obj);
  void registerReference(SimObject** ref);
  void unregisterReference(SimObject** ref);
  void processDeleteNotifies();
  void clearAllNotifications();
  // Unlinks (without freeing) the first record of this type and pointer; null when none.
  Notify* removeNotify(void* ptr, Notify::Type type);
  static Notify* allocNotify();
  static void freeNotify(Notify* note);

  // ---- Fields by name --------------------------------------------------------------------------

  // slotName interned; array is an element index as text, or null. Never null.
  const char* getDataField(StringTableEntry slotName, const char* array);
  void setDataField(StringTableEntry slotName, const char* array, const char* value);
  // Copies static fields (same class only) and dynamic fields of parent.
  void assignFieldsFrom(SimObject* parent);

  bool isMethod(const char* methodName);
  const char* tabComplete(const char* prevText, S32 baseLen, bool forward);
  bool isChildOfGroup(SimGroup* group);
  bool addToSet(U32 setId);
  bool addToSet(const char* setName);
  bool removeFromSet(U32 setId);
  bool removeFromSet(const char* setName);

  bool isLocked();
  void setLocked(bool b);
  bool isHidden();
  void setHidden(bool b);

  // Every registered object, one line each (nothing before Sim::init).
  static void dumpObjects();

protected:
  U32 mTypeMask = 0;

private:
  // After the flags are set: onRemove, notifications cleared, out of the group, delete notices
  // sent, out of both dictionaries, pending events cancelled.
  void unregisterSteps();
  SimFieldDictionary* fieldDictionary();

  SimGroup* mGroup = nullptr;
  StringTableEntry objectName = nullptr;
  SimObject* nextNameObject;
  SimObject* prevNameObject = nullptr;  // in a group's member list only (see simDictionary.h)
  SimObject* nextManagerNameObject;
  SimObject* nextIdObject = nullptr;  // an older object registered with the same id
  U64 idOrder = 0;  // when it entered the id dictionary, for the dump's order (see simDictionary.h)
  U32 mFlags;
  U32 mId = 0;
  Notify* mNotifyList = nullptr;
  Namespace* mNameSpace = nullptr;
  SimFieldDictionary* mFieldDictionary = nullptr;
  bool mCanSaveFieldDictionary = true;
  U32 mGroupIndex = 0;  // slot in mGroup's member list, a hint checked before use (simSet.h)
  StringTableEntry mInternalName = nullptr;

  static Notify* mNotifyFreeList;
};

// A reference that becomes null when its object is deleted. It does not own the object. It holds
// exactly one pointer. A persistent field of type TypeSimObjectPtr or TypeSimObjectName must be
// declared as one: the type's setData registers the field's address with the object it stores
// (so deleting that object nulls the field), and only this destructor unregisters it again when
// the holder goes.
template <class T> class SimObjectPtr {
public:
  SimObjectPtr() = default;
  SimObjectPtr(T* ptr) { set(ptr); }
  SimObjectPtr(const SimObjectPtr& other) { set(other.getObject()); }
  ~SimObjectPtr() { set(nullptr); }

  SimObjectPtr& operator=(const SimObjectPtr& other) {
    set(other.getObject());
    return *this;
  }
  SimObjectPtr& operator=(T* ptr) {
    set(ptr);
    return *this;
  }

  bool isNull() const { return mObj == nullptr; }
  T* operator->() const { return static_cast<T*>(mObj); }
  T& operator*() const { return *static_cast<T*>(mObj); }
  operator T*() const { return static_cast<T*>(mObj); }
  T* getObject() const { return static_cast<T*>(mObj); }

private:
  void set(T* ptr) {
    SimObject* obj = ptr;
    if (obj == mObj)
      return;
    if (mObj)
      mObj->unregisterReference(&mObj);
    mObj = obj;
    if (mObj)
      mObj->registerReference(&mObj);
  }

  SimObject* mObj = nullptr;
};

namespace Sim {

extern SimIdDictionary* gIdDictionary;
extern SimManagerNameDictionary* gNameDictionary;
extern SimGroup* gRootGroup;
extern U32 gNextObjectId;

extern SimSet* gActiveActionMapSet;
extern SimSet* gGhostAlwaysSet;
extern SimSet* gLightSet;
extern SimSet* gWayPointSet;
extern SimSet* gfxReplicatorSet;
extern SimSet* gfxFoliageSet;
extern SimGroup* gActionMapGroup;
extern SimGroup* gClientGroup;
extern SimGroup* gGuiGroup;
extern SimGroup* gScriptClassGroup;
extern SimGroup* gGuiDataGroup;
extern SimGroup* gTCPGroup;
extern SimGroup* gClientConnectionGroup;
extern SimGroup* gChunkFileGroup;
extern SimGroup* gDataBlockGroup;
extern SimSet* gqvMissionLightingFilterSet;

void init();
void shutdown();
bool isInitialized();

// "RootGroup", "/GuiGroup", "1035", "1035/name", "name/name"; null when nothing matches. A name
// that was never interned finds nothing and is not added to the string table.
SimObject* findObject(const char* name);
SimObject* findObject(U32 id);
template <class T> bool findObject(const char* name, T*& t) {
  t = dynamic_cast<T*>(findObject(name));
  return t != nullptr;
}
template <class T> bool findObject(U32 id, T*& t) {
  t = dynamic_cast<T*>(findObject(id));
  return t != nullptr;
}

SimGroup* getRootGroup();
// The datablock group: an object of class "SimDataBlockGroup" when that class is registered,
// otherwise a plain group (datablocks are built elsewhere).
SimGroup* getDataBlockGroup();
SimGroup* getScriptClassGroup();

// Events (simEvents.cpp). time is absolute on the event's clock; the id, or 0 when refused.
U32 postEvent(SimObject* destObject, SimEvent* event, U32 time);
inline U32 postEvent(U32 destId, SimEvent* event, U32 time) {
  return postEvent(findObject(destId), event, time);
}
void cancelEvent(U32 eventId);
void cancelPendingEvents(SimObject* obj);
bool isEventPending(U32 eventId);
U32 getEventTimeLeft(U32 eventId);
U32 getScheduleDuration(U32 eventId);
U32 getTimeSinceStart(U32 eventId);

void advanceToTime(U32 time);
void advanceTime(U32 delta);
void advanceToRealTime(U32 time);
void advanceRealTime(U32 delta);
U32 getCurrentTime();
U32 getTargetTime();
U32 getCurrentRealTime();
U32 getTargetRealTime();

void initEventQueue();
void shutdownEventQueue();

// SEAM for the object dump, until game objects exist: the game framework installs a function that
// gives the text of the "shapeFile" field of a shape object's datablock (null: none). The dump
// asks it for objects whose class is "ShapeBase" or derives from it.
typedef const char* (*ShapeFileHook)(SimObject* shapeObject);
void setShapeFileHook(ShapeFileHook hook);

// The interpreter's object instructions.
// Creates the object a script declares: argv[0] the class name, argv[1] the object name ("" for
// none), argv[2..argc-1] the constructor arguments; parentName "" for none (its fields are
// copied); fileLine "file (line)" for messages. A datablock of an existing name is reused. Null
// on failure, after logging, with nothing left behind.
SimObject* newScriptObject(S32 argc, const char** argv, const char* parentName, bool isDatablock,
                           const char* fileLine);
// Registers the declared object (unless it is already), preloads a datablock and places the
// object: with placeAtRoot in the "instantGroup" or the root group (a re-declared datablock keeps
// its group), otherwise in the object of id parentId (a group, or a set besides the root group).
// False on failure, after deleting the object.
bool registerScriptObject(SimObject* obj, bool placeAtRoot, U32 parentId, const char* fileLine);

}  // namespace Sim

// Container-query callback: appends the object to the Vector<SceneObject*> that key points to.
void qvFindObjectsCallback(SceneObject* obj, void* key);

#include "console/simEvents.h"
#include "console/simSet.h"

#endif
