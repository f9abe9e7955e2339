// VI: the video interface (retrace timing, the picture's black state, the next frame buffer).
//
// Retraces come from the console's clock: 60 Hz, or 50 Hz for PAL (KALVO_TV=pal). With the real
// clock VIWaitForRetrace sleeps until the next retrace time; with the virtual clock it moves the
// clock to it, so a headless run advances one video frame per retrace and is reproducible.
// Retrace callbacks run on the waiting thread, holding the interrupt lock.
//
// Frame limit: with KALVO_FRAMES=N the power button is pressed at the N-th retrace that shows a
// frame (a frame buffer set with VISetNextFrameBuffer and flushed). Before any frame is shown,
// no retrace counts. A run with a frame limit must keep showing frames: 3 s of host time without
// one (counted from VIInit) power the process off (sdk/host's watchdog).
#ifndef SDK_VI_H
#define SDK_VI_H

#include "sdk/os/os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VI_NTSC 0
#define VI_PAL 1
#define VI_MPAL 2
#define VI_EURGB60 5

typedef void (*VIRetraceCallback)(u32 retraceCount);

void VIInit(void);
// Blanks (TRUE) or shows (FALSE) the picture at the next VIFlush.
void VISetBlack(BOOL black);
// Sets the frame buffer shown from the next VIFlush.
void VISetNextFrameBuffer(void* frameBuffer);
// Applies the settings made since the last flush at the next retrace.
void VIFlush(void);
// Waits for the next vertical retrace.
void VIWaitForRetrace(void);
u32 VIGetRetraceCount(void);
// 0 NTSC, 1 PAL, 2 MPAL, 5 EuRGB60 (from KALVO_TV).
u32 VIGetTvFormat(void);
// Scan mode: 1 progressive, 0 interlaced.
u32 VIGetScanMode(void);
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);

// ---- Host controls and queries (tests, the window back end) ----
// Whether the picture shown is black, and the frame buffer shown now.
BOOL hostViIsBlack(void);
void* hostViCurrentFrameBuffer(void);
// Retraces that showed a frame since start-up.
u64 hostViFramesShown(void);

#ifdef __cplusplus
}
#endif

#endif
