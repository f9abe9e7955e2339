// The frame swap: two video frame buffers, the queue of frames the GPU still draws (RenderQ), the
// queue of finished ones (DoneQ), a GPU breakpoint at the end of the oldest queued frame, and the
// retrace callbacks that flip the shown buffer.
//
// A frame ends with its commands, the display copy into copyXFB, then the draw-sync token (bit
// 15 flips every frame). The breakpoint halts the GPU before the copy and the token of the
// oldest queued frame; its callback lets the copy run at once unless that frame's buffer is the
// one on screen (dispXFB), which is then released only after the next retrace has shown the
// other buffer (BPWait + BPGo). The pre-retrace callback sees a new token bit: that frame's copy
// is done, so the other buffer goes on screen. The main thread sleeps while more than one frame
// is queued, so the CPU is at most one frame ahead of the GPU.
//
// Threads: the queues, buffer pointers and flags are changed by the main thread only with
// interrupts off, and by the callbacks (interrupt time, under the same lock). The main thread and
// the clean-up thread sleep on waitingDoneRender; every wake-up wakes both.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/graphicsHooks.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

namespace {

// The clean-up thread (cancelled by the platform's stop sequence, through the hooks below) and
// the last draw-sync token set, which the protection report prints.
OSThread* CUThread = nullptr;
U16 wiiglLastSyncToken = 0;

// A queue of 5 frames {FIFO write pointer at the frame's end, 0, frame buffer it is copied
// into}; top is the oldest entry, bottom the next free one, top 5 marks the queue empty.
constexpr U32 kQueueSize = 5;
struct FrameEntry {
  void* writePtr;
  U32 zero;
  void* xfb;
};
struct FrameQueue {
  FrameEntry entries[kQueueSize];
  U32 top, bottom;
};

FrameQueue RenderQ, DoneQ;
OSThreadQueue waitingDoneRender;
void* copyXFB = nullptr;
void* dispXFB = nullptr;
U16 g_drawSync = 0x8000;  // the next frame's token: bit 15 differs from lastVCBToken's
U16 lastVCBToken = 0;
bool BPSet = false, BPWait = false, BPGo = false;
bool g_firstFrame = true;
U32 g_framesSwapped = 0;
S32 (*g_movieState)() = nullptr;
void (*g_movieDrawDone)() = nullptr;

OSThread g_cleanupThread;
alignas(32) U8 CUThreadStack[4096];

// Retraces a swap waits for a frame to finish before it gives up: the GPU or the video interface
// failed to deliver its interrupt (two seconds at 60 Hz).
constexpr U32 kSwapWaitRetraces = 120;

void queueInit(FrameQueue& q) {
  memset(q.entries, 0, sizeof q.entries);
  q.top = kQueueSize;
  q.bottom = 0;
}

U32 queueCount(const FrameQueue& q) {
  if (q.top == kQueueSize) return 0;
  return q.bottom == q.top ? kQueueSize : (q.bottom + kQueueSize - q.top) % kQueueSize;
}

void queuePush(FrameQueue& q, const FrameEntry& e) {
  if (q.top == kQueueSize) {
    q.top = q.bottom = 0;
  } else if (q.bottom == q.top) {
    OSPanic(__FILE__, __LINE__, "queue overflow");
  }
  q.entries[q.bottom] = e;
  q.bottom = (q.bottom + 1) % kQueueSize;
}

FrameEntry queuePop(FrameQueue& q) {
  if (q.top == kQueueSize) OSPanic(__FILE__, __LINE__, "queue underflow");
  FrameEntry e = q.entries[q.top];
  q.top = (q.top + 1) % kQueueSize;
  if (q.top == q.bottom) q.top = kQueueSize;
  return e;
}

const FrameEntry& queueTopEntry(const FrameQueue& q) {
  if (q.top == kQueueSize) OSPanic(__FILE__, __LINE__, "queue_top: queue empty");
  return q.entries[q.top];
}

void* otherBuffer(void* b) { return b == g_pFrameBuffer0 ? g_pFrameBuffer1 : g_pFrameBuffer0; }

// Interrupt time: the oldest frame's copy may run; the GPU goes on to the next queued frame.
void releaseOldest() {
  // DoneQ only waits for the clean-up thread to drop its entries (they own nothing). A host
  // thread can be starved on a loaded machine while frames keep finishing, which the console's
  // scheduler never lets happen: a full queue drops its oldest entry here, as that thread would.
  if (queueCount(DoneQ) == kQueueSize)
    queuePop(DoneQ);
  queuePush(DoneQ, queuePop(RenderQ));
  OSWakeupThread(&waitingDoneRender);
  if (queueCount(RenderQ)) {
    GXEnableBreakPt(queueTopEntry(RenderQ).writePtr);
  } else {
    GXDisableBreakPt();
    BPSet = false;
  }
}

void BPCallback() {
  if (queueTopEntry(RenderQ).xfb == dispXFB) {
    BPWait = true;  // the copy must not overwrite the picture being shown
    return;
  }
  releaseOldest();
}

void VIPreCallback(u32) {
  const U16 token = GXReadDrawSync();
  if ((token ^ lastVCBToken) & 0x8000) {
    lastVCBToken = token & 0x8000;
    dispXFB = otherBuffer(dispXFB);
    if (g_firstFrame) {
      VISetBlack(FALSE);
      g_firstFrame = false;
    }
    VISetNextFrameBuffer(dispXFB);
    VIFlush();
    BPGo = true;
  }
}

void VIPostCallback(u32) {
  if (BPWait && BPGo) {
    releaseOldest();
    BPWait = BPGo = false;
  } else if (queueCount(RenderQ) > 1) {
    // A swap is waiting: let it count retraces (see kSwapWaitRetraces).
    OSWakeupThread(&waitingDoneRender);
  }
}

void drawSyncCallback(u16) {}

// Drains DoneQ whenever woken. Wake-ups coalesce (several frames may finish before the thread
// runs) and the swap's waits wake it too, so it takes every entry there is, none on an empty
// queue.
void* CleanupThread(void*) {
  BOOL level = OSDisableInterrupts();
  for (;;) {
    OSSleepThread(&waitingDoneRender);
    while (queueCount(DoneQ)) queuePop(DoneQ);
  }
  OSRestoreInterrupts(level);
  return nullptr;
}

// What the platform's stop sequence and reports reach through (platform/graphicsHooks.h).
void stopCleanupThread() {
  if (CUThread)
    OSCancelThread(CUThread);
}
U16 lastSyncToken() { return wiiglLastSyncToken; }
const GraphicsHooks::Table kShutdownHooks = {stopCleanupThread, lastSyncToken};

}  // namespace

