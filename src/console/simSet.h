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

class SimObjectList : public VectorPtr<SimObject*> {
public:
  // Append unless present.
  void pushBack(SimObject* obj);
  // Append, or move to the end when present.
  void pushBackForce(SimObject* obj);
  // Append without the presence check, the storage doubling when full (a list grows 16 elements
  // at a time, and a group of a million members would otherwise move its whole list to a new
  // block a few hundred times).
  void append(SimObject* obj);
  // Insert at index 0 unless present.
  void pushFront(SimObject* obj);
  // Erase the first occurrence, keeping the order of the rest.
  void remove(SimObject* obj);
  void removeStable(SimObject* obj) { remove(obj); }
  // Ascending by id.
  void sortId();
  // Index of obj, or -1.
  S32 indexOf(SimObject* obj) const;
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

  U32 size() const { return objectList.size(); }
  bool empty() const { return objectList.empty(); }
  SimObject* operator[](U32 index) const { return objectList[index]; }
  SimObject* at(U32 index) const { return index < objectList.size() ? objectList[index] : nullptr; }
  SimObject* front() const { return objectList.empty() ? nullptr : objectList[0]; }
  iterator begin() { return objectList.begin(); }
  iterator end() { return objectList.end(); }
  static iterator find(iterator first, iterator last, SimObject* obj);
  bool isMember(SimObject* obj);

  void lock();
  void unlock();

protected:
  SimObjectList objectList;
  void* mMutex;
};

class SimGroup : public SimSet {
  typedef SimSet Parent;

public:
  SimGroup() = default;
  DECLARE_CONOBJECT(SimGroup);
  ~SimGroup() override;

  bool processArguments(S32 argc, const char** argv) override { return true; }
  void onRemove() override;
  SimObject* findObject(const char* name) override;
  void addObject(SimObject* obj) override;
  void removeObject(SimObject* obj) override;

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
