// The GL-like device started for a test or a benchmark: a 480-line frame (EURGB60 progressive
// over a component cable, so boxes count from 480), wiiglInit, and the start-up's black frames
// let through the frame queue (its GPU breakpoint holds back what follows them until their
// retraces), so later draws run at the next flush. Without gtest, for benchmarks too.
#ifndef TESTS_SRC_GRAPHICS_DEVICESTART_H
#define TESTS_SRC_GRAPHICS_DEVICESTART_H

#include "graphics/wiigl_local.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

inline void deviceStart() {
  HostSettings settings = *hostSettings();
  settings.tv = HOST_TV_EURGB60;
  settings.progressive = TRUE;
  hostSetSettings(&settings);
  wiiglInit();
  while (wiiglFramesQueued()) {
    GXFlush();
    VIWaitForRetrace();
  }
  GXDrawDone();
}

// Clears the frame buffer to `colour` (and depth to the far end) through a display copy.
inline void deviceClearFrame(GXColor colour) {
  GXSetCopyClear(colour, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  static void* dest = wiiglGpuAlloc(640 * 480 * 2);
  GXCopyDisp(dest, GX_TRUE);
}

#endif
