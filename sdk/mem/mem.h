// MEM: the console's heap library, as the engine calls it.
//
// Two kinds of heap manage a caller-supplied region of memory and keep all their bookkeeping
// inside it (the heap lives in the memory it manages):
//
//   expanded heap  variable-size blocks, taken from either end of the heap (a negative alignment
//                  means the high end), aligned, resizable in place, sizes readable back, free
//                  neighbours coalesced at once. Address-ordered free list, first fit from the
//                  chosen end.
//   unit heap      fixed-size blocks handed out and taken back in constant time.
//
// Layout of an expanded heap region (every offset a multiple of 32 from a 32-byte aligned base):
//
//   [heap head][blk hdr 32][body ...][blk hdr 32][body ...] ... [unused tail < 32 bytes]
//
// The blocks tile the region without gaps. Every block has a 32-byte header directly in front of
// its body; bodies are 32-byte aligned and their sizes are multiples of 32 (a request is rounded
// up, and MEMGetSizeForMBlockExpHeap reports the rounded size). Alignment padding that a larger
// alignment needs becomes a free block of its own, so a used block's size never changes behind
// its owner's back.
//
// Heaps form a tree: a heap created inside the region of an existing heap (typically inside one
// of its blocks) becomes that heap's child; MEMFindContainHeap returns the most specific heap that
// contains an address.
//
// Threads: no call takes a lock. The console's thread-safe option is not provided: the caller
// serialises every call on a heap, and heap creation and destruction (which edit the global heap
// tree) against MEMFindContainHeap. Block and heap arguments are checked (signature, range,
// block boundary) so that a foreign or freed pointer is refused instead of corrupting the heap;
// a refused call sets the last error (MEMGetLastError) and returns the neutral value.
#ifndef SDK_MEM_H
#define SDK_MEM_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MEMiHeapHead MEMiHeapHead;
typedef MEMiHeapHead* MEMHeapHandle;
#define MEM_HEAP_INVALID_HANDLE ((MEMHeapHandle)0)

// Creation options. They are recorded and otherwise ignored: no locking, no fill.
#define MEM_HEAP_OPT_0_CLEAR 0x0001u
#define MEM_HEAP_OPT_DEBUG_FILL 0x0002u
#define MEM_HEAP_OPT_THREAD_SAFE 0x0004u

// The end of the heap an expanded-heap block was taken from.
#define MEM_EXPHEAP_ALLOC_DIR_FRONT 0
#define MEM_EXPHEAP_ALLOC_DIR_REAR 1

// Granularity of expanded-heap blocks: header size, smallest alignment, size rounding.
#define MEM_EXPHEAP_BLOCK_ALIGN 32u

// The outcome of the calling thread's last call that checks a heap handle: MEM_ERR_NONE after
// success, otherwise why it was refused.
typedef enum MEMError {
  MEM_ERR_NONE = 0,
  MEM_ERR_BAD_PARAM,   // null or misaligned region, bad alignment, region too small
  MEM_ERR_BAD_HANDLE,  // not a live heap of the expected kind
  MEM_ERR_BAD_BLOCK,   // not a live block of this heap (foreign, interior or already freed)
  MEM_ERR_NO_SPACE,    // no free block fits
} MEMError;

MEMError MEMGetLastError(void);

// ---- Common -----------------------------------------------------------------------------------

// The most specific live heap whose region contains `memBlock`: a heap created inside a block of
// another heap answers before its parent. MEM_HEAP_INVALID_HANDLE when no heap contains it.
// Cost: O(depth x siblings) of the heap tree.
MEMHeapHandle MEMFindContainHeap(const void* memBlock);

// Start and end (one past the last byte) of the region given at creation; the heap's total size
// is their difference. Null / 0 for a bad handle.
void* MEMGetHeapStartAddress(MEMHeapHandle heap);
void* MEMGetHeapEndAddress(MEMHeapHandle heap);
u32 MEMGetHeapTotalSize(MEMHeapHandle heap);

// ---- Expanded heap ------------------------------------------------------------------------------

// Makes an expanded heap over [startAddress, startAddress + size). The usable part is the region
// shrunk to 32-byte boundaries. Returns the handle (which lies at the start of the usable part),
// or MEM_HEAP_INVALID_HANDLE when the region is null or too small for the heap head and one block.
MEMHeapHandle MEMCreateExpHeapEx(void* startAddress, u32 size, u16 optFlag);
// Unregisters the heap (its children move to its parent) and returns its region start. The
// region's contents, blocks included, are abandoned as they are.
void* MEMDestroyExpHeap(MEMHeapHandle heap);

