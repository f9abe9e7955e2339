#include "sdk/vi/vi.h"

#include <atomic>
#include <mutex>

#include "sdk/host/host.h"

namespace {
std::mutex gLock;
bool gInit = false;
bool gBlackPending = true, gBlack = true;
void* gNextFb = nullptr;
void* gShownFb = nullptr;
bool gFbPending = false;
u32 gRetraces = 0;
u64 gFramesShown = 0;
OSTime gNextRetrace = 0;
std::atomic<VIRetraceCallback> gPre{nullptr}, gPost{nullptr};

OSTime retracePeriod() {
  return hostSettings()->tv == HOST_TV_PAL ? OS_TIMER_CLOCK / 50 : OS_TIMER_CLOCK / 60;
}
}  // namespace

extern "C" {

void VIInit(void) {
  std::lock_guard<std::mutex> lk(gLock);
  if (gInit)
    return;
  gInit = true;
  gNextRetrace = OSGetTime() + retracePeriod();
  hostWatchFrames();
}

void VISetBlack(BOOL black) {
  std::lock_guard<std::mutex> lk(gLock);
  gBlackPending = black != 0;
}

void VISetNextFrameBuffer(void* frameBuffer) {
  std::lock_guard<std::mutex> lk(gLock);
  gNextFb = frameBuffer;
  gFbPending = true;
}

void VIFlush(void) {
  std::lock_guard<std::mutex> lk(gLock);
  gBlack = gBlackPending;
  if (gFbPending) {
    gShownFb = gNextFb;
    gFbPending = false;
  }
}

void VIWaitForRetrace(void) {
  OSTime target;
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gInit) {
      gInit = true;
      gNextRetrace = OSGetTime() + retracePeriod();
      hostWatchFrames();
    }
    OSTime now = OSGetTime();
    if (gNextRetrace <= now)  // fell behind: the next retrace is the next period boundary
      gNextRetrace = now + retracePeriod() - (now - gNextRetrace) % retracePeriod();
    target = gNextRetrace;
    gNextRetrace += retracePeriod();
  }
  OSTime now = OSGetTime();
  if (target > now) {
    if (hostClockIsVirtual())
      hostAdvanceTicks(target - now);
    else
      OSSleepTicks(target - now);
  }
  u32 count;
  bool showsFrame;
  {
    std::lock_guard<std::mutex> lk(gLock);
    count = ++gRetraces;
    showsFrame = gShownFb != nullptr && !gBlack;
    if (showsFrame)
      gFramesShown++;
  }
  BOOL level = OSDisableInterrupts();
  if (VIRetraceCallback pre = gPre.load())
    pre(count);
  if (VIRetraceCallback post = gPost.load())
    post(count);
  OSRestoreInterrupts(level);
  if (showsFrame)
    hostFrameShown();
  // The frame limit presses power at every shown frame from the limit on, and, should the game
  // stop showing frames, again once a second of console time has passed since the first press:
  // a second host press ends a game whose power callback does nothing.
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
}

u32 VIGetRetraceCount(void) {
  std::lock_guard<std::mutex> lk(gLock);
  return gRetraces;
}

u32 VIGetTvFormat(void) {
  switch (hostSettings()->tv) {
    case HOST_TV_NTSC: return VI_NTSC;
    case HOST_TV_PAL: return VI_PAL;
    case HOST_TV_MPAL: return VI_MPAL;
    default: return VI_EURGB60;
  }
}

u32 VIGetScanMode(void) { return hostSettings()->progressive ? 1 : 0; }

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

}  // extern "C"
