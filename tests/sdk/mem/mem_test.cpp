// Expanded and unit heaps of the heap library stand-in, through its public calls only.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "sdk/mem/mem.h"

namespace {

constexpr u32 kRegion = 256 * 1024;
alignas(4096) u8 gRegion[kRegion];
alignas(4096) u8 gLargeRegion[4 << 20];

class ExpHeapTest : public ::testing::Test {
protected:
  void SetUp() override {
    heap = MEMCreateExpHeapEx(gRegion, kRegion, 0);
    ASSERT_NE(heap, MEM_HEAP_INVALID_HANDLE);
    initialFree = MEMGetTotalFreeSizeForExpHeap(heap);
  }
  void TearDown() override { MEMDestroyExpHeap(heap); }

  std::vector<uintptr_t> visit() {
    std::vector<uintptr_t> seen;
    MEMVisitAllocatedForExpHeap(
        heap,
        [](void* block, MEMHeapHandle, uintptr_t param) {
          reinterpret_cast<std::vector<uintptr_t>*>(param)->push_back(
              reinterpret_cast<uintptr_t>(block));
        },
        reinterpret_cast<uintptr_t>(&seen));
    return seen;
  }

  MEMHeapHandle heap = nullptr;
  u32 initialFree = 0;
};

TEST_F(ExpHeapTest, SizesAreRoundedTo32AndReadBack) {
  struct Case {
    u32 request, size;
  } cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 64}, {100, 128}, {4096, 4096}, {4097, 4128}};
  for (const Case& c : cases) {
    void* p = MEMAllocFromExpHeapEx(heap, c.request, 32);
    ASSERT_NE(p, nullptr) << "request " << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << "request " << c.request;
    EXPECT_EQ(MEMGetSizeForMBlockExpHeap(p), c.size) << "request " << c.request;
    EXPECT_EQ(MEMFindContainHeap(p), heap);
    MEMFreeToExpHeap(heap, p);
  }
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
}

TEST_F(ExpHeapTest, DirectionAndAlignment) {
  u8* end = static_cast<u8*>(MEMGetHeapEndAddress(heap));
  struct Case {
    s32 alignment;
  } cases[] = {{4}, {32}, {64}, {256}, {4096}, {-4}, {-32}, {-128}, {-4096}};
  for (const Case& c : cases) {
    u32 a = c.alignment < 0 ? -c.alignment : c.alignment;
    u8* p = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 200, c.alignment));
    ASSERT_NE(p, nullptr) << "alignment " << c.alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::max(a, 32u), 0u) << "alignment " << c.alignment;
    u16 dir = MEMGetAllocDirForMBlockExpHeap(p);
    if (c.alignment < 0) {
      EXPECT_EQ(dir, MEM_EXPHEAP_ALLOC_DIR_REAR);
      EXPECT_GT(p, gRegion + kRegion / 2) << "from the high end, alignment " << c.alignment;
      EXPECT_LE(p + MEMGetSizeForMBlockExpHeap(p), end);
    } else {
      EXPECT_EQ(dir, MEM_EXPHEAP_ALLOC_DIR_FRONT);
      EXPECT_LT(p, gRegion + 8192) << "from the low end, alignment " << c.alignment;
    }
    MEMFreeToExpHeap(heap, p);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree) << "alignment " << c.alignment;
  }
  // The first block from the high end ends at the heap's last 32-byte boundary.
  u8* top = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 64, -32));
  EXPECT_EQ(top + 64, gRegion + kRegion);
  EXPECT_EQ(MEMAllocFromExpHeapEx(heap, 64, 3), nullptr);
  EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_PARAM);
}

TEST_F(ExpHeapTest, FirstFitFromEachEndAndCoalescing) {
  void* b[6];
  for (void*& p : b)
    p = MEMAllocFromExpHeapEx(heap, 1000, 32);
  MEMFreeToExpHeap(heap, b[1]);
  MEMFreeToExpHeap(heap, b[3]);
  // The lowest hole that fits is reused by the low end; the high end takes the top.
  EXPECT_EQ(MEMAllocFromExpHeapEx(heap, 900, 32), b[1]);
  u8* top = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 900, -32));
  EXPECT_GT(top, static_cast<u8*>(b[5]));
  MEMFreeToExpHeap(heap, top);
  // Frees in every order merge back into one block.
  for (int i : {0, 4, 2, 1, 5})
    MEMFreeToExpHeap(heap, b[i]);
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
  EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 32), initialFree);
}

