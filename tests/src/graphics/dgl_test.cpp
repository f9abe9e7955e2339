// 2D drawing through the real device and the GPU stand-in: frames drawn in window pixels and
// probed, the commands a draw sends, the modulation and text colour codes, the canonical state
// and the state saver. Glyphs come from a scripted platform font whose glyphs are solid blocks,
// so a glyph's pixels show the colour it was drawn in.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bitmapFixture.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "deviceTestUtil.h"
#include "goldenFrame.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"

#ifndef KALVO_SOURCE_DIR
#define KALVO_SOURCE_DIR "."
#endif

namespace {

const u32 kBackground = 0xFF102030;

// Solid glyphs: each code point of `glyphs` a block of the given size (coverage 255), origin
// (0, height), so its top is `height` above the baseline (8); advance = width + 2. The space
// is an empty glyph of advance 4.
class BlockFont : public PlatformFont {
public:
  struct Size {
    U32 width, height;
  };
  std::map<U16, Size> glyphs;
  bool isValidChar(U16 c) const override { return c == ' ' || glyphs.count(c) != 0; }
  bool isValidChar(const char* t) const override { return isValidChar(U16(U8(*t))); }
  U32 getFontHeight() const override { return 12; }
  U32 getFontBaseLine() const override { return 8; }
  CharInfo getCharInfo(U16 c) const override {
    if (c == ' ') return CharInfo{-1, 0, 0, 0, 0, 0, 0, 4, nullptr};
    const Size s = glyphs.at(c);
    CharInfo r = {-1, 0, 0, s.width, s.height, 0, S32(s.height), S32(s.width) + 2, nullptr};
    r.pixels = new U8[s.width * s.height];
    memset(r.pixels, 255, s.width * s.height);
    return r;
  }
  CharInfo getCharInfo(const char* t) const override { return getCharInfo(U16(U8(*t))); }
  bool create(const char*, U32, U32) override { return true; }
};

GFont* blockFont() {
  BlockFont* pf = new BlockFont;
  for (U16 c = 'A'; c <= 'Z'; ++c) pf->glyphs[c] = {4, 6};
  return GFont::createNew(pf, "Blocks", 12, 0);
}

// A frame cleared to the background, drawn by `draw` in window pixels, the GPU done with it.
void drawFrame(const std::function<void()>& draw) {
  deviceClearFrame(GXColor{0x10, 0x20, 0x30, 255});
  dglSetClipRect(RectI(0, 0, 640, 480));
  wiiglDisable(GL_DEPTH_TEST);
  draw();
  GXFlush();
  GXDrawDone();
}

u32 pixel(S32 x, S32 y) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  return c | 0xFF000000;  // the frame's alpha is not what these tests look at
}

std::string hex(u32 c) {
  char b[16];
  snprintf(b, sizeof b, "%08X", c);
  return b;
}

#define EXPECT_PIXEL(x, y, want, what)                                                       \
  EXPECT_EQ(hex(pixel(x, y)), hex(want)) << what << " at (" << (x) << ", " << (y) << ")"

