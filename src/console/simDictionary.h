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
//   SimIdDictionary          all registered objects by id (`nextIdObject`): the bucket of an id
//                            is the id modulo the table size, 4,096 at first; the table doubles
//                            when it holds more than two objects per bucket (a million objects
//                            would otherwise walk chains of 250), each chain split in order.
//                            The object dump walks the buckets from 0 and each chain from its
//                            head: the order of 4,096 buckets until 8,192 objects are registered.
// Names are interned, so a group table's bucket is the pointer hash modulo the table size and
// names compare by pointer. A group table grows to 2n+1 buckets (29, 59, 119, ...) when it holds
// more objects than buckets, and never shrinks. Objects are pushed at the head of their chain (and
// of a group's list), so with two objects of one name the newer is found. An object leaving a name
// dictionary gets the all-ones value in its link. Each dictionary has its own (recursive) mutex.
#ifndef KALVO_CONSOLE_SIMDICTIONARY_H
#define KALVO_CONSOLE_SIMDICTIONARY_H

#include "core/stringTable.h"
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

  U32 getTableSize() const { return tableSize; }

private:
  // Doubles the table, splitting each chain in order.
  void grow();

  SimObject** table;
  U32 tableSize = DefaultTableSize;  // a power of two
  U32 entryCount = 0;
  void* mutex;
};

#endif
