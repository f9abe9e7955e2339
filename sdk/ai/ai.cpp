#include "sdk/ai/ai.h"

#include <atomic>

#include "sdk/os/os.h"

namespace {
std::atomic<bool> gInit{false};
std::atomic<AIDCallback> gCallback{nullptr};
std::atomic<u32> gAddr{0}, gLength{0};
std::atomic<bool> gRunning{false};

// The frame clock: with no output device to pace it, one frame per 5 ms of console time.
OSAlarm gFrameAlarm;

void frameDone(OSAlarm*, OSContext*) {
  if (AIDCallback cb = gCallback.load())
    cb();
}
}  // namespace

extern "C" {
void AIInit(u8*) { gInit = true; }
BOOL AICheckInit(void) { return gInit.load(); }
AIDCallback AIRegisterDMACallback(AIDCallback cb) { return gCallback.exchange(cb); }
void AIInitDMA(u32 addr, u32 length) {
  gAddr = addr & ~31u;
  gLength = length & ~31u;
}
void AIStartDMA(void) {
  BOOL level = OSDisableInterrupts();
  if (!gRunning.exchange(true)) {
    OSCreateAlarm(&gFrameAlarm);
    OSSetPeriodicAlarm(&gFrameAlarm, OSGetTime() + AI_FRAME_TICKS, AI_FRAME_TICKS, frameDone);
  }
  OSRestoreInterrupts(level);
}
void AIStopDMA(void) {
  BOOL level = OSDisableInterrupts();
  if (gRunning.exchange(false))
    OSCancelAlarm(&gFrameAlarm);
  OSRestoreInterrupts(level);
}
u32 AIGetDMAStartAddr(void) { return gAddr.load(); }
u32 AIGetDMALength(void) { return gLength.load(); }
BOOL hostAiDmaRunning(void) { return gRunning.load(); }
}