U16 wiiglIdleSyncToken() { return (U16)(g_drawSync ^ 0x8000); }

U32 wiiglFramesSwapped() { return g_framesSwapped; }

static U32 countLocked(const FrameQueue& q) {
  BOOL level = OSDisableInterrupts();
  const U32 n = queueCount(q);
  OSRestoreInterrupts(level);
  return n;
}

U32 wiiglFramesQueued() { return countLocked(RenderQ); }

U32 wiiglFramesDone() { return countLocked(DoneQ); }

void wiiglSetMovieHooks(S32 (*getState)(), void (*drawDone)()) {
  g_movieState = getState;
  g_movieDrawDone = drawDone;
}

void wiiglStartFrameLoop() {
  BOOL level = OSDisableInterrupts();
  queueInit(RenderQ);
  queueInit(DoneQ);
  OSRestoreInterrupts(level);
  OSInitThreadQueue(&waitingDoneRender);
  OSCreateThread(&g_cleanupThread, CleanupThread, nullptr, CUThreadStack + sizeof CUThreadStack,
                 sizeof CUThreadStack, 14, 0);
  CUThread = &g_cleanupThread;
  GraphicsHooks::install(&kShutdownHooks);
  OSResumeThread(&g_cleanupThread);
  VISetPreRetraceCallback(VIPreCallback);
  VISetPostRetraceCallback(VIPostCallback);
  GXSetBreakPtCallback(BPCallback);
  GXSetDrawSyncCallback(drawSyncCallback);
  dispXFB = g_pFrameBuffer0;
  copyXFB = g_pFrameBuffer1;
  VIFlush();
}

namespace {
// Sleeps until at most `frames` swapped frames wait behind the breakpoint; a stall of more than
// kSwapWaitRetraces retraces is fatal.
void waitForRenderQueue(U32 frames, const char* who) {
  BOOL level = OSDisableInterrupts();
  const U32 start = VIGetRetraceCount();
  while (queueCount(RenderQ) > frames) {
    if (VIGetRetraceCount() - start > kSwapWaitRetraces)
      OSPanic(__FILE__, __LINE__, "%s: no frame finished in %u retraces", who,
              kSwapWaitRetraces);
    OSSleepThread(&waitingDoneRender);
  }
  OSRestoreInterrupts(level);
}
}  // namespace

void wiiglSwapBuffers() {
  void* writePtr = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writePtr);

  BOOL level = OSDisableInterrupts();
  queuePush(RenderQ, FrameEntry{writePtr, 0, copyXFB});
  if (!BPSet) {
    BPSet = true;
    GXEnableBreakPt(writePtr);
  }
  OSRestoreInterrupts(level);

  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXCopyDisp(copyXFB, GX_TRUE);
  // The token follows the copy: the pre-retrace callback shows the buffer once it sees the bit
  // flip, so the token must mean "copied". Before the copy, a retrace between the two would show
  // the buffer while the copy still writes it.
  GXSetDrawSync(g_drawSync);
  wiiglLastSyncToken = g_drawSync;
  GXFlush();
  g_needGXFlush = false;
  wiiglUpdateBlend();
  wiiglUpdateDepthTest();

  g_drawSync ^= 0x8000;
  copyXFB = otherBuffer(copyXFB);
  ++g_framesSwapped;

  waitForRenderQueue(1, "wiiglSwapBuffers");

  if (g_movieState && g_movieState() == 2 && g_movieDrawDone) g_movieDrawDone();

  wiiglPurgeTexturesOfLastFrame();
  wiiglPurgeListsOfLastFrame();
}

// Read-back: every frame queued behind the GPU's breakpoint is let through first, so that what
// was sent since reaches the frame buffer (the breakpoint holds the GPU at the oldest queued
// frame's end until a retrace releases it).
void wiiglWaitForQueuedFrames() { waitForRenderQueue(0, "wiiglWaitForQueuedFrames"); }
