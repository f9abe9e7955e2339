// The console's graphics start-up: the render mode chosen from the television settings, the two
// video frame buffers, GX on its FIFO, the display copy, the video interface, and the first three
// black frames; the entry points the device does not support.
//
// Frame buffers: YUV 4:2:2, ((fbWidth + 15) & ~15) x xfbHeight x 2 bytes each, rounded up to 32
// bytes; one MEM2 block holds both. The FIFO is 256 KiB of MEM1.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "platform/platformAssert.h"
#include "sdk/os/os.h"
#include "sdk/sc/sc.h"
#include "sdk/vi/vi.h"

GXRenderModeObj g_renderMode;
void* g_pFrameBuffer0 = nullptr;
void* g_pFrameBuffer1 = nullptr;

namespace {

bool g_initOK = false;

constexpr U32 kFifoSize = 256 * 1024;
constexpr U32 kProgressiveSwitchRetraces = 100;

struct TvChoice {
  U32 format;
  const char* formatLine;
  GXRenderModeObj* progressive;
  const char* progressiveLine;
  GXRenderModeObj* interlaced;
  bool adjust;  // interlaced: overscan 0 horizontally, 16 vertically
  const char* interlacedLine;
};

// The console's texts, typos included ("EURBG").
const TvChoice kTvChoices[] = {
    {VI_NTSC, " -> TV Format is NTSC\n", &GXNtsc480Prog, " -> Video Mode set to NTSC Progressive\n",
     &GXNtsc480IntDf, true, " -> Video Mode set to NTSC Interlaced\n"},
    {VI_PAL, " -> TV Format is PAL\n", &GXEurgb60Hz480Prog,
     " -> Video Mode set to EURGB Progressive\n", &GXPal528IntDf, false,
     " -> Video Mode set to PAL Interlaced\n"},
    {VI_EURGB60, " -> TV Format is EURGB60\n", &GXEurgb60Hz480Prog,
     " -> Video Mode set to EURGB Progressive\n", &GXEurgb60Hz480IntDf, true,
     " -> Video Mode set to EURBG Interlaced\n"},
    {VI_MPAL, " -> TV Format is MPAL\n", &GXMpal480Prog, " -> Video Mode set to MPAL Progressive\n",
     &GXMpal480IntDf, true, " -> Video Mode set to MPAL Interlaced\n"},
};

U32 frameBufferBytes(const GXRenderModeObj& mode) {
  const U32 bytes = ((U32(mode.fbWidth) + 15) & ~15u) * mode.xfbHeight * 2;
  return (bytes + 31) & ~31u;
}

}  // namespace

U32 wiiglInitTV() {
  OSReport("**** wiiglInitTV ****\n");
  const bool progressiveSet = SCGetProgressiveMode() != 0;
  const bool component = VIGetDTVStatus() != 0;
  const U32 format = VIGetTvFormat();
  const TvChoice* choice = nullptr;
  for (const TvChoice& c : kTvChoices)
    if (c.format == format) choice = &c;
  OSReport("%s", choice ? choice->formatLine : " -> UNKNOWN TV Format\n");
  OSReport(progressiveSet ? " -> Console set to Progressive Mode\n"
                          : " -> Console NOT set to Progressive Mode\n");
  OSReport(component ? " -> Component cables connected\n" : " -> Component cables NOT connected\n");
  const bool progressive = progressiveSet && component;
  g_videoMode.width = 640;
  if (!choice) {
    // Any other format: NTSC interlaced (a decision; the console's code leaves it open).
    choice = &kTvChoices[0];
    OSReport("%s", choice->interlacedLine);
    GXAdjustForOverscan(choice->interlaced, &g_renderMode, 0, 16);
  } else if (progressive) {
    OSReport("%s", choice->progressiveLine);
    g_renderMode = *choice->progressive;
  } else {
    OSReport("%s", choice->interlacedLine);
    if (choice->adjust)
      GXAdjustForOverscan(choice->interlaced, &g_renderMode, 0, 16);
    else
      g_renderMode = *choice->interlaced;
  }
  g_videoMode.height = g_renderMode.efbHeight;
  return progressive && VIGetScanMode() != 1 ? kProgressiveSwitchRetraces : 0;
}

void wiiglGetVideoMode(U32* width, U32* height) {
  if (width) *width = g_videoMode.width;
  if (height) *height = g_videoMode.height;
}

