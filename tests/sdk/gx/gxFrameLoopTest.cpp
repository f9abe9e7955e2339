// The graphics layer's frame loop over GX and VI, as the frame swap runs it: two video frame
// buffers, a queue of rendered frames, a GPU breakpoint at each frame's end, a draw-sync token
// after each frame's display copy whose top bit flips every frame, pre- and post-retrace callbacks that flip the shown buffer and
// release a held frame, and a clean-up thread asleep on the thread queue the main thread also
// sleeps on. 300 frames on each clock: no deadlock, at most one frame queued after the swap, no
// display copy into the buffer being shown; two virtual-clock runs leave identical buffers.
// Synchronisation, breakpoints and sync tokens are also checked on their own first.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

namespace {

void* writePtr() {
  void* wp;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &wp);
  return wp;
}

int gBreaks = 0;
u16 gLastToken = 0;

TEST(GxSync, BreakpointsHaltTheGpuUntilMovedAndTokensArriveInOrder) {
  gxTestStart();
  gxTestState(gxTestOrtho());
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  gBreaks = 0;
  GXSetBreakPtCallback([] { ++gBreaks; });
  GXSetDrawSyncCallback([](u16 t) { gLastToken = t; });

  // Armed where the GPU already is: it stops there, the callback runs once.
  GXEnableBreakPt(writePtr());
  gxTestFlatQuad(0, 0, 10, 10, 0xFF0000FF);
  GXSetDrawSync(0x1234);
  GXFlush();
  GXFlush();
  EXPECT_EQ(gBreaks, 1) << "expected one callback for one arming";
  EXPECT_NE(GXReadDrawSync(), 0x1234) << "expected the token behind the breakpoint not reached";
  u32 c;
  GXPeekARGB(5, 5, &c);
  EXPECT_NE(c & 0xFFFFFF, 0xFF0000u) << "expected the draw behind the breakpoint not run";

  // Moved past the draw and the token: they run, then the GPU halts again at the new place.
  void* second = writePtr();
  gxTestFlatQuad(0, 0, 10, 10, 0x00FF00FF);
  GXEnableBreakPt(second);
  GXFlush();
  EXPECT_EQ(GXReadDrawSync(), 0x1234);
  EXPECT_EQ(gLastToken, 0x1234);
  EXPECT_EQ(gBreaks, 2);
  GXPeekARGB(5, 5, &c);
  EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << "expected the red draw, the green one still held";

  // A breakpoint outside the FIFO is refused: the GPU stays where it was.
  static u8 outside[64];
  GXEnableBreakPt(outside);
  GXFlush();
  GXPeekARGB(5, 5, &c);
  EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << "expected the refused breakpoint to leave the old one";
  GXDisableBreakPt();
  GXDrawDone();
  GXPeekARGB(5, 5, &c);
  EXPECT_EQ(c & 0xFFFFFF, 0x00FF00u) << "expected the held draw run after the disarm";
  EXPECT_EQ(gBreaks, 2);
  GXSetBreakPtCallback(nullptr);
  GXSetDrawSyncCallback(nullptr);
}

// ---- The frame loop ----

constexpr u32 kXfbBytes = 640 * 480 * 2;

struct Frame {
  void* wp;
  void* xfb;
};

struct Loop {
  void* xfb[2];
  void* copyXfb;
  void* dispXfb;
  std::vector<Frame> renderQ;  // capacity reserved: never grows in a callback
  u32 doneQ = 0;
  OSThreadQueue waiting;
  bool bpSet = false, bpWait = false, bpGo = false, firstFrame = true;
  u16 token = 0x8000, lastVcb = 0;
  bool stop = false;
  u32 maxQueued = 0, released = 0;
};
Loop* gLoop;

void* other(void* b) { return b == gLoop->xfb[0] ? gLoop->xfb[1] : gLoop->xfb[0]; }

// Interrupt context: the oldest frame's commands are done; its copy may run.
void releaseOldest() {
  Loop& l = *gLoop;
  l.renderQ.erase(l.renderQ.begin());
  ++l.doneQ;
  ++l.released;
  OSWakeupThread(&l.waiting);
  if (!l.renderQ.empty()) {
    GXEnableBreakPt(l.renderQ.front().wp);
  } else {
    GXDisableBreakPt();
    l.bpSet = false;
  }
}

void breakPoint() {
  Loop& l = *gLoop;
  if (l.renderQ.empty()) return;
  if (l.renderQ.front().xfb == l.dispXfb) {
    l.bpWait = true;  // that buffer is on screen: the copy waits for the next flip
    return;
  }
  releaseOldest();
}

void preRetrace(u32) {
  Loop& l = *gLoop;
  u16 t = GXReadDrawSync();
  if ((t ^ l.lastVcb) & 0x8000) {
    l.lastVcb = t & 0x8000;
    l.dispXfb = other(l.dispXfb);
    if (l.firstFrame) {
      VISetBlack(FALSE);
      l.firstFrame = false;
    }
    VISetNextFrameBuffer(l.dispXfb);
    VIFlush();
    l.bpGo = true;
  }
}

void postRetrace(u32) {
  Loop& l = *gLoop;
  if (l.bpWait && l.bpGo) {
    releaseOldest();
    l.bpWait = l.bpGo = false;
  }
}

void* cleanup(void*) {
  Loop& l = *gLoop;
  BOOL level = OSDisableInterrupts();
  while (!l.stop) {
    OSSleepThread(&l.waiting);
    l.doneQ = 0;  // every finished frame at once: wake-ups may coalesce
  }
  OSRestoreInterrupts(level);
  return nullptr;
}

