// The GX library: the write-gather pipe, the FIFO ring and its drain points, the calls that keep
// a shadow or talk to the GPU context directly, render modes and the host controls.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "sdk/gd/gpu.h"
#include "sdk/gx/gx_local.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

volatile GXWGPipe GXWGFifo;
namespace {
GXFifoObj gClosedFifo = {};  // the window's FIFO before GXInit (closed: end 0)
}
GXPipeWindow gxPipeWindow = {&gClosedFifo, 0};

namespace gx {

int gCounting = 0;
Shadow gShadow;

namespace {

GdGpu* gGpu = nullptr;
GXFifoObj gFifo;
bool gHaveFifo = false;
u8* gScratch = nullptr;  // host heap: a wrapped FIFO span is made contiguous here while recording
u32 gScratchSize = 0;
u64 gPipeFaults = 0;
// A command larger than the ring (a long primitive) is gathered here, on the host heap, and
// runs once its last byte is written: the hardware would stream it through the ring.
u8* gBig = nullptr;
u32 gHeadNeed = 0;  // size of the cut command at the ring's read position (0: none or unknown)
u32 gBigSize = 0, gBigNeed = 0, gBigCapacity = 0;
bool gPipeReported = false;

// Where the pipe writes.
enum Target { T_FIFO, T_REDIRECT };
Target gTarget = T_FIFO;
u8* gRedirect = nullptr;
u8* gRedirectLimit = nullptr;  // end of the redirect's arena

GXBreakPtCallback gBreakPt = nullptr;
GXDrawSyncCallback gDrawSync = nullptr;
HostGxTraceFn gTrace = nullptr;
void* gTraceUser = nullptr;

void pipeFault(const char* what) {
  ++gPipeFaults;
  if (gPipeReported) return;
  gPipeReported = true;
  OSReport("GX: %s; further pipe faults are only counted\n", what);
}

// Breakpoint and sync state. The breakpoint fields are guarded by the interrupt lock (the
// callbacks that move it run in interrupt context); the FIFO itself belongs to the issuing thread.
bool gBpArmed = false;
u32 gBpOffset = 0;       // ring offset the GPU stops before
bool gBpNotified = false;  // the callback ran for this arming
bool gHalted = false;      // the last drain stopped at the breakpoint
OSThreadQueue gGpuQueue;   // writers and draw-done waiters of a halted GPU sleep here
std::atomic<u16> gDrawSyncToken{0};
u64 gDrawDoneIssued = 0, gDrawDoneSeen = 0;

// Reopens the pipe's window after anything that moved the FIFO's state: room for writes that
// end before the ring's end (so writeOffset never wraps in the window) and leave pending below
// the drain mark (so no window write would have drained). Closed while the pipe is redirected,
// the GD encoders count, or a command larger than the ring is being gathered.
void refreshWindow() {
  gxPipeWindow.fifo = &gFifo;
  gxPipeWindow.end = 0;
  if (!gHaveFifo || gTarget != T_FIFO || gCounting > 0 || gBigNeed) return;
  u32 toEnd = gFifo.size - gFifo.writeOffset - 1;
  u32 mark = gFifo.size / 4 * 3;
  u32 toMark = gFifo.pending + 1 < mark ? mark - 1 - gFifo.pending : 0;
  gxPipeWindow.end = gFifo.writeOffset + (toEnd < toMark ? toEnd : toMark);
}

// The first (up to 8) pending bytes at the ring's read position, joined across its end: enough
// for gdCommandSize to tell any command's size.
u32 ringHead(u8 (&head)[8]) {
  u32 h = gFifo.pending < 8 ? gFifo.pending : 8;
  for (u32 i = 0; i < h; ++i) head[i] = gFifo.base[(gFifo.readOffset + i) % gFifo.size];
  return h;
}

// Runs up to n of the FIFO's pending bytes; a command cut at that end stays pending. A span that
// wraps runs in its two pieces (the decoder joins only the command across the ring's end),
// except while recording, whose command cursor walks one contiguous copy.
void runPending(u32 n) {
  u32 first = gFifo.size - gFifo.readOffset;
  const u8* p = gFifo.base + gFifo.readOffset;
  u32 used;
  if (n > first && gRecording) {
    if (gScratchSize < gFifo.size) {
      u8* s = static_cast<u8*>(realloc(gScratch, gFifo.size));
      if (!s) abort();
      gScratch = s;
      gScratchSize = gFifo.size;
    }
    memcpy(gScratch, p, first);
    memcpy(gScratch + first, gFifo.base, n - first);
    recordRunBegin(gScratch, n);
    used = gdRun(gGpu, gScratch, n, TRUE);
    recordRunEnd(gScratch, used);
  } else if (n > first) {
    used = gdRunSplit(gGpu, p, first, gFifo.base, n - first, TRUE);
  } else {
    if (gRecording) recordRunBegin(p, n);
    used = gdRun(gGpu, p, n, TRUE);
    if (gRecording) recordRunEnd(p, used);
  }
  gFifo.readOffset = (gFifo.readOffset + used) % gFifo.size;
  gFifo.pending -= used;
  // A cut command waits; the ring is not decoded again until its last byte can be there.
  u8 head[8];
  gHeadNeed = gFifo.pending ? gdCommandSize(gGpu, head, ringHead(head)) : 0;
}

// Runs the FIFO's pending bytes, stopping before the armed breakpoint: there the callback runs
// once (interrupt context) and the GPU stays halted until the breakpoint moves or is disarmed.
void drain() {
  gHalted = false;
  if (!gHaveFifo || !gGpu) return;
  struct Reopen {
    ~Reopen() { refreshWindow(); }
  } reopen;
  for (;;) {
    BOOL level = OSDisableInterrupts();
    bool armed = gBpArmed;
    u32 at = gBpOffset;
    OSRestoreInterrupts(level);
    u32 n = gFifo.pending;
    bool reaches = false;
    if (armed) {
      u32 d = (at + gFifo.size - gFifo.readOffset) % gFifo.size;
      if (d <= n) {
        n = d;
        reaches = true;
      }
    }
    if (n) runPending(n);
    if (!reaches) return;
    // Stopped at the breakpoint (or before a command that spans it).
    level = OSDisableInterrupts();
    bool still = gBpArmed && gBpOffset == at;
    if (still && !gBpNotified) {
      gBpNotified = true;
      if (gBreakPt) gBreakPt();
      still = gBpArmed && gBpOffset == at;
    }
    OSRestoreInterrupts(level);
    if (still) {
      gHalted = true;
      return;
    }
  }
}

// Sleeps, with the interrupt lock released, until the halting breakpoint moves or is disarmed.
void waitWhileHalted() {
  BOOL level = OSDisableInterrupts();
  u32 at = gBpOffset;
  while (gBpArmed && gBpOffset == at) OSSleepThread(&gGpuQueue);
  OSRestoreInterrupts(level);
}

void noteSync(u32 reg, u32 value, void*) {
  if (reg == 0x45) {
    ++gDrawDoneSeen;
    return;
  }
  gDrawSyncToken.store((u16)value);
  BOOL level = OSDisableInterrupts();
  if (gDrawSync) gDrawSync((u16)value);
  OSRestoreInterrupts(level);
}

bool bigReserve(u32 n) {
  if (n <= gBigCapacity) return true;
  u8* p = static_cast<u8*>(realloc(gBig, n));
  if (!p) return false;
  gBig = p;
  gBigCapacity = n;
  return true;
}

// Moves the ring's pending bytes (the start of one command that does not fit) into gBig.
void startBig() {
  u8 head[8];
  u32 need = gdCommandSize(gGpu, head, ringHead(head));
  if (need == 0 || need <= gFifo.pending || !bigReserve(need)) {
    pipeFault("command larger than the FIFO refused");
    gFifo.readOffset = gFifo.writeOffset;
    gFifo.pending = 0;
    return;
  }
  for (u32 i = 0; i < gFifo.pending; ++i) gBig[i] = gFifo.base[(gFifo.readOffset + i) % gFifo.size];
  gBigSize = gFifo.pending;
  gBigNeed = need;
  gHeadNeed = 0;
  gFifo.readOffset = gFifo.writeOffset;
  gFifo.pending = 0;
}

void fifoWrite(const u8* b, u32 n) {
  if (!gHaveFifo) {
    pipeFault("pipe write before GXInit refused");
    return;
  }
  if (gBigNeed) {
    u32 take = n < gBigNeed - gBigSize ? n : gBigNeed - gBigSize;
    memcpy(gBig + gBigSize, b, take);
    gBigSize += take;
    b += take;
    n -= take;
    if (gBigSize == gBigNeed) {
      gBigNeed = 0;
      if (gRecording) recordRunBegin(gBig, gBigSize);
      gdRun(gGpu, gBig, gBigSize, FALSE);
      if (gRecording) recordRunEnd(gBig, gBigSize);
    }
    if (n == 0) return;
  }
  if (gFifo.pending + n > gFifo.size) {
    if (gHeadNeed <= gFifo.size) drain();
    // A halted GPU reads nothing: the writer waits for the breakpoint to move.
    while (gHalted && gFifo.pending + n > gFifo.size) {
      waitWhileHalted();
      drain();
    }
    if (gFifo.pending + n > gFifo.size) {
      startBig();
      if (gBigNeed) {
        fifoWrite(b, n);
        return;
      }
    }
  }
  // At most two pieces: up to the ring's end, then from its start (n <= size - pending here).
  // The GX calls' 1-, 2- and 4-byte writes that fit before the end are plain stores.
  u8* at = gFifo.base + gFifo.writeOffset;
  u32 room = gFifo.size - gFifo.writeOffset;
  if (n == 4 && room >= 4) memcpy(at, b, 4);
  else if (n == 2 && room >= 2) memcpy(at, b, 2);
  else if (n == 1) *at = *b;
  else {
    u32 first = room < n ? room : n;
    memcpy(at, b, first);
    memcpy(gFifo.base, b + first, n - first);
  }
  gFifo.writeOffset += n;
  if (gFifo.writeOffset >= gFifo.size) gFifo.writeOffset -= gFifo.size;
  gFifo.pending += n;
  if (gFifo.pending >= gFifo.size / 4 * 3 && gFifo.pending >= gHeadNeed) drain();
}

// The end of the arena that contains p (null when p lies in neither).
u8* arenaEnd(u8* p) {
  const u64 bytes = OSArenaBytesFrom(p);
  return bytes ? p + bytes : nullptr;
}

}  // namespace

void put8(u8 v) { gxPipeWrite(&v, 1); }
void put16(u16 v) { gxPipeWrite(&v, 2); }
void put32(u32 v) { gxPipeWrite(&v, 4); }
void putF(f32 v) { gxPipeWrite(&v, 4); }

void emitBP(u32 reg, u32 value) {
  put8(0x61);
  put32((reg << 24) | (value & 0xFFFFFF));
}
void emitBPMasked(u32 reg, u32 mask, u32 value) {
  emitBP(0xFE, mask);
  emitBP(reg, value);
}
void emitCP(u32 reg, u32 value) {
  put8(0x08);
  put8((u8)reg);
  put32(value);
}
void emitXF(u32 addr, const u32* values, u32 n) {
  if (n == 0) return;
  put8(0x10);
  put32(((n - 1) << 16) | (addr & 0xFFFF));
  for (u32 i = 0; i < n; ++i) put32(values[i]);
}
void emitXF1(u32 addr, u32 value) { emitXF(addr, &value, 1); }
void emitXFf(u32 addr, const f32* values, u32 n) {
  u32 w[16];
  memcpy(w, values, n * 4);
  emitXF(addr, w, n);
}

// Physical address of a host pointer. A pointer a little outside an arena (an array base set
// back so that index `first` addresses the first element) keeps its distance from that arena's
// start; 32-bit addresses wrap, and the GPU checks each element it reads.
u32 physOf(const void* p) {
  u32 phys = OSCachedToPhysical(p);
  if (phys != 0xFFFFFFFFu || !p) return phys;
  const u8* m1 = (const u8*)OSPhysicalToCached(OS_MEM1_PHYSICAL_BASE);
  const u8* m2 = (const u8*)OSPhysicalToCached(OS_MEM2_PHYSICAL_BASE);
  s64 d1 = (s64)((const u8*)p - m1), d2 = (s64)((const u8*)p - m2);
  s64 a1 = d1 < 0 ? -d1 : d1, a2 = d2 < 0 ? -d2 : d2;
  return a1 <= a2 ? (u32)(OS_MEM1_PHYSICAL_BASE + d1) : (u32)(OS_MEM2_PHYSICAL_BASE + d2);
}

u32 packRGBA(GXColor c) { return ((u32)c.r << 24) | ((u32)c.g << 16) | ((u32)c.b << 8) | c.a; }

void sendViewport() {
  const f32* v = gShadow.vp;
  f32 w[6];
  w[0] = v[2] * 0.5f;
  w[1] = -v[3] * 0.5f;
  w[2] = (v[5] - v[4]) * 16777215.0f * gShadow.zScale;
  w[3] = v[0] + v[2] * 0.5f;
  w[4] = v[1] + v[3] * 0.5f;
  w[5] = v[5] * 16777215.0f * gShadow.zScale + gShadow.zOffset * 16777215.0f;
  emitXFf(0x101A, w, 6);
}

}  // namespace gx

