// Counting semaphores over the console's; usable from any thread. The engine uses one per
// cross-thread console call.
#ifndef KALVO_PLATFORM_PLATFORMSEMAPHORE_H
#define KALVO_PLATFORM_PLATFORMSEMAPHORE_H

#include "platform/types.h"

namespace Semaphore {
void* createSemaphore(U32 initialCount = 1);
void destroySemaphore(void* semaphore);
// block: waits until the count is above 0, takes one and returns true. Otherwise true when the
// count was above 0 (and is now one less); false leaves the count unchanged.
bool acquireSemaphore(void* semaphore, bool block = true);
void releaseSemaphore(void* semaphore);
}  // namespace Semaphore

#endif
