// The frame allocator: alignment of the mark, the guards and the over-large request.
#include <gtest/gtest.h>

#include "core/frameAllocator.h"
#include "platform/platformAssert.h"

namespace {

// Checks how the frame allocator aligns, rewinds and refuses requests, judged by byte offsets and
// marks. The allocator is static state shared by the tests, so the fixture starts a block of
// DefaultSize before each test and shuts it down afterwards. The death tests stand outside the
// fixture and start their own block inside the statement that is expected to die.
class FrameAllocatorTest : public ::testing::Test {
protected:
  void SetUp() override { FrameAllocator::startUp(FrameAllocator::DefaultSize); }
  void TearDown() override { FrameAllocator::shutDown(); }
  // Rewinds the mark to 0 so that a zero-size request returns the start of the block. The current
  // mark is lost, so callers read it first.
  static U32 offsetOf(void* p) {
    FrameAllocator::setWaterMark(0);
    U8* base = static_cast<U8*>(FrameAllocator::alloc(0));
    return U32(static_cast<U8*>(p) - base);
  }
};

TEST_F(FrameAllocatorTest, AlignsTheMarkBySize) {
  struct Case {
    U32 mark, size, wantOffset, wantMark;
  };
  const Case cases[] = {
      {1, 8, 4, 12},   // a multiple of 4 at an odd mark: up to 4
      {13, 6, 14, 20}, // even: up to even
      {13, 3, 13, 16}, // odd: unchanged
      {2, 4, 4, 8},
      {2, 6, 2, 8},
      {0, 0, 0, 0},
      {5, 0, 8, 8},    // 0 is a multiple of 4
  };
  for (const Case& c : cases) {
    FrameAllocator::setWaterMark(c.mark);
    void* p = FrameAllocator::alloc(c.size);
    U32 mark = FrameAllocator::getWaterMark();
    EXPECT_EQ(mark, c.wantMark) << "size " << c.size << " at mark " << c.mark;
    EXPECT_EQ(offsetOf(p), c.wantOffset) << "size " << c.size << " at mark " << c.mark;
  }
  // This is the size of the block, not a peak: the requests above never pass offset 20.
  EXPECT_EQ(FrameAllocator::getHighWaterMark(), 3145728u);
}

TEST_F(FrameAllocatorTest, GuardsRestoreTheirMarksInNestedScopes) {
  FrameAllocator::setWaterMark(0);
  {
    FrameAllocatorMarker outer;
    outer.alloc(100);
    {
      FrameTemp<U8> bytes(33);
      EXPECT_NE(static_cast<U8*>(bytes), nullptr);
      // 33 is odd, so the bytes start right at mark 100 and end at 133.
      EXPECT_EQ(FrameAllocator::getWaterMark(), 133u);
      FrameTemp<U32> words(4);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(~words) % 4, 0u);
      FrameTemp<F64> doubles(2);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(~doubles) % alignof(F64), 0u) << "aligned for the type";
      doubles[1] = 2.5;
      EXPECT_EQ(doubles[1], 2.5);
    }
    EXPECT_EQ(FrameAllocator::getWaterMark(), 100u);
  }
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
  // The peak outlasts the rewinds. The sum leaves out alignment padding, hence a lower bound.
  EXPECT_GE(FrameAllocator::getMaxAllocation(), 133u + 16 + 16);
}

TEST_F(FrameAllocatorTest, WholeBlockFitsExactly) {
  FrameAllocator::setWaterMark(0);
  EXPECT_NE(FrameAllocator::alloc(FrameAllocator::DefaultSize), nullptr);
  EXPECT_EQ(FrameAllocator::getWaterMark(), 3145728u);
  FrameAllocator::setWaterMark(0);
}

TEST(FrameAllocatorDeathTest, OverLargeRequestAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PlatformAssert::create();
        FrameAllocator::startUp(FrameAllocator::DefaultSize);
        FrameAllocator::alloc(1000);
        FrameAllocator::alloc(FrameAllocator::DefaultSize);
      },
      "Error alloc too large, increase frame size!");
  // 2^30 items of 8 bytes make 2^33, whose low 32 bits are 0, so a wrapped count would seem to fit
  // the 64-byte block.
  EXPECT_DEATH(
      {
        FrameAllocator::startUp(64);
        FrameTemp<U64> tooMany(0x40000000u);  // the byte count does not fit 32 bits
      },
      "Error alloc too large, increase frame size!");
}

}  // namespace
