// Sets and groups of sim objects.
//
// `SimSet`: an ordered list of objects it does not own. Each add makes a delete-notification pair
// with the member, so a deleted member leaves every set it is in. `SimGroup`: a set that owns its
// members. An object is in at most one group (joining another leaves the old one), its name is in
// the group's name dictionary while it is a member, and membership carries no notification pair
// (unregistering an object always takes it out of its group). Unregistering a group unregisters
// its members, highest id first; destroying it destroys them, highest id first.
//
// Every member-list operation runs under the set's recursive mutex (operations call each other
// while holding it). Member objects themselves are not locked.
//
// Iterators walk depth first: a set is yielded before its members (`SimSetIterator` descends into
// every set, `SimGroupIterator` into groups only).
#ifndef KALVO_CONSOLE_SIMSET_H
#define KALVO_CONSOLE_SIMSET_H

#include "console/simBase.h"

// The member list of a set: the members in their order, with O(1) removal that keeps that order.
//
// Storage: a slot array. A removed member's slot becomes null (a hole) instead of the rest moving
// down; removing the first or last member moves the live range's ends instead (`mHead` counts the
// null slots before the first member, trailing nulls are dropped at once). So the live members are
// the non-null slots from `mHead` on, in order, and `size()` is their count. Any read by position
// first closes the holes (`settle`, O(slots), amortised over the removals that made them) so that
// member i is slot mHead + i; the slots are closed up as well once dead slots outnumber the live.
// A group's list is indexed: each member (mGroup == the owner) keeps its slot in mGroupIndex, so
// finding it is O(1) (the slot is checked before it is trusted; a stale one falls back to a scan).
// Entries put into a group's list by the plain set operations (pushObject on a group) may repeat a
// member, so once there is one the list finds entries by the first-occurrence scan alone until it
// is empty again. A plain set never lists an object twice and scans from both ends.
class SimObjectList {
public:
  typedef SimObject** iterator;

  // The group whose members carry their slot (null for a plain set).
  void setOwner(SimGroup* owner) { mOwner = owner; }

  U32 size() const { return mSlots.size() - mHead - mHoles; }
  bool empty() const { return size() == 0; }
  bool hasHoles() const { return mHoles != 0; }
  // Member i (i < size()).
  SimObject* operator[](U32 i) const {
    settle();
    return mSlots[mHead + i];
  }
  SimObject* last() const { return mSlots.last(); }
  iterator begin() const {
    settle();
    return mSlots.address() + mHead;
  }
  iterator end() const { return begin() + size(); }

  // Append unless present.
  void pushBack(SimObject* obj);
  // Append, or move to the end when present.
  void pushBackForce(SimObject* obj);
  // Append without the presence check (the caller knows obj is not listed), the storage doubling
  // when full (a million members would otherwise move the whole list a few hundred times).
  void append(SimObject* obj);
  // Insert at index 0 unless present.
  void pushFront(SimObject* obj);
  // Take out the first occurrence, keeping the order of the rest.
  void remove(SimObject* obj);
  void removeStable(SimObject* obj) { remove(obj); }
  void pop_back();
  // Take out member i / put obj before member i (i <= size()); the members after it move.
  void erase(U32 i);
  void insert(U32 i, SimObject* obj);
  // Ascending by id; any order by a qsort comparison of two SimObject* const*.
  void sortId();
  void sort(S32 (*compare)(const void*, const void*));
  // Index of obj, or -1.
  S32 indexOf(SimObject* obj) const;
  bool contains(SimObject* obj) const { return slotOf(obj) >= 0; }
  // Empty, storage freed.
  void clear();

  // Close the holes (member i becomes slot mHead + i); logically const.
  void settle() const {
    if (mHoles)
      const_cast<SimObjectList*>(this)->closeUp();
  }

private:
  void closeUp();
  // Slot of obj's first occurrence, or -1; never settles.
  S32 slotOf(SimObject* obj) const;
  void removeSlot(U32 slot);
  void pushSlot(SimObject* obj);
  // Store the slot of every group member in slots [from, end).
  void renumber(U32 from);

  Vector<SimObject*> mSlots;
  U32 mHead = 0;
  U32 mHoles = 0;  // null slots at or after mHead
  SimGroup* mOwner = nullptr;
  bool mForeign = false;  // a group's list holds entries added by the plain set operations
};

class SimSet : public SimObject {
  typedef SimObject Parent;

public:
  typedef SimObjectList::iterator iterator;

  SimSet();
  DECLARE_CONOBJECT(SimSet);
  ~SimSet() override;

  // ---- Virtual operations added by sets ---------------------------------------------------------
  virtual bool reOrder(SimObject* obj, SimObject* target = nullptr);
  virtual void addObject(SimObject* obj);
  virtual void removeObject(SimObject* obj);
  virtual void pushObject(SimObject* obj);
  virtual void popObject();

  void onRemove() override;
  void onDeleteNotify(SimObject* object) override;
  SimObject* findObject(const char* name) override;
  // Header, fields, then the members one level deeper (simPersist.cpp).
  void write(Stream& stream, U32 tabStop, U32 flags = 0) override;

  void bringObjectToFront(SimObject* obj);
  void pushObjectToBack(SimObject* obj);

  // Readers by position close the list's holes first, under the lock (see SimObjectList).
  U32 size() const { return objectList.size(); }
  bool empty() const { return objectList.empty(); }
  SimObject* operator[](U32 index) const {
    settle();
    return objectList[index];
  }
  SimObject* at(U32 index) const { return index < size() ? (*this)[index] : nullptr; }
  SimObject* front() const { return empty() ? nullptr : (*this)[0]; }
  iterator begin() {
    settle();
    return objectList.begin();
  }
  iterator end() { return begin() + size(); }
  static iterator find(iterator first, iterator last, SimObject* obj);
  bool isMember(SimObject* obj);

  void lock();
  void unlock();

protected:
  void settle() const {
    if (objectList.hasHoles())
      settleLocked();
  }
  void settleLocked() const;

  SimObjectList objectList;
  void* mMutex;
};

class SimGroup : public SimSet {
  typedef SimSet Parent;

public:
  SimGroup() { objectList.setOwner(this); }
  DECLARE_CONOBJECT(SimGroup);
  ~SimGroup() override;

  bool processArguments(S32 argc, const char** argv) override { return true; }
  void onRemove() override;
  SimObject* findObject(const char* name) override;
  void addObject(SimObject* obj) override;
  void removeObject(SimObject* obj) override;
  void onDeleteNotify(SimObject* object) override;

  void addObject(SimObject* obj, const char* name);
  // Depth first over the members in list order; searchChildren descends into member groups.
  SimObject* findObjectByInternalName(StringTableEntry internalName, bool searchChildren = false);

  SimNameDictionary& getNameDictionary() { return nameDictionary; }

private:
  friend class SimObject;
  SimNameDictionary nameDictionary;
};

class SimSetIterator {
public:
  explicit SimSetIterator(SimSet* set);
  SimObject* operator++();
  SimObject* operator*() const;

protected:
  struct Entry {
    SimSet* set;
    U32 index;
  };
  // Advances to the next object; descend selects whether obj's own members come next.
  SimObject* advance(bool groupsOnly);
  Vector<Entry> stack;
};

class SimGroupIterator : public SimSetIterator {
public:
  explicit SimGroupIterator(SimGroup* group) : SimSetIterator(group) {}
  SimObject* operator++() { return advance(true); }
};

#endif
