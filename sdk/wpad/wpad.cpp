#include "sdk/wpad/wpad.h"

#include <atomic>

namespace {
std::atomic<WPADAlloc> gAlloc{nullptr};
std::atomic<WPADFree> gFree{nullptr};
std::atomic<bool> gInit{false};
std::atomic<u32> gMotor[WPAD_MAX_CONTROLLERS];
}  // namespace

extern "C" {
s32 WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
  gAlloc = alloc;
  gFree = free;
  return 0;
}
void WPADInit(void) { gInit = true; }
BOOL WPADIsInit(void) { return gInit.load(); }
void WPADControlMotor(s32 chan, u32 command) {
  if (chan >= 0 && chan < WPAD_MAX_CONTROLLERS)
    gMotor[chan] = command;
}
u32 hostWpadMotor(s32 chan) {
  return chan >= 0 && chan < WPAD_MAX_CONTROLLERS ? gMotor[chan].load() : 0;
}
WPADAlloc hostWpadAllocator(void) { return gAlloc.load(); }
}
