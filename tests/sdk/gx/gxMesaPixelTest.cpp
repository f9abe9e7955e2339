// The pixel engine against Mesa: the alpha test with every compare function, and blending with
// every source and destination factor pair and subtract, over a shaded background.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "gxTestUtil.h"
#include "mesaPixel.h"

namespace {

MesaVertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {{x, y, -0.5f}, {r, g, b, a}}; }

// A shaded background, then a foreground whose alpha runs 0..255 across it, both through GX and
// Mesa with the given state for the foreground; the share of pixels within `tol` per channel.
double matching(const MesaPixelState& ps, int tol) {
  MesaScene s = gxTestOrtho();
  s.zFunc = GX_ALWAYS;
  const MesaVertex back[4] = {V(40, 40, 250, 20, 90, 255), V(600, 40, 30, 200, 10, 255), V(600, 490, 10, 40, 240, 255),
                              V(40, 490, 200, 200, 200, 255)};
  const MesaVertex front[4] = {V(80, 60, 255, 128, 0, 0), V(560, 90, 0, 255, 180, 255), V(520, 470, 60, 30, 255, 255),
                               V(100, 440, 240, 240, 10, 0)};
  gxTestClear(GXColor{16, 32, 48, 255}, 0xFFFFFF);
  mesaClear(0xFF102030u, 0xFFFFFF);
  gxTestState(s);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  mesaSetPixelState({7, 0, 0, 1, 0});
  gxTestDraw(0x80, back, 4);
  mesaDraw(s, 0x80, back, 4);
  GXSetAlphaCompare((GXCompare)ps.alphaFunc, ps.alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendMode(ps.blend == 3 ? GX_BM_SUBTRACT : ps.blend ? GX_BM_BLEND : GX_BM_NONE, (GXBlendFactor)ps.src,
                 (GXBlendFactor)ps.dst, GX_LO_CLEAR);
  mesaSetPixelState(ps);
  gxTestDraw(0x80, front, 4);
  mesaDraw(s, 0x80, front, 4);
  mesaSetPixelState({7, 0, 0, 1, 0});
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  return gxTestMatchMesa(tol, false, 0x102030u).share;
}

TEST(GxMesa, AlphaTestMatchesMesa) {
  ASSERT_TRUE(mesaInit()) << "no software OpenGL context";
  gxTestStart();
  for (int f = 0; f < 8; ++f)
    for (int ref : {0, 77, 128, 255}) {
      double share = matching({f, (uint8_t)ref, 0, 1, 0}, 2);
      if (getenv("GX_TEST_VERBOSE")) printf("alpha func %d ref %d: %.3f%%\n", f, ref, share * 100);
      EXPECT_GE(share, 0.995) << "alpha func " << f << " ref " << ref << ": expected >= 99.5% matching pixels";
    }
}

TEST(GxMesa, BlendFactorPairsAndSubtractMatchMesa) {
  ASSERT_TRUE(mesaInit()) << "no software OpenGL context";
  gxTestStart();
  for (int src = 0; src < 8; ++src)
    for (int dst = 0; dst < 8; ++dst) {
      double share = matching({7, 0, 1, src, dst}, 2);
      if (getenv("GX_TEST_VERBOSE")) printf("blend %d %d: %.3f%%\n", src, dst, share * 100);
      EXPECT_GE(share, 0.995) << "blend factors src " << src << " dst " << dst << ": expected >= 99.5% matching pixels";
    }
  double share = matching({7, 0, 3, 1, 1}, 2);
  EXPECT_GE(share, 0.995) << "subtract: expected >= 99.5% matching pixels";
  // Blend and alpha test together: the test drops before blending.
  share = matching({4, 100, 1, 4, 5}, 2);
  EXPECT_GE(share, 0.995) << "alpha test with blend: expected >= 99.5% matching pixels";
}

}  // namespace
