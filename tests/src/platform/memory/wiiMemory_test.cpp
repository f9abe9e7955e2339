// The engine allocator in its console form (arena heaps and unit heaps); the host-heap build is
// covered by hostHeap_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "memoryTestSupport.h"
#include "platform/memory.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

#if !KALVO_HOST_HEAP

namespace {

// Which heap a pointer came from: 0..3 a unit heap, 4 MEM1, 5 MEM2, -1 none.
int heapOf(const void* p) {
  // The unit heaps lie inside a MEM1 block, so the lookup has to return the innermost heap for
  // 0..3 to be told apart from 4.
  MEMHeapHandle h = MEMFindContainHeap(p);
  for (int i = 0; i < WII_UNIT_HEAP_COUNT; i++)
    if (h == wiiGetUnitHeap(i))
      return i;
  if (h == wiiGetMem1Heap())
    return 4;
  if (h == wiiGetMem2Heap())
    return 5;
  return -1;
}

// The engine's header fills the 32 bytes before an arena pointer. Unit blocks carry none, so call
// this just for blocks known to come from MEM1 or MEM2.
const THeapAllocHeader* headerOf(const void* p) {
  return reinterpret_cast<const THeapAllocHeader*>(static_cast<const U8*>(p) - 32);
}

void expectHeader(const void* p, const char* file, U32 line, const char* what) {
  const THeapAllocHeader* h = headerOf(p);
  // Compares pointers, not text: the header keeps the caller's pointer, and a test that repeats a
  // literal relies on equal literals sharing one address.
  EXPECT_EQ(h->file, file) << what;
  EXPECT_EQ(h->line, line) << what;
  for (U32 g : h->guard)
    EXPECT_EQ(g, WII_HEAP_GUARD) << what;
}

// The size the heap holds for the block: the request plus the 32-byte engine header, rounded up to
// 32. A request of 1000 gives 1032, so 1056.
U32 blockSize(const void* p) { return MEMGetSizeForMBlockExpHeap(static_cast<const U8*>(p) - 32); }

// Takes every free block of unit heap i and gives them back on destruction.
struct FillUnitHeap {
  explicit FillUnitHeap(int i) : heap(wiiGetUnitHeap(i)) {
    // Reserved up front so that push_back never reallocates while the heap is being drained, which
    // could take blocks from that heap or hand them back to it.
    blocks.reserve(MEMCountFreeBlockForUnitHeap(heap));
    while (void* b = MEMAllocFromUnitHeap(heap))
      blocks.push_back(b);
  }
  // Runs before the members are destroyed, so the list is still whole while the blocks go back.
  ~FillUnitHeap() {
    for (void* b : blocks)
      MEMFreeToUnitHeap(heap, b);
  }
  MEMHeapHandle heap;
  std::vector<void*> blocks;
};

std::vector<std::string> gConsole;
void consoleTap(ConsoleLogEntry::Level, const char* line) { gConsole.push_back(line); }

// Checks that each test leaves the arenas with as many bytes in use as it found. Unit blocks don't
// count toward this total, so it says nothing about small blocks still held.
class WiiMemory : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before the total is read: the unit heaps' region is itself a MEM1 block, and
    // creating it later would look like a leak.
    unitHeapInit();
    total = wiiGetAllocTotal();
  }
  void TearDown() override { EXPECT_EQ(wiiGetAllocTotal(), total) << "blocks leaked by the test"; }
  U32 total = 0;
};

