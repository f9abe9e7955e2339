// Threads, the interrupt lock and the blocking primitives of the OS stand-in.
//
// Model: one host mutex (gOs) guards the state of every OS object; each object that can be waited
// on has its own condition variable in its opaque storage. The interrupt lock is an owner and a
// depth under gOs. Every wait goes through blockOn(), which hands the caller's whole interrupt
// lock to others while it sleeps and takes it back before returning: on the console a thread
// switch re-enables interrupts, so a thread that sleeps with interrupts disabled must not keep
// other threads out of their interrupt-disabled sections.
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "sdk/host/hostAlloc.h"
#include "sdk/os/os_local.h"

namespace {

struct HostThread {
  pthread_t tid{};
  OSThreadFunc func = nullptr;
  void* param = nullptr;
  void* result = nullptr;
  int state = 0;  // 0 created, 1 running, 2 ended
  bool detached = false;
  bool cancelled = false;
  bool joined = false;
  bool adopted = false;
  bool started = false;  // a host thread ran (set when it is cancelled)
  bool sdk = false;      // an sdk thread (hostStartThread): not counted as a console thread
  bool buried = false;   // a cancelled thread that has left its wait for the graveyard
  s32 priority = 16;
  s32 suspend = 1;  // suspend count: a created thread starts at 1, its first resume runs it
  OSThread* record = nullptr;  // the caller's storage (may be gone once cancelled)
  std::condition_variable* waitingOn = nullptr;  // the condition a blocked thread waits on
  bool (*waitDone)(const void*) = nullptr;       // its wait's predicate (true: woken, not yet running)
  const void* waitPred = nullptr;
  std::condition_variable endedCv;
  int joiners = 0;              // threads inside OSJoinThread on this one
  HostThread* prev = nullptr;   // the registry of live records
  HostThread* next = nullptr;
};
// The OSThread storage holds a pointer to the host record, which lives on the host heap. A record
// is freed once nothing can reach it any more: after the last join of its thread, when a
// detached thread ends (or an ended thread is detached), and when a host thread that was adopted
// ends; the OSThread storage then reads as a thread that has ended. A cancelled thread that had
// started stays parked on its record for good (its owner's storage may be gone), so that record
// is kept; every record is on the registry, so none is ever unreachable.
static_assert(sizeof(HostThread*) <= sizeof(OSThread::host), "OSThread storage too small");

struct HostMutex {
  HostThread* owner = nullptr;
  int count = 0;
  std::condition_variable cv;
};
static_assert(sizeof(HostMutex) <= sizeof(OSMutex::host), "OSMutex storage too small");

struct HostSemaphore {
  s32 count = 0;
  std::condition_variable cv;
};
static_assert(sizeof(HostSemaphore) <= sizeof(OSSemaphore::host), "OSSemaphore storage too small");

struct HostQueue {
  u64 generation = 0;
  std::condition_variable cv;
};
static_assert(sizeof(HostQueue) <= sizeof(OSThreadQueue::host), "OSThreadQueue storage too small");

struct HostMessageQueue {
  std::condition_variable notEmpty;
  std::condition_variable notFull;
};
static_assert(sizeof(HostMessageQueue) <= sizeof(OSMessageQueue::host),
              "OSMessageQueue storage too small");

std::mutex gOs;
HostThread* gIntrOwner = nullptr;
int gIntrDepth = 0;
std::condition_variable gIntrFree;

thread_local OSThread tAdopted;
thread_local OSThread* tCurrent = nullptr;
thread_local HostThread* tHost = nullptr;

// Cancelled threads park here for good; never destroyed, so exit never waits on its waiters.
std::condition_variable& graveyard() {
  static std::condition_variable* cv = new (malloc(sizeof(std::condition_variable)))
      std::condition_variable();
  return *cv;
}

HostThread*& hostSlot(OSThread* t) { return *reinterpret_cast<HostThread**>(t->host); }
HostThread* host(OSThread* t) { return hostSlot(t); }

HostThread* gThreads = nullptr;  // the registry (gOs held)

HostThread* newHostThread(OSThread* t) {
  HostThread* h = hostNew<HostThread>();
  hostSlot(t) = h;
  h->record = t;
  h->next = gThreads;
  if (gThreads)
    gThreads->prev = h;
  gThreads = h;
  return h;
}

// Unlinks and frees a record nothing uses any more (gOs held). The OSThread storage, when it is
// still the record's, then reads as an ended thread.
void freeHostThread(HostThread* h) {
  if (h->prev)
    h->prev->next = h->next;
  else
    gThreads = h->next;
  if (h->next)
    h->next->prev = h->prev;
  if (h->record && !(h->cancelled && h->started) && hostSlot(h->record) == h)
    hostSlot(h->record) = nullptr;
  hostDelete(h);
}

// Frees an adopted thread's record when its host thread ends (a thread-specific key's
// destructor: it runs at the thread's end and needs no allocation of its own).
pthread_key_t gAdoptedKey;
pthread_once_t gAdoptedKeyOnce = PTHREAD_ONCE_INIT;
void adoptedThreadEnds(void*);
HostMutex* host(OSMutex* m) { return reinterpret_cast<HostMutex*>(m->host); }
HostSemaphore* host(OSSemaphore* s) { return reinterpret_cast<HostSemaphore*>(s->host); }
HostQueue* host(OSThreadQueue* q) { return reinterpret_cast<HostQueue*>(q->host); }
HostMessageQueue* host(OSMessageQueue* q) { return reinterpret_cast<HostMessageQueue*>(q->host); }

OSThread* currentLocked() {
  if (!tCurrent) {
    HostThread* h = newHostThread(&tAdopted);
    h->tid = pthread_self();
    h->state = 1;
    h->adopted = true;
    h->suspend = 0;
    h->sdk = hostIsSdkThread() != 0;
    tCurrent = &tAdopted;
    tHost = h;
    pthread_once(&gAdoptedKeyOnce, [] { pthread_key_create(&gAdoptedKey, adoptedThreadEnds); });
    pthread_setspecific(gAdoptedKey, h);  // any non-null value: the destructor runs at the end
    hostUseSignalStack();
  }
  return tCurrent;
}

void adoptedThreadEnds(void*) {
  std::lock_guard<std::mutex> lk(gOs);
  if (tHost && tHost->adopted) {
    if (gIntrOwner == tHost) {
      gIntrOwner = nullptr;
      gIntrDepth = 0;
      gIntrFree.notify_all();
    }
    freeHostThread(tHost);
    tHost = nullptr;
    tCurrent = nullptr;
  }
}

HostThread* self() {
  if (!tHost)
    currentLocked();
  return tHost;
}

// Takes the interrupt lock for `me` with gOs held.
void acquireInterrupts(std::unique_lock<std::mutex>& lk, HostThread* me, int depth) {
  while (gIntrOwner && gIntrOwner != me)
    gIntrFree.wait(lk);
  gIntrOwner = me;
  gIntrDepth = depth;
}

// Hands the caller's whole interrupt lock to others (gOs held). Returns the depth to take back.
int releaseInterrupts(HostThread* me) {
  if (gIntrOwner != me)
    return 0;
  int saved = gIntrDepth;
  gIntrOwner = nullptr;
  gIntrDepth = 0;
  gIntrFree.notify_all();
  return saved;
}

// Whether every running console thread waits in blockOn, and at least one does (gOs held).
std::condition_variable gAllWaiting;
int gSdkWork = 0;  // sdk work in flight (hostSdkWorkBegin)
bool allWaitingLocked() {
  if (gSdkWork > 0)
    return false;
  int running = 0, waiting = 0;
  for (HostThread* h = gThreads; h; h = h->next) {
    if (h->state != 1 || h->sdk || h->cancelled || (h->suspend > 0 && h->waitingOn))
      continue;  // a suspended thread that has stopped holds nothing back
    ++running;
    if (h->waitingOn && !h->waitDone(h->waitPred))
      ++waiting;
  }
  return waiting > 0 && waiting == running;
}

// Waits on `cv` until `done()` holds. A cancelled thread never returns from here: it has been
// reported as ended and must not run engine code again.
// A suspended thread stays in here (its wait's end not taken) until it is resumed; a suspender
// waits on gParked until its target is in here.
std::condition_variable gParked;
template <class Pred>
void blockOn(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, Pred done) {
  HostThread* me = self();
  int saved = releaseInterrupts(me);
  me->waitDone = [](const void* p) { return (*static_cast<const Pred*>(p))(); };
  me->waitPred = &done;
  while (!me->cancelled && (me->suspend > 0 || !done())) {
    me->waitingOn = &cv;
    if (me->suspend > 0)
      gParked.notify_all();
    if (allWaitingLocked())
      gAllWaiting.notify_all();
    cv.wait(lk);
    me->waitingOn = nullptr;
  }
  // A cancelled thread has been reported as ended and must not run engine code again.
  while (me->cancelled) {
    if (!me->buried) {
      me->buried = true;
      gParked.notify_all();
    }
    graveyard().wait(lk);
  }
  if (saved)
    acquireInterrupts(lk, me, saved);
}

// The calling thread stops here while it is suspended (a call that could wait but need not: a
// suspension of another thread takes effect at its next such call).
std::condition_variable gResumed;
void stopIfSuspended(std::unique_lock<std::mutex>& lk) {
  if (self()->suspend > 0)
    blockOn(lk, gResumed, [] { return true; });
}

void* trampoline(void* arg) {
  HostThread* h = static_cast<HostThread*>(arg);
  hostUseSignalStack();
  {
    std::lock_guard<std::mutex> lk(gOs);
    tCurrent = h->record;
    tHost = h;
  }
  void* result = h->func(h->param);
  OSExitThread(result);
  return nullptr;
}

}  // namespace