// Blocks freed between many used ones (farther than the outward walk goes) still join the free
// list in address order: the low end then reuses them lowest first, with small blocks (several
// per segment of the summary) and large ones (one or more segments each).
TEST_F(ExpHeapTest, FarFreedBlocksKeepTheListInAddressOrder) {
  for (u32 size : {32u, 1000u}) {
    std::vector<void*> b;
    for (int i = 0; i < 60; i++)
      b.push_back(MEMAllocFromExpHeapEx(heap, size, 32));
    for (int i : {30, 2, 45, 57, 16})
      MEMFreeToExpHeap(heap, b[size_t(i)]);
    for (int i : {2, 16, 30, 45, 57})
      EXPECT_EQ(MEMAllocFromExpHeapEx(heap, size, 32), b[size_t(i)]) << "size " << size << " block " << i;
    for (void* p : b)
      MEMFreeToExpHeap(heap, p);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree) << size;
  }
}

TEST_F(ExpHeapTest, ResizeInPlace) {
  u8* a = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 256, 32));
  u8* b = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 256, 32));
  memset(a, 0xAB, 256);
  // b follows a: a cannot grow, b can (free space after it).
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, a, 300), 0u);
  EXPECT_EQ(MEMGetSizeForMBlockExpHeap(a), 256u);
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, b, 1000), 1024u);
  EXPECT_EQ(MEMGetSizeForMBlockExpHeap(b), 1024u);
  // Shrinking frees the tail, after which the neighbour can grow into it.
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, a, 64), 64u);
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, a, 200), 224u);
  for (int i = 0; i < 64; i++)
    ASSERT_EQ(a[i], 0xAB) << "byte " << i << " kept";
  // Growing into exactly the whole free block after it.
  u32 rest = MEMGetSizeForMBlockExpHeap(b) + MEMGetAllocatableSizeForExpHeapEx(heap, 32) + 32;
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, b, rest), rest);
  EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 32), 0u);
  EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, b, rest + 32), 0u);
  MEMFreeToExpHeap(heap, a);
  MEMFreeToExpHeap(heap, b);
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
}

TEST_F(ExpHeapTest, VisitsLiveBlocksInAddressOrder) {
  void* a = MEMAllocFromExpHeapEx(heap, 100, 32);
  void* top = MEMAllocFromExpHeapEx(heap, 100, -32);
  void* b = MEMAllocFromExpHeapEx(heap, 100, 32);
  void* c = MEMAllocFromExpHeapEx(heap, 100, 32);
  MEMFreeToExpHeap(heap, b);
  std::vector<uintptr_t> expected = {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(c),
                                     reinterpret_cast<uintptr_t>(top)};
  EXPECT_EQ(visit(), expected);
}

TEST_F(ExpHeapTest, RefusesForeignInteriorAndFreedBlocks) {
  u8* a = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 128, 32));
  u8* b = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, 128, 32));
  u32 before = MEMGetTotalFreeSizeForExpHeap(heap);
  static u8 outside[64];
  void* bad[] = {nullptr, outside, a + 32, a + 4, gRegion, gRegion + kRegion - 1};
  for (void* p : bad) {
    MEMFreeToExpHeap(heap, p);
    EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_BLOCK) << "pointer " << p;
    EXPECT_EQ(MEMResizeForMBlockExpHeap(heap, p, 64), 0u);
    EXPECT_FALSE(MEMCheckForMBlockExpHeap(p, heap, 0));
  }
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), before);
  MEMFreeToExpHeap(heap, a);
  EXPECT_EQ(MEMGetLastError(), MEM_ERR_NONE);
  MEMFreeToExpHeap(heap, a);  // twice
  EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_BLOCK);
  EXPECT_EQ(MEMAllocFromExpHeapEx(nullptr, 32, 32), nullptr);
  EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_HANDLE);
  MEMFreeToExpHeap(heap, b);
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
  EXPECT_EQ(MEMAllocFromExpHeapEx(heap, kRegion, 32), nullptr);
  EXPECT_EQ(MEMGetLastError(), MEM_ERR_NO_SPACE);
  EXPECT_EQ(MEMAllocFromExpHeapEx(heap, 0xFFFFFFFFu, -32), nullptr);
}

