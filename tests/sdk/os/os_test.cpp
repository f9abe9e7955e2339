// The OS stand-in: clock, calendar, interrupt lock, threads and their blocking primitives,
// arenas and addresses, the locked cache.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string.h>

#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

namespace {

TEST(OSClock, StartsAboveZeroAndAdvancesVirtually) {
  hostSetVirtualClock(TRUE);
  OSTime t0 = OSGetTime();
  EXPECT_GT(t0, (OSTime)OS_TIMER_CLOCK);
  EXPECT_EQ(OSGetTime(), t0) << "a virtual clock stands still";
  hostAdvanceMilliseconds(100);
  EXPECT_EQ(OSGetTime() - t0, OSMillisecondsToTicks((OSTime)100));
  OSSleepTicks(OSSecondsToTicks((OSTime)2));
  EXPECT_EQ(OSGetTime() - t0, OSMillisecondsToTicks((OSTime)2100)) << "sleep moves virtual time";
}

TEST(OSClock, RealClockContinuesFromVirtualReading) {
  hostSetVirtualClock(TRUE);
  hostAdvanceTicks(12345);
  OSTime v = OSGetTime();
  hostSetVirtualClock(FALSE);
  OSTime r = OSGetTime();
  EXPECT_GE(r, v);
  EXPECT_LT(r - v, OSSecondsToTicks((OSTime)1));
  hostSetVirtualClock(TRUE);
}

TEST(OSCalendar, SplitsTicksSince2000) {
  struct Case {
    s64 seconds;
    int year, mon, mday, hour, min, sec, wday, yday;
  } cases[] = {
      {0, 2000, 0, 1, 0, 0, 0, 6, 0},                       // Saturday
      {59 * 86400, 2000, 1, 29, 0, 0, 0, 2, 59},            // leap day
      {366 * 86400 + 3661, 2001, 0, 1, 1, 1, 1, 1, 0},
      {3653 * 86400 + 12 * 3600, 2010, 0, 1, 12, 0, 0, 5, 0},
      {(s64)2921 * 86400 + 86399, 2007, 11, 31, 23, 59, 59, 1, 364},
  };
  for (const Case& c : cases) {
    OSCalendarTime ct;
    OSTicksToCalendarTime(OSSecondsToTicks((OSTime)c.seconds), &ct);
    EXPECT_EQ(ct.year, c.year) << c.seconds;
    EXPECT_EQ(ct.mon, c.mon) << c.seconds;
    EXPECT_EQ(ct.mday, c.mday) << c.seconds;
    EXPECT_EQ(ct.hour, c.hour) << c.seconds;
    EXPECT_EQ(ct.min, c.min) << c.seconds;
    EXPECT_EQ(ct.sec, c.sec) << c.seconds;
    EXPECT_EQ(ct.wday, c.wday) << c.seconds;
    EXPECT_EQ(ct.yday, c.yday) << c.seconds;
  }
}

TEST(OSInterrupts, RecursiveAndExclusive) {
  EXPECT_TRUE(OSDisableInterrupts());
  EXPECT_FALSE(OSDisableInterrupts());
  std::atomic<bool> entered{false};
  OSThread t;
  static std::atomic<bool>* flag;
  flag = &entered;
  OSCreateThread(&t, [](void*) -> void* {
    BOOL l = OSDisableInterrupts();
    flag->store(true);
    OSRestoreInterrupts(l);
    return nullptr;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  OSSleepTicks(OSMillisecondsToTicks((OSTime)20));  // virtual: yields only
  for (int i = 0; i < 1000; i++) OSYieldThread();
  EXPECT_FALSE(entered.load()) << "another thread entered while interrupts were disabled";
  OSRestoreInterrupts(FALSE);
  EXPECT_FALSE(entered.load()) << "one level still held";
  OSRestoreInterrupts(TRUE);
  OSJoinThread(&t, nullptr);
  EXPECT_TRUE(entered.load());
}

struct QueueCtx {
  OSThreadQueue queue;
  std::atomic<int> woke{0};
};

TEST(OSThreads, SleepReleasesInterruptLockAndWakeupWakes) {
  static QueueCtx ctx;
  OSInitThreadQueue(&ctx.queue);
  OSThread t;
  OSCreateThread(&t, [](void*) -> void* {
    BOOL l = OSDisableInterrupts();
    OSSleepThread(&ctx.queue);  // gives the interrupt lock away while asleep
    ctx.woke++;
    OSRestoreInterrupts(l);
    return (void*)42;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  // The sleeper holds no lock while asleep: we can take the interrupt lock and wake it.
  for (;;) {
    BOOL l = OSDisableInterrupts();
    OSWakeupThread(&ctx.queue);
    OSRestoreInterrupts(l);
    if (OSIsThreadTerminated(&t)) break;
    OSYieldThread();
  }
  void* result = nullptr;
  EXPECT_TRUE(OSJoinThread(&t, &result));
  EXPECT_EQ(result, (void*)42);
  EXPECT_EQ(ctx.woke.load(), 1);
}

TEST(OSMutex, RecursiveAndTryLockFromOtherThread) {
  static OSMutex m;
  OSInitMutex(&m);
  OSLockMutex(&m);
  EXPECT_TRUE(OSTryLockMutex(&m)) << "the holder may lock again";
  static std::atomic<int> got{-1};
  OSThread t;
  OSCreateThread(&t, [](void*) -> void* {
    got = OSTryLockMutex(&m);
    return nullptr;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  OSJoinThread(&t, nullptr);
  EXPECT_EQ(got.load(), FALSE);
  OSUnlockMutex(&m);
  OSUnlockMutex(&m);
  OSCreateThread(&t, [](void*) -> void* {
    got = OSTryLockMutex(&m);
    OSUnlockMutex(&m);
    return nullptr;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  OSJoinThread(&t, nullptr);
  EXPECT_EQ(got.load(), TRUE);
}

TEST(OSSemaphore, CountsAndTryWait) {
  OSSemaphore s;
  OSInitSemaphore(&s, 0);
  EXPECT_EQ(OSTryWaitSemaphore(&s), 0);
  EXPECT_EQ(OSGetSemaphoreCount(&s), 0);
  EXPECT_EQ(OSSignalSemaphore(&s), 0);
  EXPECT_EQ(OSSignalSemaphore(&s), 1);
  EXPECT_EQ(OSWaitSemaphore(&s), 2);
  EXPECT_EQ(OSTryWaitSemaphore(&s), 1);
  EXPECT_EQ(OSGetSemaphoreCount(&s), 0);
}

TEST(OSMessageQueue, FifoJamAndFull) {
  OSMessage slots[2];
  OSMessageQueue q;
  OSInitMessageQueue(&q, slots, 2);
  EXPECT_TRUE(OSSendMessage(&q, (OSMessage)1, OS_MESSAGE_NOBLOCK));
  EXPECT_TRUE(OSJamMessage(&q, (OSMessage)2, OS_MESSAGE_NOBLOCK));
  EXPECT_FALSE(OSSendMessage(&q, (OSMessage)3, OS_MESSAGE_NOBLOCK));
  OSMessage m = nullptr;
  EXPECT_TRUE(OSReceiveMessage(&q, &m, OS_MESSAGE_NOBLOCK));
  EXPECT_EQ(m, (OSMessage)2);
  EXPECT_TRUE(OSReceiveMessage(&q, &m, OS_MESSAGE_BLOCK));
  EXPECT_EQ(m, (OSMessage)1);
  EXPECT_FALSE(OSReceiveMessage(&q, &m, OS_MESSAGE_NOBLOCK));
}

TEST(OSThreads, CancelledThreadReportsEndedAndJoins) {
  static OSThreadQueue never;
  OSInitThreadQueue(&never);
  OSThread t;
  OSCreateThread(&t, [](void*) -> void* {
    OSSleepThread(&never);
    return (void*)1;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  OSCancelThread(&t);
  EXPECT_TRUE(OSIsThreadTerminated(&t));
  void* r = (void*)7;
  EXPECT_TRUE(OSJoinThread(&t, &r));
  EXPECT_EQ(r, nullptr);
}

// A joined thread and an ended detached thread are gone: their records are freed (the sanitizer
// build's leak check sees any that is not) and the OSThread reads as ended.
TEST(OSThreads, JoinedAndDetachedThreadsAreGone) {
  static std::atomic<int> ran{0};
  OSThread joined[3];
  for (OSThread& t : joined) {
    OSCreateThread(&t, [](void*) -> void* { ran++; return (void*)7; }, nullptr, nullptr, 0, 16, 0);
    OSResumeThread(&t);
  }
  for (OSThread& t : joined) {
    void* result = nullptr;
    EXPECT_TRUE(OSJoinThread(&t, &result));
    EXPECT_EQ(result, (void*)7);
    EXPECT_TRUE(OSIsThreadTerminated(&t));
    EXPECT_FALSE(OSJoinThread(&t, nullptr)) << "a joined thread cannot be joined again";
  }
  static OSThread detached;
  OSCreateThread(&detached, [](void*) -> void* { ran++; return nullptr; }, nullptr, nullptr, 0, 16,
                 OS_THREAD_ATTR_DETACH);
  OSResumeThread(&detached);
  for (int i = 0; i < 100000 && !OSIsThreadTerminated(&detached); i++)
    OSYieldThread();
  EXPECT_TRUE(OSIsThreadTerminated(&detached));
  EXPECT_EQ(ran.load(), 4);
  // A host thread that met the OS stand-in takes its adopted record with it when it ends.
  pthread_t host;
  pthread_create(&host, nullptr, [](void*) -> void* { return OSGetCurrentThread(); }, nullptr);
  pthread_join(host, nullptr);
}

TEST(OSArena, PhysicalAddressesRoundTrip) {
  // The arena bounds move once a heap takes an arena; the buffers' starts are physical 0 and
  // 0x10000000 either way.
  u8* lo1 = (u8*)OSPhysicalToCached(0);
  u8* hi1 = (u8*)OSGetMEM1ArenaHi();
  u8* lo2 = (u8*)OSPhysicalToCached(OS_MEM2_PHYSICAL_BASE);
  EXPECT_EQ((u32)(hi1 - lo1), hostSettings()->mem1Size);
  EXPECT_EQ(OSCachedToPhysical(lo1), 0x00000000u);
  EXPECT_EQ(OSCachedToPhysical(lo1 + 100), 100u);
  EXPECT_EQ(OSCachedToPhysical(lo2 + 32), 0x10000020u);
  EXPECT_EQ(OSPhysicalToCached(0x10000020u), lo2 + 32);
  EXPECT_EQ(OSPhysicalToCached(0x0FFFFFF0u), nullptr) << "past the end of MEM1";
  int local = 0;
  EXPECT_EQ(OSCachedToPhysical(&local), 0xFFFFFFFFu);
  EXPECT_TRUE(OSIsArenaRange(lo2, hostSettings()->mem2Size));
  EXPECT_FALSE(OSIsArenaRange(lo2, (u64)hostSettings()->mem2Size + 1));
}

// Run in a child started with the arenas faulted in (the tests turn that off, so only this case
// reaches that path): the buffers keep their sizes, start on 2 MiB boundaries so that the host
// may back them with 2 MiB pages, and every page of them (the tails past the last whole 2 MiB
// piece included) reads and takes back what it holds. Exits 0 on success.
TEST(OSArena, PrefaultedChild) {
  if (!getenv("KALVO_TEST_PREFAULT_CHILD"))
    GTEST_SKIP() << "runs only as the child of PrefaultedArenasAreZeroAndWritable";
  ASSERT_TRUE(hostSettings()->prefault);
  for (u32 base : {OS_MEM1_PHYSICAL_BASE, OS_MEM2_PHYSICAL_BASE}) {
    u8* lo = (u8*)OSPhysicalToCached(base);
    const u32 size = base ? hostSettings()->mem2Size : hostSettings()->mem1Size;
    EXPECT_EQ((uintptr_t)lo % (2u << 20), 0u);
    EXPECT_TRUE(OSIsArenaRange(lo, size));
    for (u32 at = 0; at < size; at += 4096) {
      volatile u8* p = lo + at;
      *p = *p;
    }
  }
}

TEST(OSArena, PrefaultedArenasAreZeroAndWritable) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("KALVO_PREFAULT", "on", 1);
    setenv("KALVO_TEST_PREFAULT_CHILD", "1", 1);
    setenv("KALVO_MEM1_MB", "13", 1);  // the least the settings take is 11; odd: a tail
    setenv("KALVO_MEM2_MB", "33", 1);
    execl(self, self, "--gtest_filter=OSArena.PrefaultedChild", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OSLockedCache, LoadsAndStoresThroughTheWindow) {
  alignas(32) u8 src[256], dst[256];
  for (int i = 0; i < 256; i++) src[i] = (u8)i;
  memset(dst, 0, sizeof(dst));
  u8* window = (u8*)LCGetBase();
  u64 before = LCGetTransferCount();
  LCLoadBlocks(window, src, 8);
  LCStoreBlocks(dst, window, 8);
  LCQueueWait(0);
  EXPECT_EQ(memcmp(src, dst, 256), 0);
#if !KALVO_RELEASE  // the transfer counter is only kept with the internal checks
  EXPECT_EQ(LCGetTransferCount() - before, 16u);
#endif
  LCLoadBlocks(window + LC_MAX_SIZE - 32, src, 2);  // would leave the window: refused
#if !KALVO_RELEASE
  EXPECT_EQ(LCGetTransferCount() - before, 16u);
#endif
}

std::atomic<int> gResets{0}, gPowers{0};

TEST(OSButtons, CallbacksRunWithInterruptLock) {
  OSSetResetCallback([] {
    gResets++;
    EXPECT_FALSE(OSDisableInterrupts()) << "callback must hold the interrupt lock";
    OSRestoreInterrupts(FALSE);
  });
  OSSetPowerCallback([] { gPowers++; });
  hostPressReset();
  hostPressPower();
  EXPECT_EQ(gResets.load(), 1);
  EXPECT_EQ(gPowers.load(), 1);
  OSSetResetCallback(nullptr);
  OSSetPowerCallback(nullptr);
  hostPressReset();
  EXPECT_EQ(gResets.load(), 1);
}

TEST(OSExits, EachHasItsStatus) {
  EXPECT_EXIT(OSShutdownSystem(), ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF), "");
  EXPECT_EXIT(OSRestart(0), ::testing::ExitedWithCode(OS_EXIT_STATUS_RESTART), "");
  EXPECT_EXIT(OSReturnToMenu(), ::testing::ExitedWithCode(OS_EXIT_STATUS_RETURN_TO_MENU), "");
  EXPECT_EXIT(OSReturnToDataManager(),
              ::testing::ExitedWithCode(OS_EXIT_STATUS_RETURN_TO_DATA_MANAGER), "");
  EXPECT_EXIT(PPCHalt(), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT), "");
}

TEST(VIRetrace, VirtualRetraceAdvancesOneFrame) {
  hostSetVirtualClock(TRUE);
  VIInit();
  VIWaitForRetrace();
  OSTime t0 = OSGetTime();
  u32 n0 = VIGetRetraceCount();
  VIWaitForRetrace();
  EXPECT_EQ(VIGetRetraceCount(), n0 + 1);
  OSTime period = hostSettings()->tv == HOST_TV_PAL ? OS_TIMER_CLOCK / 50 : OS_TIMER_CLOCK / 60;
  EXPECT_EQ(OSGetTime() - t0, period);
}

}  // namespace

// Suspend counts: a suspended thread stops at its next wait, with what it waits for left for
// later, and runs on after as many resumes; the caller of a suspension of another thread returns
// once it has stopped. The stack buffer gets the stack magic at its lowest word.
TEST(OSThreads, SuspendStopsAThreadUntilAsManyResumes) {
  static OSMessageQueue q;
  static OSMessage slots[4];
  static std::atomic<int> taken{0};
  static std::atomic<bool> spin{true};
  OSInitMessageQueue(&q, slots, 4);
  alignas(32) static u8 stack[1024];
  memset(stack, 0, sizeof stack);
  OSThread t;
  OSCreateThread(&t, [](void*) -> void* {
    while (spin.load()) {
    }
    for (;;) {
      OSReceiveMessage(&q, nullptr, OS_MESSAGE_BLOCK);
      taken++;
    }
  }, nullptr, stack + sizeof stack, sizeof stack, 16, OS_THREAD_ATTR_DETACH);
  u32 magic;
  memcpy(&magic, stack, 4);
  EXPECT_EQ(OS_THREAD_STACK_MAGIC, magic);
  EXPECT_EQ(1, OSSuspendThread(&t)) << "created: count 1";
  EXPECT_EQ(2, OSResumeThread(&t));
  EXPECT_EQ(1, OSResumeThread(&t)) << "runs now";
  OSSendMessage(&q, nullptr, OS_MESSAGE_BLOCK);
  spin = false;
  // Running (spinning or taking): the suspension returns once the thread has stopped in a wait.
  EXPECT_EQ(0, OSSuspendThread(&t));
  const int before = taken.load();
  OSSendMessage(&q, nullptr, OS_MESSAGE_BLOCK);
  OSSendMessage(&q, nullptr, OS_MESSAGE_BLOCK);
  for (int i = 0; i < 2000; i++) OSYieldThread();
  EXPECT_EQ(before, taken.load()) << "a suspended thread took a message";
  EXPECT_EQ(1, OSSuspendThread(&t));
  EXPECT_EQ(2, OSResumeThread(&t));
  for (int i = 0; i < 2000; i++) OSYieldThread();
  EXPECT_EQ(before, taken.load()) << "still suspended once";
  EXPECT_EQ(1, OSResumeThread(&t));
  while (taken.load() < 3) OSYieldThread();
  EXPECT_EQ(3, taken.load());
  OSSuspendThread(&t);
  OSCancelThread(&t);
}
