// The sim's two timed event queues and the console events (see simEvents.h).
#include "console/simEvents.h"

#include <atomic>

#include "console/console.h"
#include "console/simBase.h"
#include "core/mixWord.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"

namespace Sim {

void* gEventQueueMutex = nullptr;
U32 gEventSequence = 1;
U32 gCurrentTime = 0;
U32 gTargetTime = 0;
U32 gCurrentRealTime = 0;
U32 gTargetRealTime = 0;

}  // namespace Sim

namespace {

// Holds the queue mutex for a scope; before initEventQueue (no mutex) it does nothing.
struct QueueLock {
  QueueLock() {
    if (Sim::gEventQueueMutex)
      mHandle.lock(Sim::gEventQueueMutex);
  }
  MutexHandle mHandle;
};

// One queue: a binary min-heap in a doubling array. A slot holds its event's key (due time, then
// posting order) beside the event, so sifting compares slots without reading the events (at a
// million pending events each would be a cache miss per level); every live event knows its slot
// (heapIndex). A cancelled event is destroyed at once and leaves its slot behind as a tombstone
// (null event, key kept, so the heap order holds): cancelling reads one slot instead of sifting
// from the middle. Tombstones leave when they reach the top, or all at once when they outnumber
// the live events.
struct EventHeap {
  struct Slot {
    U64 order;
    SimEvent* event;  // null: a cancelled event's tombstone
    U32 time;
  };
  Slot* items = nullptr;
  U32 count = 0;  // slots in use, tombstones included
  U32 dead = 0;   // tombstones
  U32 capacity = 0;

  static bool before(const Slot& a, const Slot& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  }
  void place(const Slot& slot, U32 at) {
    items[at] = slot;
    if (slot.event)
      slot.event->heapIndex = at;
  }
  void siftUp(U32 at) {
    const Slot slot = items[at];
    while (at > 0) {
      const U32 up = (at - 1) / 2;
      if (!before(slot, items[up]))
        break;
      place(items[up], at);
      at = up;
    }
    place(slot, at);
  }
  void siftDown(U32 at) {
    const Slot slot = items[at];
    for (;;) {
      U32 child = at * 2 + 1;
      if (child >= count)
        break;
      if (child + 1 < count && before(items[child + 1], items[child]))
        child++;
      if (!before(items[child], slot))
        break;
      place(items[child], at);
      at = child;
    }
    place(slot, at);
  }
  void push(SimEvent* e) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 64;
      items = static_cast<Slot*>(dRealloc_r(items, sizeof(Slot) * capacity, __FILE__, __LINE__));
    }
    place(Slot{e->postOrder, e, e->time}, count++);
    siftUp(count - 1);
  }
  void removeAt(U32 at) {
    const Slot last = items[--count];
    if (at == count)
      return;
    place(last, at);
    siftDown(at);
    siftUp(at);
  }
  // The live event due first, or null; tombstones above it leave.
  SimEvent* top() {
    while (count && !items[0].event) {
      removeAt(0);
      dead--;
    }
    return count ? items[0].event : nullptr;
  }
  void remove(SimEvent* e) { removeAt(e->heapIndex); }
  // e leaves; its slot stays as a tombstone (the caller destroys e).
  void cancel(SimEvent* e) {
    items[e->heapIndex].event = nullptr;
    if (++dead > 64 && dead > count / 2)
      compact();
  }
  // Drops every tombstone, then rebuilds the heap once: O(n).
  void compact();
  // Destroys every pending event and the array.
  void destroyAll() {
    for (U32 i = 0; i < count; i++)
      delete items[i].event;
    dFree(items);
    items = nullptr;
    count = dead = capacity = 0;
  }
};

#if !KALVO_HOST_HEAP
// The pool behind simEventAlloc (the host-heap build hands events to the host heap instead).
// Size classes of 16 bytes up to 256, each with a free list; fresh blocks are cut from the
// current piece in address order. `live` counts blocks handed out:
// at 0 every piece but the current one goes back to the arena and the free lists empty, so a
// burst of events holds its memory only while some of it is pending. Guarded by PoolLock.
struct EventPool {
  static constexpr U32 kGrain = 16;
  static constexpr U32 kClasses = 16;
  static constexpr U32 kLargest = kGrain * kClasses;
  static constexpr U32 kPieceSize = 64u << 10;
  static constexpr U32 kPieceHeader = 16;  // the link to the previous piece; keeps blocks 16-aligned
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* freeLists[kClasses] = {};
  U8* pieces = nullptr;  // the current piece; its first word links the previous one
  U8* cut = nullptr;     // next fresh block in the current piece
  U8* end = nullptr;
  U32 live = 0;

