// Outlines drawn by dglDrawRect through the real device and the GPU stand-in: an outline of the
// rectangle (x, y, w, h) sets exactly the pixels on its border, x to x + w - 1 and y to
// y + h - 1, all four corners included, and nothing inside or around it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "core/stream.h"
#include "deviceTestUtil.h"
#include "graphics/dgl.h"
#include "math/mPoint.h"
#include "math/mRect.h"

namespace {

const u32 kBackground = 0xFF102030, kYellow = 0xFFFFFF00;

u32 pixel(S32 x, S32 y) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  return c | 0xFF000000;  // the frame's alpha is not looked at
}

TEST_F(Device, RectOutlinesSetEveryBorderPixelAndTheFourCorners) {
  struct Case {
    const char* form;
    S32 x, y, w, h;
    bool points;  // the (upperLeft, lowerRight) form, lowerRight = point + extent - 1
  };
  const Case cases[] = {
      {"RectI 1x1", 20, 20, 1, 1, false},   {"RectI 2x2", 40, 20, 2, 2, false},
      {"RectI 5x5", 60, 20, 5, 5, false},   {"RectI 5x2", 80, 20, 5, 2, false},
      {"RectI 1x5", 100, 20, 1, 5, false},  {"points 5x5", 120, 20, 5, 5, true},
      {"points 2x2", 140, 20, 2, 2, true},  {"points 1x1", 160, 20, 1, 1, true},
  };
  deviceClearFrame(GXColor{0x10, 0x20, 0x30, 255});
  dglSetClipRect(RectI(0, 0, 640, 480));
  wiiglDisable(GL_DEPTH_TEST);
  for (const Case& c : cases) {
    if (c.points) dglDrawRect(Point2I(c.x, c.y), Point2I(c.x + c.w - 1, c.y + c.h - 1), ColorI{255, 255, 0, 255});
    else dglDrawRect(RectI(c.x, c.y, c.w, c.h), ColorI{255, 255, 0, 255});
  }
  GXFlush();
  GXDrawDone();
  for (const Case& c : cases) {
    // Every pixel of the rectangle and one around it: set exactly on the border.
    for (S32 y = c.y - 1; y <= c.y + c.h; ++y)
      for (S32 x = c.x - 1; x <= c.x + c.w; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const bool border = inside && (x == c.x || x == c.x + c.w - 1 || y == c.y || y == c.y + c.h - 1);
        char what[96];
        snprintf(what, sizeof what, "%s at (%d, %d): expected %s", c.form, x - c.x, y - c.y,
                 border ? "the outline" : "the background");
        EXPECT_EQ(pixel(x, y), border ? kYellow : kBackground) << what;
      }
  }
}

}  // namespace
