// The name and id dictionaries of sim objects (see simDictionary.h).
#include "console/simDictionary.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

namespace {

// The value a name link holds while its object is in no name dictionary.
SimObject* const kNotLinked = reinterpret_cast<SimObject*>(~uintptr_t(0));

SimObject** newTable(U32 size) {
  SimObject** table = static_cast<SimObject**>(dMalloc(sizeof(SimObject*) * size));
  for (U32 i = 0; i < size; i++)
    table[i] = nullptr;
  return table;
}

Sim::ShapeFileHook gShapeFileHook = nullptr;

}  // namespace

void Sim::setShapeFileHook(ShapeFileHook hook) { gShapeFileHook = hook; }

// Both name dictionaries share these steps; they differ in the link member they chain through.
// The helpers take that member and run under the caller's lock.
namespace {

template <SimObject* SimObject::*Link> struct NameChain {
  static void push(SimObject** table, U32 size, SimObject* obj, StringTableEntry name) {
    SimObject*& head = table[HashPointer(name) % size];
    obj->*Link = head;
    head = obj;
  }

  static void rehash(SimObject**& table, U32& size, U32 entryCount) {
    if (entryCount <= size)
      return;
    const U32 newSize = size * 2 + 1;
    SimObject** grown = newTable(newSize);
    // Each chain is taken oldest first, so that pushing onto the new chains' heads keeps objects
    // of one name newest first (they share an old chain and a new one).
    //
    // Growing visits every object, and at a million objects they are far beyond the caches: the
    // head of the bucket kAhead steps on is prefetched, and halfway there (by then it has
    // arrived) the new bucket it goes to, so the misses overlap instead of following each other.
    constexpr U32 kAhead = 16;
    for (U32 i = 0; i < size; i++) {
      if (i + kAhead < size)
        if (SimObject* ahead = table[i + kAhead])
          __builtin_prefetch(&(ahead->*Link));
      if (i + kAhead / 2 < size)
        if (SimObject* near = table[i + kAhead / 2])
          __builtin_prefetch(&grown[HashPointer(near->getName()) % newSize], 1);
      SimObject* reversed = nullptr;
      for (SimObject* walk = table[i]; walk;) {
        SimObject* next = walk->*Link;
        walk->*Link = reversed;
        reversed = walk;
        walk = next;
      }
      while (reversed) {
        SimObject* next = reversed->*Link;
        push(grown, newSize, reversed, reversed->getName());
        reversed = next;
      }
    }
    dFree(table);
    table = grown;
    size = newSize;
  }

  static SimObject* find(SimObject** table, U32 size, StringTableEntry name) {
    if (!table || !name)
      return nullptr;
    for (SimObject* walk = table[HashPointer(name) % size]; walk; walk = walk->*Link)
      if (walk->getName() == name)
        return walk;
    return nullptr;
  }

  static bool remove(SimObject** table, U32 size, SimObject* obj) {
    if (!table)
      return false;
    SimObject** link = &table[HashPointer(obj->getName()) % size];
    while (*link) {
      if (*link == obj) {
        *link = obj->*Link;
        obj->*Link = kNotLinked;
        return true;
      }
      link = &((*link)->*Link);
    }
    return false;
  }
};

}  // namespace

// ---- The name dictionaries ----------------------------------------------------------------------

// The chain steps over the dictionary's link (named inside the members: the links are private
// to SimObject and its friends).
#define KALVO_NAME_LINKS                                                                   \
  NameChain<Chain == SimNameChain::Group ? &SimObject::nextNameObject                     \
                                         : &SimObject::nextManagerNameObject>

// A group's dictionary makes its table on the first insert (most groups hold no named member);
// the global one has its table from construction.
template <SimNameChain Chain>
SimNameDictionaryT<Chain>::SimNameDictionaryT() : mutex(Mutex::createMutex(__FILE__, __LINE__)) {
  if (Chain == SimNameChain::Manager) {
    hashTableSize = DefaultTableSize;
    hashTable = newTable(hashTableSize);
  }
}

template <SimNameChain Chain> SimNameDictionaryT<Chain>::~SimNameDictionaryT() {
  dFree(hashTable);
  Mutex::destroyMutex(mutex);
}

template <SimNameChain Chain> void SimNameDictionaryT<Chain>::insert(SimObject* obj) {
  if (!obj || !obj->getName())
    return;
  MutexHandle lock;
  lock.lock(mutex);
  typedef KALVO_NAME_LINKS Links;
  if (!hashTable) {
    hashTableSize = DefaultTableSize;
    hashTable = newTable(hashTableSize);
    hashEntryCount = 0;
  }
  Links::push(hashTable, hashTableSize, obj, obj->getName());
  hashEntryCount++;
  Links::rehash(hashTable, hashTableSize, hashEntryCount);
}

template <SimNameChain Chain> SimObject* SimNameDictionaryT<Chain>::find(StringTableEntry name) {
  MutexHandle lock;
  lock.lock(mutex);
  return KALVO_NAME_LINKS::find(hashTable, hashTableSize, name);
}

