// Sim objects: registration, deletion, notifications and fields by name (see simBase.h).
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "core/dataChunker.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Implements the life of a sim object from registration to deletion. Registration enters it in the
// id and name dictionaries and then runs onAdd; unregistration undoes this in a fixed order, and
// deletion frees the object afterwards. Each object keeps one list of notes recording who watches
// it, whom it watches and which pointers refer to it, so that both ends are cleaned up whichever
// goes first. Fields are reached by name, declared static fields before the per-object dynamic
// dictionary. The Added and Removed flags decide which of these steps still apply.
IMPLEMENT_CONOBJECT(SimObject);

// Freed notes from all objects, chained through next and reused before the chunker is asked for
// more.
SimObject::Notify* SimObject::mNotifyFreeList = nullptr;

namespace {

// An all-ones pointer, distinct from null, held by a new object in both of its name links.
SimObject* const kNotLinked = reinterpret_cast<SimObject*>(~uintptr_t(0));

// The chunker is built on the first call, so it does not depend on the order in which static
// objects are constructed.
DataChunker& notifyChunker() {
  static DataChunker chunker(128000, __FILE__, __LINE__);
  return chunker;
}

const char* const kEmpty = "";

// "<slot><index>" interned, or null when the two do not fit the 256-byte slot buffer together.
// A longer pair is refused rather than cut, so that two different indices never alias one
// cut name. create: insert into the string table (writes); otherwise only look it up (reads).
StringTableEntry joinSlot(StringTableEntry slotName, const char* array, bool create) {
  // Slot "a" with array "3" gives "a3", the same entry as a plain field named "a3". At most 255
  // characters fit beside the terminator, so a result of 256 is refused.
  char buffer[SimObject::SlotBufferSize];
  const S32 n = dSprintf(buffer, sizeof(buffer), "%s%s", slotName, array);
  if (n < 0 || U32(n) >= sizeof(buffer)) {
    Con::warnf("SimObject: field name %s%s is longer than %u characters; ignored", slotName,
               array, U32(sizeof(buffer) - 1));
    return nullptr;
  }
  return create ? StringTable->insert(buffer) : StringTable->lookup(buffer);
}

}  // namespace

SimObject::SimObject()
    : nextNameObject(kNotLinked), nextManagerNameObject(kNotLinked),
      mFlags(ModStaticFields | ModDynamicFields) {}

// An object destroyed while still registered or watched (a caller that used delete instead of
// deleteObject) is taken out of everything first, so no dictionary, set, watcher or reference is
// left pointing at freed memory.
SimObject::~SimObject() {
  if (mFlags & Added) {
    if (mGroup)
      mGroup->removeObject(this);
    if (Sim::gNameDictionary)
      Sim::gNameDictionary->remove(this);
    if (Sim::gIdDictionary)
      Sim::gIdDictionary->remove(this);
    Sim::cancelPendingEvents(this);
  }
  // The object's own watches go first, which leaves only watchers and references to be told.
  // Unlike unregisterSteps, this path never calls onRemove.
  if (mNotifyList) {
    clearAllNotifications();
    processDeleteNotifies();
  }
  delete mFieldDictionary;
  mFieldDictionary = nullptr;
}

void SimObject::initPersistFields() {
  Parent::initPersistFields();
  addGroup("SimBase");
  addField("canSaveDynamicFields", TypeBool, Offset(mCanSaveFieldDictionary, SimObject),
           "Whether the object's dynamic fields are written when it is saved.");
  addField("internalName", TypeString, Offset(mInternalName, SimObject),
           "A second name, not entered in any name dictionary.");
  endGroup("SimBase");
}

// ---- Virtual operations ---------------------------------------------------------------------------

void SimObject::dumpClassHierarchy() {
  if (AbstractClassRep* rep = getClassRep())
    rep->dumpClassHierarchy();
}

// The base class takes no construction arguments. newScriptObject has already skipped the class
// and object names, and destroys the object when this returns false.
bool SimObject::processArguments(S32 argc, const char**) { return argc == 0; }

