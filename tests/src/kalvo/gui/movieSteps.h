// Stepping the movie player on the virtual clock from a test: each step first waits until every
// console thread waits (the player's threads have done their work for the step), then runs the
// retrace callback or one audio period. Shared by the movie tests and the thp_file fuzz target.
#ifndef KALVO_TESTS_KALVO_GUI_MOVIESTEPS_H
#define KALVO_TESTS_KALVO_GUI_MOVIESTEPS_H

#include <stdint.h>

#include "sdk/ai/ai.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

namespace movieSteps {

// True when every console thread came to wait within 30 s of host time.
inline bool settle() {
  static OSMessageQueue q;
  static OSMessage slot[1];
  OSInitMessageQueue(&q, slot, 1);
  if (!hostStartThread(
          [](void* a) -> void* {
            const BOOL all = hostWaitAllThreadsWaiting(30000);
            OSSendMessage(static_cast<OSMessageQueue*>(a), (OSMessage)(uintptr_t)all,
                          OS_MESSAGE_NOBLOCK);
            return nullptr;
          },
          &q))
    return false;
  OSMessage all = nullptr;
  OSReceiveMessage(&q, &all, OS_MESSAGE_BLOCK);
  return all != nullptr;
}

// One retrace: the installed post-retrace callback, holding the interrupt lock.
inline bool retrace() {
  static u32 count = 0;
  const bool settled = settle();
  BOOL level = OSDisableInterrupts();
  VIRetraceCallback cb = VISetPostRetraceCallback(nullptr);
  VISetPostRetraceCallback(cb);
  if (cb)
    cb(++count);
  OSRestoreInterrupts(level);
  return settled;
}

// One audio DMA period (the clock moves 3 ms).
inline bool audioPeriod() {
  const bool settled = settle();
  hostAdvanceTicks(AI_FRAME_TICKS);
  return settled;
}

}  // namespace movieSteps

#endif