TEST_F(WiiMemory, HeapsOwnTheArenasFromStartUp) {
  // Created by the first allocation of the C++ runtime, before main: MEM2 first, then MEM1 (above
  // the system memory at the bottom of MEM1, OS_MEM1_SYSTEM_SIZE).
  const char* log = startUpLog();
  const char* mem2 = strstr(log, "MEM2 ExpHeap created 10000000 - ");
  const char* mem1 = strstr(log, "MEM1 ExpHeap created 00001000 - ");
  ASSERT_NE(mem2, nullptr) << log;
  ASSERT_NE(mem1, nullptr) << log;
  // Both pointers lie in the same log text, so the lower address is the line printed first.
  EXPECT_LT(mem2, mem1);
  // Low and high ends meeting means the arena has nothing left to give: the heaps took all of it.
  EXPECT_EQ(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
  EXPECT_EQ(OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi());
  EXPECT_EQ(wiiGetMem2HeapEnd(), OSGetMEM2ArenaHi());
  EXPECT_EQ(MEMGetHeapTotalSize(wiiGetMem2Heap()), hostSettings()->mem2Size & ~31u);
  // The unit heaps lie in one MEM1 block whose header names this layer.
  void* unitRegion = MEMGetHeapStartAddress(wiiGetUnitHeap(0));
  EXPECT_EQ(heapOf(static_cast<U8*>(unitRegion) - 32), 4);
  EXPECT_EQ(blockSize(unitRegion), 6u * 1024 * 1024 + 32);
  // The unit heaps are laid end to end, each starting where the one before it stops.
  for (int i = 1; i < WII_UNIT_HEAP_COUNT; i++)
    EXPECT_EQ(MEMGetHeapStartAddress(wiiGetUnitHeap(i)), MEMGetHeapEndAddress(wiiGetUnitHeap(i - 1)));
}

// Every small-block entry routes by size: the smallest unit heap that fits, then MEM1 with a
// header naming the caller.
TEST_F(WiiMemory, SmallBlocksGoToTheFirstUnitHeapThatFits) {
  // Sizes on both sides of each limit (32, 64, 128 and 512), with the heap in heapOf's numbering.
  // Size 0 still gets a block of the smallest unit heap.
  struct Case {
    dsize_t size;
    int heap;
  } cases[] = {{0, 0},   {1, 0},   {32, 0},  {33, 1},  {64, 1},   {65, 2},
               {128, 2}, {129, 3}, {512, 3}, {513, 4}, {5000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    U32 before = wiiGetAllocTotal();
    void* a = dMalloc(c.size);
    // dMalloc records its own call line, so this must stay on the line directly below the call.
    int lineA = __LINE__ - 1;
    void* b = operator new(c.size);
    void* d = new (__FILE__, 4242) U8[c.size];
    void* e = dRealloc_r(nullptr, c.size, "realloc.cpp", 7);
    for (void* p : {a, b, d, e}) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(heapOf(p), c.heap);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    }
    if (c.heap == 4) {
      expectHeader(a, __FILE__, lineA, "dMalloc");
      expectHeader(d, __FILE__, 4242, "new[] with file and line");
      expectHeader(e, "realloc.cpp", 7, "dRealloc of null");
      // All four blocks have the same size, so one stands for the rest: 5000 + 32 rounds up to
      // 5056, and the total rises by 20224.
      EXPECT_EQ(wiiGetAllocTotal(), before + 4 * blockSize(a));
    } else {
      EXPECT_EQ(wiiGetAllocTotal(), before);
    }
    dFree(a);
    operator delete(b);
    delete[] static_cast<U8*>(d);
    dFree(e);
    EXPECT_EQ(wiiGetAllocTotal(), before);
  }
}

TEST_F(WiiMemory, FullUnitHeapsPassRequestsOn) {
  {
    FillUnitHeap full0(0);
    void* p = dMalloc(20);
    EXPECT_EQ(heapOf(p), 1) << "a 20-byte request with the 32-byte heap full";
    dFree(p);
    FillUnitHeap full1(1), full2(2), full3(3);
    // Read after the fills, because their pointer lists may take arena memory themselves.
    U32 before = wiiGetAllocTotal();
    void* q = dMalloc(20);
    void* z = new U8[0];
    EXPECT_EQ(heapOf(q), 4) << "every unit heap full";
    EXPECT_EQ(heapOf(z), 4) << "operator new(0) still gets a block";
    EXPECT_GT(wiiGetAllocTotal(), before);
    dFree(q);
    delete[] static_cast<U8*>(z);
  }
  // The fills have ended with the scope above and returned their blocks, so the smallest heap
  // serves again.
  EXPECT_EQ(heapOf(dMalloc(0)), 0);
}

TEST_F(WiiMemory, ReallocMovesUnitBlocksUpAndKeepsWhatFits) {
  // Resizing a unit block to 0 keeps it, unlike an arena block, which is freed. Shrinking also
  // stays put: 100 to 20 remains in the 128-byte heap.
  struct Case {
    dsize_t from, to;
    int heap;
    bool same;
  } cases[] = {{32, 0, 0, true},    {32, 40, 1, false},  {32, 600, 4, false}, {100, 128, 2, true},
               {100, 20, 2, true},  {64, 200, 3, false}, {512, 513, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
    U8* p = static_cast<U8*>(dMalloc(c.from));
    // The whole block is filled, not just the bytes asked for: a request of 100 fills 128. A unit
    // block has no header to record the request, so a move must carry everything. Each moving case
    // asks for more than the old block, which keeps the later reads in bounds.
    U32 oldBlock = wiiGetUnitBlockSize(heapOf(p));
    for (U32 i = 0; i < oldBlock; i++)
      p[i] = static_cast<U8>(i * 7 + 1);
    U8* q = static_cast<U8*>(dRealloc(p, c.to));
    int line = __LINE__ - 1;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q == p, c.same);
    EXPECT_EQ(heapOf(q), c.heap);
    for (U32 i = 0; i < oldBlock; i++)
      ASSERT_EQ(q[i], static_cast<U8>(i * 7 + 1)) << "byte " << i << " copied";
    if (c.heap == 4)
      expectHeader(q, __FILE__, line, "moved to the arena");
    if (!c.same) {
      // Relies on the unit heap handing out the most recently freed block first. heapOf still
      // works on the freed pointer, as it goes by address alone.
      void* again = MEMAllocFromUnitHeap(wiiGetUnitHeap(heapOf(p)));
      EXPECT_EQ(again, p) << "the old unit block was freed";
      MEMFreeToUnitHeap(wiiGetUnitHeap(heapOf(p)), again);
    }
    dFree(q);
  }
  // With the next size that fits full, the block goes to the arena, not to a larger unit heap.
  FillUnitHeap full2(2);
  void* p = dMalloc(40);
  void* q = dRealloc(p, 100);
  // A fresh dMalloc differs here: in the test above, a 20-byte request moved on to the next unit
  // heap.
  EXPECT_EQ(heapOf(q), 4);
  dFree(q);
}

TEST_F(WiiMemory, ArenaReallocResizesInPlaceMovesAndFrees) {
  U8* a = static_cast<U8*>(_wiiAlloc(1000, "a.cpp", 1));
  memset(a, 0x11, 1000);
  // The block after `a` is free: growing and shrinking stay in place; the header is rewritten.
  U8* g = static_cast<U8*>(dRealloc_r(a, 3000, "grow.cpp", 2));
  EXPECT_EQ(g, a);
  expectHeader(g, "grow.cpp", 2, "grown in place");
  // 3000 + 32 rounds up to 3040.
  EXPECT_EQ(blockSize(g), 3040u);
  U8* s = static_cast<U8*>(_wiiRealloc(g, 100, "shrink.cpp", 3));
  EXPECT_EQ(s, a);
  EXPECT_EQ(heapOf(s), 4) << "an arena block never moves into a unit heap";
  EXPECT_EQ(blockSize(s), 160u);
  // 128 + 32 is exactly the 160 bytes the block already has.
  EXPECT_EQ(_wiiRealloc(s, 128, "same.cpp", 4), s) << "same block size: header only";
  expectHeader(s, "same.cpp", 4, "same size");
  // A used block after it forces a move; the data comes along.
  void* blocker = _wiiAlloc(64, "b.cpp", 5);
  // Directly after s: s's block, then the heap's 32-byte block header and the engine header.
  ASSERT_EQ(static_cast<U8*>(blocker), s - 32 + blockSize(s) + 64);
  U8* m = static_cast<U8*>(dRealloc_r(s, 5000, "move.cpp", 6));
  EXPECT_NE(m, s);
  expectHeader(m, "move.cpp", 6, "moved");
  // Only 100 bytes are compared, since the shrink to 100 gave up the rest.
  for (int i = 0; i < 100; i++)
    ASSERT_EQ(m[i], 0x11) << "byte " << i;
  EXPECT_FALSE(MEMCheckForMBlockExpHeap(s - 32, wiiGetMem1Heap(), 0)) << "old block freed";
  // Size 0 frees an arena block and gives null.
  EXPECT_EQ(dRealloc(m, 0), nullptr);
  // Null with size 0 gives null here, while dRealloc_r with the same arguments returns a small
  // unit block.
  EXPECT_EQ(_wiiRealloc(nullptr, 0, "z.cpp", 7), nullptr);
  dFree(blocker);
}

TEST_F(WiiMemory, HighEndAndSingleHeapForms) {
  U8* top = static_cast<U8*>(_wiiAllocFromMem2(1000, true, "top.cpp", 1));
  EXPECT_EQ(heapOf(top), 5);
  EXPECT_EQ(MEMGetAllocDirForMBlockExpHeap(top - 32), MEM_EXPHEAP_ALLOC_DIR_REAR);
  // The block starts at the header, 32 bytes below top, and is 1056 bytes long, so it ends at top
  // + 1024.
  EXPECT_LE(top + blockSize(top) - 32, static_cast<U8*>(wiiGetMem2HeapEnd()));
  EXPECT_GT(top, static_cast<U8*>(wiiGetMem2HeapEnd()) - 4096);
  void* below = _wiiAllocFromMem2(64, true, "below.cpp", 2);
  // Moving keeps the end it came from.
  U8* moved = static_cast<U8*>(_wiiRealloc(top, 20000, "moved.cpp", 3));
  EXPECT_NE(moved, top);
  EXPECT_EQ(heapOf(moved), 5);
  EXPECT_EQ(MEMGetAllocDirForMBlockExpHeap(moved - 32), MEM_EXPHEAP_ALLOC_DIR_REAR);
  void* one = _wiiAllocFromMem1(0, false, "zero.cpp", 4);
  EXPECT_EQ(heapOf(one), 4);
  EXPECT_EQ(blockSize(one), 32u) << "size 0 from one heap is a header-only block";
  EXPECT_EQ(_wiiAllocEx(0, false, "zero.cpp", 5), nullptr);
  EXPECT_EQ(_wiiAllocEx(0, true, "zero.cpp", 6), nullptr);
  U8* z = static_cast<U8*>(_wiiCalloc(300, 7, "calloc.cpp", 7));
  for (int i = 0; i < 2100; i++)
    ASSERT_EQ(z[i], 0) << "byte " << i;
  for (void* p : {static_cast<void*>(moved), below, one, static_cast<void*>(z)})
    EXPECT_TRUE(_wiiFree(p, __FILE__, __LINE__));
  // 77 bytes would fit the 128-byte unit heap, but this entry goes straight to MEM1.
  void* sys = __sys_alloc(77);
  EXPECT_EQ(heapOf(sys), 4);
  __sys_free(sys);
  void* real = dRealMalloc_r(77, "real.cpp", 8);
  expectHeader(real, "real.cpp", 8, "dRealMalloc_r");
  dRealFree(real);
}

TEST_F(WiiMemory, ForeignPointersAreLeftAlone) {
  void* host = malloc(64);
  void* unit = dMalloc(16);
  U8* arena = static_cast<U8*>(dMalloc(2000));
  int stackVar = 0;
  // In order: null, a C library block, a unit block, the stack, and two addresses inside an arena
  // block but not at its start. Even the unit block is refused, as it belongs to dFree.
  void* cases[] = {nullptr, host, unit, &stackVar, arena + 32, arena + 1};
  for (void* p : cases) {
    EXPECT_FALSE(_wiiFree(p, __FILE__, __LINE__)) << p;
    dRealFree(p);
    if (p) {
      EXPECT_EQ(_wiiRealloc(p, 100, __FILE__, __LINE__), nullptr) << p;
    }
  }
  EXPECT_EQ(heapOf(unit), 0);
  // The attempts on addresses inside this block must not have freed or damaged it.
  EXPECT_TRUE(MEMCheckForMBlockExpHeap(arena - 32, wiiGetMem1Heap(), 0));
  dFree(host);  // not the engine's: ignored
  free(host);
  dFree(unit);
  dFree(arena);
}

TEST_F(WiiMemory, ExtendedAlignmentNew) {
  struct alignas(32) Wide {
    U8 bytes[40];
  };
  struct alignas(16) Pair {
    U64 a, b;
  };
  Wide* w = new Wide;
  Pair* p = new Pair[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 32, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // Wide's 40 bytes are padded to 64 by its alignment, which just fits the second unit heap.
  EXPECT_EQ(heapOf(w), 1);
  delete w;
  delete[] p;
}

using WiiMemoryDeath = WiiMemory;
// Storing the result through a volatile pointer keeps the compiler from dropping an allocation
// nobody uses.
U8* volatile gSink;

TEST_F(WiiMemoryDeath, ExhaustionReportsAndPanics) {
  // Two cases aim at arithmetic that wraps. In dMalloc the size plus the 32-byte header would come
  // round to 23, and in _wiiCalloc 2^40 times 2^40 would come to 0 in 64 bits; either could pass
  // for a small request.
  struct Case {
    const char* name;
    void (*run)();
    const char* text;
  } cases[] = {
      {"_wiiAllocEx", [] { _wiiAllocEx(200u << 20, false, "f.cpp", 1); }, "wiiAlloc: alloc failed"},
      {"operator new", [] { gSink = new U8[300u << 20]; }, "wiiAlloc: alloc failed"},
      {"dMalloc", [] { dMalloc(~dsize_t(0) - 8); }, "wiiAlloc: alloc failed"},
      {"_wiiCalloc overflow", [] { _wiiCalloc(dsize_t(1) << 40, dsize_t(1) << 40, "c.cpp", 1); },
       "wiiAlloc: alloc failed"},
      {"_wiiAllocFromMem1", [] { _wiiAllocFromMem1(30u << 20, false, "f.cpp", 1); },
       "wiiAllocFromMem1: alloc failed"},
      {"_wiiAllocFromMem2", [] { _wiiAllocFromMem2(65u << 20, true, "f.cpp", 1); },
       "wiiAllocFromMem2: alloc failed"},
      {"_wiiRealloc",
       [] { _wiiRealloc(_wiiAlloc(100, "f.cpp", 1), 100u << 20, "f.cpp", 2); },
       "wiiRealloc: alloc failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The heap report must appear before the panic line, so the allocator prints it itself; the
    // OSPanic of these tests prints it again afterwards. The zeros are what the report shows with
    // no hooks set.
    std::string expected = std::string(c.text) + "\n.*MEM1 Heap - [0-9]+ / [0-9]+\n" +
                           "MEM2 Heap - [0-9]+ / [0-9]+\nTSMesh vertex count - 0 \\(0 bytes\\)\n" +
                           "FrameAllocator max - 0\n.*Die in \".*wiiMemory.cpp\" on line [0-9]+";
    // Each case runs in a child process, so the halt and whatever it allocated don't touch this
    // process's heaps.
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT), expected);
  }
}

TEST_F(WiiMemory, HeapReportUsesItsHooks) {
  // The log must start empty, because the report is expected at its very beginning.
  clearReportLog();
  WiiHeapReportHooks hooks = {};
  hooks.meshVertexCount = [](U32* v, U32* b) { *v = 12, *b = 384; };
  hooks.frameAllocatorMax = [] { return U32(4096); };
  hooks.soundReport = [] { OSReport("sound report\n"); };
  wiiSetHeapReportHooks(hooks);
  wiiDumpHeap();
  // The hooks are cleared again because the exhaustion test expects zeros in the report.
  wiiSetHeapReportHooks(WiiHeapReportHooks{});
  char expected[256];
  MEMHeapHandle m1 = wiiGetMem1Heap();
  // Formatted into a stack buffer, and before the log is copied to a string, so that nothing
  // changes MEM1 between the report and these figures.
  snprintf(expected, sizeof(expected), "MEM1 Heap - %d / %d\n",
           (int)(MEMGetHeapTotalSize(m1) - MEMGetTotalFreeSizeForExpHeap(m1)),
           (int)MEMGetHeapTotalSize(m1));
  std::string log = reportLog();
  EXPECT_EQ(log.rfind(expected, 0), 0u) << log;
  EXPECT_NE(log.find("TSMesh vertex count - 12 (384 bytes)\nFrameAllocator max - 4096\nsound report\n"),
            std::string::npos)
      << log;
}

TEST_F(WiiMemory, DumpGroupsArenaBlocksBySourceFile) {
  // Distinct pointers with the same name count as one file.
  static const char fileA1[] = "memtest_a.cpp";
  static const char fileA2[] = "memtest_a.cpp";
  static const char fileB[] = "memtest_b.cpp";
  std::vector<void*> blocks;
  for (U32 i = 0; i < 10; i++)
    blocks.push_back(_wiiAlloc(1000, i % 2 ? fileA1 : fileA2, 100 + i));
  blocks.push_back(_wiiAllocFromMem2(20000, false, fileB, 7));
  // A null file name is reported as <UNKNOWN>.
  blocks.push_back(_wiiAlloc(5000, nullptr, 0));
  gConsole.clear();
  Con::setPrintTap(consoleTap);
  dumpMemToConsole();
  Con::setPrintTap(nullptr);
  for (void* p : blocks)
    dFree(p);
  ASSERT_GE(gConsole.size(), 2u);
  EXPECT_EQ(gConsole[0], "");
  EXPECT_EQ(gConsole[1], "wiiMemory report");
  // Searches by name, as other live blocks may add lines of their own. It starts after the two
  // heading lines, and the space ending each prefix keeps longer names from matching.
  auto find = [&](const char* prefix) -> int {
    for (size_t i = 2; i < gConsole.size(); i++)
      if (gConsole[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    return -1;
  };
  int a = find("memtest_a.cpp "), b = find("memtest_b.cpp "), u = find("<UNKNOWN> ");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(u, 0);
  // Each block is 1000 + 32 rounded up to 1056, and ten make 10560. Just the first eight line
  // numbers are listed, so 108 and 109 are absent.
  EXPECT_EQ(gConsole[a], "memtest_a.cpp size 10560 in 10 allocations, lines 100 101 102 103 104 "
                         "105 106 107 ");
  EXPECT_EQ(gConsole[b], "memtest_b.cpp size 20032 in 1 allocations, lines 7 ");
  // 5000 + 32 rounds up to 5056. The count of 1 holds only while no other arena block lacks a file
  // name.
  EXPECT_EQ(gConsole[u], "<UNKNOWN> size 5056 in 1 allocations, lines 0 ");
  EXPECT_LT(b, a) << "largest first";
  EXPECT_LT(a, u);
}

TEST(FreeMemoryDump, PrintsOnlyTheTotals) {
  ConsoleConstructor* c = ConsoleConstructor::findEntered(nullptr, "FreeMemoryDump");
  ASSERT_NE(c, nullptr);
  // The count includes the function's own name in argv[0], so 1 means no arguments.
  EXPECT_EQ(c->minArgs, 1);
  EXPECT_EQ(c->maxArgs, 1);
  EXPECT_STREQ(c->usage, "");
  ASSERT_NE(c->voidCallback, nullptr);
  gConsole.clear();
  Con::setPrintTap(consoleTap);
  const char* argv[] = {"FreeMemoryDump"};
  c->voidCallback(nullptr, 1, argv);
  Con::setPrintTap(nullptr);
  ASSERT_EQ(gConsole.size(), 1u);
  EXPECT_EQ(gConsole[0], "Total free blocks: 0  Max Depth: 0  Min Depth: 0  Average Depth: 0");
}

// Several threads allocate, grow and free through every entry at once; the host lock keeps the
// heaps consistent, so every block keeps its pattern and the total comes back.
TEST_F(WiiMemory, ThreadsAllocateSafely) {
  constexpr int kThreads = 4;
  std::atomic<int> corrupt{0};
  auto work = [&](int id) {
    // A fixed seed per thread gives each its own sequence, the same on each run. The shift drops
    // the low bits, which are the least random in this kind of generator.
    U32 seed = 977u * (id + 1);
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    struct Live {
      U8* p;
      dsize_t size;
      int kind;
    };
    Live live[64] = {};
    // Each step picks a slot. A filled one is checked, then resized or freed; an empty one gets a
    // new block.
    for (int step = 0; step < 20000; step++) {
      Live& l = live[next() % 64];
      if (l.p) {
        // The pattern depends on both thread and offset, so a block handed to two threads shows up
        // as a mismatch.
        for (dsize_t i = 0; i < l.size; i += 5)
          if (l.p[i] != static_cast<U8>(id + i))
            corrupt++;
        if (l.kind == 1 && next() % 2) {
          dsize_t size = 1 + next() % 3000;
          l.p = static_cast<U8*>(dRealloc(l.p, size));
          // Only bytes gained by growing need the pattern: 100 to 300 writes 100..299, and a
          // shrink writes none. The old bytes are left for a later check to prove they were
          // copied.
          for (dsize_t i = l.size; i < size; i++)
            l.p[i] = static_cast<U8>(id + i);
          l.size = size;
          continue;
        }
        if (l.kind == 0)
          delete[] l.p;
        else if (l.kind == 1)
          dFree(l.p);
        else
          _wiiFree(l.p, __FILE__, __LINE__);
        l.p = nullptr;
        continue;
      }
      l.kind = static_cast<int>(next() % 3);
      // One block in four may reach 4000 bytes and the rest stop at 400, so both the unit heaps
      // and the arena are kept busy.
      l.size = 1 + next() % (next() % 4 == 0 ? 4000 : 400);
      l.p = l.kind == 0   ? new U8[l.size]
            : l.kind == 1 ? static_cast<U8*>(dMalloc(l.size))
                          : static_cast<U8*>(_wiiAllocEx(l.size, next() % 2, __FILE__, __LINE__));
      for (dsize_t i = 0; i < l.size; i++)
        l.p[i] = static_cast<U8>(id + i);
    }
    // Frees what is left so that the fixture's total comes back. dFree also takes the blocks made
    // by _wiiAllocEx.
    for (Live& l : live) {
      if (!l.p)
        continue;
      if (l.kind == 0)
        delete[] l.p;
      else
        dFree(l.p);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back(work, t);
  // The threads hold a reference to corrupt, so they must finish before it is read or goes out of
  // scope.
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(corrupt.load(), 0);
}

}  // namespace

#endif