using namespace gx;

void gxPipeWrite(const void* bytes, u32 n) {
  const u8* b = static_cast<const u8*>(bytes);
  if (gCounting > 0) __writeSize += n;
  if (gTarget == T_FIFO) {
    fifoWrite(b, n);
    refreshWindow();
    return;
  }
  if (!gRedirect || n > (u64)(gRedirectLimit - gRedirect)) {
    pipeFault("pipe write past the redirect's arena refused");
    gRedirect = gRedirectLimit;
    return;
  }
  memcpy(gRedirect, b, n);
  gRedirect += n;
}

// ---- Render modes ----
// name, VI mode number, EFB and XFB lines, XFB mode (1 double field), the format's visible lines.
#define GX_RM(name, tv, lines, xfbMode, fieldLines)                                                \
  GXRenderModeObj name = {tv, 640, lines, lines, 40, (u16)((fieldLines - lines) / 2), 640, lines,   \
                          xfbMode, 0, 0, {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},          \
                                          {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}},        \
                          {0, 0, 0, 64, 0, 0, 0}};
GX_RM(GXNtsc480IntDf, 0, 480, 1, 480)
GX_RM(GXNtsc480Int, 0, 480, 0, 480)
GX_RM(GXNtsc480Prog, 2, 480, 0, 480)
GX_RM(GXPal528IntDf, 4, 528, 1, 576)
GX_RM(GXPal528Int, 4, 528, 0, 576)
GX_RM(GXEurgb60Hz480IntDf, 20, 480, 1, 480)
GX_RM(GXEurgb60Hz480Int, 20, 480, 0, 480)
GX_RM(GXEurgb60Hz480Prog, 22, 480, 0, 480)
GX_RM(GXMpal480IntDf, 8, 480, 1, 480)
GX_RM(GXMpal480Prog, 10, 480, 0, 480)
#undef GX_RM

