// Mutexes, semaphores and thread identity over the console's services.
#include <new>

#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "sdk/os/os.h"

namespace {

constexpr U32 kMutexTag = 0x1337F00D;

struct WiiMutex {
  U32 tag;
  OSMutex mutex;
};

// Valid only for handles from createMutex: the cast relies on the WiiMutex layout, where the tag
// precedes the OS mutex.
inline OSMutex* osMutex(void* m) { return &static_cast<WiiMutex*>(m)->mutex; }

}  // namespace

U32 Thread::getCurrentThreadId() { return 0; }

void* Mutex::createMutex(const char* file, U32 line) {
  // Without a caller's file, the block is tagged with this place instead.
  if (!file) {
    file = __FILE__;
    line = __LINE__;
  }
  // Placement new on a dMalloc_r block, so the memory report shows the caller's file; hence dFree,
  // not delete, releases it.
  WiiMutex* m = new (dMalloc_r(sizeof(WiiMutex), file, line)) WiiMutex;
  m->tag = kMutexTag;
  OSInitMutex(&m->mutex);
  return m;
}

void Mutex::destroyMutex(void* m) {
  if (!m)
    return;
  // The try fails while another thread holds the mutex, and that panics rather than freeing memory
  // still in use.
  if (!OSTryLockMutex(osMutex(m)))
    OSPanic(__FILE__, __LINE__, "Trying to destroy a locked mutex");
  // Undoes the lock just taken by the try, before the memory goes.
  OSUnlockMutex(osMutex(m));
  dFree(m);
}

bool Mutex::lockMutex(void* m, bool block) {
  if (block) {
    OSLockMutex(osMutex(m));
    return true;
  }
  return OSTryLockMutex(osMutex(m)) != FALSE;
}

void Mutex::unlockMutex(void* m) { OSUnlockMutex(osMutex(m)); }

void Mutex::check(void*) {}

void* Semaphore::createSemaphore(U32 initialCount) {
  OSSemaphore* s = new OSSemaphore;
  OSInitSemaphore(s, s32(initialCount));
  return s;
}

void Semaphore::destroySemaphore(void* s) { delete static_cast<OSSemaphore*>(s); }

bool Semaphore::acquireSemaphore(void* s, bool block) {
  OSSemaphore* sem = static_cast<OSSemaphore*>(s);
  if (block) {
    OSWaitSemaphore(sem);
    return true;
  }
  // The OS call returns the count before the attempt: 1 means the last unit was taken, 0 that
  // nothing was.
  return OSTryWaitSemaphore(sem) > 0;
}

void Semaphore::releaseSemaphore(void* s) { OSSignalSemaphore(static_cast<OSSemaphore*>(s)); }