// Overrides must reach this version: without Added, setId and assignName treat the object as
// unregistered and leave the global dictionaries alone.
bool SimObject::onAdd() {
  mFlags |= Added;
  if (AbstractClassRep* rep = getClassRep())
    mNameSpace = rep->getNameSpace();
  return true;
}

// Added clear together with Removed set is how unregisterObject and deleteObject recognise an
// object that is already out.
void SimObject::onRemove() { mFlags &= ~U32(Added); }

SimObject* SimObject::findObject(const char*) { return nullptr; }

bool SimObject::writeField(StringTableEntry, const char* value) { return value && *value; }

// ---- Registration ---------------------------------------------------------------------------------

bool SimObject::registerObject() {
  // Nothing can be registered before Sim::init.
  if (!Sim::gIdDictionary || !Sim::gNameDictionary)
    return false;
  mFlags &= ~U32(Deleted | Removed);
  // Zero means no id yet. An id given beforehand, or kept from an earlier registration, is used
  // again.
  if (mId == 0)
    mId = Sim::gNextObjectId++;
  // Both dictionaries are filled before onAdd runs, so code called from it can already find the
  // object by id or name.
  Sim::gIdDictionary->insert(this);
  Sim::gNameDictionary->insert(this);
  if (onAdd())
    return true;
  // A refused object is taken out again but not freed; that is left to the caller, as
  // registerScriptObject does.
  mFlags |= Removed;
  unregisterSteps();
  return false;
}

bool SimObject::registerObject(U32 id) {
  // On an object not yet registered this only stores the id; passing 0 makes registerObject draw
  // the next free one.
  setId(id);
  return registerObject();
}

bool SimObject::registerObject(const char* name) {
  assignName(name);
  return registerObject();
}

bool SimObject::registerObject(const char* name, U32 id) {
  setId(id);
  assignName(name);
  return registerObject();
}

void SimObject::unregisterSteps() {
  // The order matters: onRemove runs while the object is still in its group and dictionaries, and
  // its own watches are dropped before its watchers are told. The watchers' callbacks run before
  // the dictionary removals, so they can still look the object up by id.
  onRemove();
  clearAllNotifications();
  if (mGroup)
    mGroup->removeObject(this);
  processDeleteNotifies();
  if (Sim::gNameDictionary)
    Sim::gNameDictionary->remove(this);
  if (Sim::gIdDictionary)
    Sim::gIdDictionary->remove(this);
  Sim::cancelPendingEvents(this);
}

// An object already unregistered (Removed set, Added clear) is not unregistered a second time:
// its onRemove would run again.
void SimObject::unregisterObject() {
  const bool alreadyOut = (mFlags & Removed) && !(mFlags & Added);
  mFlags |= Removed;
  if (!alreadyOut)
    unregisterSteps();
}

void SimObject::deleteObject() {
  // While deletion is held, the request is only recorded and the object stays registered and
  // usable.
  if (mFlags & DeleteHeld) {
    mFlags |= DeletePending;
    return;
  }
  // An object that went through unregisterObject earlier is just freed here, without a second
  // onRemove.
  const bool alreadyOut = (mFlags & Removed) && !(mFlags & Added);
  mFlags |= Deleted | Removed;
  if (!alreadyOut)
    unregisterSteps();
  delete this;
}

void SimObject::setId(U32 id) {
  if (!(mFlags & Added) || !Sim::gIdDictionary) {
    mId = id;
    return;
  }
  // The entry must leave the dictionary under the old id before mId changes, and goes back in
  // under the new one. For a registered object, 0 means draw a fresh id.
  Sim::gIdDictionary->remove(this);
  if (id == 0)
    id = Sim::gNextObjectId++;
  mId = id;
  Sim::gIdDictionary->insert(this);
}

void SimObject::assignName(const char* name) {
  // Null and the empty string both leave the object without a name.
  StringTableEntry newName = name && *name ? StringTable->insert(name) : nullptr;
  const bool registered = (mFlags & Added) && Sim::gNameDictionary;
  // The group's dictionary and the global one must both drop the object while objectName still
  // holds the old name; changing it first would leave them searching under the wrong one.
  if (mGroup)
    mGroup->nameDictionary.remove(this);
  if (registered)
    Sim::gNameDictionary->remove(this);
  objectName = newName;
  if (mGroup)
    mGroup->nameDictionary.insert(this);
  if (registered)
    Sim::gNameDictionary->insert(this);
}

