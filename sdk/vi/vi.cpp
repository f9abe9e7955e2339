#include "sdk/vi/vi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"

namespace {

// gLock guards the settings, the picture and the schedule; retraces also hold the interrupt
// lock (taken first), which VIWaitForRetrace sleeps under.
std::mutex gLock;
bool gInit = false;
// Settings made by the calls, the ones flushed (taking effect at the next retrace), and the
// ones in effect.
bool gBlackSet = true, gBlackFlushed = true, gBlack = true;
void* gFbSet = nullptr;
bool gFbSetPending = false;
void* gFbFlushed = nullptr;
bool gFbFlushedPending = false;
void* gShownFb = nullptr;
u64 gFramesShown = 0;
OSTime gNextRetrace = 0;
std::atomic<u32> gRetraces{0};
std::atomic<VIRetraceCallback> gPre{nullptr}, gPost{nullptr};
OSThreadQueue gRetraceQueue;
pid_t gThreadPid = 0;  // the process the retrace thread runs in

// The configured picture.
bool gConfigured = false;
bool gPal = false, gProgressive = false;
u32 gWidth = 640, gHeight = 480;

// The last frame shown, as RGB (host heap).
u8* gLastFrame = nullptr;
u32 gLastW = 0, gLastH = 0;
u64 gLastNumber = 0;

bool palRate() { return gConfigured ? gPal : hostSettings()->tv == HOST_TV_PAL; }
OSTime retracePeriod() { return palRate() ? OS_TIMER_CLOCK / 50 : OS_TIMER_CLOCK / 60; }
u32 lineBytes() { return ((gWidth + 15) & ~15u) * 2; }

// Turns the shown buffer to RGB (gLock held); false when the host is out of memory.
bool convertShown() {
  u64 need = (u64)gWidth * gHeight * 3;
  if (!gLastFrame || (u64)gLastW * gLastH * 3 < need) {
    u8* p = static_cast<u8*>(realloc(gLastFrame, need));
    if (!p)
      return false;
    gLastFrame = p;
  }
  gdXfbToRgb(static_cast<const u8*>(gShownFb), lineBytes(), gWidth, gHeight, gLastFrame);
  gLastW = gWidth;
  gLastH = gHeight;
  ++gLastNumber;
  return true;
}

// The stop of the retrace thread at exit (the first exit hook to run): the thread makes no
// retrace after it, so nothing it calls (the callbacks, the video back end) runs while the
// process ends and static destruction takes its objects away.
std::atomic<bool> gStopping{false};
std::atomic<bool> gStopped{false};
thread_local bool tRetraceThread = false;

// Host time the exit waits for the thread to see the stop. The thread looks at least every 20 ms;
// the bound only matters when the exiting thread holds what a retrace needs (the interrupt lock).
constexpr int kStopWaitMs = 2000;

void retrace() {
  BOOL level = OSDisableInterrupts();
  if (gStopping.load()) {  // the exit went on without waiting for this thread
    OSRestoreInterrupts(level);
    return;
  }
  u32 count = gRetraces.load() + 1;
  if (VIRetraceCallback pre = gPre.load())
    pre(count);
  bool showsFrame, present = false;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gBlack = gBlackFlushed;
    bool newFrame = gFbFlushedPending;
    if (gFbFlushedPending) {
      gShownFb = gFbFlushed;
      gFbFlushedPending = false;
    }
    showsFrame = gShownFb != nullptr && !gBlack;
    if (showsFrame)
      gFramesShown++;
    if (showsFrame && newFrame)
      present = convertShown();
  }
  // gLastFrame changes only on this thread.
  if (present)
    hostVideoPresent(gLastFrame, gLastW, gLastH);
  hostVideoPoll();
  gRetraces.store(count);
  if (VIRetraceCallback post = gPost.load())
    post(count);
  if (showsFrame)
    hostFrameShown();
  // The frame limit presses power once, at the first shown frame at or past the limit (a frame
  // is shown only once the graphics have started, after the start-up installed the power
  // callback; so a limit of 0 powers off at the game's first chance). The press comes before
  // the waiters wake, so the game sees it at the retrace that reached the limit. A healthy game
  // acts on it within a frame or two; one that has not acted a second of console time later
  // (its power callback does nothing, or it waits where power is not served) is powered off by
  // the guard.
  const s64 limit = hostSettings()->frames;
  if (limit >= 0) {
    static OSTime pressedAt = 0;  // console time of the press; 0: not yet (the clock is far above)
    if (!pressedAt) {
      if (showsFrame && (s64)hostViFramesShown() >= limit) {
        pressedAt = OSGetTime();
        hostPressPowerFromHost();
      }
    } else if (OSGetTime() - pressedAt >= (OSTime)OS_TIMER_CLOCK) {
      char why[160];
      snprintf(why, sizeof(why),
               "the game has not acted on the power press of KALVO_FRAMES=%lld for 1 s of console "
               "time",
               (long long)limit);
      hostGuardPowerOff(why);
    }
  }
  OSWakeupThread(&gRetraceQueue);
  OSRestoreInterrupts(level);
}

