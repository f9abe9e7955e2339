// The dictionaries that find sim objects by name and by id.
//
// Chains run through links kept in the objects themselves, so inserting and removing allocates
// nothing (only a table that grows allocates).
//   SimNameDictionary        one per group, its members by name (`SimObject::nextNameObject`).
//                            Until the group is first searched by name its named members are
//                            only listed, newest first (linked both ways, with
//                            `prevNameObject`), so a group that is never searched by name (the
//                            root group holding a level's objects) keeps no table: a table bucket
//                            per member would be one more cache miss per new object once there
//                            are many. The first find makes the 29-bucket table from the list.
//   SimManagerNameDictionary the global one of all registered named objects
//                            (`nextManagerNameObject`). It has no table of its own: the head of a
//                            name's chain is the object cell of the name's string-table node, read
//                            beside the node that interning the name has just read. One instance
//                            at a time (Sim::init makes it); destroyed with objects still in it,
//                            it clears every object cell.
//   SimIdDictionary          all registered objects by id. Ids come from a counter, so the
//                            table is an array indexed by the id itself (a power of two long,
//                            in pages, so growing moves no slot and reads no object); an id beyond
//                            it that would more than double it for the objects held (the root
//                            group's, or one a script set) goes to a small open-addressed side
//                            table instead. A slot holds the newest object of its id, and older
//                            ones of the same id hang behind it (`nextIdObject`), so find gives
//                            the newest. The dump keeps the order of the chained table this
//                            replaced, which is documented: a nominal bucket count of 4,096 at
//                            first, doubled when there are more than two objects per bucket;
//                            buckets (id modulo the count) from 0, each newest first (by
//                            `idOrder`, the order of insertion): the order of 4,096 buckets
//                            until 8,192 objects are registered.
// Names are interned, so a group table's bucket is the pointer hash modulo the table size and
// names compare by pointer. A group table grows to 2n+1 buckets (29, 59, 119, ...) when it holds
// more objects than buckets, and never shrinks. Objects are pushed at the head of their chain (and
// of a group's list), so with two objects of one name the newer is found. An object leaving a name
// dictionary gets the all-ones value in its link. Each dictionary has its own (recursive) mutex.
#ifndef KALVO_CONSOLE_SIMDICTIONARY_H
#define KALVO_CONSOLE_SIMDICTIONARY_H

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class SimObject;

class SimNameDictionary {
public:
  enum { DefaultTableSize = 29 };

  SimNameDictionary();
  ~SimNameDictionary();
  SimNameDictionary(const SimNameDictionary&) = delete;
  SimNameDictionary& operator=(const SimNameDictionary&) = delete;

  // Unnamed objects are ignored. remove takes an object that is in this dictionary (the group's
  // member), or one in no name dictionary.
  void insert(SimObject* obj);
  void remove(SimObject* obj);
  SimObject* find(StringTableEntry name);

  // 0 until the first find.
  U32 getTableSize() const { return hashTableSize; }
  U32 getEntryCount() const { return hashEntryCount; }

private:
  // Moves the listed members into a new table.
  void makeTable();
  // Pushes obj at the head of its chain.
  static void pushName(SimObject** table, U32 size, SimObject* obj);
  // Pushes a chain (linked through nextNameObject, newest first) into table so that the objects
  // of each new chain keep their order.
  static void pushChain(SimObject* chain, SimObject** table, U32 size);

  SimObject** hashTable = nullptr;
  U32 hashTableSize = 0;
  U32 hashEntryCount = 0;
  SimObject* listHead = nullptr;  // the members, newest first, while there is no table
  void* mutex;
};

class SimManagerNameDictionary {
public:
  SimManagerNameDictionary();
  ~SimManagerNameDictionary();
  SimManagerNameDictionary(const SimManagerNameDictionary&) = delete;
  SimManagerNameDictionary& operator=(const SimManagerNameDictionary&) = delete;

  // Unnamed objects are ignored.
  void insert(SimObject* obj);
  void remove(SimObject* obj);
  // name: an interned pointer or null.
  SimObject* find(StringTableEntry name);

  U32 getEntryCount() const { return entryCount; }

private:
  U32 entryCount = 0;
  void* mutex;
};

class SimIdDictionary {
public:
  enum { DefaultTableSize = 4096 };

  SimIdDictionary();
  ~SimIdDictionary();
  SimIdDictionary(const SimIdDictionary&) = delete;
  SimIdDictionary& operator=(const SimIdDictionary&) = delete;

  void insert(SimObject* obj);
  void remove(SimObject* obj);
  SimObject* find(U32 id);

  // The console's object dump: every object, bucket by bucket, one line each.
  void dumpObjects();

  // Appends every object held, in no particular order.
  void collectObjects(Vector<SimObject*>& out);
  U32 getEntryCount() const { return entryCount; }

  // The nominal bucket count that orders the dump.
  U32 getTableSize() const { return tableSize; }

private:
  // A side-table slot: obj null when free.
  struct Spill {
    U32 id;
    SimObject* obj;
  };

  // The slot that holds id's newest object (null inside it when there is none), or null when id
  // is beyond the array and absent from the side table.
  SimObject** slotOf(U32 id);
  // The slot for id, made when absent: the array grown to cover it when that keeps the array
  // within twice the objects held, else a side-table slot.
  SimObject** makeSlot(U32 id);
  // The array's reach doubled (or more) to size, side-table ids below it moved in.
  void growDense(U32 size);
  // A free side-table slot for id (the table grown first when half full).
  Spill* spillSlot(U32 id);
  void spillErase(Spill* slot);
  void spillRehash(U32 size);

  // The array, in pages of PageSize slots made on first use (so it grows without moving a slot):
  // the object of id i at pages[i / PageSize][i % PageSize], for ids below denseSize.
  enum { PageShift = 12, PageSize = 1 << PageShift };
  SimObject*** pages = nullptr;
  U32 denseSize = 0;  // 0 or a power of two, at least PageSize
  // The slot of id (below denseSize), its page made when absent.
  SimObject** denseSlot(U32 id);
  Spill* spill = nullptr;       // open addressing, linear probing; no tombstones
  U32 spillSize = 0;            // 0 or a power of two
  U32 spillCount = 0;
  U64 nextOrder = 0;
  U32 tableSize = DefaultTableSize;  // nominal, a power of two
  U32 entryCount = 0;
  void* mutex;
};

#endif
