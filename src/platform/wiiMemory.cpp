// The engine's allocator: the arena layer, the small-block layer and the global operator new and
// delete (see memory.h).
//
// The replaced operator new lives in this object together with dMalloc_r, so any program that
// links engine_platform and allocates gets the whole allocator from one object. This file must not
// depend on the console or any layer above the platform: it is linked into every test program.
#include <stdlib.h>
#include <string.h>

#if KALVO_HOST_HEAP
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KALVO_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVO_ASAN_HEAP 1
#endif
#endif
#if KALVO_HOST_HEAP && KALVO_ASAN_HEAP
#include <sanitizer/asan_interface.h>
#endif

#include "platform/memory.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {

MEMHeapHandle gMem1Heap = nullptr;
MEMHeapHandle gMem2Heap = nullptr;
U32 gAllocTotal = 0;

struct UnitHeapDef {
  U32 blockSize;
  U32 regionSize;
};
// In this order, back to back in one arena block.
constexpr UnitHeapDef kUnitHeaps[WII_UNIT_HEAP_COUNT] = {
    {32, 1u << 20}, {64, 2u << 20}, {128, 2u << 20}, {512, 1u << 20}};
constexpr U32 kUnitRegionSize = (1u + 2u + 2u + 1u) << 20;
// Blocks are aligned to 32 (not 4 as on the console): operator new must return memory aligned
// for any fundamental type (16 bytes on the 64-bit host), and the block sizes are multiples of 32
// so the stronger alignment costs nothing.
constexpr S32 kUnitAlign = 32;

MEMHeapHandle gUnitHeaps[WII_UNIT_HEAP_COUNT] = {};
U8* gUnitStart = nullptr;
U8* gUnitEnd = nullptr;

// Every allocator entry holds the host allocator lock (recursive: the report and the panic path
// re-enter).
struct AllocLock {
  AllocLock() { hostAllocLock(); }
  ~AllocLock() { hostAllocUnlock(); }
  AllocLock(const AllocLock&) = delete;
  AllocLock& operator=(const AllocLock&) = delete;
};

[[noreturn]] void allocFailed(const char* what) {
  OSReport("%s", what);
  wiiDumpHeap();
  OSPanic(__FILE__, __LINE__, "Die");
}

[[maybe_unused]] void fillHeader(void* block, const char* file, U32 line) {
  THeapAllocHeader* h = static_cast<THeapAllocHeader*>(block);
  h->file = file;
  h->line = line;
  for (U32& g : h->guard)
    g = WII_HEAP_GUARD;
}

void createArenaHeap(const char* name, void* lo, void* hi, MEMHeapHandle* out,
                     void (*setLo)(void*)) {
  uintptr_t low = (reinterpret_cast<uintptr_t>(lo) + 31) & ~uintptr_t(31);
  uintptr_t high = reinterpret_cast<uintptr_t>(hi) & ~uintptr_t(31);
  U32 size = high > low ? static_cast<U32>(high - low) : 0;
  *out = MEMCreateExpHeapEx(reinterpret_cast<void*>(low), size, 0);
  // The console printed its own addresses; here the physical addresses stand for them.
  U32 physLow = OSCachedToPhysical(reinterpret_cast<void*>(low));
  OSReport("%s ExpHeap created %08X - %08X, size = %d\n", name, physLow, physLow + size,
           static_cast<S32>(size));
  setLo(reinterpret_cast<void*>(high));
}

// The bytes an arena request needs (size + header) as the heap's u32, or 0 when it cannot fit.
[[maybe_unused]] U32 arenaRequest(dsize_t size) {
  if (size > 0xFFFFFFFFu - WII_HEAP_HEADER_SIZE - 64u)
    return 0;
  return static_cast<U32>(size + WII_HEAP_HEADER_SIZE);
}

bool isArenaHeap(MEMHeapHandle h) { return h && (h == gMem1Heap || h == gMem2Heap); }

// The unit heap a pointer lies in, or -1. The regions are back to back in index order.
S32 unitIndexOf(const void* p) {
  const U8* b = static_cast<const U8*>(p);
  if (!gUnitStart || b < gUnitStart || b >= gUnitEnd)
    return -1;
  dsize_t off = static_cast<dsize_t>(b - gUnitStart);
  S32 i = 0;
  while (off >= kUnitHeaps[i].regionSize) {
    off -= kUnitHeaps[i].regionSize;
    i++;
  }
  return i;
}