// The EFB keeps its height's share of the lines taken off the frame buffer.
void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, u16 hor, u16 ver) {
  if (!in || !out) return;
  GXRenderModeObj m = *in;
  u32 h2 = 2u * hor, v2 = 2u * ver;
  m.fbWidth = (u16)(h2 < m.fbWidth ? m.fbWidth - h2 : 0);
  u32 efbCut = m.xfbHeight ? v2 * m.efbHeight / m.xfbHeight : 0;
  m.efbHeight = (u16)(efbCut < m.efbHeight ? m.efbHeight - efbCut : 0);
  m.xfbHeight = (u16)(v2 < m.xfbHeight ? m.xfbHeight - v2 : 0);
  m.viWidth = (u16)(h2 < m.viWidth ? m.viWidth - h2 : 0);
  m.viHeight = (u16)(v2 < m.viHeight ? m.viHeight - v2 : 0);
  m.viXOrigin = (u16)(m.viXOrigin + hor);
  m.viYOrigin = (u16)(m.viYOrigin + ver);
  *out = m;
}

namespace {
u16 gDispSrcH = 480;  // the display source height, for GXSetDispCopyYScale's line count
// The display copy's source and stride registers as last set: the texture copy shares them, so
// the display copy sends its own again (as the console's library keeps both in its state).
u32 gDispSrcReg = 0, gDispSizeReg = ((640u - 1) & 0x3FF) | (((480u - 1) & 0x3FF) << 10);
u32 gDispStrideReg = (640u * 2 / 32) & 0x3FF;
u32 gDispGamma = GX_GM_1_0;
u64 gCopiesIntoShown = 0;

// Lines a display copy of h source lines writes at scale register s (see sdk/gd/gdCopy.cpp).
u32 scaledLines(u32 h, u32 s) { return (h * 256 + s - 1) / s; }

void noteDisplayCopy(u32 phys, u32 width, u32 lines, u32 stride, void*) {
  if (gRecording) recordFrame(phys, width, lines, stride);
  void* shown = hostViCurrentFrameBuffer();
  if (shown && OSCachedToPhysical(shown) == phys) ++gCopiesIntoShown;
}
}  // namespace