// Random allocations, frees and resizes from both ends against a shadow list: blocks never
// overlap, keep their contents, and the heap is whole again at the end.
TEST_F(ExpHeapTest, RandomWorkloadKeepsBlocksIntact) {
  struct Live {
    u8* p;
    u32 size;
    u8 fill;
  };
  std::vector<Live> live;
  u32 seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  auto check = [&](const Live& l) {
    for (u32 i = 0; i < l.size; i += 7)
      if (l.p[i] != l.fill)
        return false;
    return true;
  };
  for (int step = 0; step < 20000; step++) {
    u32 op = next() % 10;
    if (op < 5 || live.empty()) {
      u32 size = 1 + next() % 3000;
      s32 align = (next() & 1) ? 32 : -32;
      if (next() % 16 == 0)
        align *= 8;
      u8* p = static_cast<u8*>(MEMAllocFromExpHeapEx(heap, size, align));
      if (!p)
        continue;
      u8 fill = static_cast<u8>(next());
      memset(p, fill, size);
      live.push_back({p, size, fill});
    } else if (op < 8) {
      size_t i = next() % live.size();
      ASSERT_TRUE(check(live[i])) << "step " << step;
      MEMFreeToExpHeap(heap, live[i].p);
      ASSERT_EQ(MEMGetLastError(), MEM_ERR_NONE);
      live[i] = live.back();
      live.pop_back();
    } else {
      Live& l = live[next() % live.size()];
      u32 size = 1 + next() % 3000;
      if (MEMResizeForMBlockExpHeap(heap, l.p, size)) {
        ASSERT_GE(MEMGetSizeForMBlockExpHeap(l.p), size);
        if (size > l.size)
          memset(l.p + l.size, l.fill, size - l.size);
        l.size = size;
      }
    }
  }
  std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) { return a.p < b.p; });
  std::vector<uintptr_t> seen = visit();
  ASSERT_EQ(seen.size(), live.size());
  for (size_t i = 0; i < live.size(); i++) {
    EXPECT_EQ(seen[i], reinterpret_cast<uintptr_t>(live[i].p));
    EXPECT_TRUE(check(live[i]));
    if (i + 1 < live.size()) {
      EXPECT_LE(live[i].p + MEMGetSizeForMBlockExpHeap(live[i].p), live[i + 1].p - 32);
    }
  }
  for (const Live& l : live)
    MEMFreeToExpHeap(heap, l.p);
  EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
  EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 32), initialFree);
}

