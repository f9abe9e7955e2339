// Display copies through the GX calls: the EFB into a video frame buffer as YUV 4:2:2 (the
// conversion, the pair's chroma, the width rounded to 16, vertical scale, filter and gamma),
// the clear within the update masks, a refused destination, and the render modes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

void start(GXColor clear) {
  gxTestStart();
  gxTestState(gxTestOrtho());
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
  GXSetDispCopyGamma(GX_GM_1_0);
  GXSetDispCopyYScale(1.0f);
  gxTestClear(clear, 0xFFFFFF);
}

constexpr u32 kLine = 640 * 2;
u8* xfb() {
  static u8* p = static_cast<u8*>(gxTestAlloc(kLine * 576));
  return p;
}

// Copies the rectangle (0, 0, w, h) into the test XFB with `clear`.
void copy(u16 w, u16 h, bool clear = false) {
  memset(xfb(), 0xEE, kLine * 576);
  GXSetDispCopySrc(0, 0, w, h);
  GXSetDispCopyDst(640, h);
  GXCopyDisp(xfb(), clear ? GX_TRUE : GX_FALSE);
}

const u8* at(u32 x, u32 y) { return xfb() + y * kLine + (x & ~1u) * 2; }
// Y of the grey g.
u32 yOf(u32 g) { return 16 + ((220 * g + 128) >> 8); }

TEST(GxDisplayCopy, FlatColoursBecomeLimitedRangeYuvAndComeBack) {
  struct Case {
    GXColor c;
    u8 y, cb, cr;
  } cases[] = {{{0, 0, 0, 255}, 16, 128, 128},   {{255, 255, 255, 255}, 235, 128, 128},
               {{255, 0, 0, 255}, 82, 90, 240},  {{0, 255, 0, 255}, 144, 54, 34},
               {{0, 0, 255, 255}, 41, 240, 110}, {{128, 128, 128, 255}, 126, 128, 128}};
  for (const Case& k : cases) {
    start(k.c);
    copy(640, 480);
    const u8* p = at(100, 200);
    EXPECT_EQ(p[0], k.y) << "Y of " << (int)k.c.r << "," << (int)k.c.g << "," << (int)k.c.b;
    EXPECT_EQ(p[1], k.cb) << "Cb of " << (int)k.c.r << "," << (int)k.c.g << "," << (int)k.c.b;
    EXPECT_EQ(p[2], k.y);
    EXPECT_EQ(p[3], k.cr) << "Cr of " << (int)k.c.r << "," << (int)k.c.g << "," << (int)k.c.b;
    u8 rgb[6];
    gdXfbToRgb(p, kLine, 2, 1, rgb);
    const u8 want[3] = {k.c.r, k.c.g, k.c.b};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(rgb[i], want[i % 3], 2) << "round trip channel " << i % 3;
  }
}

TEST(GxDisplayCopy, PairsShareTheirMeanChromaAndLinesRoundTo16) {
  start(GXColor{0, 0, 0, 255});
  gxTestFlatQuad(1, 0, 2, 480, 0xFF0000FF);  // column 1 red, column 0 black: one pair
  gxTestFlatQuad(19, 0, 20, 480, 0x0000FFFF);  // the source's last column blue
  copy(20, 4);
  const u8* p = at(0, 1);
  EXPECT_EQ(p[0], 16);
  EXPECT_EQ(p[2], 82);
  EXPECT_EQ(p[1], 128 - 19) << "expected the rounded mean of black's (0) and red's (-38) Cb";
  EXPECT_EQ(p[3], 128 + 56) << "expected the mean of black's (0) and red's (112) Cr";
  // 20 pixels make 32-pixel lines; columns 20..31 repeat column 19 (blue).
  for (u32 x = 20; x < 32; x += 2) EXPECT_EQ(at(x, 0)[0], 41) << "padding column " << x;
  EXPECT_EQ(at(32, 0)[0], 0xEE) << "expected nothing written past the rounded width";
  EXPECT_EQ(xfb()[4 * kLine], 0xEE) << "expected 4 lines only";
}

