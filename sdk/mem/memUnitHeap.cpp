// The unit heap: fixed-size blocks on a singly linked free list threaded through the free blocks.
//
// Layout: [heap head, padded to the alignment][block 0][block 1]...[block n-1][unused tail].
// A free block's first 4 bytes hold the offset of the next free block from block 0, plus 1
// (0 ends the list); offsets rather than pointers keep the link inside a 4-byte block.
#include <string.h>

#include "sdk/mem/mem_local.h"

namespace {

// Copying the bytes reads the link without accessing the caller's storage through a u32 pointer,
// whatever type last occupied the block.
inline u32 loadLink(const u8* block) {
  u32 v;
  memcpy(&v, block, sizeof(v));
  return v;
}
inline void storeLink(u8* block, u32 v) { memcpy(block, &v, sizeof(v)); }

}  // namespace

extern "C" {

MEMHeapHandle MEMCreateUnitHeapEx(void* startAddress, u32 heapSize, u32 memBlockSize,
                                  s32 alignment, u16 optFlag) {
  // The minimum alignment of 4 leaves every rounded block room for its link, and alignUp's mask
  // needs a power of two. The size cap keeps the rounded size within u32.
  if (!startAddress || alignment < 4 || !memi::isPow2(static_cast<u64>(alignment)) ||
      memBlockSize == 0 || memBlockSize > 0x7FFFFFFFu) {
    memi::setError(MEM_ERR_BAD_PARAM);
    return nullptr;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(startAddress);
  uintptr_t end = start + heapSize;
  uintptr_t head = memi::alignUp(start, alignof(MEMiHeapHead));
  // With 32-byte alignment and a region at 0x1000, the 120-byte head ends at 0x1078 and block 0
  // starts at 0x1080.
  uintptr_t first = memi::alignUp(head + sizeof(MEMiHeapHead), static_cast<uintptr_t>(alignment));
  u32 blockSize = static_cast<u32>(memi::alignUp(memBlockSize, static_cast<uintptr_t>(alignment)));
  // The order matters: the first two tests rule out a wrapped end and an unsigned underflow in end
  // - first. At least one whole block must fit.
  if (end < start || first >= end || (end - first) / blockSize == 0) {
    memi::setError(MEM_ERR_BAD_PARAM);
    return nullptr;
  }
  MEMiHeapHead* h = reinterpret_cast<MEMiHeapHead*>(head);
  memset(h, 0, sizeof(*h));
  h->signature = memi::kSigUnitHeap;
  h->optFlag = optFlag;
  h->start = static_cast<u8*>(startAddress);
  h->end = reinterpret_cast<u8*>(end);
  memi::UnitState& s = h->unit;
  s.firstBlock = reinterpret_cast<u8*>(first);
  s.blockSize = blockSize;
  // Zero marks a size that is not a power of two; a real mask is at least 3.
  s.blockMask = memi::isPow2(blockSize) ? blockSize - 1 : 0;
  s.blockCount = static_cast<u32>((end - first) / blockSize);
  s.freeCount = s.blockCount;
  // Thread every block, lowest first, so allocation order is address order on a fresh heap.
  for (u32 i = 0; i < s.blockCount; i++) {
    // Three 24-byte blocks get the links 25, 49 and 0.
    u32 next = (i + 1 < s.blockCount) ? (i + 1) * blockSize + 1 : 0;
    storeLink(s.firstBlock + static_cast<uintptr_t>(i) * blockSize, next);
  }
  s.freeHead = 1;
  // The tree search reads start, and later searches need end, so both are set before linking.
  memi::linkHeap(h);
  memi::setError(MEM_ERR_NONE);
  return h;
}

void* MEMDestroyUnitHeap(MEMHeapHandle heap) {
  if (!memi::checkHeap(heap, memi::kSigUnitHeap))
    return nullptr;
  memi::unlinkHeap(heap);
  // Clearing the signature makes checkHeap refuse this handle while the old head stays intact.
  heap->signature = 0;
  return heap->start;
}

void* MEMAllocFromUnitHeap(MEMHeapHandle heap) {
  if (!memi::checkHeap(heap, memi::kSigUnitHeap))
    return nullptr;
  memi::UnitState& s = heap->unit;
  if (s.freeHead == 0) {
    memi::setError(MEM_ERR_NO_SPACE);
    return nullptr;
  }
  u8* block = s.firstBlock + (s.freeHead - 1);
  // The link is read before the block is handed out, since the caller may overwrite it.
  s.freeHead = loadLink(block);
  s.freeCount--;
  return block;
}

void MEMFreeToUnitHeap(MEMHeapHandle heap, void* memBlock) {
  if (!memi::checkHeap(heap, memi::kSigUnitHeap))
    return;
  memi::UnitState& s = heap->unit;
  u8* p = static_cast<u8*>(memBlock);
  uintptr_t span = static_cast<uintptr_t>(s.blockCount) * s.blockSize;
  bool inside = p && p >= s.firstBlock && p < s.firstBlock + span;
  // The placeholder 1 avoids subtracting a pointer outside the block area; !inside rejects it
  // below.
  uintptr_t off = inside ? static_cast<uintptr_t>(p - s.firstBlock) : 1;
  bool boundary = s.blockMask ? (off & s.blockMask) == 0 : off % s.blockSize == 0;
  // A null pointer fails here too, as does any free while no block is allocated.
  if (!inside || !boundary || s.freeCount == s.blockCount) {
    memi::setError(MEM_ERR_BAD_BLOCK);
    return;
  }
  // The freed block becomes the new head, so the next allocation returns it first.
  storeLink(p, s.freeHead);
  s.freeHead = static_cast<u32>(p - s.firstBlock) + 1;
  s.freeCount++;
}

u32 MEMGetMemBlockSizeForUnitHeap(MEMHeapHandle heap) {
  return memi::checkHeap(heap, memi::kSigUnitHeap) ? heap->unit.blockSize : 0;
}

u32 MEMGetUnitHeapHeadSize(s32 alignment) {
  static_assert(alignof(MEMiHeapHead) <= 32, "an aligned region start aligns the head");
  if (alignment < 4 || !memi::isPow2(static_cast<u64>(alignment)))
    return 0;
  // Equals block 0's offset when the region start meets both this alignment and the head's own.
  return static_cast<u32>(memi::alignUp(sizeof(MEMiHeapHead), static_cast<uintptr_t>(alignment)));
}

u32 MEMGetMemBlockCountForUnitHeap(MEMHeapHandle heap) {
  return memi::checkHeap(heap, memi::kSigUnitHeap) ? heap->unit.blockCount : 0;
}

u32 MEMCountFreeBlockForUnitHeap(MEMHeapHandle heap) {
  return memi::checkHeap(heap, memi::kSigUnitHeap) ? heap->unit.freeCount : 0;
}

}  // extern "C"
