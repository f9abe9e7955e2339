// Mutexes over the console's recursive mutex: the thread that holds one may lock it again and must
// unlock it as often. Usable from any thread.
//
// A handle is a dMalloc_r block tagged with the creator's file and line, holding the U32 tag
// 0x1337F00D (written, never read) followed by the console's mutex object. Destroying a mutex that
// another thread holds stops the program ("Trying to destroy a locked mutex").
#ifndef KALVO_PLATFORM_PLATFORMMUTEX_H
#define KALVO_PLATFORM_PLATFORMMUTEX_H

#include "platform/types.h"

namespace Mutex {
// A new unlocked mutex; file null tags the block with this library's own source and line.
void* createMutex(const char* file = nullptr, U32 line = 0);
void destroyMutex(void* mutex);
// block: waits and returns true. Otherwise returns whether the mutex was taken.
bool lockMutex(void* mutex, bool block = true);
void unlockMutex(void* mutex);
// Does nothing.
void check(void* mutex);
}  // namespace Mutex

// Scope guard over one mutex: keeps the pointer only when lock() took the mutex, and releases it
// on unlock() or destruction.
class MutexHandle {
public:
  MutexHandle() = default;
  ~MutexHandle() { unlock(); }
  MutexHandle(const MutexHandle&) = delete;
  MutexHandle& operator=(const MutexHandle&) = delete;

  bool lock(void* mutex, bool block = true) {
    if (Mutex::lockMutex(mutex, block)) {
      mMutex = mutex;
      return true;
    }
    return false;
  }
  void unlock() {
    if (mMutex) {
      Mutex::unlockMutex(mMutex);
      mMutex = nullptr;
    }
  }

private:
  void* mMutex = nullptr;
};

#endif