  static U32 classOf(dsize_t size) { return size ? U32((size - 1) / kGrain) : 0; }

  void* alloc(dsize_t size) {
    const U32 c = classOf(size);
    live++;
    if (FreeBlock* b = freeLists[c]) {
      freeLists[c] = b->next;
      return b;
    }
    const U32 bytes = (c + 1) * kGrain;
    if (U32(end - cut) < bytes) {
      U8* piece = static_cast<U8*>(dMalloc_r(kPieceSize, __FILE__, __LINE__));
      *reinterpret_cast<U8**>(piece) = pieces;
      pieces = piece;
      cut = piece + kPieceHeader;
      end = piece + kPieceSize;
    }
    void* b = cut;
    cut += bytes;
    return b;
  }
  void free(void* block, dsize_t size) {
    const U32 c = classOf(size);
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = freeLists[c];
    freeLists[c] = b;
    if (--live == 0)
      release(true);
  }
  // Returns the pieces to the arena (all but the current one when keepOne) and forgets every
  // free block; only when no block is in use.
  void release(bool keepOne) {
    U8* piece = keepOne ? *reinterpret_cast<U8**>(pieces) : pieces;
    while (piece) {
      U8* previous = *reinterpret_cast<U8**>(piece);
      dFree(piece);
      piece = previous;
    }
    if (keepOne) {
      *reinterpret_cast<U8**>(pieces) = nullptr;
      cut = pieces + kPieceHeader;
    } else {
      pieces = cut = end = nullptr;
    }
    dMemset(freeLists, 0, sizeof(freeLists));
  }
};

EventPool gEventPool;
#endif

// The pool's own lock: a spin on one flag, held for a few instructions (the only call out is the
// arena allocation of a piece). The queue's mutex costs hundreds of instructions a round trip,
// and an event takes four pool operations.
std::atomic_flag gPoolBusy = ATOMIC_FLAG_INIT;

