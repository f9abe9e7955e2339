/*
 * Owns the block and counters behind the header's inline alloc. Until startUp sets the limit it is
 * 0, so a request for even one byte ends in tooLarge.
 */
#include "core/frameAllocator.h"

#include "platform/platform.h"
#include "platform/platformAssert.h"

U8* FrameAllocator::smBuffer = nullptr;
U32 FrameAllocator::smWaterMark = 0;
U32 FrameAllocator::smHighWaterMark = 0;
U32 FrameAllocator::smMaxAllocation = 0;

void FrameAllocator::startUp(U32 size) {
  if (smBuffer)
    dFree(smBuffer);
  // Size 0 still takes one byte, but the limit stays 0.
  smBuffer = static_cast<U8*>(dMalloc_r(size ? size : 1, __FILE__, __LINE__));
  smWaterMark = 0;
  smHighWaterMark = size;
}

void FrameAllocator::shutDown() {
  if (smBuffer)
    dFree(smBuffer);
  smBuffer = nullptr;
  smWaterMark = 0;
  smHighWaterMark = 0;
  smMaxAllocation = 0;
}

void* FrameAllocator::tooLarge() {
  AssertFatal(false, "Error alloc too large, increase frame size!");
  return nullptr;
}