void stopRetraces() {
  gStopping.store(true);
  if (tRetraceThread) {
    // Exiting from a retrace (the frame limit's guard): nothing else retraces.
    hostVideoClose();
    return;
  }
  for (int waited = 0; waited < kStopWaitMs && !gStopped.load(); waited++) {
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

// The interrupt thread: real clock, a retrace at each period boundary (one, when it fell
// behind); virtual clock, at the moments every console thread waits.
void* retraceThread(void*) {
  tRetraceThread = true;
  const OSTime slice = OS_TIMER_CLOCK / 50;  // 20 ms: a clock switch is seen within it
  for (;;) {
    if (gStopping.load()) {
      // The back end belongs to this thread (the window's calls must come from one thread).
      hostVideoClose();
      gStopped.store(true);
      return nullptr;
    }
    OSTime target;
    {
      std::lock_guard<std::mutex> lk(gLock);
      target = gNextRetrace;
    }
    OSTime now = OSGetTime();
    if (hostClockIsVirtual()) {
      if (!hostWaitAllThreadsWaiting(20))
        continue;
      now = OSGetTime();
      if (target > now)
        hostAdvanceTicks(target - now);
    } else if (target > now) {
      OSTime wait = target - now < slice ? target - now : slice;
      u64 ns = (u64)wait * 1000000000ull / OS_TIMER_CLOCK;
      struct timespec ts = {(time_t)(ns / 1000000000ull), (long)(ns % 1000000000ull)};
      nanosleep(&ts, nullptr);
      if (OSGetTime() < target)
        continue;
    }
    if (gStopping.load())
      continue;  // seen at the top
    {
      std::lock_guard<std::mutex> lk(gLock);
      OSTime period = retracePeriod();
      gNextRetrace += period;
      now = OSGetTime();
      if (gNextRetrace <= now)  // fell behind: the next retrace is the next period boundary
        gNextRetrace = now + period - (now - gNextRetrace) % period;
    }
    retrace();
  }
  return nullptr;
}

// KALVO_SCREENSHOT, at exit: the last frame shown unblanked (black 640 x 480 when none) as an
// 8-bit RGB PNG. A file that cannot be written gives one line on standard error; the exit
// status stays.
void writeScreenshot() {
  const char* path = hostSettings()->screenshot;
  if (!path[0])
    return;
  u32 w = 0, h = 0;
  hostViPictureSize(&w, &h);
  u64 cap = (u64)(w > 640 ? w : 640) * (h > 528 ? h : 528) * 3;
  u8* rgb = static_cast<u8*>(calloc(1, cap));
  if (!rgb) {
    fprintf(stderr, "kalvo: screenshot %s not written: out of memory\n", path);
    return;
  }
  if (!hostViCopyLastFrame(rgb, cap, &w, &h)) {
    w = 640;
    h = 480;
  }
  const char* error = hostWritePngRgb(path, rgb, w, h);
  if (error)
    fprintf(stderr, "kalvo: screenshot %s not written: %s\n", path, error);
  free(rgb);
}

}  // namespace

extern "C" {

void VIInit(void) {
  bool first = false, start = false;
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gInit) {
      first = true;
      gInit = true;
      OSInitThreadQueue(&gRetraceQueue);
      if (hostSettings()->tv == HOST_TV_PAL)
        gHeight = 528;
      gNextRetrace = OSGetTime() + retracePeriod();
    }
    // A forked process (a death test) has no retrace thread of its own: it starts one.
    if (gThreadPid != getpid()) {
      gThreadPid = getpid();
      start = true;
    }
  }
  if (first) {
    hostWatchFrames();
    hostAddExitHook(writeScreenshot);
    // Registered last, so it runs first: the screenshot then reads a picture that stays put.
    hostAddExitHook(stopRetraces);
  }
  if (start && !hostStartThread(retraceThread, nullptr))
    OSPanic(__FILE__, __LINE__, "VIInit: the host refused the retrace thread");
}