template <SimNameChain Chain>
void SimNameDictionaryT<Chain>::prefetch(StringTableEntry name) const {
  if (hashTable && name)
    __builtin_prefetch(&hashTable[HashPointer(name) % hashTableSize], 1);
}

template <SimNameChain Chain> void SimNameDictionaryT<Chain>::remove(SimObject* obj) {
  if (!obj || !obj->getName())
    return;
  MutexHandle lock;
  lock.lock(mutex);
  if (KALVO_NAME_LINKS::remove(hashTable, hashTableSize, obj))
    hashEntryCount--;
}

#undef KALVO_NAME_LINKS

template class SimNameDictionaryT<SimNameChain::Group>;
template class SimNameDictionaryT<SimNameChain::Manager>;

// ---- SimIdDictionary ----------------------------------------------------------------------------

SimIdDictionary::SimIdDictionary() : mutex(Mutex::createMutex(__FILE__, __LINE__)) {
  table = static_cast<SimObject**>(dMalloc(sizeof(SimObject*) * tableSize));
  for (U32 i = 0; i < tableSize; i++)
    table[i] = nullptr;
}

SimIdDictionary::~SimIdDictionary() {
  dFree(table);
  Mutex::destroyMutex(mutex);
}

void SimIdDictionary::grow() {
  const U32 newSize = tableSize * 2;
  SimObject** grown = static_cast<SimObject**>(dMalloc(sizeof(SimObject*) * newSize));
  // Bucket i splits into i and i + tableSize; each object goes to the tail of its new chain, so
  // both keep the order they had (newest first).
  //
  // Every object is visited, and at a million objects they are far beyond the caches. Ids are
  // consecutive, so each chain holds about two objects: the head of the bucket kAhead steps on is
  // prefetched, and halfway there (by then it has arrived) the object behind it.
  constexpr U32 kAhead = 16;
  for (U32 i = 0; i < tableSize; i++) {
    if (i + kAhead < tableSize && table[i + kAhead])
      __builtin_prefetch(&table[i + kAhead]->nextIdObject, 1);
    if (i + kAhead / 2 < tableSize && table[i + kAhead / 2])
      if (SimObject* second = table[i + kAhead / 2]->nextIdObject)
        __builtin_prefetch(&second->nextIdObject, 1);
    SimObject** tails[2] = {&grown[i], &grown[i + tableSize]};
    for (SimObject* walk = table[i]; walk; walk = walk->nextIdObject) {
      SimObject**& tail = tails[(walk->getId() & tableSize) ? 1 : 0];
      *tail = walk;
      tail = &walk->nextIdObject;
    }
    *tails[0] = nullptr;
    *tails[1] = nullptr;
  }
  dFree(table);
  table = grown;
  tableSize = newSize;
}

void SimIdDictionary::insert(SimObject* obj) {
  if (!obj)
    return;
  MutexHandle lock;
  lock.lock(mutex);
  SimObject*& head = table[obj->getId() & (tableSize - 1)];
  obj->nextIdObject = head;
  head = obj;
  if (++entryCount > 2 * tableSize)
    grow();
}

SimObject* SimIdDictionary::find(U32 id) {
  MutexHandle lock;
  lock.lock(mutex);
  for (SimObject* walk = table[id & (tableSize - 1)]; walk; walk = walk->nextIdObject)
    if (walk->getId() == id)
      return walk;
  return nullptr;
}

void SimIdDictionary::remove(SimObject* obj) {
  if (!obj)
    return;
  MutexHandle lock;
  lock.lock(mutex);
  SimObject** link = &table[obj->getId() & (tableSize - 1)];
  while (*link) {
    if (*link == obj) {
      *link = obj->nextIdObject;
      obj->nextIdObject = nullptr;
      entryCount--;
      return;
    }
    link = &(*link)->nextIdObject;
  }
}

// Unnamed objects show an empty name.
void SimIdDictionary::dumpObjects() {
  MutexHandle lock;
  lock.lock(mutex);
  Con::printf("--------------------------------------------------");
  Con::printf("  Object Dump List");
  Con::printf("--------------------------------------------------");
  AbstractClassRep* shapeBase = AbstractClassRep::findClassRep("ShapeBase");
  for (U32 i = 0; i < tableSize; i++) {
    for (SimObject* walk = table[i]; walk; walk = walk->nextIdObject) {
      const char* name = walk->getName() ? walk->getName() : "";
      AbstractClassRep* rep = walk->getClassRep();
      if (shapeBase && rep && rep->isClass(shapeBase)) {
        const char* shape = gShapeFileHook ? gShapeFileHook(walk) : nullptr;
        Con::printf("Id: %d    Name: %s    Class: %s    Shape: %s", S32(walk->getId()), name,
                    walk->getClassName(), shape ? shape : "");
      } else {
        Con::printf("Id: %d    Name: %s    Class: %s", S32(walk->getId()), name,
                    walk->getClassName());
      }
    }
  }
}
