// Mutexes, the scope guard, semaphores and thread identity.
#include <gtest/gtest.h>

#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "sdk/os/os.h"

namespace {

// Runs fn(arg) on a console thread and returns its result.
template <class F> void* onOtherThread(F fn, void* arg) {
  // The thread entry is a plain function pointer and cannot capture fn, so it is reached through a
  // static, one for each type F. Two overlapping calls with the same F would overwrite each
  // other's pointer.
  static F* gFn;
  gFn = &fn;
  OSThread thread;
  OSCreateThread(&thread, [](void* a) -> void* { return (*gFn)(a); }, arg, nullptr, 0, 16, 0);
  OSResumeThread(&thread);
  void* result = nullptr;
  // Joining before the return keeps thread and fn, both local to this call, alive for as long as
  // the other thread uses them.
  OSJoinThread(&thread, &result);
  return result;
}

// Whether another thread could take the mutex without waiting (it releases it again at once).
bool freeForOthers(void* m) {
  // The try has to come from another thread, since the holder's own try succeeds on a recursive
  // mutex.
  auto tryTake = [](void* mutex) -> void* {
    bool taken = Mutex::lockMutex(mutex, false);
    if (taken)
      Mutex::unlockMutex(mutex);
    // The answer travels as the thread's result pointer: null for not taken, non-null for taken.
    return reinterpret_cast<void*>(uintptr_t(taken));
  };
  return onOtherThread(tryTake, m) != nullptr;
}

TEST(PlatformMutex, RecursiveLockAndTryLock) {
  void* m = Mutex::createMutex(__FILE__, __LINE__);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(*static_cast<U32*>(m), 0x1337F00Du) << "the handle starts with its tag";
  EXPECT_TRUE(freeForOthers(m));
  EXPECT_TRUE(Mutex::lockMutex(m, true));
  EXPECT_TRUE(Mutex::lockMutex(m, false)) << "the holder may lock again";
  EXPECT_FALSE(freeForOthers(m));
  // Two locks need two unlocks: after the first one the holder still has the mutex once, and only
  // the second frees it for others.
  Mutex::unlockMutex(m);
  EXPECT_FALSE(freeForOthers(m)) << "still held once";
  Mutex::unlockMutex(m);
  EXPECT_TRUE(freeForOthers(m));
  Mutex::check(m);
  Mutex::destroyMutex(m);

  // A mutex may also be created without a source file and line.
  void* untagged = Mutex::createMutex(nullptr, 0);
  ASSERT_NE(untagged, nullptr);
  Mutex::destroyMutex(untagged);
}

TEST(PlatformMutex, HandleKeepsOnlyATakenLock) {
  void* m = Mutex::createMutex(__FILE__, __LINE__);
  {
    MutexHandle h;
    EXPECT_TRUE(h.lock(m, true));
    EXPECT_FALSE(freeForOthers(m));
  }
  EXPECT_TRUE(freeForOthers(m)) << "the destructor released it";
  {
    MutexHandle h;
    h.lock(m);
    h.unlock();
    EXPECT_TRUE(freeForOthers(m));
    h.unlock();  // nothing kept: nothing released
  }

  // A handle whose try fails keeps nothing, so its destructor leaves the other holder's lock.
  Mutex::lockMutex(m, true);
  auto tryWithHandle = [](void* mutex) -> void* {
    MutexHandle h;
    return reinterpret_cast<void*>(uintptr_t(h.lock(mutex, false)));
  };
  // A null result means the handle's lock returned false. By then its destructor has run too, so
  // the next check would find the mutex free if the destructor had released it.
  EXPECT_EQ(onOtherThread(tryWithHandle, m), nullptr);
  EXPECT_FALSE(freeForOthers(m));
  Mutex::unlockMutex(m);
  Mutex::destroyMutex(m);
}

TEST(PlatformMutexDeathTest, DestroyingAMutexHeldElsewherePanics) {
  EXPECT_DEATH(
      {
        void* m = Mutex::createMutex(__FILE__, __LINE__);
        OSThread thread;
        static OSSemaphore held;
        OSInitSemaphore(&held, 0);
        OSCreateThread(
            &thread,
            [](void* mutex) -> void* {
              // The lock is taken before the signal, so once the main thread wakes, the mutex is
              // certain to be held elsewhere.
              Mutex::lockMutex(mutex, true);
              OSSignalSemaphore(&held);
              // Looping here keeps the thread alive and the mutex held while the main thread tries
              // to destroy it.
              for (;;)
                OSYieldThread();
            },
            m, nullptr, 0, 16, 0);
        OSResumeThread(&thread);
        OSWaitSemaphore(&held);
        Mutex::destroyMutex(m);
      },
      "Trying to destroy a locked mutex");
}

TEST(PlatformSemaphore, CountsAndTryAcquire) {
  void* s = Semaphore::createSemaphore(0);
  // The handle is the OSSemaphore itself, which lets the test read its count directly.
  OSSemaphore* os = static_cast<OSSemaphore*>(s);
  EXPECT_FALSE(Semaphore::acquireSemaphore(s, false));
  EXPECT_EQ(OSGetSemaphoreCount(os), 0) << "a failed try leaves the count";
  Semaphore::releaseSemaphore(s);
  Semaphore::releaseSemaphore(s);
  EXPECT_EQ(OSGetSemaphoreCount(os), 2);
  EXPECT_TRUE(Semaphore::acquireSemaphore(s, false));
  EXPECT_TRUE(Semaphore::acquireSemaphore(s, true));
  EXPECT_EQ(OSGetSemaphoreCount(os), 0);

  // A blocking acquire waits for a release from another thread.
  OSThread thread;
  static void* gSem;
  gSem = s;
  OSCreateThread(&thread, [](void*) -> void* { Semaphore::releaseSemaphore(gSem); return nullptr; },
                 nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&thread);
  // The count is 0 at this point, so this returns only through the other thread's release, whether
  // that comes before or during the wait.
  EXPECT_TRUE(Semaphore::acquireSemaphore(s, true));
  // The join makes sure the releasing thread is done with the semaphore before it is destroyed.
  OSJoinThread(&thread, nullptr);
  Semaphore::destroySemaphore(s);

  void* three = Semaphore::createSemaphore(3);
  EXPECT_EQ(OSGetSemaphoreCount(static_cast<OSSemaphore*>(three)), 3);
  Semaphore::destroySemaphore(three);
}

TEST(PlatformThread, EveryThreadIsIdZero) {
  EXPECT_EQ(Thread::getCurrentThreadId(), 0u);
  // Adding 1 turns id 0 into a non-null pointer, so it cannot be mistaken for a thread that
  // returned nothing.
  auto id = [](void*) -> void* { return reinterpret_cast<void*>(uintptr_t(Thread::getCurrentThreadId()) + 1); };
  EXPECT_EQ(onOtherThread(id, nullptr), reinterpret_cast<void*>(1));
}

}  // namespace
