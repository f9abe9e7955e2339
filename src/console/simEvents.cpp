// The sim's two timed event queues and the console events (see simEvents.h).
#include "console/simEvents.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"

namespace Sim {

SimEvent* gEventQueue1 = nullptr;  // game time
SimEvent* gEventQueue2 = nullptr;  // real time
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

SimEvent*& queueOf(bool gameTime) { return gameTime ? Sim::gEventQueue1 : Sim::gEventQueue2; }
U32 clockOf(bool gameTime) { return gameTime ? Sim::gCurrentTime : Sim::gCurrentRealTime; }

SimEvent* findPending(U32 id) {
  for (SimEvent* walk = Sim::gEventQueue1; walk; walk = walk->nextEvent)
    if (walk->sequenceCount == id)
      return walk;
  for (SimEvent* walk = Sim::gEventQueue2; walk; walk = walk->nextEvent)
    if (walk->sequenceCount == id)
      return walk;
  return nullptr;
}

void destroyQueue(SimEvent*& head) {
  while (head) {
    SimEvent* next = head->nextEvent;
    delete head;
    head = next;
  }
}

// Runs every event of one queue due at or before target. The head is taken afresh after every
// event, so an event posted while processing runs in this advance when it is due.
void advanceQueue(bool gameTime, U32 target) {
  QueueLock lock;
  U32& current = gameTime ? Sim::gCurrentTime : Sim::gCurrentRealTime;
  (gameTime ? Sim::gTargetTime : Sim::gTargetRealTime) = target;
  SimEvent*& head = queueOf(gameTime);
  while (head && head->time <= target) {
    SimEvent* event = head;
    head = event->nextEvent;
    event->nextEvent = nullptr;
    current = event->time;
    SimObject* obj = event->destObject;
    if (obj && !obj->isDeleted())
      event->process(obj);
    delete event;
  }
  current = target;
}

}  // namespace

void Sim::initEventQueue() {
  gCurrentTime = gTargetTime = 0;
  gCurrentRealTime = gTargetRealTime = 0;
  gEventQueue1 = gEventQueue2 = nullptr;
  gEventSequence = 1;
  if (!gEventQueueMutex)
    gEventQueueMutex = Mutex::createMutex(__FILE__, __LINE__);
}

void Sim::shutdownEventQueue() {
  {
    QueueLock lock;
    destroyQueue(gEventQueue1);
    destroyQueue(gEventQueue2);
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
  SimEvent** link = &queueOf(event->isGameTime);
  while (*link && (*link)->time <= time)
    link = &(*link)->nextEvent;
  event->nextEvent = *link;
  *link = event;
  return event->sequenceCount;
}

void Sim::cancelEvent(U32 eventId) {
  QueueLock lock;
  for (S32 q = 0; q < 2; q++) {
    SimEvent** link = &queueOf(q == 0);
    for (; *link; link = &(*link)->nextEvent) {
      if ((*link)->sequenceCount == eventId) {
        SimEvent* event = *link;
        *link = event->nextEvent;
        delete event;
        return;
      }
    }
  }
}

void Sim::cancelPendingEvents(SimObject* obj) {
  if (!obj)
    return;
  QueueLock lock;
  for (S32 q = 0; q < 2; q++) {
    SimEvent** link = &queueOf(q == 0);
    while (*link) {
      if ((*link)->destObject == obj) {
        SimEvent* event = *link;
        *link = event->nextEvent;
        delete event;
      } else {
        link = &(*link)->nextEvent;
      }
    }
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
    : mArgc(argc > 0 ? argc : 0), mArgv(nullptr), mOnObject(onObject) {
  dsize_t size = dsize_t(mArgc) * sizeof(char*);
  for (S32 i = 0; i < mArgc; i++)
    size += dStrlen(argv[i] ? argv[i] : "") + 1;
  mArgv = static_cast<char**>(dMalloc(size ? size : 1));
  char* text = reinterpret_cast<char*>(mArgv + mArgc);
  for (S32 i = 0; i < mArgc; i++) {
    const char* src = argv[i] ? argv[i] : "";
    const dsize_t len = dStrlen(src) + 1;
    dMemcpy(text, src, len);
    mArgv[i] = text;
    text += len;
  }
}

SimConsoleEvent::~SimConsoleEvent() { dFree(mArgv); }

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