// The texture copy shares the source and stride registers with the display copy: a display
// copy after one still copies its own rectangle at its own stride.
TEST(GxDisplayCopy, ATextureCopyInBetweenLeavesTheDisplayCopysRectangle) {
  start(GXColor{0, 0, 0, 255});
  gxTestFlatQuad(600, 200, 640, 480, 0xFF0000FF);
  memset(xfb(), 0xEE, kLine * 576);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  u8* tex = static_cast<u8*>(gxTestAlloc(8 * 8 * 4));
  GXSetTexCopySrc(0, 0, 8, 8);
  GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(tex, GX_FALSE);
  GXCopyDisp(xfb(), GX_FALSE);
  EXPECT_EQ(at(620, 300)[0], 82) << "expected red's Y where the display copy's rectangle has red";
  EXPECT_EQ(at(100, 100)[0], 16);
  EXPECT_EQ(at(620, 100)[0], 16);
}

TEST(GxDisplayCopy, VerticalScaleFilterAndGamma) {
  EXPECT_EQ(GXGetYScaleFactor(480, 480), 1.0f);
  // 528 lines cannot make exactly 574 at 8 fraction bits: the factor never gives more.
  start(GXColor{0, 0, 0, 255});
  GXSetDispCopySrc(0, 0, 640, 528);
  EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(528, 574)), 573u);
  EXPECT_EQ(GXSetDispCopyYScale(574.0f / 528.0f), 573u) << "expected the caller's own factor rounded down";
  GXSetDispCopySrc(0, 0, 640, 480);
  EXPECT_EQ(GXSetDispCopyYScale(0.8f), 384u);

  // Scale 0.8: output line j shows source line floor(1.25 j).
  gxTestFlatQuad(0, 10, 640, 11, 0xFFFFFFFF);
  gxTestFlatQuad(0, 20, 640, 21, 0xFFFFFFFF);
  GXSetDispCopyDst(640, 384);
  memset(xfb(), 0xEE, kLine * 576);
  GXCopyDisp(xfb(), GX_FALSE);
  EXPECT_EQ(at(0, 8)[0], 235) << "line 8 = source line 10";
  EXPECT_EQ(at(0, 16)[0], 235) << "line 16 = source line 20";
  EXPECT_EQ(at(0, 17)[0], 16) << "line 17 = source line 21";
  EXPECT_EQ(at(0, 383)[0], 16);
  EXPECT_EQ(at(0, 384)[0], 0xEE) << "expected 384 lines";
  GXSetDispCopyYScale(1.0f);

  // The 3-line filter spreads a white line over its neighbours: 21/64, 22/64, 21/64.
  const u8 blur[7] = {0, 0, 21, 22, 21, 0, 0};
  GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, blur);
  copy(640, 480);
  u32 side = (21 * 255 + 32) >> 6, mid = (22 * 255 + 32) >> 6;
  EXPECT_EQ(at(0, 9)[0], yOf(side)) << "line above";
  EXPECT_EQ(at(0, 10)[0], yOf(mid)) << "the line";
  EXPECT_EQ(at(0, 11)[0], yOf(side)) << "line below";
  EXPECT_EQ(at(0, 12)[0], 16) << "two lines below";
  const u8 identity[7] = {0, 0, 0, 64, 0, 0, 0};
  GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, identity);
  copy(640, 480);
  EXPECT_EQ(at(0, 9)[0], 16) << "expected the identity filter to copy unfiltered";

  // Gamma 2.2 lifts a mid grey: 255 (128/255)^(1/2.2) = 186.
  start(GXColor{128, 128, 128, 255});
  GXSetDispCopyGamma(GX_GM_2_2);
  copy(640, 480);
  EXPECT_EQ(at(0, 0)[0], yOf(186));
  GXSetDispCopyGamma(GX_GM_1_0);
}

TEST(GxDisplayCopy, TheClearKeepsToTheUpdateMasks) {
  start(GXColor{10, 20, 30, 255});
  gxTestFlatQuad(0, 0, 640, 480, 0x405060FF);
  GXSetCopyClear(GXColor{200, 100, 50, 255}, 0x123456);
  GXSetColorUpdate(GX_FALSE);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_TRUE);
  copy(640, 480, true);
  u32 c, z;
  GXPeekARGB(5, 5, &c);
  GXPeekZ(5, 5, &z);
  EXPECT_EQ(c & 0xFFFFFF, 0x405060u) << "colour update off: expected the colour kept";
  EXPECT_EQ(z, 0x123456u) << "depth update on: expected depth cleared";
  GXSetColorUpdate(GX_TRUE);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  copy(640, 480, true);
  GXPeekARGB(5, 5, &c);
  GXPeekZ(5, 5, &z);
  EXPECT_EQ(c & 0xFFFFFF, 0xC86432u) << "colour update on: expected the clear colour";
  EXPECT_EQ(z, 0x123456u);
  // Later tests in this process start from the default copy clear and a far depth.
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_TRUE);
  copy(640, 480, true);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
}