// Quadrant colours of the test picture (top-left, top-right, bottom-left, bottom-right).
const u32 kQuadrant[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

class Dgl : public btest::TextureSuite {
protected:
  void SetUp() override {
    deviceReset();
    dglClearBitmapModulation();
    dglSetTextAnchorColor(ColorF{1, 1, 1, 1});
  }

  // A size x size RGBA picture of four quadrants, nearest filtering.
  static TextureHandle picture(U32 size) {
    GBitmap* b = new GBitmap(size, size, false, GBitmap::RGBA);
    for (U32 y = 0; y < size; ++y)
      for (U32 x = 0; x < size; ++x) {
        const u32 c = kQuadrant[(y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1)];
        U8* p = b->getAddress(S32(x), S32(y));
        p[0] = U8(c >> 16), p[1] = U8(c >> 8), p[2] = U8(c), p[3] = 255;
      }
    char name[32];
    static int serial = 0;
    snprintf(name, sizeof name, "dgl/picture%d", serial++);
    TextureHandle h(name, b, 0, true);
    h.setFilterNearest();
    return h;
  }
};

// ---- Modulation -------------------------------------------------------------------------------

TEST_F(Dgl, ModulationConversionClampsRoundsAndSetsTheAnchor) {
  struct Case {
    ColorF in;
    ColorI want;
  } cases[] = {
      {{0.5f, 1.2f, -1.0f, 1.0f}, {128, 255, 0, 255}},
      {{0.0f, 0.25f, 0.75f, 0.0f}, {0, 64, 191, 0}},
      {{1.0f / 255, 254.4f / 255, 2.0f, -0.5f}, {1, 254, 255, 0}},
  };
  for (const Case& c : cases) {
    dglSetBitmapModulation(c.in);
    ColorI got;
    dglGetBitmapModulation(&got);
    EXPECT_EQ(memcmp(&got, &c.want, 4), 0)
        << "expected " << int(c.want.red) << "," << int(c.want.green) << "," << int(c.want.blue)
        << "," << int(c.want.alpha) << " got " << int(got.red) << "," << int(got.green) << ","
        << int(got.blue) << "," << int(got.alpha);
    ColorF f;
    dglGetBitmapModulation(&f);
    EXPECT_FLOAT_EQ(f.green, c.want.green / 255.0f);
    // The anchor took the same colour: the text code 0x0F returns to it.
    dglClearBitmapModulation();
    GFont* font = blockFont();
    const U16 anchor[] = {0x0F, 0};
    dglDrawText(font, Point2I(0, 0), anchor);
    dglGetBitmapModulation(&got);
    EXPECT_EQ(memcmp(&got, &c.want, 4), 0) << "anchor";
    delete font;
  }
  dglClearBitmapModulation();
  ColorI white;
  dglGetBitmapModulation(&white);
  EXPECT_EQ(white.red + white.green + white.blue + white.alpha, 4 * 255);
}

// ---- Bitmaps ----------------------------------------------------------------------------------

TEST_F(Dgl, EmptyDestinationChangesNoState) {
  TextureHandle tex = picture(4);
  for (const RectI& dst : {RectI(10, 10, 0, 5), RectI(10, 10, 5, 0), RectI(10, 10, -3, 5)}) {
    wiiglUpdateState(nullptr);
    const TWiiglState before = g_state;
    auto trace = traceOf([&] {
      dglDrawBitmapStretchSR(tex, dst, RectI(0, 0, 4, 4), 0, 0, true);
      dglDrawBitmapRotated(tex, dst, RectI(0, 0, 4, 4), 0, 30, Point2I(1, 1));
    });
    EXPECT_EQ(memcmp(&before, &g_state, sizeof before), 0)
        << "dst " << dst.extent.x << " x " << dst.extent.y;
    EXPECT_TRUE(trace.empty()) << "dst " << dst.extent.x << " x " << dst.extent.y;
  }
}

TEST_F(Dgl, BitmapFlipsAndSpins) {
  TextureHandle tex = picture(4);
  // Where each quadrant of the picture lands: the screen quadrant (TL, TR, BL, BR) showing
  // picture quadrant want[i].
  struct Case {
    U32 flip;
    F32 spin;
    int want[4];
    const char* what;
  } cases[] = {
      {GFlip_None, 0, {0, 1, 2, 3}, "as it is"},
      {GFlip_X, 0, {1, 0, 3, 2}, "flipped left and right"},
      {GFlip_Y, 0, {2, 3, 0, 1}, "flipped top and bottom"},
      {GFlip_X | GFlip_Y, 0, {3, 2, 1, 0}, "both flips"},
      // The spun corners start upside down: a spin of 180 shows the picture mirrored.
      {GFlip_None, 180, {1, 0, 3, 2}, "spin 180"},
      {GFlip_None, 90, {3, 1, 2, 0}, "spin 90"},
  };
  for (const Case& c : cases) {
    drawFrame([&] { dglDrawBitmapStretch(tex, RectI(100, 100, 40, 40), c.flip, c.spin); });
    const S32 at[4][2] = {{110, 110}, {130, 110}, {110, 130}, {130, 130}};
    for (int q = 0; q < 4; ++q)
      EXPECT_PIXEL(at[q][0], at[q][1], kQuadrant[c.want[q]], c.what << ", screen quadrant " << q);
    EXPECT_PIXEL(99, 120, kBackground, c.what);
    EXPECT_PIXEL(141, 120, kBackground, c.what);
  }
  EXPECT_FALSE(wiiglIsEnabled(GL_BLEND)) << "blend off after a bitmap";
  EXPECT_FALSE(wiiglIsEnabled(GL_TEXTURE_2D)) << "texturing off after a bitmap";
}

TEST_F(Dgl, BitmapAtItsSizeAndSubRectangle) {
  TextureHandle tex = picture(8);
  drawFrame([&] {
    dglDrawBitmap(tex, Point2I(20, 20));
    // The bottom-right quadrant alone.
    dglDrawBitmapSR(tex, Point2I(60, 20), RectI(4, 4, 4, 4));
  });
  EXPECT_PIXEL(20, 20, kQuadrant[0], "whole bitmap, first texel");
  EXPECT_PIXEL(27, 27, kQuadrant[3], "whole bitmap, last texel");
  EXPECT_PIXEL(28, 27, kBackground, "right of the whole bitmap");
  EXPECT_PIXEL(60, 20, kQuadrant[3], "sub-rectangle");
  EXPECT_PIXEL(63, 23, kQuadrant[3], "sub-rectangle");
  EXPECT_PIXEL(64, 23, kBackground, "right of the sub-rectangle");
}

TEST_F(Dgl, ModulationTintsBitmapsAndTheColourModeUsesTheEnvironment) {
  TextureHandle tex = picture(4);
  dglSetBitmapModulation(ColorF{1, 0, 0, 1});
  drawFrame([&] { dglDrawBitmapStretch(tex, RectI(0, 0, 40, 40)); });
  EXPECT_PIXEL(30, 30, 0xFFFF0000, "white quadrant times red");
  EXPECT_PIXEL(30, 10, 0xFF000000, "green quadrant times red");

  // The environment colour is the modulation for the draw and zero after it; the device keeps
  // the unit's mode. A unit that shows its constant makes the colour during the draw visible.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  dglSetBitmapModulation(ColorF{0.5f, 0.25f, 1, 1});
  dglDrawBitmapStretch(tex, RectI(0, 0, 40, 40), 0, 0, true);
  GLint mode = 0;
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GLint(GL_REPLACE));
  GLint env[4] = {1, 1, 1, 1};
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
  EXPECT_EQ(env[0] | env[1] | env[2] | env[3], 0) << "environment colour after the draw";

  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
  drawFrame([&] { dglDrawBitmapStretch(tex, RectI(0, 0, 40, 40), 0, 0, true); });
  EXPECT_PIXEL(10, 10, 0xFF8040FF, "the constant during the draw: the modulation");
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GLint(GL_COMBINE));
}

