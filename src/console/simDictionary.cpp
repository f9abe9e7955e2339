// The name and id dictionaries of sim objects (see simDictionary.h).
#include "console/simDictionary.h"

#include <stddef.h>

#include <algorithm>
#include <bit>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMutex.h"
#include "core/tVector.h"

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

namespace {

// The side table's home slot of an id (Fibonacci hashing: ids that a script sets are often
// multiples of round numbers, which the low bits alone would pile into one slot).
inline U32 spillHome(U32 id, U32 size) {
  return U32((U64(id) * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

}  // namespace

SimIdDictionary::SimIdDictionary() : mutex(Mutex::createMutex(__FILE__, __LINE__)) {}

SimIdDictionary::~SimIdDictionary() {
  for (U32 p = 0; p < (denseSize >> PageShift); p++)
    dFree(pages[p]);
  dFree(pages);
  dFree(spill);
  Mutex::destroyMutex(mutex);
}

void SimIdDictionary::spillRehash(U32 size) {
  Spill* old = spill;
  const U32 oldSize = spillSize;
  spill = static_cast<Spill*>(dMalloc(sizeof(Spill) * size));
  spillSize = size;
  spillCount = 0;
  for (U32 i = 0; i < size; i++)
    spill[i] = Spill{0, nullptr};
  for (U32 i = 0; i < oldSize; i++) {
    if (!old[i].obj)
      continue;
    if (old[i].id < denseSize) {
      SimObject** slot = denseSlot(old[i].id);
      KALVO_ASSERT(!*slot, "SimIdDictionary: an id both in the array and beside it");
      *slot = old[i].obj;
      continue;
    }
    U32 j = spillHome(old[i].id, size);
    while (spill[j].obj)
      j = (j + 1) & (size - 1);
    spill[j] = old[i];
    spillCount++;
  }
  dFree(old);
}

SimIdDictionary::Spill* SimIdDictionary::spillSlot(U32 id) {
  if (2 * (spillCount + 1) > spillSize)
    spillRehash(spillSize ? 2 * spillSize : 16);
  for (U32 i = spillHome(id, spillSize);; i = (i + 1) & (spillSize - 1))
    if (!spill[i].obj || spill[i].id == id)
      return &spill[i];
}

void SimIdDictionary::spillErase(Spill* slot) {
  // Backward shift: each later entry of the run that may move into the hole does, so every entry
  // stays reachable from its home slot without tombstones.
  const U32 mask = spillSize - 1;
  U32 hole = U32(slot - spill);
  for (U32 j = hole;;) {
    spill[hole].obj = nullptr;
    for (;;) {
      j = (j + 1) & mask;
      if (!spill[j].obj) {
        spillCount--;
        return;
      }
      const U32 home = spillHome(spill[j].id, spillSize);
      const bool staysPut = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!staysPut)
        break;
    }
    spill[hole] = spill[j];
    hole = j;
  }
}

SimObject** SimIdDictionary::denseSlot(U32 id) {
  SimObject**& page = pages[id >> PageShift];
  if (!page) {
    page = static_cast<SimObject**>(dMalloc(sizeof(SimObject*) * PageSize));
    dMemset(page, 0, sizeof(SimObject*) * PageSize);
  }
  return &page[id & (PageSize - 1)];
}

void SimIdDictionary::growDense(U32 size) {
  const U32 oldPages = denseSize >> PageShift, newPages = size >> PageShift;
  SimObject*** grown = static_cast<SimObject***>(dMalloc(sizeof(SimObject**) * newPages));
  if (oldPages)
    dMemcpy(grown, pages, sizeof(SimObject**) * oldPages);
  dMemset(grown + oldPages, 0, sizeof(SimObject**) * (newPages - oldPages));
  dFree(pages);
  pages = grown;
  denseSize = size;
  if (spillCount)
    spillRehash(spillSize);  // moves the ids now inside the array
}

SimObject** SimIdDictionary::slotOf(U32 id) {
  if (id < denseSize) {
    SimObject** page = pages[id >> PageShift];
    return page ? &page[id & (PageSize - 1)] : nullptr;
  }
  if (!spillCount)
    return nullptr;
  for (U32 i = spillHome(id, spillSize);; i = (i + 1) & (spillSize - 1)) {
    if (!spill[i].obj)
      return nullptr;
    if (spill[i].id == id)
      return &spill[i].obj;
  }
}

SimObject** SimIdDictionary::makeSlot(U32 id) {
  if (id < denseSize)
    return denseSlot(id);
  // The array may grow to cover id while it stays within twice the objects held plus a first
  // 8,192 ids: memory stays in proportion to the objects, whatever ids a script sets.
  const U64 needed = std::max(std::bit_ceil(U64(id) + 1), U64(PageSize));
  if (needed <= 2 * (U64(entryCount) + DefaultTableSize)) {
    growDense(U32(needed));
    return denseSlot(id);
  }
  Spill* slot = spillSlot(id);
  if (!slot->obj) {
    slot->id = id;
    spillCount++;
  }
  return &slot->obj;
}

void SimIdDictionary::insert(SimObject* obj) {
  if (!obj)
    return;
  MutexHandle lock;
  lock.lock(mutex);
  SimObject** slot = makeSlot(obj->getId());
  obj->nextIdObject = *slot;
  *slot = obj;
  obj->idOrder = nextOrder++;
  if (++entryCount > 2 * tableSize)
    tableSize *= 2;
}

SimObject* SimIdDictionary::find(U32 id) {
  MutexHandle lock;
  lock.lock(mutex);
  SimObject** slot = slotOf(id);
  return slot ? *slot : nullptr;
}

void SimIdDictionary::remove(SimObject* obj) {
  if (!obj)
    return;
  MutexHandle lock;
  lock.lock(mutex);
  SimObject** slot = slotOf(obj->getId());
  if (!slot)
    return;
  for (SimObject** link = slot; *link; link = &(*link)->nextIdObject) {
    if (*link != obj)
      continue;
    *link = obj->nextIdObject;
    obj->nextIdObject = nullptr;
    entryCount--;
    if (!*slot && obj->getId() >= denseSize)
      spillErase(reinterpret_cast<Spill*>(reinterpret_cast<char*>(slot) - offsetof(Spill, obj)));
    return;
  }
}

void SimIdDictionary::collectObjects(Vector<SimObject*>& out) {
  MutexHandle lock;
  lock.lock(mutex);
  out.reserve(out.size() + entryCount);
  for (U32 p = 0; p < (denseSize >> PageShift); p++)
    if (pages[p])
      for (U32 i = 0; i < PageSize; i++)
        for (SimObject* walk = pages[p][i]; walk; walk = walk->nextIdObject)
          out.push_back(walk);
  for (U32 i = 0; i < spillSize; i++)
    for (SimObject* walk = spill[i].obj; walk; walk = walk->nextIdObject)
      out.push_back(walk);
}

// Unnamed objects show an empty name.
void SimIdDictionary::dumpObjects() {
  MutexHandle lock;
  lock.lock(mutex);
  Con::printf("--------------------------------------------------");
  Con::printf("  Object Dump List");
  Con::printf("--------------------------------------------------");
  // In the nominal buckets' order: bucket (id modulo the count) upward, newest first in each.
  Vector<SimObject*> all;
  collectObjects(all);
  const U32 mask = tableSize - 1;
  std::sort(all.begin(), all.end(), [mask](const SimObject* a, const SimObject* b) {
    const U32 ba = a->getId() & mask, bb = b->getId() & mask;
    return ba != bb ? ba < bb : a->idOrder > b->idOrder;
  });
  AbstractClassRep* shapeBase = AbstractClassRep::findClassRep("ShapeBase");
  for (SimObject* walk : all) {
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