// ---- Start-up and FIFO ----

GXFifoObj* GXInit(void* base, u32 size) {
  if (!base || size < 0x10000) return nullptr;
  if (!gGpu) gGpu = gdCreate();
  if (!gGpu) return nullptr;
  gdSetDisplayCopyHook(gGpu, noteDisplayCopy, nullptr);
  gdSetSyncHook(gGpu, noteSync, nullptr);
  recordStart(gGpu);
  OSInitThreadQueue(&gGpuQueue);
  gBpArmed = gBpNotified = gHalted = false;
  if (gTrace) gdSetTrace(gGpu, gTrace, gTraceUser);
  gFifo.base = static_cast<u8*>(base);
  gFifo.size = size & ~31u;
  gFifo.readOffset = gFifo.writeOffset = gFifo.pending = 0;
  gHaveFifo = true;
  gTarget = T_FIFO;
  refreshWindow();
  memset(&gShadow, 0, sizeof gShadow);
  gShadow.numStages = 1;
  gShadow.zScale = 1.0f;

  // Default state: position and colour 0 direct; identity matrices; a 640 x 480 viewport over
  // depth 0..1; depth test LEQUAL with update; back faces culled; one colour channel passing the
  // vertex colour; one stage passing the rasterised colour; RGB8 with 24-bit depth.
  GXClearVtxDesc();
  const f32 id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (u32 m = GX_PNMTX0; m <= GX_PNMTX9; m += 3) {
    GXLoadPosMtxImm(id, m);
    GXLoadNrmMtxImm(id, m);
  }
  for (u32 m = GX_TEXMTX0; m <= GX_IDENTITY; m += 3) GXLoadTexMtxImm(id, m, GX_MTX3x4);
  for (u32 m = GX_PTTEXMTX0; m <= GX_PTIDENTITY; m += 3) GXLoadTexMtxImm(id, m, GX_MTX3x4);
  GXSetCurrentMtx(GX_PNMTX0);
  const f32 ortho[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  GXSetViewport(0, 0, 640, 480, 0, 1);
  GXSetScissor(0, 0, 640, 528);
  GXSetScissorBoxOffset(0, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetZCompLoc(GX_TRUE);
  GXSetCullMode(GX_CULL_BACK);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.1f, 1.0f, GXColor{0, 0, 0, 0});
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{0, 0, 0, 0});
  GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
  for (u32 st = 0; st < GX_MAX_TEVSTAGE; ++st) GXSetTevSwapMode((GXTevStageID)st, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetLineWidth(6, 0);
  GXSetPointSize(6, 0);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXFlush();
  return &gFifo;
}

GXFifoObj* GXGetCPUFifo(void) { return gHaveFifo ? &gFifo : nullptr; }

void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr) {
  if (readPtr) *readPtr = fifo ? fifo->base + fifo->readOffset : nullptr;
  if (writePtr) *writePtr = fifo ? fifo->base + fifo->writeOffset : nullptr;
}

void GXFlush(void) { drain(); }

volatile void* GXRedirectWriteGatherPipe(void* ptr) {
  if (gTarget == T_REDIRECT) {
    pipeFault("redirect while redirected refused");
    return nullptr;
  }
  drain();
  gTarget = T_REDIRECT;
  refreshWindow();
  gRedirect = static_cast<u8*>(ptr);
  gRedirectLimit = ptr ? arenaEnd(gRedirect) : nullptr;
  if (!gRedirectLimit) {
    // Not arena memory: every write is refused until the restore.
    gRedirect = gRedirectLimit = nullptr;
    pipeFault("redirect outside the arenas: writes refused");
  }
  return &GXWGFifo;
}

void GXResetWriteGatherPipe(void) {}

void GXRestoreWriteGatherPipe(void) {
  if (gTarget != T_REDIRECT) return;
  while (gRedirect && ((uintptr_t)gRedirect & 31) && gRedirect < gRedirectLimit) *gRedirect++ = 0;
  gTarget = T_FIFO;
  gRedirect = gRedirectLimit = nullptr;
  refreshWindow();
}

void GXCallDisplayList(const void* list, u32 size) {
  put8(0x40);
  put32(physOf(list));
  put32(size);
}

void GXInvalidateVtxCache(void) { put8(0x48); }

