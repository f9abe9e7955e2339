// DataChunker: block placement, the alignment of pieces and the dedicated block for large
// requests.
#include <gtest/gtest.h>

#include "core/dataChunker.h"

namespace {

constexpr S32 kAlign = S32(sizeof(void*));

S32 offsetIn(const DataChunker& c, void* p) {
  return S32(static_cast<U8*>(p) - c.getCurrentBlock()->data);
}

TEST(DataChunker, PlacesPiecesInBlocks) {
  DataChunker c(100);
  EXPECT_EQ(c.getChunkSize(), 100);
  const DataChunker::DataBlock* first = c.getCurrentBlock();
  ASSERT_NE(first, nullptr) << "the first block is allocated at construction";

  // 98 bytes fit the first block and use it up (rounded up), so 2 more start a new block.
  void* a = c.alloc(98);
  EXPECT_EQ(a, first->data);
  EXPECT_GE(first->curIndex, 98);
  void* b = c.alloc(2);
  EXPECT_NE(c.getCurrentBlock(), first);
  EXPECT_EQ(c.getCurrentBlock()->next, first) << "old blocks stay linked behind the new one";
  EXPECT_EQ(b, c.getCurrentBlock()->data);

  // Two 1-byte pieces in a fresh block: offsets 0 and one alignment step.
  DataChunker d(100);
  EXPECT_EQ(offsetIn(d, d.alloc(1)), 0);
  EXPECT_EQ(offsetIn(d, d.alloc(1)), kAlign);

  // A request of exactly the block size fits a fresh block.
  DataChunker e(100);
  const DataChunker::DataBlock* eb = e.getCurrentBlock();
  EXPECT_EQ(e.alloc(100), eb->data);
  EXPECT_EQ(e.getCurrentBlock(), eb);
}

TEST(DataChunker, PiecesArePointerAligned) {
  DataChunker c(256);
  for (S32 size : {1, 3, 5, 7, 9, 13}) {
    void* p = c.alloc(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kAlign, 0u) << "size " << size;
  }
}

TEST(DataChunker, LargeRequestGetsADedicatedBlock) {
  DataChunker c(64);
  void* small = c.alloc(8);
  const DataChunker::DataBlock* cur = c.getCurrentBlock();
  U8* big = static_cast<U8*>(c.alloc(1000));
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 1000; i++)
    big[i] = U8(i);  // the whole piece is writable
  EXPECT_EQ(c.getCurrentBlock(), cur) << "the current block keeps serving small requests";
  EXPECT_EQ(static_cast<U8*>(c.alloc(8)), static_cast<U8*>(small) + kAlign * ((8 + kAlign - 1) / kAlign));
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ(big[i], U8(i));
}

TEST(DataChunker, FreeBlocksLeavesItUsable) {
  DataChunker c(32);
  for (int i = 0; i < 10; i++)
    c.alloc(30);
  c.freeBlocks();
  EXPECT_EQ(c.getCurrentBlock(), nullptr);
  void* p = c.alloc(4);
  ASSERT_NE(c.getCurrentBlock(), nullptr);
  EXPECT_EQ(p, c.getCurrentBlock()->data);
  c.freeBlocks();
  EXPECT_NE(c.alloc(100), nullptr) << "a large request with no current block";
}

TEST(DataChunker, ResetKeepsTheCurrentStandardBlock) {
  DataChunker c(64);
  c.alloc(40);
  c.alloc(40);  // a second block
  c.alloc(500);  // dedicated, behind the current one
  const DataChunker::DataBlock* cur = c.getCurrentBlock();
  c.reset();
  EXPECT_EQ(c.getCurrentBlock(), cur);
  EXPECT_EQ(c.getCurrentBlock()->next, nullptr) << "older and dedicated blocks are freed";
  EXPECT_EQ(c.alloc(8), cur->data) << "served again from the block's start";

  DataChunker d(64);
  d.freeBlocks();
  d.alloc(500);  // the only block, dedicated
  d.reset();
  EXPECT_EQ(d.getCurrentBlock(), nullptr) << "a dedicated block is not kept";
  EXPECT_NE(d.alloc(8), nullptr);
}

}  // namespace
