// The expanded heap: variable-size blocks with boundary tags and a free tree.
//
// Invariants (checked by the tests through the public calls):
//   - blocks tile [blocksStart, blocksEnd) in address order; each header is 32-byte aligned and
//     each body a multiple of 32 bytes; a block's prevExtent is its predecessor's header + body;
//   - no two free blocks are physically adjacent (frees and shrinks merge at once);
//   - the free tree holds exactly the free blocks: a treap ordered by address (a block's
//     reference grows with its address), heap-ordered by a hash of the reference, every node
//     holding the largest size of its subtree.
// So the lowest (or highest) free block of at least a size is found in O(log n) expected steps,
// whatever the number of small free blocks in front of it: the first fit of an address-ordered
// list at the cost of a size-indexed one. The boundary tags merge a free with its neighbours in
// O(1); entering or leaving the tree is O(log n). The tree's recursion is as deep as the treap,
// about 2 ln n (some 30 levels at a million free blocks).
#include <string.h>

#include "sdk/mem/mem_local.h"

using memi::alignDown;
using memi::alignUp;
using memi::ExpBlock;
using memi::kBlk;

namespace {

constexpr u16 kAttrRear = 1;

inline u8* bodyOf(ExpBlock* b) { return reinterpret_cast<u8*>(b) + kBlk; }
inline ExpBlock* headerOf(const void* body) {
  return reinterpret_cast<ExpBlock*>(const_cast<u8*>(static_cast<const u8*>(body)) - kBlk);
}
inline u32 extentOf(const ExpBlock* b) { return kBlk + b->size; }

inline ExpBlock* nextPhys(memi::ExpState& s, ExpBlock* b) {
  u8* n = bodyOf(b) + b->size;
  return n < s.blocksEnd ? reinterpret_cast<ExpBlock*>(n) : nullptr;
}
inline ExpBlock* prevPhys(ExpBlock* b) {
  return b->prevExtent ? reinterpret_cast<ExpBlock*>(reinterpret_cast<u8*>(b) - b->prevExtent)
                       : nullptr;
}

// Writes a block header and tells the physical successor about the new extent.
void makeBlock(memi::ExpState& s, u8* at, u32 size, u32 prevExtent, u16 sig, u16 attr) {
  ExpBlock* b = reinterpret_cast<ExpBlock*>(at);
  b->signature = sig;
  b->attr = attr;
  b->size = size;
  b->prevExtent = prevExtent;
  b->left = b->right = b->maxSize = 0;
  b->reserved[0] = b->reserved[1] = 0;
  if (ExpBlock* n = nextPhys(s, b))
    n->prevExtent = extentOf(b);
}

// ---- free tree ----

using memi::ExpState;

inline u32 refOf(const ExpState& s, const ExpBlock* b) {
  return static_cast<u32>((reinterpret_cast<const u8*>(b) - s.blocksStart) / kBlk) + 1;
}
inline ExpBlock* blockAt(const ExpState& s, u32 ref) {
  return reinterpret_cast<ExpBlock*>(s.blocksStart + static_cast<uintptr_t>(ref - 1) * kBlk);
}
// A block's treap priority: a mix of its reference, so that blocks in address order get
// unrelated priorities and the tree stays balanced in expectation.
inline u32 priorityOf(u32 ref) {
  u32 h = ref * 0x9E3779B1u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}
inline u32 maxOf(const ExpState& s, u32 ref) { return ref ? blockAt(s, ref)->maxSize : 0; }
inline void pull(const ExpState& s, ExpBlock* n) {
  u32 m = n->size;
  u32 l = maxOf(s, n->left), r = maxOf(s, n->right);
  n->maxSize = m > l ? (m > r ? m : r) : (l > r ? l : r);
}

// Splits tree t into the references below `key` and the rest.
void split(const ExpState& s, u32 t, u32 key, u32* lo, u32* hi) {
  if (!t) {
    *lo = *hi = 0;
    return;
  }
  ExpBlock* n = blockAt(s, t);
  if (t < key) {
    split(s, n->right, key, &n->right, hi);
    *lo = t;
  } else {
    split(s, n->left, key, lo, &n->left);
    *hi = t;
  }
  pull(s, n);
}

// Joins two trees, every reference of `lo` below every reference of `hi`.
u32 join(const ExpState& s, u32 lo, u32 hi) {
  if (!lo || !hi)
    return lo ? lo : hi;
  if (priorityOf(lo) > priorityOf(hi)) {
    ExpBlock* n = blockAt(s, lo);
    n->right = join(s, n->right, hi);
    pull(s, n);
    return lo;
  }
  ExpBlock* n = blockAt(s, hi);
  n->left = join(s, lo, n->left);
  pull(s, n);
  return hi;
}

u32 insertRef(const ExpState& s, u32 t, u32 ref) {
  ExpBlock* b = blockAt(s, ref);
  if (!t || priorityOf(ref) > priorityOf(t)) {
    split(s, t, ref, &b->left, &b->right);
    pull(s, b);
    return ref;
  }
  ExpBlock* n = blockAt(s, t);
  if (ref < t)
    n->left = insertRef(s, n->left, ref);
  else
    n->right = insertRef(s, n->right, ref);
  pull(s, n);
  return t;
}

u32 eraseRef(const ExpState& s, u32 t, u32 ref) {
  if (!t)
    return 0;  // not in the tree: cannot happen while the heap is consistent
  ExpBlock* n = blockAt(s, t);
  if (t == ref) {
    u32 rest = join(s, n->left, n->right);
    n->left = n->right = n->maxSize = 0;
    return rest;
  }
  if (ref < t)
    n->left = eraseRef(s, n->left, ref);
  else
    n->right = eraseRef(s, n->right, ref);
  pull(s, n);
  return t;
}

// Recomputes the subtree sizes on the path to `ref`, whose size has changed.
void refreshRef(const ExpState& s, u32 t, u32 ref) {
  if (!t)
    return;
  ExpBlock* n = blockAt(s, t);
  if (ref < t)
    refreshRef(s, n->left, ref);
  else if (ref > t)
    refreshRef(s, n->right, ref);
  pull(s, n);
}

// The nearest free block to the chosen end with at least `size` bytes, beyond reference `past`:
// the lowest above it (front), or the highest below it (rear); 0 when none.
u32 nearestFit(const ExpState& s, u32 t, u32 past, u32 size, bool rear) {
  while (t) {
    ExpBlock* n = blockAt(s, t);
    if (n->maxSize < size)
      return 0;
    const u32 nearSide = rear ? n->right : n->left;
    const u32 farSide = rear ? n->left : n->right;
    if (rear ? t < past : t > past) {
      if (u32 r = nearestFit(s, nearSide, past, size, rear))
        return r;
      if (n->size >= size)
        return t;
    }
    t = farSide;
  }
  return 0;
}

// `b` is written as a free block (its tree links 0).
void treeAdd(ExpState& s, ExpBlock* b) {
  s.freeRoot = insertRef(s, s.freeRoot, refOf(s, b));
  s.freeCount++;
}
void treeRemove(ExpState& s, ExpBlock* b) {
  s.freeRoot = eraseRef(s, s.freeRoot, refOf(s, b));
  s.freeCount--;
}
void treeResized(ExpState& s, ExpBlock* b) { refreshRef(s, s.freeRoot, refOf(s, b)); }

// A body pointer that is a live used block of this heap.
ExpBlock* checkUsed(MEMiHeapHead* heap, const void* memBlock) {
  memi::ExpState& s = heap->exp;
  const u8* p = static_cast<const u8*>(memBlock);
  if (!p || p < s.blocksStart + kBlk || p >= s.blocksEnd ||
      (static_cast<uintptr_t>(p - s.blocksStart) % kBlk) != 0) {
    memi::setError(MEM_ERR_BAD_BLOCK);
    return nullptr;
  }
  ExpBlock* b = headerOf(p);
  bool ok = b->signature == memi::kSigUsed && b->size % kBlk == 0 &&
            b->size <= static_cast<uintptr_t>(s.blocksEnd - p);
  // The boundary tags must agree with the neighbours, so stray data that happens to look like a
  // used header is still refused.
  if (ok) {
    ExpBlock* n = nextPhys(s, b);
    ok = !n || (n->prevExtent == extentOf(b) &&
                (n->signature == memi::kSigUsed || n->signature == memi::kSigFree));
  }
  if (!ok) {
    memi::setError(MEM_ERR_BAD_BLOCK);
    return nullptr;
  }
  return b;
}

bool checkAlignment(s32 alignment, uintptr_t* out) {
  u64 a = alignment < 0 ? static_cast<u64>(-static_cast<s64>(alignment)) : static_cast<u64>(alignment);
  if (a == 0)
    a = 4;
  if (!memi::isPow2(a) || a > (1u << 30)) {
    memi::setError(MEM_ERR_BAD_PARAM);
    return false;
  }
  *out = a < kBlk ? kBlk : static_cast<uintptr_t>(a);
  return true;
}

// Where a block of `size` bytes (rounded) fits inside free block f, or null. Low end: the lowest
// aligned body; high end: the highest aligned body that still ends inside f.
u8* fitIn(ExpBlock* f, u32 size, uintptr_t align, bool rear) {
  uintptr_t lo = reinterpret_cast<uintptr_t>(f);
  uintptr_t end = reinterpret_cast<uintptr_t>(bodyOf(f)) + f->size;
  if (!rear) {
    uintptr_t body = alignUp(lo + kBlk, align);
    if (body > end || end - body < size)
      return nullptr;
    return reinterpret_cast<u8*>(body);
  }
  if (end - lo < static_cast<uintptr_t>(kBlk) + size)
    return nullptr;
  uintptr_t body = alignDown(end - size, align);
  if (body < lo + kBlk)
    return nullptr;
  return reinterpret_cast<u8*>(body);
}

// Carves a used block with its body at `body` (size rounded) out of free block f. The pieces of
// f before and after it stay free.
ExpBlock* carve(memi::ExpState& s, ExpBlock* f, u8* body, u32 size, bool rear) {
  u8* fStart = reinterpret_cast<u8*>(f);
  u8* fEnd = bodyOf(f) + f->size;
  u8* hdr = body - kBlk;
  u8* tail = body + size;
  u32 prevExtent = f->prevExtent;
  if (hdr > fStart) {
    // The front piece (at least one header long: all offsets are multiples of 32) keeps f's
    // header and so its place in the tree.
    f->size = static_cast<u32>(hdr - fStart) - kBlk;
    treeResized(s, f);
    prevExtent = extentOf(f);
  } else {
    treeRemove(s, f);
  }
  // The successor's prevExtent is fixed by the pieces written below.
  ExpBlock* b = reinterpret_cast<ExpBlock*>(hdr);
  b->signature = memi::kSigUsed;
  b->attr = rear ? kAttrRear : 0;
  b->size = size;
  b->prevExtent = prevExtent;
  b->left = b->right = b->maxSize = 0;
  b->reserved[0] = b->reserved[1] = 0;
  if (tail < fEnd) {
    makeBlock(s, tail, static_cast<u32>(fEnd - tail) - kBlk, extentOf(b), memi::kSigFree, 0);
    treeAdd(s, reinterpret_cast<ExpBlock*>(tail));
  } else if (ExpBlock* n = nextPhys(s, b)) {
    n->prevExtent = extentOf(b);
  }
  s.usedExtent += extentOf(b);
  return b;
}

// Frees the bytes [at, at + extent) that follow used block `owner` (a shrink), merging them with
// a free successor.
void releaseTail(memi::ExpState& s, ExpBlock* owner, u8* at, u32 extent) {
  ExpBlock* n = reinterpret_cast<ExpBlock*>(at + extent);
  u32 size = extent - kBlk;
  if (at + extent < s.blocksEnd && n->signature == memi::kSigFree) {
    size = extent + n->size;  // n's header is reused as body, at's becomes the header
    treeRemove(s, n);
    n->signature = 0;
  }
  makeBlock(s, at, size, extentOf(owner), memi::kSigFree, 0);
  treeAdd(s, reinterpret_cast<ExpBlock*>(at));
}

// The largest body at `align` that one free block of tree t offers, at least `best`.
u32 largestAligned(const memi::ExpState& s, u32 t, uintptr_t align, u32 best) {
  if (!t || maxOf(s, t) <= best)
    return best;  // an aligned body is never larger than its block
  ExpBlock* f = blockAt(s, t);
  uintptr_t body = alignUp(reinterpret_cast<uintptr_t>(bodyOf(f)), align);
  uintptr_t end = reinterpret_cast<uintptr_t>(bodyOf(f)) + f->size;
  if (body < end && end - body > best)
    best = static_cast<u32>(end - body);
  best = largestAligned(s, f->left, align, best);
  return largestAligned(s, f->right, align, best);
}

}  // namespace