namespace gx {
void noteTevOrder(u32 stage, GXTexCoordID coord, GXTexMapID map) {
  gShadow.orderCoord[stage & 15] = (u8)(coord & 7);
  gShadow.orderMap[stage & 15] = (u8)(map & 7);
  gShadow.orderOn[stage & 15] = coord < GX_MAX_TEXCOORD && map != GX_TEXMAP_NULL && !(map & GX_TEX_DISABLE);
  gShadow.scaleDirty = true;
}
}  // namespace gx

namespace {
// Each coordinate not scaled by hand takes the size of the map that the first active stage
// reading it names (a stage reading another stage's coordinate samples with this scale).
void sendTexCoordScales() {
  gShadow.scaleDirty = false;
  for (u32 c = 0; c < 8; ++c) {
    if (gShadow.manualScale & (1u << c)) continue;
    for (u32 st = 0; st < gShadow.numStages && st < 16; ++st) {
      if (!gShadow.orderOn[st] || gShadow.orderCoord[st] != c) continue;
      u32 m = gShadow.orderMap[st];
      if (!gShadow.mapW[m]) break;
      u32 pair = (u32)gShadow.mapW[m] | (u32)gShadow.mapH[m] << 16;
      if (pair != gShadow.sentScale[c]) {
        gShadow.sentScale[c] = pair;
        emitBPMasked(0x30 + 2 * c, 0xFFFFu, (gShadow.mapW[m] - 1u) & 0xFFFF);
        emitBPMasked(0x31 + 2 * c, 0xFFFFu, (gShadow.mapH[m] - 1u) & 0xFFFF);
      }
      break;
    }
  }
}
}  // namespace

void GXSetTexCoordScaleManually(GXTexCoordID coord, GXBool enable, u16 ss, u16 ts) {
  u32 c = coord & 7;
  gShadow.sentScale[c] = ~0u;
  if (enable) {
    gShadow.manualScale |= (u8)(1u << c);
    emitBPMasked(0x30 + 2 * c, 0xFFFFu, (ss - 1u) & 0xFFFF);
    emitBPMasked(0x31 + 2 * c, 0xFFFFu, (ts - 1u) & 0xFFFF);
  } else {
    gShadow.manualScale &= (u8)~(1u << c);
  }
  gShadow.scaleDirty = true;
}

void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts) {
  if (gShadow.scaleDirty) sendTexCoordScales();
  put8((u8)((u32)type | ((u32)fmt & 7)));
  put16(nverts);
}

// ---- Transform ----

// Indexed XF load: opcode 0x20 + 8 * array, index, word count - 1, XF address.
static void loadIndexed(u32 op, u16 index, u32 words, u32 addr) {
  put8((u8)op);
  put32(((u32)index << 16) | ((words - 1) << 12) | (addr & 0xFFF));
}
void GXLoadPosMtxIndx(u16 index, u32 id) { loadIndexed(0x20, index, 12, id * 4); }
void GXLoadNrmMtxIndx3x3(u16 index, u32 id) { loadIndexed(0x28, index, 9, 0x400 + id * 3); }
void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type) {
  u32 addr = id >= GX_PTTEXMTX0 ? 0x500 + (id - GX_PTTEXMTX0) * 4 : id * 4;
  loadIndexed(0x30, index, type == GX_MTX2x4 ? 8 : 12, addr);
}

void GXSetCurrentMtx(u32 id) {
  gShadow.matIndexA = (gShadow.matIndexA & ~63u) | (id & 63);
  emitCP(0x30, gShadow.matIndexA);
  emitXF1(0x1018, gShadow.matIndexA);
}

void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz) {
  f32 v[6] = {left, top, wd, ht, nearz, farz};
  memcpy(gShadow.vp, v, sizeof v);
  sendViewport();
}

void GXSetZScaleOffset(f32 scale, f32 offset) {
  gShadow.zScale = scale;
  gShadow.zOffset = offset;
  sendViewport();
}

void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht) {
  u32 right = wd ? left + wd - 1 : left, bottom = ht ? top + ht - 1 : top;
  emitBP(0x20, (top & 0x7FF) | ((left & 0x7FF) << 12));
  emitBP(0x21, (bottom & 0x7FF) | ((right & 0x7FF) << 12));
}

void GXSetScissorBoxOffset(s32 x, s32 y) {
  emitBP(0x59, (((u32)x >> 1) & 0x3FF) | ((((u32)y >> 1) & 0x3FF) << 10));
}

// ---- Raster and pixel engine ----

void GXSetZCompLoc(GXBool beforeTex) { emitBPMasked(0x43, 1u << 6, (beforeTex ? 1u : 0u) << 6); }
void GXSetColorUpdate(GXBool u) { emitBPMasked(0x41, 1u << 3, (u ? 1u : 0u) << 3); }
void GXSetAlphaUpdate(GXBool u) { emitBPMasked(0x41, 1u << 4, (u ? 1u : 0u) << 4); }
void GXSetDither(GXBool d) { emitBPMasked(0x41, 1u << 2, (d ? 1u : 0u) << 2); }
void GXSetDstAlpha(GXBool enable, u8 alpha) { emitBP(0x42, alpha | ((enable ? 1u : 0u) << 8)); }
void GXSetPixelFmt(GXPixelFmt pix, GXZFmt16 z) { emitBPMasked(0x43, 0x3Fu, ((u32)pix & 7) | (((u32)z & 7) << 3)); }
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op) {
  u32 w = (type == GX_BM_BLEND || type == GX_BM_SUBTRACT ? 1u : 0u) | ((type == GX_BM_LOGIC ? 1u : 0u) << 1) |
          (((u32)dst & 7) << 5) | (((u32)src & 7) << 8) | ((type == GX_BM_SUBTRACT ? 1u : 0u) << 11) |
          (((u32)op & 15) << 12);
  emitBPMasked(0x41, 0xFFE3u, w);
}

