// The console's display start-up and frame swap through the real sdk GPU and video interface, in
// a process of their own (start-up runs once): the window set-up opening the "WiiGL" device, its
// start-up lines and black frames, frame pacing over 600 frames on both clocks, the clean-up
// thread, the frame-end purges, the device's texts and stubs, and the drawing matrix, frustum
// and viewport set-up.
#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/wiigl_local.h"
#include "graphics/wiiglDevice.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/platformVideo.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

namespace {

std::vector<std::string> gPrinted;

struct StartUp {
  std::string stderrText;
  u64 shownBefore = 0, shownAfter = 0;
  U32 swapped = 0;  // frames swapped by the start-up (later tests swap more)
  bool blackAfter = false, lastFrameBlack = false;
};
StartUp gStartUp;

std::string call(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return Con::execute(S32(argv.size()), argv.data());
}

// The last frame shown, as RGB.
std::vector<u8> lastFrame(u32* w, u32* h) {
  std::vector<u8> rgb(640 * 576 * 3);
  if (!hostViCopyLastFrame(rgb.data(), rgb.size(), w, h)) rgb.clear();
  return rgb;
}

// The console, then the window set-up with the console's hooks, as the program's start-up
// runs them; stderr captured around the device's start-up.
class DisplayEnv : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gPrinted.push_back(line); });
    Video::setGraphicsHooks(WiiGLDevice::create, wiiglGetVideoMode);
    gStartUp.shownBefore = hostViFramesShown();
    testing::internal::CaptureStderr();
    Platform::initWindow(Point2I(800, 600), "Kalvo Party");
    gStartUp.stderrText = testing::internal::GetCapturedStderr();
    gStartUp.shownAfter = hostViFramesShown();
    gStartUp.swapped = wiiglFramesSwapped();
    gStartUp.blackAfter = hostViIsBlack();
    u32 w = 0, h = 0;
    std::vector<u8> rgb = lastFrame(&w, &h);
    gStartUp.lastFrameBlack = !rgb.empty();
    for (size_t i = 0; i < rgb.size(); i += 3)
      if (rgb[i] > 8 || rgb[i + 1] > 8 || rgb[i + 2] > 8) gStartUp.lastFrameBlack = false;
    Con::setPrintTap(nullptr);
  }
};
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new DisplayEnv);

TEST(Display, StartUpLinesBlackFramesAndTheDevice) {
  // The test environment's default: EURGB60 interlaced, no component cable.
  const std::string expected =
      "**** wiiglInitTV ****\n"
      " -> TV Format is EURGB60\n"
      " -> Console NOT set to Progressive Mode\n"
      " -> Component cables NOT connected\n"
      " -> Video Mode set to EURBG Interlaced\n";
  EXPECT_EQ(gStartUp.stderrText.rfind(expected, 0), 0u) << "got: " << gStartUp.stderrText;
  EXPECT_NE(gStartUp.stderrText.find("*** WiiGL Initialized ***\n\tSize of TWiiglState: " +
                                     std::to_string(sizeof(TWiiglState)) + " bytes\n"),
            std::string::npos)
      << "got: " << gStartUp.stderrText;
  // Three black frames swapped; the GPU stand-in runs only at drain points, so the third reaches
  // the screen with the next frame's first drain.
  EXPECT_GE(gStartUp.shownAfter - gStartUp.shownBefore, 2u) << "expected the black frames shown";
  EXPECT_LE(gStartUp.shownAfter - gStartUp.shownBefore, 3u);
  EXPECT_EQ(gStartUp.swapped, 3u);
  EXPECT_TRUE(gStartUp.lastFrameBlack);
  EXPECT_FALSE(gStartUp.blackAfter) << "expected the picture unblanked after start-up";

  // Overscan-adjusted interlaced mode: 448 embedded lines.
  U32 w = 0, h = 0;
  wiiglGetVideoMode(&w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 448u);

  ASSERT_NE(g_pDevice, nullptr);
  EXPECT_EQ(Video::smCurrentDevice, g_pDevice);
  EXPECT_STREQ(g_pDevice->getName(), "WiiGL");
  EXPECT_TRUE(g_pDevice->isFullScreenOnly());
  EXPECT_STREQ(Video::getDriverInfo(), "Wii Graphics Driver");
  EXPECT_EQ(call({"getResolutionList", "WiiGL"}), "640 448 32");
  EXPECT_EQ(call({"getRes"}), "640 480 32") << "the mode the window set-up asked for";
  F32 gamma = 0;
  EXPECT_FALSE(Video::getGammaCorrection(gamma));
  EXPECT_FALSE(Video::setVerticalSync(true));

  gPrinted.clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gPrinted.push_back(line); });
  EXPECT_TRUE(Video::setDevice("WiiGL", 640, 480, 32, true));
  Con::setPrintTap(nullptr);
  bool activating = false;
  for (const std::string& l : gPrinted) activating |= l == "Activating the WiiGL display device...";
  EXPECT_TRUE(activating);

  EXPECT_EQ(gGLState.hasMultitexture, 1);
  EXPECT_EQ(gGLState.hasLockedArrays, 1);
  EXPECT_EQ(gGLState.hasTexEnvCombine, 1);
  EXPECT_EQ(gGLState.hasPalettedTexture, 1);
  EXPECT_EQ(gGLState.hasTransposeMatrix, 1);
  EXPECT_EQ(gGLState.hasFogCoord, 0) << "fog coordinates stay off";
  EXPECT_EQ(gGLState.hasVertexBuffer, 0) << "vertex buffers stay off";
  EXPECT_EQ(gGLState.maxTextureUnits, 8u);

  // A second start-up returns at once: no frame, no line.
  const u64 shown = hostViFramesShown();
  const U32 swapped = wiiglFramesSwapped();
  testing::internal::CaptureStderr();
  wiiglInit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hostViFramesShown(), shown);
  EXPECT_EQ(wiiglFramesSwapped(), swapped);
}

