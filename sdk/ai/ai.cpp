/*
 * Plays audio from a settable memory address, one short frame per tick of a periodic OS alarm.
 * Each tick runs the registered callback, copies a frame from the current address and hands it to
 * the host's audio output. Starting and stopping only set and cancel the alarm; address, length
 * and callback outlive a stop. The shared state is atomic, so the getters take no lock.
 */
#include "sdk/ai/ai.h"

#include <string.h>

#include <atomic>

#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {
std::atomic<bool> gInit{false};
std::atomic<AIDCallback> gCallback{nullptr};
std::atomic<u32> gAddr{0}, gLength{0}, gRate{AI_SAMPLERATE_32KHZ};
std::atomic<bool> gRunning{false};
std::atomic<u64> gPeriods{0};

// The period clock: an OS alarm at start + k x AI_FRAME_TICKS (the alarm keeps absolute due
// times, so a late run does not move the later ones).
OSAlarm gPeriodAlarm;

void period(OSAlarm*, OSContext*) {
  // The callback comes before the address is read, so a buffer it sets with AIInitDMA plays in
  // this same period.
  if (AIDCallback cb = gCallback.load())
    cb();
  s16 frame[AI_FRAME_SAMPLES * 2];
  const void* src = OSPhysicalToCached(gAddr.load());
  if (src && OSIsArenaRange(src, AI_FRAME_BYTES))
    memcpy(frame, src, AI_FRAME_BYTES);
  else
    memset(frame, 0, sizeof(frame));
  hostAudioPlay(frame, AI_FRAME_SAMPLES);
  gPeriods++;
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
  // A second start changes nothing, which keeps the running alarm's phase.
  if (!gRunning.exchange(true)) {
    OSCreateAlarm(&gPeriodAlarm);
    OSSetPeriodicAlarm(&gPeriodAlarm, OSGetTime() + AI_FRAME_TICKS, AI_FRAME_TICKS, period);
  }
  OSRestoreInterrupts(level);
}
void AIStopDMA(void) {
  BOOL level = OSDisableInterrupts();
  if (gRunning.exchange(false))
    OSCancelAlarm(&gPeriodAlarm);
  OSRestoreInterrupts(level);
}
u32 AIGetDMAStartAddr(void) { return gAddr.load(); }
u32 AIGetDMALength(void) { return gLength.load(); }
void AISetDSPSampleRate(u32 rate) { gRate = rate ? AI_SAMPLERATE_48KHZ : AI_SAMPLERATE_32KHZ; }
u32 AIGetDSPSampleRate(void) { return gRate.load(); }
BOOL hostAiDmaRunning(void) { return gRunning.load(); }
u64 hostAiPeriodCount(void) { return gPeriods.load(); }
}