extern "C" {

BOOL hostWaitAllThreadsWaiting(u32 timeoutMs) {
  std::unique_lock<std::mutex> lk(gOs);
  return gAllWaiting.wait_for(lk, std::chrono::milliseconds(timeoutMs), [] { return allWaitingLocked(); })
             ? TRUE
             : FALSE;
}

void hostSdkWorkBegin(void) {
  std::lock_guard<std::mutex> lk(gOs);
  gSdkWork++;
}

void hostSdkWorkEnd(void) {
  std::lock_guard<std::mutex> lk(gOs);
  if (gSdkWork > 0)
    gSdkWork--;
  if (allWaitingLocked())
    gAllWaiting.notify_all();
}

BOOL OSDisableInterrupts(void) {
  std::unique_lock<std::mutex> lk(gOs);
  HostThread* me = self();
  if (gIntrOwner == me) {
    gIntrDepth++;
    return FALSE;
  }
  acquireInterrupts(lk, me, 1);
  return TRUE;
}

BOOL OSRestoreInterrupts(BOOL) {
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* me = self();
  if (gIntrOwner != me)
    return TRUE;
  if (--gIntrDepth <= 0) {
    gIntrOwner = nullptr;
    gIntrDepth = 0;
    gIntrFree.notify_all();
  }
  return FALSE;
}

BOOL OSEnableInterrupts(void) {
  std::lock_guard<std::mutex> lk(gOs);
  return releaseInterrupts(self()) ? FALSE : TRUE;
}

BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stack, u32 stackSize,
                    s32 priority, u16 attr) {
  if (!thread || !func)
    return FALSE;
  if (stack && stackSize >= 4) {
    const u32 magic = OS_THREAD_STACK_MAGIC;
    memcpy(static_cast<u8*>(stack) - stackSize, &magic, 4);
  }
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = newHostThread(thread);
  h->func = func;
  h->param = param;
  h->priority = priority;
  h->detached = (attr & OS_THREAD_ATTR_DETACH) != 0;
  return TRUE;
}

