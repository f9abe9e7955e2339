// FrameAllocator: one static stack of scratch memory for buffers whose life ends with the
// function or frame that took them.
//
// Memory is taken by moving the water mark forward and given back only by restoring an earlier
// mark, never piece by piece; the guards FrameAllocatorMarker and FrameTemp<T> restore the mark
// they saved when they go out of scope, so scopes nest and buffers are released in the reverse
// order of allocation. The mark is 0 between frames.
//
// Alignment: a request whose size is a multiple of 4 starts at a multiple of 4, an even request at
// an even offset, anything else at the unchanged mark. FrameTemp<T> additionally aligns to
// alignof(T) when that is larger than 4 (8-byte values on a 64-bit host).
//
// A request that would pass the end of the block (3 MiB in the game) is a programming error: it
// asserts "Error alloc too large, increase frame size!", which stops the program. Main thread
// only; allocation is a few integer operations with no heap call.
#ifndef KALVO_CORE_FRAMEALLOCATOR_H
#define KALVO_CORE_FRAMEALLOCATOR_H

#include "platform/types.h"

class FrameAllocator {
public:
  // The game's library start-up passes 3 MiB.
  enum { DefaultSize = 3 * 1024 * 1024 };

  // Allocates the block of `size` bytes; mark 0. A second start-up replaces the block.
  static void startUp(U32 size);
  // Frees the block; the mark, the size and the statistic are 0.
  static void shutDown();

  static void* alloc(U32 size) {
    U32 mark = smWaterMark;
    if ((size & 3) == 0 && (mark & 3) != 0)
      mark = (mark + 3) & ~3u;
    else if ((size & 1) == 0 && (mark & 1) != 0)
      mark++;
    if (U64(mark) + size > smHighWaterMark)
      return tooLarge();
    smWaterMark = mark + size;
    if (smWaterMark > smMaxAllocation)
      smMaxAllocation = smWaterMark;
    return smBuffer + mark;
  }

  static U32 getWaterMark() { return smWaterMark; }
  static void setWaterMark(U32 mark) { smWaterMark = mark; }
  static U32 getHighWaterMark() { return smHighWaterMark; }
  // The highest mark reached so far (the heap report prints it).
  static U32 getMaxAllocation() { return smMaxAllocation; }

private:
  // Reports the over-large request through the assert mechanism (which stops the program).
  static void* tooLarge();

  static U8* smBuffer;
  static U32 smWaterMark;
  static U32 smHighWaterMark;
  static U32 smMaxAllocation;
};

// Saves the mark at construction and restores it at destruction.
class FrameAllocatorMarker {
public:
  FrameAllocatorMarker() : mMarker(FrameAllocator::getWaterMark()) {}
  ~FrameAllocatorMarker() { FrameAllocator::setWaterMark(mMarker); }
  FrameAllocatorMarker(const FrameAllocatorMarker&) = delete;
  FrameAllocatorMarker& operator=(const FrameAllocatorMarker&) = delete;
  void* alloc(U32 size) const { return FrameAllocator::alloc(size); }

private:
  U32 mMarker;
};

// count elements of T (not constructed or destroyed) for the guard's scope.
template <class T> class FrameTemp {
public:
  explicit FrameTemp(U32 count = 1) : mWaterMark(FrameAllocator::getWaterMark()) {
    if constexpr (alignof(T) > 4) {
      U32 mark = FrameAllocator::getWaterMark();
      FrameAllocator::setWaterMark((mark + U32(alignof(T)) - 1) & ~(U32(alignof(T)) - 1));
    }
    U64 bytes = U64(count) * sizeof(T);
    mMemory = static_cast<T*>(FrameAllocator::alloc(bytes > U32_MAX ? U32_MAX : U32(bytes)));
  }
  ~FrameTemp() { FrameAllocator::setWaterMark(mWaterMark); }
  FrameTemp(const FrameTemp&) = delete;
  FrameTemp& operator=(const FrameTemp&) = delete;

  T* operator~() { return mMemory; }
  const T* operator~() const { return mMemory; }
  operator T*() { return mMemory; }
  operator const T*() const { return mMemory; }
  T& operator*() { return *mMemory; }
  T* operator->() { return mMemory; }

private:
  U32 mWaterMark;
  T* mMemory;
};

#endif
