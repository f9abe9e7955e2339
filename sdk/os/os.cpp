// Clock, calendar, caches, error handlers, buttons, exits and arenas of the OS stand-in.
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>
#include <mutex>

#include "sdk/os/os_local.h"

// ---- Clock --------------------------------------------------------------------------------------

namespace {

// Seconds from 1970-01-01 to 2000-01-01, the console clock's epoch.
constexpr s64 kEpochOffsetSeconds = 946684800;
// The virtual clock starts at 2010-01-01 00:00:00 so headless runs are reproducible.
constexpr s64 kVirtualStartSeconds = 315532800 + 86400;  // 10 years incl. 3 leap days

s64 nsToTicks(s64 ns) {
  // ticks = ns * 60.75e6 / 1e9 = ns * 243 / 4000, without overflow for centuries.
  return (ns / 4000) * 243 + ((ns % 4000) * 243) / 4000;
}

s64 monotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (s64)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

std::mutex gClockLock;
bool gClockInit = false;
bool gVirtual = false;
s64 gRealOffset = 0;   // real reading = gRealOffset + nsToTicks(monotonic)
s64 gVirtualNow = 0;   // virtual reading

void clockInitLocked() {
  if (gClockInit)
    return;
  gClockInit = true;
  struct timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  s64 wallNs = ((s64)wall.tv_sec - kEpochOffsetSeconds) * 1000000000 + wall.tv_nsec;
  if (wallNs < 1000000000)
    wallNs = 1000000000;  // a host clock before 2000 still reads well above zero
  gRealOffset = nsToTicks(wallNs) - nsToTicks(monotonicNs());
  gVirtualNow = (s64)kVirtualStartSeconds * OS_TIMER_CLOCK;
  gVirtual = hostSettings()->virtualClock;
}

OSTime readLocked() {
  clockInitLocked();
  return gVirtual ? gVirtualNow : gRealOffset + nsToTicks(monotonicNs());
}

}  // namespace

extern "C" {

OSTime OSGetTime(void) {
  std::lock_guard<std::mutex> lk(gClockLock);
  return readLocked();
}

OSTick OSGetTick(void) { return (OSTick)OSGetTime(); }

BOOL hostClockIsVirtual(void) {
  std::lock_guard<std::mutex> lk(gClockLock);
  clockInitLocked();
  return gVirtual;
}

void hostSetVirtualClock(BOOL isVirtual) {
  std::lock_guard<std::mutex> lk(gClockLock);
  OSTime now = readLocked();
  gVirtual = isVirtual != 0;
  if (gVirtual)
    gVirtualNow = now;
  else
    gRealOffset = now - nsToTicks(monotonicNs());
}

std::atomic<HostClockListener> gClockListener{nullptr};

void hostSetClockListener(HostClockListener listener) { gClockListener = listener; }

void hostAdvanceTicks(OSTime ticks) {
  if (ticks <= 0)
    return;
  bool moved;
  {
    std::lock_guard<std::mutex> lk(gClockLock);
    clockInitLocked();
    moved = gVirtual;
    if (gVirtual)
      gVirtualNow += ticks;
  }
  // Outside the clock lock: the alarms and the listener read the clock.
  if (moved)
    osRunDueAlarms();
  if (HostClockListener l = gClockListener.load(); moved && l)
    l();
}

void hostAdvanceMilliseconds(u32 ms) { hostAdvanceTicks(OSMillisecondsToTicks((OSTime)ms)); }

void OSSleepTicks(OSTime ticks) {
  if (ticks <= 0)
    return;
  if (hostClockIsVirtual()) {
    // The clock moves at once (running the due alarms and the clock listener on this thread).
    // No host yield: on a loaded host a yield gives away a whole time slice, so a wait made of
    // many short sleeps (a thousand of 1 ms) took host time in proportion to the host's load,
    // and a healthy run met the host-time guard. Other console threads run on their own.
    hostAdvanceTicks(ticks);
    return;
  }
  // ns = ticks * 4000 / 243
  s64 ns = (ticks / 243) * 4000 + ((ticks % 243) * 4000) / 243;
  osHostSleepNanoseconds(ns);
}

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out) {
  if (!out)
    return;
  if (ticks < 0)
    ticks = 0;
  s64 totalUs = (ticks / 243) * 4000 / 1000 + ((ticks % 243) * 4000) / 243 / 1000;
  s64 secs = totalUs / 1000000;
  s64 us = totalUs % 1000000;
  out->msec = (int)(us / 1000);
  out->usec = (int)(us % 1000);
  s64 days = secs / 86400;
  s64 rem = secs % 86400;
  out->hour = (int)(rem / 3600);
  out->min = (int)(rem % 3600 / 60);
  out->sec = (int)(rem % 60);
  out->wday = (int)((days + 6) % 7);  // 2000-01-01 was a Saturday
  int year = 2000;
  for (;;) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int len = leap ? 366 : 365;
    if (days < len)
      break;
    days -= len;
    year++;
  }
  out->year = year;
  out->yday = (int)days;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int mon = 0;
  while (mon < 11) {
    int len = kMonthDays[mon] + (mon == 1 && leap ? 1 : 0);
    if (days < len)
      break;
    days -= len;
    mon++;
  }
  out->mon = mon;
  out->mday = (int)days + 1;
}

