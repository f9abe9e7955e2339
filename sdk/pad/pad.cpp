/*
 * Keeps the init flag and each port's last motor command in atomics, so the host queries can read
 * them from another thread without a lock.
 */
#include "sdk/pad/pad.h"

#include <atomic>

namespace {
std::atomic<bool> gInit{false};
std::atomic<u32> gMotor[PAD_MAX_CONTROLLERS];
}  // namespace

extern "C" {
BOOL PADInit(void) {
  gInit = true;
  return TRUE;
}
void PADControlMotor(s32 chan, u32 command) {
  if (chan >= 0 && chan < PAD_MAX_CONTROLLERS)
    gMotor[chan] = command;
}
BOOL hostPadIsInit(void) { return gInit.load(); }
u32 hostPadMotor(s32 chan) {
  return chan >= 0 && chan < PAD_MAX_CONTROLLERS ? gMotor[chan].load() : 0;
}
}
