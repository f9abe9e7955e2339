// The expanded heap: variable-size blocks with boundary tags and an address-ordered free list.
//
// Invariants (checked by the tests through the public calls):
//   - blocks tile [blocksStart, blocksEnd) in address order; each header is 32-byte aligned and
//     each body a multiple of 32 bytes; a block's prevExtent is its predecessor's header + body;
//   - no two free blocks are physically adjacent (frees and shrinks merge at once);
//   - the free list holds exactly the free blocks, in address order, so "low end" is the list's
//     head and "high end" its tail.
// Because of the boundary tags a free merges with its neighbours in O(1); only a block freed
// between two used blocks must find its place in the list, by walking outward to the nearest
// free block. A low-end search goes through the segment summary (ExpIndex, mem_local.h), which
// every list change keeps in O(1), so small free blocks piled up in front of the first fit are
// skipped a segment at a time instead of visited one by one.
#include <stdlib.h>
#include <string.h>

#include "sdk/mem/mem_local.h"

using memi::alignDown;
using memi::alignUp;
using memi::ExpBlock;
using memi::ExpIndex;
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
  b->reserved = 0;
  b->prevFree = b->nextFree = nullptr;
  if (ExpBlock* n = nextPhys(s, b))
    n->prevExtent = extentOf(b);
}

// ---- segment summary ----

constexpr u32 kMaxSegments = 4096;
constexpr u32 kSegPerGroup = 64;
constexpr u32 kMinSegShift = 10;  // 1 KiB: small heaps still get a few segments

ExpIndex* newIndex(u8* blocksStart, u8* blocksEnd) {
  const u64 area = static_cast<u64>(blocksEnd - blocksStart);
  u32 shift = kMinSegShift;
  while ((area >> shift) >= kMaxSegments)
    shift++;
  const u32 segCount = static_cast<u32>(area >> shift) + 1;
  const u32 groupCount = (segCount + kSegPerGroup - 1) / kSegPerGroup;
  static_assert(kMaxSegments / kSegPerGroup <= 64, "a group is one bit of a class mask");
  // One host block: the head, then the four arrays (the 8-byte ones first, for alignment).
  const size_t bytes = sizeof(ExpIndex) + sizeof(ExpBlock*) * segCount + sizeof(u64) * groupCount +
                       sizeof(u32) * (segCount + groupCount);
  ExpIndex* x = static_cast<ExpIndex*>(calloc(1, bytes));
  if (!x)
    return nullptr;
  x->segShift = shift;
  x->segCount = segCount;
  x->groupCount = groupCount;
  x->first = reinterpret_cast<ExpBlock**>(x + 1);
  x->occupied = reinterpret_cast<u64*>(x->first + segCount);
  x->segMax = reinterpret_cast<u32*>(x->occupied + groupCount);
  x->groupMax = x->segMax + segCount;
  return x;
}

inline u32 segOf(const memi::ExpState& s, const ExpBlock* b) {
  return static_cast<u32>((reinterpret_cast<const u8*>(b) - s.blocksStart) >> s.index->segShift);
}

// The number of size classes that a bound of `v` bytes reaches: classes 0 to log2(v).
inline u32 classesOf(u32 v) { return v ? 32u - static_cast<u32>(__builtin_clz(v)) : 0u; }

// Group g's bound becomes `bound`; its bit in the class masks follows (only the classes between
// the old and the new bound change).
inline void setGroupBound(ExpIndex* x, u32 g, u32 bound) {
  const u32 was = classesOf(x->groupMax[g]);
  const u32 now = classesOf(bound);
  const u64 bit = u64{1} << g;
  for (u32 c = was; c < now; c++)
    x->atLeast[c] |= bit;
  for (u32 c = now; c < was; c++)
    x->atLeast[c] &= ~bit;
  x->groupMax[g] = bound;
}

// A free block of segment `seg` has (at least) this size now.
inline void raiseBound(ExpIndex* x, u32 seg, u32 size) {
  if (x->segMax[seg] < size)
    x->segMax[seg] = size;
  if (x->groupMax[seg / kSegPerGroup] < size)
    setGroupBound(x, seg / kSegPerGroup, size);
}