struct PoolLock {
  PoolLock() {
    while (gPoolBusy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~PoolLock() { gPoolBusy.clear(std::memory_order_release); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;
};

EventHeap gGameQueue;
EventHeap gRealQueue;
U64 gPostOrder = 0;

// The id index: a power-of-two bucket array chained through SimEvent::nextEvent, doubled when
// it holds more events than buckets. Ids are consecutive, so the bucket of an id is its low bits:
// events posted (and cancelled) one after another use neighbouring buckets, which a million
// pending events would otherwise scatter over a table far beyond the caches, a miss per call.
SimEvent** gIdTable = nullptr;
U32 gIdTableSize = 0;
U32 gIdCount = 0;

U32 idBucket(U32 id) { return id & (gIdTableSize - 1); }

// Doubles the table: bucket i splits into i and i + the old size, each chain keeping its order.
void indexGrow() {
  const U32 oldSize = gIdTableSize;
  SimEvent** old = gIdTable;
  gIdTableSize = oldSize ? oldSize * 2 : 64;
  gIdTable = static_cast<SimEvent**>(
      dMalloc_r(sizeof(SimEvent*) * gIdTableSize, __FILE__, __LINE__));
  if (!oldSize)
    dMemset(gIdTable, 0, sizeof(SimEvent*) * gIdTableSize);
  for (U32 i = 0; i < oldSize; i++) {
    SimEvent** tails[2] = {&gIdTable[i], &gIdTable[i + oldSize]};
    for (SimEvent* walk = old[i]; walk; walk = walk->nextEvent) {
      SimEvent**& tail = tails[(walk->sequenceCount & oldSize) ? 1 : 0];
      *tail = walk;
      tail = &walk->nextEvent;
    }
    *tails[0] = nullptr;
    *tails[1] = nullptr;
  }
  dFree(old);
}

void indexInsert(SimEvent* e) {
  if (gIdCount >= gIdTableSize)
    indexGrow();
  SimEvent*& head = gIdTable[idBucket(e->sequenceCount)];
  e->nextEvent = head;
  head = e;
  gIdCount++;
}

void indexRemove(SimEvent* e) {
  for (SimEvent** link = &gIdTable[idBucket(e->sequenceCount)]; *link; link = &(*link)->nextEvent) {
    if (*link == e) {
      *link = e->nextEvent;
      e->nextEvent = nullptr;
      gIdCount--;
      return;
    }
  }
}

void indexClear() {
  dFree(gIdTable);
  gIdTable = nullptr;
  gIdTableSize = gIdCount = 0;
}

// Each destination's pending events, newest first, chained through prevOfObject/nextOfObject;
// the heads in an open-addressed table keyed by the object's address (linear probing, at most
// half full, deletion by shifting back), so cancelling an object's events costs its own events.
struct ObjectLists {
  struct Slot {
    SimObject* object;  // null: empty
    SimEvent* head;
  };
  Slot* slots = nullptr;
  U32 size = 0;  // a power of two, or 0
  U32 used = 0;

  U32 home(const SimObject* obj) const { return U32(mixWord(U64(uintptr_t(obj)))) & (size - 1); }
  // The slot of obj, or the empty slot where it would go.
  Slot& find(const SimObject* obj) {
    U32 at = home(obj);
    while (slots[at].object && slots[at].object != obj)
      at = (at + 1) & (size - 1);
    return slots[at];
  }
  void grow() {
    Slot* old = slots;
    const U32 oldSize = size;
    size = size ? size * 2 : 16;
    slots = static_cast<Slot*>(dMalloc_r(sizeof(Slot) * size, __FILE__, __LINE__));
    dMemset(slots, 0, sizeof(Slot) * size);
    for (U32 i = 0; i < oldSize; i++)
      if (old[i].object)
        find(old[i].object) = old[i];
    dFree(old);
  }
  void erase(Slot& slot) {
    U32 hole = U32(&slot - slots);
    for (U32 at = (hole + 1) & (size - 1); slots[at].object; at = (at + 1) & (size - 1)) {
      // A later entry moves into the hole unless its home lies cyclically in (hole, at].
      const U32 h = home(slots[at].object);
      if (((at - h) & (size - 1)) >= ((at - hole) & (size - 1))) {
        slots[hole] = slots[at];
        hole = at;
      }
    }
    slots[hole] = Slot{nullptr, nullptr};
    used--;
  }
  void add(SimEvent* e) {
    if ((used + 1) * 2 > size)
      grow();
    Slot& slot = find(e->destObject);
    if (!slot.object) {
      slot.object = e->destObject;
      used++;
    }
    e->prevOfObject = nullptr;
    e->nextOfObject = slot.head;
    if (slot.head)
      slot.head->prevOfObject = e;
    slot.head = e;
  }
  void remove(SimEvent* e) {
    if (e->nextOfObject)
      e->nextOfObject->prevOfObject = e->prevOfObject;
    if (e->prevOfObject) {
      e->prevOfObject->nextOfObject = e->nextOfObject;
    } else {
      Slot& slot = find(e->destObject);
      if (e->nextOfObject)
        slot.head = e->nextOfObject;
      else
        erase(slot);
    }
    e->prevOfObject = e->nextOfObject = nullptr;
  }
  // Takes obj's whole list out of the table; null when it has no pending event.
  SimEvent* take(const SimObject* obj) {
    if (!size)
      return nullptr;
    Slot& slot = find(obj);
    SimEvent* head = slot.head;
    if (slot.object)
      erase(slot);
    return head;
  }
  void clear() {
    dFree(slots);
    slots = nullptr;
    size = used = 0;
  }
};

ObjectLists gObjectLists;

EventHeap& queueOf(bool gameTime) { return gameTime ? gGameQueue : gRealQueue; }
U32 clockOf(bool gameTime) { return gameTime ? Sim::gCurrentTime : Sim::gCurrentRealTime; }

SimEvent* findPending(U32 id) {
  if (!gIdTable)
    return nullptr;
  for (SimEvent* walk = gIdTable[idBucket(id)]; walk; walk = walk->nextEvent)
    if (walk->sequenceCount == id)
      return walk;
  return nullptr;
}

// Takes a pending event out of its queue, the index and its object's list; the caller destroys
// or runs it.
void unlink(SimEvent* e) {
  queueOf(e->isGameTime).remove(e);
  indexRemove(e);
  gObjectLists.remove(e);
}

void EventHeap::compact() {
  U32 kept = 0;
  for (U32 i = 0; i < count; i++)
    if (items[i].event)
      place(items[i], kept++);
  if (kept == count)
    return;
  count = kept;
  dead = 0;
  for (U32 i = kept / 2; i-- > 0;)
    siftDown(i);
}

// Runs every event of one queue due at or before target. The head is taken afresh after every
// event, so an event posted while processing runs in this advance when it is due.
void advanceQueue(bool gameTime, U32 target) {
  QueueLock lock;
  U32& current = gameTime ? Sim::gCurrentTime : Sim::gCurrentRealTime;
  (gameTime ? Sim::gTargetTime : Sim::gTargetRealTime) = target;
  EventHeap& queue = queueOf(gameTime);
  while (SimEvent* event = queue.top()) {
    if (event->time > target)
      break;
    unlink(event);
    current = event->time;
    SimObject* obj = event->destObject;
    if (obj && !obj->isDeleted())
      event->process(obj);
    delete event;
  }
  current = target;
}

}  // namespace

// The host-heap build (AddressSanitizer, valgrind) gives every block its own allocation, so the
// tools see each event's lifetime.
void* simEventAlloc(dsize_t size) {
#if KALVO_HOST_HEAP
  return dMalloc_r(size ? size : 1, __FILE__, __LINE__);
#else
  if (size > EventPool::kLargest)
    return dMalloc_r(size, __FILE__, __LINE__);
  PoolLock lock;
  return gEventPool.alloc(size);
#endif
}

void simEventFree(void* block, dsize_t size) {
  if (!block)
    return;
#if KALVO_HOST_HEAP
  (void)size;
  dFree(block);
#else
  if (size > EventPool::kLargest) {
    dFree(block);
    return;
  }
  PoolLock lock;
  gEventPool.free(block, size);
#endif
}

void Sim::initEventQueue() {
  gCurrentTime = gTargetTime = 0;
  gCurrentRealTime = gTargetRealTime = 0;
  gGameQueue = EventHeap{};
  gRealQueue = EventHeap{};
  indexClear();
  gObjectLists.clear();
  gEventSequence = 1;
  if (!gEventQueueMutex)
    gEventQueueMutex = Mutex::createMutex(__FILE__, __LINE__);
}

void Sim::shutdownEventQueue() {
  {
    QueueLock lock;
    indexClear();
    gObjectLists.clear();
    gGameQueue.destroyAll();
    gRealQueue.destroyAll();
#if !KALVO_HOST_HEAP
    PoolLock poolLock;
    if (gEventPool.live == 0 && gEventPool.pieces)
      gEventPool.release(false);
#endif
  }
  if (gEventQueueMutex)
    Mutex::destroyMutex(gEventQueueMutex);
  gEventQueueMutex = nullptr;
}

U32 Sim::postEvent(SimObject* destObject, SimEvent* event, U32 time) {
  if (!event)
    return 0;
  QueueLock lock;
  event->time = time;
  event->startTime = clockOf(event->isGameTime);
  if (!destObject || !gEventQueueMutex) {
    delete event;
    return 0;
  }
  event->destObject = destObject;
  event->sequenceCount = gEventSequence++;
  event->postOrder = gPostOrder++;
  queueOf(event->isGameTime).push(event);
  indexInsert(event);
  gObjectLists.add(event);
  return event->sequenceCount;
}

void Sim::cancelEvent(U32 eventId) {
  QueueLock lock;
  if (SimEvent* event = eventId ? findPending(eventId) : nullptr) {
    queueOf(event->isGameTime).cancel(event);
    indexRemove(event);
    gObjectLists.remove(event);
    delete event;
  }
}

void Sim::cancelPendingEvents(SimObject* obj) {
  if (!obj)
    return;
  QueueLock lock;
  SimEvent* next;
  for (SimEvent* e = gObjectLists.take(obj); e; e = next) {
    next = e->nextOfObject;
    queueOf(e->isGameTime).cancel(e);
    indexRemove(e);
    delete e;
  }
}

bool Sim::isEventPending(U32 eventId) {
  QueueLock lock;
  return eventId && findPending(eventId) != nullptr;
}

U32 Sim::getEventTimeLeft(U32 eventId) {
  QueueLock lock;
  SimEvent* e = eventId ? findPending(eventId) : nullptr;
  return e ? e->time - clockOf(e->isGameTime) : 0;
}

U32 Sim::getScheduleDuration(U32 eventId) {
  QueueLock lock;
  SimEvent* e = eventId ? findPending(eventId) : nullptr;
  return e ? e->time - e->startTime : 0;
}

U32 Sim::getTimeSinceStart(U32 eventId) {
  QueueLock lock;
  SimEvent* e = eventId ? findPending(eventId) : nullptr;
  return e ? clockOf(e->isGameTime) - e->startTime : 0;
}

void Sim::advanceToTime(U32 time) { advanceQueue(true, time); }
void Sim::advanceTime(U32 delta) {
  QueueLock lock;
  advanceQueue(true, gCurrentTime + delta);
}
void Sim::advanceToRealTime(U32 time) { advanceQueue(false, time); }
void Sim::advanceRealTime(U32 delta) {
  QueueLock lock;
  advanceQueue(false, gCurrentRealTime + delta);
}

U32 Sim::getCurrentTime() {
  QueueLock lock;
  return gCurrentTime;
}
U32 Sim::getTargetTime() { return gTargetTime; }
U32 Sim::getCurrentRealTime() {
  QueueLock lock;
  return gCurrentRealTime;
}
U32 Sim::getTargetRealTime() { return gTargetRealTime; }

// ---- Console events -------------------------------------------------------------------------------

SimConsoleEvent::SimConsoleEvent(S32 argc, const char** argv, bool onObject)
    : mArgc(argc > 0 ? argc : 0), mArgvSize(0), mArgv(nullptr), mOnObject(onObject) {
  dsize_t size = dsize_t(mArgc) * sizeof(char*);
  for (S32 i = 0; i < mArgc; i++)
    size += dStrlen(argv[i] ? argv[i] : "") + 1;
  mArgvSize = U32(size ? size : 1);
  mArgv = static_cast<char**>(simEventAlloc(mArgvSize));
  char* text = reinterpret_cast<char*>(mArgv + mArgc);
  for (S32 i = 0; i < mArgc; i++) {
    const char* src = argv[i] ? argv[i] : "";
    const dsize_t len = dStrlen(src) + 1;
    dMemcpy(text, src, len);
    mArgv[i] = text;
    text += len;
  }
}

SimConsoleEvent::~SimConsoleEvent() { simEventFree(mArgv, mArgvSize); }

const char* SimConsoleEvent::run(SimObject* object) {
  if (mArgc == 0)
    return "";
  // Con::execute takes the vector as non-const (a method call writes the id into argv[1]);
  // argv[1] then points at the console's own text, and the block itself is left alone.
  const char** argv = const_cast<const char**>(mArgv);
  if (mOnObject)
    return mArgc >= 2 ? Con::execute(object, mArgc, argv) : "";
  return Con::execute(mArgc, argv);
}

void SimConsoleEvent::process(SimObject* object) { run(object); }

SimConsoleThreadExecCallback::SimConsoleThreadExecCallback()
    : semaphore(Semaphore::createSemaphore(0)) {}

SimConsoleThreadExecCallback::~SimConsoleThreadExecCallback() {
  Semaphore::destroySemaphore(semaphore);
  dFree(result);
}

void SimConsoleThreadExecCallback::handleCallback(const char* ret) {
  dFree(result);
  result = dStrdup(ret ? ret : "");
  Semaphore::releaseSemaphore(semaphore);
}

const char* SimConsoleThreadExecCallback::waitForResult() {
  if (Semaphore::acquireSemaphore(semaphore, true))
    return result;
  return nullptr;
}

SimConsoleThreadExecEvent::SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject,
                                                     SimConsoleThreadExecCallback* callback)
    : SimConsoleEvent(argc, argv, onObject), cb(callback) {}

void SimConsoleThreadExecEvent::process(SimObject* object) {
  const char* ret = run(object);
  if (cb)
    cb->handleCallback(ret);
}
