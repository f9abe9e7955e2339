// The host-heap build (KALVO_HOST_HEAP, implied by KALVO_ASAN): engine allocations are host
// blocks, so AddressSanitizer sees every engine block and its bounds.
#include <gtest/gtest.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "platform/memory.h"
#include "sdk/os/os.h"

#if KALVO_HOST_HEAP

namespace {

TEST(HostHeap, EngineAllocationsAreHostBlocks) {
  U8* a = static_cast<U8*>(dMalloc(40));
  U8* b = static_cast<U8*>(_wiiAllocEx(1000, false, "f.cpp", 1));
  U8* c = static_cast<U8*>(_wiiAllocFromMem2(100, true, "f.cpp", 2));
  for (U8* p : {a, b, c}) {
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(OSIsArenaRange(p, 1)) << "a host block, not arena memory";
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
  memset(a, 7, 40);
  a = static_cast<U8*>(dRealloc(a, 4000));
  EXPECT_EQ(a[39], 7);
  memset(b, 9, 1000);
  b = static_cast<U8*>(_wiiRealloc(b, 3000, "f.cpp", 3));
  EXPECT_EQ(b[999], 9);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
  EXPECT_EQ(_wiiAllocEx(0, false, "f.cpp", 4), nullptr);
  EXPECT_EQ(dRealloc(b, 0), nullptr);
  dFree(a);
  EXPECT_TRUE(_wiiFree(c, __FILE__, __LINE__));
  EXPECT_FALSE(_wiiFree(nullptr, __FILE__, __LINE__));
  // new with file and line pairs with the plain delete.
  U8* d = new (__FILE__, __LINE__) U8[10];
  delete[] d;
  // The arena heaps still exist for the reports and the error screen.
  EXPECT_NE(wiiGetMem1Heap(), nullptr);
  EXPECT_NE(wiiGetMem2HeapEnd(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
U8* volatile gSink;

// A large block grown by small steps (as a Vector grows) moves only now and then, keeps its
// contents, and a touch past the size asked for is still seen, at every step and after a shrink.
TEST(HostHeap, LargeBlockGrownBySmallStepsSeldomMovesAndKeepsItsBounds) {
  constexpr dsize_t kStep = 4096, kFrom = 64 * 1024, kTo = 4 * 1024 * 1024;
  U8* p = static_cast<U8*>(dMalloc(kFrom));
  for (dsize_t i = 0; i < kFrom; i++)
    p[i] = U8(i * 7);
  U32 moves = 0;
  for (dsize_t size = kFrom + kStep; size <= kTo; size += kStep) {
    U8* q = static_cast<U8*>(dRealloc(p, size));
    moves += q != p;
    p = q;
    ASSERT_FALSE(__asan_address_is_poisoned(p + size - 1)) << size;
    ASSERT_TRUE(__asan_address_is_poisoned(p + size)) << size;
    for (dsize_t i = size - kStep; i < size; i++)
      p[i] = U8(i * 7);
  }
  // 1008 steps; growing by half as much again each move takes about ten.
  EXPECT_LE(moves, 12u);
  for (dsize_t i = 0; i < kTo; i += 997)
    ASSERT_EQ(p[i], U8(i * 7)) << i;
  // Within the room a shrink moves the bound down; below a quarter the block is resized exactly.
  for (const dsize_t size : {kTo - kStep, dsize_t(512 * 1024), dsize_t(1000)}) {
    p = static_cast<U8*>(dRealloc(p, size));
    EXPECT_FALSE(__asan_address_is_poisoned(p + size - 1)) << size;
    EXPECT_TRUE(__asan_address_is_poisoned(p + size)) << size;
    EXPECT_EQ(p[size - 1], U8((size - 1) * 7)) << size;
  }
  dFree(p);
}

TEST(HostHeapDeath, AddressSanitizerSeesEngineBlocks) {
  EXPECT_DEATH(
      {
        U8* p = static_cast<U8*>(dMalloc(40));
        gSink = p;
        gSink[40] = 1;
      },
      "heap-buffer-overflow");
  EXPECT_DEATH(
      {
        U8* p = static_cast<U8*>(dMalloc(40));
        dFree(p);
        gSink = p;
        gSink[0] = 1;
      },
      "heap-use-after-free");
  EXPECT_DEATH(
      {
        U8* p = static_cast<U8*>(dRealloc(dMalloc(100 * 1024), 200 * 1024));
        gSink = p;
        gSink[200 * 1024] = 1;
      },
      "use-after-poison|heap-buffer-overflow");
}
#endif

}  // namespace

#endif