// ---- Caches and the locked cache ----------------------------------------------------------------

namespace {
alignas(32) u8 gLockedCache[LC_MAX_SIZE];
std::atomic<bool> gLCEnabled{false};
#if !KALVO_RELEASE
// A test counter, so only in builds with the internal checks: an atomic add on every transfer.
std::atomic<u64> gLCTransfers{0};
#endif

inline void countTransfers(u32 bytes) {
#if !KALVO_RELEASE
  gLCTransfers.fetch_add(bytes / 32, std::memory_order_relaxed);
#else
  (void)bytes;
#endif
}

bool inWindow(const void* p, u32 bytes) {
  const u8* b = static_cast<const u8*>(p);
  return b >= gLockedCache && bytes <= LC_MAX_SIZE && b + bytes <= gLockedCache + LC_MAX_SIZE;
}
}  // namespace

void DCInvalidateRange(void*, u32) {}
void DCFlushRange(void*, u32) {}
void DCStoreRange(void*, u32) {}
void DCFlushRangeNoSync(void*, u32) {}
void PPCSync(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
void ICInvalidateRange(void*, u32) {}

void* LCGetBase(void) { return gLockedCache; }
void LCEnable(void) { gLCEnabled = true; }
void LCDisable(void) { gLCEnabled = false; }
BOOL LCIsEnabled(void) { return gLCEnabled.load(); }

void LCLoadBlocks(void* destTag, void* srcAddr, u32 numBlocks) {
  u32 bytes = (numBlocks ? numBlocks : 128) * 32;
  if (!srcAddr || !inWindow(destTag, bytes))
    return;
  memcpy(destTag, srcAddr, bytes);
  countTransfers(bytes);
}

void LCStoreBlocks(void* destAddr, void* srcTag, u32 numBlocks) {
  u32 bytes = (numBlocks ? numBlocks : 128) * 32;
  if (!destAddr || !inWindow(srcTag, bytes))
    return;
  memcpy(destAddr, srcTag, bytes);
  countTransfers(bytes);
}

void LCQueueWait(u32) {}
u64 LCGetTransferCount(void) {
#if !KALVO_RELEASE
  return gLCTransfers.load();
#else
  return 0;
#endif
}

// ---- Error handlers -----------------------------------------------------------------------------

namespace {
std::atomic<OSErrorHandler> gErrorHandlers[OS_ERROR_MAX];
std::atomic<bool> gFaultSignalsInstalled{false};

void fillContext(OSContext* ctx, void* sp, void* pc) {
  memset(ctx, 0, sizeof(*ctx));
  ctx->gpr[1] = (u32)(uintptr_t)sp;
  ctx->srr0 = (u32)(uintptr_t)pc;
}

void onFaultSignal(int sig, siginfo_t* info, void* uc) {
  OSError error = sig == SIGBUS ? OS_ERROR_ALIGNMENT : sig == SIGILL ? OS_ERROR_ISI : OS_ERROR_DSI;
  OSErrorHandler handler = gErrorHandlers[error].load();
  if (!handler) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  OSContext ctx;
  void* pc = nullptr;
  void* sp = nullptr;
#if defined(__x86_64__)
  ucontext_t* u = static_cast<ucontext_t*>(uc);
  pc = (void*)u->uc_mcontext.gregs[REG_RIP];
  sp = (void*)u->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
  ucontext_t* u = static_cast<ucontext_t*>(uc);
  pc = (void*)u->uc_mcontext.pc;
  sp = (void*)u->uc_mcontext.sp;
#else
  (void)uc;
#endif
  fillContext(&ctx, sp, pc);
  handler(error, &ctx, 0, (u32)(uintptr_t)info->si_addr);
  // A handler that returns leaves the fault unresolved: end as the host would.
  signal(sig, SIG_DFL);
  raise(sig);
}

void installFaultSignals() {
  // The handler must run after a stack overflow too: the installing thread (the main thread in
  // the program) gets its alternate stack here, sdk threads get theirs when they start.
  hostUseSignalStack();
  if (gFaultSignalsInstalled.exchange(true))
    return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = onFaultSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  sigaction(SIGILL, &sa, nullptr);
}
}  // namespace

OSErrorHandler OSSetErrorHandler(OSError error, OSErrorHandler handler) {
  if (error >= OS_ERROR_MAX)
    return nullptr;
  OSErrorHandler old = gErrorHandlers[error].exchange(handler);
  if (handler && (error == OS_ERROR_DSI || error == OS_ERROR_ISI || error == OS_ERROR_ALIGNMENT))
    installFaultSignals();
  return old;
}

BOOL hostRaiseError(OSError error, u32 dsisr, u32 dar) {
  if (error >= OS_ERROR_MAX)
    return FALSE;
  OSErrorHandler handler = gErrorHandlers[error].load();
  if (!handler)
    return FALSE;
  OSContext ctx;
  int marker = 0;
  fillContext(&ctx, &marker, __builtin_return_address(0));
  handler(error, &ctx, dsisr, dar);
  return TRUE;
}

// ---- Reset and power ----------------------------------------------------------------------------

namespace {
std::atomic<OSResetCallback> gResetCallback{nullptr};
std::atomic<OSPowerCallback> gPowerCallback{nullptr};
sem_t gPowerSignal;
std::once_flag gSignalWatcherOnce;

void firePower() {
  OSPowerCallback cb = gPowerCallback.load();
  if (!cb)
    return;
  BOOL level = OSDisableInterrupts();
  cb();
  OSRestoreInterrupts(level);
}

void onPowerSignal(int) {
  sem_post(&gPowerSignal);  // async-signal-safe; the watcher thread runs the callback
}

void* signalWatcher(void*) {
  for (;;) {
    while (sem_wait(&gPowerSignal) != 0 && errno == EINTR) {
    }
    hostPressPowerFromHost();
    // One interrupt often arrives twice (a supervisor such as timeout(1) signals the program and
    // then its whole process group): signals within 250 ms of a press are that same press, not
    // the second press that powers off at once.
    struct timespec settle = {0, 250 * 1000000};
    while (nanosleep(&settle, &settle) != 0 && errno == EINTR) {
    }
    while (sem_trywait(&gPowerSignal) == 0) {
    }
  }
  return nullptr;
}

void startSignalWatcher() {
  std::call_once(gSignalWatcherOnce, [] {
    sem_init(&gPowerSignal, 0, 0);
    hostStartThread(signalWatcher, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onPowerSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  });
}
}  // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback) {
  return gResetCallback.exchange(callback);
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
  OSPowerCallback old = gPowerCallback.exchange(callback);
  if (callback)
    startSignalWatcher();
  return old;
}

void hostPressReset(void) {
  OSResetCallback cb = gResetCallback.load();
  if (!cb)
    return;
  BOOL level = OSDisableInterrupts();
  cb();
  OSRestoreInterrupts(level);
}

void hostPressPower(void) { firePower(); }

// ---- Exits --------------------------------------------------------------------------------------

void OSShutdownSystem(void) { hostExit(OS_EXIT_STATUS_POWER_OFF); }
void OSRestart(u32) { hostExit(OS_EXIT_STATUS_RESTART); }
void OSReturnToMenu(void) { hostExit(OS_EXIT_STATUS_RETURN_TO_MENU); }
void OSReturnToDataManager(void) { hostExit(OS_EXIT_STATUS_RETURN_TO_DATA_MANAGER); }
void PPCHalt(void) { hostExit(OS_EXIT_STATUS_HALT); }

// ---- Arenas -------------------------------------------------------------------------------------

namespace {
struct Arena {
  u8* base;
  u32 size;
  void* lo;
  void* hi;
};
Arena gMem1, gMem2;
std::once_flag gArenaOnce;

// Host memory for one arena, aligned to a 2 MiB boundary so that the host can back it with
// 2 MiB pages. Never returned: the arenas live as long as the process. From the host heap, not a
// mapping of its own, so that the leak checker reads the heap heads' host pointers inside it.
u8* arenaReserve(u32 size) {
  void* p = nullptr;
  return posix_memalign(&p, size_t(2) << 20, size) == 0 ? static_cast<u8*>(p) : nullptr;
}

// This thread's processor time in seconds, the host's work for it included: a fault that
// compacts memory costs that, while time the thread waits for the processor does not count.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Faults every page of an arena in, 2 MiB at a time on 2 MiB host pages while `huge` holds:
// an engine that spreads objects over hundreds of MiB misses the host's address cache on 4 KiB
// pages. A host short of free 2 MiB blocks compacts memory to make them, which can cost seconds
// (~6 ms a piece, 1.4 s for 512 MiB); so once a piece takes far longer than clearing 2 MiB does,
// `huge` turns off and the rest stays on 4 KiB pages. Advisory: on a host without these calls the
// pages fault in on first use instead.
void arenaPrefault(u8* base, u32 size, bool* huge) {
  const size_t piece = size_t(2) << 20;
  const double budget = 2e-3;  // seconds of this thread's time; clearing 2 MiB takes ~0.3 ms
  size_t done = 0;
  for (; *huge && done + piece <= size; done += piece) {
    const double t0 = threadSeconds();
    madvise(base + done, piece, MADV_HUGEPAGE);
    madvise(base + done, piece, MADV_POPULATE_WRITE);
    *huge = threadSeconds() - t0 <= budget;
  }
  if (done < size)
    madvise(base + done, size - done, MADV_POPULATE_WRITE);
}

void arenaInit() {
  std::call_once(gArenaOnce, [] {
    const HostSettings* s = hostSettings();
    // The arenas are the console's physical memory: host buffers, never returned.
    gMem1.size = s->mem1Size;
    gMem2.size = s->mem2Size;
    gMem1.base = arenaReserve(gMem1.size);
    gMem2.base = arenaReserve(gMem2.size);
    if (!gMem1.base || !gMem2.base) {
      fprintf(stderr, "kalvo: cannot reserve the console's memory arenas\n");
      abort();
    }
    // Fault every page in now, as the console's memory is there from power-on: a first touch in
    // the middle of a frame costs a host fault, and the heaps spread new objects over the arena.
    // The tests, which start a process each, turn it off (KALVO_PREFAULT=off): it costs ~45 ms
    // of host time a start. Without it the arenas stay on 4 KiB pages, so a scattered first
    // touch clears 4 KiB, not 2 MiB.
    if (s->prefault) {
      bool huge = true;
      arenaPrefault(gMem1.base, gMem1.size, &huge);
      arenaPrefault(gMem2.base, gMem2.size, &huge);
    }
    gMem1.lo = gMem1.base + OS_MEM1_SYSTEM_SIZE;
    gMem1.hi = gMem1.base + gMem1.size;
    gMem2.lo = gMem2.base;
    gMem2.hi = gMem2.base + gMem2.size;
  });
}
}  // namespace

void* OSGetMEM1ArenaLo(void) { arenaInit(); return gMem1.lo; }
void* OSGetMEM1ArenaHi(void) { arenaInit(); return gMem1.hi; }
void* OSGetMEM2ArenaLo(void) { arenaInit(); return gMem2.lo; }
void* OSGetMEM2ArenaHi(void) { arenaInit(); return gMem2.hi; }
void OSSetMEM1ArenaLo(void* addr) { arenaInit(); gMem1.lo = addr; }
void OSSetMEM1ArenaHi(void* addr) { arenaInit(); gMem1.hi = addr; }
void OSSetMEM2ArenaLo(void* addr) { arenaInit(); gMem2.lo = addr; }
void OSSetMEM2ArenaHi(void* addr) { arenaInit(); gMem2.hi = addr; }

u32 OSCachedToPhysical(const void* addr) {
  arenaInit();
  const u8* p = static_cast<const u8*>(addr);
  if (p >= gMem1.base && p < gMem1.base + gMem1.size)
    return OS_MEM1_PHYSICAL_BASE + (u32)(p - gMem1.base);
  if (p >= gMem2.base && p < gMem2.base + gMem2.size)
    return OS_MEM2_PHYSICAL_BASE + (u32)(p - gMem2.base);
  return 0xFFFFFFFFu;
}

void* OSPhysicalToCached(u32 paddr) {
  arenaInit();
  if (paddr < OS_MEM1_PHYSICAL_BASE + gMem1.size)
    return gMem1.base + (paddr - OS_MEM1_PHYSICAL_BASE);
  if (paddr >= OS_MEM2_PHYSICAL_BASE && paddr - OS_MEM2_PHYSICAL_BASE < gMem2.size)
    return gMem2.base + (paddr - OS_MEM2_PHYSICAL_BASE);
  return nullptr;
}

u64 OSArenaBytesFrom(const void* addr) {
  arenaInit();
  const u8* p = static_cast<const u8*>(addr);
  for (const Arena* a : {&gMem1, &gMem2})
    if (p >= a->base && p < a->base + a->size)
      return (u64)(a->base + a->size - p);
  return 0;
}

BOOL OSIsArenaRange(const void* addr, u64 size) {
  arenaInit();
  const u8* p = static_cast<const u8*>(addr);
  for (const Arena* a : {&gMem1, &gMem2})
    if (p >= a->base && p <= a->base + a->size && size <= (u64)(a->base + a->size - p))
      return TRUE;
  return FALSE;
}

// ---- Fallback diagnostics -----------------------------------------------------------------------
// The program's own definitions (src/platform) replace these in the real program.

__attribute__((weak)) void OSVReport(const char* format, va_list args) {
  vfprintf(stderr, format, args);
}

__attribute__((weak)) void OSReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

__attribute__((weak)) void OSPanic(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fprintf(stderr, " in \"%s\" on line %d.\n", file, line);
  PPCHalt();
}

}  // extern "C"
