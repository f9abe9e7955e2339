// The heap report (wiiDumpHeap) printed on heap exhaustion, panics, protection errors and debug
// breaks. The report belongs to the graphics layer; the parts that layer and the sound layer own
// are reached through hooks they install, so the report works (with zeros) before they exist.
//
// Everything goes to the debug output through OSReport; nothing here allocates, since the report
// runs when the heaps are exhausted or broken.
#include "platform/memory.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {

WiiHeapReportHooks gHooks = {};

void reportHeap(const char* name, MEMHeapHandle heap) {
  U32 size = MEMGetHeapTotalSize(heap);
  U32 used = size - MEMGetTotalFreeSizeForExpHeap(heap);
  OSReport("%s Heap - %d / %d\n", name, static_cast<S32>(used), static_cast<S32>(size));
}

}  // namespace

void wiiSetHeapReportHooks(const WiiHeapReportHooks& hooks) { gHooks = hooks; }
void wiiSetHeapGraphicsReportHook(void (*hook)()) { gHooks.graphicsReport = hook; }
void wiiSetHeapSoundReportHook(void (*hook)()) { gHooks.soundReport = hook; }

void wiiDumpHeap() {
  hostAllocLock();
  MEMHeapHandle mem1 = wiiGetMem1Heap();
  MEMHeapHandle mem2 = wiiGetMem2Heap();
  if (!mem1 || !mem2) {
    OSReport("HEAP not initialized yet. Can't dump log.");
    hostAllocUnlock();
    return;
  }
  reportHeap("MEM1", mem1);
  reportHeap("MEM2", mem2);
  U32 vertices = 0, bytes = 0;
  if (gHooks.meshVertexCount)
    gHooks.meshVertexCount(&vertices, &bytes);
  OSReport("TSMesh vertex count - %d (%d bytes)\n", static_cast<S32>(vertices),
           static_cast<S32>(bytes));
  OSReport("FrameAllocator max - %d\n",
           static_cast<S32>(gHooks.frameAllocatorMax ? gHooks.frameAllocatorMax() : 0));
  if (gHooks.graphicsReport)
    gHooks.graphicsReport();
  if (gHooks.soundReport)
    gHooks.soundReport();
  hostAllocUnlock();
}
