// Host settings, the allocator lock and the exit path of the stand-in.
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

#include <atomic>

namespace {

void copyText(char* dst, size_t size, const char* src) {
  snprintf(dst, size, "%s", src ? src : "");
}

bool parseInt(const char* text, long long lo, long long hi, long long* out) {
  if (!text || !*text)
    return false;
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  if (*end || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

void warnBad(const char* var, const char* value) {
  fprintf(stderr, "kalvo: ignoring %s=\"%s\" (malformed); using the default\n", var, value);
}

void defaultNand(char* out, size_t size) {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    snprintf(out, size, "%s/kalvo/nand", xdg);
    return;
  }
  const char* home = getenv("HOME");
  snprintf(out, size, "%s/.local/share/kalvo/nand", home && *home ? home : "/tmp");
}

void readSettings(HostSettings* s) {
  memset(s, 0, sizeof(*s));
  const char* v;

  if ((v = getenv("KALVO_DISC")) && *v)
    copyText(s->disc, sizeof(s->disc), v);
  else {
    const char* src = getenv("KALVO_SOURCE_DIR");
    snprintf(s->disc, sizeof(s->disc), "%s/disc", src && *src ? src : KALVO_DEFAULT_SOURCE_DIR);
  }

  if ((v = getenv("KALVO_NAND")) && *v)
    copyText(s->nand, sizeof(s->nand), v);
  else
    defaultNand(s->nand, sizeof(s->nand));

  s->language = 1;
  if ((v = getenv("KALVO_LANGUAGE")) && *v) {
    long long n;
    if (parseInt(v, 0, 255, &n))
      s->language = (u8)n;
    else
      warnBad("KALVO_LANGUAGE", v);
  }

  s->tv = HOST_TV_EURGB60;
  s->progressive = FALSE;
  if ((v = getenv("KALVO_TV")) && *v) {
    char mode[64];
    copyText(mode, sizeof(mode), v);
    char* dash = strchr(mode, '-');
    bool ok = true;
    if (dash) {
      *dash = 0;
      if (strcasecmp(dash + 1, "progressive") == 0)
        s->progressive = TRUE;
      else
        ok = false;
    }
    if (strcasecmp(mode, "ntsc") == 0) s->tv = HOST_TV_NTSC;
    else if (strcasecmp(mode, "pal") == 0) s->tv = HOST_TV_PAL;
    else if (strcasecmp(mode, "eurgb60") == 0) s->tv = HOST_TV_EURGB60;
    else if (strcasecmp(mode, "mpal") == 0) s->tv = HOST_TV_MPAL;
    else ok = false;
    if (!ok) {
      warnBad("KALVO_TV", v);
      s->tv = HOST_TV_EURGB60;
      s->progressive = FALSE;
    }
  }

  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  s->headless = !((display && *display) || (wayland && *wayland));
  if ((v = getenv("KALVO_VIDEO")) && *v) {
    if (strcasecmp(v, "window") == 0) s->headless = FALSE;
    else if (strcasecmp(v, "headless") == 0) s->headless = TRUE;
    else warnBad("KALVO_VIDEO", v);
  }

  s->virtualClock = s->headless;
  if ((v = getenv("KALVO_CLOCK")) && *v) {
    if (strcasecmp(v, "real") == 0) s->virtualClock = FALSE;
    else if (strcasecmp(v, "virtual") == 0) s->virtualClock = TRUE;
    else warnBad("KALVO_CLOCK", v);
  }

  copyText(s->input, sizeof(s->input), getenv("KALVO_INPUT"));
  copyText(s->screenshot, sizeof(s->screenshot), getenv("KALVO_SCREENSHOT"));

  s->frames = -1;
  if ((v = getenv("KALVO_FRAMES")) && *v) {
    long long n;
    if (parseInt(v, 0, (1LL << 62), &n))
      s->frames = n;
    else
      warnBad("KALVO_FRAMES", v);
  }

  // Physical addresses give each arena 256 MiB of room (MEM2 starts at 0x10000000).
  s->mem1Size = 24u << 20;
  s->mem2Size = 64u << 20;
  if ((v = getenv("KALVO_MEM1_MB")) && *v) {
    long long n;
    if (parseInt(v, 1, 256, &n)) s->mem1Size = (u32)(n << 20);
    else warnBad("KALVO_MEM1_MB", v);
  }
  if ((v = getenv("KALVO_MEM2_MB")) && *v) {
    long long n;
    if (parseInt(v, 1, 256, &n)) s->mem2Size = (u32)(n << 20);
    else warnBad("KALVO_MEM2_MB", v);
  }
}

HostSettings gSettings;
std::atomic<bool> gSettingsRead{false};
pthread_mutex_t gSettingsLock = PTHREAD_MUTEX_INITIALIZER;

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

}  // namespace

extern "C" {

const HostSettings* hostSettings(void) {
  if (!gSettingsRead.load(std::memory_order_acquire)) {
    pthread_mutex_lock(&gSettingsLock);
    if (!gSettingsRead.load(std::memory_order_relaxed)) {
      readSettings(&gSettings);
      gSettingsRead.store(true, std::memory_order_release);
    }
    pthread_mutex_unlock(&gSettingsLock);
  }
  return &gSettings;
}

void hostSetSettings(const HostSettings* settings) {
  pthread_mutex_lock(&gSettingsLock);
  gSettings = *settings;
  gSettingsRead.store(true, std::memory_order_release);
  pthread_mutex_unlock(&gSettingsLock);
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

void hostAddExitHook(HostExitHook hook) {
  int n = gExitHookCount.load();
  if (n < kMaxExitHooks) {
    gExitHooks[n] = hook;
    gExitHookCount.store(n + 1);
  }
}

void hostExit(int status) {
  // Only the first exit runs the hooks; a hook that exits again ends at once.
  if (!gExiting.exchange(true)) {
    for (int i = gExitHookCount.load() - 1; i >= 0; i--)
      gExitHooks[i]();
  }
  fflush(stdout);
  fflush(stderr);
  // Other console threads may still run: end without static destructors.
  _exit(status);
}

}  // extern "C"