// Placement against a model: the free blocks are the gaps between the live blocks, and every
// allocation must take the lowest (high end: highest) gap that fits at its alignment, whatever
// the number of smaller free blocks before it. The heap's search skips runs of small free
// blocks through a summary of 1 KiB segments here, so this also holds that summary to the plain
// first fit. The second, larger heap has 4,096 segments in 64 groups, so its searches also step
// over whole super groups of eight groups.
TEST_F(ExpHeapTest, PlacementIsFirstFitFromEachEnd) {
  struct Region {
    u8* start;
    u32 size;
  };
  for (const Region& r : {Region{gRegion, kRegion}, Region{gLargeRegion, sizeof(gLargeRegion)}}) {
    u8* const region = r.start;
    const u32 regionSize = r.size;
    MEMDestroyExpHeap(heap);
    heap = MEMCreateExpHeapEx(region, regionSize, 0);
    ASSERT_NE(heap, MEM_HEAP_INVALID_HANDLE);
    initialFree = MEMGetTotalFreeSizeForExpHeap(heap);
    const uintptr_t blocksStart =
        reinterpret_cast<uintptr_t>(MEMAllocFromExpHeapEx(heap, 1, 32)) - 32;
    MEMFreeToExpHeap(heap, reinterpret_cast<void*>(blocksStart + 32));
    const uintptr_t blocksEnd = reinterpret_cast<uintptr_t>(region) + regionSize;
    struct Gap {
      uintptr_t lo, end;  // header start, body end
    };
    auto gaps = [&] {
      std::vector<Gap> out;
      uintptr_t cursor = blocksStart;
      for (uintptr_t p : visit()) {
        if (p - 32 > cursor)
          out.push_back({cursor, p - 32});
        cursor = p + MEMGetSizeForMBlockExpHeap(reinterpret_cast<void*>(p));
      }
      if (cursor < blocksEnd)
        out.push_back({cursor, blocksEnd});
      return out;
    };
    auto expected = [&](u32 size, s32 alignment) -> uintptr_t {
      uintptr_t a = std::max<uintptr_t>(32, alignment < 0 ? -alignment : alignment);
      size = (size + 31) & ~31u;
      std::vector<Gap> g = gaps();
      if (alignment < 0)
        std::reverse(g.begin(), g.end());
      for (const Gap& f : g) {
        if (alignment >= 0) {
          uintptr_t body = (f.lo + 32 + a - 1) & ~(a - 1);
          if (body <= f.end && f.end - body >= size)
            return body;
        } else if (f.end - f.lo >= 32 + size) {
          uintptr_t body = (f.end - size) & ~(a - 1);
          if (body >= f.lo + 32)
            return body;
        }
      }
      return 0;
    };
    std::vector<void*> live;
    u32 seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const s32 alignments[] = {32, -32, 32, -32, 256, -256, 4096, -4096};
    for (int step = 0; step < 8000; step++) {
      if (next() % 3 != 0 || live.empty()) {
        // Mostly small blocks, some large, so that small holes pile up in front of large ones.
        u32 size = next() % 8 == 0 ? 1 + next() % 6000 : 1 + next() % 200;
        s32 alignment = alignments[next() % 8];
        uintptr_t want = expected(size, alignment);
        void* p = MEMAllocFromExpHeapEx(heap, size, alignment);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p), want)
            << "step " << step << ": size " << size << " alignment " << alignment;
        if (p)
          live.push_back(p);
      } else if (next() % 4 == 0) {
        // Shrinks and in-place growth move free blocks' headers, across segment bounds too.
        MEMResizeForMBlockExpHeap(heap, live[next() % live.size()], 1 + next() % 400);
      } else {
        size_t i = next() % live.size();
        MEMFreeToExpHeap(heap, live[i]);
        live[i] = live.back();
        live.pop_back();
      }
      if (step % 97 == 0) {
        u32 largest = 0, largest256 = 0;
        for (const Gap& f : gaps()) {
          largest = std::max<u32>(largest, static_cast<u32>(f.end - f.lo - 32));
          uintptr_t body = (f.lo + 32 + 255) & ~uintptr_t(255);
          if (body < f.end)
            largest256 = std::max<u32>(largest256, static_cast<u32>(f.end - body));
        }
        EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 32), largest) << "step " << step;
        EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 256), largest256) << "step " << step;
      }
    }
    for (void* p : live)
      MEMFreeToExpHeap(heap, p);
    EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, 32), initialFree);
  }
}

// A region of the head size plus n blocks holds exactly n (the sound device sizes its pool so).
TEST(UnitHeap, HeadSizeGivesExactCounts) {
  alignas(32) static u8 region[8192];
  const struct {
    u32 blockSize;
    s32 alignment;
    u32 count;
  } cases[] = {{24, 8, 1018 / 4}, {12, 4, 100}, {32, 32, 7}, {100, 32, 3}};
  for (const auto& c : cases) {
    const u32 rounded = (c.blockSize + c.alignment - 1) & ~u32(c.alignment - 1);
    const u32 bytes = MEMGetUnitHeapHeadSize(c.alignment) + c.count * rounded;
    MEMHeapHandle h = MEMCreateUnitHeapEx(region, bytes, c.blockSize, c.alignment, 0);
    EXPECT_EQ(MEMGetMemBlockCountForUnitHeap(h), c.count) << "block size " << c.blockSize;
    MEMDestroyUnitHeap(h);
    h = MEMCreateUnitHeapEx(region, bytes - 1, c.blockSize, c.alignment, 0);
    EXPECT_EQ(MEMGetMemBlockCountForUnitHeap(h), c.count - 1) << "one byte less";
    MEMDestroyUnitHeap(h);
  }
  EXPECT_EQ(MEMGetUnitHeapHeadSize(6), 0u) << "not a power of two";
}

