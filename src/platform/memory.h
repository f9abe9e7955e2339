// Memory: every dynamic allocation of the engine, in two layers.
//
// Arena layer. One expanded heap over each of the console's two arenas (MEM1, MEM2), created on
// first use (so static initialisers may allocate before main) and never destroyed. Every arena
// block starts with a 32-byte THeapAllocHeader naming the source file and line that asked for it;
// the pointer handed out is the block + 32, so it is 32-byte aligned, and the block (header
// included) is a multiple of 32 bytes, as disc and GPU DMA need. Allocation asks MEM1 first and
// falls back to MEM2; the *FromMem1/2 forms use the one heap only. A running total counts the
// heap-reported sizes of the blocks in use, headers included.
//
// Small-block layer. Four unit heaps of 32, 64, 128 and 512-byte blocks, back to back in one
// 6 MiB arena block taken the first time any small-block operation runs, serve operator new,
// dMalloc_r and dRealloc_r in constant time and without a header; a request goes to the first
// unit heap whose block size fits and that has a free block, and to the arena layer when none
// can take it. A pointer belongs to a unit heap when it lies inside that heap's region.
//
// Exhaustion is fatal: the allocator prints which allocation failed, the heap report
// (wiiDumpHeap) and panics. No allocator returns null for lack of memory; only _wiiAllocEx(0)
// and _wiiRealloc(p, 0) return null. Freeing null, or a pointer in neither the unit heaps nor the
// arena heaps, does nothing.
//
// Threads: every entry takes the host allocator lock (recursive), because sdk threads, host
// libraries and tests allocate from other threads.
//
// KALVO_HOST_HEAP builds send the engine's allocations to the host heap instead (no header, no
// unit heaps, operator new left to the C++ runtime) so that AddressSanitizer and valgrind see
// every block; the arena heaps are still created (and stay empty) and the total stays 0.
#ifndef KALVO_PLATFORM_MEMORY_H
#define KALVO_PLATFORM_MEMORY_H

#include <new>

#include "platform/types.h"
#include "sdk/mem/mem.h"

// The 32 bytes in front of every arena block. On the console the file name was a 32-bit pointer
// followed by the line and six guard words; with 64-bit pointers the header keeps its size and
// carries five guard words. Rewritten whenever the block is resized or moved; nothing checks the
// guard words.
struct THeapAllocHeader {
  const char* file;  // source file given by the caller, may be null
  U32 line;
  U32 guard[5];      // each WII_HEAP_GUARD
};
static_assert(sizeof(THeapAllocHeader) == 32, "the arena block header is 32 bytes");

static constexpr U32 WII_HEAP_GUARD = 0x3468ABD2;
static constexpr U32 WII_HEAP_HEADER_SIZE = sizeof(THeapAllocHeader);

// ---- Arena layer ----------------------------------------------------------------------------------

// Creates the MEM2 heap, then the MEM1 heap, each over its whole arena (whose low bound then moves
// to its high bound). Later calls return at once. Every arena operation calls it first.
void wiiAllocInit();

// size + 32 bytes from MEM1, else MEM2, from the low end or (fromTop) the high end. Size 0 gives
// null. Panics when neither heap has room.
void* _wiiAllocEx(dsize_t size, int fromTop, const char* file, U32 line);
void* _wiiAlloc(dsize_t size, const char* file, U32 line);
// As _wiiAllocEx from the low end, but null (no report, no panic) when neither heap has room,
// for large buffers whose size comes from a file (decoded sound): the caller refuses or cuts
// the data. Freed with _wiiFree or dFree.
void* _wiiTryAlloc(dsize_t size, const char* file, U32 line);
void* dRealMalloc_r(dsize_t size, const char* file, U32 line);

