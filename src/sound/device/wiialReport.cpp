// The device's report in the heap report (wiiDumpHeap): runs holding the allocator lock, so it
// takes no other lock and allocates nothing; the figures are atomics and AX's lock-free counts.
#include "sdk/ax/ax.h"
#include "sdk/os/os.h"
#include "sound/device/wiial_local.h"

void wiialDumpMem() {
  const U64 count = g_axCallbackCount.load();
  const U64 average = count ? g_axCallbackTicks.load() / count : 0;
  OSReport("*** Wiial Report ***\n");
  OSReport("   Total Buffer Memory: %d\n", g_bufferMemUsed.load());
  OSReport("   Callback average time: %g ms (%u ticks)\n",
           double(average) * 1000.0 / double(OS_TIMER_CLOCK), U32(average));
  OSReport("   Using %d voices and %d cycles (out of %d)\n", g_voiceCount.load(),
           S32(AXGetDspCycles()), S32(AXGetMaxDspCycles()));
  OSReport("   Using %d buffers and %d sources\n", g_bufferCount.load(), g_sourceCount.load());
}