extern "C" {

MEMHeapHandle MEMCreateExpHeapEx(void* startAddress, u32 size, u16 optFlag) {
  if (!startAddress) {
    memi::setError(MEM_ERR_BAD_PARAM);
    return nullptr;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(startAddress);
  uintptr_t end = start + size;
  uintptr_t head = alignUp(start, kBlk);
  uintptr_t blocks = alignUp(head + sizeof(MEMiHeapHead), kBlk);
  uintptr_t blocksEnd = alignDown(end, kBlk);
  if (end < start || blocksEnd <= blocks || blocksEnd - blocks < kBlk) {
    memi::setError(MEM_ERR_BAD_PARAM);
    return nullptr;
  }
  MEMiHeapHead* h = reinterpret_cast<MEMiHeapHead*>(head);
  memset(h, 0, sizeof(*h));
  h->signature = memi::kSigExpHeap;
  h->optFlag = optFlag;
  h->start = static_cast<u8*>(startAddress);
  h->end = reinterpret_cast<u8*>(end);
  memi::ExpState& s = h->exp;
  s.blocksStart = reinterpret_cast<u8*>(blocks);
  s.blocksEnd = reinterpret_cast<u8*>(blocksEnd);
  makeBlock(s, s.blocksStart, static_cast<u32>(blocksEnd - blocks) - kBlk, 0, memi::kSigFree, 0);
  treeAdd(s, reinterpret_cast<ExpBlock*>(s.blocksStart));
  memi::linkHeap(h);
  memi::setError(MEM_ERR_NONE);
  return h;
}

void* MEMDestroyExpHeap(MEMHeapHandle heap) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap))
    return nullptr;
  memi::unlinkHeap(heap);
  heap->signature = 0;
  return heap->start;
}