// 32-byte aligned MEM2 arena blocks in every build, for memory the GPU and the video interface
// read (they take arena memory only): the engine allocator's MEM2 blocks, except in a host-heap
// build, where those come from the host: there they are taken from the (otherwise empty) MEM2
// arena heap. Exhaustion panics.
void* wiiAllocDeviceMem2(U32 bytes);
void wiiFreeDeviceMem2(void* p);
// count x size zeroed bytes; a product that overflows counts as exhaustion.
void* _wiiCalloc(dsize_t count, dsize_t size, const char* file, U32 line);
// From the one named heap, no fall-back; size 0 gives a header-only block. Panics when full.
void* _wiiAllocFromMem1(dsize_t size, int fromTop, const char* file, U32 line);
void* _wiiAllocFromMem2(dsize_t size, int fromTop, const char* file, U32 line);
// Resizes an arena block: size 0 frees it (null result), null p allocates; otherwise in place
// when the heap allows, else moved (same heap and end first, then the other heap) with
// min(old, new) data bytes copied. Panics when no heap has room. A pointer that is not a live
// arena block gives null and changes nothing.
void* _wiiRealloc(void* p, dsize_t size, const char* file, U32 line);
// Frees an arena block: true when p was one; null, unit blocks and foreign pointers give false
// and change nothing.
bool _wiiFree(void* p, const char* file, U32 line);
void dRealFree(void* p);
// The C library's pool hooks (a console C library draws its malloc pools through them).
extern "C" void* __sys_alloc(dsize_t size);
extern "C" void __sys_free(void* p);

// The end of the MEM2 heap (the error screen draws below it).
void* wiiGetMem2HeapEnd();

// ---- Small-block layer ----------------------------------------------------------------------------

void* dMalloc_r(dsize_t size, const char* file, U32 line);
void dFree(void* p);
// Null p allocates (unit heaps first). A unit block that still fits stays (also for size 0);
// otherwise it moves to the first larger unit heap that fits when that one has room, else to the
// arena layer, with its whole old block copied. An arena block is resized as _wiiRealloc does
// (size 0 frees it and gives null) and never moves into a unit heap.
void* dRealloc_r(void* p, dsize_t size, const char* file, U32 line);

#define dMalloc(x) dMalloc_r((x), __FILE__, __LINE__)
#define dRealloc(p, x) dRealloc_r((p), (x), __FILE__, __LINE__)

// new (__FILE__, __LINE__) T: the file and line reach the arena header when the arena is used.
void* operator new(std::size_t size, const char* file, U32 line);
void* operator new[](std::size_t size, const char* file, U32 line);
void operator delete(void* p, const char* file, U32 line) noexcept;
void operator delete[](void* p, const char* file, U32 line) noexcept;

enum { WII_UNIT_HEAP_COUNT = 4 };

// Creates the four unit heaps once.
void unitHeapInit();
// A block of the first unit heap that fits `size` and has room; null when none can take it.
void* unitHeapAlloc(dsize_t size);
// True when p was a block of a unit heap (it is freed).
bool unitHeapFree(void* p);
// The unit-heap part of dRealloc_r: *heapIndex is p's unit heap (-1 when p is not a unit block;
// the result is null then). Returns p when it still fits, the new block when a larger unit heap
// took it (data copied, p freed), or null when the arena layer must take it (p untouched).
void* unitHeapRealloc(void* p, dsize_t size, S32* heapIndex);

// ---- Inspection and reports -------------------------------------------------------------------------

// The arena heaps (null before wiiAllocInit), the unit heaps (null before unitHeapInit) and their
// block sizes, and the running total of arena bytes in use.
MEMHeapHandle wiiGetMem1Heap();
MEMHeapHandle wiiGetMem2Heap();
MEMHeapHandle wiiGetUnitHeap(S32 index);
U32 wiiGetUnitBlockSize(S32 index);
U32 wiiGetAllocTotal();

// Prints, through Con::printf, the arena bytes in use per source file, largest first, with the
// lines of each file's first eight blocks. For debugging; nothing calls it.
void dumpMemToConsole();

// The heap report printed on exhaustion, panics and protection errors (debug output):
// "MEM1 Heap - used / size", "MEM2 Heap - used / size", the mesh vertex count, the frame
// allocator's high-water mark and the graphics and sound devices' own reports, each taken from a
// hook that its layer installs (null hooks print 0 or nothing).
void wiiDumpHeap();
struct WiiHeapReportHooks {
  void (*meshVertexCount)(U32* vertices, U32* bytes);
  U32 (*frameAllocatorMax)();
  void (*graphicsReport)();
  void (*soundReport)();
};
// Replaces every hook at once (null members clear them).
void wiiSetHeapReportHooks(const WiiHeapReportHooks& hooks);
// Replaces only the graphics hook, keeping the hooks other layers installed.
void wiiSetHeapGraphicsReportHook(void (*hook)());
// Replaces only the sound hook (the sound device's report), keeping the others.
void wiiSetHeapSoundReportHook(void (*hook)());

#endif
