// The fade-in splash on the platform's real clock held by the stand-in's virtual clock, its
// clicks, the chunk rectangles of a stretched picture, and the border control on a profile
// without a frame, over the real console, sim, texture manager and device.
#include <gtest/gtest.h>

#include <string>

#include "../canvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/guiBitmapFamily.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

namespace {

const char* kFamilyFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/bmf", exist_ok=True)
Image.new("RGB", (16, 16), (20, 200, 20)).save("tm/bmf/green.png")
Image.new("RGB", (8, 8), (90, 90, 90)).save("tm/bmf/plain.png")
)PY";

class GuiBitmapFamily : public guitest::CanvasOnTextures {
protected:
  static void SetUpTestSuite() { setUpDisc(kFamilyFixtures); }
};

TEST(GuiFadeinAlpha, DefaultTimesAndNoFadeOut) {
  const struct {
    U32 ms;
    S32 fadeout;
    U8 alpha;
    bool done;
  } cases[] = {
      {0, 1000, 255, false},    {500, 1000, 127, false},  {1000, 1000, 0, false},
      {2999, 1000, 0, false},   {3000, 1000, 0, false},   {3500, 1000, 127, false},
      {3999, 1000, 254, false}, {4000, 1000, 255, true},  {9000, 1000, 255, true},
      {2999, 0, 0, false},      {3000, 0, 0, true},       {0xFFFFFFFFu, 1000, 255, true},
  };
  for (const auto& c : cases) {
    bool done = false;
    EXPECT_EQ(GuiFadeinBitmapCtrl::overlayAlpha(c.ms, 1000, 2000, c.fadeout, &done), c.alpha)
        << c.ms << " ms, fade-out " << c.fadeout;
    EXPECT_EQ(done, c.done) << c.ms << " ms, fade-out " << c.fadeout;
  }
  bool done = false;
  EXPECT_EQ(GuiFadeinBitmapCtrl::overlayAlpha(0, 0, 2000, 1000, &done), 0)
      << "fadeinTime 0: the picture at once";
}

TEST(GuiChunkedRects, StretchedColumnsMeetAndEndOnTheEdge) {
  // 600 x 300 (3 x 2 chunks) into 300 x 150 at (0, 0) and at (7, 3).
  const struct {
    Point2I at;
    U32 i, j;
    RectI want;
  } cases[] = {
      {Point2I(0, 0), 0, 0, RectI(0, 0, 128, 128)},
      {Point2I(0, 0), 1, 0, RectI(128, 0, 128, 128)},
      {Point2I(0, 0), 2, 1, RectI(256, 128, 44, 22)},
      {Point2I(7, 3), 2, 1, RectI(263, 131, 44, 22)},
  };
  for (const auto& c : cases) {
    const RectI r = GuiChunkedBitmapCtrl::chunkRect(c.at, Point2I(300, 150), 600, 300, 3, 2, c.i,
                                                    c.j);
    EXPECT_EQ(r.point, c.want.point) << "chunk " << c.i << ", " << c.j;
    EXPECT_EQ(r.extent, c.want.extent) << "chunk " << c.i << ", " << c.j;
  }
}

TEST_F(GuiBitmapFamily, FadeinIsDoneOnTheFirstFrameAtTheEnd) {
  // Not named Splash: that is a class (the water splash), whose namespace an object of another
  // class cannot take for its name.
  GuiFadeinBitmapCtrl* f = content<GuiFadeinBitmapCtrl>(
      "new GuiFadeinBitmapCtrl(StartSplash) { extent = \"16 16\"; bitmap = \"tm/bmf/green.png\"; };",
      "StartSplash");
  ASSERT_NE(f, nullptr);
  const RectI rect(0, 0, 16, 16);
  const U32 steps[] = {0, 1000, 2000, 999, 1};  // to 0, 1000, 3000, 3999, 4000 ms
  const bool done[] = {false, false, false, false, true};
  for (U32 k = 0; k < 5; k++) {
    hostAdvanceMilliseconds(steps[k]);
    f->onRender(Point2I(0, 0), rect);
    EXPECT_EQ(f->isDone(), done[k]) << "step " << k;
  }
  EXPECT_EQ(std::string(Con::evaluate("return StartSplash.done;")), "1");
  // Waking again restarts the sequence.
  f->sleep();
  f->awaken();
  EXPECT_FALSE(f->isDone());

  Con::evaluate("$clicks = 0; function StartSplash::click(%this) { $clicks++; }");
  GuiEvent e;
  f->onMouseDown(e);
  EXPECT_TRUE(f->onKeyDown(e)) << "the key is consumed";
  EXPECT_EQ(Con::getIntVariable("$clicks"), 2) << "every press and key calls click";
}

TEST_F(GuiBitmapFamily, BorderWithoutEightPiecesStaysAwakeWithoutAFrame) {
  Con::evaluate("new GuiControlProfile(PlainProfile) { bitmap = \"tm/bmf/plain\"; };");
  GuiBitmapBorderCtrl* b = content<GuiBitmapBorderCtrl>(
      "new GuiBitmapBorderCtrl(Plain) { profile = PlainProfile; };", "Plain");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isAwake());
  EXPECT_FALSE(b->hasFrame());
  b->onRender(Point2I(0, 0), RectI(0, 0, 10, 10));  // children only, no piece read
}

}  // namespace
