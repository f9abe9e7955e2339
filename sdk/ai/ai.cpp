#include "sdk/ai/ai.h"

#include <atomic>

namespace {
std::atomic<bool> gInit{false};
std::atomic<AIDCallback> gCallback{nullptr};
std::atomic<u32> gAddr{0}, gLength{0};
std::atomic<bool> gRunning{false};
}  // namespace

extern "C" {
void AIInit(u8*) { gInit = true; }
BOOL AICheckInit(void) { return gInit.load(); }
AIDCallback AIRegisterDMACallback(AIDCallback cb) { return gCallback.exchange(cb); }
void AIInitDMA(u32 addr, u32 length) {
  gAddr = addr & ~31u;
  gLength = length & ~31u;
}
void AIStartDMA(void) { gRunning = true; }
void AIStopDMA(void) { gRunning = false; }
u32 AIGetDMAStartAddr(void) { return gAddr.load(); }
u32 AIGetDMALength(void) { return gLength.load(); }
BOOL hostAiDmaRunning(void) { return gRunning.load(); }
}
