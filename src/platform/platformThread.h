// Thread identity. On this console every thread reports the id 0, so every caller counts as the
// main thread wherever the engine compares thread ids (console calls from other threads are
// therefore never posted to the main thread).
#ifndef KALVO_PLATFORM_PLATFORMTHREAD_H
#define KALVO_PLATFORM_PLATFORMTHREAD_H

#include "platform/types.h"

namespace Thread {
// 0 on every thread.
U32 getCurrentThreadId();
}  // namespace Thread

#endif