// `b` has joined the list (or grown in it).
inline void indexJoin(memi::ExpState& s, ExpBlock* b) {
  if (!s.index)
    return;
  const u32 seg = segOf(s, b);
  ExpBlock*& first = s.index->first[seg];
  if (!first || first > b)
    first = b;
  s.index->occupied[seg / kSegPerGroup] |= u64{1} << (seg % kSegPerGroup);
  raiseBound(s.index, seg, b->size);
}

// The block at `at` leaves the list; `next` is its list successor.
inline void indexLeave(memi::ExpState& s, const ExpBlock* at, ExpBlock* next) {
  if (!s.index)
    return;
  const u32 seg = segOf(s, at);
  ExpBlock*& first = s.index->first[seg];
  if (first == at) {
    first = next && segOf(s, next) == seg ? next : nullptr;
    if (!first)
      s.index->occupied[seg / kSegPerGroup] &= ~(u64{1} << (seg % kSegPerGroup));
  }
}

// ---- free list ----

void listInsertAfter(memi::ExpState& s, ExpBlock* after, ExpBlock* b) {
  b->prevFree = after;
  b->nextFree = after ? after->nextFree : s.freeHead;
  if (b->nextFree)
    b->nextFree->prevFree = b;
  else
    s.freeTail = b;
  if (after)
    after->nextFree = b;
  else
    s.freeHead = b;
  s.freeCount++;
  indexJoin(s, b);
}

void listRemove(memi::ExpState& s, ExpBlock* b) {
  indexLeave(s, b, b->nextFree);
  if (b->prevFree)
    b->prevFree->nextFree = b->nextFree;
  else
    s.freeHead = b->nextFree;
  if (b->nextFree)
    b->nextFree->prevFree = b->prevFree;
  else
    s.freeTail = b->prevFree;
  b->prevFree = b->nextFree = nullptr;
  s.freeCount--;
}

// `b` (already written as a free block) takes the list place of the free block that lay at
// `oldAt`, next to it; `old` holds that block's links (oldAt itself, when its header is intact).
void listReplace(memi::ExpState& s, const ExpBlock* oldAt, const ExpBlock* old, ExpBlock* b) {
  indexLeave(s, oldAt, old->nextFree);
  b->prevFree = old->prevFree;
  b->nextFree = old->nextFree;
  if (b->prevFree)
    b->prevFree->nextFree = b;
  else
    s.freeHead = b;
  if (b->nextFree)
    b->nextFree->prevFree = b;
  else
    s.freeTail = b;
  indexJoin(s, b);
}

// The first free block above b in address order, or null: the summary names the first free
// block of each segment, so this steps by bit scans over the occupancy words from b's own
// segment upward and then walks the list only past the free blocks of one segment that lie
// below b.
ExpBlock* nextFreeAbove(memi::ExpState& s, const ExpBlock* b) {
  const ExpIndex* x = s.index;
  const u32 seg = segOf(s, b);
  u64 bits = x->occupied[seg / kSegPerGroup] & (~u64{0} << (seg % kSegPerGroup));
  for (u32 g = seg / kSegPerGroup;;) {
    if (bits) {
      ExpBlock* f = x->first[g * kSegPerGroup + static_cast<u32>(__builtin_ctzll(bits))];
      while (f && f < b)
        f = f->nextFree;
      return f;
    }
    if (++g == x->groupCount)
      return nullptr;
    bits = x->occupied[g];
  }
}

