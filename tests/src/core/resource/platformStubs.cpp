// Weak stand-ins for the console entry's stops and state, used only while a test binary does not
// link the entry's own definitions (which override these when present).
#include <stdio.h>
#include <stdlib.h>

#include "platform/wiiPlatform.h"
#include "sdk/os/os.h"

__attribute__((weak)) WiiPlatState wiiState;

namespace Platform {
__attribute__((weak)) void debugBreak() {
  fprintf(stderr, "Platform::debugBreak\n");
  abort();
}
__attribute__((weak)) void forceShutdown(S32) { OSPanic(__FILE__, __LINE__, "Platform::forceShutdown"); }
}  // namespace Platform

namespace TimeManager {
__attribute__((weak)) S32 qvTimeManagerProcessInterval = 0;
}