s32 OSResumeThread(OSThread* thread) {
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  if (!h || h->adopted || h->state == 2)
    return 0;
  const s32 before = h->suspend;
  if (h->suspend > 0)
    h->suspend--;
  if (h->state == 1) {
    if (h->suspend == 0 && h->waitingOn)
      h->waitingOn->notify_all();
    return before;
  }
  if (h->suspend > 0)
    return before;
  h->state = 1;  // counts as running from here (not waiting), before its host thread runs
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1u << 20);
  if (pthread_create(&h->tid, &attr, trampoline, h) != 0) {
    h->state = 2;
    h->endedCv.notify_all();
  } else if (h->detached) {
    pthread_detach(h->tid);
  }
  pthread_attr_destroy(&attr);
  return before;
}

s32 OSSuspendThread(OSThread* thread) {
  std::unique_lock<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  HostThread* me = self();
  if (!h || h->state == 2 || (h->adopted && h != me))
    return -1;
  const s32 before = h->suspend;
  if (h->state == 0) {
    h->suspend++;
    return before;
  }
  h->suspend++;
  if (h == me) {
    blockOn(lk, gResumed, [] { return true; });
    return before;
  }
  if (h->waitingOn)
    h->waitingOn->notify_all();  // a thread whose wait just ended stops before it goes on
  if (allWaitingLocked())
    gAllWaiting.notify_all();
  // On the console the target is not running while another thread runs; here it stops at its
  // next wait, and the call returns once it has.
  blockOn(lk, gParked, [h] { return h->state != 1 || h->cancelled || h->waitingOn != nullptr; });
  return before;
}