// The render-mode choice on its own (the process's own mode restored after): a PAL console with
// progressive scan and a component cable gets the 60 Hz EURGB progressive mode, and waits 100
// retraces while the video interface still scans the interlaced mode it was configured with.
TEST(Display, PalProgressiveGetsEurgb60ProgressiveAndTheSwitchWait) {
  const HostSettings saved = *hostSettings();
  const GXRenderModeObj savedMode = g_renderMode;
  const TWiiglVideoMode savedVideo = g_videoMode;
  HostSettings pal = saved;
  pal.tv = HOST_TV_PAL;
  pal.progressive = TRUE;
  hostSetSettings(&pal);
  testing::internal::CaptureStderr();
  const U32 wait = wiiglInitTV();
  const std::string err = testing::internal::GetCapturedStderr();
  hostSetSettings(&saved);
  EXPECT_EQ(wait, 100u) << "the interface still scans interlaced";
  EXPECT_EQ(memcmp(&g_renderMode, &GXEurgb60Hz480Prog, sizeof g_renderMode), 0);
  EXPECT_EQ(g_videoMode.height, 480u);
  EXPECT_EQ(err,
            "**** wiiglInitTV ****\n -> TV Format is PAL\n -> Console set to Progressive Mode\n"
            " -> Component cables connected\n -> Video Mode set to EURGB Progressive\n");
  g_renderMode = savedMode;
  g_videoMode = savedVideo;
}

TEST(Display, UnsupportedEntryPointsOnlyReport) {
  testing::internal::CaptureStderr();
  wiiglHint(0, 0);
  wiiglStencilOp(0, 0, 0);
  EXPECT_EQ(wiiglAllocateVertexBufferEXT(16, 0, 0), nullptr);
  EXPECT_EQ(wiiglLockVertexBufferEXT(0, 16), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::regex line("wiiglStub \\(.*wiiglInit\\.cpp : [0-9]+\\)\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), line),
                          std::sregex_iterator()),
            4)
      << "got: " << err;
}

// A frame of one colour over the whole picture.
void drawFrame(u8 r, u8 g, u8 b) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 480, 0, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglDisable(GL_DEPTH_TEST);
  wiiglColor4ub(r, g, b, 255);
  wiiglRecti(0, 0, 640, 480);
}

// Runs `frames` frames; checks the pacing after every swap. Returns the frames the video
// interface showed.
u64 runFrames(u32 frames) {
  const u64 intoShown = hostGxCopiesIntoShownXfb();
  const u64 shownBefore = hostViFramesShown();
  void* lastShown = hostViCurrentFrameBuffer();
  u32 flips = 0;
  for (u32 f = 0; f < frames; ++f) {
    drawFrame((u8)(f * 7), (u8)(f * 13), 200);
    wiiglSwapBuffers();
    EXPECT_LE(wiiglFramesQueued(), 1u) << "frame " << f << ": expected at most one frame queued";
    void* shown = hostViCurrentFrameBuffer();
    EXPECT_TRUE(shown == g_pFrameBuffer0 || shown == g_pFrameBuffer1) << "frame " << f;
    if (shown != lastShown) ++flips;
    lastShown = shown;
  }
  // Let the last frames through.
  for (int i = 0; i < 6 && (wiiglFramesQueued() || i < 3); ++i) {
    GXFlush();
    VIWaitForRetrace();
  }
  EXPECT_EQ(hostGxCopiesIntoShownXfb(), intoShown)
      << "expected no display copy into the buffer being shown";
  EXPECT_GT(flips, frames / 4) << "expected the two buffers to alternate on screen";
  EXPECT_EQ(wiiglFramesQueued(), 0u);
  EXPECT_EQ(wiiglFramesDone(), 0u) << "expected the clean-up thread to drain the finished frames";
  return hostViFramesShown() - shownBefore;
}

