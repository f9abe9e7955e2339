// The allocator lock, host threads with their signal stacks, and the exit path of the stand-in.
#include "sdk/host/host.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <execinfo.h>
#include <sched.h>
#include <signal.h>

#include <atomic>

namespace {

// The allocator lock: a recursive spin lock on an atomic owner. Allocation is short and rarely
// contended (the engine allocates on the main thread), so an uncontended lock is one
// compare-and-swap; a waiter yields after a short spin. Constant-initialised, so it works for
// allocations made by static initialisers before main.
std::atomic<uintptr_t> gAllocOwner{0};
int gAllocDepth = 0;  // touched only by the owner
thread_local char tAllocToken;

constexpr int kMaxExitHooks = 16;
HostExitHook gExitHooks[kMaxExitHooks];
std::atomic<int> gExitHookCount{0};
std::atomic<bool> gExiting{false};

// The alternate signal stacks. Large enough for the fault handlers' reports (formatted printing,
// a backtrace, the heap report), with room for sanitizer builds' bigger frames. Each stack is
// found through a thread-specific key, whose destructor frees it when the thread ends, and is
// also on one list, so a leak check never mistakes the stack of a thread it cannot see (a forked
// child's) for a leak.
constexpr size_t kSignalStackBytes = 256u << 10;
struct SignalStack {
  SignalStack* prev;
  SignalStack* next;
  alignas(16) unsigned char bytes[kSignalStackBytes];
};
pthread_mutex_t gSignalStacksLock = PTHREAD_MUTEX_INITIALIZER;
SignalStack* gSignalStacks = nullptr;
pthread_key_t gSignalStackKey;
pthread_once_t gSignalStackKeyOnce = PTHREAD_ONCE_INIT;

void freeSignalStack(void* raw) {
  SignalStack* stack = static_cast<SignalStack*>(raw);
  stack_t off;
  memset(&off, 0, sizeof(off));
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  pthread_mutex_lock(&gSignalStacksLock);
  if (stack->prev)
    stack->prev->next = stack->next;
  else
    gSignalStacks = stack->next;
  if (stack->next)
    stack->next->prev = stack->prev;
  pthread_mutex_unlock(&gSignalStacksLock);
  free(stack);
}

void makeSignalStackKey() { pthread_key_create(&gSignalStackKey, freeSignalStack); }

struct ThreadStart {
  void* (*fn)(void*);
  void* arg;
};

thread_local bool tSdkThread = false;

void* threadStart(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  free(raw);
  tSdkThread = true;
  hostUseSignalStack();
  return start.fn(start.arg);
}

}  // namespace

extern "C" {

void hostUseSignalStack(void) {
  pthread_once(&gSignalStackKeyOnce, makeSignalStackKey);
  if (pthread_getspecific(gSignalStackKey))
    return;
  SignalStack* stack = static_cast<SignalStack*>(malloc(sizeof(SignalStack)));
  if (!stack)
    return;  // the thread runs without one; a fault on an overflowed stack then ends it silently
  stack_t ss;
  memset(&ss, 0, sizeof(ss));
  ss.ss_sp = stack->bytes;
  ss.ss_size = sizeof(stack->bytes);
  if (sigaltstack(&ss, nullptr) != 0) {
    free(stack);
    return;
  }
  pthread_mutex_lock(&gSignalStacksLock);
  stack->prev = nullptr;
  stack->next = gSignalStacks;
  if (gSignalStacks)
    gSignalStacks->prev = stack;
  gSignalStacks = stack;
  pthread_mutex_unlock(&gSignalStacksLock);
  pthread_setspecific(gSignalStackKey, stack);
}

BOOL hostIsSdkThread(void) { return tSdkThread ? TRUE : FALSE; }

BOOL hostStartThread(void* (*fn)(void*), void* arg) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  if (!start)
    return FALSE;
  start->fn = fn;
  start->arg = arg;
  pthread_t tid;
  if (pthread_create(&tid, nullptr, threadStart, start) != 0) {
    free(start);
    return FALSE;
  }
  pthread_detach(tid);
  return TRUE;
}

void hostAllocLock(void) {
  const uintptr_t me = (uintptr_t)&tAllocToken;
  if (gAllocOwner.load(std::memory_order_relaxed) == me) {
    gAllocDepth++;
    return;
  }
  for (int spins = 0;; spins++) {
    uintptr_t expected = 0;
    if (gAllocOwner.compare_exchange_weak(expected, me, std::memory_order_acquire,
                                          std::memory_order_relaxed))
      break;
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else
      sched_yield();
  }
  gAllocDepth = 1;
}

void hostAllocUnlock(void) {
  const uintptr_t me = (uintptr_t)&tAllocToken;
  if (gAllocOwner.load(std::memory_order_relaxed) != me)
    return;  // not held by this thread: nothing to release
  if (--gAllocDepth == 0)
    gAllocOwner.store(0, std::memory_order_release);
}

int hostBacktrace(void** frames, int max) {
  if (max <= 0)
    return 0;
  void* raw[64];
  int n = backtrace(raw, max + 1 < 64 ? max + 1 : 64);
  int count = 0;
  for (int i = 1; i < n && count < max; i++)  // skip hostBacktrace itself
    frames[count++] = raw[i];
  return count;
}

// Runs the exit hooks once: from hostExit, or from exit() (a plain return from main).
static void runExitHooks(void) {
  // Only the first exit runs the hooks; a hook that exits again ends at once.
  if (!gExiting.exchange(true)) {
    for (int i = gExitHookCount.load() - 1; i >= 0; i--)
      gExitHooks[i]();
  }
}

void hostAddExitHook(HostExitHook hook) {
  int n = gExitHookCount.load();
  if (n == 0)
    atexit(runExitHooks);
  if (n < kMaxExitHooks) {
    gExitHooks[n] = hook;
    gExitHookCount.store(n + 1);
  }
}

void hostExit(int status) {
  runExitHooks();
  fflush(stdout);
  fflush(stderr);
  // Other console threads may still run: end without static destructors.
  _exit(status);
}

}  // extern "C"