BOOL OSJoinThread(OSThread* thread, void** val) {
  std::unique_lock<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  if (!h || h->detached || h->adopted || h == self())
    return FALSE;
  h->joiners++;
  blockOn(lk, h->endedCv, [h] { return h->state == 2; });
  if (val)
    *val = h->result;
  bool joinHost = !h->joined && !h->cancelled && h->state == 2;
  h->joined = true;
  pthread_t tid = h->tid;
  if (joinHost) {
    lk.unlock();
    pthread_join(tid, nullptr);
    lk.lock();
  }
  // The last joiner frees the record, unless a cancelled host thread is parked on it.
  if (--h->joiners == 0 && !(h->cancelled && h->started))
    freeHostThread(h);
  return TRUE;
}

void OSCancelThread(OSThread* thread) {
  std::unique_lock<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  if (!h)
    return;
  if (h == self()) {
    lk.unlock();
    OSExitThread(nullptr);
  }
  if (h->state == 2 || h->adopted)
    return;
  bool started = h->state == 1;
  const bool waiting = started && h->waitingOn != nullptr;
  h->started = started;
  h->cancelled = true;
  h->state = 2;
  h->result = nullptr;
  h->endedCv.notify_all();
  if (h->waitingOn)
    h->waitingOn->notify_all();
  // A thread that waited has left that wait before this returns: the object it waited on may be
  // made anew at once (a message queue initialised again) and must not keep a sleeper.
  while (waiting && !h->buried)
    gParked.wait(lk);
  // A started thread stays parked in its next wait; the host thread is let go with the process.
  if (started && !h->detached) {
    pthread_detach(h->tid);
    h->joined = true;
  }
}

void OSExitThread(void* val) {
  {
    std::lock_guard<std::mutex> lk(gOs);
    HostThread* h = self();
    releaseInterrupts(h);
    if (h->adopted || h->cancelled) {
      // A host thread not made by OSCreateThread just leaves (its record goes with the thread);
      // a cancelled one has been reported as ended already and its owner's storage may be gone.
    } else if (h->detached) {
      // Nobody joins a detached thread: its record goes now.
      tHost = nullptr;
      tCurrent = nullptr;
      freeHostThread(h);
    } else {
      h->result = val;
      h->state = 2;
      h->endedCv.notify_all();
    }
    gParked.notify_all();
  }
  pthread_exit(nullptr);
}

BOOL OSIsThreadTerminated(OSThread* thread) {
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  return !h || h->state == 2;
}

void OSDetachThread(OSThread* thread) {
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  if (!h || h->detached || h->adopted)
    return;
  h->detached = true;
  if (h->state == 1 && !h->cancelled) {
    pthread_detach(h->tid);
  } else if (h->state == 2 && !h->cancelled && !h->joined && h->joiners == 0) {
    // Ended and never joined: nobody will join it now.
    pthread_detach(h->tid);
    freeHostThread(h);
  }
}

void OSYieldThread(void) { sched_yield(); }

OSThread* OSGetCurrentThread(void) {
  std::lock_guard<std::mutex> lk(gOs);
  return currentLocked();
}

s32 OSGetThreadPriority(OSThread* thread) {
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  return h ? h->priority : OS_PRIORITY_MIN;
}

BOOL OSSetThreadPriority(OSThread* thread, s32 priority) {
  if (priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN)
    return FALSE;
  std::lock_guard<std::mutex> lk(gOs);
  HostThread* h = host(thread);
  if (!h)
    return FALSE;
  h->priority = priority;
  return TRUE;
}

void OSInitThreadQueue(OSThreadQueue* queue) {
  std::lock_guard<std::mutex> lk(gOs);
  new (queue->host) HostQueue();
}

void OSSleepThread(OSThreadQueue* queue) {
  std::unique_lock<std::mutex> lk(gOs);
  HostQueue* q = host(queue);
  u64 gen = q->generation;
  blockOn(lk, q->cv, [q, gen] { return q->generation != gen; });
}

void OSWakeupThread(OSThreadQueue* queue) {
  std::lock_guard<std::mutex> lk(gOs);
  HostQueue* q = host(queue);
  q->generation++;
  q->cv.notify_all();
}

void OSInitMutex(OSMutex* mutex) {
  std::lock_guard<std::mutex> lk(gOs);
  new (mutex->host) HostMutex();
}

void OSLockMutex(OSMutex* mutex) {
  std::unique_lock<std::mutex> lk(gOs);
  stopIfSuspended(lk);
  HostMutex* m = host(mutex);
  HostThread* me = self();
  if (m->owner == me) {
    m->count++;
    return;
  }
  blockOn(lk, m->cv, [m] { return m->owner == nullptr; });
  m->owner = me;
  m->count = 1;
}