// The helpers below run with the allocator lock held; the public entries take it once.
void initArenasLocked() {
  createArenaHeap("MEM2", OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi(), &gMem2Heap, OSSetMEM2ArenaLo);
  createArenaHeap("MEM1", OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi(), &gMem1Heap, OSSetMEM1ArenaLo);
}
inline void ensureArenas() {
  if (!gMem1Heap)
    initArenasLocked();
}

void initUnitsLocked();
inline void ensureUnits() {
  if (!gUnitStart)
    initUnitsLocked();
}

void* unitAllocLocked(dsize_t size) {
  ensureUnits();
  for (S32 i = 0; i < WII_UNIT_HEAP_COUNT; i++)
    if (size <= kUnitHeaps[i].blockSize)
      if (void* b = MEMAllocFromUnitHeap(gUnitHeaps[i]))
        return b;
  return nullptr;
}

bool unitFreeLocked(void* p) {
  ensureUnits();
  S32 i = unitIndexOf(p);
  if (i < 0)
    return false;
  MEMFreeToUnitHeap(gUnitHeaps[i], p);
  return MEMGetLastError() == MEM_ERR_NONE;
}

#if KALVO_HOST_HEAP
// Host-heap build: arena blocks are 32-byte aligned host blocks without a header (so that any
// engine block can be handed to free, whichever layer made it), and the total stays 0.

#if KALVO_ASAN_HEAP
// Under AddressSanitizer the host realloc always moves a block, and a large block is mapped
// afresh (and faulted in page by page) each time, so a list that grows by small steps, as every
// Vector does (16 elements), costs a copy of itself and a new mapping per step: quadratic in its
// length (minutes for a few hundred thousand elements). So a large block grows with spare room,
// half as much again as asked; the room past the asked size is poisoned, so a touch there is
// still reported, and a later resize within the room only moves the poison. A block shrunk below
// a quarter of its room is resized exactly, giving the memory back. The console heap resizes
// blocks in place and needs none of this; what the engine asked for is the same either way.
constexpr dsize_t kSpareRoomFrom = 64 * 1024;

void* hostResize(void* p, dsize_t size) {
  if (p && size >= kSpareRoomFrom) {
    // The sanitizer reports a block's size as it was asked for: the room.
    const dsize_t room = malloc_usable_size(p);
    if (size <= room && size >= room / 4) {
      ASAN_UNPOISON_MEMORY_REGION(p, size);
      ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + size, room - size);
      return p;
    }
    const dsize_t grown = size + size / 2;
    if (size > room && grown > size) {
      // The copy inside realloc is the sanitizer's own and reads the poisoned room unchecked.
      if (void* np = realloc(p, grown)) {
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(np) + size, grown - size);
        return np;
      }
    }
  }
  return realloc(p, size);
}
#else
void* hostResize(void* p, dsize_t size) { return realloc(p, size); }
#endif

void* hostArenaAlloc(dsize_t size) {
  dsize_t n = (size + 31) & ~dsize_t(31);
  if (n < size)
    return nullptr;
  return aligned_alloc(32, n ? n : 32);
}
#endif

// The arena allocation shared by the *FromMem forms: from one heap, or MEM1 then MEM2. When
// neither has room: the exhaustion report with failText, or null when failText is null.
void* arenaAlloc(MEMHeapHandle only, dsize_t size, int fromTop, const char* file, U32 line,
                 const char* failText) {
  ensureArenas();
#if KALVO_HOST_HEAP
  (void)only;
  (void)file;
  (void)line;
  void* host = hostArenaAlloc(size);
  if (!host && failText)
    allocFailed(failText);
  return host;
#else
  U32 n = arenaRequest(size);
  void* block = nullptr;
  if (n) {
    s32 align = fromTop ? -32 : 32;
    if (only) {
      block = MEMAllocFromExpHeapEx(only, n, align);
    } else {
      block = MEMAllocFromExpHeapEx(gMem1Heap, n, align);
      if (!block)
        block = MEMAllocFromExpHeapEx(gMem2Heap, n, align);
    }
  }
  if (!block) {
    if (!failText)
      return nullptr;
    allocFailed(failText);
  }
  fillHeader(block, file, line);
  gAllocTotal += MEMGetSizeForMBlockExpHeap(block);
  return static_cast<U8*>(block) + WII_HEAP_HEADER_SIZE;
#endif
}

