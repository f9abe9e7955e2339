// The dictionaries that find sim objects by name and by id.
//
// Chains run through links kept in the objects themselves, so inserting and removing allocates
// nothing (only a table that grows allocates). The two name dictionaries are one template
// (SimNameDictionaryT) over the link they use:
//   SimNameDictionary        one per group, its members by name (`SimObject::nextNameObject`);
//                            the 29-bucket table is made on the first insert.
//   SimManagerNameDictionary the global one of all registered named objects
//                            (`nextManagerNameObject`); its 29 buckets exist from construction.
//   SimIdDictionary          all registered objects by id (`nextIdObject`): the bucket of an id
//                            is the id modulo the table size, 4,096 at first; the table doubles
//                            when it holds more than two objects per bucket (a million objects
//                            would otherwise walk chains of 250), each chain split in order.
//                            The object dump walks the buckets from 0 and each chain from its
//                            head: the order of 4,096 buckets until 8,192 objects are registered.
// Names are interned, so a name bucket is the pointer hash modulo the table size and names compare
// by pointer. A name table grows to 2n+1 buckets (29, 59, 119, ...) when it holds more objects than
// buckets, and never shrinks. Objects are pushed at the head of their chain, so with two objects
// of one name the newer is found. An object leaving a name dictionary gets the all-ones value in
// its link. Each dictionary has its own (recursive) mutex.
#ifndef KALVO_CONSOLE_SIMDICTIONARY_H
#define KALVO_CONSOLE_SIMDICTIONARY_H

#include "core/stringTable.h"
#include "platform/types.h"

class SimObject;

// Which link of SimObject a name dictionary chains through.
enum class SimNameChain { Group, Manager };

// Both name dictionaries: one template, differing only in the link and in when the table is made.
template <SimNameChain Chain> class SimNameDictionaryT {
public:
  enum { DefaultTableSize = 29 };

  SimNameDictionaryT();
  ~SimNameDictionaryT();
  SimNameDictionaryT(const SimNameDictionaryT&) = delete;
  SimNameDictionaryT& operator=(const SimNameDictionaryT&) = delete;

  // Unnamed objects are ignored.
  void insert(SimObject* obj);
  void remove(SimObject* obj);
  SimObject* find(StringTableEntry name);
  // Starts loading the bucket that name's insert or find will read (no lock: a prefetch of a
  // table being replaced is harmless).
  void prefetch(StringTableEntry name) const;

  U32 getTableSize() const { return hashTableSize; }
  U32 getEntryCount() const { return hashEntryCount; }

private:
  SimObject** hashTable = nullptr;
  U32 hashTableSize = 0;
  U32 hashEntryCount = 0;
  void* mutex;
};

// Defined (and instantiated) in simDictionary.cpp.
extern template class SimNameDictionaryT<SimNameChain::Group>;
extern template class SimNameDictionaryT<SimNameChain::Manager>;
typedef SimNameDictionaryT<SimNameChain::Group> SimNameDictionary;
typedef SimNameDictionaryT<SimNameChain::Manager> SimManagerNameDictionary;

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
