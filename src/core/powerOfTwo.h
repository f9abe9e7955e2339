// Integer functions on powers of two.
//
// getNextPow2(n): the smallest power of two that is at least n (a power of two is returned
// unchanged); 0 yields 0, and so does an n above 2^31, whose next power of two does not fit 32 bits.
// getBinLog2(n): the position of the highest set bit of n (floor of log2 n); 0 yields -1.
#ifndef KALVO_CORE_POWEROFTWO_H
#define KALVO_CORE_POWEROFTWO_H

#include "platform/types.h"

inline S32 getBinLog2(U32 n) { return n ? 31 - __builtin_clz(n) : -1; }

inline U32 getNextPow2(U32 n) {
  if (n == 0)
    return 0;
  U32 shift = U32(getBinLog2(n)) + (__builtin_popcount(n) > 1 ? 1 : 0);
  return shift < 32 ? (1u << shift) : 0;
}

#endif
