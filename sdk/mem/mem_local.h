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

struct ExpState {
  u8* blocksStart;  // first block header
  u8* blocksEnd;    // one past the last block
  ExpBlock* freeHead;
  ExpBlock* freeTail;
  u64 usedExtent;   // header + body of every used block
  u32 freeCount;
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