const char* SimObject::getIdString() const {
  // The buffer is shared by all objects, so the next call overwrites the result. Twelve bytes hold
  // the longest case, "-2147483648" and its terminator.
  static char buffer[12];
  dSprintf(buffer, sizeof(buffer), "%d", S32(mId));
  return buffer;
}

void SimObject::setInternalName(const char* name) {
  // Null leaves the current internal name as it is.
  if (name)
    mInternalName = StringTable->insert(name);
}

// ---- Notifications --------------------------------------------------------------------------------

SimObject::Notify* SimObject::allocNotify() {
  if (mNotifyFreeList) {
    Notify* note = mNotifyFreeList;
    mNotifyFreeList = note->next;
    note->next = nullptr;
    return note;
  }
  // Chunker memory is raw and a recycled note keeps its old ptr, so callers must set type and ptr
  // themselves.
  Notify* note = static_cast<Notify*>(notifyChunker().alloc(sizeof(Notify)));
  note->next = nullptr;
  return note;
}

void SimObject::freeNotify(Notify* note) {
  note->type = Notify::Invalid;
  note->next = mNotifyFreeList;
  mNotifyFreeList = note;
}

SimObject::Notify* SimObject::removeNotify(void* ptr, Notify::Type type) {
  // Walking the address of each link lets the head and later notes be unlinked the same way. Only
  // the first match is taken out, and the caller must free it.
  Notify** link = &mNotifyList;
  while (*link) {
    Notify* note = *link;
    if (note->ptr == ptr && note->type == U32(type)) {
      *link = note->next;
      note->next = nullptr;
      return note;
    }
    link = &note->next;
  }
  return nullptr;
}

void SimObject::deleteNotify(SimObject* obj) {
  if (!obj)
    return;
  // Watching takes two notes: after A.deleteNotify(B), B's list has a DeleteNotify pointing to A,
  // and A's list has a ClearNotify pointing to B. Calling it twice adds two pairs, each needing
  // its own clearNotify.
  Notify* note = allocNotify();
  note->type = Notify::DeleteNotify;
  note->ptr = this;
  note->next = obj->mNotifyList;
  obj->mNotifyList = note;

  note = allocNotify();
  note->type = Notify::ClearNotify;
  note->ptr = obj;
  note->next = mNotifyList;
  mNotifyList = note;
}

void SimObject::clearNotify(SimObject* obj) {
  if (!obj)
    return;
  if (Notify* note = obj->removeNotify(this, Notify::DeleteNotify))
    freeNotify(note);
  if (Notify* note = removeNotify(obj, Notify::ClearNotify))
    freeNotify(note);
}

void SimObject::registerReference(SimObject** ref) {
  // The note keeps the address of the caller's pointer, not its value. That pointer must stay in
  // place until it is unregistered, because null is written through it when this object goes away.
  Notify* note = allocNotify();
  note->type = Notify::ObjectRef;
  note->ptr = ref;
  note->next = mNotifyList;
  mNotifyList = note;
}

void SimObject::unregisterReference(SimObject** ref) {
  if (Notify* note = removeNotify(ref, Notify::ObjectRef))
    freeNotify(note);
}

void SimObject::clearAllNotifications() {
  Notify** link = &mNotifyList;
  while (*link) {
    Notify* note = *link;
    // Only the notes for objects this one watches are handled, each with its partner in the other
    // list. Watchers and references stay for processDeleteNotifies.
    if (note->type == Notify::ClearNotify) {
      SimObject* watched = static_cast<SimObject*>(note->ptr);
      *link = note->next;
      if (Notify* other = watched->removeNotify(this, Notify::DeleteNotify))
        freeNotify(other);
      freeNotify(note);
    } else {
      link = &note->next;
    }
  }
}