// Allocates `size` bytes (0 counts as 1). |alignment| is a power of two; values up to 32 give the
// 32-byte alignment every block has. alignment >= 0 takes the block from the low end of the heap
// (the lowest free block that fits, its low end), alignment < 0 from the high end (the highest
// free block that fits, its high end). Returns the block, or null (MEM_ERR_NO_SPACE, or
// MEM_ERR_BAD_PARAM for a bad alignment). Cost: O(free blocks) worst case.
void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, s32 alignment);
static inline void* MEMAllocFromExpHeap(MEMHeapHandle heap, u32 size) {
  return MEMAllocFromExpHeapEx(heap, size, 4);
}

// Returns the block to the heap and merges it with free neighbours. A pointer that is not a live
// block of this heap is refused (MEM_ERR_BAD_BLOCK) and nothing changes. Cost: O(1) when a
// physical neighbour is free, otherwise O(distance to the nearest free block).
void MEMFreeToExpHeap(MEMHeapHandle heap, void* memBlock);

// Resizes a live block in place: shrinking always succeeds (the tail is freed), growing succeeds
// when the block directly after it is free and large enough. Returns the block's new size (the
// request rounded up to 32), or 0 when it cannot grow in place or the block is refused; the block
// is unchanged then. Never moves the block.
u32 MEMResizeForMBlockExpHeap(MEMHeapHandle heap, void* memBlock, u32 size);

// The usable size of a live block (its request rounded up to 32). Reads the block's header only;
// the caller vouches that it is a live expanded-heap block.
u32 MEMGetSizeForMBlockExpHeap(const void* memBlock);
// MEM_EXPHEAP_ALLOC_DIR_FRONT or MEM_EXPHEAP_ALLOC_DIR_REAR, as for MEMGetSizeForMBlockExpHeap.
u16 MEMGetAllocDirForMBlockExpHeap(const void* memBlock);

// TRUE when `memBlock` is a live block of `heap` (signature, range and block boundary checked);
// `optFlag` is accepted for the console's call shape and ignored. O(1).
BOOL MEMCheckForMBlockExpHeap(const void* memBlock, MEMHeapHandle heap, u32 optFlag);

// Sum of the bodies of all free blocks.
u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap);
// The largest block that one MEMAllocFromExpHeapEx with this alignment would give now.
u32 MEMGetAllocatableSizeForExpHeapEx(MEMHeapHandle heap, s32 alignment);

// Calls `visitor` for every live block in address order with the block, the heap and
// `userParam`. The visitor must not allocate from, free to or resize blocks of this heap.
typedef void (*MEMHeapVisitor)(void* memBlock, MEMHeapHandle heap, uintptr_t userParam);
void MEMVisitAllocatedForExpHeap(MEMHeapHandle heap, MEMHeapVisitor visitor, uintptr_t userParam);

// ---- Unit heap ----------------------------------------------------------------------------------

// Makes a unit heap of blocks of `memBlockSize` bytes over [startAddress, startAddress +
// heapSize). The heap head sits at the start of the region; the blocks follow it, each aligned to
// `alignment` (a power of two, at least 4) and `memBlockSize` rounded up to it. Returns the handle
// or MEM_HEAP_INVALID_HANDLE when the arguments are bad or not one block fits.
MEMHeapHandle MEMCreateUnitHeapEx(void* startAddress, u32 heapSize, u32 memBlockSize,
                                  s32 alignment, u16 optFlag);
// Bytes the heap head takes in front of block 0 for blocks of `alignment` (a power of two, at
// least 4) in a region whose start is aligned to max(32, alignment): a region of this plus n
// times the rounded block size holds exactly n blocks. 0 for a bad alignment.
u32 MEMGetUnitHeapHeadSize(s32 alignment);
// Unregisters the heap and returns its region start, as MEMDestroyExpHeap.
void* MEMDestroyUnitHeap(MEMHeapHandle heap);

// A free block, or null when the heap is full (MEM_ERR_NO_SPACE). O(1).
void* MEMAllocFromUnitHeap(MEMHeapHandle heap);
// Returns a block. A pointer that is not a block start of this heap is refused
// (MEM_ERR_BAD_BLOCK). O(1); freeing a block twice is not detected.
void MEMFreeToUnitHeap(MEMHeapHandle heap, void* memBlock);

// Block size after rounding, number of blocks in all, number free now. 0 for a bad handle.
u32 MEMGetMemBlockSizeForUnitHeap(MEMHeapHandle heap);
u32 MEMGetMemBlockCountForUnitHeap(MEMHeapHandle heap);
u32 MEMCountFreeBlockForUnitHeap(MEMHeapHandle heap);

#ifdef __cplusplus
}
#endif

#endif