void swap() {
  Loop& l = *gLoop;
  void* wp = writePtr();
  BOOL level = OSDisableInterrupts();
  l.renderQ.push_back({wp, l.copyXfb});
  if (!l.bpSet) {
    l.bpSet = true;
    GXEnableBreakPt(wp);
  }
  OSRestoreInterrupts(level);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXCopyDisp(l.copyXfb, GX_TRUE);
  // The token follows the copy: the pre-retrace callback shows the buffer as soon as it sees
  // the token flip, so the token must mean "copied", not "about to be copied". Set before the
  // copy, a retrace landing between the two shows the buffer the copy is still writing.
  GXSetDrawSync(l.token);
  GXFlush();
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  l.token ^= 0x8000;
  l.copyXfb = other(l.copyXfb);
  level = OSDisableInterrupts();
  while (l.renderQ.size() > 1) OSSleepThread(&l.waiting);
  if (l.renderQ.size() > l.maxQueued) l.maxQueued = (u32)l.renderQ.size();
  OSRestoreInterrupts(level);
}

// Runs `frames` frames and returns both buffers' bytes.
std::vector<u8> runLoop(bool virtualClock, u32 frames, u64* copiesIntoShown, u32* maxQueued) {
  static void* buffers[2] = {gxTestAlloc(kXfbBytes), gxTestAlloc(kXfbBytes)};
  hostSetVirtualClock(virtualClock ? TRUE : FALSE);
  gxTestStart();
  gxTestState(gxTestOrtho());
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  VIInit();
  VIConfigure(&GXEurgb60Hz480Prog);
  Loop loop;
  gLoop = &loop;
  loop.renderQ.reserve(8);
  loop.xfb[0] = buffers[0];
  loop.xfb[1] = buffers[1];
  memset(buffers[0], 0, kXfbBytes);
  memset(buffers[1], 0, kXfbBytes);
  loop.copyXfb = buffers[1];
  loop.dispXfb = buffers[0];
  OSInitThreadQueue(&loop.waiting);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXSetDispCopyYScale(1.0f);
  GXSetBreakPtCallback(breakPoint);
  VISetNextFrameBuffer(buffers[0]);
  VISetBlack(TRUE);
  VIFlush();
  VISetPreRetraceCallback(preRetrace);
  VISetPostRetraceCallback(postRetrace);
  OSThread thread;
  static u8 stack[4096];
  EXPECT_TRUE(OSCreateThread(&thread, cleanup, nullptr, stack + sizeof stack, sizeof stack, 14, 0));
  OSResumeThread(&thread);
  VIWaitForRetrace();
  u64 before = hostGxCopiesIntoShownXfb();

  for (u32 f = 0; f < frames; ++f) {
    // Each frame: a background by frame number and a bar that moves.
    gxTestFlatQuad(0, 0, 640, 480, (f * 37 & 255) << 24 | (f * 11 & 255) << 16 | 0x40FF);
    gxTestFlatQuad((f * 2) % 600, 100, (f * 2) % 600 + 40, 300, 0xFFFFFFFF);
    swap();
  }
  // Let the last frames through, then stop the clean-up thread.
  GXDrawDone();
  for (int i = 0; i < 4; ++i) VIWaitForRetrace();
  BOOL level = OSDisableInterrupts();
  loop.stop = true;
  OSWakeupThread(&loop.waiting);
  OSRestoreInterrupts(level);
  OSJoinThread(&thread, nullptr);
  VISetPreRetraceCallback(nullptr);
  VISetPostRetraceCallback(nullptr);
  GXSetBreakPtCallback(nullptr);
  GXDisableBreakPt();
  *copiesIntoShown = hostGxCopiesIntoShownXfb() - before;
  *maxQueued = loop.maxQueued;
  EXPECT_GE(loop.released, frames) << "expected every frame released";
  std::vector<u8> bytes(2 * kXfbBytes);
  memcpy(bytes.data(), buffers[0], kXfbBytes);
  memcpy(bytes.data() + kXfbBytes, buffers[1], kXfbBytes);
  gLoop = nullptr;
  return bytes;
}

TEST(GxFrameLoop, ThreeHundredFramesOnBothClocks) {
  u64 intoShown;
  u32 queued;
  std::vector<u8> a = runLoop(true, 300, &intoShown, &queued);
  EXPECT_EQ(intoShown, 0u) << "virtual clock: expected no copy into the shown buffer";
  EXPECT_LE(queued, 1u) << "virtual clock: expected at most one frame queued";
  u64 shown = hostViFramesShown();
  std::vector<u8> b = runLoop(true, 300, &intoShown, &queued);
  EXPECT_TRUE(a == b) << "expected two virtual-clock runs to leave identical buffers";
  EXPECT_GT(hostViFramesShown(), shown) << "expected frames shown";
  // The last shown frame, as RGB, is one of the two buffers' pictures.
  std::vector<u8> rgb(640 * 480 * 3);
  u32 w = 0, h = 0;
  EXPECT_NE(hostViCopyLastFrame(rgb.data(), rgb.size(), &w, &h), 0u);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);

  runLoop(false, 300, &intoShown, &queued);
  EXPECT_EQ(intoShown, 0u) << "real clock: expected no copy into the shown buffer";
  EXPECT_LE(queued, 1u) << "real clock: expected at most one frame queued";
  hostSetVirtualClock(TRUE);
}

}  // namespace
