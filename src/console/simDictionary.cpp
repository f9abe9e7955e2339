// The name and id dictionaries of sim objects (see simDictionary.h).
#include "console/simDictionary.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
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

// ---- A group's name dictionary ------------------------------------------------------------------

void SimNameDictionary::pushName(SimObject** table, U32 size, SimObject* obj) {
  SimObject*& head = table[HashPointer(obj->getName()) % size];
  obj->nextNameObject = head;
  head = obj;
}

SimNameDictionary::SimNameDictionary() : mutex(Mutex::createMutex(__FILE__, __LINE__)) {}

SimNameDictionary::~SimNameDictionary() {
  dFree(hashTable);
  Mutex::destroyMutex(mutex);
}

void SimNameDictionary::pushChain(SimObject* chain, SimObject** table, U32 size) {
  // Reversed in place, then pushed oldest first, so objects sharing a new chain keep their order.
  SimObject* reversed = nullptr;
  for (SimObject* walk = chain; walk;) {
    SimObject* next = walk->nextNameObject;
    walk->nextNameObject = reversed;
    reversed = walk;
    walk = next;
  }
  while (reversed) {
    SimObject* next = reversed->nextNameObject;
    reversed->prevNameObject = nullptr;
    pushName(table, size, reversed);
    reversed = next;
  }
}

void SimNameDictionary::makeTable() {
  hashTableSize = DefaultTableSize;
  while (hashEntryCount > hashTableSize)
    hashTableSize = 2 * hashTableSize + 1;
  hashTable = newTable(hashTableSize);
  // The list is newest first, as the table's chains must be.
  pushChain(listHead, hashTable, hashTableSize);
  listHead = nullptr;
}

void SimNameDictionary::insert(SimObject* obj) {
  if (!obj || !obj->getName())
    return;
  MutexHandle lock;
  lock.lock(mutex);
  hashEntryCount++;
  if (!hashTable) {
    obj->prevNameObject = nullptr;
    obj->nextNameObject = listHead;
    if (listHead)
      listHead->prevNameObject = obj;
    listHead = obj;
    return;
  }
  pushName(hashTable, hashTableSize, obj);
  if (hashEntryCount <= hashTableSize)
    return;
  const U32 newSize = hashTableSize * 2 + 1;
  SimObject** grown = newTable(newSize);
  // Objects of one name share an old chain and a new one, and stay newest first.
  //
  // Growing visits every member, and a big group's members are far beyond the caches: the head of
  // the bucket kAhead steps on is prefetched, and halfway there (by then it has arrived) the new
  // bucket it goes to, so the misses overlap instead of following each other.
  constexpr U32 kAhead = 16;
  for (U32 i = 0; i < hashTableSize; i++) {
    if (i + kAhead < hashTableSize)
      if (SimObject* ahead = hashTable[i + kAhead])
        __builtin_prefetch(&ahead->nextNameObject);
    if (i + kAhead / 2 < hashTableSize)
      if (SimObject* near = hashTable[i + kAhead / 2])
        __builtin_prefetch(&grown[HashPointer(near->getName()) % newSize], 1);
    pushChain(hashTable[i], grown, newSize);
  }
  dFree(hashTable);
  hashTable = grown;
  hashTableSize = newSize;
}

SimObject* SimNameDictionary::find(StringTableEntry name) {
  if (!name)
    return nullptr;
  MutexHandle lock;
  lock.lock(mutex);
  if (!hashTable) {
    if (!listHead)
      return nullptr;
    makeTable();
  }
  for (SimObject* walk = hashTable[HashPointer(name) % hashTableSize]; walk;
       walk = walk->nextNameObject)
    if (walk->getName() == name)
      return walk;
  return nullptr;
}

void SimNameDictionary::remove(SimObject* obj) {
  if (!obj || !obj->getName() || obj->nextNameObject == kNotLinked)
    return;
  MutexHandle lock;
  lock.lock(mutex);
  if (!hashTable) {
    // Listed: unlinked in place. An object whose back link is null is the head, or in no list.
    SimObject* prev = obj->prevNameObject;
    if (prev)
      prev->nextNameObject = obj->nextNameObject;
    else if (listHead == obj)
      listHead = obj->nextNameObject;
    else
      return;
    if (obj->nextNameObject)
      obj->nextNameObject->prevNameObject = prev;
    obj->nextNameObject = kNotLinked;
    obj->prevNameObject = nullptr;
    hashEntryCount--;
    return;
  }
  SimObject** link = &hashTable[HashPointer(obj->getName()) % hashTableSize];
  for (; *link; link = &(*link)->nextNameObject)
    if (*link == obj) {
      *link = obj->nextNameObject;
      obj->nextNameObject = kNotLinked;
      hashEntryCount--;
      return;
    }
}

// ---- The global name dictionary -----------------------------------------------------------------

namespace {

// The head of the chain of objects named name.
SimObject* nameHead(StringTableEntry name) {
  return static_cast<SimObject*>(_StringTable::getCell(name, _StringTable::ObjectCell));
}
void setNameHead(StringTableEntry name, SimObject* head) {
  StringTable->setCell(name, _StringTable::ObjectCell, head);
}

bool gManagerDictionaryExists = false;

}  // namespace

SimManagerNameDictionary::SimManagerNameDictionary()
    : mutex(Mutex::createMutex(__FILE__, __LINE__)) {
  KALVO_ASSERT(!gManagerDictionaryExists, "SimManagerNameDictionary: a second instance");
  gManagerDictionaryExists = true;
}

SimManagerNameDictionary::~SimManagerNameDictionary() {
  // Objects still in it (never unregistered) leave their names bound: a later dictionary must
  // start empty.
  if (entryCount && StringTable)
    StringTable->clearCells(_StringTable::ObjectCell);
  gManagerDictionaryExists = false;
  Mutex::destroyMutex(mutex);
}

void SimManagerNameDictionary::insert(SimObject* obj) {
  if (!obj || !obj->getName())
    return;
  MutexHandle lock;
  lock.lock(mutex);
  obj->nextManagerNameObject = nameHead(obj->getName());
  setNameHead(obj->getName(), obj);
  entryCount++;
}

SimObject* SimManagerNameDictionary::find(StringTableEntry name) {
  if (!name)
    return nullptr;
  MutexHandle lock;
  lock.lock(mutex);
  return nameHead(name);
}

void SimManagerNameDictionary::remove(SimObject* obj) {
  if (!obj || !obj->getName())
    return;
  MutexHandle lock;
  lock.lock(mutex);
  SimObject* walk = nameHead(obj->getName());
  if (walk == obj) {
    setNameHead(obj->getName(), obj->nextManagerNameObject);
  } else {
    while (walk && walk->nextManagerNameObject != obj)
      walk = walk->nextManagerNameObject;
    if (!walk)
      return;
    walk->nextManagerNameObject = obj->nextManagerNameObject;
  }
  obj->nextManagerNameObject = kNotLinked;
  entryCount--;
}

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