void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, s32 alignment) {
  uintptr_t align;
  if (!memi::checkHeap(heap, memi::kSigExpHeap) || !checkAlignment(alignment, &align))
    return nullptr;
  memi::ExpState& s = heap->exp;
  if (size == 0)
    size = 1;
  if (size > 0xFFFFFFFFu - kBlk) {
    memi::setError(MEM_ERR_NO_SPACE);
    return nullptr;
  }
  size = static_cast<u32>(alignUp(size, kBlk));
  bool rear = alignment < 0;
  // Candidates in address order from the chosen end; only an alignment above 32 can refuse one
  // whose size fits and move the search past it.
  u32 past = rear ? 0xFFFFFFFFu : 0;
  while (u32 ref = nearestFit(s, s.freeRoot, past, size, rear)) {
    ExpBlock* f = blockAt(s, ref);
    if (u8* body = fitIn(f, size, align, rear))
      return bodyOf(carve(s, f, body, size, rear));
    past = ref;
  }
  memi::setError(MEM_ERR_NO_SPACE);
  return nullptr;
}

void MEMFreeToExpHeap(MEMHeapHandle heap, void* memBlock) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap))
    return;
  ExpBlock* b = checkUsed(heap, memBlock);
  if (!b)
    return;
  memi::ExpState& s = heap->exp;
  s.usedExtent -= extentOf(b);
  b->signature = memi::kSigFree;
  b->attr = 0;
  ExpBlock* next = nextPhys(s, b);
  ExpBlock* prev = prevPhys(b);
  if (next && next->signature == memi::kSigFree) {
    treeRemove(s, next);
    b->size += extentOf(next);
    next->signature = 0;
  }
  if (prev && prev->signature == memi::kSigFree) {
    prev->size += extentOf(b);
    b->signature = 0;
    b = prev;
    treeResized(s, b);
  } else {
    treeAdd(s, b);
  }
  if (ExpBlock* n = nextPhys(s, b))
    n->prevExtent = extentOf(b);
}

