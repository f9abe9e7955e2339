/*
 * Rounds up to a power of two and takes the floor of the binary logarithm over one table, covering
 * zero (0 and -1), exact powers, their neighbours and the 32-bit limit.
 */
#include <gtest/gtest.h>

#include "core/powerOfTwo.h"

namespace {

TEST(PowerOfTwo, NextPow2AndBinLog2) {
  struct Case {
    U32 n;
    U32 next;
    S32 log2;
  };
  const Case cases[] = {
      {0, 0, -1},          {1, 1, 0},           {2, 2, 1},
      {3, 4, 1},           {5, 8, 2},           {64, 64, 6},
      {65, 128, 6},        {0x80000000u, 0x80000000u, 31},
      {0x80000001u, 0, 31},  // the next power does not fit 32 bits
      {0xFFFFFFFFu, 0, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getNextPow2(c.n), c.next) << "getNextPow2(" << c.n << ")";
    EXPECT_EQ(getBinLog2(c.n), c.log2) << "getBinLog2(" << c.n << ")";
  }
}

}  // namespace