TEST(UnitHeap, ConstantSizeBlocksUntilFull) {
  alignas(32) static u8 region[4096 + 7];
  struct Case {
    u32 blockSize;
    s32 alignment;
    u32 expectSize;
  } cases[] = {{4, 4, 4}, {24, 8, 24}, {32, 32, 32}, {100, 32, 128}, {512, 4, 512}};
  for (const Case& c : cases) {
    MEMHeapHandle h = MEMCreateUnitHeapEx(region + 3, 4096, c.blockSize, c.alignment, 0);
    ASSERT_NE(h, nullptr) << "block size " << c.blockSize;
    u32 size = MEMGetMemBlockSizeForUnitHeap(h);
    u32 count = MEMGetMemBlockCountForUnitHeap(h);
    EXPECT_EQ(size, c.expectSize);
    // The head lives at the start of the region, so a few blocks fewer than region / size fit.
    EXPECT_LT(count, 4096 / size);
    EXPECT_GE(count, 4096 / size - 1 - 160 / size);
    std::vector<u8*> blocks;
    while (u8* b = static_cast<u8*>(MEMAllocFromUnitHeap(h))) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % c.alignment, 0u);
      EXPECT_GE(b, region + 3);
      EXPECT_LE(b + size, region + 3 + 4096);
      EXPECT_EQ(MEMFindContainHeap(b), h);
      memset(b, 0x5A, size);
      blocks.push_back(b);
    }
    EXPECT_EQ(blocks.size(), count) << "block size " << c.blockSize;
    EXPECT_EQ(MEMGetLastError(), MEM_ERR_NO_SPACE);
    std::sort(blocks.begin(), blocks.end());
    EXPECT_TRUE(std::adjacent_find(blocks.begin(), blocks.end()) == blocks.end());
    // Interior and outside pointers are refused; freed blocks come back.
    MEMFreeToUnitHeap(h, blocks[0] + 1);
    EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_BLOCK);
    MEMFreeToUnitHeap(h, region + 4096 + 6);
    EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_BLOCK);
    EXPECT_EQ(MEMCountFreeBlockForUnitHeap(h), 0u);
    MEMFreeToUnitHeap(h, blocks[3]);
    MEMFreeToUnitHeap(h, blocks[1]);
    EXPECT_EQ(MEMCountFreeBlockForUnitHeap(h), 2u);
    EXPECT_EQ(MEMAllocFromUnitHeap(h), blocks[1]);
    EXPECT_EQ(MEMAllocFromUnitHeap(h), blocks[3]);
    EXPECT_EQ(MEMDestroyUnitHeap(h), region + 3);
    EXPECT_EQ(MEMAllocFromUnitHeap(h), nullptr);
    EXPECT_EQ(MEMGetLastError(), MEM_ERR_BAD_HANDLE);
  }
  EXPECT_EQ(MEMCreateUnitHeapEx(region, 4096, 32, 3, 0), nullptr);
  EXPECT_EQ(MEMCreateUnitHeapEx(region, 64, 512, 4, 0), nullptr);
}

// A unit heap carved from a block of an expanded heap answers for its own blocks; the expanded
// heap answers for the rest of its region.
TEST(FindContainHeap, MostSpecificHeapAnswers) {
  MEMHeapHandle exp = MEMCreateExpHeapEx(gRegion, kRegion, 0);
  ASSERT_NE(exp, nullptr);
  u8* carved = static_cast<u8*>(MEMAllocFromExpHeapEx(exp, 8192, 32));
  u8* other = static_cast<u8*>(MEMAllocFromExpHeapEx(exp, 64, 32));
  MEMHeapHandle unit = MEMCreateUnitHeapEx(carved, 8192, 64, 32, 0);
  ASSERT_NE(unit, nullptr);
  void* ub = MEMAllocFromUnitHeap(unit);
  static u8 outside[32];
  EXPECT_EQ(MEMFindContainHeap(ub), unit);
  EXPECT_EQ(MEMFindContainHeap(carved + 8191), unit);
  EXPECT_EQ(MEMFindContainHeap(other), exp);
  EXPECT_EQ(MEMFindContainHeap(gRegion), exp);
  EXPECT_EQ(MEMFindContainHeap(gRegion + kRegion), nullptr);
  EXPECT_EQ(MEMFindContainHeap(outside), nullptr);
  MEMDestroyUnitHeap(unit);
  EXPECT_EQ(MEMFindContainHeap(ub), exp);
  EXPECT_EQ(MEMGetHeapTotalSize(exp), kRegion);
  EXPECT_EQ(MEMDestroyExpHeap(exp), gRegion);
  EXPECT_EQ(MEMFindContainHeap(other), nullptr);
}

}  // namespace
