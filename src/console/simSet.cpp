// Sets, groups and their iterators (see simSet.h).
#include "console/simSet.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

// ---- SimObjectList --------------------------------------------------------------------------------

S32 SimObjectList::slotOf(SimObject* obj) const {
  const U32 end = mSlots.size();
  if (!obj || mHead == end)
    return -1;
  if (mOwner && !mForeign && obj->mGroup == mOwner) {
    const U32 slot = obj->mGroupIndex;
    if (slot >= mHead && slot < end && mSlots[slot] == obj)
      return S32(slot);
  }
  if (mOwner) {
    // A group's list may repeat an entry (see simSet.h): the first occurrence is the one.
    for (U32 i = mHead; i < end; i++)
      if (mSlots[i] == obj)
        return S32(i);
    return -1;
  }
  // No repeats in a plain set: meet in the middle, so both ends are found at once.
  for (U32 lo = mHead, hi = end; lo < hi;) {
    if (mSlots[lo] == obj)
      return S32(lo);
    if (mSlots[--hi] == obj)
      return S32(hi);
    lo++;
  }
  return -1;
}

S32 SimObjectList::indexOf(SimObject* obj) const {
  settle();
  const S32 slot = slotOf(obj);
  return slot < 0 ? -1 : slot - S32(mHead);
}

void SimObjectList::renumber(U32 from) {
  if (!mOwner)
    return;
  for (U32 i = from; i < mSlots.size(); i++)
    if (SimObject* obj = mSlots[i]; obj && obj->mGroup == mOwner)
      obj->mGroupIndex = i;
}

void SimObjectList::closeUp() {
  U32 out = 0;
  for (U32 i = mHead; i < mSlots.size(); i++)
    if (mSlots[i])
      mSlots[out++] = mSlots[i];
  mSlots.setSize(out);
  mHead = 0;
  mHoles = 0;
  renumber(0);
}

void SimObjectList::pushSlot(SimObject* obj) {
  if (mSlots.size() == mSlots.capacity())
    mSlots.reserve(mSlots.capacity() < 16 ? 16 : 2 * mSlots.capacity());
  if (mOwner && obj->mGroup == mOwner)
    obj->mGroupIndex = mSlots.size();
  mSlots.push_back(obj);
}

void SimObjectList::removeSlot(U32 slot) {
  mSlots[slot] = nullptr;
  if (slot == mHead) {
    // The first member: the live range starts later, past any holes now leading.
    for (mHead++; mHead < mSlots.size() && !mSlots[mHead]; mHead++)
      mHoles--;
  } else if (slot + 1 == mSlots.size()) {
    mSlots.pop_back();
    while (!mSlots.last()) {
      mSlots.pop_back();
      mHoles--;
    }
  } else {
    mHoles++;
  }
  if (empty()) {
    mSlots.clear();
    mHead = 0;
    mForeign = false;
  } else if (mHead + mHoles > size() && mHead + mHoles >= 16) {
    closeUp();
  }
}

void SimObjectList::pushBack(SimObject* obj) {
  if (slotOf(obj) >= 0)
    return;
  mForeign |= mOwner != nullptr;
  pushSlot(obj);
}

void SimObjectList::pushBackForce(SimObject* obj) {
  const S32 slot = slotOf(obj);
  if (slot >= 0)
    removeSlot(U32(slot));
  mForeign |= mOwner != nullptr;
  pushSlot(obj);
}

void SimObjectList::append(SimObject* obj) { pushSlot(obj); }

void SimObjectList::pushFront(SimObject* obj) {
  if (slotOf(obj) >= 0)
    return;
  mForeign |= mOwner != nullptr;
  insert(0, obj);
}

void SimObjectList::remove(SimObject* obj) {
  const S32 slot = slotOf(obj);
  if (slot >= 0)
    removeSlot(U32(slot));
}

void SimObjectList::pop_back() {
  if (!empty())
    removeSlot(mSlots.size() - 1);
}

void SimObjectList::erase(U32 i) {
  settle();
  mSlots.erase(mHead + i);
  renumber(mHead + i);
  if (empty())
    clear();
}

void SimObjectList::insert(U32 i, SimObject* obj) {
  settle();
  if (mHead > 0 && i == 0) {
    // A free slot before the first member takes it without moving the rest.
    mSlots[--mHead] = obj;
    if (mOwner && obj->mGroup == mOwner)
      obj->mGroupIndex = mHead;
    return;
  }
  mSlots.insert(mHead + i);
  mSlots[mHead + i] = obj;
  renumber(mHead + i);
}

void SimObjectList::clear() {
  mSlots.resize(0);
  mHead = 0;
  mHoles = 0;
  mForeign = false;
}

namespace {

// Ids are unsigned (the root group is all ones), so they are compared rather than subtracted.
S32 compareId(const void* a, const void* b) {
  const U32 ia = (*static_cast<SimObject* const*>(a))->getId();
  const U32 ib = (*static_cast<SimObject* const*>(b))->getId();
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

}  // namespace

void SimObjectList::sort(S32 (*compare)(const void*, const void*)) {
  if (size() < 2)
    return;
  settle();
  dQsort(mSlots.address() + mHead, size(), sizeof(SimObject*), compare);
  renumber(mHead);
}

void SimObjectList::sortId() {
  // Members are mostly added in the order they were made, and ids are unique, so a list already
  // in id order (a group of a million objects taken down at shutdown) costs one pass, not a sort.
  settle();
  for (U32 i = mHead + 1; i < mHead + size(); i++)
    if (mSlots[i - 1]->getId() > mSlots[i]->getId()) {
      sort(compareId);
      return;
    }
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
  objectList.clear();
}

void SimSet::settleLocked() const {
  Mutex::lockMutex(mMutex);
  objectList.settle();
  Mutex::unlockMutex(mMutex);
}

void SimSet::lock() { Mutex::lockMutex(mMutex); }
void SimSet::unlock() { Mutex::unlockMutex(mMutex); }

bool SimSet::isMember(SimObject* obj) {
  lock();
  const bool member = objectList.contains(obj);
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
      objectList.append(obj);
    }
    return true;
  }
  if (objectList.indexOf(target) < 0)
    return false;
  objectList.erase(U32(from));
  objectList.insert(U32(objectList.indexOf(target)), obj);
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

// An entry put in by the plain set operation (`pushObject`) is not a member, so the member
// removal that the set's notification runs ignores it; it still leaves the list with its object
// (a member is out of the group before its notifications run).
void SimGroup::onDeleteNotify(SimObject* object) {
  if (object->getGroup() != this) {
    lock();
    objectList.remove(object);
    unlock();
  }
  Parent::onDeleteNotify(object);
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
