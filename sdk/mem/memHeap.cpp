// The heap tree shared by both heap kinds, the last error, and the common queries.
//
// Roots are heaps whose region lies in no other heap (the arena heaps); every other heap is the
// child of the most specific heap that contained its region start when it was created. The
// links live in the heap heads, inside the regions; only the root list's ends are static.
#include "sdk/mem/mem_local.h"

namespace {

MEMiHeapHead* sRootFirst = nullptr;
MEMiHeapHead* sRootLast = nullptr;
thread_local MEMError sLastError = MEM_ERR_NONE;

bool contains(const MEMiHeapHead* h, const void* p) {
  const u8* b = static_cast<const u8*>(p);
  return b >= h->start && b < h->end;
}

MEMiHeapHead* findIn(MEMiHeapHead* first, const void* p) {
  for (MEMiHeapHead* h = first; h; h = h->nextSibling)
    if (contains(h, p))
      return h;
  return nullptr;
}

void append(MEMiHeapHead* parent, MEMiHeapHead* heap) {
  MEMiHeapHead*& first = parent ? parent->firstChild : sRootFirst;
  MEMiHeapHead*& last = parent ? parent->lastChild : sRootLast;
  heap->parent = parent;
  heap->prevSibling = last;
  heap->nextSibling = nullptr;
  if (last)
    last->nextSibling = heap;
  else
    first = heap;
  last = heap;
}

void remove(MEMiHeapHead* heap) {
  MEMiHeapHead* parent = heap->parent;
  MEMiHeapHead*& first = parent ? parent->firstChild : sRootFirst;
  MEMiHeapHead*& last = parent ? parent->lastChild : sRootLast;
  if (heap->prevSibling)
    heap->prevSibling->nextSibling = heap->nextSibling;
  else
    first = heap->nextSibling;
  if (heap->nextSibling)
    heap->nextSibling->prevSibling = heap->prevSibling;
  else
    last = heap->prevSibling;
  heap->prevSibling = heap->nextSibling = nullptr;
  heap->parent = nullptr;
}

}  // namespace

namespace memi {

void setError(MEMError e) { sLastError = e; }

void linkHeap(MEMiHeapHead* heap) {
  heap->firstChild = heap->lastChild = nullptr;
  append(static_cast<MEMiHeapHead*>(MEMFindContainHeap(heap->start)), heap);
}

void unlinkHeap(MEMiHeapHead* heap) {
  MEMiHeapHead* parent = heap->parent;
  remove(heap);
  while (MEMiHeapHead* child = heap->firstChild) {
    remove(child);
    append(parent, child);
  }
}

bool checkHeap(const MEMiHeapHead* heap, u32 signature) {
  if (!heap || heap->signature != signature) {
    sLastError = MEM_ERR_BAD_HANDLE;
    return false;
  }
  sLastError = MEM_ERR_NONE;
  return true;
}

}  // namespace memi

extern "C" {

MEMError MEMGetLastError(void) { return sLastError; }

MEMHeapHandle MEMFindContainHeap(const void* memBlock) {
  MEMiHeapHead* found = findIn(sRootFirst, memBlock);
  while (found) {
    MEMiHeapHead* inner = findIn(found->firstChild, memBlock);
    if (!inner)
      break;
    found = inner;
  }
  return found;
}

void* MEMGetHeapStartAddress(MEMHeapHandle heap) {
  if (!heap || (heap->signature != memi::kSigExpHeap && heap->signature != memi::kSigUnitHeap))
    return nullptr;
  return heap->start;
}

void* MEMGetHeapEndAddress(MEMHeapHandle heap) {
  if (!MEMGetHeapStartAddress(heap))
    return nullptr;
  return heap->end;
}

u32 MEMGetHeapTotalSize(MEMHeapHandle heap) {
  if (!MEMGetHeapStartAddress(heap))
    return 0;
  return static_cast<u32>(heap->end - heap->start);
}

}  // extern "C"
