// Arena memory for the GPU's tests: command lists, arrays and textures must lie in MEM1 or MEM2
// because commands carry physical addresses. Engine allocations come from the arenas, except in
// a host-heap build (KALVO_HOST_HEAP), where the memory is carved from MEM2 above its low bound.
// Kept for the whole run.
#ifndef TESTS_SDK_GD_ARENAALLOC_H
#define TESTS_SDK_GD_ARENAALLOC_H

#include <stdint.h>
#include <stdlib.h>

#include <new>

#include "sdk/os/os.h"

inline void* testArenaAlloc(u32 n) {
  void* p = ::operator new(n, std::align_val_t(32));
  if (OSIsArenaRange(p, n)) return p;
  ::operator delete(p, std::align_val_t(32));
  uintptr_t lo = ((uintptr_t)OSGetMEM2ArenaLo() + 31) & ~(uintptr_t)31;
  if (lo + n > (uintptr_t)OSGetMEM2ArenaHi()) abort();
  OSSetMEM2ArenaLo((void*)(lo + n));
  return (void*)lo;
}

#endif