// ---- Lighting ----

void GXSetNumChans(u8 n) {
  emitBPMasked(0x00, 7u << 4, (u32)(n & 7) << 4);
  emitXF1(0x1009, n & 3u);
}
void GXInitLightPos(GXLightObj* l, f32 x, f32 y, f32 z) { l->pos[0] = x; l->pos[1] = y; l->pos[2] = z; }
void GXInitLightDir(GXLightObj* l, f32 x, f32 y, f32 z) { l->dir[0] = x; l->dir[1] = y; l->dir[2] = z; }
void GXInitLightColor(GXLightObj* l, GXColor c) { l->color = c; }
void GXInitLightAttn(GXLightObj* l, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
  GXInitLightAttnA(l, a0, a1, a2);
  GXInitLightAttnK(l, k0, k1, k2);
}
void GXInitLightAttnA(GXLightObj* l, f32 a0, f32 a1, f32 a2) { l->a[0] = a0; l->a[1] = a1; l->a[2] = a2; }
void GXInitLightAttnK(GXLightObj* l, f32 k0, f32 k1, f32 k2) { l->k[0] = k0; l->k[1] = k1; l->k[2] = k2; }
void GXInitLightSpot(GXLightObj* l, f32 cutoff, GXSpotFn fn) { spotCoefficients(cutoff, fn, l->a); }
void GXLoadLightObjImm(const GXLightObj* l, GXLightID id) {
  u32 base = lightBase(id);
  u32 w[16] = {};
  w[3] = packRGBA(l->color);
  memcpy(w + 4, l->a, 12);
  memcpy(w + 7, l->k, 12);
  memcpy(w + 10, l->pos, 12);
  memcpy(w + 13, l->dir, 12);
  emitXF(base, w, 16);
}

// ---- Texture coordinates and stages ----

void GXSetNumTexGens(u8 n) {
  emitBPMasked(0x00, 0xFu, n & 15u);
  emitXF1(0x103F, n & 15u);
}
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, GXBool normalize, u32 postMtx) {
  encTexCoordGen(dst, func, src, normalize, postMtx);
  u32 t = dst & 7;
  u32& word = t < 4 ? gShadow.matIndexA : gShadow.matIndexB;
  u32 shift = t < 4 ? 6 * (t + 1) : 6 * (t - 4);
  word = (word & ~(63u << shift)) | ((mtx & 63) << shift);
  emitCP(t < 4 ? 0x30 : 0x40, word);
  emitXF1(t < 4 ? 0x1018 : 0x1019, word);
}
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx) {
  GXSetTexCoordGen2(dst, func, src, mtx, GX_FALSE, GX_PTIDENTITY);
}
void GXSetNumTevStages(u8 n) {
  gShadow.numStages = n ? n : 1;
  gShadow.scaleDirty = true;
  emitBPMasked(0x00, 0xFu << 10, (u32)((n ? n - 1 : 0) & 15) << 10);
}
void GXSetTevColorIn(GXTevStageID s, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  emitBPMasked(0xC0 + (s & 15), 0xFFFFu, (d & 15u) | ((c & 15u) << 4) | ((b & 15u) << 8) | ((a & 15u) << 12));
}
void GXSetTevAlphaIn(GXTevStageID s, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
  emitBPMasked(0xD0 + (s & 15), 0xFFF0u, ((d & 7u) << 4) | ((c & 7u) << 7) | ((b & 7u) << 10) | ((a & 7u) << 13));
}
void GXSetTevColorOp(GXTevStageID s, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  emitBPMasked(0xC0 + (s & 15), 0xFF0000u,
               ((bias & 3u) << 16) | ((op & 1u) << 18) | ((clamp ? 1u : 0u) << 19) | ((scale & 3u) << 20) | ((out & 3u) << 22));
}
void GXSetTevAlphaOp(GXTevStageID s, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  emitBPMasked(0xD0 + (s & 15), 0xFF0000u,
               ((bias & 3u) << 16) | ((op & 1u) << 18) | ((clamp ? 1u : 0u) << 19) | ((scale & 3u) << 20) | ((out & 3u) << 22));
}
// ---- Textures ----

