// The console-facing memory reports: dumpMemToConsole (arena bytes in use per source file) and
// the script function FreeMemoryDump. Kept apart from the allocator so that programs which only
// allocate do not need the console.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "sdk/host/host.h"

namespace {

constexpr int kMaxLines = 8;
// Distinct source files the report can tell apart; blocks of further files are left out.
constexpr int kMaxGroups = 4096;

struct AllocInfo {
  bool used;
  const char* file;  // null: blocks without a file
  U32 bytes;
  U32 count;
  U32 lineCount;
  U32 lines[kMaxLines];
};

// Static: the report runs while the heaps are being walked and must not allocate from them.
AllocInfo gGroups[kMaxGroups];

U32 hashFile(const char* file) {
  if (!file)
    return 0;
  U32 h = 2166136261u;
  for (const U8* s = reinterpret_cast<const U8*>(file); *s; s++)
    h = (h ^ *s) * 16777619u;
  return h;
}

bool sameFile(const char* a, const char* b) {
  if (!a || !b)
    return a == b;
  return a == b || strcmp(a, b) == 0;
}

void gatherBlock(void* block, MEMHeapHandle, uintptr_t) {
  const THeapAllocHeader* h = static_cast<const THeapAllocHeader*>(block);
  U32 slot = hashFile(h->file) % kMaxGroups;
  for (int probe = 0; probe < kMaxGroups; probe++, slot = (slot + 1) % kMaxGroups) {
    AllocInfo& g = gGroups[slot];
    if (!g.used) {
      g.used = true;
      g.file = h->file;
    } else if (!sameFile(g.file, h->file)) {
      continue;
    }
    g.bytes += MEMGetSizeForMBlockExpHeap(block);
    g.count++;
    if (g.lineCount < kMaxLines)
      g.lines[g.lineCount++] = h->line;
    return;
  }
}

int compareAllocInfo(const void* a, const void* b) {
  U32 x = static_cast<const AllocInfo*>(a)->bytes;
  U32 y = static_cast<const AllocInfo*>(b)->bytes;
  return x > y ? -1 : (x < y ? 1 : 0);
}

}  // namespace

void dumpMemToConsole() {
  hostAllocLock();
  wiiAllocInit();
  memset(gGroups, 0, sizeof(gGroups));
  MEMVisitAllocatedForExpHeap(wiiGetMem1Heap(), gatherBlock, 0);
  MEMVisitAllocatedForExpHeap(wiiGetMem2Heap(), gatherBlock, 0);
  int n = 0;
  for (int i = 0; i < kMaxGroups; i++)
    if (gGroups[i].used)
      gGroups[n++] = gGroups[i];
  qsort(gGroups, n, sizeof(AllocInfo), compareAllocInfo);

  Con::printf("%s", "");
  Con::printf("wiiMemory report");
  for (int i = 0; i < n; i++) {
    const AllocInfo& g = gGroups[i];
    char line[512];
    int len = snprintf(line, sizeof(line), "%s size %d in %d allocations, lines ",
                       g.file ? g.file : "<UNKNOWN>", static_cast<S32>(g.bytes),
                       static_cast<S32>(g.count));
    for (U32 k = 0; k < g.lineCount && len >= 0 && len < (int)sizeof(line); k++)
      len += snprintf(line + len, sizeof(line) - len, "%d ", static_cast<S32>(g.lines[k]));
    Con::printf("%s", line);
  }
  hostAllocUnlock();
}

// The engine's page allocator is never used on this console, so there are no size classes to
// list: only the totals line, with no blocks.
ConsoleFunction(FreeMemoryDump, void, 1, 1, "") {
  Con::printf("Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", 0, 0, 0,
              0.0);
}