TEST_F(Dgl, RotatedBitmapHangsAboveItsPivot) {
  TextureHandle tex = picture(4);
  drawFrame([&] {
    dglDrawBitmapRotated(tex, RectI(200, 200, 20, 10), RectI(0, 0, 4, 4), 0, 0, Point2I(5, 5));
  });
  // Pivot (205, 205): the bitmap covers x 195..214, y 195..204.
  EXPECT_PIXEL(196, 196, kQuadrant[0], "top-left");
  EXPECT_PIXEL(213, 203, kQuadrant[3], "bottom-right");
  EXPECT_PIXEL(205, 206, kBackground, "below the pivot");
  EXPECT_PIXEL(194, 200, kBackground, "left of it");
  // 180 degrees: it hangs below the pivot, turned.
  drawFrame([&] {
    dglDrawBitmapRotated(tex, RectI(200, 200, 20, 10), RectI(0, 0, 4, 4), 0, 180, Point2I(5, 5));
  });
  // Spans x 195..214, y 205..214 with the picture's top-left at the bottom-right.
  EXPECT_PIXEL(213, 213, kQuadrant[0], "turned top-left");
  EXPECT_PIXEL(197, 207, kQuadrant[3], "turned bottom-right");
  EXPECT_PIXEL(205, 203, kBackground, "above the pivot");
}

TEST_F(Dgl, CursorTurnsAboutItsHotSpot) {
  TextureHandle tex = picture(16);
  // Hot spot at the picture's texel (2, 3); at angle 0 the picture is turned by 180 degrees with
  // the hot spot on the pointer.
  drawFrame([&] {
    dglDrawCursor(tex, Point2I(2, 3), RectI(300, 300, 16, 16), RectI(0, 0, 16, 16), 0, 0);
  });
  // The picture spans x 286..301, y 287..302; pixel (x, y) shows texel (302 - x, 303 - y).
  EXPECT_PIXEL(300, 301, kQuadrant[0], "top-left quadrant at the bottom-right");
  EXPECT_PIXEL(288, 289, kQuadrant[3], "bottom-right quadrant at the top-left");
  EXPECT_PIXEL(300, 289, kQuadrant[2], "bottom-left quadrant at the top-right");
  EXPECT_PIXEL(303, 301, kBackground, "right of the cursor");
  EXPECT_PIXEL(300, 304, kBackground, "below the cursor");
}