TEST(Display, SixHundredFramesOnBothClocksWithoutDeadlock) {
  hostSetVirtualClock(TRUE);
  const u64 shownVirtual = runFrames(600);
  // Virtual clock: every swap waits for the GPU, so every frame reaches the screen.
  EXPECT_GE(shownVirtual, 590u);
  u32 w = 0, h = 0;
  std::vector<u8> rgb = lastFrame(&w, &h);
  ASSERT_FALSE(rgb.empty());
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 448u);
  // The last frame's colour (599 * 7 & 255, 599 * 13 & 255, 200) through YUV 4:2:2.
  const u8* px = &rgb[(200 * 640 + 320) * 3];
  EXPECT_NEAR(px[0], (599 * 7) & 255, 6);
  EXPECT_NEAR(px[1], (599 * 13) & 255, 6);
  EXPECT_NEAR(px[2], 200, 6);

  hostSetVirtualClock(FALSE);
  EXPECT_GT(runFrames(120), 0u);
  hostSetVirtualClock(TRUE);
}

TEST(Display, FrameEndPurgesFreeOnlyWhatNoQueuedFrameReads) {
  GLuint tex = 0;
  wiiglGenTextures(1, &tex);
  TWiiglTexture* record = wiiglTextureOf(tex);
  ASSERT_NE(record, nullptr);
  const GLuint list = wiiglGenLists(1);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  drawFrame(1, 2, 3);
  wiiglEndList();
  auto inTextureList = [record] {
    for (TWiiglTexture* t = g_pTextureList; t; t = t->next)
      if (t == record) return true;
    return false;
  };

  wiiglDeleteTextures(1, &tex);
  wiiglDeleteLists(list, 1);
  wiiglSwapBuffers();
  EXPECT_TRUE(inTextureList()) << "expected the texture kept through the swap after its deletion";
  EXPECT_NE(g_listStore[list - 1].flags & WIIGL_LIST_DELETED, 0)
      << "expected the list kept through the swap after its deletion";
  wiiglSwapBuffers();
  EXPECT_FALSE(inTextureList()) << "expected the texture freed one frame later";
  EXPECT_EQ(g_listStore[list - 1].flags, 0) << "expected the list freed one frame later";
}

TEST(Display, WorldToScreenScaleViewportAndMatrices) {
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 0.1, 1000, false);
  EXPECT_FLOAT_EQ(dglGetWorldToScreenScale(), 32.0f);
  EXPECT_FLOAT_EQ(dglProjectRadius(10, 1), 3.2f);
  EXPECT_FALSE(dglIsOrtho());
  F64 f[6];
  dglGetFrustum(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  EXPECT_EQ(f[4], 0.1);
  EXPECT_EQ(f[5], 1000.0);

  // The viewport counts from the window's top; the device's from its bottom (the window here is
  // 448 lines: the overscan-adjusted mode).
  const S32 windowH = Platform::getWindowSize().y;
  dglSetViewport(RectI(0, 0, 320, 240));
  EXPECT_EQ(g_state.viewport.x, 0);
  EXPECT_EQ(g_state.viewport.y, windowH - 240);
  EXPECT_EQ(g_state.viewport.width, 320);
  EXPECT_EQ(g_state.viewport.height, 240);
  EXPECT_FLOAT_EQ(dglGetPixelScale(), 0.5f);
  EXPECT_FLOAT_EQ(dglGetWorldToScreenScale(), 16.0f);
  RectI r;
  dglGetViewport(&r);
  EXPECT_EQ(r.extent.x, 320);

  dglSetFrustum(0, 640, 480, 0, -1, 1, true);
  EXPECT_TRUE(dglIsOrtho());
  EXPECT_FLOAT_EQ(dglGetWorldToScreenScale(), 320.0f / 640.0f);

  // Loads on both paths leave the caller's matrix as it was and reach the device transposed
  // the same way; the axis conversion maps engine z (up) to eye y.
  MatrixF m(true);
  m.m[3] = 5.0f;  // translation x
  m.m[7] = 6.0f;
  const MatrixF before = m;
  MatrixF got[2];
  for (int transposes = 1; transposes >= 0; --transposes) {
    gGLState.hasTransposeMatrix = (U8)transposes;
    wiiglMatrixMode(GL_MODELVIEW);
    dglLoadMatrix(&m);
    EXPECT_EQ(memcmp(m.m, before.m, sizeof m.m), 0) << "transposes " << transposes;
    dglGetModelview(&got[transposes]);
    EXPECT_FLOAT_EQ(got[transposes].m[3], 5.0f) << "transposes " << transposes;
    EXPECT_FLOAT_EQ(got[transposes].m[7], 6.0f) << "transposes " << transposes;
  }
  gGLState.hasTransposeMatrix = 1;

  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -1, 1, -1, 1, true);
  MatrixF p;
  dglGetProjection(&p);
  // Row 1 of the projection (eye y) takes engine z: column 2.
  EXPECT_NEAR(p.m[4 * 1 + 2], 1.0f, 1e-6);
  EXPECT_NEAR(p.m[4 * 1 + 1], 0.0f, 1e-6);
  dglSetViewport(RectI(0, 0, 640, 480));
}

}  // namespace