void SimObject::processDeleteNotifies() {
  // Each note is unlinked before it is acted on and the loop restarts from the head, so a callback
  // may change the list.
  while (mNotifyList) {
    Notify* note = mNotifyList;
    mNotifyList = note->next;
    if (note->type == Notify::DeleteNotify) {
      SimObject* watcher = static_cast<SimObject*>(note->ptr);
      // The watcher's matching note goes before its callback, so it no longer holds a note
      // pointing to this object.
      if (Notify* clear = watcher->removeNotify(this, Notify::ClearNotify))
        freeNotify(clear);
      watcher->onDeleteNotify(this);
    } else if (note->type == Notify::ObjectRef) {
      *static_cast<SimObject**>(note->ptr) = nullptr;
    }
    freeNotify(note);
  }
}

// ---- Fields by name -------------------------------------------------------------------------------

SimFieldDictionary* SimObject::fieldDictionary() {
  // Created on first write, so code that only reads must allow for a null mFieldDictionary.
  if (!mFieldDictionary)
    mFieldDictionary = new SimFieldDictionary;
  return mFieldDictionary;
}

const char* SimObject::getDataField(StringTableEntry slotName, const char* array) {
  if (!slotName)
    return kEmpty;
  if (array && !*array)
    array = nullptr;
  if (mFlags & ModStaticFields) {
    const S32 index = array ? dAtoi(array) : -1;
    if (const AbstractClassRep::Field* fld = findField(slotName)) {
      // A negative type marks an entry without a value, such as a group marker. It reads as empty
      // and does not fall through to a dynamic field of that name.
      if (fld->type < 0)
        return kEmpty;
      // With one element, no subscript reads element 0. With four, "2" reads element 2, while "4"
      // or no subscript gives the empty string.
      S32 element = -1;
      if (index == -1 && fld->elementCount == 1)
        element = 0;
      else if (index >= 0 && index < fld->elementCount)
        element = index;
      if (element < 0)
        return kEmpty;
      const char* text = Con::getData(fld->type, reinterpret_cast<char*>(this) + fld->offset,
                                      element, fld->table, fld->flag);
      const char* result = fld->getDataFn ? fld->getDataFn(this, text) : text;
      return result ? result : kEmpty;
    }
  }
  if (mFlags & ModDynamicFields) {
    if (!mFieldDictionary)
      return kEmpty;
    // Reading only looks the joined name up, so asking for unknown fields does not grow the string
    // table.
    StringTableEntry name = array ? joinSlot(slotName, array, false) : slotName;
    const char* value = name ? mFieldDictionary->getFieldValue(name) : nullptr;
    return value ? value : kEmpty;
  }
  return kEmpty;
}

void SimObject::setDataField(StringTableEntry slotName, const char* array, const char* value) {
  if (!slotName)
    return;
  if (!value)
    value = kEmpty;
  if (array && !*array)
    array = nullptr;
  if (mFlags & ModStaticFields) {
    // A declared field hides a dynamic one of the same name; only with ModStaticFields off does
    // the name go to the dictionary.
    if (const AbstractClassRep::Field* fld = findField(slotName)) {
      if (fld->type < 0)
        return;
      // Here a missing subscript means element 0, even for an array, where getDataField would
      // return the empty string.
      const S32 index = array ? dAtoi(array) : 0;
      void* data = reinterpret_cast<char*>(this) + fld->offset;
      if (index >= 0 && index < fld->elementCount && fld->elementCount >= 1) {
        // The prepared text reaches the set hook cut to the 2,048-byte buffer.
        char prepared[PrepBufferSize];
        prepared[0] = 0;
        ConsoleBaseType* cbt = ConsoleBaseType::getType(fld->type);
        const char* prep = cbt ? cbt->prepData(value, prepared, sizeof(prepared)) : value;
        char copy[PrepBufferSize];
        dMemset(copy, 0, sizeof(copy));
        dStrncpy(copy, prep ? prep : kEmpty, sizeof(copy) - 1);
        // The hook sees the prepared copy, but setData receives the original value. A hook that
        // returns false suppresses the normal store.
        if (!fld->setDataFn || fld->setDataFn(this, copy))
          Con::setData(fld->type, data, index, 1, &value, fld->table);
      }
      // The validator and onStaticModified run even when the index was out of range or the hook
      // suppressed the store.
      if (fld->validator)
        fld->validator->validateType(this, data);
      onStaticModified(slotName);
      return;
    }
  }
  if (mFlags & ModDynamicFields) {
    StringTableEntry name = array ? joinSlot(slotName, array, true) : slotName;
    if (name)
      fieldDictionary()->setFieldValue(name, value);
  }
}