TEST(GxDisplayCopy, ADestinationOutsideTheArenasIsRefused) {
  start(GXColor{255, 255, 255, 255});
  GdGpu* g = hostGxGpu();
  u64 bad = gdGetCounters(g)->badAddress;
  // A host buffer reaches the copy register as its distance from the nearer arena's base, cut to
  // the register's 24 bits of 32-byte units; where malloc puts it depends on the runs before, and
  // a cut address that falls back inside an arena would be a copy into the arena. The buffer is
  // taken from a block larger than any arena at the first megabyte whose register address lies
  // outside both (the block's untouched pages cost nothing).
  auto registerAddressInArena = [](const u8* p) {
    const u8* m1 = static_cast<const u8*>(OSPhysicalToCached(OS_MEM1_PHYSICAL_BASE));
    const u8* m2 = static_cast<const u8*>(OSPhysicalToCached(OS_MEM2_PHYSICAL_BASE));
    const long long d1 = p - m1, d2 = p - m2;
    const u32 phys = llabs(d1) <= llabs(d2) ? u32(OS_MEM1_PHYSICAL_BASE + d1)
                                            : u32(OS_MEM2_PHYSICAL_BASE + d2);
    return OSPhysicalToCached(((phys >> 5) & 0xFFFFFF) << 5) != nullptr;
  };
  const size_t slack = 160u << 20;
  u8* block = static_cast<u8*>(malloc(slack + kLine * 480));
  ASSERT_NE(block, nullptr);
  u8* host = block;
  while (host < block + slack && registerAddressInArena(host)) host += 1u << 20;
  ASSERT_FALSE(registerAddressInArena(host)) << "no host buffer outside the arenas";
  memset(host, 0xEE, kLine * 480);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXCopyDisp(host, GX_TRUE);
  EXPECT_EQ(gdGetCounters(g)->badAddress, bad + 1) << "expected the copy refused and counted";
  EXPECT_EQ(host[0], 0xEE);
  u32 c;
  GXPeekARGB(0, 0, &c);
  EXPECT_EQ(c & 0xFFFFFF, 0xFFFFFFu) << "expected no clear after a refused copy";
  free(block);
  // An XFB whose last line leaves the arena is refused as a whole.
  u8* end = static_cast<u8*>(OSGetMEM2ArenaHi());
  GXCopyDisp(end - kLine * 100, GX_FALSE);
  EXPECT_EQ(gdGetCounters(g)->badAddress, bad + 2);
}

TEST(GxDisplayCopy, RenderModesAndOverscan) {
  const GXRenderModeObj* modes[] = {&GXNtsc480IntDf, &GXNtsc480Int, &GXNtsc480Prog, &GXPal528IntDf,
                                    &GXPal528Int, &GXEurgb60Hz480IntDf, &GXEurgb60Hz480Int,
                                    &GXEurgb60Hz480Prog, &GXMpal480IntDf, &GXMpal480Prog};
  for (const GXRenderModeObj* m : modes) {
    u16 lines = m == &GXPal528IntDf || m == &GXPal528Int ? 528 : 480;
    EXPECT_EQ(m->fbWidth, 640);
    EXPECT_EQ(m->efbHeight, lines);
    EXPECT_EQ(m->xfbHeight, lines);
    EXPECT_EQ(m->viHeight, lines);
    EXPECT_EQ(m->aa, 0);
    EXPECT_EQ(m->vfilter[3], 64);
  }
  EXPECT_EQ(GXPal528IntDf.viYOrigin, 24);
  EXPECT_EQ(GXEurgb60Hz480Prog.viTVmode, 22u);
  GXRenderModeObj m;
  GXAdjustForOverscan(&GXNtsc480IntDf, &m, 0, 16);
  EXPECT_EQ(m.efbHeight, 448);
  EXPECT_EQ(m.xfbHeight, 448);
  EXPECT_EQ(m.viHeight, 448);
  EXPECT_EQ(m.viYOrigin, 16);
  EXPECT_EQ(m.fbWidth, 640);
}

}  // namespace