u32 MEMResizeForMBlockExpHeap(MEMHeapHandle heap, void* memBlock, u32 size) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap))
    return 0;
  ExpBlock* b = checkUsed(heap, memBlock);
  if (!b)
    return 0;
  memi::ExpState& s = heap->exp;
  if (size == 0)
    size = 1;
  if (size > 0xFFFFFFFFu - kBlk) {
    memi::setError(MEM_ERR_NO_SPACE);
    return 0;
  }
  size = static_cast<u32>(alignUp(size, kBlk));
  if (size == b->size)
    return size;
  if (size < b->size) {
    u32 extent = b->size - size;
    s.usedExtent -= extent;
    b->size = size;
    releaseTail(s, b, bodyOf(b) + size, extent);
    return size;
  }
  u32 need = size - b->size;
  ExpBlock* n = nextPhys(s, b);
  if (!n || n->signature != memi::kSigFree || extentOf(n) < need) {
    memi::setError(MEM_ERR_NO_SPACE);
    return 0;
  }
  u32 rest = extentOf(n) - need;
  treeRemove(s, n);
  n->signature = 0;
  b->size = size;
  if (rest == 0) {
    if (ExpBlock* nn = nextPhys(s, b))
      nn->prevExtent = extentOf(b);
  } else {
    makeBlock(s, bodyOf(b) + size, rest - kBlk, extentOf(b), memi::kSigFree, 0);
    treeAdd(s, nextPhys(s, b));
  }
  s.usedExtent += need;
  return size;
}

