// The video interface end to end: a frame buffer shown by the retrace thread, turned to RGB and
// put in the SDL window (SDL's offscreen driver), which must show exactly what the frame-buffer
// conversion says; the screenshot's source (the last frame) says the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../gd/arenaAlloc.h"
#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

namespace {

// The video back end is chosen once per process, at the first present, so the window that the
// conversion test looks at is asked for before any test runs: whichever test shows a frame
// first, the back end is SDL's offscreen window.
void askForTheOffscreenWindow() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HostSettings s = *hostSettings();
  s.headless = FALSE;
  s.virtualClock = TRUE;
  hostSetSettings(&s);
  hostSetVirtualClock(TRUE);
}

class OffscreenWindowEnv : public ::testing::Environment {
public:
  void SetUp() override { askForTheOffscreenWindow(); }
};
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new OffscreenWindowEnv);

TEST(ViWindow, TheWindowShowsTheFrameBufferConversion) {
  askForTheOffscreenWindow();
  hostVideoKeepReadback(TRUE);
  VIInit();
  VIConfigure(&GXEurgb60Hz480Prog);
  const u32 w = 640, h = 480, stride = w * 2;
  u8* xfb = static_cast<u8*>(testArenaAlloc(stride * h));
  // Luma ramps across, chroma down: every pair gets its own Cb and Cr.
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; x += 2) {
      u8* p = xfb + y * stride + x * 2;
      p[0] = (u8)(16 + x * 219 / w);
      p[1] = (u8)(16 + y * 224 / h);
      p[2] = (u8)(16 + (x + 1) * 219 / w);
      p[3] = (u8)(240 - (x / 2 + y) % 224);
    }
  std::vector<u8> want(w * h * 3);
  gdXfbToRgb(xfb, stride, w, h, want.data());

  VISetNextFrameBuffer(xfb);
  VISetBlack(FALSE);
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();
  ASSERT_STREQ(hostVideoBackEnd(), "window") << "expected the offscreen window";
  std::vector<u8> shown(w * h * 3);
  ASSERT_TRUE(hostVideoReadPixels(shown.data(), w, h));
  u32 differ = 0;
  for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != want[i];
  EXPECT_EQ(differ, 0u) << "expected the window's pixels to be the conversion's; first pixel "
                        << (int)shown[0] << "," << (int)shown[1] << "," << (int)shown[2] << " against "
                        << (int)want[0] << "," << (int)want[1] << "," << (int)want[2] << "; at (300, 200) "
                        << (int)shown[(200 * w + 300) * 3] << " against " << (int)want[(200 * w + 300) * 3];

  std::vector<u8> last(w * h * 3);
  u32 lw = 0, lh = 0;
  EXPECT_NE(hostViCopyLastFrame(last.data(), last.size(), &lw, &lh), 0u);
  EXPECT_EQ(lw, w);
  EXPECT_EQ(lh, h);
  EXPECT_TRUE(last == want) << "expected the last frame to be the conversion";
  EXPECT_EQ(VIGetDTVStatus(), hostSettings()->progressive ? 1u : 0u);
  EXPECT_EQ(VIGetScanMode(), 1u) << "expected the progressive mode configured";
  EXPECT_EQ(VIGetNextField(), (u32)VI_FIELD_ABOVE);
}

TEST(ViWindow, AFrameBufferOutsideTheArenasIsRefused) {
  VIInit();
  void* before = hostViCurrentFrameBuffer();
  static u8 outside[640 * 480 * 2];
  VISetNextFrameBuffer(outside);
  VIFlush();
  VIWaitForRetrace();
  EXPECT_EQ(hostViCurrentFrameBuffer(), before) << "expected the picture kept";
  u8* end = static_cast<u8*>(OSGetMEM2ArenaHi());
  VISetNextFrameBuffer(end - 640 * 2 * 100);  // its last lines past the arena
  VIFlush();
  VIWaitForRetrace();
  EXPECT_EQ(hostViCurrentFrameBuffer(), before);
}

}  // namespace