// The live arena block of a user pointer, with its heap, or null.
[[maybe_unused]] void* arenaBlockOf(void* p, MEMHeapHandle* heap) {
  if (reinterpret_cast<uintptr_t>(p) < WII_HEAP_HEADER_SIZE)
    return nullptr;
  void* block = static_cast<U8*>(p) - WII_HEAP_HEADER_SIZE;
  MEMHeapHandle h = MEMFindContainHeap(block);
  if (!isArenaHeap(h) || !MEMCheckForMBlockExpHeap(block, h, 0))
    return nullptr;
  *heap = h;
  return block;
}

void* smallAlloc(dsize_t size, const char* file, U32 line) {
#if KALVO_HOST_HEAP
  (void)file;
  (void)line;
  void* p = malloc(size ? size : 1);
  if (!p)
    allocFailed("wiiAlloc: alloc failed\n");
  return p;
#else
  if (void* u = unitAllocLocked(size))
    return u;
  return _wiiAllocEx(size, false, file, line);
#endif
}

#if !KALVO_HOST_HEAP
// operator new must never return null: a zero-size request that no unit heap can take gets a
// one-byte arena block instead of _wiiAllocEx's null.
void* newAlloc(dsize_t size, const char* file, U32 line) {
  AllocLock lock;
  void* p = smallAlloc(size, file, line);
  if (!p)
    p = _wiiAllocEx(1, false, file, line);
  return p;
}
#endif

}  // namespace

// ---- Arena layer -------------------------------------------------------------------------------------

void wiiAllocInit() {
  AllocLock lock;
  ensureArenas();
}

void* _wiiAllocEx(dsize_t size, int fromTop, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  if (size == 0)
    return nullptr;
  return arenaAlloc(nullptr, size, fromTop, file, line, "wiiAlloc: alloc failed\n");
}

void* _wiiAlloc(dsize_t size, const char* file, U32 line) {
  return _wiiAllocEx(size, false, file, line);
}

void* _wiiTryAlloc(dsize_t size, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  if (size == 0)
    return nullptr;
  return arenaAlloc(nullptr, size, false, file, line, nullptr);
}

void* dRealMalloc_r(dsize_t size, const char* file, U32 line) {
  return _wiiAllocEx(size, false, file, line);
}

extern "C" void* __sys_alloc(dsize_t size) { return _wiiAllocEx(size, false, __FILE__, __LINE__); }

void* wiiAllocDeviceMem2(U32 bytes) {
#if KALVO_HOST_HEAP
  AllocLock lock;
  ensureArenas();
  void* p = MEMAllocFromExpHeapEx(gMem2Heap, (bytes + 31) & ~31u, 32);
  if (!p) OSPanic(__FILE__, __LINE__, "wiiAllocDeviceMem2: MEM2 exhausted (%u bytes)", bytes);
  return p;
#else
  return _wiiAllocFromMem2(bytes, 0, __FILE__, __LINE__);
#endif
}

void wiiFreeDeviceMem2(void* p) {
#if KALVO_HOST_HEAP
  AllocLock lock;
  if (p) MEMFreeToExpHeap(gMem2Heap, p);
#else
  _wiiFree(p, __FILE__, __LINE__);
#endif
}

void* _wiiCalloc(dsize_t count, dsize_t size, const char* file, U32 line) {
  dsize_t total = 0;
  if (__builtin_mul_overflow(count, size, &total))
    total = ~dsize_t(0);  // cannot fit: ends in the exhaustion report
  void* p = _wiiAllocEx(total, false, file, line);
  if (p)
    memset(p, 0, total);
  return p;
}

void* _wiiAllocFromMem1(dsize_t size, int fromTop, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  return arenaAlloc(gMem1Heap, size, fromTop, file, line, "wiiAllocFromMem1: alloc failed\n");
}

void* _wiiAllocFromMem2(dsize_t size, int fromTop, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  return arenaAlloc(gMem2Heap, size, fromTop, file, line, "wiiAllocFromMem2: alloc failed\n");
}

bool _wiiFree(void* p, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  if (!p)
    return false;
#if KALVO_HOST_HEAP
  // The host heap cannot tell its blocks from foreign ones: every pointer is taken as the
  // engine's.
  free(p);
  return true;
#else
  MEMHeapHandle heap = nullptr;
  void* block = arenaBlockOf(p, &heap);
  if (!block)
    return false;
  gAllocTotal -= MEMGetSizeForMBlockExpHeap(block);
  MEMFreeToExpHeap(heap, block);
  return true;
#endif
}

