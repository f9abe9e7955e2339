// Sets, groups and their iterators (see simSet.h).
#include "console/simSet.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

// ---- SimObjectList --------------------------------------------------------------------------------

S32 SimObjectList::indexOf(SimObject* obj) const {
  for (U32 i = 0; i < size(); i++)
    if ((*this)[i] == obj)
      return S32(i);
  return -1;
}

void SimObjectList::pushBack(SimObject* obj) {
  if (indexOf(obj) < 0)
    push_back(obj);
}

void SimObjectList::pushBackForce(SimObject* obj) {
  const S32 i = indexOf(obj);
  if (i >= 0)
    erase(U32(i));
  push_back(obj);
}

void SimObjectList::append(SimObject* obj) {
  if (size() == capacity())
    reserve(capacity() < 16 ? 16 : 2 * capacity());
  push_back(obj);
}

void SimObjectList::pushFront(SimObject* obj) {
  if (indexOf(obj) < 0)
    push_front(obj);
}

void SimObjectList::remove(SimObject* obj) {
  const S32 i = indexOf(obj);
  if (i >= 0)
    erase(U32(i));
}

namespace {

// Ids are unsigned (the root group is all ones), so they are compared rather than subtracted.
S32 compareId(const void* a, const void* b) {
  const U32 ia = (*static_cast<SimObject* const*>(a))->getId();
  const U32 ib = (*static_cast<SimObject* const*>(b))->getId();
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

}  // namespace

void SimObjectList::sortId() {
  if (size() > 1)
    dQsort(address(), size(), sizeof(SimObject*), compareId);
}

// ---- SimSet ---------------------------------------------------------------------------------------

SimSet::SimSet() : mMutex(Mutex::createMutex(__FILE__, __LINE__)) {}

SimSet::~SimSet() {
  lock();
  unlock();
  // Watches of members still listed (a set destroyed without being unregistered) are cleared by
  // the SimObject destructor.
  Mutex::destroyMutex(mMutex);
  mMutex = nullptr;
  objectList.resize(0);
}

void SimSet::lock() { Mutex::lockMutex(mMutex); }
void SimSet::unlock() { Mutex::unlockMutex(mMutex); }

bool SimSet::isMember(SimObject* obj) {
  lock();
  const bool member = objectList.indexOf(obj) >= 0;
  unlock();
  return member;
}

SimSet::iterator SimSet::find(iterator first, iterator last, SimObject* obj) {
  for (; first != last; ++first)
    if (*first == obj)
      return first;
  return last;
}

void SimSet::addObject(SimObject* obj) {
  if (!obj)
    return;
  lock();
  objectList.pushBack(obj);
  deleteNotify(obj);
  unlock();
}

void SimSet::removeObject(SimObject* obj) {
  if (!obj)
    return;
  lock();
  objectList.remove(obj);
  clearNotify(obj);
  unlock();
}

void SimSet::pushObject(SimObject* obj) {
  if (!obj)
    return;
  lock();
  objectList.pushBackForce(obj);
  deleteNotify(obj);
  unlock();
}

void SimSet::popObject() {
  lock();
  if (!objectList.empty()) {
    SimObject* last = objectList.last();
    objectList.pop_back();
    clearNotify(last);
  }
  unlock();
}

bool SimSet::reOrder(SimObject* obj, SimObject* target) {
  MutexHandle guard;
  guard.lock(mMutex);
  const S32 from = objectList.indexOf(obj);
  if (from < 0)
    return false;
  if (obj == target)
    return true;
  if (!target) {
    if (U32(from) + 1 != objectList.size()) {
      objectList.erase(U32(from));
      objectList.push_back(obj);
    }
    return true;
  }
  if (objectList.indexOf(target) < 0)
    return false;
  objectList.erase(U32(from));
  const S32 to = objectList.indexOf(target);
  objectList.insert(U32(to));
  objectList[U32(to)] = obj;
  return true;
}

void SimSet::bringObjectToFront(SimObject* obj) {
  SimObject* first = front();
  if (first)
    reOrder(obj, first);
}

void SimSet::pushObjectToBack(SimObject* obj) { reOrder(obj, nullptr); }

void SimSet::onDeleteNotify(SimObject* object) {
  removeObject(object);
  Parent::onDeleteNotify(object);
}

void SimSet::onRemove() {
  lock();
  objectList.sortId();
  for (U32 i = objectList.size(); i-- > 0;)
    clearNotify(objectList[i]);
  unlock();
  Parent::onRemove();
}

namespace {

// The first path component as an interned name (never inserted), and the rest after a "/".
StringTableEntry splitPath(const char* path, const char** rest) {
  const char* slash = dStrchr(path, '/');
  *rest = slash ? slash + 1 : nullptr;
  if (!slash)
    return StringTable->lookup(path);
  return StringTable->lookupn(path, S32(slash - path));
}

}  // namespace

SimObject* SimSet::findObject(const char* path) {
  if (!path)
    return nullptr;
  const char* rest = nullptr;
  StringTableEntry name = splitPath(path, &rest);
  if (!name)
    return nullptr;
  SimObject* found = nullptr;
  lock();
  for (U32 i = 0; i < objectList.size(); i++)
    if (objectList[i]->getName() == name) {
      found = objectList[i];
      break;
    }
  unlock();
  if (!found || !rest)
    return found;
  return found->findObject(rest);
}

// ---- SimGroup -------------------------------------------------------------------------------------

SimGroup::~SimGroup() {
  lock();
  // Only members are in the dictionary (a set operation may have listed another object).
  for (U32 i = 0; i < objectList.size(); i++)
    if (objectList[i]->mGroup == this)
      nameDictionary.remove(objectList[i]);
  objectList.sortId();
  // A member still registered (this group was destroyed without being unregistered) is
  // unregistered here first, so that it leaves the dictionaries and its watchers are told.
  while (!objectList.empty()) {
    SimObject* member = objectList.last();
    objectList.pop_back();
    member->mGroup = nullptr;
    if (member->isProperlyAdded())
      member->unregisterObject();
    delete member;
  }
  unlock();
}

void SimGroup::addObject(SimObject* obj) {
  if (!obj)
    return;
  lock();
  if (obj == this) {
    Con::errorf("SimGroup::addObject - (%d) can't add self!", S32(getId()));
    unlock();
    return;
  }
  if (obj->mGroup != this) {
    if (obj->mGroup)
      obj->mGroup->removeObject(obj);
    nameDictionary.insert(obj);
    obj->mGroup = this;
    objectList.append(obj);
    obj->onGroupAdd();
  }
  unlock();
}

void SimGroup::addObject(SimObject* obj, const char* name) {
  addObject(obj);
  if (obj)
    obj->assignName(name);
}

void SimGroup::removeObject(SimObject* obj) {
  if (!obj)
    return;
  lock();
  if (obj->mGroup == this) {
    obj->onGroupRemove();
    nameDictionary.remove(obj);
    objectList.remove(obj);
    obj->mGroup = nullptr;
  }
  unlock();
}

void SimGroup::onRemove() {
  lock();
  objectList.sortId();
  // A member's unregistration may change the list (its own onRemove or watchers), so the index is
  // checked against the size on every step.
  for (U32 i = objectList.size(); i-- > 0;) {
    if (i >= objectList.size())
      continue;
    SimObject* member = objectList[i];
    member->onGroupRemove();
    member->mGroup = nullptr;
    member->unregisterObject();
    member->mGroup = this;
  }
  unlock();
  SimObject::onRemove();
}

SimObject* SimGroup::findObject(const char* path) {
  if (!path)
    return nullptr;
  const char* rest = nullptr;
  StringTableEntry name = splitPath(path, &rest);
  if (!name)
    return nullptr;
  SimObject* found = nameDictionary.find(name);
  if (!found || !rest)
    return found;
  return found->findObject(rest);
}

SimObject* SimGroup::findObjectByInternalName(StringTableEntry internalName, bool searchChildren) {
  if (!internalName)
    return nullptr;
  MutexHandle guard;
  guard.lock(mMutex);
  for (U32 i = 0; i < objectList.size(); i++) {
    SimObject* member = objectList[i];
    if (member->getInternalName() == internalName)
      return member;
    if (searchChildren)
      if (SimGroup* child = dynamic_cast<SimGroup*>(member))
        if (SimObject* found = child->findObjectByInternalName(internalName, true))
          return found;
  }
  return nullptr;
}

// ---- Iterators ------------------------------------------------------------------------------------

SimSetIterator::SimSetIterator(SimSet* set) {
  if (set && !set->empty())
    stack.push_back({set, 0});
}

SimObject* SimSetIterator::operator*() const {
  if (stack.empty())
    return nullptr;
  const Entry& top = stack.last();
  return top.index < top.set->size() ? (*top.set)[top.index] : nullptr;
}

SimObject* SimSetIterator::operator++() { return advance(false); }

SimObject* SimSetIterator::advance(bool groupsOnly) {
  if (stack.empty())
    return nullptr;
  SimObject* current = **this;
  SimSet* inner = groupsOnly ? dynamic_cast<SimGroup*>(current) : dynamic_cast<SimSet*>(current);
  if (inner && !inner->empty()) {
    stack.push_back({inner, 0});
    return **this;
  }
  while (!stack.empty()) {
    Entry& top = stack.last();
    top.index++;
    if (top.index < top.set->size())
      return **this;
    stack.pop_back();
  }
  return nullptr;
}