// ---- Lines and rectangles -----------------------------------------------------------------------

TEST_F(Dgl, RectOutlineLineAndFillCoverTheirPixels) {
  const ColorI yellow{255, 255, 0, 255}, cyan{0, 255, 255, 255}, magenta{255, 0, 255, 255};
  drawFrame([&] {
    dglDrawRect(RectI(10, 10, 5, 5), yellow);
    dglDrawLine(20, 30, 40, 30, cyan);
    dglDrawRectFill(RectI(50, 50, 8, 6), magenta);
  });
  // The outline: pixels 10 to 14 (vertices at 10.5 and 14.5), hollow. The GPU's lines leave out
  // their last pixel, so the loop's far corner (14, 14), which ends one segment and starts the
  // next going left, is the one pixel not probed.
  for (S32 x : {10, 12, 14}) EXPECT_PIXEL(x, 10, 0xFFFFFF00, "outline top");
  for (S32 y : {10, 12}) EXPECT_PIXEL(14, y, 0xFFFFFF00, "outline right");
  for (S32 x : {10, 12}) EXPECT_PIXEL(x, 14, 0xFFFFFF00, "outline bottom");
  for (S32 y : {12, 14}) EXPECT_PIXEL(10, y, 0xFFFFFF00, "outline left");
  EXPECT_PIXEL(9, 10, kBackground, "left of the outline");
  EXPECT_PIXEL(15, 12, kBackground, "right of the outline");
  EXPECT_PIXEL(12, 15, kBackground, "below the outline");
  EXPECT_PIXEL(12, 12, kBackground, "inside the outline");
  EXPECT_PIXEL(30, 30, 0xFF00FFFF, "line");
  EXPECT_PIXEL(30, 31, kBackground, "below the line");
  EXPECT_PIXEL(50, 50, 0xFFFF00FF, "fill's first pixel");
  EXPECT_PIXEL(57, 55, 0xFFFF00FF, "fill's last pixel");
  EXPECT_PIXEL(58, 55, kBackground, "right of the fill");
  EXPECT_PIXEL(57, 56, kBackground, "below the fill");
  EXPECT_TRUE(wiiglIsEnabled(GL_BLEND)) << "blend stays on after lines and rectangles";
}

TEST_F(Dgl, ClipRectConfinesDrawingAndMovesTheOrigin) {
  const ColorI red{255, 0, 0, 255};
  drawFrame([&] {
    dglSetClipRect(RectI(100, 80, 40, 30));
    // Window pixels still: (100, 80) is the clip rectangle's corner.
    dglDrawRectFill(RectI(0, 0, 640, 480), red);
  });
  EXPECT_PIXEL(100, 80, 0xFFFF0000, "clip corner");
  EXPECT_PIXEL(139, 109, 0xFFFF0000, "clip far corner");
  EXPECT_PIXEL(99, 90, kBackground, "left of the clip");
  EXPECT_PIXEL(140, 90, kBackground, "right of the clip");
  EXPECT_PIXEL(120, 79, kBackground, "above the clip");
  EXPECT_PIXEL(120, 110, kBackground, "below the clip");
  EXPECT_TRUE(dglGetClipRect() == RectI(100, 80, 40, 30));
  drawFrame([&] {
    dglSetClipRect(RectI(100, 80, 40, 30));
    dglDrawRectFill(RectI(110, 90, 5, 5), red);
  });
  EXPECT_PIXEL(110, 90, 0xFFFF0000, "a fill inside the clip, in window pixels");
  EXPECT_PIXEL(109, 90, kBackground, "left of that fill");
}

// ---- Text -------------------------------------------------------------------------------------

