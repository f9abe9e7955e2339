// VI: the video interface (retrace timing, the picture's black state, the frame buffer shown).
//
// Retraces come from an sdk interrupt thread that VIInit starts, one per 1/60 s of console time
// (1/50 s for PAL modes: a PAL mode given to VIConfigure, or KALVO_TV=pal before it), whatever
// the scan. Real clock: at that rate. Virtual clock: when every console thread waits (sdk/os
// tells, see hostWaitAllThreadsWaiting), the clock moves to the next retrace and it runs, so a
// headless run advances one video frame per retrace and is reproducible.
// A retrace, holding the interrupt lock: the pre-retrace callback, then the settings flushed
// since the last retrace take effect (the next frame buffer, black), then the post-retrace
// callback; then the threads in VIWaitForRetrace wake. A retrace that shows a new frame (a
// frame buffer flushed since the last one, the picture not black) turns that buffer to RGB for
// the window and the screenshot (hostViCopyLastFrame).
//
// Frame limit: with KALVO_FRAMES=N the power button is pressed at the N-th retrace that shows a
// frame (a frame buffer set with VISetNextFrameBuffer and flushed, the picture not black).
// Before any frame is shown, no retrace counts. A run with a frame limit must keep showing
// frames: 3 s of host time without one (counted from VIInit) power the process off (sdk/host's
// watchdog).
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

#define VI_FIELD_ABOVE 1
#define VI_FIELD_BELOW 0

struct GXRenderModeObj;
typedef void (*VIRetraceCallback)(u32 retraceCount);

// Starts the retrace thread (once; later calls do nothing).
void VIInit(void);
// Takes the render mode's TV format, scan, frame-buffer width (rounded up to 16) and
// xfbHeight: the size of a frame buffer, the retrace rate and the picture of the window and
// screenshot (fbWidth x xfbHeight). Before a call: 640 x 480 (528 for KALVO_TV=pal) from the
// setting. A null mode is ignored.
void VIConfigure(const struct GXRenderModeObj* mode);
// Blanks (TRUE) or shows (FALSE) the picture from the next retrace after VIFlush.
void VISetBlack(BOOL black);
// Sets the frame buffer shown from the next retrace after VIFlush. A buffer not wholly inside
// one arena for the configured size is refused (reported once): the picture stays as it was.
void VISetNextFrameBuffer(void* frameBuffer);
// Applies the settings made since the last flush at the next retrace.
void VIFlush(void);
// Waits (asleep on a thread queue) for the next vertical retrace.
void VIWaitForRetrace(void);
u32 VIGetRetraceCount(void);
// 0 NTSC, 1 PAL, 2 MPAL, 5 EuRGB60 (from KALVO_TV).
u32 VIGetTvFormat(void);
// Scan mode: 1 progressive, 0 interlaced: the configured mode's, before VIConfigure the
// setting's.
u32 VIGetScanMode(void);
// 1 when a component cable is connected: KALVO_TV with "-progressive".
u32 VIGetDTVStatus(void);
// The field the next retrace shows: progressive always VI_FIELD_ABOVE; interlaced
// VI_FIELD_ABOVE after an even number of retraces, else VI_FIELD_BELOW (unverified: the
// console's first field).
u32 VIGetNextField(void);
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);

// ---- Host controls and queries (tests, the window back end) ----
// Whether the picture shown is black, and the frame buffer shown now.
BOOL hostViIsBlack(void);
void* hostViCurrentFrameBuffer(void);
// Retraces that showed a frame since start-up.
u64 hostViFramesShown(void);
// The picture size (fbWidth x xfbHeight of the configured mode).
void hostViPictureSize(u32* width, u32* height);
// Copies the last frame shown unblanked, as 8-bit RGB rows of 3 width bytes, into rgb (room for
// capacity bytes) and returns its number (1 for the first frame shown, then counting), or 0 when
// no frame has been shown or it does not fit (rgb then untouched). width and height get its size.
u64 hostViCopyLastFrame(u8* rgb, u64 capacity, u32* width, u32* height);

#ifdef __cplusplus
}
#endif

#endif