void OSUnlockMutex(OSMutex* mutex) {
  std::lock_guard<std::mutex> lk(gOs);
  HostMutex* m = host(mutex);
  if (m->owner != self())
    return;
  if (--m->count == 0) {
    m->owner = nullptr;
    m->cv.notify_one();
  }
}

BOOL OSTryLockMutex(OSMutex* mutex) {
  std::lock_guard<std::mutex> lk(gOs);
  HostMutex* m = host(mutex);
  HostThread* me = self();
  if (m->owner == me) {
    m->count++;
    return TRUE;
  }
  if (m->owner)
    return FALSE;
  m->owner = me;
  m->count = 1;
  return TRUE;
}

void OSInitSemaphore(OSSemaphore* sem, s32 count) {
  std::lock_guard<std::mutex> lk(gOs);
  new (sem->host) HostSemaphore();
  host(sem)->count = count;
}

s32 OSWaitSemaphore(OSSemaphore* sem) {
  std::unique_lock<std::mutex> lk(gOs);
  stopIfSuspended(lk);
  HostSemaphore* s = host(sem);
  blockOn(lk, s->cv, [s] { return s->count > 0; });
  return s->count--;
}

s32 OSTryWaitSemaphore(OSSemaphore* sem) {
  std::lock_guard<std::mutex> lk(gOs);
  HostSemaphore* s = host(sem);
  s32 before = s->count;
  if (before > 0)
    s->count--;
  return before;
}

s32 OSSignalSemaphore(OSSemaphore* sem) {
  std::lock_guard<std::mutex> lk(gOs);
  HostSemaphore* s = host(sem);
  s32 before = s->count++;
  s->cv.notify_one();
  return before;
}

s32 OSGetSemaphoreCount(OSSemaphore* sem) {
  std::lock_guard<std::mutex> lk(gOs);
  return host(sem)->count;
}

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount) {
  std::lock_guard<std::mutex> lk(gOs);
  new (mq->host) HostMessageQueue();
  mq->msgArray = msgArray;
  mq->msgCount = msgCount > 0 ? msgCount : 0;
  mq->firstIndex = 0;
  mq->usedCount = 0;
}

static BOOL putMessage(OSMessageQueue* mq, OSMessage msg, s32 flags, bool front) {
  std::unique_lock<std::mutex> lk(gOs);
  if (flags == OS_MESSAGE_BLOCK)
    stopIfSuspended(lk);
  HostMessageQueue* h = host(mq);
  if (mq->msgCount == 0)
    return FALSE;
  if (mq->usedCount >= mq->msgCount) {
    if (flags != OS_MESSAGE_BLOCK)
      return FALSE;
    blockOn(lk, h->notFull, [mq] { return mq->usedCount < mq->msgCount; });
  }
  if (front) {
    mq->firstIndex = (mq->firstIndex + mq->msgCount - 1) % mq->msgCount;
    mq->msgArray[mq->firstIndex] = msg;
  } else {
    mq->msgArray[(mq->firstIndex + mq->usedCount) % mq->msgCount] = msg;
  }
  mq->usedCount++;
  h->notEmpty.notify_one();
  return TRUE;
}

BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
  return putMessage(mq, msg, flags, false);
}

BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
  return putMessage(mq, msg, flags, true);
}

BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags) {
  std::unique_lock<std::mutex> lk(gOs);
  if (flags == OS_MESSAGE_BLOCK)
    stopIfSuspended(lk);
  HostMessageQueue* h = host(mq);
  if (mq->usedCount == 0) {
    if (flags != OS_MESSAGE_BLOCK || mq->msgCount == 0)
      return FALSE;
    blockOn(lk, h->notEmpty, [mq] { return mq->usedCount > 0; });
  }
  if (msg)
    *msg = mq->msgArray[mq->firstIndex];
  mq->firstIndex = (mq->firstIndex + 1) % mq->msgCount;
  mq->usedCount--;
  h->notFull.notify_one();
  return TRUE;
}

}  // extern "C"

// Sleeps on the host clock with the interrupt lock handed over, as any other wait.
void osHostSleepNanoseconds(s64 ns) {
  std::unique_lock<std::mutex> lk(gOs);
  HostThread* me = self();
  int saved = releaseInterrupts(me);
  lk.unlock();
  struct timespec ts;
  ts.tv_sec = ns / 1000000000;
  ts.tv_nsec = ns % 1000000000;
  while (nanosleep(&ts, &ts) != 0) {
  }
  lk.lock();
  if (saved)
    acquireInterrupts(lk, me, saved);
}

bool osHoldsInterrupts() {
  std::lock_guard<std::mutex> lk(gOs);
  return gIntrOwner == self();
}