// Inserts a free block whose physical neighbours are both used: its place in address order is
// beside the nearest free block. A few blocks are walked outward in both directions (a block
// freed among recent frees finds one at once); past them the segment summary gives the place, so
// a block freed between many used ones (an old table amid a million objects) does not visit them
// all. Without a summary the walk goes on to the nearest free block.
void listInsertSorted(memi::ExpState& s, ExpBlock* b) {
  if (!s.freeHead) {
    listInsertAfter(s, nullptr, b);
    return;
  }
  constexpr u32 kNearSteps = 8;
  ExpBlock* back = prevPhys(b);
  ExpBlock* fwd = nextPhys(s, b);
  for (u32 step = 0; (back || fwd) && (step < kNearSteps || !s.index); step++) {
    if (back) {
      if (back->signature == memi::kSigFree) {
        listInsertAfter(s, back, b);
        return;
      }
      back = prevPhys(back);
    }
    if (fwd) {
      if (fwd->signature == memi::kSigFree) {
        listInsertAfter(s, fwd->prevFree, b);
        return;
      }
      fwd = nextPhys(s, fwd);
    }
  }
  if (s.index) {
    ExpBlock* above = nextFreeAbove(s, b);
    listInsertAfter(s, above ? above->prevFree : s.freeTail, b);
    return;
  }
  listInsertAfter(s, nullptr, b);  // unreachable while the list is consistent
}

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
// f before and after it stay free, in f's place in the list.
ExpBlock* carve(memi::ExpState& s, ExpBlock* f, u8* body, u32 size, bool rear) {
  u8* fStart = reinterpret_cast<u8*>(f);
  u8* fEnd = bodyOf(f) + f->size;
  u8* hdr = body - kBlk;
  u8* tail = body + size;
  ExpBlock* before = f->prevFree;
  u32 fPrevExtent = f->prevExtent;
  listRemove(s, f);
  u32 prevExtent = fPrevExtent;
  if (hdr > fStart) {  // front piece, at least one header long (all offsets are multiples of 32)
    makeBlock(s, fStart, static_cast<u32>(hdr - fStart) - kBlk, fPrevExtent, memi::kSigFree, 0);
    ExpBlock* front = reinterpret_cast<ExpBlock*>(fStart);
    listInsertAfter(s, before, front);
    before = front;
    prevExtent = extentOf(front);
  }
  // The successor's prevExtent is fixed by the pieces written below.
  ExpBlock* b = reinterpret_cast<ExpBlock*>(hdr);
  b->signature = memi::kSigUsed;
  b->attr = rear ? kAttrRear : 0;
  b->size = size;
  b->prevExtent = prevExtent;
  b->reserved = 0;
  b->prevFree = b->nextFree = nullptr;
  if (tail < fEnd) {
    makeBlock(s, tail, static_cast<u32>(fEnd - tail) - kBlk, extentOf(b), memi::kSigFree, 0);
    listInsertAfter(s, before, reinterpret_cast<ExpBlock*>(tail));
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
  if (at + extent < s.blocksEnd && n->signature == memi::kSigFree) {
    u32 newSize = extent + n->size;  // n's header is reused as body, at's becomes the header
    ExpBlock old = *n;
    makeBlock(s, at, newSize, extentOf(owner), memi::kSigFree, 0);
    listReplace(s, n, &old, reinterpret_cast<ExpBlock*>(at));
    return;
  }
  makeBlock(s, at, extent - kBlk, extentOf(owner), memi::kSigFree, 0);
  listInsertSorted(s, reinterpret_cast<ExpBlock*>(at));
}

// The first free block from the chosen end that holds `size` bytes at `align`: the plain walk.
ExpBlock* plainSearch(memi::ExpState& s, u32 size, uintptr_t align, bool rear) {
  for (ExpBlock* f = rear ? s.freeTail : s.freeHead; f; f = rear ? f->prevFree : f->nextFree)
    if (f->size >= size && fitIn(f, size, align, rear))
      return f;
  return nullptr;
}

// The same block as plainSearch from the low end, through the segment summary. Each segment or
// group walked without a fit gets its exact bound back.
[[maybe_unused]] ExpBlock* indexedSearch(memi::ExpState& s, u32 size, uintptr_t align) {
  ExpIndex* x = s.index;
  if (!s.freeHead)
    return nullptr;
  // Segments before the first free block hold none: the scan starts at its segment. Groups
  // outside the request's size class hold no block of `size` bytes; those inside it may still
  // fall short (the class is a power of two), which the bound shows.
  const u32 firstSeg = segOf(s, s.freeHead);
  const u32 firstGroup = firstSeg / kSegPerGroup;
  for (u64 groups = x->atLeast[classesOf(size) - 1] & (~u64{0} << firstGroup); groups;
       groups &= groups - 1) {
    const u32 g = static_cast<u32>(__builtin_ctzll(groups));
    if (x->groupMax[g] < size)
      continue;
    // Only segments holding a free block are visited (the list is address-ordered, so the
    // segments below firstSeg hold none and their bits are clear). A segment without one adds
    // nothing to the group's exact bound.
    u32 groupBound = 0;
    for (u64 bits = x->occupied[g]; bits; bits &= bits - 1) {
      const u32 seg = g * kSegPerGroup + static_cast<u32>(__builtin_ctzll(bits));
      if (x->segMax[seg] >= size) {
        u32 exact = 0;
        for (ExpBlock* f = x->first[seg]; f && segOf(s, f) == seg; f = f->nextFree) {
          if (f->size >= size && fitIn(f, size, align, false))
            return f;
          if (f->size > exact)
            exact = f->size;
        }
        x->segMax[seg] = exact;
      }
      if (x->segMax[seg] > groupBound)
        groupBound = x->segMax[seg];
    }
    setGroupBound(x, g, groupBound);
  }
  return nullptr;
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
  s.index = newIndex(s.blocksStart, s.blocksEnd);
  makeBlock(s, s.blocksStart, static_cast<u32>(blocksEnd - blocks) - kBlk, 0, memi::kSigFree, 0);
  listInsertAfter(s, nullptr, reinterpret_cast<ExpBlock*>(s.blocksStart));
  memi::linkHeap(h);
  memi::setError(MEM_ERR_NONE);
  return h;
}

void* MEMDestroyExpHeap(MEMHeapHandle heap) {
  if (!memi::checkHeap(heap, memi::kSigExpHeap))
    return nullptr;
  memi::unlinkHeap(heap);
  heap->signature = 0;
  free(heap->exp.index);
  heap->exp.index = nullptr;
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
#if defined(KALVO_REFERENCE_PATHS)
  // The plain walk only; the summary is still kept, so both builds run the same list code.
  ExpBlock* f = plainSearch(s, size, align, rear);
#else
  ExpBlock* f = rear || !s.index ? plainSearch(s, size, align, rear) : indexedSearch(s, size, align);
#endif
  if (f)
    return bodyOf(carve(s, f, fitIn(f, size, align, rear), size, rear));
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
  bool nextFree = next && next->signature == memi::kSigFree;
  bool prevFree = prev && prev->signature == memi::kSigFree;
  if (nextFree) {
    b->size += extentOf(next);
    if (prevFree) {
      listRemove(s, next);
    } else {
      b->prevFree = b->nextFree = nullptr;
      listReplace(s, next, next, b);
    }
    next->signature = 0;
  }
  if (prevFree) {
    prev->size += extentOf(b);
    if (s.index)
      raiseBound(s.index, segOf(s, prev), prev->size);
    b->signature = 0;
    b = prev;
  } else if (!nextFree) {
    b->prevFree = b->nextFree = nullptr;
    listInsertSorted(s, b);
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
  if (rest == 0) {
    listRemove(s, n);
    n->signature = 0;
    b->size = size;
    if (ExpBlock* nn = nextPhys(s, b))
      nn->prevExtent = extentOf(b);
  } else {
    ExpBlock old = *n;
    b->size = size;
    makeBlock(s, bodyOf(b) + size, rest - kBlk, extentOf(b), memi::kSigFree, 0);
    ExpBlock* moved = nextPhys(s, b);
    listReplace(s, n, &old, moved);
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
  u32 best = 0;
  for (ExpBlock* f = heap->exp.freeHead; f; f = f->nextFree) {
    uintptr_t body = alignUp(reinterpret_cast<uintptr_t>(bodyOf(f)), align);
    uintptr_t end = reinterpret_cast<uintptr_t>(bodyOf(f)) + f->size;
    if (body < end && end - body > best)
      best = static_cast<u32>(end - body);
  }
  return best;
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
