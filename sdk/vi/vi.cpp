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

void retrace() {
  BOOL level = OSDisableInterrupts();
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
  // The frame limit presses power at every shown frame from the limit on, and, should the game
  // stop showing frames, again once a second of console time has passed since the first press:
  // a second host press ends a game whose power callback does nothing. The press comes before
  // the waiters wake, so the game sees it at the retrace that reached the limit.
  s64 limit = hostSettings()->frames;
  if (limit >= 0 && (s64)hostViFramesShown() >= limit) {
    static OSTime firstPress = 0;
    OSTime now = OSGetTime();
    if (showsFrame || (firstPress && now - firstPress >= (OSTime)OS_TIMER_CLOCK)) {
      if (!firstPress)
        firstPress = now;
      hostPressPowerFromHost();
    }
  }
  OSWakeupThread(&gRetraceQueue);
  OSRestoreInterrupts(level);
}

// The interrupt thread: real clock, a retrace at each period boundary (one, when it fell
// behind); virtual clock, at the moments every console thread waits.
void* retraceThread(void*) {
  const OSTime slice = OS_TIMER_CLOCK / 50;  // 20 ms: a clock switch is seen within it
  for (;;) {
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