u32 MEMGetSizeForMBlockExpHeap(const void* memBlock) {
  return memBlock ? headerOf(memBlock)->size : 0;
}

u16 MEMGetAllocDirForMBlockExpHeap(const void* memBlock) {
  if (!memBlock)
    return MEM_EXPHEAP_ALLOC_DIR_FRONT;
  return (headerOf(memBlock)->attr & kAttrRear) ? MEM_EXPHEAP_ALLOC_DIR_REAR
                                                : MEM_EXPHEAP_ALLOC_DIR_FRONT;
}

BOOL MEMCheckForMBlockExpHeap(const void* memBlock, MEMHeapHandle heap, u32 optFlag) {
  return memi::checkHeap(heap, memi::kSigExpHeap) && checkUsed(heap, memBlock) ? TRUE : FALSE;
}

u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap))
    return 0;
  const memi::ExpState& s = heap->exp;
  u64 area = static_cast<u64>(s.blocksEnd - s.blocksStart);
  return static_cast<u32>(area - s.usedExtent - static_cast<u64>(s.freeCount) * kBlk);
}

u32 MEMGetAllocatableSizeForExpHeapEx(MEMHeapHandle heap, s32 alignment) {
  uintptr_t align;
  if (!memi::checkHeap(heap, memi::kSigExpHeap) || !checkAlignment(alignment, &align))
    return 0;
  // Every body is 32-byte aligned, so at 32 the answer is the largest free block.
  if (align == kBlk)
    return maxOf(heap->exp, heap->exp.freeRoot);
  return largestAligned(heap->exp, heap->exp.freeRoot, align, 0);
}

void MEMVisitAllocatedForExpHeap(MEMHeapHandle heap, MEMHeapVisitor visitor, uintptr_t userParam) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap) || !visitor)
    return;
  memi::ExpState& s = heap->exp;
  for (ExpBlock* b = reinterpret_cast<ExpBlock*>(s.blocksStart); b; b = nextPhys(s, b))
    if (b->signature == memi::kSigUsed)
      visitor(bodyOf(b), heap, userParam);
}

}  // extern "C"
