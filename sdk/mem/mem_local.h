// Internal layout of the heaps of sdk/mem: the heap head at the start of each region, the heap
// tree, and the expanded heap's block header. Only the files of sdk/mem include this.
#ifndef SDK_MEM_LOCAL_H
#define SDK_MEM_LOCAL_H

#include "sdk/mem/mem.h"

namespace memi {

constexpr u32 kSigExpHeap = 0x45585048;   // "EXPH"
constexpr u32 kSigUnitHeap = 0x554E5448;  // "UNTH"
constexpr u16 kSigUsed = 0x5544;          // "UD"
constexpr u16 kSigFree = 0x4652;          // "FR"

constexpr u32 kBlk = MEM_EXPHEAP_BLOCK_ALIGN;

// Expanded-heap block header, directly in front of the body. The physical successor starts at
// body + size; the predecessor at this - prevExtent (0 for the first block). Free blocks are on
// the heap's address-ordered free list through prevFree/nextFree; used blocks keep them null.
struct ExpBlock {
  u16 signature;
  u16 attr;          // bit 0: taken from the high end
  u32 size;          // body bytes, a multiple of 32
  u32 prevExtent;    // header + body of the physical predecessor
  u32 reserved;
  ExpBlock* prevFree;
  ExpBlock* nextFree;
};
static_assert(sizeof(ExpBlock) == kBlk, "the expanded heap's block header is 32 bytes");

// A summary of the free list that lets a low-end search skip runs of free blocks too small for
// the request without visiting them. The block area is cut into segments of 2^segShift bytes
// (4,096 segments at most, 64 to a group); a free block belongs to the segment holding its
// header. Invariants:
//   - first[s] is the first free block (in list, that is address, order) whose header lies in
//     segment s, or null;
//   - bit s % 64 of occupied[s / 64] is set exactly when first[s] is not null, so a search steps
//     from one segment holding free blocks to the next by bit scans, whatever lies between;
//   - segMax[s] >= the size of every free block of segment s, and groupMax[g] >= the size of
//     every free block of group g. They are upper bounds: raised at once when a block grows or
//     joins, and lowered to the exact value only by a search that has walked the segment (or
//     group) anyway.
//   - bit g of atLeast[c] is set exactly when groupMax[g] >= 2^c (at most 64 groups), so a search
//     for n bytes visits only the groups whose bound reaches 2^floor(log2 n), by bit scans,
//     however many full groups lie between: its cost does not grow with the heap's used part.
// Skipping a segment whose bound is below the request skips only blocks the plain walk would
// have refused for their size, so the search takes the same block as the plain walk.
// It lives on the host heap, so the heap's own layout and addresses are as without it.
struct ExpIndex {
  u32 segShift;
  u32 segCount;
  u32 groupCount;
  ExpBlock** first;
  u64* occupied;   // one word per group
  u32* segMax;
  u32* groupMax;
  u64 atLeast[32];  // per size class c: the groups whose bound is 2^c or more
};

struct ExpState {
  u8* blocksStart;  // first block header
  u8* blocksEnd;    // one past the last block
  ExpBlock* freeHead;
  ExpBlock* freeTail;
  u64 usedExtent;   // header + body of every used block
  u32 freeCount;
  ExpIndex* index;  // null when the host could not give it: searches walk the list
};

struct UnitState {
  u8* firstBlock;
  u32 blockSize;
  u32 blockMask;    // blockSize - 1 when it is a power of two (boundary test without a division)
  u32 blockCount;
  u32 freeCount;
  u32 freeHead;     // offset of the first free block from firstBlock, plus 1; 0: none
};

}  // namespace memi

// The head at the start of every heap region (the handle points at it).
struct MEMiHeapHead {
  u32 signature;
  u16 optFlag;
  u16 reserved;
  u8* start;        // region as given at creation
  u8* end;
  MEMiHeapHead* parent;
  MEMiHeapHead* firstChild;
  MEMiHeapHead* lastChild;
  MEMiHeapHead* prevSibling;
  MEMiHeapHead* nextSibling;
  union {
    memi::ExpState exp;
    memi::UnitState unit;
  };
};

// The blocks start 128 bytes into the region whatever fields the head gains, as tests and the
// placement of every arena block assume.
static_assert((sizeof(MEMiHeapHead) + 31) / 32 == 4, "the heap head takes four 32-byte granules");

namespace memi {

void setError(MEMError e);
// Links a new heap into the tree under the most specific heap containing its region start.
void linkHeap(MEMiHeapHead* heap);
// Unlinks a heap; its children move to its parent (or become roots).
void unlinkHeap(MEMiHeapHead* heap);
// True when `heap` is live and of the given kind (sets MEM_ERR_BAD_HANDLE otherwise).
bool checkHeap(const MEMiHeapHead* heap, u32 signature);

inline uintptr_t alignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }
inline uintptr_t alignDown(uintptr_t v, uintptr_t a) { return v & ~(a - 1); }
inline bool isPow2(u64 v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace memi

#endif