void SimObject::assignFieldsFrom(SimObject* parent) {
  if (!parent || parent == this)
    return;
  // Static fields are copied only between objects of exactly the same class, since the offsets
  // come from this class's list. Dynamic fields are copied either way.
  if (getClassRep() == parent->getClassRep()) {
    const AbstractClassRep::FieldList& list = getFieldList();
    for (U32 i = 0; i < list.size(); i++) {
      const AbstractClassRep::Field& f = list[i];
      if (f.type < 0)
        continue;
      for (S32 j = 0; j < f.elementCount; j++) {
        // Values travel as text straight through getData and setData, so field hooks, validators
        // and onStaticModified are not involved.
        const char* text = Con::getData(f.type, reinterpret_cast<char*>(parent) + f.offset, j,
                                        f.table, f.flag);
        if (text)
          Con::setData(f.type, reinterpret_cast<char*>(this) + f.offset, j, 1, &text, f.table);
      }
    }
  }
  if (parent->mFieldDictionary)
    fieldDictionary()->assignFrom(parent->mFieldDictionary);
}

// ---- Queries --------------------------------------------------------------------------------------

bool SimObject::isMethod(const char* methodName) {
  if (!methodName || !*methodName || !mNameSpace)
    return false;
  // A name missing from the string table cannot belong to a method, so lookup settles it without
  // interning the text.
  StringTableEntry name = StringTable->lookup(methodName);
  return name && mNameSpace->lookup(name) != nullptr;
}

const char* SimObject::tabComplete(const char* prevText, S32 baseLen, bool forward) {
  return mNameSpace ? mNameSpace->tabComplete(prevText, baseLen, forward) : nullptr;
}

bool SimObject::isChildOfGroup(SimGroup* group) {
  if (!group)
    return false;
  // A group counts as its own child; otherwise the chain of enclosing groups is climbed to the
  // top.
  if (static_cast<SimObject*>(group) == this)
    return true;
  for (SimGroup* walk = mGroup; walk; walk = walk->getGroup())
    if (walk == group)
      return true;
  return false;
}

namespace {

bool changeSet(SimObject* self, SimObject* found, bool add) {
  if (!self->isProperlyAdded())
    return false;
  // A failed lookup arrives as null, which the cast passes on, so it gives false just like an
  // object that is not a set.
  SimSet* set = dynamic_cast<SimSet*>(found);
  if (!set)
    return false;
  if (add)
    set->addObject(self);
  else
    set->removeObject(self);
  return true;
}

}  // namespace

bool SimObject::addToSet(U32 setId) { return changeSet(this, Sim::findObject(setId), true); }
bool SimObject::addToSet(const char* setName) {
  return changeSet(this, Sim::findObject(setName), true);
}
bool SimObject::removeFromSet(U32 setId) { return changeSet(this, Sim::findObject(setId), false); }
bool SimObject::removeFromSet(const char* setName) {
  return changeSet(this, Sim::findObject(setName), false);
}

namespace {

bool readFlagField(SimFieldDictionary* dict, const char* name) {
  if (!dict)
    return false;
  // The dictionary is read directly, whatever the field flags say, whereas the setters go through
  // setDataField and obey them.
  const char* value = dict->getFieldValue(StringTable->insert(name));
  return value && dAtob(value);
}

}  // namespace

bool SimObject::isLocked() { return readFlagField(mFieldDictionary, "locked"); }
void SimObject::setLocked(bool b) {
  setDataField(StringTable->insert("locked"), nullptr, b ? "true" : "false");
}
bool SimObject::isHidden() { return readFlagField(mFieldDictionary, "hidden"); }
void SimObject::setHidden(bool b) {
  setDataField(StringTable->insert("hidden"), nullptr, b ? "true" : "false");
}

void SimObject::dumpObjects() {
  // Does nothing before Sim::init or after Sim::shutdown, when there is no id dictionary.
  if (Sim::gIdDictionary)
    Sim::gIdDictionary->dumpObjects();
}