namespace {
// Texture-memory byte address of a palette slot (see GXTlut); the slots lie in the half of
// texture memory that the palette registers address.
u32 tlutTmem(u32 name) {
  name &= 31;
  return name < 16 ? 0x40000u + name * 0x2000u : 0x60000u + ((name - 16) & 3) * 0x8000u;
}
u32 slotIndex(u32 name) { return name < 16 ? name : 16 + ((name - 16) & 3); }
u8 gTlutFormat[20];  // palette format last loaded into each slot
}  // namespace

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap) {
  memset(obj, 0, sizeof *obj);
  obj->image = physOf(image);
  obj->width = width;
  obj->height = height;
  obj->format = format;
  obj->wrapS = wrapS;
  obj->wrapT = wrapT;
  obj->mipmap = mipmap;
  obj->valid = width >= 1 && width <= 1024 && height >= 1 && height <= 1024 ? GX_TRUE : GX_FALSE;
  if (!obj->valid) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      OSReport("GXInitTexObj: texture size %ux%u refused (1 to 1024); its map samples zero\n", width, height);
    }
  }
  obj->minFilt = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->magFilt = GX_LINEAR;
  obj->maxLod = mipmap ? 10.0f : 0.0f;
  obj->edgeLod = GX_FALSE;
  obj->maxAniso = GX_ANISO_1;
}
const GXTexFormatInfo* hostGxTexFormat(u32 format) {
  static const GXTexFormatInfo kFormats[] = {
#define GX_TEX_FORMAT(id, name, tileWidth, tileHeight, tileBytes, bitsPerTexel, paletted) \
  {id, #name, tileWidth, tileHeight, tileBytes, bitsPerTexel, paletted ? GX_TRUE : GX_FALSE},
#include "sdk/gx/gxTexFormats.def"
#undef GX_TEX_FORMAT
  };
  for (const GXTexFormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod) {
  u32 levels = 1;
  if (mipmap)
    for (u32 w = width, h = height; (w > 1 || h > 1) && levels <= maxLod; ++levels) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  u64 n = gdTextureBytes(format, width, height, levels);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)n;
}
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXCITexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, GXBool mipmap, u32 tlutName) {
  GXInitTexObj(obj, image, width, height, (GXTexFmt)format, wrapS, wrapT, mipmap);
  obj->tlut = tlutName;
}
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilt, GXTexFilter magFilt, f32 minLod, f32 maxLod, f32 lodBias,
                     GXBool biasClamp, GXBool doEdgeLod, GXAnisotropy maxAniso) {
  obj->minFilt = minFilt;
  obj->magFilt = magFilt;
  obj->minLod = minLod;
  obj->maxLod = maxLod;
  obj->lodBias = lodBias;
  obj->biasClamp = biasClamp;
  obj->edgeLod = doEdgeLod;
  obj->maxAniso = maxAniso;
}
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
  encTexLookupMode(map, (GXTexWrapMode)obj->wrapS, (GXTexWrapMode)obj->wrapT, (GXTexFilter)obj->minFilt,
                   (GXTexFilter)obj->magFilt, obj->minLod, obj->maxLod, obj->lodBias, obj->biasClamp, obj->edgeLod,
                   (GXAnisotropy)obj->maxAniso);
  // A refused texture loads as one texel of a format without a decoder: the map samples zero.
  encTexImgAttr(map, obj->valid ? obj->width : 1, obj->valid ? obj->height : 1,
                obj->valid ? (GXTexFmt)obj->format : (GXTexFmt)15);
  u32 m = (u32)map & 7;
  emitBP(m < 4 ? 0x94 + m : 0xB4 + m - 4, (obj->image >> 5) & 0xFFFFFF);
  gShadow.mapW[m] = obj->valid ? obj->width : 1;
  gShadow.mapH[m] = obj->valid ? obj->height : 1;
  gShadow.scaleDirty = true;
  if (obj->format >= GX_TF_C4 && obj->format <= GX_TF_C14X2)
    emitBP(m < 4 ? 0x98 + m : 0xB8 + m - 4, ((tlutTmem(obj->tlut) >> 9) & 0x3FF) | ((u32)gTlutFormat[slotIndex(obj->tlut & 31)] << 10));
}
void GXInitTlutObj(GXTlutObj* obj, void* lut, GXTlutFmt format, u16 entries) {
  obj->data = physOf(lut);
  obj->format = format;
  obj->entries = entries;
}
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName) {
  gTlutFormat[slotIndex(tlutName & 31)] = (u8)(obj->format & 3);
  emitBP(0x64, (obj->data >> 5) & 0xFFFFFF);
  emitBP(0x65, ((tlutTmem(tlutName) >> 9) & 0x3FF) | ((((u32)obj->entries + 15) / 16 & 0x7FF) << 10));
}
void GXInvalidateTexAll(void) { emitBP(0x66, 0xFFFF); }

// ---- Copies and syncs ----