TEST_F(Dgl, TextColourCodesTabsAndUndrawableCharacters) {
  GFont* font = blockFont();
  const ColorI table[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  // A at pen 0; colour code 0x02 (entry 1: green); B at pen 6; tab (12); C at pen 24;
  // '~' cannot be drawn and does not advance; push, code 0x03 (blue), D at 30, pop, E at 36;
  // code 0x0F (the anchor, white) then F at 42.
  const U16 text[] = {'A', 0x02, 'B', 0x09, 'C', '~', 0x10, 0x03, 'D', 0x11, 'E', 0x01,
                      0x0F, 'F', 0};
  U32 advance = 0;
  drawFrame([&] { advance = dglDrawText(font, Point2I(100, 200), text, table, 2); });
  EXPECT_EQ(advance, 48u);
  // Glyph tops are 6 above the baseline 8: rows 202..207.
  struct Probe {
    S32 x;
    u32 colour;
    const char* what;
  } probes[] = {
      {101, 0xFFFFFFFF, "A in the modulation"}, {107, 0xFF00FF00, "B after 0x02"},
      {125, 0xFF00FF00, "C after the tab"},     {131, 0xFF0000FF, "D after 0x03"},
      {137, 0xFF00FF00, "E after the pop"},     {143, 0xFFFFFFFF, "F after the anchor"},
      {112, kBackground, "the tab's gap"},
  };
  for (const Probe& p : probes) EXPECT_PIXEL(p.x, 204, p.colour, p.what);
  EXPECT_PIXEL(101, 201, kBackground, "above the glyphs");
  EXPECT_PIXEL(101, 208, kBackground, "below the glyphs");
  ColorI after;
  dglGetBitmapModulation(&after);
  EXPECT_EQ(after.red + after.green + after.blue, 3 * 255) << "colour changes stay after";

  // With maxColorIndex 0 the code 0x02 is ignored: B keeps the previous colour.
  dglSetBitmapModulation(ColorF{1, 0, 1, 1});
  const U16 ab[] = {'A', 0x02, 'B', 0};
  drawFrame([&] { dglDrawText(font, Point2I(100, 200), ab, table, 0); });
  EXPECT_PIXEL(107, 204, 0xFFFF00FF, "B with the code ignored");
  // n stops early; the terminator stops the whole-string forms.
  drawFrame([&] { EXPECT_EQ(dglDrawTextN(font, Point2I(100, 200), "ABC", 2), 12u); });
  EXPECT_PIXEL(107, 204, 0xFFFF00FF, "second of two characters");
  EXPECT_PIXEL(113, 204, kBackground, "third, past n");
  EXPECT_EQ(dglDrawTextN(font, Point2I(0, 0), "AB", 0), 0u);
  EXPECT_EQ(dglDrawText(font, Point2I(0, 0), "A\0B"), 6u);
  delete font;
}

TEST_F(Dgl, TextOfOneSheetIsOneDraw) {
  GFont* font = blockFont();
  auto trace = traceOf([&] { dglDrawText(font, Point2I(0, 0), "HELLO WORLD"); });
  EXPECT_EQ(countOf(trace, "DRAW QUADS"), 1) << "one sheet, one draw";
  EXPECT_NE(lineOf(trace, "DRAW QUADS").find("count=40"), std::string::npos)
      << lineOf(trace, "DRAW QUADS");
  EXPECT_FALSE(wiiglIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(wiiglIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(wiiglIsEnabled(GL_COLOR_ARRAY));
  delete font;
}

TEST_F(Dgl, TextLongerThanTheFrameAllocatorIsDrawnInBatches) {
  GFont* font = blockFont();
  std::string text(20000, 'A');
  const U32 mark = FrameAllocator::getWaterMark();
  // Leave only about 2 KiB of the frame allocator free (room for 25 glyphs).
  const U32 high = FrameAllocator::getHighWaterMark();
  FrameAllocator::setWaterMark(high - 2048);
  U32 advance = 0;
  auto trace = traceOf([&] { advance = dglDrawText(font, Point2I(0, 0), text.c_str()); });
  EXPECT_EQ(FrameAllocator::getWaterMark(), high - 2048) << "the frame memory is given back";
  FrameAllocator::setWaterMark(mark);
  EXPECT_EQ(advance, 6u * 20000);
  EXPECT_GT(countOf(trace, "DRAW QUADS"), 1);
  int vertices = 0;
  for (const std::string& t : trace)
    if (t.rfind("DRAW QUADS", 0) == 0) vertices += atoi(t.c_str() + t.find("count=") + 6);
  EXPECT_EQ(vertices, 4 * 20000) << "every glyph drawn";
  // And with the whole allocator free: batches of at most 4,096 glyphs.
  std::u16string wide(20000, u'B');
  trace = traceOf([&] { dglDrawTextN(font, Point2I(0, 0), (const U16*)wide.c_str(), 20000); });
  vertices = 0;
  for (const std::string& t : trace)
    if (t.rfind("DRAW QUADS", 0) == 0) vertices += atoi(t.c_str() + t.find("count=") + 6);
  EXPECT_EQ(vertices, 4 * 20000);
  delete font;
}

// ---- Squares, billboards, boxes -----------------------------------------------------------------

TEST_F(Dgl, SquaresBillboardsAndBoxesReachTheGpu) {
  auto trace = traceOf([&] {
    dglDraw2DSquare(Point2F(50, 50), 10, 0.3f);
    dglDrawBillboard(Point3F(0, 5, 0), 2, 0.5f);
    dglSolidCube(Point3F(1, 1, 1), Point3F(0, 0, 0));
    dglWireCube(Point3F(1, 2, 3), Point3F(0, 0, 0));
  });
  EXPECT_EQ(countOf(trace, "DRAW TRIANGLEFAN fmt=0 count=4"), 2 + 6) << "square, billboard, faces";
  EXPECT_EQ(countOf(trace, "DRAW LINESTRIP fmt=0 count=5"), 6) << "wire faces as closed loops";
  EXPECT_FALSE(wiiglIsEnabled(GL_CULL_FACE)) << "the wire cube turns culling off";
}

TEST_F(Dgl, SquareFillsItsSideAndBillboardFacesTheCamera) {
  wiiglColor4ub(0, 255, 0, 255);
  drawFrame([&] { dglDraw2DSquare(Point2F(320, 240), 20, 0); });
  EXPECT_PIXEL(311, 231, 0xFF00FF00, "square corner");
  EXPECT_PIXEL(328, 248, 0xFF00FF00, "square far corner");
  EXPECT_PIXEL(331, 240, kBackground, "right of the square");
  // A billboard 4 units ahead of an engine camera (y forward): a square on screen whatever the
  // camera's turn about z.
  for (F32 yaw : {0.0f, 0.7f}) {
    drawFrame([&] {
      dglSetViewport(RectI(0, 0, 640, 480));
      wiiglMatrixMode(GL_PROJECTION);
      wiiglLoadIdentity();
      dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100);
      wiiglMatrixMode(GL_MODELVIEW);
      MatrixF view(Point3F(0, 0, yaw));
      dglLoadMatrix(&view);
      Point3F ahead(0, 4, 0);
      MatrixF inv = view;
      inv.transpose();
      inv.mulV(ahead);
      wiiglDisable(GL_TEXTURE_2D);
      wiiglDisable(GL_CULL_FACE);
      wiiglColor4ub(255, 0, 0, 255);
      dglDrawBillboard(ahead, 1, 0);
    });
    // 0.5 units at distance 4 with 320 pixels per unit at distance 1: 40 pixels each way.
    EXPECT_PIXEL(320, 240, 0xFFFF0000, "billboard centre, yaw " << yaw);
    EXPECT_PIXEL(355, 205, 0xFFFF0000, "billboard corner, yaw " << yaw);
    EXPECT_PIXEL(365, 240, kBackground, "right of the billboard, yaw " << yaw);
  }
}

TEST_F(Dgl, PointToScreenUsesTheViewportTopDown) {
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  Point3F s(-1, -1, -1);
  ASSERT_TRUE(dglPointToScreen(Point3F(0, 10, 0), s));
  EXPECT_NEAR(s.x, 320, 0.01);
  EXPECT_NEAR(s.y, 240, 0.01);
  // Up in the engine (z) is up on the screen: a smaller y.
  ASSERT_TRUE(dglPointToScreen(Point3F(1, 10, 1), s));
  EXPECT_NEAR(s.x, 352, 0.01);
  EXPECT_NEAR(s.y, 208, 0.01);
}

// ---- State ------------------------------------------------------------------------------------

TEST_F(Dgl, CanonicalStateAndItsQuestion) {
  wiiglEnable(GL_BLEND);
  wiiglEnable(GL_LIGHTING);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  EXPECT_FALSE(dglIsInCanonicalState());
  dglSetCanonicalState();
  EXPECT_TRUE(dglIsInCanonicalState());
  struct Change {
    std::function<void()> make;
    const char* what;
  } changes[] = {
      {[] { wiiglEnable(GL_CULL_FACE); }, "culling"},
      {[] { wiiglBlendFunc(GL_ONE, GL_ONE); }, "blend function"},
      {[] { wiiglEnable(GL_TEXTURE_2D); }, "texturing"},
      {[] { wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }, "environment"},
      {[] { wiiglEnableClientState(GL_NORMAL_ARRAY); }, "normal array"},
      {[] { wiiglEnableClientState(GL_COLOR_ARRAY); }, "colour array"},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_FALSE(dglIsInCanonicalState()) << c.what;
    dglSetCanonicalState();
    EXPECT_TRUE(dglIsInCanonicalState()) << "after " << c.what;
  }
}

TEST_F(Dgl, CanonicalStateCoversEveryUnitWithMultitexturing) {
  const GLState saved = gGLState;
  gGLState.hasMultitexture = 1;
  gGLState.maxTextureUnits = 8;
  for (bool disabled : {false, true}) {
    Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", disabled);
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + 5);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    dglSetCanonicalState();
    EXPECT_EQ((g_state.texture2DMask >> 5) & 1, disabled ? 1u : 0u)
        << "unit 5 with the preference " << disabled;
    EXPECT_EQ(g_activeTextureARB, 0u) << "unit 0 active after";
    EXPECT_EQ(dglIsInCanonicalState(), true) << "preference " << disabled;
  }
  Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
  gGLState = saved;
}

// The saved switches of the device record, for comparing.
std::string switchesOf(const TWiiglState& s) {
  char b[256];
  snprintf(b, sizeof b,
           "light %d blend %d va %d na %d ca %x pof %d cull %d depth %d alpha %d tca %x tex %x "
           "genS %x genT %x mask %d src %x dst %x env %x %x %x c0 %02x%02x%02x%02x c1 "
           "%02x%02x%02x%02x",
           s.lightingEnabled, s.blendEnabled, s.vertexArrayEnabled, s.normalArrayEnabled,
           s.colorArrayMask & 3, s.polygonOffsetFillEnabled, s.cullFaceEnabled,
           s.depthTestEnabled, s.alphaTestEnabled, s.texCoordArrayMask, s.texture2DMask,
           s.texGenSMask, s.texGenTMask, s.depthWriteMask, s.blendSrc, s.blendDst,
           s.textureUnits[0].envMode, s.textureUnits[3].envMode, s.textureUnits[7].envMode,
           s.currentColor[0][0], s.currentColor[0][1], s.currentColor[0][2],
           s.currentColor[0][3], s.currentColor[1][0], s.currentColor[1][1],
           s.currentColor[1][2], s.currentColor[1][3]);
  return b;
}

TEST_F(Dgl, StateSaverRoundTrip) {
  // A state with something on in every group.
  wiiglEnable(GL_CULL_FACE);
  wiiglEnable(GL_ALPHA_TEST);
  wiiglDepthMask(0);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 3);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 3);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_TEXTURE_GEN_S);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO + 1);
  wiiglColor4ub(1, 2, 3, 4);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO);
  wiiglColor4ub(10, 20, 30, 40);
  const std::string before = switchesOf(g_state);

  {
    DGLStateSaver saver;
    saver.save();
    EXPECT_EQ(g_activeTextureARB, 0u) << "unit 0 active after save";
    EXPECT_EQ(g_activeColor, 0u) << "channel 0 active after save";
    // Everything changed, then a second save that must not take the changed state.
    dglSetCanonicalState();
    wiiglEnable(GL_LIGHTING);
    wiiglDepthMask(1);
    wiiglEnable(GL_POLYGON_OFFSET_FILL);
    wiiglColor4ub(99, 99, 99, 99);
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + 3);
    wiiglDisable(GL_TEXTURE_GEN_S);
    saver.save();
    EXPECT_NE(switchesOf(g_state), before);
  }  // the destructor restores
  EXPECT_EQ(switchesOf(g_state), before);
  EXPECT_EQ(g_activeTextureARB, 0u);

  // restore() with nothing saved does nothing.
  DGLStateSaver idle;
  wiiglEnable(GL_LIGHTING);
  idle.restore();
  EXPECT_TRUE(wiiglIsEnabled(GL_LIGHTING));
}