void VIConfigure(const GXRenderModeObj* mode) {
  if (!mode)
    return;
  std::lock_guard<std::mutex> lk(gLock);
  gConfigured = true;
  gPal = (mode->viTVmode >> 2) == VI_PAL;
  gProgressive = (mode->viTVmode & 3) == 2;
  gWidth = mode->fbWidth ? mode->fbWidth : 640;
  gHeight = mode->xfbHeight ? mode->xfbHeight : 480;
}

void VISetBlack(BOOL black) {
  std::lock_guard<std::mutex> lk(gLock);
  gBlackSet = black != 0;
}

void VISetNextFrameBuffer(void* frameBuffer) {
  std::lock_guard<std::mutex> lk(gLock);
  u64 bytes = (u64)lineBytes() * gHeight;
  if (!frameBuffer || !OSIsArenaRange(frameBuffer, bytes)) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      OSReport("VISetNextFrameBuffer: frame buffer %p refused: %llu bytes not inside one arena\n",
               frameBuffer, (unsigned long long)bytes);
    }
    return;
  }
  gFbSet = frameBuffer;
  gFbSetPending = true;
}

void VIFlush(void) {
  std::lock_guard<std::mutex> lk(gLock);
  gBlackFlushed = gBlackSet;
  if (gFbSetPending) {
    gFbFlushed = gFbSet;
    gFbFlushedPending = true;
    gFbSetPending = false;
  }
}

void VIWaitForRetrace(void) {
  VIInit();
  BOOL level = OSDisableInterrupts();
  u32 seen = gRetraces.load();
  while (gRetraces.load() == seen)
    OSSleepThread(&gRetraceQueue);
  OSRestoreInterrupts(level);
}

u32 VIGetRetraceCount(void) { return gRetraces.load(); }

u32 VIGetTvFormat(void) {
  switch (hostSettings()->tv) {
    case HOST_TV_NTSC: return VI_NTSC;
    case HOST_TV_PAL: return VI_PAL;
    case HOST_TV_MPAL: return VI_MPAL;
    default: return VI_EURGB60;
  }
}

u32 VIGetScanMode(void) {
  std::lock_guard<std::mutex> lk(gLock);
  return (gConfigured ? gProgressive : hostSettings()->progressive != 0) ? 1 : 0;
}

u32 VIGetDTVStatus(void) { return hostSettings()->progressive ? 1 : 0; }

u32 VIGetNextField(void) {
  if (VIGetScanMode())
    return VI_FIELD_ABOVE;
  return (gRetraces.load() & 1) == 0 ? VI_FIELD_ABOVE : VI_FIELD_BELOW;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb) { return gPre.exchange(cb); }
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb) { return gPost.exchange(cb); }

BOOL hostViIsBlack(void) {
  std::lock_guard<std::mutex> lk(gLock);
  return gBlack;
}
void* hostViCurrentFrameBuffer(void) {
  std::lock_guard<std::mutex> lk(gLock);
  return gShownFb;
}
u64 hostViFramesShown(void) {
  std::lock_guard<std::mutex> lk(gLock);
  return gFramesShown;
}
void hostViPictureSize(u32* width, u32* height) {
  std::lock_guard<std::mutex> lk(gLock);
  if (width)
    *width = gWidth;
  if (height)
    *height = gHeight;
}
u64 hostViCopyLastFrame(u8* rgb, u64 capacity, u32* width, u32* height) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gLastNumber || !rgb || capacity < (u64)gLastW * gLastH * 3)
    return 0;
  memcpy(rgb, gLastFrame, (size_t)gLastW * gLastH * 3);
  if (width)
    *width = gLastW;
  if (height)
    *height = gLastH;
  return gLastNumber;
}

}  // extern "C"