void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
  gDispSrcH = ht;
  gDispSrcReg = (left & 0x3FFu) | ((top & 0x3FFu) << 10);
  gDispSizeReg = ((wd - 1u) & 0x3FF) | (((ht - 1u) & 0x3FF) << 10);
  emitBP(0x49, gDispSrcReg);
  emitBP(0x4A, gDispSizeReg);
}
void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
  emitBP(0x49, (left & 0x3FFu) | ((top & 0x3FFu) << 10));
  emitBP(0x4A, ((wd - 1u) & 0x3FF) | (((ht - 1u) & 0x3FF) << 10));
}
// A line of the video frame buffer: the width rounded up to 16 pixels, 2 bytes a pixel.
void GXSetDispCopyDst(u16 wd, u16 ht) {
  (void)ht;
  gDispStrideReg = ((((u32)wd + 15) & ~15u) * 2 / 32) & 0x3FF;
  emitBP(0x4D, gDispStrideReg);
}
// The texture copy's format and box filter travel with the copy command (GXCopyTex).
static u32 gTexCopyFmt = GX_TF_RGBA8;
static bool gTexCopyMip = false;
void GXSetTexCopyDst(u16 wd, u16 ht, GXTexFmt format, GXBool mipmap) {
  (void)ht;
  gTexCopyFmt = (u32)format & 15;
  gTexCopyMip = mipmap != GX_FALSE;
  emitBP(0x4D, ((wd * 4u) >> 5) & 0x3FF);
}
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight) {
  if (!efbHeight || !xfbHeight) return 1.0f;
  // The smallest scale register (most lines) that does not exceed xfbHeight.
  u32 s = 1;
  while (s < 511 && scaledLines(efbHeight, s) > xfbHeight) ++s;
  return 256.0f / (f32)s;
}
u32 GXSetDispCopyYScale(f32 yScale) {
  // The register rounds towards fewer lines, so a copy never writes past xfbHeight.
  f32 r = yScale > 0.0f ? 256.0f / yScale : 256.0f;
  u32 s = r >= 511.0f ? 511 : (u32)ceilf(r - 1.0f / 1024.0f);
  if (s == 0) s = 1;
  emitBP(0x4E, s);
  return scaledLines(gDispSrcH ? gDispSrcH : 1, s);
}
void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]) {
  (void)aa;
  (void)samplePattern;
  static const u8 identity[7] = {0, 0, 0, 64, 0, 0, 0};
  if (!vf || !vfilter || memcmp(vfilter, identity, 7) == 0) {
    emitBP(0x54, 0);
    return;
  }
  u32 t[7];
  for (u32 k = 0; k < 7; ++k) t[k] = vfilter[k] > 63 ? 63 : vfilter[k];
  emitBP(0x53, t[0] | t[1] << 6 | t[2] << 12 | t[3] << 18);
  emitBP(0x54, t[4] | t[5] << 6 | t[6] << 12 | 1u << 18);
}
void GXSetDispCopyGamma(GXGamma gamma) { gDispGamma = (u32)gamma <= 2u ? (u32)gamma : 0u; }
void GXCopyDisp(void* dest, GXBool clear) {
  emitBP(0x49, gDispSrcReg);
  emitBP(0x4A, gDispSizeReg);
  emitBP(0x4D, gDispStrideReg);
  emitBP(0x4B, (physOf(dest) >> 5) & 0xFFFFFF);
  emitBP(0x52, (gDispGamma << 7) | ((clear ? 1u : 0u) << 11) | (1u << 14));
  drain();
}
void GXCopyTex(void* dest, GXBool clear) {
  emitBP(0x4B, (physOf(dest) >> 5) & 0xFFFFFF);
  emitBP(0x52, (gTexCopyFmt << 3) | ((gTexCopyMip ? 1u : 0u) << 9) | ((clear ? 1u : 0u) << 11));
  drain();
}
void GXSetDrawDone(void) {
  ++gDrawDoneIssued;
  emitBP(0x45, 2);
  drain();
}
void GXWaitDrawDone(void) {
  drain();
  while (gDrawDoneSeen < gDrawDoneIssued && gHalted) {
    waitWhileHalted();
    drain();
  }
}
void GXDrawDone(void) {
  GXSetDrawDone();
  GXWaitDrawDone();
}
void GXPixModeSync(void) { drain(); }
void GXSetDrawSync(u16 token) {
  emitBP(0x48, token);
  emitBP(0x47, token);
  drain();
}
u16 GXReadDrawSync(void) { return gDrawSyncToken.load(); }
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb) {
  BOOL level = OSDisableInterrupts();
  GXBreakPtCallback old = gBreakPt;
  gBreakPt = cb;
  OSRestoreInterrupts(level);
  return old;
}
void GXEnableBreakPt(void* breakPt) {
  u8* p = static_cast<u8*>(breakPt);
  if (!gHaveFifo || p < gFifo.base || p > gFifo.base + gFifo.size) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      OSReport("GXEnableBreakPt: %p is outside the FIFO: refused\n", breakPt);
    }
    return;
  }
  BOOL level = OSDisableInterrupts();
  gBpArmed = true;
  gBpOffset = (u32)(p - gFifo.base) % gFifo.size;
  gBpNotified = false;
  OSWakeupThread(&gGpuQueue);
  OSRestoreInterrupts(level);
}
void GXDisableBreakPt(void) {
  BOOL level = OSDisableInterrupts();
  gBpArmed = false;
  OSWakeupThread(&gGpuQueue);
  OSRestoreInterrupts(level);
}
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb) {
  BOOL level = OSDisableInterrupts();
  GXDrawSyncCallback old = gDrawSync;
  gDrawSync = cb;
  OSRestoreInterrupts(level);
  return old;
}
void GXPeekARGB(u16 x, u16 y, u32* color) {
  drain();
  if (color) *color = gGpu ? gdPeekColor(gGpu, x, y) : 0;
}
void GXPeekZ(u16 x, u16 y, u32* z) {
  drain();
  if (z) *z = gGpu ? gdPeekZ(gGpu, x, y) : 0;
}

// ---- Host controls ----

void hostGxSetTrace(HostGxTraceFn fn, void* user) {
  drain();
  gTrace = fn;
  gTraceUser = user;
  if (gGpu) gdSetTrace(gGpu, fn, user);
}

void hostGxDecode(const void* bytes, u32 size, HostGxTraceFn fn, void* user) {
  if (!bytes || !fn) return;
  GdGpu* g = gdCreate();
  if (!g) return;
  if (gGpu) gdCopyVertexState(g, gGpu);
  gdSetDrawEnabled(g, FALSE);
  gdSetTrace(g, fn, user);
  gdRun(g, static_cast<const u8*>(bytes), size, FALSE);
  gdDestroy(g);
}

GdGpu* hostGxGpu(void) { return gGpu; }
u64 hostGxPipeFaults(void) { return gPipeFaults; }
u64 hostGxCopiesIntoShownXfb(void) { return gCopiesIntoShown; }