void dRealFree(void* p) { _wiiFree(p, __FILE__, __LINE__); }

extern "C" void __sys_free(void* p) { _wiiFree(p, __FILE__, __LINE__); }

void* _wiiRealloc(void* p, dsize_t size, const char* file, U32 line) {
  AllocLock lock;
  ensureArenas();
  if (size == 0) {
    if (p)
      _wiiFree(p, file, line);
    return nullptr;
  }
  if (!p)
    return _wiiAllocEx(size, false, file, line);
#if KALVO_HOST_HEAP
  dsize_t old = malloc_usable_size(p);
  void* np = hostArenaAlloc(size);
  if (!np)
    allocFailed("wiiRealloc: alloc failed\n");
  memcpy(np, p, old < size ? old : size);
  free(p);
  return np;
#else
  MEMHeapHandle heap = nullptr;
  void* block = arenaBlockOf(p, &heap);
  if (!block)
    return nullptr;  // not an arena block: refused, nothing changes
  U32 n = arenaRequest(size);
  if (!n)
    allocFailed("wiiRealloc: alloc failed\n");
  U32 cur = MEMGetSizeForMBlockExpHeap(block);
  if (cur == n) {
    fillHeader(block, file, line);
    return p;
  }
  gAllocTotal -= cur;
  U32 got = MEMResizeForMBlockExpHeap(heap, block, n);
  if (got >= n) {
    fillHeader(block, file, line);
    gAllocTotal += got;
    return p;
  }
  s32 align = MEMGetAllocDirForMBlockExpHeap(block) == MEM_EXPHEAP_ALLOC_DIR_REAR ? -32 : 32;
  void* nb = MEMAllocFromExpHeapEx(heap, n, align);
  if (!nb)
    nb = MEMAllocFromExpHeapEx(heap == gMem1Heap ? gMem2Heap : gMem1Heap, n, align);
  if (!nb) {
    gAllocTotal += cur;
    allocFailed("wiiRealloc: alloc failed\n");
  }
  memcpy(static_cast<U8*>(nb) + WII_HEAP_HEADER_SIZE, p, (cur < n ? cur : n) - WII_HEAP_HEADER_SIZE);
  MEMFreeToExpHeap(heap, block);
  fillHeader(nb, file, line);
  gAllocTotal += MEMGetSizeForMBlockExpHeap(nb);
  return static_cast<U8*>(nb) + WII_HEAP_HEADER_SIZE;
#endif
}

void* wiiGetMem2HeapEnd() {
  wiiAllocInit();
  return MEMGetHeapEndAddress(gMem2Heap);
}

// ---- Small-block layer --------------------------------------------------------------------------------

namespace {
void initUnitsLocked() {
  U8* region = static_cast<U8*>(_wiiAllocEx(kUnitRegionSize, false, __FILE__, __LINE__));
  U8* at = region;
  for (S32 i = 0; i < WII_UNIT_HEAP_COUNT; i++) {
    gUnitHeaps[i] = MEMCreateUnitHeapEx(at, kUnitHeaps[i].regionSize, kUnitHeaps[i].blockSize,
                                        kUnitAlign, 0);
    at += kUnitHeaps[i].regionSize;
  }
  gUnitEnd = at;
  gUnitStart = region;
}
}  // namespace

void unitHeapInit() {
  AllocLock lock;
  ensureUnits();
}

void* unitHeapAlloc(dsize_t size) {
  AllocLock lock;
  return unitAllocLocked(size);
}

bool unitHeapFree(void* p) {
  AllocLock lock;
  return unitFreeLocked(p);
}

void* unitHeapRealloc(void* p, dsize_t size, S32* heapIndex) {
  AllocLock lock;
  ensureUnits();
  S32 i = unitIndexOf(p);
  if (heapIndex)
    *heapIndex = i;
  if (i < 0)
    return nullptr;
  if (size <= kUnitHeaps[i].blockSize)
    return p;
  for (S32 j = i + 1; j < WII_UNIT_HEAP_COUNT; j++) {
    if (size > kUnitHeaps[j].blockSize)
      continue;
    // Only the first larger size that fits is tried; when it is full the arena takes the block.
    void* nb = MEMAllocFromUnitHeap(gUnitHeaps[j]);
    if (!nb)
      return nullptr;
    memcpy(nb, p, kUnitHeaps[i].blockSize);
    MEMFreeToUnitHeap(gUnitHeaps[i], p);
    return nb;
  }
  return nullptr;
}