// ---- One frame of everything, against its golden picture -----------------------------------------


// The demo disc's Kalvo Sans 16, read straight from its cache file.
GFont* discFont() {
  static std::string bytes = golden::readFile(std::string(KALVO_SOURCE_DIR) + "/disc/fonts/Kalvo Sans 16 (ansi).uft");
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  GFont* font = new GFont;
  if (!font->read(stream)) {
    delete font;
    return nullptr;
  }
  return font;
}

// The scene: bitmaps flipped, spun, rotated about a pivot, tinted; two cursors; outlines, lines
// and blended fills; text with colour codes, push and pop, the anchor, a tab and a character the
// font cannot draw; a clip rectangle cutting a fill, a bitmap and text.
void drawScene(TextureHandle& tex, GFont* font) {
  const U32 flips[4] = {GFlip_None, GFlip_X, GFlip_Y, GFlip_X | GFlip_Y};
  for (int i = 0; i < 4; ++i) dglDrawBitmapStretch(tex, RectI(10 + 50 * i, 10, 40, 40), flips[i]);
  dglDrawBitmapStretch(tex, RectI(220, 10, 40, 40), 0, 30);
  dglDrawBitmapStretch(tex, RectI(280, 10, 40, 40), 0, 90);
  dglDrawBitmapRotated(tex, RectI(350, 10, 20, 40), RectI(0, 0, 16, 16), 0, 45, Point2I(10, 40));
  dglDrawCursor(tex, Point2I(2, 3), RectI(460, 40, 16, 16), RectI(0, 0, 16, 16), 0, 0);
  dglDrawCursor(tex, Point2I(2, 3), RectI(520, 40, 16, 16), RectI(0, 0, 16, 16), 0, 90);
  dglSetBitmapModulation(ColorF{1, 0.5f, 0.25f, 0.75f});
  dglDrawBitmapStretch(tex, RectI(570, 10, 40, 40));
  dglClearBitmapModulation();

  dglDrawRect(RectI(10, 70, 5, 5), ColorI{255, 255, 0, 255});
  dglDrawRect(Point2I(30, 70), Point2I(90, 110), ColorI{0, 255, 255, 255});
  dglDrawLine(100, 70, 160, 110, ColorI{255, 255, 255, 255});
  dglDrawLine(Point2I(100, 110), Point2I(160, 70), ColorI{255, 0, 255, 255});
  dglDrawRectFill(RectI(180, 70, 60, 40), ColorI{0, 0, 255, 255});
  dglDrawRectFill(Point2I(210, 90), Point2I(270, 120), ColorI{255, 0, 0, 128});

  static const ColorI table[10] = {{255, 80, 80, 255},  {80, 255, 80, 255},  {80, 80, 255, 255},
                                   {255, 255, 80, 255}, {255, 80, 255, 255}, {80, 255, 255, 255},
                                   {200, 200, 200, 255}, {255, 160, 0, 255}, {160, 0, 255, 255},
                                   {0, 160, 255, 255}};
  dglSetBitmapModulation(ColorF{1, 1, 1, 1});
  const U16 text[] = {'C', 'o', 'd', 'e', 's', ' ', 0x02, 'g', 'r', 'e', 'e', 'n', ' ', 0x10, 0x03,
                      'b', 'l', 'u', 'e', 0x11, ' ', 'p', 'o', 'p', ' ', 0x0C, 'e', 'i', 'g', 'h',
                      't', 0x0F, ' ', 'a', 'n', 'c', 'h', 'o', 'r', 0x09, 't', 'a', 'b', 0x4E00,
                      '|', 0};
  if (font) {
    dglDrawText(font, Point2I(10, 130), text, table, 9);
    dglSetBitmapModulation(ColorF{1, 0.8f, 0.4f, 1});
    dglDrawText(font, Point2I(10, 220), "Rotated text, UTF-8: \xC3\xA9\xE2\x82\xAC", nullptr, 0, 10);
  }
  dglClearBitmapModulation();

  dglSetClipRect(RectI(400, 300, 100, 60));
  dglDrawRectFill(RectI(300, 250, 300, 160), ColorI{0, 128, 0, 255});
  dglDrawBitmapStretch(tex, RectI(470, 330, 60, 60));
  if (font) dglDrawText(font, Point2I(380, 320), "Clipped text", nullptr);
}

TEST_F(Dgl, SceneMatchesItsGoldenPicture) {
  TextureHandle tex = picture(16);
  GFont* font = discFont();
  ASSERT_NE(font, nullptr) << "the demo disc's Kalvo Sans 16";
  drawFrame([&] { drawScene(tex, font); });
  delete font;
  const std::string path =
      std::string(KALVO_SOURCE_DIR) + "/tests/src/graphics/golden/dgl_scene.png";
  const golden::Result r = golden::compare(
      golden::frame(), path, std::string(KALVO_BINARY_DIR) + "/dgl_scene.actual.png");
  if (r.written)
    GTEST_SKIP() << "wrote " << path;
  EXPECT_TRUE(r.match);
}

}  // namespace