void wiiglInit() {
  if (g_initOK) return;
  // Retraces drive the frame loop; a test that starts the device directly has no console
  // entry to start them (a second VIInit does nothing).
  VIInit();
  const U32 retraceWait = wiiglInitTV();

  const U32 fbBytes = frameBufferBytes(g_renderMode);
  // Arena memory in every build: the video interface and the display copy take only that.
  U8* fb = static_cast<U8*>(wiiglGpuAlloc(fbBytes * 2));
  memset(fb, 0, fbBytes * 2);
  DCStoreRange(fb, fbBytes * 2);
  g_pFrameBuffer0 = fb;
  g_pFrameBuffer1 = fb + fbBytes;

  if (!GXGetCPUFifo()) {
    void* fifo = _wiiAllocFromMem1(kFifoSize, 0, __FILE__, __LINE__);
    DCInvalidateRange(fifo, kFifoSize);
    GXInit(fifo, kFifoSize);
  }
  // (The console also sets the paired-single quantisation registers for the byte and short
  // conversions here; the host converts in plain code.)

  const U16 w = g_renderMode.fbWidth, efbH = g_renderMode.efbHeight;
  g_state.viewport = TWiiglViewport{0, 0, (S32)w, (S32)efbH, 0.0f, 1.0f};
  g_state.scissorBox = TWiiglRect{0, 0, (S32)w, (S32)efbH};
  GXSetViewport(0.0f, 0.0f, (F32)w, (F32)efbH, 0.0f, 1.0f);
  GXSetScissor(0, 0, w, efbH);

  const F32 yScale = GXGetYScaleFactor(efbH, g_renderMode.xfbHeight);
  const U32 xfbLines = GXSetDispCopyYScale(yScale);
  GXSetDispCopySrc(0, 0, w, efbH);
  GXSetDispCopyDst(w, (U16)xfbLines);
  GXSetCopyFilter(g_renderMode.aa, g_renderMode.sample_pattern, GX_TRUE, g_renderMode.vfilter);
  GXSetDispCopyGamma(GX_GM_1_0);
  if (g_renderMode.aa) {
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  } else {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetDither(GX_TRUE);
  }

  GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
  GXCopyDisp(g_pFrameBuffer1, GX_TRUE);  // clears the embedded frame buffer
  GXInvalidateVtxCache();
  GXInvalidateTexAll();
  GXSetDrawSync(wiiglIdleSyncToken());

  VIConfigure(&g_renderMode);
  VISetNextFrameBuffer(g_pFrameBuffer0);
  VISetBlack(TRUE);
  VIFlush();
  for (U32 i = 0; i < 2 + retraceWait; ++i) VIWaitForRetrace();

  wiiglStartFrameLoop();

  wiiglInitDeviceState();
  OSReport("*** WiiGL Initialized ***\n");
  OSReport("\tSize of TWiiglState: %d bytes\n", (int)sizeof(TWiiglState));
  g_initOK = true;

  GXSetCopyClear(GXColor{0, 0, 0, 0}, 0);
  GXFlush();
  for (int i = 0; i < 3; ++i) wiiglSwapBuffers();
  VISetBlack(FALSE);
  VIFlush();
  VIWaitForRetrace();
}

void wiiglPostCopy() {
  GXFlush();
  g_needGXFlush = false;
  wiiglUpdateBlend();
  wiiglUpdateDepthTest();
}

// ---- Entry points the device does not support: each reports where it was called from ----

#define WIIGL_STUB() OSReport("wiiglStub (%s : %d)\n", __FILE__, __LINE__)

void wiiglBlendColorEXT(GLclampf, GLclampf, GLclampf, GLclampf) { WIIGL_STUB(); }
void wiigluOrtho2D(GLdouble, GLdouble, GLdouble, GLdouble) { WIIGL_STUB(); }
void wiiglArrayElement(GLint) { WIIGL_STUB(); }
void wiiglLineWidth(GLfloat) { WIIGL_STUB(); }
void wiiglPolygonMode(GLenum, GLenum) { WIIGL_STUB(); }
void wiiglPointSize(GLfloat) { WIIGL_STUB(); }
void* wiiglAllocateVertexBufferEXT(GLsizei, GLint, GLboolean) {
  WIIGL_STUB();
  return nullptr;
}
GLint wiiglLockVertexBufferEXT(GLint, GLsizei) {
  WIIGL_STUB();
  return 0;
}
void wiiglUnlockVertexBufferEXT(GLint) { WIIGL_STUB(); }
void wiiglSetVertexBufferEXT(GLint) { WIIGL_STUB(); }
void wiiglFreeVertexBufferEXT(GLint) { WIIGL_STUB(); }
void wiiglClearStencil(GLint) { WIIGL_STUB(); }
void wiiglColor3i(GLint, GLint, GLint) { WIIGL_STUB(); }
void wiiglHint(GLenum, GLenum) { WIIGL_STUB(); }
void wiiglStencilFunc(GLenum, GLint, GLuint) { WIIGL_STUB(); }
void wiiglStencilMask(GLuint) { WIIGL_STUB(); }
void wiiglStencilOp(GLenum, GLenum, GLenum) { WIIGL_STUB(); }

#undef WIIGL_STUB