void* dMalloc_r(dsize_t size, const char* file, U32 line) {
  AllocLock lock;
  return smallAlloc(size, file, line);
}

void dFree(void* p) {
  AllocLock lock;
#if KALVO_HOST_HEAP
  free(p);
#else
  if (unitFreeLocked(p))
    return;
  _wiiFree(p, __FILE__, __LINE__);
#endif
}

void* dRealloc_r(void* p, dsize_t size, const char* file, U32 line) {
  AllocLock lock;
#if KALVO_HOST_HEAP
  (void)file;
  (void)line;
  if (size == 0) {
    free(p);
    return nullptr;
  }
  void* np = hostResize(p, size);
  if (!np)
    allocFailed("wiiRealloc: alloc failed\n");
  return np;
#else
  if (!p)
    return smallAlloc(size, file, line);
  S32 index = -1;
  if (void* r = unitHeapRealloc(p, size, &index))
    return r;
  if (index < 0)
    return _wiiRealloc(p, size, file, line);
  void* nb = _wiiAllocEx(size, false, file, line);
  memcpy(nb, p, kUnitHeaps[index].blockSize);
  MEMFreeToUnitHeap(gUnitHeaps[index], p);
  return nb;
#endif
}

// ---- Inspection -----------------------------------------------------------------------------------------

MEMHeapHandle wiiGetMem1Heap() { return gMem1Heap; }
MEMHeapHandle wiiGetMem2Heap() { return gMem2Heap; }

MEMHeapHandle wiiGetUnitHeap(S32 index) {
  return index >= 0 && index < WII_UNIT_HEAP_COUNT ? gUnitHeaps[index] : nullptr;
}

U32 wiiGetUnitBlockSize(S32 index) {
  return index >= 0 && index < WII_UNIT_HEAP_COUNT ? kUnitHeaps[index].blockSize : 0;
}

U32 wiiGetAllocTotal() {
  AllocLock lock;
  return gAllocTotal;
}

// ---- Global operator new and delete -------------------------------------------------------------------

#if KALVO_HOST_HEAP
// The runtime's own forms, so that a plain delete of these blocks matches for the sanitizers.
void* operator new(std::size_t size, const char*, U32) { return ::operator new(size); }
void* operator new[](std::size_t size, const char*, U32) { return ::operator new[](size); }
void operator delete(void* p, const char*, U32) noexcept { ::operator delete(p); }
void operator delete[](void* p, const char*, U32) noexcept { ::operator delete[](p); }
#else
void* operator new(std::size_t size, const char* file, U32 line) { return newAlloc(size, file, line); }
void* operator new[](std::size_t size, const char* file, U32 line) {
  return newAlloc(size, file, line);
}
void operator delete(void* p, const char*, U32) noexcept { dFree(p); }
void operator delete[](void* p, const char*, U32) noexcept { dFree(p); }
#endif

#if !KALVO_HOST_HEAP

namespace {
// Every block is 32-byte aligned; a stronger alignment cannot be served by either layer.
void checkNewAlignment(std::align_val_t align) {
  if (static_cast<dsize_t>(align) > 32)
    OSPanic(__FILE__, __LINE__, "operator new: alignment %llu is not supported",
            static_cast<unsigned long long>(align));
}
}  // namespace

void* operator new(std::size_t size) { return newAlloc(size, __FILE__, __LINE__); }
void* operator new[](std::size_t size) { return newAlloc(size, __FILE__, __LINE__); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return newAlloc(size, __FILE__, __LINE__);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return newAlloc(size, __FILE__, __LINE__);
}
void* operator new(std::size_t size, std::align_val_t align) {
  checkNewAlignment(align);
  return newAlloc(size, __FILE__, __LINE__);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  checkNewAlignment(align);
  return newAlloc(size, __FILE__, __LINE__);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  checkNewAlignment(align);
  return newAlloc(size, __FILE__, __LINE__);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  checkNewAlignment(align);
  return newAlloc(size, __FILE__, __LINE__);
}

void operator delete(void* p) noexcept { dFree(p); }
void operator delete[](void* p) noexcept { dFree(p); }
void operator delete(void* p, std::size_t) noexcept { dFree(p); }
void operator delete[](void* p, std::size_t) noexcept { dFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { dFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { dFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { dFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { dFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { dFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { dFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { dFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { dFree(p); }

#endif

#undef KALVO_ASAN_HEAP
